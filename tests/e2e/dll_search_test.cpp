// The programs load no DLL from their own folder: a marker DLL is planted beside a copy of
// setup.exe and RYN_UI.EXE under each name that they, or the system DLLs they use, import or
// load, Wine is told to prefer such a DLL (NAME=n,b, which searches the program's folder
// first, as Windows does for any DLL that is not a KnownDLL), and no marker may load.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/wizard_driver.h"
#include "tests/win/test_folders.h"

namespace {

// The planted names, comma-separated (RYN_DLL_PLANTED, from tests/e2e/CMakeLists.txt, which
// also hands Wine the same names as NAME=n,b overrides: Wine takes overrides from the Unix
// environment of the first process, which every process it starts inherits).
std::vector<std::string> Planted() {
  std::vector<std::string> names;
  std::string list = RYN_DLL_PLANTED;
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

std::string OutFolder() {
  std::string setup = RYN_E2E_SETUP;
  return setup.substr(0, setup.rfind('\\'));
}

// Markers that loaded, by DLL name; each is removed, so the next run starts clean.
std::set<std::string> TakeHits(const std::string& folder) {
  std::set<std::string> hits;
  for (const std::string& name : Planted()) {
    std::string hit = folder + "\\" + name + ".dll.hit";
    if (GetFileAttributesA(hit.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    hits.insert(name);
    DeleteFileA(hit.c_str());
  }
  return hits;
}

DWORD RunToEnd(const std::string& commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return DWORD(-1);
  CloseHandle(info.hThread);
  // A bound for a hung program, not a measured time.
  if (WaitForSingleObject(info.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 99);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return code;
}

class DllSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + "RynDllPlant" + std::to_string(GetCurrentProcessId());
    RemoveTree(folder);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    for (const char* program : {"setup.exe", "RYN_UI.EXE"})
      ASSERT_TRUE(CopyFileA((OutFolder() + "\\" + program).c_str(), (folder + "\\" + program).c_str(), FALSE));
    const std::string tests = RYN_DLL_TEST_FOLDER;
    ASSERT_TRUE(CopyFileA((tests + "\\dll_control.exe").c_str(), (folder + "\\dll_control.exe").c_str(), FALSE));
    for (const std::string& name : Planted())
      ASSERT_TRUE(CopyFileA((tests + "\\dll_marker.dll").c_str(), (folder + "\\" + name + ".dll").c_str(), FALSE));
  }

  void TearDown() override { RemoveTree(folder); }

  // The markers that the control loads through Wine's own copies of the KnownDLLs: Windows
  // takes KnownDLLs and what they import from the system, so those say nothing about the programs.
  std::set<std::string> WineOwnHits() {
    EXPECT_EQ(RunToEnd("\"" + folder + "\\dll_control.exe\""), 0u);
    std::set<std::string> hits = TakeHits(folder);
    // The bare-name load of the control must have found the planted comctl32.
    EXPECT_EQ(hits.count("comctl32"), 1u) << "the planted DLLs are not seen: the test proves nothing";
    hits.erase("comctl32");
    return hits;
  }

  std::string folder;
};

std::string Listed(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + ".dll ";
  return text.empty() ? "none" : text;
}

TEST_F(DllSearch, ProgramsLoadNoDllFromTheirFolder) {
  std::set<std::string> wineOwn = WineOwnHits();
  std::printf("Loaded from the program's folder by Wine's own KnownDLLs (not on Windows): %s\n",
              Listed(wineOwn).c_str());
  // A minimal log lets the uninstaller read, digest and check it before it refuses.
  const std::string log = folder + "\\Probe.ryi";
  {
    std::string text = "RynSetupInstallLog=\"1\",\"0\"\r\nName=\"RynDllProbe\"\r\nVersion=\"1\"\r\nDatestamp=\"x\"\r\n";
    unsigned char key = 0x5A;
    for (char& c : text) {
      c = char(static_cast<unsigned char>(c) + key);
      key = static_cast<unsigned char>(key + 0x1D);
    }
    HANDLE file = CreateFileA(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  struct Case {
    const char* what;
    std::string run;  // a command line run to its end; empty: setup.exe up to its first page
  } cases[] = {
      {"setup.exe up to the welcome page", ""},
      {"RYN_UI.EXE refusing an unregistered log", "\"" + folder + "\\RYN_UI.EXE\" /S \"" + log + "\""},
      {"RYN_UI.EXE without a log", "\"" + folder + "\\RYN_UI.EXE\" /S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.run.empty()) {
      SetupProcess setup;
      ASSERT_TRUE(StartSetup(folder + "\\setup.exe", setup));
      HWND welcome = WaitForScreen(setup, Screen::Welcome);
      EXPECT_NE(welcome, nullptr);
      DWORD_PTR ignored = 0;
      // Once the page has answered, it has painted with whatever it loads for that.
      if (welcome != nullptr) SendMessageTimeoutA(welcome, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
      WaitForSetupExit(setup, 0);
    } else {
      EXPECT_NE(RunToEnd(c.run), DWORD(-1));
    }
    std::set<std::string> hits = TakeHits(folder);
    for (const std::string& name : wineOwn) hits.erase(name);
    EXPECT_TRUE(hits.empty()) << "planted DLLs loaded: " << Listed(hits);
  }
}

}  // namespace
