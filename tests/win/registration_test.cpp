#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/install_log.h"
#include "install/registration.h"
#include "pages/progress_bars.h"
#include "pages/progress_page.h"
#include "system/registry.h"
#include "system/text_buffer.h"
#include "tests/win/test_folders.h"
#include "tests/win/test_packages.h"
#include "tests/win/test_registry.h"

namespace {

constexpr char COMPANY[] = "RynTestAcme";
constexpr char PRODUCT[] = "RynTestTool";
constexpr char VERSION[] = "1.2.3";
constexpr char MAIN_EXE[] = "RynTestTool.exe";
constexpr char CURRENT_VERSION[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion";

const std::string PRODUCT_KEY = std::string("HKLM\\Software\\") + COMPANY + "\\" + PRODUCT + "\\" + VERSION;
const std::string APP_PATHS_KEY = std::string(CURRENT_VERSION) + "\\App Paths\\" + MAIN_EXE;
const std::string UNINSTALL_KEY = std::string(CURRENT_VERSION) + "\\Uninstall\\" + PRODUCT;
const std::string RUN_ONCE_KEY = std::string(CURRENT_VERSION) + "\\RunOnce";

std::string UninstallerPath() { return WindowsFolder() + "\\RYN_UI.EXE"; }

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStateReset();
    SetInstallHost(&WIZARD_INSTALL_HOST);
    ResetLastRegistryKey();
    CleanUp();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    installDir = std::string(temp) + "ryn_registration_test_" + std::to_string(GetCurrentProcessId()) + "\\";
    TextCopy(setup.companyName, COMPANY);
    TextCopy(setup.productName, PRODUCT);
    TextCopy(setup.versionText, VERSION);
    TextCopy(setup.installDir, installDir.c_str());
    TextCopy(setup.mainExeName, MAIN_EXE);
    ASSERT_EQ(FormatInstallLogPath(setup.installLogPath, setup.installDir, setup.mainExeName), 0);
    setup.controlGroup = 0;
    ASSERT_EQ(InstallLogInit(INSTALL_LOG_START_CAPACITY), 0);

    InitCommonControls();
    page = CreateWindowExA(0, "STATIC", "RynTest page", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(page, nullptr);
    bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 200, 20, page,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_BAR_SETUP)), GetModuleHandleA(nullptr),
                          nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageA(bar, PBM_SETRANGE32, 0, PROGRESS_RANGE);
    SendMessageA(bar, PBM_SETPOS, 77, 0);
    setup.hPageDlg = page;
    ResetProgressBars();
    AttachProgressBars(page);
  }

  void TearDown() override {
    SetInstallHost(nullptr);
    InstallLogFree();
    DetachProgressBars(page);
    DestroyWindow(page);
    CleanUp();
    SetupStateReset();
  }

  static void CleanUp() {
    DeleteKeyTree(std::string("HKLM\\Software\\") + COMPANY);
    DeleteKeyTree(APP_PATHS_KEY);
    DeleteKeyTree(UNINSTALL_KEY);
    SetFileAttributesA(UninstallerPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(UninstallerPath().c_str());
  }

  // Opens a package whose control group holds the uninstaller (unless without) and whose group 1
  // holds a decoy of the same name, which must never be the one copied.
  void OpenPackageWithUninstaller(bool withUninstaller = true) {
    std::vector<PackEntry> entries;
    entries.push_back(MakeEntry(1, "RYN_UI.EXE", TextBytes(3000)));
    entries.push_back(MakeVariable(0, "?CopyFirst", "1"));
    if (withUninstaller) entries.push_back(MakeEntry(0, "RYN_UI.EXE", uninstaller));
    package = BuildPackage(entries);
    OpenPackage(package);
  }

  std::string Log() { return std::string(installLog.text, size_t(installLog.length)); }
  int Bar() { return static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)); }

  std::string installDir;
  Bytes uninstaller = RandomBytes(70000, 5);
  Bytes package;
  HWND page = nullptr, bar = nullptr;
};

TEST_F(RegistrationTest, FreshRegistrationWritesEveryEntryAndTheUninstaller) {
  OpenPackageWithUninstaller();
  EXPECT_EQ(RegisterProduct(3, 7), SR_DONE);
  EXPECT_EQ(Bar(), int(PROGRESS_RANGE));

  std::string exePath = installDir + MAIN_EXE;
  std::string exeFolder = installDir.substr(0, installDir.size() - 1);
  std::string uninstallString = "\"" + UninstallerPath() + "\" \"" + installDir + "RynTestTool.ryi\"";
  EXPECT_TRUE(KeyExists(PRODUCT_KEY));
  EXPECT_EQ(ReadValue(APP_PATHS_KEY, ""), exePath);
  EXPECT_EQ(ReadValue(APP_PATHS_KEY, "path"), exeFolder);
  EXPECT_EQ(ReadValue(UNINSTALL_KEY, ""), "<absent>");
  EXPECT_EQ(ReadValue(UNINSTALL_KEY, "DisplayName"), "RynTestTool 1.2.3");
  EXPECT_EQ(ReadValue(UNINSTALL_KEY, "UninstallString"), uninstallString);
  EXPECT_EQ(ReadFileBytes(UninstallerPath()), uninstaller);

  // App Paths and Uninstall exist in every prefix; the uninstaller's copy is not logged.
  std::string company = std::string("HKLM\\Software\\") + COMPANY;
  EXPECT_EQ(Log(), Records({{"CK", company, "c"},
                            {"CK", company + "\\" + PRODUCT, "c"},
                            {"CK", PRODUCT_KEY, "c"},
                            {"CK", APP_PATHS_KEY, "c"},
                            {"WU", APP_PATHS_KEY, "c"},
                            {"WV", APP_PATHS_KEY + "\\path", "c"},
                            {"CK", UNINSTALL_KEY, "c"},
                            {"WV", UNINSTALL_KEY + "\\DisplayName", "c"},
                            {"WV", UNINSTALL_KEY + "\\UninstallString", "c"}}));

  // A later run of the setup over the same product and version.
  ResetLastRegistryKey();
  InstallLogFree();
  ASSERT_EQ(InstallLogInit(INSTALL_LOG_START_CAPACITY), 0);
  SendMessageA(bar, PBM_SETPOS, 0, 0);
  EXPECT_EQ(RegisterProduct(3, 7), SR_DONE);
  EXPECT_EQ(Bar(), int(PROGRESS_RANGE));
  EXPECT_EQ(ReadValue(APP_PATHS_KEY, ""), exePath);
  EXPECT_EQ(ReadValue(APP_PATHS_KEY, "path"), exeFolder);
  EXPECT_EQ(ReadValue(UNINSTALL_KEY, "DisplayName"), "RynTestTool 1.2.3");
  EXPECT_EQ(ReadValue(UNINSTALL_KEY, "UninstallString"), uninstallString);
  EXPECT_EQ(ReadFileBytes(UninstallerPath()), uninstaller);
  EXPECT_EQ(Log(), Records({{"CK", PRODUCT_KEY, "e"},
                            {"CK", APP_PATHS_KEY, "e"},
                            {"WU", APP_PATHS_KEY, "o"},
                            {"WV", APP_PATHS_KEY + "\\path", "o"},
                            {"CK", UNINSTALL_KEY, "e"},
                            {"WV", UNINSTALL_KEY + "\\DisplayName", "o"},
                            {"WV", UNINSTALL_KEY + "\\UninstallString", "o"}}));
}

TEST_F(RegistrationTest, MainExecutableInASubfolder) {
  TextCopy(setup.mainExeName, "bin\\RynTestTool.exe");
  OpenPackageWithUninstaller();
  EXPECT_EQ(RegisterProduct(0, 4), SR_DONE);
  EXPECT_EQ(ReadValue(APP_PATHS_KEY, ""), installDir + "bin\\RynTestTool.exe");
  EXPECT_EQ(ReadValue(APP_PATHS_KEY, "path"), installDir + "bin");
}

TEST_F(RegistrationTest, NewerUninstallerInTheWindowsFolderStays) {
  OpenPackageWithUninstaller();
  Bytes newer = TextBytes(1234);
  WriteFileBytes(UninstallerPath(), newer);  // written now, long after the package's entry
  EXPECT_EQ(RegisterProduct(0, 4), SR_DONE);
  EXPECT_EQ(ReadFileBytes(UninstallerPath()), newer);
  EXPECT_EQ(Bar(), int(PROGRESS_RANGE));
}

TEST_F(RegistrationTest, MissingUninstallerFailsTheLastStep) {
  OpenPackageWithUninstaller(false);
  EXPECT_EQ(RegisterProduct(2, 6), SR_ERROR);
  EXPECT_EQ(Bar(), int(ScaleProgress(5, 6)));
  EXPECT_EQ(ReadValue(UNINSTALL_KEY, "DisplayName"), "RynTestTool 1.2.3");
  EXPECT_EQ(GetFileAttributesA(UninstallerPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RegistrationTest, FailingStepStopsWithTheBarAtTheLastGoodStep) {
  OpenPackageWithUninstaller();
  // An empty company leaves an empty key name inside the product key's path.
  TextCopy(setup.companyName, "");
  EXPECT_EQ(RegisterProduct(0, 4), SR_ERROR);
  EXPECT_EQ(Bar(), 77);
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(KeyExists(APP_PATHS_KEY));

  // Without a main executable name the App Paths key itself is left alone.
  TextCopy(setup.companyName, COMPANY);
  std::string appPaths = std::string(CURRENT_VERSION) + "\\App Paths";
  std::string appPathsDefault = ReadValue(appPaths, "");
  for (const char* name : {"", "bin\\"}) {
    TextCopy(setup.mainExeName, name);
    // Through the bars' own path, which remembers what each bar shows.
    WIZARD_INSTALL_HOST.moveProgress(INSTALL_PHASE_SETUP, 77, PROGRESS_RANGE);
    ASSERT_EQ(Bar(), 77);
    EXPECT_EQ(RegisterProduct(0, 4), SR_ERROR) << name;
    EXPECT_EQ(Bar(), int(ScaleProgress(1, 4))) << name;
    EXPECT_EQ(ReadValue(appPaths, ""), appPathsDefault) << name;
    EXPECT_EQ(ReadValue(appPaths, "path"), "<absent>") << name;
    EXPECT_FALSE(KeyExists(appPaths + "\\bin")) << name;
  }

  // A main executable path that does not fit 255 characters is not registered cut.
  TextCopy(setup.mainExeName, MAIN_EXE);
  TextCopy(setup.installDir, ("C:\\" + std::string(240, 'd') + "\\").c_str());
  EXPECT_EQ(RegisterProduct(0, 4), SR_ERROR);
  EXPECT_EQ(Bar(), int(ScaleProgress(1, 4)));
  EXPECT_TRUE(KeyExists(PRODUCT_KEY));
  EXPECT_FALSE(KeyExists(APP_PATHS_KEY));
  EXPECT_FALSE(KeyExists(UNINSTALL_KEY));
}

class RunOnceTest : public RegistrationTest {
 protected:
  void TearDown() override {
    for (const char* name : {PRODUCT, "RynTest Restart"}) DeleteValue(RUN_ONCE_KEY, name);
    RegistrationTest::TearDown();
  }
};

TEST_F(RunOnceTest, CommandNamesTheUninstallerAndItsSwitches) {
  struct Case {
    const char *program, *arguments, *description;
    const char* valueName;
    std::string program_shown, arguments_shown;
  } cases[] = {
      {nullptr, nullptr, nullptr, PRODUCT, installDir + MAIN_EXE, ""},
      {"C:\\Tools\\run me.exe", "-q /x \"a\"", "RynTest Restart", "RynTest Restart", "C:\\Tools\\run me.exe",
       "-q /x \"a\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegisterRunOnce(c.program, c.arguments, c.description), 0);
    EXPECT_EQ(ReadValue(RUN_ONCE_KEY, c.valueName), "\"" + UninstallerPath() + "\" \"/RUN=" + c.program_shown +
                                                        "\" \"/ARG=" + c.arguments_shown + "\" \"/DESC=" +
                                                        c.valueName + "\"");
  }
  EXPECT_EQ(Log(), "");
}

TEST_F(RunOnceTest, CommandThatWouldBeCutIsNotWritten) {
  std::string longText(255, 'a');
  EXPECT_EQ(RegisterRunOnce(longText.c_str(), longText.c_str(), "RynTest Restart"), 1);
  EXPECT_EQ(ReadValue(RUN_ONCE_KEY, "RynTest Restart"), "<absent>");
}

}  // namespace
