#pragma once
// The main window: the black backdrop of the setup that paints the banners and
// turns the private messages into calls of the setup script.
#include "system/platform_types.h"

// The text the progress page shows once the installation has finished.
constexpr const char INSTALLED_TEXT[] = "Installation successfull. Click the \"Next\" button to continue.";

// The main window's procedure: creation, destruction, painting, closing and the five WM_SETUP_ messages.
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
