#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/page_host.h"
#include "resources/message_pages_ids.h"
#include "tests/win/wizard_test_support.h"

namespace {

// Where a page went, as the window manager told it, while the page host moved it.
struct PageMove {
  HWND page;
  LONG x, y;
};
std::vector<PageMove> moves;

INT_PTR CALLBACK RecordingPageProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGED) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (!(pos->flags & SWP_NOMOVE)) moves.push_back(PageMove{window, pos->x, pos->y});
  }
  return message == WM_INITDIALOG;
}

class PageHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareWizardState("RynTest - Host");
    main = CreateTestMainWindow();
    ASSERT_NE(main, nullptr);
    moves.clear();
  }
  void TearDown() override {
    if (page && IsWindow(page)) DestroyWindow(page);
    DestroyWindow(main);
    PumpPending();
  }
  // A real page from the welcome template, not yet shown.
  HWND MakePage() {
    page = CreateDialogParamA(setup.hInstance, MAKEINTRESOURCEA(IDD_WELCOME_PAGE), main, RecordingPageProc, 0);
    moves.clear();
    return page;
  }
  SIZE PageSize() {
    RECT r;
    GetWindowRect(page, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  POINT Centred() {
    SIZE s = PageSize();
    const RECT& a = setup.workArea;
    LONG x = a.left + (a.right - a.left - s.cx) / 2, y = a.top + (a.bottom - a.top - s.cy) / 2;
    return POINT{x < 0 ? 0 : x, y < 0 ? 0 : y};
  }
  POINT Where() {
    RECT r;
    GetWindowRect(page, &r);
    return POINT{r.left, r.top};
  }
  HWND main = nullptr;
  HWND page = nullptr;
};

TEST_F(PageHostTest, ShowPageEndsCentredAndVisibleFromEverySide) {
  struct Case {
    int direction;
    int slides;   // 1: comes in moving, 0: placed at once
    int fromLeft; // where the first movement starts
  } cases[] = {{DIR_NONE, 0, 0}, {DIR_FORWARD, 1, 0}, {DIR_BACK, 1, 1}, {5, 1, 0}};
  for (const Case& c : cases) {
    ASSERT_NE(MakePage(), nullptr);
    ShowPage(page, c.direction);
    POINT centre = Centred();
    EXPECT_EQ(Where().x, centre.x) << c.direction;
    EXPECT_EQ(Where().y, centre.y) << c.direction;
    EXPECT_TRUE(IsWindowVisible(page)) << c.direction;
    ASSERT_FALSE(moves.empty());
    if (!c.slides) {
      EXPECT_EQ(moves.size(), 1u) << c.direction;
    } else {
      EXPECT_GT(moves.size(), 15u) << c.direction;
      EXPECT_EQ(moves.front().x, c.fromLeft ? -PageSize().cx : setup.workArea.right) << c.direction;
      for (size_t i = 1; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].y, centre.y);
        EXPECT_EQ(moves[i].x > moves[i - 1].x, c.fromLeft == 1) << c.direction << " step " << i;
      }
    }
    DestroyWindow(page);
  }
}

TEST_F(PageHostTest, HidePageLeavesTowardsItsSideAndDestroysThePage) {
  struct Case {
    int direction;
    int moving;   // -1 to the left, 1 to the right, 0 not at all
  } cases[] = {{DIR_NONE, 0}, {DIR_FORWARD, -1}, {DIR_BACK, 1}, {5, -1}};
  for (const Case& c : cases) {
    ASSERT_NE(MakePage(), nullptr);
    ShowPage(page, DIR_NONE);
    POINT start = Where();
    moves.clear();
    HidePage(page, c.direction);
    EXPECT_FALSE(IsWindow(page)) << c.direction;
    if (c.moving == 0) {
      EXPECT_TRUE(moves.empty()) << c.direction;
      continue;
    }
    ASSERT_GT(moves.size(), 15u) << c.direction;
    LONG previous = start.x;
    for (const PageMove& p : moves) {
      EXPECT_EQ(p.y, start.y);
      EXPECT_EQ(p.x > previous ? 1 : -1, c.moving) << c.direction;
      previous = p.x;
    }
    // The page is destroyed where the last step left it, still partly on the work area.
    if (c.moving > 0) {
      EXPECT_LT(moves.back().x, setup.workArea.right);
    } else {
      EXPECT_GT(moves.back().x, setup.workArea.left - PageSize().cx);
    }
  }
}

TEST_F(PageHostTest, MovementsShorterThanTheStepCountEnd) {
  // A work area narrower than 20 pixels leaves a page nowhere to travel: each movement
  // is shorter than its 20 steps.
  ASSERT_NE(MakePage(), nullptr);
  setup.workArea = RECT{0, 0, 10, 10};
  ShowPage(page, DIR_FORWARD);
  EXPECT_EQ(Where().x, 0);
  EXPECT_EQ(Where().y, 0);
  HidePage(page, DIR_BACK);
  EXPECT_FALSE(IsWindow(page));

  ASSERT_NE(MakePage(), nullptr);
  SetWindowPos(page, nullptr, -PageSize().cx + 5, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  HidePage(page, DIR_FORWARD);
  EXPECT_FALSE(IsWindow(page));
}

TEST_F(PageHostTest, CenterDialogFloorsHalvesAndKeepsTheCornerOnScreen) {
  ASSERT_NE(MakePage(), nullptr);
  SIZE s = PageSize();
  struct Case {
    RECT area;
    LONG x, y;
  } cases[] = {
      {{0, 0, s.cx + 100, s.cy + 60}, 50, 30},
      {{0, 0, s.cx + 101, s.cy + 61}, 50, 30},
      {{200, 100, 200 + s.cx + 10, 100 + s.cy + 20}, 205, 110},
      // Narrower than the page: the halving rounds down, below zero it stops at zero.
      {{500, 300, 500 + s.cx - 11, 300 + s.cy - 3}, 494, 298},
      {{0, 0, s.cx - 40, s.cy - 40}, 0, 0},
  };
  for (const Case& c : cases) {
    setup.workArea = c.area;
    CenterDialog(page);
    EXPECT_EQ(Where().x, c.x) << c.area.left << "," << c.area.right;
    EXPECT_EQ(Where().y, c.y) << c.area.top << "," << c.area.bottom;
  }
}

TEST_F(PageHostTest, APageWiderThanTheWorkAreaIsShownAtTheLeftEdge) {
  ASSERT_NE(MakePage(), nullptr);
  setup.workArea = RECT{0, 0, PageSize().cx - 50, PageSize().cy - 50};
  ShowPage(page, DIR_NONE);
  EXPECT_EQ(Where().x, 0);
  EXPECT_EQ(Where().y, 0);
}

TEST_F(PageHostTest, ClosePageStopsEventsAndForgetsThePage) {
  // Left without a direction the page goes at once; with one it stays where it is, unmoved,
  // until a next page takes it along.
  for (int direction : {DIR_NONE, DIR_FORWARD, DIR_BACK}) {
    ASSERT_NE(MakePage(), nullptr);
    ShowPage(page, DIR_NONE);
    POINT centre = Where();
    setup.hPageDlg = page;
    setup.pageActive = 1;
    moves.clear();
    ClosePage(direction);
    EXPECT_EQ(setup.pageActive, 0);
    EXPECT_EQ(setup.hPageDlg, nullptr);
    EXPECT_TRUE(moves.empty()) << direction;
    EXPECT_EQ(IsWindow(page) != 0, direction != DIR_NONE) << direction;
    if (direction == DIR_NONE) continue;
    EXPECT_EQ(Where().x, centre.x);
    FinishLeavingPage();
    EXPECT_FALSE(IsWindow(page)) << direction;
    ASSERT_GT(moves.size(), 15u) << direction;
    EXPECT_EQ(moves.back().x > centre.x, direction == DIR_BACK) << direction;
  }
}

TEST_F(PageHostTest, TheLeavingPageMovesInTheSameStepsAsTheNextOneGoingItsWay) {
  struct Case {
    int closed, shown;
    int together;  // 1: one movement of both pages; 0: the old page is gone before the new one moves
  } cases[] = {{DIR_FORWARD, DIR_FORWARD, 1}, {DIR_BACK, DIR_BACK, 1}, {5, DIR_FORWARD, 1},
               {DIR_FORWARD, DIR_BACK, 0}, {DIR_BACK, DIR_FORWARD, 0}, {DIR_FORWARD, DIR_NONE, 0}};
  for (const Case& c : cases) {
    HWND old = MakePage();
    ASSERT_NE(old, nullptr);
    ShowPage(old, DIR_NONE);
    POINT start = Where();
    setup.hPageDlg = old;
    ClosePage(c.closed);
    HWND next = MakePage();
    ASSERT_NE(next, nullptr);
    ShowPage(next, c.shown);
    EXPECT_FALSE(IsWindow(old)) << c.closed << " " << c.shown;
    EXPECT_EQ(Where().x, Centred().x);
    EXPECT_EQ(setup.hLeavingPage, nullptr);
    // Together the two pages take turns step by step; one after the other, the old page's
    // moves all come first.
    size_t lastOld = 0, firstNew = moves.size(), oldMoves = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
      if (moves[i].page == old) {
        lastOld = i;
        ++oldMoves;
        EXPECT_EQ(moves[i].y, start.y);
        EXPECT_EQ(moves[i].x < start.x, c.closed != DIR_BACK);
      } else if (firstNew == moves.size()) {
        firstNew = i;
      }
    }
    EXPECT_GT(oldMoves, 15u);
    EXPECT_EQ(lastOld > firstNew, c.together == 1) << c.closed << " " << c.shown;
    DestroyWindow(next);
  }
}

TEST_F(PageHostTest, PostWizardEventPostsOnlyWhileAPageIsUp) {
  setup.pageActive = 1;
  PostWizardEvent(PE_NEXT);
  PostWizardEvent(PE_BACK);
  setup.pageActive = 0;
  PostWizardEvent(PE_EXIT);
  setup.pageActive = 1;
  PostWizardEvent(PE_EXIT);
  PumpPending();
  EXPECT_EQ(MainLog().events, (std::vector<int>{PE_NEXT, PE_BACK, PE_EXIT}));
  EXPECT_EQ(MainLog().nonZeroWParam, 0);
}

TEST_F(PageHostTest, PumpDispatchesEverythingAndHandsAQuitBackToTheMainLoop) {
  setup.pageActive = 1;
  PostWizardEvent(PE_NEXT);
  PostQuitMessage(7);
  PostWizardEvent(PE_BACK);
  PumpPendingMessages();
  EXPECT_EQ(MainLog().events, (std::vector<int>{PE_NEXT, PE_BACK}));
  // A slide in the middle of the ending pumps again; the quit must survive that too.
  ASSERT_NE(MakePage(), nullptr);
  ShowPage(page, DIR_FORWARD);
  MSG msg;
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

}  // namespace
