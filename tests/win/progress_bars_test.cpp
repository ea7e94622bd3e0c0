#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "engine/setup_state.h"
#include "package/package_extract.h"
#include "pages/progress_bars.h"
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
    setup.hPageDlg = page;
  }
  void TearDown() override {
    setup.hPageDlg = nullptr;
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

TEST_F(ProgressBarsTest, KeepPositionLeavesABarAlone) {
  SetProgressBars(PROGRESS_KEEP, 0, 1, 2, PROGRESS_KEEP, 9);
  EXPECT_EQ(Pos(ID_BAR_VALIDATE), 17);
  EXPECT_EQ(Pos(ID_BAR_COPY), 100);
  EXPECT_EQ(Pos(ID_BAR_SETUP), 17);
}

TEST_F(ProgressBarsTest, IntegrityCheckFillsTheFirstBar) {
  Bytes p = BuildPackage({MakeEntry(10, "a", TextBytes(300000)), MakeEntry(10, "b", TextBytes(10))});
  OpenPackage(p);
  EXPECT_EQ(PackageCheckIntegrity(), 0);
  EXPECT_EQ(Pos(ID_BAR_VALIDATE), 200);
  EXPECT_EQ(Pos(ID_BAR_COPY), 17);
}

TEST(ProgressBarsNoPage, DoesNothingWithoutAPage) {
  setup.hPageDlg = nullptr;
  SetProgressBars(1, 2, 3, 4, 5, 6);
}

}  // namespace
