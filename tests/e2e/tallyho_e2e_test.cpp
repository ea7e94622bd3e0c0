// The second sample product, Tallyho, as a vendor ships it: made by rynpack
// setup alone, signed with a throw-away certificate, then installed through
// its wizard and uninstalled again in a prefix of its own. Every check looks
// at the computer or asks Windows, not the program.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/installed_product.h"
#include "tests/e2e/wizard_driver.h"

namespace {

constexpr int ID_NEXT = 2001;
constexpr int ID_FOLDER = 2003;
constexpr int ID_LICENCE_TEXT = 2003;
constexpr int ID_WELCOME_TEXT = 2005;
constexpr DWORD EXIT_TIMEOUT_MS = 30000;
constexpr unsigned ACP_WESTERN = 1252;  // the package's code page, and the prefix's

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(size_t(MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], int(wide.size()))));
  return wide;
}

std::string WithoutBackslash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

// A version-resource string of the file, read by Windows.
std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) return L"<missing>";
  return static_cast<const wchar_t*>(value);
}

// The image Windows picks for a 32 by 32 icon from the program's icon group 2102.
std::string IconImage(const std::string& exe) {
  HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return "<not loaded>";
  std::string image = "<no icon>";
  HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(2102), MAKEINTRESOURCEA(14));
  if (group != nullptr) {
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
    int id = LookupIconIdFromDirectoryEx(directory, TRUE, 32, 32, LR_DEFAULTCOLOR);
    HRSRC icon = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));
    if (icon != nullptr)
      image.assign(static_cast<const char*>(LockResource(LoadResource(module, icon))), SizeofResource(module, icon));
  }
  FreeLibrary(module);
  return image;
}

// What an installation of Tallyho could touch.
std::vector<std::string> Snapshot() {
  std::vector<std::string> state;
  const std::string drive = WindowsFolder().substr(0, 2);
  for (const std::string& folder : {drive + "\\Program Files", drive + "\\Program Files (x86)", CommonProgramsFolder(),
                                    CommonDesktopFolder()}) {
    std::vector<std::string> listed = SnapshotFolder(folder);
    state.insert(state.end(), listed.begin(), listed.end());
  }
  for (const char* key : {"Software\\Acme Tools", "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
    std::vector<std::string> listed = SnapshotRegistry(HKEY_LOCAL_MACHINE, key);
    state.insert(state.end(), listed.begin(), listed.end());
  }
  return state;
}

DWORD RunAndWait(std::string command) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 99;
  SetupProcess process;
  process.info = info;
  return WaitForSetupExit(process, EXIT_TIMEOUT_MS);
}

// Closes Tallyho, which the finish page starts; answers whether it came up.
bool CloseTallyho() {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 15000; Sleep(100))
    if (HWND window = FindWindowA("TallyhoMainWindow", nullptr)) {
      PostMessageA(window, WM_CLOSE, 0, 0);
      for (int i = 0; i < 100 && IsWindow(window); ++i) Sleep(50);
      return true;
    }
  return false;
}

class TallyhoSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_TRUE(OpenProductPackage());
    installDir = DefaultInstallFolder();
    groupDir = DefaultGroupFolder();
    Clean();
  }
  void TearDown() override {
    if (process.info.hProcess) WaitForSetupExit(process, 0);
    CloseTallyho();
    Clean();
    CoUninitialize();
  }
  // The product's places, with the company's folder above the installation
  // folder, which the setup makes as well.
  void Clean() {
    RemoveProductTraces({installDir}, {groupDir});
    const std::string company = WithoutBackslash(installDir);
    RemoveDirectoryA(company.substr(0, company.rfind('\\')).c_str());
  }
  HWND Advance(HWND page, Screen next) {
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    EXPECT_TRUE(ClickUntilGone(page, ID_NEXT));
    return WaitForScreen(process, next);
  }

  SetupProcess process;
  std::string installDir, groupDir;
};

TEST_F(TallyhoSetup, SignedSetupSaysWhatItIsAndShowsTheVendorsIcon) {
  DWORD handle = 0;
  std::vector<char> info(GetFileVersionInfoSizeA(RYN_TALLYHO_SETUP, &handle));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoA(RYN_TALLYHO_SETUP, 0, DWORD(info.size()), info.data()));
  EXPECT_EQ(VersionString(info, L"CompanyName"), L"Acme Tools");
  EXPECT_EQ(VersionString(info, L"FileDescription"), L"Tallyho Setup");
  EXPECT_EQ(VersionString(info, L"FileVersion"), L"3.1.7");
  EXPECT_EQ(VersionString(info, L"ProductName"), L"Tallyho");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00070000u);

  // The first image of tallyho.ico is its 32 by 32 one.
  std::string ico = ReadFileText(RYN_TALLYHO_SOURCE "/tallyho.ico");
  ASSERT_GT(ico.size(), 22u);
  uint32_t size = *reinterpret_cast<const uint32_t*>(ico.data() + 14);
  uint32_t offset = *reinterpret_cast<const uint32_t*>(ico.data() + 18);
  EXPECT_EQ(IconImage(RYN_TALLYHO_SETUP), ico.substr(offset, size));
}

TEST_F(TallyhoSetup, InstallsThroughTheWizardAndUninstallsWithoutATrace) {
  ASSERT_EQ(GetACP(), ACP_WESTERN);
  const std::string uninstaller = WindowsFolder() + "\\RYN_UI.EXE";
  DeleteFileA(uninstaller.c_str());
  const std::vector<std::string> before = Snapshot();

  ASSERT_TRUE(StartSetup(RYN_TALLYHO_SETUP, process));
  HWND welcome = WaitForScreen(process, Screen::Welcome);
  ASSERT_NE(welcome, nullptr);
  EXPECT_NE(ControlText(welcome, ID_WELCOME_TEXT)
                .find("This setup program will install Tallyho version 3.1.7, built 18 Dec 2026, on to your computer."),
            std::string::npos);
  EXPECT_NE(ControlText(welcome, ID_WELCOME_TEXT).find("www.acme-tools.example"), std::string::npos);
  HWND licence = Advance(welcome, Screen::Licence);
  ASSERT_NE(licence, nullptr);
  EXPECT_EQ(ControlText(licence, ID_LICENCE_TEXT), ReadFileText(RYN_TALLYHO_SOURCE "/eula.txt"));
  HWND locations = Advance(licence, Screen::Locations);
  ASSERT_NE(locations, nullptr);
  EXPECT_EQ(ControlText(locations, ID_FOLDER), WithoutBackslash(installDir));
  HWND progress = Advance(locations, Screen::Progress);
  ASSERT_NE(progress, nullptr);
  for (int i = 0; i < 600 && !IsWindowEnabled(GetDlgItem(progress, ID_NEXT)); ++i) Sleep(50);
  HWND finish = Advance(progress, Screen::Finish);
  ASSERT_NE(finish, nullptr);
  EXPECT_TRUE(ClickUntilGone(finish, IDOK));
  EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), 0u);
  EXPECT_TRUE(CloseTallyho()) << "the finish page starts ?MainEXE";

  // Every file of the two file groups, with names in code page 1252.
  for (int group : {30, 31})
    for (auto& [name, index] : GroupEntries(group)) {
      if (name[0] == '?') continue;
      EXPECT_EQ(ReadFileText(installDir + name), EntryContent(index)) << name;
    }
  EXPECT_EQ(GetFileAttributesW((Wide(installDir) + L"Hilfe\\\u00DCberblick.htm").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            0u);
  DWORD folder = GetFileAttributesW((Wide(installDir) + L"Z\u00E4hlungen").c_str());
  EXPECT_TRUE(folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY));
  struct Link {
    const char* name;
    const char* target;
  } links[] = {{"Tallyho", "Tallyho.exe"}, {"Tallyho Hilfe", "Hilfe\\\xDC" "berblick.htm"}, {"Tallyho readme", "readme.txt"}};
  for (const Link& l : links) {
    LinkInfo link = ReadLink(groupDir + l.name + ".lnk");
    EXPECT_TRUE(link.ok) << l.name;
    EXPECT_EQ(link.target, installDir + l.target) << l.name;
  }
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tallyho",
                         "DisplayName"),
            "Tallyho 3.1.7");
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Acme Tools\\Tallyho\\3.1.7"));

  std::string command =
      RegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tallyho",
                   "UninstallString");
  const size_t logAt = command.find("\" \"");
  ASSERT_NE(logAt, std::string::npos) << command;
  std::string logText;
  for (const std::string& line : ReadInstallLog(command.substr(logAt + 3, command.size() - logAt - 4)))
    logText += line + "\n";
  command.insert(logAt + 1, " /S");
  RunAndWait(command);
  DeleteFileA(uninstaller.c_str());
  // The uninstaller keeps the folders above the installation folder, even the
  // company's folder that this setup made, since other products may share it.
  std::vector<std::string> expected = before;
  const std::string company = WithoutBackslash(installDir);
  expected.push_back(company.substr(0, company.rfind('\\') + 1));
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> after = Snapshot();
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, expected) << "the install log was:\n" << logText;
}

}  // namespace
