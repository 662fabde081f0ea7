/* Drives the host's window from outside, the way the system and the user do,
 * and reports what it sees. Commands run in order:
 *
 *   dpi N                   the display's DPI ("LogPixels"), for programs started later
 *   theme light|dark|none   "AppsUseLightTheme" 1, 0 or absent
 *   wait-visible MS         waits for the host's window to be shown
 *   state                   prints the window's geometry as one JSON line
 *   resize W H              resizes the window (outer size, physical pixels)
 *   colour-change           sends WM_DWMCOLORIZATIONCOLORCHANGED
 *   font-change             sends WM_FONTCHANGE
 *   screenshot FILE.bmp     saves the window, title bar included
 *   warm-up                 draws text in a window of its own: the first
 *                           program to do so in a new prefix builds Wine's
 *                           font cache, which takes a while
 *   sleep MS
 *   close                   asks the window to close
 *
 * Exits 2 when a command fails, with the reason on standard error. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Has to equal the class name the host registers, as the window is found by it alone. */
static const wchar_t kHostClass[] = L"CORVANE_DESKTOP_WINDOW";
static const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

/* Looked up again for each command, since the window can appear or go between two of them. NULL
   when there is none. */
static HWND host_window(void) { return FindWindowW(kHostClass, NULL); }

/* Returns the exit code so that main() can report and leave in one statement. */
static int fail(const char *what) {
    fprintf(stderr, "hostctl: %s\n", what);
    return 2;
}

/* Creates the key when it is missing. Returns nonzero on success, the reverse of the Windows
   status, where success is 0. */
static int set_dword(HKEY root, const wchar_t *key, const wchar_t *name, DWORD value) {
    return RegSetKeyValueW(root, key, name, REG_DWORD, &value, sizeof(value)) == ERROR_SUCCESS;
}

/* The outer position is in screen coordinates, the child's in the client area of its parent. A
   child that fills the window therefore shows childX 0, childY 0 and the client's width and
   height; without a child all four values are 0. */
static void print_state(HWND window) {
    RECT outer, client, child_rect = {0, 0, 0, 0};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    HWND child = GetWindow(window, GW_CHILD);
    if (child != NULL) {
        GetWindowRect(child, &child_rect);
        /* Treats the rectangle as its two corner points and moves both from screen to client
           coordinates. */
        MapWindowPoints(NULL, window, (POINT *)&child_rect, 2);
    }
    printf("{\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld,\"clientWidth\":%ld,\"clientHeight\":%ld,"
           "\"childX\":%ld,\"childY\":%ld,\"childWidth\":%ld,\"childHeight\":%ld,\"visible\":%s}\n",
           outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom,
           child_rect.left, child_rect.top, child_rect.right - child_rect.left, child_rect.bottom - child_rect.top,
           IsWindowVisible(window) ? "true" : "false");
    /* Hands the line over at once even when the output is a pipe, so a reader need not wait for
       the commands that follow. */
    fflush(stdout);
}

/* Copies from the screen, not from the window's own surface. That brings in the title bar, but
   also anything that covers the window, so it must be visible and in front. */
static int save_bitmap(HWND window, const char *path) {
    RECT rect;
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {0};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    /* A positive height stores the rows bottom-up, the order a BMP file uses, so the pixels can be
       written unchanged. */
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *pixels = NULL;
    /* The pixel memory belongs to the bitmap and is gone after DeleteObject, so the file is
       written before that. */
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, NULL, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    int ok = 0;
    FILE *file = fopen(path, "wb");
    if (file != NULL) {
        /* At 4 bytes a pixel the rows need no padding: 640 x 480 gives 1228800 bytes. */
        const DWORD image_size = (DWORD)width * (DWORD)height * 4;
        BITMAPFILEHEADER header = {0};
        header.bfType = 0x4D42;
        /* The pixels follow the two headers, 14 + 40 = 54 bytes in; for 640 x 480 the whole file
           has 1228854 bytes. */
        header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
        header.bfSize = header.bfOffBits + image_size;
        ok = fwrite(&header, sizeof(header), 1, file) == 1 && fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file) == 1
             && fwrite(pixels, image_size, 1, file) == 1;
        fclose(file);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return ok;
}

/* The window is never shown; selecting a font and drawing with it is what makes the font cache get
   built. */
static void warm_up(void) {
    HWND window = CreateWindowExW(0, L"STATIC", L"warm-up", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL,
                                  GetModuleHandleW(NULL), NULL);
    HDC dc = GetDC(window);
    HFONT font = CreateFontW(-28, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                             L"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    RECT rect = {0, 0, 200, 100};
    DrawTextW(dc, L"Corvane", -1, &rect, DT_SINGLELINE);
    /* A font must not be deleted while it is selected, so the old one goes back first. */
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

/* Walks the arguments once. A command with values moves i past them: for "resize 800 600 state", i
   goes from 1 to 3 and the loop then lands on state. The first failure ends the run, and the
   commands after it are not carried out. */
int main(int argc, char **argv) {
    /* Physical pixels, as the host sees them. */
    typedef BOOL(WINAPI * SetAwareness)(HANDLE);
    /* Looked up at run time, so the program still starts where user32.dll lacks the function. It
       has to come before any window call, or sizes could be reported scaled. */
    SetAwareness set_awareness =
        (SetAwareness)(void *)GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
    if (set_awareness != NULL)
        set_awareness((HANDLE)(INT_PTR)-4); /* per monitor v2 */

    for (int i = 1; i < argc; ++i) {
        const char *command = argv[i];
        /* A command whose values are missing matches no branch and ends in the error at the
           bottom. */
        const int has1 = i + 1 < argc, has2 = i + 2 < argc;
        if (strcmp(command, "dpi") == 0 && has1) {
            const DWORD dpi = (DWORD)atoi(argv[++i]);
            if (!set_dword(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", dpi))
                return fail("cannot set LogPixels");
            /* Only the desktop value above decides success; the result of this second write is not
               looked at. */
            set_dword(HKEY_CURRENT_CONFIG, L"Software\\Fonts", L"LogPixels", dpi);
        } else if (strcmp(command, "theme") == 0 && has1) {
            const char *mode = argv[++i];
            if (strcmp(mode, "none") == 0) {
                const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
                /* A value that was not there to begin with is already the wanted state, so it
                   counts as success. */
                if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                    return fail("cannot remove AppsUseLightTheme");
            } else if (!set_dword(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", strcmp(mode, "light") == 0)) {
                return fail("cannot set AppsUseLightTheme");
            }
        } else if (strcmp(command, "wait-visible") == 0 && has1) {
            const DWORD timeout = (DWORD)atoi(argv[++i]);
            const DWORD start = GetTickCount();
            HWND window = NULL;
            while (!((window = host_window()) != NULL && IsWindowVisible(window))) {
                /* Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to
                   0x10 is 32 ms. */
                if (GetTickCount() - start > timeout)
                    return fail("the host's window was not shown in time");
                Sleep(50);
            }
        } else if (strcmp(command, "state") == 0) {
            HWND window = host_window();
            if (window == NULL)
                return fail("no host window");
            print_state(window);
        } else if (strcmp(command, "resize") == 0 && has2) {
            const int width = atoi(argv[i + 1]), height = atoi(argv[i + 2]);
            i += 2;
            HWND window = host_window();
            /* SWP_NOMOVE makes the two zeros ignored, so the window keeps its position. */
            if (window == NULL || !SetWindowPos(window, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
                return fail("cannot resize the host's window");
        } else if (strcmp(command, "colour-change") == 0 || strcmp(command, "font-change") == 0) {
            HWND window = host_window();
            if (window == NULL)
                return fail("no host window");
            /* Waits until the window has handled the message, so a following state or screenshot
               sees the result. The first letter tells the two commands apart. */
            SendMessageW(window, command[0] == 'c' ? WM_DWMCOLORIZATIONCOLORCHANGED : WM_FONTCHANGE, 0, 0);
        } else if (strcmp(command, "screenshot") == 0 && has1) {
            HWND window = host_window();
            if (window == NULL || !save_bitmap(window, argv[++i]))
                return fail("cannot save the window");
        } else if (strcmp(command, "warm-up") == 0) {
            warm_up();
        } else if (strcmp(command, "sleep") == 0 && has1) {
            Sleep((DWORD)atoi(argv[++i]));
        } else if (strcmp(command, "close") == 0) {
            HWND window = host_window();
            /* Only queues the request, so success does not mean the window is gone yet. */
            if (window == NULL || !PostMessageW(window, WM_CLOSE, 0, 0))
                return fail("cannot close the host's window");
        } else {
            fprintf(stderr, "hostctl: unknown command or missing value: %s\n", command);
            return 2;
        }
    }
    return 0;
}
