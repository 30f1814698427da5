#include <windows.h>
// Need the types of windows.h first.
#include <objbase.h>
#include <shellapi.h>

#include <string_view>

#include "platform/browser.h"
#include "platform/wide_text_win32.h"

namespace korvan::platform {
namespace {

// The names the shell's "open" results are known by.
std::string failure_name(INT_PTR result) {
    switch (result) {
        case 0:
            return "The operating system is out of memory or resources";
        case ERROR_FILE_NOT_FOUND:
            return "ERROR_FILE_NOT_FOUND";
        case ERROR_PATH_NOT_FOUND:
            return "ERROR_PATH_NOT_FOUND";
        case SE_ERR_ACCESSDENIED:
            return "SE_ERR_ACCESSDENIED";
        case SE_ERR_OOM:
            return "SE_ERR_OOM";
        case ERROR_BAD_FORMAT:
            return "ERROR_BAD_FORMAT";
        case SE_ERR_SHARE:
            return "SE_ERR_SHARE";
        case SE_ERR_ASSOCINCOMPLETE:
            return "SE_ERR_ASSOCINCOMPLETE";
        case SE_ERR_DDETIMEOUT:
            return "SE_ERR_DDETIMEOUT";
        case SE_ERR_DDEFAIL:
            return "SE_ERR_DDEFAIL";
        case SE_ERR_DDEBUSY:
            return "SE_ERR_DDEBUSY";
        case SE_ERR_NOASSOC:
            return "SE_ERR_NOASSOC";
        case SE_ERR_DLLNOTFOUND:
            return "SE_ERR_DLLNOTFOUND";
        default:
            return "unknown";
    }
}

// Only an address made of these characters goes onto the command
// interpreter's line: none of them means anything to it, even unquoted.
bool plain_address(std::string_view url) {
    if (url.empty()) {
        return false;
    }
    for (const char c : url) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && std::string_view(":/.-_").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Starts a program from a complete command line without waiting for it.
int start_command_line(const std::wstring& application, std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), command_line.data(),
                        nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        return static_cast<int>(GetLastError());
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

std::wstring command_interpreter() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(folder, length) + L"\\cmd.exe";
}

}  // namespace

int start_detached(const std::string& program, const std::string& argument) {
    // Each part is quoted; a quote inside either could end it early.
    if (program.find('"') != std::string::npos || argument.find('"') != std::string::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    return start_command_line(
        {}, L"\"" + wide_of_utf8(program) + L"\" \"" + wide_of_utf8(argument) + L"\"");
}

BrowserLaunch launch_browser(const std::string& url) {
    BrowserLaunch result;
    // The shell may hand the address to a component that needs COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring address = wide_of_utf8(url);
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOW));
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    if (opened > 32) {
        result.launched = true;
        return result;
    }
    result.first_failure = failure_name(opened);
    // The fallback goes through the command interpreter ("start" finds the
    // browser where a plain program start would not), so the address must be
    // one it cannot read as anything but text.
    if (!plain_address(url)) {
        return result;
    }
    const std::wstring interpreter = command_interpreter();
    result.launched =
        !interpreter.empty() &&
        start_command_line(interpreter, L"\"" + interpreter + L"\" /d /c start \"\" chrome.exe \"" +
                                            address + L"\"") == 0;
    return result;
}

}  // namespace korvan::platform
