#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/banners.h"
#include "engine/main_window.h"
#include "engine/script_protocol.h"
#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "engine/startup.h"
#include "install/install_worker.h"
#include "package/package_reader.h"
#include "pages/page_host.h"
#include "pages/progress_page.h"
#include "resources/progress_page_ids.h"
#include "tests/win/test_bitmaps.h"
#include "tests/win/test_packages.h"
#include "tests/win/test_script.h"
#include "tests/win/wizard_test_support.h"

namespace {

struct Call {
  int code, action;
  intptr_t extra;
  bool operator==(const Call& o) const { return code == o.code && action == o.action && extra == o.extra; }
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << "(" << c.code << ", " << c.action << ", " << c.extra << ")";
}

// The test script: every call is recorded, then answered by the test's rule.
std::mutex callsLock;
std::vector<Call> calls;
int (*rule)(int code, int action, intptr_t extra);

int RecordingScript(int code, int action, intptr_t extra) {
  {
    std::lock_guard<std::mutex> lock(callsLock);
    calls.push_back({code, action, extra});
  }
  return rule(code, action, extra);
}

void PostEvent(int event) { PostMessageA(setup.hMainWnd, WM_SETUP_EVENT, 0, event); }

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStateReset();
    setup.hInstance = GetModuleHandleA(nullptr);
    calls.clear();
    SetTestScript(RecordingScript);
  }
  void TearDown() override {
    SetTestScript(nullptr);
    if (setup.hMainWnd != nullptr && IsWindow(setup.hMainWnd)) DestroyWindow(setup.hMainWnd);
    FreeBanners();
    SetupStateReset();
  }
  // Creates the main window as start-up does and runs the loop until the window is gone.
  // A shown window costs Wine a wait for a window manager at its end, so most stay hidden.
  int RunWizard(int showCommand = SW_HIDE) {
    EXPECT_EQ(CreateMainWindow(showCommand), 0);
    const int exitCode = RunMessageLoop();
    EXPECT_FALSE(IsWindow(setup.hMainWnd));
    return exitCode;
  }
};

TEST_F(MainWindowTest, PageRequestsAndEventsBecomeScriptCalls) {
  static DWORD priorityDuringWizard;
  rule = [](int code, int action, intptr_t extra) {
    priorityDuringWizard = GetPriorityClass(GetCurrentProcess());
    if (code == PAGE_START) return 3;
    if (action == SA_SHOW) {
      PostEvent(code == 3 ? PE_NEXT : PE_BACK);
      return SR_PENDING;
    }
    if (code == 3 && extra == PE_NEXT) return 7;
    return 0;
  };
  EXPECT_EQ(RunWizard(), SETUP_EXIT_CANCELLED);
  const std::vector<Call> expected = {{0, SA_SHOW, 0},       {3, SA_SHOW, 0}, {3, SA_EVENT, PE_NEXT},
                                      {7, SA_SHOW, 0},       {7, SA_EVENT, PE_BACK}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(setup.currentPage, 7);
  EXPECT_EQ(priorityDuringWizard, DWORD(HIGH_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(NORMAL_PRIORITY_CLASS));
}

int pageAnswer;

TEST_F(MainWindowTest, AnswersToAPageRequestWaitEndOrMoveOn) {
  struct Case {
    int answer;
    std::vector<Call> expected;
  } cases[] = {
      {SR_PENDING, {{0, SA_SHOW, 0}, {5, SA_SHOW, 0}, {5, SA_EVENT, PE_EXIT}}},
      {SR_DEFAULT, {{0, SA_SHOW, 0}, {5, SA_SHOW, 0}}},
      {0, {{0, SA_SHOW, 0}, {5, SA_SHOW, 0}}},
      {7, {{0, SA_SHOW, 0}, {5, SA_SHOW, 0}, {7, SA_SHOW, 0}}},
      // Other negative answers are page codes like any other.
      {SR_CANCEL, {{0, SA_SHOW, 0}, {5, SA_SHOW, 0}, {SR_CANCEL, SA_SHOW, 0}}},
  };
  rule = [](int code, int action, intptr_t) {
    if (code == PAGE_START) return 5;
    if (code == 5 && action == SA_SHOW) {
      // Whatever the window does with a pending answer, only this event may follow it.
      if (pageAnswer == SR_PENDING) PostEvent(PE_EXIT);
      return pageAnswer;
    }
    return 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    calls.clear();
    pageAnswer = c.answer;
    EXPECT_EQ(RunWizard(), SETUP_EXIT_CANCELLED);
    EXPECT_EQ(calls, c.expected);
  }
}

// A script that leaves its page with a direction and then ends the setup: the page waits to leave
// with a next page that never comes, and goes with the main window.
TEST_F(MainWindowTest, EndingAfterAPageWasLeftForwardTakesThatPageAlong) {
  static HWND page;
  rule = [](int code, int action, intptr_t) {
    if (code == PAGE_START) return 5;
    if (action == SA_SHOW) {
      page = CreateWindowExA(0, "STATIC", "page", WS_POPUP | WS_VISIBLE, 100, 100, 300, 120, setup.hMainWnd,
                             nullptr, setup.hInstance, nullptr);
      setup.hPageDlg = page;
      setup.pageActive = 1;
      PostEvent(PE_NEXT);
      return SR_PENDING;
    }
    ClosePage(DIR_FORWARD);
    return 0;
  };
  EXPECT_EQ(RunWizard(), SETUP_EXIT_CANCELLED);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(setup.hLeavingPage, nullptr);
}

// A page with the progress page's three controls, as the installation leaves it.
HWND MakeProgressPage() {
  HWND page = CreateWindowExA(0, "STATIC", "progress", WS_POPUP | WS_VISIBLE, 100, 100, 300, 120, setup.hMainWnd,
                              nullptr, nullptr, nullptr);
  auto child = [page](const char* cls, const char* text, int id, DWORD style) {
    CreateWindowExA(0, cls, text, WS_CHILD | style, 10, 10 + (id - 2000) * 10, 80, 20, page,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  child("BUTTON", "Abort", IDC_PROGRESS_ABORT, WS_VISIBLE | WS_TABSTOP);
  child("BUTTON", "Next >", IDC_PROGRESS_NEXT, WS_DISABLED | WS_TABSTOP);
  child("STATIC", "Installing...", IDC_PROGRESS_TEXT, WS_VISIBLE);
  SetFocus(GetDlgItem(page, IDC_PROGRESS_ABORT));
  return page;
}

struct PageState {
  bool nextEnabled, nextVisible, nextFocused, abortVisible;
  std::string text;
};
PageState stateAtInstalled;
int installedAnswer;

TEST_F(MainWindowTest, InstalledTurnsAbortIntoAFocusedNextBeforeTheScriptHears) {
  // Installed is what the setup answers from then on, or "restart needed" when files in use wait for it.
  struct Case {
    int answer;
    std::vector<Call> expected;
    int restartNeeded;
    int exitCode;
  } cases[] = {
      {SR_PENDING, {{0, SA_SHOW, 0}, {4, SA_SHOW, 0}, {4, SA_INSTALLED, 0}, {4, SA_EVENT, PE_EXIT}}, 0,
       SETUP_EXIT_INSTALLED},
      {SR_DEFAULT, {{0, SA_SHOW, 0}, {4, SA_SHOW, 0}, {4, SA_INSTALLED, 0}, {4, SA_EVENT, PE_EXIT}}, 1,
       SETUP_EXIT_RESTART_NEEDED},
      {0, {{0, SA_SHOW, 0}, {4, SA_SHOW, 0}, {4, SA_INSTALLED, 0}}, 0, SETUP_EXIT_INSTALLED},
      {9, {{0, SA_SHOW, 0}, {4, SA_SHOW, 0}, {4, SA_INSTALLED, 0}, {9, SA_SHOW, 0}}, 1, SETUP_EXIT_RESTART_NEEDED},
  };
  rule = [](int code, int action, intptr_t) {
    if (code == PAGE_START) return 4;
    if (code == 4 && action == SA_SHOW) {
      setup.hPageDlg = MakeProgressPage();
      PostMessageA(setup.hMainWnd, WM_SETUP_INSTALLED, 0, 0);
      return SR_PENDING;
    }
    if (action == SA_INSTALLED) {
      HWND page = setup.hPageDlg;
      HWND next = GetDlgItem(page, IDC_PROGRESS_NEXT);
      stateAtInstalled = {IsWindowEnabled(next) != 0, IsWindowVisible(next) != 0, GetFocus() == next,
                          IsWindowVisible(GetDlgItem(page, IDC_PROGRESS_ABORT)) != 0,
                          WindowText(GetDlgItem(page, IDC_PROGRESS_TEXT))};
      // Answers that leave the window waiting get an exit from the page, and only that.
      if (installedAnswer == SR_PENDING || installedAnswer == SR_DEFAULT) PostEvent(PE_EXIT);
      return installedAnswer;
    }
    return 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    calls.clear();
    installedAnswer = c.answer;
    stateAtInstalled = {};
    setup.restartNeeded = c.restartNeeded;
    setup.exitCode = SETUP_EXIT_CANCELLED;
    EXPECT_EQ(RunWizard(), c.exitCode);
    EXPECT_EQ(calls, c.expected);
    EXPECT_TRUE(stateAtInstalled.nextEnabled);
    EXPECT_TRUE(stateAtInstalled.nextVisible);
    EXPECT_TRUE(stateAtInstalled.nextFocused);
    EXPECT_FALSE(stateAtInstalled.abortVisible);
    EXPECT_EQ(stateAtInstalled.text, "Installation successfull. Click the \"Next\" button to continue.");
    setup.hPageDlg = nullptr;
  }
}

TEST_F(MainWindowTest, CreationMeasuresTheClientAndLoadsTheFolderImages) {
  rule = [](int, int, intptr_t) {
    PostMessageA(setup.hMainWnd, WM_CLOSE, 0, 0);
    return SR_PENDING;
  };
  EXPECT_EQ(RunWizard(), SETUP_EXIT_CANCELLED);
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_EQ(setup.clientRect.left, 0);
  EXPECT_EQ(setup.clientRect.right, area.right - area.left);
  EXPECT_EQ(setup.clientRect.bottom, area.bottom - area.top);
  ASSERT_NE(setup.folderImageList, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(setup.folderImageList), 2);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(setup.folderImageList, &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  // The close box ended the setup without a script call of its own.
  EXPECT_EQ(calls.size(), 1u);
}

HANDLE releaseWorker;
bool aliveAfterClose;

TEST_F(MainWindowTest, CloseIsRefusedWhileTheInstallWorkerRuns) {
  const std::string logPath = [] {
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + "RynTestMainWindow" + std::to_string(GetCurrentProcessId()) + ".ryi";
  }();
  TextCopy(setup.installLogPath, logPath.c_str());
  releaseWorker = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  aliveAfterClose = false;
  rule = [](int code, int action, intptr_t extra) {
    if (code == SEV_VALIDATE) {
      // The installation holds here until the UI has tried to close the window.
      WaitForSingleObject(releaseWorker, 60000);
      return SR_CANCEL;
    }
    if (code >= SEV_VALIDATE) return SR_DEFAULT;
    if (action == SA_SHOW) {
      setup.pageActive = 1;
      EXPECT_EQ(StartInstallWorker(&WIZARD_INSTALL_HOST), 0);
      PostMessageA(setup.hMainWnd, WM_CLOSE, 0, 0);
      PostEvent(PE_NEXT);
      return SR_PENDING;
    }
    if (extra == PE_NEXT) {
      aliveAfterClose = IsWindow(setup.hMainWnd) != 0;
      SetEvent(releaseWorker);
      return SR_PENDING;
    }
    // The worker's PE_EXIT after the abort: once it has ended, a close goes through.
    for (int i = 0; i < 3000 && InstallWorkerRunning(); ++i) Sleep(10);
    PostMessageA(setup.hMainWnd, WM_CLOSE, 0, 0);
    return SR_PENDING;
  };
  EXPECT_EQ(RunWizard(), SETUP_EXIT_CANCELLED);
  EXPECT_TRUE(aliveAfterClose);
  std::vector<Call> ui;
  for (const Call& c : calls)
    if (c.code != SEV_VALIDATE) ui.push_back(c);
  const std::vector<Call> expected = {{0, SA_SHOW, 0}, {0, SA_EVENT, PE_NEXT}, {0, SA_EVENT, PE_EXIT}};
  EXPECT_EQ(ui, expected);
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(InstallWorkerRunning(), 0);
  CloseHandle(releaseWorker);
  DeleteFileA(logPath.c_str());
}

unsigned warningMessage;

TEST_F(MainWindowTest, VersionAndRightsWarningsAppearOverThePage) {
  SetProductName("Zentoquad");
  SetWebSite("www.zentoquad.example");
  struct Case {
    unsigned message;
    const char* start;
  } cases[] = {
      {WM_SETUP_BADOS, "Unfortunately this version of Zentoquad is not compatible"},
      {WM_SETUP_NOADMIN, "The setup program for Zentoquad requires"},
  };
  rule = [](int code, int action, intptr_t) {
    if (code == PAGE_START && action == SA_SHOW) {
      setup.hPageDlg = MakeProgressPage();
      PostMessageA(setup.hMainWnd, warningMessage, 0, 0);
      return SR_PENDING;
    }
    return 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    calls.clear();
    warningMessage = c.message;
    std::vector<BoxSeen> seen;
    ASSERT_EQ(CreateMainWindow(SW_HIDE), 0);
    {
      BoxAnswerer answerer(IDOK);
      // The box is modal: its loop runs until the user has answered it.
      PumpUntil([&answerer] { return !answerer.seen().empty() && FindMessageBox(nullptr) == nullptr; });
      seen = answerer.seen();
    }
    PostEvent(PE_EXIT);
    EXPECT_EQ(RunMessageLoop(), SETUP_EXIT_CANCELLED);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text.rfind(c.start, 0), 0u) << seen[0].text;
    EXPECT_EQ(seen[0].owner, setup.hPageDlg);
    // The warning changes nothing: the page's exit is the only other call.
    const std::vector<Call> expected = {{0, SA_SHOW, 0}, {0, SA_EVENT, PE_EXIT}};
    EXPECT_EQ(calls, expected);
    setup.hPageDlg = nullptr;
  }
}

COLORREF centrePixel, cornerPixel;

TEST_F(MainWindowTest, PaintingShowsTheBannersOnBlack) {
  const Bytes package = BuildPackage({MakeEntry(1, "centre.bmp", MakeSolidBmp24(64, 32, 0x00FF00), 1)});
  OpenPackage(package);
  // Placed before the window exists, as a script does at SEV_INIT.
  ASSERT_EQ(PlaceBanner(PackageFindEntry(1, "centre.bmp"), 0, 0, 0, 0), 0);
  rule = [](int, int, intptr_t) {
    UpdateWindow(setup.hMainWnd);
    HDC dc = GetDC(setup.hMainWnd);
    centrePixel = GetPixel(dc, setup.clientRect.right / 2, setup.clientRect.bottom / 2);
    cornerPixel = GetPixel(dc, 2, 2);
    ReleaseDC(setup.hMainWnd, dc);
    return 0;
  };
  EXPECT_EQ(RunWizard(SW_SHOWNORMAL), SETUP_EXIT_CANCELLED);
  EXPECT_EQ(centrePixel, RGB(0, 255, 0));
  EXPECT_EQ(cornerPixel, RGB(0, 0, 0));
}

}  // namespace
