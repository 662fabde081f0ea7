#pragma once

// The application's icon, the window class's icon.
#define IDI_APP_ICON 101
