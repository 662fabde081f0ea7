/* One line per call into the log named by CORVANE_TEST_ENGINE_LOG, shared by
 * the test engine, the test plugins and the recording dwmapi.dll; each line
 * is appended and the file closed again, so their lines keep their order. */
#ifndef CORVANE_TEST_LOG_H
#define CORVANE_TEST_LOG_H

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>

static void test_log(const char *format, ...) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"CORVANE_TEST_ENGINE_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    FILE *file = _wfopen(path, L"ab");
    if (file == NULL)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file, format, arguments);
    va_end(arguments);
    fputc('\n', file);
    fclose(file);
}

#endif
