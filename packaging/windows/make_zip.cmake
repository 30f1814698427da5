# Lays out and packs the Windows release archive: the two programs, the page,
# the device templates and the product data as users need them (without the
# developers' notes, *.md), and README.txt with Windows line ends.
#
# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DNAME=korvan-windows -DVERSION=...
#       -DPROGRAMS="korvan.exe;korvan-devsim.exe" -P make_zip.cmake
set(folder ${BINARY_DIR}/${NAME})
file(REMOVE_RECURSE ${folder} ${folder}.zip)
file(MAKE_DIRECTORY ${folder})
file(COPY ${PROGRAMS} DESTINATION ${folder})
foreach(part js devs data)
    file(COPY ${SOURCE_DIR}/${part} DESTINATION ${folder} PATTERN "*.md" EXCLUDE)
endforeach()
set(PROJECT_VERSION ${VERSION})
configure_file(${SOURCE_DIR}/packaging/windows/README.txt ${folder}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${NAME}.zip --format=zip ${NAME}
                WORKING_DIRECTORY ${BINARY_DIR} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
    message(FATAL_ERROR "Packing ${NAME}.zip failed")
endif()
