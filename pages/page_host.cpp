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

// Every direction but DIR_NONE and DIR_BACK goes forward.
static int MoveSide(int direction) { return direction == DIR_BACK ? DIR_BACK : DIR_FORWARD; }

// One page on its way across the screen: its next position, the position it must not reach, and
// how far (signed) it goes per step.
struct PageSlide {
  HWND page;
  int at;
  int limit;
  int step;
  int y;
};

static bool IsSlideGoing(const PageSlide& slide) {
  return slide.step < 0 ? slide.at > slide.limit : slide.at < slide.limit;
}

// Moves every slide one step at a time, all of them in the same step, with the queue drained and a
// pause after each step but the last, until none has a step left (the caller then puts each page
// where it ends). Each step has its pause's time from the start of the movement: moving, drawing
// and pumping come out of the pause instead of adding to it, and a Sleep that the system's timer
// rounds up is made good by the next one.
static void RunPageSlides(PageSlide* slides, int count) {
  const DWORD started = GetTickCount();
  for (DWORD steps = 1;; ++steps) {
    int going = 0;
    for (int i = 0; i < count; ++i) {
      PageSlide& slide = slides[i];
      if (!IsSlideGoing(slide)) continue;
      SetWindowPos(slide.page, nullptr, slide.at, slide.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      slide.at += slide.step;
      going |= IsSlideGoing(slide);
    }
    if (!going) return;
    PumpPendingMessages();
    const DWORD due = steps * PAGE_SLIDE_PAUSE;
    const DWORD spent = GetTickCount() - started;
    Sleep(spent < due ? due - spent : 0);
  }
}

// A slide from one position to another, in steps of one twentieth of the way (the first at once).
static PageSlide MakeSlide(HWND page, int from, int to, int y) {
  const int distance = to - from;
  const int step = distance < 0 ? -SlideStep(-distance) : SlideStep(distance);
  return PageSlide{page, from + step, to, step, y};
}

// Where a shown page slides out to: beyond the right edge going back, beyond the left going forward.
static PageSlide MakeLeavingSlide(HWND page, int direction) {
  RECT rect;
  GetWindowRect(page, &rect);
  const int to = direction == DIR_BACK ? setup.workArea.right : setup.workArea.left - (rect.right - rect.left);
  return MakeSlide(page, rect.left, to, rect.top);
}

// Takes the closed page that waits to leave, if there is one (the main window forgets it when it
// ends and takes its pages along).
static HWND TakeLeavingPage(int* direction) {
  HWND page = setup.hLeavingPage;
  *direction = setup.leavingDirection;
  setup.hLeavingPage = nullptr;
  return page != nullptr && IsWindow(page) ? page : nullptr;
}

// Answers the window's width.
static int PlaceCentred(HWND window, int* x, int* y) {
  RECT rect;
  GetWindowRect(window, &rect);
  const RECT& area = setup.workArea;
  const int width = rect.right - rect.left;
  *x = area.left + HalfFloor((area.right - area.left) - width);
  *y = area.top + HalfFloor((area.bottom - area.top) - (rect.bottom - rect.top));
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
  return width;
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
  int x, y;
  const int width = PlaceCentred(page, &x, &y);
  int leavingDirection;
  HWND leaving = TakeLeavingPage(&leavingDirection);
  const int side = MoveSide(direction);
  // The old page leaves as the new one comes when both go the same way; otherwise one after the other.
  if (leaving != nullptr && (direction == DIR_NONE || side != MoveSide(leavingDirection))) {
    HidePage(leaving, leavingDirection);
    leaving = nullptr;
  }
  PageSlide slides[2];
  int count = 0;
  if (direction != DIR_NONE) {
    // In from just off its side: the screen's left edge going back, the work area's right going forward.
    const int from = side == DIR_BACK ? -width : setup.workArea.right;
    SetWindowPos(page, HWND_TOP, from, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    slides[count++] = MakeSlide(page, from, x, y);
  }
  if (leaving != nullptr) slides[count++] = MakeLeavingSlide(leaving, leavingDirection);
  RunPageSlides(slides, count);
  if (leaving != nullptr) DestroyWindow(leaving);
  SetWindowPos(page, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void HidePage(HWND page, int direction) {
  if (direction != DIR_NONE) {
    PageSlide slide = MakeLeavingSlide(page, direction);
    RunPageSlides(&slide, 1);
  }
  DestroyWindow(page);
}

void ClosePage(int direction) {
  setup.pageActive = 0;
  HWND page = setup.hPageDlg;
  setup.hPageDlg = nullptr;
  if (page == nullptr) return;
  FinishLeavingPage();
  if (direction == DIR_NONE) {
    DestroyWindow(page);
    return;
  }
  setup.hLeavingPage = page;
  setup.leavingDirection = direction;
}

void FinishLeavingPage() {
  int direction;
  HWND leaving = TakeLeavingPage(&direction);
  if (leaving != nullptr) HidePage(leaving, direction);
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
