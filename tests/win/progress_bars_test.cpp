#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "engine/setup_state.h"
#include "package/package_extract.h"
#include "pages/progress_bars.h"
#include "pages/progress_page.h"
#include "system/scaled_share.h"
#include "tests/win/test_packages.h"

namespace {

// A real window with three real progress bars under the page's control ids.
class ProgressBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    page = CreateWindowExA(0, "STATIC", "page", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page, nullptr);
    for (int id : {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP}) {
      HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 200, 10, page,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
      ASSERT_NE(bar, nullptr);
      SendMessageA(bar, PBM_SETRANGE32, 0, 200);
      SendMessageA(bar, PBM_SETPOS, 17, 0);
    }
    ResetProgressBars();
    AttachProgressBars(page);
  }
  void TearDown() override {
    DetachProgressBars(page);
    DestroyWindow(page);
  }
  int Pos(int id) { return int(SendMessageA(GetDlgItem(page, id), PBM_GETPOS, 0, 0)); }
  HWND page = nullptr;
};

TEST_F(ProgressBarsTest, ScalesEachPairToTwoHundred) {
  struct Case {
    uint32_t pos, total;
    int expected;
  } cases[] = {{0, 0, 0},     {5, 0, 0},         {10, 10, 200}, {1, 3, 66},
               {0, 50, 0},    {400000000u, 800000000u, 100},    {700000000u, 700000000u, 200},
               {4294967294u, 4294967294u, 200}, {123456789u, 987654321u, 24}};
  for (const Case& c : cases) {
    SetProgressBars(c.pos, c.total, c.pos, c.total, c.pos, c.total);
    EXPECT_EQ(Pos(ID_BAR_VALIDATE), c.expected) << c.pos << "/" << c.total;
    EXPECT_EQ(Pos(ID_BAR_COPY), c.expected);
    EXPECT_EQ(Pos(ID_BAR_SETUP), c.expected);
  }
}

// The quotient's low 32 bits, also where the product's high half is not below the whole.
TEST(ScaleShare, AnswersTheTruncatedQuotientOfTheWideProduct) {
  struct Case {
    uint32_t part, scale, whole, expected;
  } cases[] = {{0, 200, 5, 0},
               {1, 200, 3, 66},
               {123456789u, 200, 987654321u, 24},
               {4294967294u, 200, 4294967294u, 200},
               {3000000000u, 200, 7, 4109907090u},
               {4294967295u, 100, 3, 1431655732u},
               {4294967295u, 4294967295u, 1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(ScaleShare(c.part, c.scale, c.whole), c.expected) << c.part << "*" << c.scale << "/" << c.whole;
}

TEST_F(ProgressBarsTest, KeepPositionLeavesABarAlone) {
  SetProgressBars(PROGRESS_KEEP, 0, 1, 2, PROGRESS_KEEP, 9);
  EXPECT_EQ(Pos(ID_BAR_VALIDATE), 17);
  EXPECT_EQ(Pos(ID_BAR_COPY), 100);
  EXPECT_EQ(Pos(ID_BAR_SETUP), 17);
}

TEST_F(ProgressBarsTest, IntegrityCheckThroughTheWizardHostFillsTheFirstBar) {
  Bytes p = BuildPackage({MakeEntry(10, "a", TextBytes(300000)), MakeEntry(10, "b", TextBytes(10))});
  OpenPackage(p);
  EXPECT_EQ(PackageCheckIntegrity([](uint32_t pos, uint32_t total) {
              WIZARD_INSTALL_HOST.moveProgress(INSTALL_PHASE_VALIDATE, pos, total);
            }),
            0);
  EXPECT_EQ(Pos(ID_BAR_VALIDATE), 200);
  EXPECT_EQ(Pos(ID_BAR_COPY), 17);
  EXPECT_EQ(Pos(ID_BAR_SETUP), 17);
}

TEST_F(ProgressBarsTest, WizardHostMovesOnlyThePhasesBar) {
  struct Case {
    int phase;
    int bar;
  } cases[] = {{INSTALL_PHASE_VALIDATE, ID_BAR_VALIDATE}, {INSTALL_PHASE_COPY, ID_BAR_COPY}, {INSTALL_PHASE_SETUP, ID_BAR_SETUP}};
  for (const Case& c : cases) {
    for (int id : {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP}) SendDlgItemMessageA(page, id, PBM_SETPOS, 17, 0);
    WIZARD_INSTALL_HOST.moveProgress(c.phase, 3, 4);
    for (int id : {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP})
      EXPECT_EQ(Pos(id), id == c.bar ? 150 : 17) << "phase " << c.phase << ", bar " << id;
  }
}

// Counts the position messages a bar receives, through its real window procedure.
static int positionSends = 0;
static WNDPROC barProc = nullptr;
static LRESULT CALLBACK CountingBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PBM_SETPOS) ++positionSends;
  return CallWindowProcA(barProc, bar, message, wParam, lParam);
}

// A call that would leave every bar where it is sends nothing; one that moves a
// bar, or the first on a new page, does.
TEST_F(ProgressBarsTest, SendsOnlyWhatMovesABar) {
  barProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(GetDlgItem(page, ID_BAR_COPY), GWLP_WNDPROC,
                                                        reinterpret_cast<LONG_PTR>(CountingBarProc)));
  struct Case {
    uint32_t pos, total;
    int sends;  // PBM_SETPOS the copy bar receives for this call
    int shown;
  } cases[] = {{0, 1000, 1, 0}, {4, 1000, 0, 0}, {5, 1000, 1, 1}, {9, 1000, 0, 1},
               {10, 1000, 1, 2}, {10, 1000, 0, 2}, {1, 2, 1, 100},  {0, 0, 1, 0}};
  for (const Case& c : cases) {
    positionSends = 0;
    SetProgressBars(PROGRESS_KEEP, 0, c.pos, c.total, PROGRESS_KEEP, 0);
    EXPECT_EQ(positionSends, c.sends) << c.pos << "/" << c.total;
    EXPECT_EQ(Pos(ID_BAR_COPY), c.shown) << c.pos << "/" << c.total;
  }
  // Another page with the same positions still gets them: its bars start where its constructor put them.
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 200, 10, other,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_BAR_COPY)), nullptr, nullptr);
  SendMessageA(bar, PBM_SETRANGE32, 0, 200);
  SendMessageA(bar, PBM_SETPOS, 17, 0);
  AttachProgressBars(other);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
  DetachProgressBars(other);
  DestroyWindow(other);
}

static DWORD WINAPI MoveCopyBarInSteps(void*) {
  for (uint32_t i = 0; i <= 20000; ++i) SetProgressBars(PROGRESS_KEEP, 0, i, 20000, PROGRESS_KEEP, 0);
  return 0;
}

static DWORD WINAPI ReportCopyQuarters(void* quarters) {
  SetProgressBars(PROGRESS_KEEP, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(quarters)), 4, PROGRESS_KEEP, 0);
  return 0;
}

// Reports the copy bar at pos out of 4 from a thread of its own.
static void ReportCopyFromAnotherThread(uint32_t pos) {
  HANDLE thread =
      CreateThread(nullptr, 0, ReportCopyQuarters, reinterpret_cast<void*>(static_cast<uintptr_t>(pos)), 0, nullptr);
  WaitForSingleObject(thread, 60000);
  CloseHandle(thread);
}

// From the install worker's thread the reports never wait for the page's thread:
// here it serves no messages at all while they come. The page hears of them by
// one posted message however many there were, and then catches up in one move;
// after that it is told at most once per interval.
TEST_F(ProgressBarsTest, FromAnotherThreadReportsWaitForNothingAndReachThePageSeldom) {
  barProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(GetDlgItem(page, ID_BAR_COPY), GWLP_WNDPROC,
                                                        reinterpret_cast<LONG_PTR>(CountingBarProc)));
  positionSends = 0;
  HANDLE worker = CreateThread(nullptr, 0, MoveCopyBarInSteps, nullptr, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  ASSERT_EQ(WaitForSingleObject(worker, 60000), WAIT_OBJECT_0) << "a report waited for this thread";
  CloseHandle(worker);
  EXPECT_EQ(positionSends, 0);
  int told = 0;
  MSG msg;
  while (PeekMessageA(&msg, page, WM_PROGRESS_REPORTED, WM_PROGRESS_REPORTED, PM_REMOVE)) {
    ++told;
    ShowReportedProgress();  // what the progress page's procedure does with it
  }
  EXPECT_EQ(told, 1);
  EXPECT_EQ(positionSends, 1);
  EXPECT_EQ(Pos(ID_BAR_COPY), 200);
  // Once the interval has passed the next report is told; one within it is kept back
  // until a later report is told, and one that fills a bar is told at once.
  struct Step {
    uint32_t pos;
    bool afterInterval;
    int told, shown;
  } steps[] = {{2, true, 1, 100}, {3, false, 0, 100}, {4, false, 1, 200}};
  for (const Step& step : steps) {
    if (step.afterInterval) Sleep(PROGRESS_POST_INTERVAL_MS + 10);
    ReportCopyFromAnotherThread(step.pos);
    told = 0;
    while (PeekMessageA(&msg, page, WM_PROGRESS_REPORTED, WM_PROGRESS_REPORTED, PM_REMOVE)) {
      ++told;
      ShowReportedProgress();
    }
    EXPECT_EQ(told, step.told) << step.pos;
    EXPECT_EQ(Pos(ID_BAR_COPY), step.shown) << step.pos;
  }
}

// Reports that come while no page has the bars (the installation begun before its
// page, or going on after its page was destroyed) move no bar; the page that
// attaches next starts from them at once.
TEST_F(ProgressBarsTest, ReportsWithoutAPageMoveNoBarUntilOneAttaches) {
  SetProgressBars(1, 4, 1, 4, 1, 4);
  DetachProgressBars(page);
  SetProgressBars(3, 4, 3, 4, PROGRESS_KEEP, 0);
  for (int id : {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP}) EXPECT_EQ(Pos(id), 50) << id;
  AttachProgressBars(page);
  EXPECT_EQ(Pos(ID_BAR_VALIDATE), 150);
  EXPECT_EQ(Pos(ID_BAR_COPY), 150);
  EXPECT_EQ(Pos(ID_BAR_SETUP), 50);
  // A new installation forgets them.
  ResetProgressBars();
  for (int id : {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP}) SendDlgItemMessageA(page, id, PBM_SETPOS, 0, 0);
  AttachProgressBars(page);
  for (int id : {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP}) EXPECT_EQ(Pos(id), 0) << id;
}

// A new page may get the handle value of a destroyed one; attaching forgets what
// the last page was sent, so the same positions reach its fresh bars.
TEST_F(ProgressBarsTest, APageReusingAHandleGetsItsBarsMovedWhenItAttaches) {
  SetProgressBars(1, 4, 1, 4, 1, 4);
  for (int id : {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP}) SendDlgItemMessageA(page, id, PBM_SETPOS, 0, 0);
  AttachProgressBars(page);
  for (int id : {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP}) EXPECT_EQ(Pos(id), 50) << id;
}

}  // namespace
