#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/install_worker.h"
#include "pages/page_host.h"
#include "pages/progress_page.h"
#include "system/text_buffer.h"
#include "tests/win/test_script.h"
#include "tests/win/wizard_test_support.h"

namespace {

TEST(ProgressPageTemplate, HasItsExactStylesFontTextsIdsAndPositions) {
  constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
  const TemplateItem expected[] = {
      {CHILD | BS_PUSHBUTTON | WS_TABSTOP, 2000, 5, 130, 60, 15, "BUTTON", "Abort"},
      {CHILD | PBS_SMOOTH, 2013, 15, 55, 225, 10, "MSCTLS_PROGRESS32", "Progress1"},
      {CHILD | SS_LEFT, 65535, 15, 46, 155, 8, "STATIC", "Validating setup file integrity..."},
      {CHILD | SS_LEFT, 65535, 15, 70, 155, 8, "STATIC", "Copying files to your hard disk drive..."},
      {CHILD | SS_LEFT, 65535, 15, 95, 155, 8, "STATIC", "Adding icons and system registry changes..."},
      {CHILD | BS_GROUPBOX, 65535, 5, 30, 245, 95, "BUTTON", "RynSetup progress:"},
      {CHILD | PBS_SMOOTH, 2014, 15, 81, 225, 10, "MSCTLS_PROGRESS32", "Progress1"},
      {CHILD | PBS_SMOOTH, 2015, 15, 105, 225, 10, "MSCTLS_PROGRESS32", "Progress1"},
      {CHILD | SS_LEFT, 2005, 5, 5, 245, 20, "STATIC", "-"},
      {CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 2001, 190, 130, 60, 15, "BUTTON", "Next --->"},
  };
  DialogTemplate t = ReadDialogTemplate(2117);
  EXPECT_EQ(t.style, DWORD(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(t.cx, 257);
  EXPECT_EQ(t.cy, 151);
  EXPECT_EQ(t.caption, "-");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.face, "MS Sans Serif");
  ASSERT_EQ(t.items.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < t.items.size(); ++i) {
    std::string cls = t.items[i].className;
    for (char& c : cls) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(t.items[i].id, expected[i].id) << i;
    EXPECT_EQ(t.items[i].style, expected[i].style) << i;
    EXPECT_EQ(cls, expected[i].className) << i;
    EXPECT_EQ(t.items[i].text, expected[i].text) << i;
    EXPECT_EQ(t.items[i].x, expected[i].x) << i;
    EXPECT_EQ(t.items[i].y, expected[i].y) << i;
    EXPECT_EQ(t.items[i].cx, expected[i].cx) << i;
    EXPECT_EQ(t.items[i].cy, expected[i].cy) << i;
  }
}

// What the install phases saw, written on the worker's thread.
struct PhaseView {
  std::atomic<int> calls{0};
  std::atomic<int> pageActive{-1};
  std::atomic<int> pageVisible{-1};
  std::atomic<int> workerRunning{-1};
  std::atomic<int> otherThread{-1};
  std::atomic<int> barHigh{-1};
  std::atomic<int> nextEnabled{-1};
};
PhaseView view;
DWORD mainThread;
std::atomic<int> release{0};

int WatchingScript(int code, int, intptr_t) {
  if (code != SEV_VALIDATE) return SR_DONE;
  ++view.calls;
  view.pageActive = setup.pageActive;
  view.pageVisible = IsWindowVisible(setup.hPageDlg) != 0;
  view.workerRunning = InstallWorkerRunning();
  view.otherThread = GetCurrentThreadId() != mainThread;
  view.barHigh = static_cast<int>(SendDlgItemMessageA(setup.hPageDlg, 2014, PBM_GETRANGE, FALSE, 0));
  view.nextEnabled = IsWindowEnabled(GetDlgItem(setup.hPageDlg, 2001)) != 0;
  return SR_DONE;
}

// Holds the validation phase until the test releases it, then stops if Abort was confirmed.
int HoldingScript(int code, int, intptr_t extra) {
  if (code != SEV_VALIDATE) return SR_DONE;
  auto* abort = reinterpret_cast<std::atomic<int>*>(extra);
  while (!release && !*abort) Sleep(5);
  return *abort ? SR_CANCEL : SR_DONE;
}

class ProgressPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mainThread = GetCurrentThreadId();
    PrepareWizardState("RynTest - Progress");
    main = CreateTestMainWindow();
    ASSERT_NE(main, nullptr) << GetLastError();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder = std::string(temp) + "RynTestProgress" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    TextCopy(setup.installDir, folder.c_str());
    TextCopy(setup.startMenuGroup, "C:\\RynTestGroup");
    TextCopy(setup.mainExeName, "Tool.exe");
    release = 0;
  }
  void TearDown() override {
    release = 1;
    PumpUntil([] { return !InstallWorkerRunning(); });
    if (setup.hPageDlg) ClosePage(DIR_NONE);
    SetTestScript(nullptr);
    DestroyWindow(main);
    PumpPending();
    DeleteFileA((folder + "\\Tool.ryi").c_str());
    RemoveDirectoryA(folder.c_str());
  }
  void WaitForEnding() {
    PumpUntil([] { return !MainLog().events.empty() || MainLog().installed > 0; });
  }
  HWND Item(int id) { return GetDlgItem(setup.hPageDlg, id); }
  HWND main = nullptr;
  std::string folder;
};

TEST_F(ProgressPageTest, StartsTheWorkerOnceThePageIsInPlace) {
  SetTestScript(WatchingScript);
  ASSERT_EQ(ShowProgressPage(DIR_FORWARD, nullptr, "Installing Tool..."), SR_PENDING);
  EXPECT_EQ(WindowText(setup.hPageDlg), "RynTest - Progress");
  char text[256] = "";
  GetDlgItemTextA(setup.hPageDlg, 2005, text, sizeof text);
  EXPECT_STREQ(text, "Installing Tool...");
  WaitForEnding();
  EXPECT_EQ(MainLog().installed, 1);
  EXPECT_TRUE(MainLog().events.empty());
  EXPECT_EQ(view.calls, 1);
  EXPECT_EQ(view.pageActive, 1);
  EXPECT_EQ(view.pageVisible, 1);
  EXPECT_EQ(view.workerRunning, 1);
  EXPECT_EQ(view.otherThread, 1);
  EXPECT_EQ(view.barHigh, 200);
  EXPECT_EQ(view.nextEnabled, 0);
  EXPECT_EQ(std::string(setup.installDir), folder + "\\");
  EXPECT_STREQ(setup.startMenuGroup, "C:\\RynTestGroup\\");
  EXPECT_EQ(std::string(setup.installLogPath), folder + "\\Tool.ryi");
  EXPECT_NE(GetFileAttributesA(setup.installLogPath), INVALID_FILE_ATTRIBUTES);
  for (int id : {2013, 2014, 2015}) {
    EXPECT_EQ(SendMessageA(Item(id), PBM_GETRANGE, TRUE, 0), 0) << id;
    EXPECT_EQ(SendMessageA(Item(id), PBM_GETPOS, 0, 0), 200) << id;
  }
}

class AbortTest : public ProgressPageTest, public ::testing::WithParamInterface<int> {};

TEST_P(AbortTest, AsksFirstAndOnlyAYesStopsTheInstallation) {
  const int answer = GetParam();
  SetTestScript(HoldingScript);
  ASSERT_EQ(ShowProgressPage(DIR_NONE, nullptr, "Installing Tool..."), SR_PENDING);
  EXPECT_FALSE(IsWindowEnabled(Item(2001)));
  EXPECT_TRUE(IsWindowEnabled(Item(2000)));
  std::vector<BoxSeen> seen;
  {
    BoxAnswerer user(answer, setup.hPageDlg);
    // Esc reaches the page through the dialog manager and must not stop anything.
    MSG esc{Item(2000), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    IsDialogMessageA(setup.hPageDlg, &esc);
    SendMessageA(Item(2000), BM_CLICK, 0, 0);
    EXPECT_EQ(IsWindowEnabled(Item(2000)) != 0, answer != IDYES);
    EXPECT_EQ(setup.abortRequested.load(), answer == IDYES ? 1 : 0);
    release = 1;
    WaitForEnding();
    seen = user.seen();
  }
  ASSERT_EQ(seen.size(), 1u) << "one question, and no error box for an abort";
  EXPECT_EQ(seen[0].text,
            "RynSetup is busy installing files. It is far better to let it finish, then remove the application "
            "with Add/Remove Programs rather than abort it now. Do you really wish to abort this process?");
  EXPECT_TRUE(seen[0].hasYesNo);
  EXPECT_EQ(seen[0].focusButton, IDNO);
  EXPECT_EQ(seen[0].owner, setup.hPageDlg);
  if (answer == IDYES) {
    EXPECT_EQ(MainLog().events, std::vector<int>{PE_EXIT});
    EXPECT_EQ(MainLog().installed, 0);
    EXPECT_EQ(GetFileAttributesA(setup.installLogPath), INVALID_FILE_ATTRIBUTES);
  } else {
    EXPECT_TRUE(MainLog().events.empty());
    EXPECT_EQ(MainLog().installed, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(YesAndNo, AbortTest, ::testing::Values(IDYES, IDNO));

TEST_F(ProgressPageTest, AbortAsksNothingWhileThePageIsNotSettled) {
  SetTestScript(HoldingScript);
  ASSERT_EQ(ShowProgressPage(DIR_NONE, nullptr, "Installing Tool..."), SR_PENDING);
  std::vector<BoxSeen> seen;
  {
    BoxAnswerer user(IDYES, setup.hPageDlg);
    setup.pageActive = 0;
    SendMessageA(Item(2000), BM_CLICK, 0, 0);
    setup.pageActive = 1;
    release = 1;
    WaitForEnding();
    seen = user.seen();
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(setup.abortRequested.load(), 0);
  EXPECT_EQ(MainLog().installed, 1);
}

// The copy phase of an installation begun with the click: it fails with its own
// text, or goes through.
std::atomic<int> failCopy{0};
int CopyingScript(int code, int, intptr_t) {
  if (code != SEV_COPY || !failCopy) return SR_DONE;
  setup.errorText = "The copy went wrong.";
  return SR_ERROR;
}

// Begun with the click on the locations page, the installation runs before its
// page exists (here to its very end), and keeps its end and any error box until
// the progress page is up; the page then shows the bars where the installation
// had brought them.
TEST_F(ProgressPageTest, BegunBeforeItsPageTheInstallationWaitsForThePageToShowItsEnd) {
  for (int fails : {0, 1}) {
    SCOPED_TRACE(fails ? "failing" : "installing");
    MainLog() = MainWindowLog{};
    failCopy = fails;
    SetTestScript(CopyingScript);
    std::vector<BoxSeen> seen;
    {
      BoxAnswerer user(IDOK);
      ASSERT_EQ(BeginWizardInstallation(), 0);
      EXPECT_EQ(std::string(setup.installLogPath), folder + "\\Tool.ryi");
      // Written last before the end is told: the run is over, the page not yet there.
      if (!fails) PumpUntil([this] { return GetFileAttributesA(setup.installLogPath) != INVALID_FILE_ATTRIBUTES; });
      const DWORD start = GetTickCount();
      PumpUntil([start] { return GetTickCount() - start > 300; });
      EXPECT_TRUE(InstallWorkerRunning());
      EXPECT_TRUE(user.seen().empty()) << "no box before the page";
      EXPECT_EQ(MainLog().installed, 0);
      EXPECT_TRUE(MainLog().events.empty());
      // Titled apart from the caption, so that the answerer takes only boxes for it.
      ASSERT_EQ(ShowProgressPage(DIR_NONE, "Tool", "Installing Tool..."), SR_PENDING);
      for (int id : {2013, 2014, 2015})
        EXPECT_EQ(SendMessageA(Item(id), PBM_GETPOS, 0, 0), fails && id != 2013 ? 0 : 200) << id;
      WaitForEnding();
      PumpUntil([] { return !InstallWorkerRunning(); });
      seen = user.seen();
    }
    if (fails) {
      ASSERT_EQ(seen.size(), 1u) << seen[0].text;
      EXPECT_EQ(seen[0].text, "The copy went wrong.");
      EXPECT_EQ(MainLog().events, std::vector<int>{PE_EXIT});
    } else {
      EXPECT_TRUE(seen.empty()) << seen[0].text;
      EXPECT_EQ(MainLog().installed, 1);
      EXPECT_TRUE(MainLog().events.empty());
    }
    ClosePage(DIR_NONE);
    DeleteFileA((folder + "\\Tool.ryi").c_str());
    TextCopy(setup.installDir, folder.c_str());
  }
}

}  // namespace
