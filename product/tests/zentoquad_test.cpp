// Zentoquad as the setup installs it: the built program started for real in
// a folder of its own, and the packed product read back through the engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "package/package_extract.h"
#include "package/package_reader.h"
#include "product/program/zentoquad.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string ReadWholeFile(const std::string& path) {
  std::string data;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return data;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
  CloseHandle(file);
  return data;
}

std::string TempPath() {
  char path[MAX_PATH];
  GetTempPathA(sizeof path, path);
  return path;
}

// A fresh folder holding a copy of the built program, removed afterwards.
struct ProgramFolder {
  std::string dir;  // with a trailing backslash
  std::string exe;
};

ProgramFolder MakeProgramFolder() {
  ProgramFolder f;
  f.dir = TempPath() + "RynTestZq" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount()) + "\\";
  EXPECT_TRUE(CreateDirectoryA(f.dir.c_str(), nullptr));
  f.exe = f.dir + "Zentoquad.exe";
  EXPECT_TRUE(CopyFileA(ZQ_PROGRAM_PATH, f.exe.c_str(), FALSE)) << ZQ_PROGRAM_PATH;
  return f;
}

void RemoveProgramFolder(const ProgramFolder& f) {
  std::string trace = f.dir + ZQ_TRACE_FILE;
  DeleteFileA(trace.c_str());
  RemoveDirectoryA(trace.c_str());
  DeleteFileA(f.exe.c_str());
  EXPECT_TRUE(RemoveDirectoryA(f.dir.c_str())) << f.dir;
}

// Starts the program with the command line; answers its process, or null.
HANDLE StartProgram(const std::string& commandLine) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

DWORD WaitForExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0xDEAD;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

// Checks a trace: the program's first line, the exact command line, and a
// time written as YYYY-MM-DD hh:mm:ss.
void ExpectTrace(const std::string& trace, const std::string& commandLine) {
  EXPECT_EQ(0u, trace.find("Zentoquad " ZQ_VERSION " started\r\n")) << trace;
  EXPECT_NE(std::string::npos, trace.find("\r\ncommand line: " + commandLine + "\r\n")) << trace;
  size_t at = trace.find("\r\ntime: ");
  ASSERT_NE(std::string::npos, at) << trace;
  std::string time = trace.substr(at + 8);
  const char pattern[] = "dddd-dd-dd dd:dd:dd\r\n";
  ASSERT_EQ(std::strlen(pattern), time.size()) << trace;
  for (size_t i = 0; pattern[i] != 0; ++i)
    if (pattern[i] == 'd') {
      EXPECT_TRUE(time[i] >= '0' && time[i] <= '9') << time;
    } else {
      EXPECT_EQ(pattern[i], time[i]) << time;
    }
}

TEST(ZentoquadProgram, TraceOnlyLeavesCommandLineNextToItselfAndEnds) {
  const char* const argumentCases[] = {"/trace-only", "/safe /trace-only", "/TRACE-ONLY"};
  for (const char* arguments : argumentCases) {
    SCOPED_TRACE(arguments);
    ProgramFolder f = MakeProgramFolder();
    std::string commandLine = "\"" + f.exe + "\" " + arguments;
    HANDLE process = StartProgram(commandLine);
    ASSERT_NE(nullptr, process);
    EXPECT_EQ(0u, WaitForExit(process));
    ExpectTrace(ReadWholeFile(f.dir + ZQ_TRACE_FILE), commandLine);
    RemoveProgramFolder(f);
  }
}

TEST(ZentoquadProgram, TraceGoesToTempFolderWhenProgramFolderRefusesIt) {
  ProgramFolder f = MakeProgramFolder();
  // A folder in the trace file's place makes writing it there fail.
  ASSERT_TRUE(CreateDirectoryA((f.dir + ZQ_TRACE_FILE).c_str(), nullptr));
  std::string tempTrace = TempPath() + ZQ_TRACE_FILE;
  DeleteFileA(tempTrace.c_str());
  std::string commandLine = "\"" + f.exe + "\" /trace-only";
  HANDLE process = StartProgram(commandLine);
  ASSERT_NE(nullptr, process);
  EXPECT_EQ(0u, WaitForExit(process));
  ExpectTrace(ReadWholeFile(tempTrace), commandLine);
  EXPECT_TRUE(DeleteFileA(tempTrace.c_str()));
  RemoveProgramFolder(f);
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char cls[64];
  if (pid == search->processId && GetClassNameA(window, cls, sizeof cls) > 0 && std::strcmp(cls, ZQ_WINDOW_CLASS) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Waits until the program's main window is up, or the program has ended.
HWND WaitForMainWindow(HANDLE process) {
  WaitForInputIdle(process, INFINITE);
  WindowSearch search = {GetProcessId(process), nullptr};
  while (search.found == nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(20);
  }
  return search.found;
}

std::string ControlText(HWND window, int id) {
  char text[256] = "";
  HWND control = GetDlgItem(window, id);
  if (control == nullptr) return "(none)";
  GetWindowTextA(control, text, sizeof text);
  return text;
}

TEST(ZentoquadProgram, WindowShowsNameVersionModeAndHelpUntilClosed) {
  struct Case {
    const char* arguments;
    const char* caption;
    const char* modeText;
  };
  const Case cases[] = {
      {"", "Zentoquad " ZQ_VERSION, "(none)"},
      {"/safe", "Zentoquad " ZQ_VERSION " - Safe mode", "Safe mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ProgramFolder f = MakeProgramFolder();
    std::string commandLine = "\"" + f.exe + "\" " + c.arguments;
    HANDLE process = StartProgram(commandLine);
    ASSERT_NE(nullptr, process);
    HWND window = WaitForMainWindow(process);
    ASSERT_NE(nullptr, window);
    char caption[256] = "";
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(c.caption, caption);
    EXPECT_EQ("Zentoquad", ControlText(window, IDC_TITLE));
    EXPECT_EQ("Version " ZQ_VERSION, ControlText(window, IDC_VERSION));
    EXPECT_EQ(c.modeText, ControlText(window, IDC_MODE));
    EXPECT_EQ("&User Guide", ControlText(window, IDM_HELP_GUIDE));
    EXPECT_EQ("&Keyboard Shortcuts", ControlText(window, IDM_HELP_KEYS));
    // A started program has left its trace before its window came up.
    ExpectTrace(ReadWholeFile(f.dir + ZQ_TRACE_FILE), commandLine);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, WaitForExit(process));
    RemoveProgramFolder(f);
  }
}

// The packed product, opened by the engine's own reader.
class ProductPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string data = ReadWholeFile(ZQ_PACKAGE_PATH);
    package_.assign(data.begin(), data.end());
  }
  void SetUp() override {
    ASSERT_FALSE(package_.empty()) << ZQ_PACKAGE_PATH;
    ASSERT_EQ(0, PackageLoadMemory(package_.data(), uint32_t(package_.size())));
  }
  static std::string Value(int group, const char* name) {
    const char* value = PackageGetValue(PackageFindEntry(group, name), nullptr);
    return value != nullptr ? value : "(missing)";
  }
  static std::string Extract(int group, const char* name) {
    uint32_t size = 0;
    int crcOk = 0;
    void* data = PackageExtract(PackageFindEntry(group, name), &size, 0, &crcOk);
    std::string content = data != nullptr ? std::string(static_cast<char*>(data), size) : "(missing)";
    PackageFreeData(data);
    EXPECT_EQ(1, crcOk) << name;
    return content;
  }
  static Bytes package_;
};
Bytes ProductPackage::package_;

TEST_F(ProductPackage, GroupsHoldTheirEntriesInOrder) {
  struct Group {
    int group;
    std::vector<const char*> names;
  };
  const Group groups[] = {
      {0, {"?Company", "?Desc", "?Major", "?Minor", "?Build", "?Date", "?DefLocation", "?DefGroup", "?MainEXE", "?WebSite"}},
      {1, {"license-zentoquad.txt", "KX_logo.bmp", "url.bmp", "velk.bmp", "zentoquad.bmp"}},
      {2, {"RYN_UI.EXE", "?CopyFirst", "?CopyLast", "?MakeFolders", "?MakeLinks"}},
      {10, {"?Mode", "Zentoquad.exe", "Help\\index.htm", "Help\\guide.htm", "Help\\keys.htm", "Help\\license.htm"}},
      {20, {"Plans"}},
  };
  int total = 0;
  for (const Group& g : groups) {
    ASSERT_EQ(int(g.names.size()), PackageCountGroup(g.group)) << "group " << g.group;
    for (size_t i = 0; i < g.names.size(); ++i) {
      const char* name = nullptr;
      int method = -1;
      PackageGetEntryInfo(PackageNthInGroup(g.group, int(i)), &name, nullptr, &method, nullptr);
      EXPECT_STREQ(g.names[i], name);
      // Variables are read in place, so they are stored; files are deflated.
      EXPECT_EQ(name[0] == '?' || g.group == 20 ? 0 : 1, method) << name;
    }
    total += int(g.names.size());
  }
  EXPECT_EQ(total + 6, PackageCountGroup(-1));
}

TEST_F(ProductPackage, VariablesDescribeTheRelease) {
  EXPECT_EQ("Zentoquad", Value(0, "?Desc"));
  EXPECT_EQ("Zentoquad.exe", Value(0, "?MainEXE"));
  EXPECT_EQ(ZQ_VERSION, Value(0, "?Major") + "." + Value(0, "?Minor") + "." + Value(0, "?Build"));
  // The script cuts the date after 11 characters, as in "30 Dec 2009".
  EXPECT_EQ(11u, Value(0, "?date").size());
  // Colon-led: the folder goes on the Windows drive.
  EXPECT_EQ(":\\Program Files\\Zentoquad", Value(0, "?DefLocation"));
  const char* const controls[][2] = {{"?CopyFirst", "10"}, {"?CopyLast", "10"}, {"?MakeFolders", "20"}, {"?MakeLinks", "21"}};
  for (const auto& c : controls) EXPECT_EQ(c[1], Value(2, c[0])) << c[0];
  EXPECT_EQ("n", Value(10, "?Mode"));
}

TEST_F(ProductPackage, ProgramIsTheBuiltOneAndLicenceHasCrLfLines) {
  EXPECT_EQ(ReadWholeFile(ZQ_PROGRAM_PATH), Extract(10, "Zentoquad.exe"));
  std::string licence = Extract(1, "license-zentoquad.txt");
  ASSERT_GT(licence.size(), 2u);
  EXPECT_EQ("\r\n", licence.substr(licence.size() - 2));
  for (size_t i = 0; i < licence.size(); ++i) {
    if (licence[i] == '\n') {
      EXPECT_TRUE(i > 0 && licence[i - 1] == '\r') << "bare LF at " << i;
    }
    if (licence[i] == '\r') {
      EXPECT_TRUE(i + 1 < licence.size() && licence[i + 1] == '\n') << "bare CR at " << i;
    }
  }
}

TEST_F(ProductPackage, BannersAreEightBitPaletteBitmapsOfTheirSizes) {
  struct Banner {
    const char* name;
    LONG width, height;
  };
  const Banner banners[] = {{"KX_logo.bmp", 220, 156}, {"url.bmp", 246, 20}, {"velk.bmp", 370, 96}, {"zentoquad.bmp", 218, 65}};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  for (const Banner& b : banners) {
    SCOPED_TRACE(b.name);
    std::string file = Extract(1, b.name);
    ASSERT_GT(file.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
    BITMAPFILEHEADER header;
    std::memcpy(&header, file.data(), sizeof header);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(file.data() + sizeof header);
    EXPECT_EQ(0x4D42, header.bfType);
    EXPECT_EQ(file.size(), header.bfSize);
    EXPECT_EQ(40u, info->bmiHeader.biSize);
    EXPECT_EQ(b.width, info->bmiHeader.biWidth);
    EXPECT_EQ(b.height, info->bmiHeader.biHeight);  // positive: bottom-up rows
    EXPECT_EQ(8, info->bmiHeader.biBitCount);
    EXPECT_EQ(DWORD(BI_RGB), info->bmiHeader.biCompression);
    EXPECT_EQ(header.bfOffBits + ((b.width + 3) & ~3) * b.height, file.size());
    // GDI takes every row of it.
    HBITMAP target = CreateCompatibleBitmap(screen, b.width, b.height);
    HGDIOBJ old = SelectObject(memory, target);
    EXPECT_EQ(b.height, SetDIBitsToDevice(memory, 0, 0, b.width, b.height, 0, 0, 0, b.height,
                                          file.data() + header.bfOffBits, info, DIB_RGB_COLORS));
    SelectObject(memory, old);
    DeleteObject(target);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

TEST_F(ProductPackage, ShortcutsPointAtPackedFiles) {
  const int count = PackageCountGroup(21);
  ASSERT_EQ(6, count);
  int inProductFolder = 0, inHelpFolder = 0, onDesktop = 0, withArguments = 0;
  for (int i = 0; i < count; ++i) {
    int index = PackageNthInGroup(21, i);
    const char* name = nullptr;
    PackageGetEntryInfo(index, &name, nullptr, nullptr, nullptr);
    std::string link = name, data = PackageGetValue(index, nullptr);
    if (link.rfind("^PROG\\Zentoquad\\", 0) == 0) inProductFolder += 1;
    if (link.rfind("^PROG\\Zentoquad\\Help\\", 0) == 0) inHelpFolder += 1;
    if (link.rfind("^DESK\\", 0) == 0) onDesktop += 1;
    size_t space = data.find(' ');
    if (space != std::string::npos) withArguments += 1;
    std::string target = data.substr(0, space);
    EXPECT_NE(-1, PackageFindEntry(10, target.c_str())) << link << " -> " << data;
  }
  EXPECT_EQ(5, inProductFolder);
  EXPECT_EQ(3, inHelpFolder);
  EXPECT_EQ(1, onDesktop);
  EXPECT_EQ(1, withArguments);
}

}  // namespace
