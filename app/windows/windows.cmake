# korvan.exe as a Windows program: no console window, the manifest, the icons
# drawn from the SVG files (Debian's librsvg2-bin and icoutils), the version
# record, and the installer (windows-msi, built by wixl from the zip's folder).
enable_language(RC)

set(korvan_icon_dir ${PROJECT_BINARY_DIR}/icons)
set(korvan_svg_to_ico ${PROJECT_SOURCE_DIR}/packaging/windows/svg-to-ico.sh)
set(korvan_icons ${korvan_icon_dir}/korvan.ico)
# The application icon from the size of the small tray image to Explorer's
# largest; the list icons at 100 % to 200 %.
add_custom_command(
    OUTPUT ${korvan_icon_dir}/korvan.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory ${korvan_icon_dir}
    COMMAND ${korvan_svg_to_ico} ${PROJECT_SOURCE_DIR}/packaging/icons/korvan.svg
            ${korvan_icon_dir}/korvan.ico 16 20 24 32 40 48 64 256
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/icons/korvan.svg ${korvan_svg_to_ico}
    VERBATIM)
foreach(name out_raw in_raw in_telemetry in_config in_receipt in_log in_event out_command
             out_receipt out_firmware error other)
    set(svg ${PROJECT_SOURCE_DIR}/src/ui/window/icons/${name}.svg)
    add_custom_command(
        OUTPUT ${korvan_icon_dir}/${name}.ico
        COMMAND ${CMAKE_COMMAND} -E make_directory ${korvan_icon_dir}
        COMMAND ${korvan_svg_to_ico} ${svg} ${korvan_icon_dir}/${name}.ico 16 20 24 32
        DEPENDS ${svg} ${korvan_svg_to_ico}
        VERBATIM)
    list(APPEND korvan_icons ${korvan_icon_dir}/${name}.ico)
endforeach()

set(KORVAN_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
file(WRITE ${korvan_icon_dir}/korvan_version.h.in
     "#define KORVAN_VERSION_COMMAS @KORVAN_VERSION_COMMAS@\n"
     "#define KORVAN_VERSION_TEXT \"@PROJECT_VERSION@\"\n")
configure_file(${korvan_icon_dir}/korvan_version.h.in ${korvan_icon_dir}/korvan_version.h @ONLY)

# The resources as a library of their own: the window's test programs carry
# the same icons and manifest as korvan.exe.
set(korvan_rc ${PROJECT_SOURCE_DIR}/app/windows/korvan.rc)
add_library(korvan_resources OBJECT ${korvan_rc})
target_link_libraries(korvan PRIVATE korvan_resources)
set_source_files_properties(${korvan_rc} PROPERTIES
    OBJECT_DEPENDS "${korvan_icons};${PROJECT_SOURCE_DIR}/app/windows/korvan.manifest"
    COMPILE_FLAGS "-I${korvan_icon_dir} -I${PROJECT_SOURCE_DIR}/app/windows -I${PROJECT_SOURCE_DIR}/src")
# A window program: started from the menu no console opens; the streams are
# joined to a parent console at start (platform/console.h).
target_link_options(korvan PRIVATE -mwindows)

set(KORVAN_MSI ${PROJECT_BINARY_DIR}/korvan-${PROJECT_VERSION}-x64.msi)
add_custom_target(windows-msi
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/windows/build-msi.sh ${PROJECT_BINARY_DIR}/korvan-windows
            ${PROJECT_VERSION} ${korvan_icon_dir}/korvan.ico ${KORVAN_MSI}
    DEPENDS ${korvan_icon_dir}/korvan.ico
    VERBATIM)
add_dependencies(windows-msi windows-zip)
