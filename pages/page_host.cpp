#include "pages/page_host.h"

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/install_worker.h"

// Halves towards minus infinity, as an arithmetic shift does.
static int HalfFloor(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

// A movement shorter than the step count would get a step of 0 and never end; it goes in one step.
static int SlideStep(int distance) {
  int step = distance / PAGE_SLIDE_STEPS;
  return step > 0 ? step : distance;
}

static void MovePage(HWND page, int x, int y) {
  SetWindowPos(page, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PumpPendingMessages();
  Sleep(PAGE_SLIDE_PAUSE);
}

static void PlaceCentred(HWND window, int* x, int* y) {
  RECT rect;
  GetWindowRect(window, &rect);
  const RECT& area = setup.workArea;
  *x = area.left + HalfFloor((area.right - area.left) - (rect.right - rect.left));
  *y = area.top + HalfFloor((area.bottom - area.top) - (rect.bottom - rect.top));
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
}

HWND CreatePageDialog(int templateId, DLGPROC procedure, const char* title) {
  HWND page = CreateDialogParamA(setup.hInstance, MAKEINTRESOURCEA(templateId), setup.hMainWnd, procedure, 0);
  setup.hPageDlg = page;
  if (page == nullptr) {
    // Without a page nothing would ever answer the main window: report and end the setup.
    ShowSetupError(SE_GENERIC, nullptr);
    if (setup.hMainWnd != nullptr) DestroyWindow(setup.hMainWnd);
    return nullptr;
  }
  SendMessageA(page, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title ? title : setup.caption));
  return page;
}

void ShowPage(HWND page, int direction) {
  RECT rect;
  GetWindowRect(page, &rect);
  const int width = rect.right - rect.left;
  int x, y;
  PlaceCentred(page, &x, &y);
  if (direction == DIR_BACK) {
    SetWindowPos(page, HWND_TOP, -width, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    const int step = SlideStep(x + width);
    for (int at = -width + step; at < x; at += step) MovePage(page, at, y);
  } else if (direction != DIR_NONE) {
    const int right = setup.workArea.right;
    SetWindowPos(page, HWND_TOP, right, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    const int step = SlideStep(right - x);
    for (int at = right - step; at > x; at -= step) MovePage(page, at, y);
  }
  SetWindowPos(page, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void HidePage(HWND page, int direction) {
  RECT rect;
  GetWindowRect(page, &rect);
  const int width = rect.right - rect.left;
  const int left = setup.workArea.left;
  const int right = setup.workArea.right;
  if (direction == DIR_BACK) {
    const int step = SlideStep(right - rect.left);
    for (int at = rect.left + step; at < right; at += step) MovePage(page, at, rect.top);
  } else if (direction != DIR_NONE) {
    const int step = SlideStep(rect.right - left);
    for (int at = rect.left - step; at > left - width; at -= step) MovePage(page, at, rect.top);
  }
  DestroyWindow(page);
}

void ClosePage(int direction) {
  setup.pageActive = 0;
  if (setup.hPageDlg != nullptr) HidePage(setup.hPageDlg, direction);
  setup.hPageDlg = nullptr;
}

void PostWizardEvent(int event) {
  if (setup.pageActive) PostMessageA(setup.hMainWnd, WM_SETUP_EVENT, 0, event);
}

void CenterDialog(HWND dialog) {
  int x, y;
  PlaceCentred(dialog, &x, &y);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void PumpPendingMessages() {
  MSG msg;
  int quitSeen = 0;
  WPARAM quitCode = 0;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Only the main loop may end the program; hand the quit back to it once the queue is empty.
      quitSeen = 1;
      quitCode = msg.wParam;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (quitSeen) PostQuitMessage(static_cast<int>(quitCode));
}
