#pragma once
// Shared by the GUI tests of the wizard: the dialog templates read back from the
// resources, a real main window that records what the pages and the worker post
// to it, and finding and answering message boxes like a user would.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "system/text_buffer.h"

struct TemplateItem {
  DWORD style;
  int id;
  short x, y, cx, cy;
  std::string className;  // upper case for the predefined atoms
  std::string text;
};

struct DialogTemplate {
  DWORD style;
  short cx, cy;
  std::string caption;
  int pointSize;
  std::string face;
  std::vector<TemplateItem> items;
};

inline std::string ReadTemplateText(const WORD*& at) {
  std::string text;
  if (*at == 0xFFFF) {
    WORD atom = at[1];
    at += 2;
    switch (atom) {
      case 0x0080: return "BUTTON";
      case 0x0081: return "EDIT";
      case 0x0082: return "STATIC";
      default: return "#" + std::to_string(atom);
    }
  }
  // Class names compare without regard to case, as the window manager does.
  while (*at != 0) text += static_cast<char>(*at++);
  ++at;
  return text;
}

// Reads a DIALOG (not DIALOGEX) template of the test program's own resources.
inline DialogTemplate ReadDialogTemplate(int id) {
  DialogTemplate result{};
  HRSRC found = FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
  if (found == nullptr) return result;
  const auto* base = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
  const auto* head = reinterpret_cast<const DLGTEMPLATE*>(base);
  result.style = head->style;
  result.cx = head->cx;
  result.cy = head->cy;
  const WORD* at = reinterpret_cast<const WORD*>(head + 1);
  ReadTemplateText(at);  // menu
  ReadTemplateText(at);  // class
  result.caption = ReadTemplateText(at);
  if (head->style & DS_SETFONT) {
    result.pointSize = *at++;
    result.face = ReadTemplateText(at);
  }
  for (int i = 0; i < head->cdit; ++i) {
    uintptr_t offset = (reinterpret_cast<const unsigned char*>(at) - base + 3) & ~uintptr_t(3);
    const auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>(base + offset);
    TemplateItem t;
    t.style = item->style;
    t.id = item->id;
    t.x = item->x;
    t.y = item->y;
    t.cx = item->cx;
    t.cy = item->cy;
    at = reinterpret_cast<const WORD*>(item + 1);
    t.className = ReadTemplateText(at);
    t.text = ReadTemplateText(at);
    at += 1 + (*at + 1) / 2;  // creation data: its byte count, then the bytes
    result.items.push_back(t);
  }
  return result;
}

// What the pages and the install worker posted to the test's main window, in order.
struct MainWindowLog {
  std::vector<int> events;  // lParam of each WM_SETUP_EVENT
  int installed = 0;        // count of WM_SETUP_INSTALLED
  int nonZeroWParam = 0;    // events whose wParam was not 0
  std::function<void()> onApp;  // run when WM_APP arrives
};

inline MainWindowLog& MainLog() {
  static MainWindowLog log;
  return log;
}

inline LRESULT CALLBACK TestMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETUP_EVENT) {
    if (wParam != 0) ++MainLog().nonZeroWParam;
    MainLog().events.push_back(static_cast<int>(lParam));
    return 0;
  }
  if (message == WM_SETUP_INSTALLED) {
    ++MainLog().installed;
    return 0;
  }
  if (message == WM_APP && MainLog().onApp) {
    MainLog().onApp();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A plain window standing in for the setup's main window; it becomes setup.hMainWnd.
inline HWND CreateTestMainWindow() {
  static ATOM atom = 0;
  if (atom == 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestMainWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "RynTestMainWindow";
    atom = RegisterClassA(&wc);
  }
  MainLog() = MainWindowLog{};
  HWND window = CreateWindowExA(0, "RynTestMainWindow", "main", WS_POPUP, 0, 0, 200, 100, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  setup.hMainWnd = window;
  return window;
}

// Gives the page host what start-up gives it: module, work area, caption.
inline void PrepareWizardState(const char* caption) {
  InitCommonControls();
  setup.hInstance = GetModuleHandleA(nullptr);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &setup.workArea, 0);
  TextCopy(setup.caption, caption);
  setup.hPageDlg = nullptr;
  setup.pageActive = 0;
}

// Dispatches this thread's messages (sent ones too) until done answers true.
inline void PumpUntil(const std::function<bool()>& done) {
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done()) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

inline void PumpPending() {
  PumpUntil([] { return true; });
}

inline std::string WindowText(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// A window that takes longer than this never comes: a test fails instead of hanging.
constexpr DWORD TEST_WAIT_LIMIT = 30000;

inline std::string DialogItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

// Waits for a visible dialog of this process with the title; null when none came.
inline HWND WaitForDialog(const char* title) {
  for (DWORD waited = 0; waited < TEST_WAIT_LIMIT; waited += 10) {
    HWND found = FindWindowA("#32770", title);
    if (found != nullptr && IsWindowVisible(found)) return found;
    Sleep(10);
  }
  return nullptr;
}

// Waits until the window is destroyed.
inline void WaitUntilGone(HWND window) {
  for (DWORD waited = 0; IsWindow(window) && waited < TEST_WAIT_LIMIT; waited += 10) Sleep(10);
}

inline BOOL CALLBACK MatchNewerFilePrompt(HWND window, LPARAM param) {
  if (IsWindowVisible(window) && WindowText(window) == "Found Newer File!") {
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
  }
  return TRUE;
}

// Answers the newer-file prompt that thread shows, or null.
inline HWND FindNewerFilePrompt(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(thread, MatchNewerFilePrompt, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct BoxSearch {
  HWND except;
  HWND found;
};

inline BOOL CALLBACK MatchBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  char cls[32] = "";
  GetClassNameA(window, cls, sizeof cls);
  if (window != search->except && IsWindowVisible(window) && std::string(cls) == "#32770" &&
      WindowText(window) == setup.caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Answers a visible message box titled with the caption (other than except), or null.
inline HWND FindMessageBox(HWND except) {
  BoxSearch search{except, nullptr};
  EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline BOOL CALLBACK AppendStaticText(HWND child, LPARAM param) {
  char cls[32] = "";
  GetClassNameA(child, cls, sizeof cls);
  std::string text = WindowText(child);
  if (std::string(cls) == "Static" && !text.empty()) *reinterpret_cast<std::string*>(param) += text;
  return TRUE;
}

// The message of a box: the texts of its static controls (the icon has none).
inline std::string MessageBoxText(HWND box) {
  std::string text;
  EnumChildWindows(box, AppendStaticText, reinterpret_cast<LPARAM>(&text));
  return text;
}

struct BoxSeen {
  std::string text;
  int focusButton;    // id of the control that has the keyboard focus: the default button
  int hasYesNo;       // both IDYES and IDNO buttons are there
  HWND owner;
};

// Answers every message box titled with the caption from a thread of its own, pressing
// button, like a user who reads the box first.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(int button, HWND except = nullptr)
      : button_(button), except_(except), thread_([this] { Run(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    thread_.join();
  }
  std::vector<BoxSeen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Run() {
    std::set<HWND> answered;
    while (!stop_) {
      HWND box = FindMessageBox(except_);
      if (box == nullptr || answered.count(box)) {
        Sleep(5);
        continue;
      }
      BoxSeen s;
      s.text = MessageBoxText(box);
      GUITHREADINFO gui{};
      gui.cbSize = sizeof gui;
      GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gui);
      s.focusButton = gui.hwndFocus ? GetDlgCtrlID(gui.hwndFocus) : 0;
      s.hasYesNo = GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr;
      s.owner = GetWindow(box, GW_OWNER);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(s);
      }
      answered.insert(box);
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), 0);
    }
  }
  int button_;
  HWND except_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<BoxSeen> seen_;
  std::thread thread_;
};
