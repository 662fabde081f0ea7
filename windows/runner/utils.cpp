/*
 * Small helpers around the Windows API for the runner: console setup, command-line arguments,
 * conversion between UTF-16 and UTF-8, and the executable's directory. The conversions ask Windows
 * for the length first and fill a buffer of that size second.
 */
#include "utils.h"

#include "engine_library.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

void CreateAndAttachConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // Without a parent console, a new one is opened under a debugger alone; a normal start from
    // the desktop shows none.
    if (!IsDebuggerPresent() || !AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    // Get() is null unless the engine library was loaded earlier, which is why loading comes
    // before this call at startup.
    if (const EngineLibrary *engine = EngineLibrary::Get())
        engine->ResyncOutputStreams();
}

std::vector<std::string> GetCommandLineArguments() {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr)
        return {};
    std::vector<std::string> arguments;
    // The first is the program path; the application never sees it.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8FromUtf16(argv[i]));
    // One block holds both the pointer array and its strings, so it is freed after the last
    // conversion.
    LocalFree(argv);
    return arguments;
}

std::string Utf8FromUtf16(const wchar_t *utf16) {
    if (utf16 == nullptr)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
    // The length counts the terminator: 1 means an empty string and 0 a failure, such as an
    // unpaired surrogate. For "é" it is 3, and the result holds 2 bytes.
    if (length <= 1)
        return {};
    std::string utf8(static_cast<size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring Utf16FromUtf8(const std::string &utf8) {
    if (utf8.empty())
        return {};
    // The size is passed explicitly, so no terminator is counted: the 2 bytes of "é" give a length
    // of 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring utf16(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), utf16.data(), length);
    return utf16;
}

std::wstring GetExecutableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return L".";
        // A truncated path reports the full buffer size, so only a smaller length proves that it
        // fitted. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}
