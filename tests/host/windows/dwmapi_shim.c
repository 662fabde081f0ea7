/* A dwmapi.dll that records the window attributes it is asked to set (Wine's
 * own accepts them silently). Loaded from beside the host with
 * WINEDLLOVERRIDES="dwmapi=n,b". */
#include "test_log.h"

__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    unsigned long number = 0;
    if (value != NULL && size >= sizeof(DWORD))
        number = *(const DWORD *)value;
    test_log("DwmSetWindowAttribute attribute=%lu value=%lu visible=%d", (unsigned long)attribute, number,
             IsWindowVisible(window) ? 1 : 0);
    return S_OK;
}
