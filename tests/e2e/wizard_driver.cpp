#include "tests/e2e/wizard_driver.h"

#include <vector>

namespace {

constexpr DWORD POLL_MS = 30;
constexpr DWORD SETTLE_MS = 150;  // a page that has not moved for this long has finished sliding
constexpr int MESSAGE_BOX_TEXT_ID = 0xFFFF;

bool Has(HWND dialog, int id) { return GetDlgItem(dialog, id) != nullptr; }

bool IsScreen(HWND w, Screen screen) {
  switch (screen) {
    case Screen::Welcome: return Has(w, 2006) && !Has(w, 2007);
    case Screen::NewerFile: return Has(w, 2006) && Has(w, 2007);
    case Screen::Licence: return Has(w, 2003) && Has(w, 2012) && !Has(w, 2004) && !Has(w, 2016);
    case Screen::Locations: return Has(w, 2010);
    case Screen::Progress: return Has(w, 2013);
    case Screen::Finish: return Has(w, 2018);
    case Screen::Browser: return Has(w, 2016);
    case Screen::NewFolderName: return Has(w, 2003) && !Has(w, 2012) && !Has(w, 2005);
  }
  return false;
}

struct Search {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectDialogs(HWND w, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[32] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (pid == search->pid && IsWindowVisible(w) && lstrcmpA(cls, "#32770") == 0) search->found.push_back(w);
  return TRUE;
}

std::vector<HWND> ProcessDialogs(const SetupProcess& process) {
  Search search{process.info.dwProcessId, {}};
  EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

bool StartSetup(const std::string& exe, SetupProcess& process, const std::string& arguments) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
  return CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process.info) != 0;
}

DWORD WaitForSetupExit(SetupProcess& process, DWORD timeoutMs) {
  if (process.info.hProcess == nullptr) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process.info.hProcess, timeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.info.hProcess, &code);
  else
    TerminateProcess(process.info.hProcess, 99);
  CloseHandle(process.info.hProcess);
  CloseHandle(process.info.hThread);
  process.info = {};
  return code;
}

static BOOL CALLBACK FindVisibleWindow(HWND w, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == search->pid && IsWindowVisible(w)) search->found.push_back(w);
  return TRUE;
}

DWORD WaitForExitWatchingWindows(SetupProcess& process, DWORD timeoutMs, bool* windowSeen) {
  *windowSeen = false;
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs;) {
    if (WaitForSingleObject(process.info.hProcess, POLL_MS) == WAIT_OBJECT_0) break;
    Search search{process.info.dwProcessId, {}};
    EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found.empty()) *windowSeen = true;
  }
  return WaitForSetupExit(process, 0);
}

RECT WindowRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

HWND WaitForScreen(const SetupProcess& process, Screen screen, DWORD timeoutMs) {
  HWND candidate = nullptr;
  RECT last = {};
  DWORD stillSince = 0;
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(POLL_MS)) {
    HWND found = nullptr;
    for (HWND w : ProcessDialogs(process))
      if (IsScreen(w, screen)) found = w;
    if (found == nullptr) {
      candidate = nullptr;
      continue;
    }
    RECT now = WindowRect(found);
    if (found != candidate || !SameRect(now, last)) {
      candidate = found;
      last = now;
      stillSince = GetTickCount();
    } else if (GetTickCount() - stillSince >= SETTLE_MS) {
      return found;
    }
  }
  return nullptr;
}

HWND WaitForScreenShown(const SetupProcess& process, Screen screen, RECT* firstSeen, DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(5))
    for (HWND w : ProcessDialogs(process))
      if (IsScreen(w, screen)) {
        *firstSeen = WindowRect(w);
        return w;
      }
  return nullptr;
}

HWND FindMessageBox(const SetupProcess& process) {
  for (HWND w : ProcessDialogs(process))
    if (Has(w, MESSAGE_BOX_TEXT_ID) && !Has(w, 2005) && !Has(w, 2016)) return w;
  return nullptr;
}

HWND WaitForMessageBox(const SetupProcess& process, DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(POLL_MS))
    if (HWND box = FindMessageBox(process)) return box;
  return nullptr;
}

std::string MessageBoxText(HWND box) { return ControlText(box, MESSAGE_BOX_TEXT_ID); }

std::string ControlText(HWND dialog, int id) {
  char text[4096] = "";
  SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

void SetControlText(HWND dialog, int id, const std::string& text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ClickButton(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void SendCommand(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool ClickUntilGone(HWND dialog, int id, DWORD timeoutMs) {
  const RECT settled = WindowRect(dialog);
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs;) {
    ClickButton(dialog, id);
    for (DWORD clicked = GetTickCount(); GetTickCount() - clicked < 1000; Sleep(POLL_MS)) {
      if (!IsWindow(dialog) || !IsWindowVisible(dialog) || !SameRect(WindowRect(dialog), settled)) return true;
    }
  }
  return false;
}
