#include "engine/main_window.h"

#include <windows.h>
#include <commctrl.h>

#include "engine/banners.h"
#include "engine/requirement_warnings.h"
#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "resources/progress_page_ids.h"
#include "system/system_checks.h"
#include "system/system_libraries.h"

constexpr int FOLDER_IMAGES_BITMAP = 2129;
constexpr int FOLDER_IMAGE_WIDTH = 16;

// Carries out a script's answer to a page call: wait, end the setup, or ask for the next page.
static void FollowPageAnswer(HWND window, int answer) {
  if (answer == SR_PENDING) return;
  if (answer == SR_DEFAULT || answer == 0) {
    DestroyWindow(window);
    return;
  }
  PostMessageA(window, WM_SETUP_PAGE, WPARAM(answer), 0);
}

static LRESULT OnCreate(HWND window) {
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  GetClientRect(window, &setup.clientRect);
  DetectDiskFreeSpaceEx();
  setup.folderImageList = LoadSystemImageList(setup.hInstance, MAKEINTRESOURCEA(FOLDER_IMAGES_BITMAP),
                                               FOLDER_IMAGE_WIDTH, 0, CLR_NONE, IMAGE_BITMAP, 0);
  PostMessageA(window, WM_SETUP_PAGE, PAGE_START, 0);
  return 0;
}

static LRESULT OnDestroy() {
  // The pages this window owns go with it, a closed one still waiting to leave among them.
  setup.hLeavingPage = nullptr;
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
  PostQuitMessage(setup.exitCode);
  return 0;
}

static LRESULT OnPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  PaintBanners(dc);
  EndPaint(window, &paint);
  return 0;
}

// Shutdown does not wait for the install worker, so the window must not go
// (Alt+F4, a close from outside) while the worker is still changing the computer.
static LRESULT OnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (setup.installWorkerRunning) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT OnSetupPage(HWND window, WPARAM page) {
  setup.currentPage = int(page);
  FollowPageAnswer(window, SetupScriptProc(int(page), SA_SHOW, 0));
  return 0;
}

static LRESULT OnSetupEvent(HWND window, LPARAM event) {
  FollowPageAnswer(window, SetupScriptProc(setup.currentPage, SA_EVENT, intptr_t(event)));
  return 0;
}

static LRESULT OnSetupInstalled(HWND window, LPARAM lParam) {
  setup.exitCode = SetupExitCodeOfInstalled(setup.restartNeeded);
  HWND page = setup.hPageDlg;
  HWND next = GetDlgItem(page, IDC_PROGRESS_NEXT);
  EnableWindow(next, TRUE);
  ShowWindow(GetDlgItem(page, IDC_PROGRESS_ABORT), SW_HIDE);
  ShowWindow(next, SW_SHOWNORMAL);
  SetFocus(next);
  SetDlgItemTextA(page, IDC_PROGRESS_TEXT, INSTALLED_TEXT);
  const int answer = SetupScriptProc(setup.currentPage, SA_INSTALLED, intptr_t(lParam));
  // Here SR_DEFAULT means the engine's own handling above was enough.
  if (answer != SR_DEFAULT) FollowPageAnswer(window, answer);
  return 0;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(window);
    case WM_DESTROY: return OnDestroy();
    case WM_PAINT: return OnPaint(window);
    case WM_CLOSE: return OnClose(window, message, wParam, lParam);
    case WM_SETUP_PAGE: return OnSetupPage(window, wParam);
    case WM_SETUP_EVENT: return OnSetupEvent(window, lParam);
    case WM_SETUP_INSTALLED: return OnSetupInstalled(window, lParam);
    case WM_SETUP_BADOS: ShowIncompatibleOsMessage(setup.hPageDlg); return 0;
    case WM_SETUP_NOADMIN: ShowAdminRequiredMessage(setup.hPageDlg); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}
