// The product's own setup script, linked in place of the tests' script and
// called as the engine calls it: its pages with the product's texts, the way
// each page arrives, and what Finish leaves for the end of the setup.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/page_host.h"
#include "script/setup_script.h"
#include "tests/win/test_bitmaps.h"
#include "tests/win/test_packages.h"
#include "tests/win/wizard_test_support.h"
#include "tests/win/test_registry.h"

namespace {

constexpr char PRODUCT[] = "RynTestScriptTool";
constexpr char RUN_ONCE_KEY[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr int ID_PAGE_TEXT = 2005, ID_FINISH_CHECK = 2018;

// The product's variables and licence; date: the ?Date value, or none when null.
Bytes ProductPackage(const char* date) {
  std::vector<PackEntry> entries = {
      MakeVariable(0, "?Desc", PRODUCT),     MakeVariable(0, "?Company", "RynTest Makers"),
      MakeVariable(0, "?Major", "2"),        MakeVariable(0, "?Minor", "04"),
      MakeVariable(0, "?Build", "117"),      MakeVariable(0, "?MainEXE", "Tool.exe"),
      MakeVariable(0, "?WebSite", "www.tool.example"), MakeVariable(0, "?DefLocation", ":\\Program Files\\RynTestScriptTool"),
      MakeVariable(0, "?DefGroup", "RynTest Makers"),
      MakeEntry(1, "license-zentoquad.txt", Bytes{'T', 'e', 'r', 'm', 's', '\r', '\n'}),
  };
  if (date != nullptr) entries.push_back(MakeVariable(0, "?Date", date));
  return BuildPackage(entries);
}

class ProductScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStateReset();
    PrepareWizardState("RynSetup");
    main = CreateTestMainWindow();
    ASSERT_NE(main, nullptr);
    Open("30 Dec 2009");
    DeleteValue(RUN_ONCE_KEY, PRODUCT);
  }
  void TearDown() override {
    if (setup.hPageDlg) ClosePage(DIR_NONE);
    DeleteValue(RUN_ONCE_KEY, PRODUCT);
    if (IsWindow(main)) DestroyWindow(main);
    PumpPending();
    SetupStateReset();
  }
  // Opens the product's package and lets the script take its settings from it.
  void Open(const char* date) {
    package = ProductPackage(date);
    OpenPackage(package);
    ASSERT_EQ(SetupScriptProc(SEV_INIT, 0, 0), SR_DONE);
  }
  std::string Text(int id) {
    char text[1024] = "";
    GetDlgItemTextA(setup.hPageDlg, id, text, sizeof text);
    return text;
  }
  HWND main = nullptr;
  Bytes package;
};

// The welcome text names the build by the first eleven characters of ?Date
// ("30 Dec 2009"): a longer value is cut, a missing one leaves the place empty.
TEST_F(ProductScriptTest, WelcomeNamesTheBuildDateCutToADay) {
  struct Case {
    const char* date;
    const char* shown;
  } cases[] = {
      {"30 Dec 2009", "30 Dec 2009"},
      {"30 Dec 2009 14:07:09", "30 Dec 2009"},
      {"1 Jan 2010", "1 Jan 2010"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date ? c.date : "(none)");
    Open(c.date);
    ASSERT_EQ(SetupScriptProc(PAGE_WELCOME, SA_SHOW, 0), SR_PENDING);
    const std::string sentence = std::string("This setup program will install ") + PRODUCT +
                                 " version 2.04.117, built " + c.shown + ", on to your computer.";
    EXPECT_EQ(Text(ID_PAGE_TEXT).substr(0, sentence.size()), sentence);
    ClosePage(DIR_NONE);
  }
}

// The licence page shows the file ?License names in group 1, the product's
// own name when there is none; a banner the package holds takes its place,
// and one it lacks leaves that place empty instead of failing the start.
TEST_F(ProductScriptTest, LicenceNamedByLicenseAndOnlyTheBannersThePackageHolds) {
  constexpr int ID_LICENCE_TEXT = 2003;
  struct Case {
    const char* license;  // ?License, or none
    const char* banner;   // the one banner of the package, or none
    int slot;
    const char* shown;
  } cases[] = {
      {nullptr, nullptr, -1, "Terms\r\n"},
      {"eula.txt", "url.bmp", 8, "Our own terms\r\n"},
      {"EULA.TXT", "KX_logo.bmp", 2, "Our own terms\r\n"},
      {"license-zentoquad.txt", "velk.bmp", 4, "Terms\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.license ? c.license : "(no ?License)");
    std::vector<PackEntry> entries = {
        MakeVariable(0, "?Desc", PRODUCT),        MakeVariable(0, "?Company", "RynTest Makers"),
        MakeVariable(0, "?Major", "2"),           MakeVariable(0, "?Minor", "04"),
        MakeVariable(0, "?Build", "117"),         MakeVariable(0, "?MainEXE", "Tool.exe"),
        MakeVariable(0, "?WebSite", "www.tool.example"), MakeVariable(0, "?DefLocation", ":\\Tool"),
        MakeVariable(0, "?DefGroup", "RynTest Makers"),
        MakeEntry(1, "license-zentoquad.txt", Bytes{'T', 'e', 'r', 'm', 's', '\r', '\n'}),
        MakeEntry(1, "eula.txt", Bytes{'O', 'u', 'r', ' ', 'o', 'w', 'n', ' ', 't', 'e', 'r', 'm', 's', '\r', '\n'}),
    };
    if (c.license != nullptr) entries.push_back(MakeVariable(0, "?License", c.license));
    if (c.banner != nullptr) entries.push_back(MakeEntry(1, c.banner, MakeBmp24(6, 4, [](int, int) { return 0x336699u; })));
    SetupStateReset();
    PrepareWizardState("RynSetup");
    setup.hMainWnd = main;
    package = BuildPackage(entries);
    OpenPackage(package);
    ASSERT_EQ(SetupScriptProc(SEV_INIT, 0, 0), SR_DONE);
    for (int slot : {2, 4, 6, 8}) EXPECT_EQ(setup.bannerBitmap[slot] != nullptr, slot == c.slot) << slot;
    ASSERT_EQ(SetupScriptProc(PAGE_LICENCE, SA_SHOW, 0), SR_PENDING);
    EXPECT_EQ(Text(ID_LICENCE_TEXT), c.shown);
    ClosePage(DIR_NONE);
  }
}

// Where a page is while it slides in: posted before the page exists, the
// message arrives through the slide's own pump, mid-movement.
struct ArrivalSeen {
  HWND page = nullptr;
  LONG left = 0;
};

// Pages 1 to 3 come in from the left when the user came back from a later
// page, from the right otherwise; the progress page always comes forward.
TEST_F(ProductScriptTest, PagesArriveFromTheSideTheUserCameFrom) {
  struct Step {
    int page;
    bool fromLeft;
  } steps[] = {
      {PAGE_WELCOME, false}, {PAGE_LICENCE, false}, {PAGE_LOCATIONS, false}, {PAGE_LICENCE, true},
      {PAGE_WELCOME, true},  {PAGE_LICENCE, false}, {PAGE_LOCATIONS, false}, {PAGE_LOCATIONS, false},
  };
  ASSERT_EQ(SetupScriptProc(PAGE_START, SA_SHOW, 0), PAGE_WELCOME);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.page);
    ArrivalSeen seen;
    MainLog().onApp = [&seen] {
      seen.page = setup.hPageDlg;
      RECT r;
      GetWindowRect(setup.hPageDlg, &r);
      seen.left = r.left;
    };
    PostMessageA(main, WM_APP, 0, 0);
    ASSERT_EQ(SetupScriptProc(s.page, SA_SHOW, 0), SR_PENDING);
    RECT settled;
    GetWindowRect(setup.hPageDlg, &settled);
    ASSERT_EQ(seen.page, setup.hPageDlg);
    if (s.fromLeft) {
      EXPECT_LT(seen.left, settled.left);
    } else {
      EXPECT_GT(seen.left, settled.left);
    }
    ClosePage(DIR_NONE);
  }
}

// The finish page offers to start the program, or, when the installation
// needs a restart, to restart; Finish with the box ticked asks for that at
// the end of the setup. A needed restart also registers the run-once entry
// that finishes the installation after it, ticked or not.
TEST_F(ProductScriptTest, FinishStartsTheProgramOrRestartsAndRegistersTheRunOnce) {
  const std::string startText = std::string(PRODUCT) +
                                " has been successfully set up on your computer. Click \"Finish\" to start the program now.";
  const std::string restartText = std::string(PRODUCT) +
                                  " has been successfully set up. You will need to restart your computer before you "
                                  "can run it. Click \"Finish\" to restart your computer now.";
  struct Case {
    int restartNeeded;
    int event;  // PE_NEXT: Finish with the box ticked; PE_EXIT: without
    const std::string& text;
    std::string check;
    int launch, restart;
    bool runOnce;
  } cases[] = {
      {0, PE_NEXT, startText, std::string("Start ") + PRODUCT, 1, 0, false},
      {0, PE_EXIT, startText, std::string("Start ") + PRODUCT, 0, 0, false},
      {1, PE_NEXT, restartText, "Restart computer", 0, 1, true},
      {1, PE_EXIT, restartText, "Restart computer", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.restartNeeded) + " " + std::to_string(c.event));
    setup.launchOnExit = setup.restartOnExit = 0;
    setup.restartNeeded = c.restartNeeded;
    TextCopy(setup.installDir, "C:\\Program Files\\RynTestScriptTool\\");
    ASSERT_EQ(SetupScriptProc(PAGE_FINISH, SA_SHOW, 0), SR_PENDING);
    EXPECT_EQ(Text(ID_PAGE_TEXT), c.text);
    EXPECT_EQ(Text(ID_FINISH_CHECK), c.check);
    EXPECT_EQ(SendDlgItemMessageA(setup.hPageDlg, ID_FINISH_CHECK, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SetupScriptProc(PAGE_FINISH, SA_EVENT, c.event), 0);
    EXPECT_EQ(setup.hPageDlg, nullptr);
    EXPECT_EQ(setup.launchOnExit, c.launch);
    EXPECT_EQ(setup.restartOnExit, c.restart);
    if (c.launch) {
      EXPECT_STREQ(setup.launchFile, "C:\\Program Files\\RynTestScriptTool\\Tool.exe");
    }
    const std::string runOnce = ReadValue(RUN_ONCE_KEY, PRODUCT);
    EXPECT_EQ(runOnce != "<absent>", c.runOnce) << runOnce;
    if (c.runOnce) {
      EXPECT_NE(runOnce.find("/RUN=C:\\Program Files\\RynTestScriptTool\\Tool.exe"), std::string::npos);
    }
    DeleteValue(RUN_ONCE_KEY, PRODUCT);
  }
}

}  // namespace
