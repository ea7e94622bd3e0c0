#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "engine/banners.h"
#include "engine/script_protocol.h"
#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "engine/startup.h"
#include "package/package_reader.h"
#include "system/special_folders.h"
#include "system/system_checks.h"
#include "tests/win/test_bitmaps.h"
#include "tests/win/test_packages.h"
#include "tests/win/test_script.h"
#include "tests/win/wizard_test_support.h"

namespace {

constexpr int GOOD_PACKAGE_ID = 77;
constexpr int BAD_PACKAGE_ID = 78;
constexpr int MISSING_PACKAGE_ID = 4242;

struct Call {
  int code, action;
  bool operator==(const Call& other) const { return code == other.code && action == other.action; }
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << "(" << std::hex << call.code << std::dec << ", " << call.action << ")";
}

// What the test script does at each start-up event; filled per test.
struct Plan {
  int preinitAnswer = SR_DONE;
  int resourceId = GOOD_PACKAGE_ID;
  int iconIdAtPreinit = -1;  // -1: leave iconId alone
  const char* productName = nullptr;
  int initAnswer = SR_DONE;
  int placeBanner = 0;
  const char* launchFile = nullptr;
  const char* launchParams = nullptr;
};

Plan plan;
std::vector<Call> calls;
int iconIdAtInit;
int drawOrderAtInit[BANNER_SLOTS];
int bannersSetAtInit;
int bannersSetAtExit;

int CountFilledSlots() {
  int filled = 0;
  for (int slot = 0; slot < BANNER_SLOTS; ++slot) filled += setup.bannerDC[slot] != nullptr || setup.bannerBitmap[slot] != nullptr;
  return filled;
}

int StartupScript(int code, int action, intptr_t) {
  calls.push_back({code, action});
  switch (code) {
    case SEV_PREINIT:
      if (plan.resourceId != 0) SetPackageResourceId(plan.resourceId);
      if (plan.iconIdAtPreinit >= 0) setup.iconId = plan.iconIdAtPreinit;
      return plan.preinitAnswer;
    case SEV_INIT:
      iconIdAtInit = setup.iconId;
      std::copy(setup.bannerDrawOrder, setup.bannerDrawOrder + BANNER_SLOTS, drawOrderAtInit);
      bannersSetAtInit = CountFilledSlots();
      if (plan.productName != nullptr) SetProductName(plan.productName);
      if (plan.placeBanner) PlaceBanner(PackageFindEntry(1, "centre.bmp"), 0, 0, 0, 0);
      return plan.initAnswer;
    case PAGE_START:
      if (plan.launchFile != nullptr) RequestLaunch(plan.launchFile, plan.launchParams);
      return 0;
    case SEV_EXIT:
      bannersSetAtExit = CountFilledSlots();
      return SR_ERROR;
    default:
      return SR_DEFAULT;
  }
}

std::string TempPath(const std::string& name) {
  char temp[MAX_PATH] = "";
  GetTempPathA(sizeof temp, temp);
  return std::string(temp) + name + std::to_string(GetCurrentProcessId());
}

// A copy of this test program with a good and a damaged package as "RYP" resources,
// loaded as a data file: its resources are what start-up finds through hInstance.
class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<PackEntry> entries = {MakeVariable(0, "?Product", "Zentoquad"),
                                      MakeEntry(1, "centre.bmp", MakeSolidBmp24(10, 10, 0x00FF00), 0)};
    package = new Bytes(BuildPackage(entries));
    modulePath = TempPath("RynTestStartup") + ".exe";
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    ASSERT_TRUE(CopyFileA(self, modulePath.c_str(), FALSE));
    HANDLE update = BeginUpdateResourceA(modulePath.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    ASSERT_TRUE(UpdateResourceA(update, "RYP", MAKEINTRESOURCEA(GOOD_PACKAGE_ID), neutral, package->data(),
                                DWORD(package->size())));
    static char junk[] = "_RynSetup! but nothing after the magic";
    ASSERT_TRUE(UpdateResourceA(update, "RYP", MAKEINTRESOURCEA(BAD_PACKAGE_ID), neutral, junk, sizeof junk));
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
    module = LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
  }
  static void TearDownTestSuite() {
    FreeLibrary(module);
    DeleteFileA(modulePath.c_str());
    delete package;
  }
  void SetUp() override {
    SetupStateReset();
    plan = Plan{};
    calls.clear();
    SetTestScript(StartupScript);
  }
  void TearDown() override {
    SetTestScript(nullptr);
    FreeBanners();
    if (setup.hMainWnd != nullptr && IsWindow(setup.hMainWnd)) DestroyWindow(setup.hMainWnd);
    SetupStateReset();
  }
  static Bytes* package;
  static std::string modulePath;
  static HMODULE module;
};

Bytes* StartupTest::package;
std::string StartupTest::modulePath;
HMODULE StartupTest::module;

std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

TEST_F(StartupTest, StartValuesComeFromTheSystem) {
  ASSERT_EQ(StartupInitCom(), 0);
  InitStartValues(GetModuleHandleA(nullptr));

  EXPECT_EQ(setup.hInstance, GetModuleHandleA(nullptr));
  EXPECT_STREQ(setup.caption, "RynSetup");
  char windows[MAX_PATH] = "";
  GetWindowsDirectoryA(windows, sizeof windows);
  EXPECT_EQ(std::string(setup.installDir), WithBackslash(windows));
  uint32_t major = 0, minor = 0, build = 0;
  EXPECT_EQ(setup.osFlags, DetectWindowsVersion(&major, &minor, &build));
  EXPECT_EQ(setup.windowsMajor, major);
  EXPECT_EQ(setup.windowsBuild, build);
  // Wine is of the NT family: the folders of all users.
  ASSERT_NE(setup.osFlags & 0xFF00u, 0u);
  char programs[TEXT_SIZE], desktop[TEXT_SIZE];
  GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS, programs);
  GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY, desktop);
  EXPECT_EQ(std::string(setup.programsDir), WithBackslash(programs));
  EXPECT_STREQ(setup.startMenuGroup, setup.programsDir);
  EXPECT_EQ(std::string(setup.desktopDir), WithBackslash(desktop));
  EXPECT_STREQ(setup.productName, "");
  EXPECT_STREQ(setup.webSite, "");
  EXPECT_STREQ(setup.launchParams, "");
  ReleaseShellMalloc();
  CoUninitialize();
}

TEST_F(StartupTest, EachStartupFailureShowsOneBoxWithoutItsReason) {
  struct Case {
    const char* what;
    int preinitAnswer, resourceId, initAnswer;
    const char* productName;
    const char* caption;
    std::vector<Call> expectedCalls;
  } cases[] = {
      {"SEV_PREINIT not handled", SR_DEFAULT, GOOD_PACKAGE_ID, SR_DONE, nullptr, "RynSetup", {{SEV_PREINIT, 0}}},
      {"SEV_PREINIT failed", SR_ERROR, GOOD_PACKAGE_ID, SR_DONE, nullptr, "RynSetup", {{SEV_PREINIT, 0}}},
      {"no package id", SR_DONE, 0, SR_DONE, nullptr, "RynSetup", {{SEV_PREINIT, 0}}},
      {"no such resource", SR_DONE, MISSING_PACKAGE_ID, SR_DONE, nullptr, "RynSetup", {{SEV_PREINIT, 0}}},
      {"damaged package", SR_DONE, BAD_PACKAGE_ID, SR_DONE, nullptr, "RynSetup", {{SEV_PREINIT, 0}}},
      {"SEV_INIT not handled", SR_DONE, GOOD_PACKAGE_ID, SR_DEFAULT, "Zentoquad", "RynSetup - Zentoquad",
       {{SEV_PREINIT, 0}, {SEV_INIT, 0}}},
      {"SEV_INIT failed", SR_DONE, GOOD_PACKAGE_ID, SR_ERROR, nullptr, "RynSetup", {{SEV_PREINIT, 0}, {SEV_INIT, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupStateReset();
    calls.clear();
    plan = Plan{};
    plan.preinitAnswer = c.preinitAnswer;
    plan.resourceId = c.resourceId;
    plan.initAnswer = c.initAnswer;
    plan.productName = c.productName;
    // The answerer looks for boxes titled with the caption the failure will show.
    TextCopy(setup.caption, c.caption);
    std::vector<BoxSeen> seen;
    {
      BoxAnswerer answerer(IDOK);
      EXPECT_EQ(RunStartup(module, SW_SHOWNORMAL), 1);
      seen = answerer.seen();
    }
    ASSERT_EQ(seen.size(), 1u) << seen[0].text << " / " << seen.back().text;
    EXPECT_EQ(seen[0].text, "RynSetup failed!");
    EXPECT_EQ(seen[0].owner, nullptr);
    EXPECT_STREQ(setup.caption, c.caption);
    EXPECT_EQ(calls, c.expectedCalls);
    EXPECT_EQ(setup.hMainWnd, nullptr);
    EXPECT_EQ(setup.shellMalloc, nullptr);
  }
}

TEST_F(StartupTest, OnlyAnIconIdOfZeroBecomesTheProgramsIcon) {
  struct Case {
    int iconId, expected;
  } cases[] = {{0, 2102}, {5, 5}, {2102, 2102}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iconId);
    SetupStateReset();
    plan = Plan{};
    plan.iconIdAtPreinit = c.iconId;
    plan.initAnswer = SR_ERROR;
    TextCopy(setup.caption, "RynSetup");
    BoxAnswerer answerer(IDOK);
    EXPECT_EQ(RunStartup(module, SW_HIDE), 1);
    EXPECT_EQ(iconIdAtInit, c.expected);
  }
}

TEST_F(StartupTest, BannerSlotsAreEmptyAndInTheirOrderAtSevInit) {
  plan.initAnswer = SR_ERROR;
  BoxAnswerer answerer(IDOK);
  EXPECT_EQ(RunStartup(module, SW_HIDE), 1);
  const int expected[BANNER_SLOTS] = {0, 1, 3, 5, 7, 2, 4, 6, 8};
  for (int i = 0; i < BANNER_SLOTS; ++i) EXPECT_EQ(drawOrderAtInit[i], expected[i]) << i;
  EXPECT_EQ(bannersSetAtInit, 0);
}

TEST_F(StartupTest, AWholeRunEndsWithTheLaunchOfTheProgram) {
  const std::string trace = TempPath("RynTestLaunched") + ".txt";
  DeleteFileA(trace.c_str());
  const std::string params = "/c echo started> \"" + trace + "\"";
  plan.productName = "Zentoquad";
  plan.placeBanner = 1;
  plan.launchFile = "cmd.exe";
  plan.launchParams = params.c_str();

  ASSERT_EQ(RunStartup(module, SW_SHOWNORMAL), 0);
  ASSERT_NE(setup.hMainWnd, nullptr);
  EXPECT_STREQ(setup.caption, "RynSetup - Zentoquad");
  char title[TEXT_SIZE] = "";
  GetWindowTextA(setup.hMainWnd, title, sizeof title);
  EXPECT_STREQ(title, "RynSetup - Zentoquad");
  RECT window;
  GetWindowRect(setup.hMainWnd, &window);
  EXPECT_EQ(window.left, setup.workArea.left);
  EXPECT_EQ(window.bottom, setup.workArea.bottom);
  EXPECT_TRUE(IsWindowVisible(setup.hMainWnd));
  EXPECT_EQ(CountFilledSlots(), 1);

  // Nothing was installed: the run answers that the user left.
  EXPECT_EQ(RunShutdown(RunMessageLoop()), SETUP_EXIT_CANCELLED);
  const std::vector<Call> expected = {{SEV_PREINIT, 0}, {SEV_INIT, 0}, {PAGE_START, SA_SHOW}, {SEV_EXIT, 0}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(bannersSetAtExit, 0);
  EXPECT_EQ(setup.shellMalloc, nullptr);
  EXPECT_FALSE(IsWindow(setup.hMainWnd));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(NORMAL_PRIORITY_CLASS));

  // The started program runs on its own; wait for its trace as a user would.
  for (int i = 0; i < 1000 && GetFileAttributesA(trace.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
  EXPECT_NE(GetFileAttributesA(trace.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(trace.c_str());
}

}  // namespace
