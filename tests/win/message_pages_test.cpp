#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/message_pages.h"
#include "pages/page_host.h"
#include "tests/win/wizard_test_support.h"

namespace {

constexpr DWORD PAGE_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

struct ExpectedTemplate {
  int id;
  short cx, cy;
  std::vector<TemplateItem> items;
};

TEST(MessagePageTemplates, HaveTheirExactStylesFontTextsIdsAndPositions) {
  const ExpectedTemplate templates[] = {
      {2109, 212, 95,
       {{CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 2001, 150, 75, 55, 15, "Button", "Next --->"},
        {CHILD | SS_LEFT, 2005, 5, 5, 200, 65, "Static", "-"},
        {CHILD | SS_LEFT, 2006, 5, 80, 70, 10, "Static", "-"},
        {CHILD | BS_PUSHBUTTON | WS_TABSTOP, 2000, 85, 75, 55, 15, "Button", "Exit Setup"}}},
      {2107, 277, 241,
       {{CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 2001, 210, 220, 60, 15, "Button", "I Accept --->"},
        {CHILD | SS_LEFT, 2005, 5, 5, 265, 8, "Static", "-"},
        {CHILD | ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 2003, 5, 20, 265, 190, "Edit", ""},
        {CHILD | BS_PUSHBUTTON | WS_TABSTOP, 2000, 5, 220, 60, 15, "Button", "<--- Back"},
        {CHILD | BS_PUSHBUTTON | WS_TABSTOP, 2012, 140, 220, 60, 15, "Button", "Exit Setup"}}},
      {2140, 236, 105,
       {{CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 1, 180, 85, 50, 14, "Button", "Finish"},
        {CHILD | SS_LEFT, 2005, 5, 5, 225, 55, "Static", "-"},
        {CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 2018, 5, 65, 225, 10, "Button", "-"}}},
  };
  for (const ExpectedTemplate& e : templates) {
    DialogTemplate t = ReadDialogTemplate(e.id);
    EXPECT_EQ(t.style, PAGE_STYLE) << e.id;
    EXPECT_EQ(t.cx, e.cx) << e.id;
    EXPECT_EQ(t.cy, e.cy) << e.id;
    EXPECT_EQ(t.caption, "-") << e.id;
    EXPECT_EQ(t.pointSize, 8) << e.id;
    EXPECT_EQ(t.face, "MS Sans Serif") << e.id;
    ASSERT_EQ(t.items.size(), e.items.size()) << e.id;
    for (size_t i = 0; i < e.items.size(); ++i) {
      const TemplateItem &got = t.items[i], &want = e.items[i];
      EXPECT_EQ(got.id, want.id) << e.id << " item " << i;
      EXPECT_EQ(got.style, want.style) << e.id << " item " << i;
      EXPECT_EQ(Upper(got.className), Upper(want.className)) << e.id << " item " << i;
      EXPECT_EQ(got.text, want.text) << e.id << " item " << i;
      EXPECT_EQ(got.x, want.x) << e.id << " item " << i;
      EXPECT_EQ(got.y, want.y) << e.id << " item " << i;
      EXPECT_EQ(got.cx, want.cx) << e.id << " item " << i;
      EXPECT_EQ(got.cy, want.cy) << e.id << " item " << i;
    }
  }
}

enum PageKind { WELCOME, LICENCE, FINISH };

// What a user does to the page that is up.
enum Action { CLICK, CLOSE_BOX, KEY };

struct Step {
  Action action;
  int what;  // control id, or virtual key
};

void Perform(HWND page, const Step& step) {
  if (step.action == CLICK) {
    SendMessageA(GetDlgItem(page, step.what), BM_CLICK, 0, 0);
  } else if (step.action == CLOSE_BOX) {
    SendMessageA(page, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else {
    // Through the dialog manager, as the main loop hands keys to the page.
    MSG msg{GetFocus(), WM_KEYDOWN, static_cast<WPARAM>(step.what), 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(page, &msg));
  }
}

class MessagePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareWizardState("RynTest - Pages");
    main = CreateTestMainWindow();
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    if (setup.hPageDlg) ClosePage(DIR_NONE);
    if (IsWindow(main)) DestroyWindow(main);
    PumpPending();
  }
  int Show(PageKind kind, int direction, const char* title = nullptr, const char* check = "Start Tool",
           int state = 1) {
    switch (kind) {
      case WELCOME: return ShowWelcomePage(direction, title, "Welcome to Tool.");
      case LICENCE: return ShowLicensePage(direction, title, "Accept this:", "Line one\r\nLine two\r\n");
      default: return ShowFinishPage(direction, title, "Tool is installed.", check, state);
    }
  }
  std::string Text(int id) {
    char text[512] = "";
    GetDlgItemTextA(setup.hPageDlg, id, text, sizeof text);
    return text;
  }
  HWND main = nullptr;
};

TEST_F(MessagePagesTest, ConstructorsFillTheirPagesAndLeaveThemUp) {
  ASSERT_EQ(Show(WELCOME, DIR_NONE), SR_PENDING);
  EXPECT_EQ(WindowText(setup.hPageDlg), "RynTest - Pages");
  EXPECT_EQ(Text(2005), "Welcome to Tool.");
  EXPECT_EQ(Text(2006), "RynSetup 1.4");
  EXPECT_EQ(setup.pageActive, 1);
  EXPECT_EQ(GetWindow(setup.hPageDlg, GW_OWNER), main);
  ClosePage(DIR_NONE);

  ASSERT_EQ(Show(LICENCE, DIR_NONE, "Licence of Tool"), SR_PENDING);
  EXPECT_EQ(WindowText(setup.hPageDlg), "Licence of Tool");
  EXPECT_EQ(Text(2005), "Accept this:");
  EXPECT_EQ(Text(2003), "Line one\r\nLine two\r\n");
  EXPECT_EQ(SendDlgItemMessageA(setup.hPageDlg, 2003, EM_GETLINECOUNT, 0, 0), 3);
  ClosePage(DIR_NONE);

  ASSERT_EQ(Show(FINISH, DIR_NONE), SR_PENDING);
  EXPECT_EQ(WindowText(setup.hPageDlg), "RynTest - Pages");
  EXPECT_EQ(Text(2005), "Tool is installed.");
  EXPECT_EQ(Text(2018), "Start Tool");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(setup.hPageDlg, 2018)));
  EXPECT_EQ(SendDlgItemMessageA(setup.hPageDlg, 2018, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(MessagePagesTest, ButtonsCloseBoxAndKeysPostTheirEvents) {
  constexpr int NONE = -1;
  struct Case {
    PageKind kind;
    std::vector<Step> steps;
    int event;
    const char* check;
    int state;
  } cases[] = {
      {WELCOME, {{CLICK, 2001}}, PE_NEXT, "Start Tool", 1},
      {WELCOME, {{CLICK, 2000}}, PE_EXIT, "Start Tool", 1},
      {WELCOME, {{CLOSE_BOX, 0}}, PE_EXIT, "Start Tool", 1},
      {WELCOME, {{KEY, VK_RETURN}}, PE_NEXT, "Start Tool", 1},
      {WELCOME, {{KEY, VK_ESCAPE}}, NONE, "Start Tool", 1},
      {LICENCE, {{CLICK, 2001}}, PE_NEXT, "Start Tool", 1},
      {LICENCE, {{CLICK, 2000}}, PE_BACK, "Start Tool", 1},
      {LICENCE, {{CLICK, 2012}}, PE_EXIT, "Start Tool", 1},
      {LICENCE, {{CLOSE_BOX, 0}}, PE_EXIT, "Start Tool", 1},
      {LICENCE, {{KEY, VK_ESCAPE}}, NONE, "Start Tool", 1},
      {FINISH, {{CLICK, IDOK}}, PE_NEXT, "Start Tool", 1},
      {FINISH, {{CLICK, 2018}, {CLICK, IDOK}}, PE_EXIT, "Start Tool", 1},
      {FINISH, {{CLICK, IDOK}}, PE_EXIT, "Restart computer", 0},
      {FINISH, {{CLICK, 2018}, {CLICK, IDOK}}, PE_NEXT, "Restart computer", 0},
      {FINISH, {{CLICK, IDOK}}, PE_EXIT, nullptr, 1},
      {FINISH, {{KEY, VK_RETURN}}, PE_NEXT, "Start Tool", 1},
      {FINISH, {{CLOSE_BOX, 0}}, PE_EXIT, "Start Tool", 1},
      {FINISH, {{KEY, VK_ESCAPE}}, NONE, "Start Tool", 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    MainLog().events.clear();
    ASSERT_EQ(Show(c.kind, DIR_NONE, nullptr, c.check, c.state), SR_PENDING);
    if (c.kind == FINISH) {
      EXPECT_EQ(IsWindowVisible(GetDlgItem(setup.hPageDlg, 2018)) != 0, c.check != nullptr);
    }
    SetFocus(GetDlgItem(setup.hPageDlg, c.kind == FINISH ? IDOK : 2001));
    for (const Step& s : c.steps) Perform(setup.hPageDlg, s);
    PumpPending();
    std::vector<int> expected;
    if (c.event != NONE) expected.push_back(c.event);
    EXPECT_EQ(MainLog().events, expected) << "case " << n;
    ClosePage(DIR_NONE);
    ++n;
  }
}

TEST_F(MessagePagesTest, AClickWhileThePageSlidesInPostsNothing) {
  struct Seen {
    int pageThere = 0;
    int activeThen = -1;
  } seen;
  // Posted before the page exists, so the slide's own pump delivers it mid-movement.
  MainLog().onApp = [&seen] {
    seen.pageThere = setup.hPageDlg != nullptr;
    seen.activeThen = setup.pageActive;
    SendMessageA(GetDlgItem(setup.hPageDlg, 2001), BM_CLICK, 0, 0);
  };
  PostMessageA(main, WM_APP, 0, 0);
  ASSERT_EQ(Show(WELCOME, DIR_FORWARD), SR_PENDING);
  PumpPending();
  EXPECT_EQ(seen.pageThere, 1);
  EXPECT_EQ(seen.activeThen, 0);
  EXPECT_TRUE(MainLog().events.empty());
  // Once settled, the same click goes through.
  SendMessageA(GetDlgItem(setup.hPageDlg, 2001), BM_CLICK, 0, 0);
  PumpPending();
  EXPECT_EQ(MainLog().events, std::vector<int>{PE_NEXT});
  MainLog().onApp = nullptr;
}

TEST_F(MessagePagesTest, APageThatCannotBeMadeEndsTheSetupWithTheGenericBox) {
  for (PageKind kind : {WELCOME, LICENCE, FINISH}) {
    main = CreateTestMainWindow();
    // A module without the page templates.
    setup.hInstance = GetModuleHandleA("kernel32.dll");
    std::vector<BoxSeen> seen;
    int answer;
    {
      BoxAnswerer user(IDOK);
      answer = Show(kind, DIR_FORWARD);
      seen = user.seen();
    }
    setup.hInstance = GetModuleHandleA(nullptr);
    EXPECT_EQ(answer, 0) << kind;
    EXPECT_EQ(setup.hPageDlg, nullptr) << kind;
    EXPECT_EQ(setup.pageActive, 0) << kind;
    EXPECT_FALSE(IsWindow(main)) << kind;
    ASSERT_EQ(seen.size(), 1u) << kind;
    EXPECT_EQ(seen[0].text,
              "RynSetup encountered an error! Make sure all other programs are closed before re-running the "
              "program. If the problem persists, download the setup file again.");
    EXPECT_EQ(seen[0].owner, main);
  }
}

}  // namespace
