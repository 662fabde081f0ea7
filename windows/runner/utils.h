#pragma once

#include <string>
#include <vector>

// Opens a console for the process's diagnostic output: the parent's console
// when it has one, a new one when a debugger runs the process without one.
void CreateAndAttachConsole();

// The process's arguments, split the Windows way, without the program path,
// in UTF-8.
std::vector<std::string> GetCommandLineArguments();

std::string Utf8FromUtf16(const wchar_t *utf16);
std::wstring Utf16FromUtf8(const std::string &utf8);

// The directory holding this executable, without a trailing separator.
std::wstring GetExecutableDirectory();
