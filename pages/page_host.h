#pragma once
// What every wizard page shares: creation, placing, sliding in and out, and reporting buttons.
#include <windows.h>

constexpr int PAGE_SLIDE_STEPS = 20;    // a movement is cut into this many steps
constexpr DWORD PAGE_SLIDE_PAUSE = 20;  // milliseconds from one step to the next

// Creates page template templateId owned by the main window, stores it in hPageDlg and sets its
// title (null: caption); answers the page, or null after the generic box has ended the setup.
HWND CreatePageDialog(int templateId, DLGPROC procedure, const char* title);
// Places a freshly made page and slides it in from the side the direction names (DIR_NONE: at once);
// a closed page waiting to leave the same way slides out in the same steps and is destroyed.
void ShowPage(HWND page, int direction);
// Slides a page out towards the side the direction names and destroys it (DIR_NONE: at once).
void HidePage(HWND page, int direction);
// Leaves the current page: no more events from it, and forgets it. A page left with a direction
// stays in place until the next page is shown, then both move together; DIR_NONE destroys it at once.
void ClosePage(int direction);
// Slides out, alone, a closed page that no next page has taken along; nothing when there is none.
void FinishLeavingPage();
// Posts the page event to the main window while a page is up and settled; drops it otherwise.
void PostWizardEvent(int event);
// Centres a dialog in the desktop work area, never above or left of the screen's corner.
void CenterDialog(HWND dialog);
// Dispatches every waiting message of this thread; a WM_QUIT met here is posted again.
void PumpPendingMessages();
