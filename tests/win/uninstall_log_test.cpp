// The uninstaller's log reader, removal plan and command line, on logs built in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/setup_state.h"
#include "install/install_log.h"
#include "install/log_scrambler.h"
#include "uninstaller/command_line.h"
#include "install/log_reader.h"
#include "uninstaller/removal_plan.h"

namespace {

struct Rec {
  const char* name;
  const char* value;
  const char* third;
};

const char kUninstall[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
const char kAppPaths[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tool.exe";
const char kLogPath[] = "D:\\Apps\\Tool\\Tool.ryi";

// The folders of a made-up system: Programs and desktop, Windows, profiles and guarded folders.
PlanSystem SampleSystem(const char* installDir = nullptr) {
  PlanSystem system{};
  system.installDir = installDir;
  system.windowsDir = "C:\\Windows";
  system.profilesDir = "C:\\Users";
  system.programs[0] = "D:\\Menu\\Programs\\";
  system.desktops[0] = "D:\\Desk\\";
  system.guarded[0] = "D:\\Menu\\Programs\\StartUp";
  system.guarded[1] = "C:\\Program Files";
  system.guarded[2] = "C:\\Users\\Ann\\Documents";
  system.appPathsProgram = "D:\\Apps\\Tool\\Tool.exe";
  return system;
}

const std::vector<Rec> kHeading = {
    {"RynSetupInstallLog", "1", "0"}, {"Name", "Tool", nullptr}, {"Version", "1.2.3", nullptr},
    {"Datestamp", "05 Mar 2010 14:07:09", nullptr}};

// What an installation of Tool by Acme into D:\Apps\Tool\ records, in the engine's order.
std::vector<Rec> SampleRecords() {
  std::vector<Rec> r = kHeading;
  static const std::string appPathsPath = std::string(kAppPaths) + "\\path";
  static const std::string displayName = std::string(kUninstall) + "\\DisplayName";
  static const std::string uninstallString = std::string(kUninstall) + "\\UninstallString";
  std::vector<Rec> body = {
      {"CD", "D:\\Apps", "c"},
      {"CD", "D:\\Apps\\Tool", "c"},
      {"CD", "D:\\Apps\\Tool\\Docs", "c"},
      {"CD", "D:\\Apps\\Tool", "e"},
      {"WF", "D:\\Apps\\Tool\\Tool.exe", "c"},
      {"CD", "D:\\Apps\\Tool\\Docs", "e"},
      {"WF", "D:\\Apps\\Tool\\Docs\\Guide.pdf", "o"},
      {"FEF", "D:\\Apps\\Tool\\settings.ini", nullptr},
      {"FNF", "D:\\Apps\\Tool\\old.dll", nullptr},
      {"CD", "D:\\Menu\\Programs\\Tool", "c"},
      {"WL", "D:\\Menu\\Programs\\Tool\\Tool.lnk", "f"},
      {"CD", "D:\\Desk", "e"},
      {"WL", "D:\\Desk\\Tool.lnk", "f"},
      {"CK", "HKLM\\Software\\Acme", "c"},
      {"CK", "HKLM\\Software\\Acme\\Tool", "c"},
      {"CK", "HKLM\\Software\\Acme\\Tool\\1.2.3", "c"},
      {"CK", kAppPaths, "c"},
      {"WU", kAppPaths, "c"},
      {"WV", appPathsPath.c_str(), "c"},
      {"CK", kUninstall, "e"},
      {"WV", displayName.c_str(), "c"},
      {"WV", uninstallString.c_str(), "o"},
  };
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// The log file's bytes, made by the engine's own log writer and scrambler.
std::vector<unsigned char> ScrambledLog(const std::vector<Rec>& records) {
  EXPECT_EQ(InstallLogInit(INSTALL_LOG_START_CAPACITY), 0);
  for (const Rec& r : records) EXPECT_EQ(InstallLogAdd(r.name, r.value, r.third, nullptr), 0);
  std::vector<unsigned char> bytes(installLog.text, installLog.text + installLog.length);
  InstallLogFree();
  ScrambleLogText(bytes.data(), bytes.size());
  return bytes;
}

std::vector<unsigned char> ScrambledText(const std::string& text) {
  std::vector<unsigned char> bytes(text.begin(), text.end());
  ScrambleLogText(bytes.data(), bytes.size());
  return bytes;
}

const std::string kHeadingText =
    "RynSetupInstallLog=\"1\",\"0\"\r\nName=\"Tool\"\r\nVersion=\"1.2.3\"\r\nDatestamp=\"05 Mar 2010 14:07:09\"\r\n";

struct Planned {
  int result;
  std::vector<std::pair<int, std::string>> items;
  std::string refused;
};

Planned PlanFor(const std::vector<Rec>& records, const char* logPath = kLogPath,
                const PlanSystem& system = SampleSystem()) {
  std::vector<unsigned char> bytes = ScrambledLog(records);
  UninstallLog log;
  Planned out{-1, {}, ""};
  EXPECT_EQ(LogReadMemory(&log, bytes.data(), bytes.size()), LOG_READ_OK);
  RemovalPlan plan;
  out.result = PlanBuild(&plan, &log, logPath, &system);
  for (int i = 0; i < plan.count; ++i) out.items.emplace_back(plan.items[i].kind, plan.items[i].path);
  if (plan.refusedPath != nullptr) out.refused = plan.refusedPath;
  PlanFree(&plan);
  LogFree(&log);
  return out;
}

TEST(UninstallLogTest, ReadsTheEnginesRecordsBack) {
  std::vector<Rec> records = SampleRecords();
  std::vector<unsigned char> bytes = ScrambledLog(records);
  UninstallLog log;
  ASSERT_EQ(LogReadMemory(&log, bytes.data(), bytes.size()), LOG_READ_OK);
  ASSERT_EQ(log.count, int(records.size()));
  EXPECT_STREQ(log.productName, "Tool");
  EXPECT_STREQ(log.versionText, "1.2.3");
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_STREQ(log.records[i].name, records[i].name);
    EXPECT_STREQ(log.records[i].value, records[i].value);
    if (records[i].third == nullptr) {
      EXPECT_EQ(log.records[i].third, nullptr);
    } else {
      EXPECT_STREQ(log.records[i].third, records[i].third);
    }
    EXPECT_EQ(log.records[i].fourth, nullptr);
  }
  LogFree(&log);
}

TEST(UninstallLogTest, PlansTheSampleInReverseWithTheLogAndFolderLast) {
  Planned p = PlanFor(SampleRecords());
  ASSERT_EQ(p.result, PLAN_OK);
  const std::string u = kUninstall, a = kAppPaths;
  std::vector<std::pair<int, std::string>> expected = {
      {PLAN_VALUE, a + "\\path"},
      {PLAN_DEFAULT_VALUE, a},
      {PLAN_KEY, a},
      {PLAN_KEY, "HKLM\\Software\\Acme\\Tool\\1.2.3"},
      {PLAN_KEY, "HKLM\\Software\\Acme\\Tool"},
      {PLAN_KEY, "HKLM\\Software\\Acme"},
      {PLAN_LINK, "D:\\Desk\\Tool.lnk"},
      {PLAN_LINK, "D:\\Menu\\Programs\\Tool\\Tool.lnk"},
      {PLAN_FOLDER, "D:\\Menu\\Programs\\Tool"},
      {PLAN_FILE, "D:\\Apps\\Tool\\Docs\\Guide.pdf"},
      {PLAN_FILE, "D:\\Apps\\Tool\\Tool.exe"},
      {PLAN_FOLDER, "D:\\Apps\\Tool\\Docs"},
      {PLAN_FILE, kLogPath},
      {PLAN_FOLDER, "D:\\Apps\\Tool"},
      {PLAN_UNINSTALL_ENTRY, u},
  };
  EXPECT_EQ(p.items, expected);
}

TEST(UninstallLogTest, TrustedFolderLengthsBoundTheReparseWalk) {
  std::vector<unsigned char> bytes = ScrambledLog(SampleRecords());
  UninstallLog log;
  ASSERT_EQ(LogReadMemory(&log, bytes.data(), bytes.size()), LOG_READ_OK);
  RemovalPlan plan;
  PlanSystem system = SampleSystem();
  ASSERT_EQ(PlanBuild(&plan, &log, kLogPath, &system), PLAN_OK);
  for (int i = 0; i < plan.count; ++i) {
    std::string path = plan.items[i].path;
    size_t expected = 0;
    if (plan.items[i].kind == PLAN_FILE || plan.items[i].kind == PLAN_FOLDER || plan.items[i].kind == PLAN_LINK)
      expected = path.rfind("D:\\Desk", 0) == 0 ? 7 : path.rfind("D:\\Menu", 0) == 0 ? 16 : 12;
    EXPECT_EQ(plan.items[i].rootLength, expected) << path;
  }
  PlanFree(&plan);
  LogFree(&log);
}

TEST(UninstallLogTest, RefusesWhatIsNotTheEnginesLog) {
  const std::string valid = kHeadingText + "WF=\"D:\\Apps\\Tool\\a\",\"c\"\r\n";
  struct Case {
    const char* what;
    std::string text;
    bool scramble;
    int expected;
  } cases[] = {
      {"valid", valid, true, LOG_READ_OK},
      {"heading only", kHeadingText, true, LOG_READ_OK},
      {"empty file", "", true, LOG_READ_BAD_HEADING},
      {"not scrambled", valid, false, LOG_READ_BAD_HEADING},
      {"other format number", "RynSetupInstallLog=\"2\",\"0\"" + kHeadingText.substr(28), true, LOG_READ_BAD_HEADING},
      {"format without its second number", "RynSetupInstallLog=\"1\"" + kHeadingText.substr(28), true,
       LOG_READ_BAD_HEADING},
      {"other first name", "RynSetupInstallLoq=\"1\",\"0\"" + kHeadingText.substr(28), true, LOG_READ_BAD_HEADING},
      {"empty product name",
       "RynSetupInstallLog=\"1\",\"0\"\r\nName=\"\"\r\nVersion=\"1\"\r\nDatestamp=\"x\"\r\n", true, LOG_READ_BAD_HEADING},
      {"Version before Name",
       "RynSetupInstallLog=\"1\",\"0\"\r\nVersion=\"1\"\r\nName=\"T\"\r\nDatestamp=\"x\"\r\n", true,
       LOG_READ_BAD_HEADING},
      {"three heading records", "RynSetupInstallLog=\"1\",\"0\"\r\nName=\"T\"\r\nVersion=\"1\"\r\n", true,
       LOG_READ_BAD_HEADING},
      {"last line without CR LF", kHeadingText + "WF=\"D:\\Apps\\Tool\\a\",\"c\"", true, LOG_READ_DAMAGED},
      {"unquoted value", kHeadingText + "WF=D:\\Apps\\Tool\\a\r\n", true, LOG_READ_DAMAGED},
      {"three extra fields", kHeadingText + "WF=\"a\",\"b\",\"c\",\"d\"\r\n", true, LOG_READ_DAMAGED},
      {"bare line feed inside", kHeadingText + "WF=\"D:\\a\nb\",\"c\"\r\n", true, LOG_READ_DAMAGED},
      {"NUL inside a value", kHeadingText + std::string("WF=\"D:\\a\0b\",\"c\"\r\n", 18), true, LOG_READ_DAMAGED},
      {"field longer than a path", kHeadingText + "WF=\"" + std::string(300, 'a') + "\"\r\n", true,
       LOG_READ_DAMAGED},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes(c.text.begin(), c.text.end());
    if (c.scramble) bytes = ScrambledText(c.text);
    UninstallLog log;
    EXPECT_EQ(LogReadMemory(&log, bytes.data(), bytes.size()), c.expected) << c.what;
    if (c.expected != LOG_READ_OK) {
      EXPECT_EQ(log.records, nullptr) << c.what;
    }
    LogFree(&log);
  }
}

TEST(UninstallLogTest, TamperedPathsRefuseTheWholeLog) {
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"WF", "D:\\Other\\x.dll"},
      {"WF", "D:\\Apps\\Tool\\..\\Other\\x.dll"},
      {"WF", "D:\\Apps\\Tool\\.\\x.dll"},
      {"WF", "D:\\Apps\\Tool\\x.dll."},
      {"WF", "D:\\Apps\\Tool\\x \\y.dll"},
      {"WF", "D:\\Apps\\ToolBox\\x.dll"},
      {"WF", "D:\\Apps\\Tool"},
      {"WF", "D:\\Apps\\Tool\\"},
      {"WF", "D:\\Apps\\Tool\\\\x.dll"},
      {"WF", "\\\\server\\share\\Apps\\Tool\\x.dll"},
      {"WF", "\\\\?\\D:\\Apps\\Tool\\x.dll"},
      {"WF", "D:\\Apps\\Tool\\x.dll:stream"},
      {"WF", "D:/Apps/Tool/x.dll"},
      {"WF", "D:\\Apps\\Tool\\*.dll"},
      {"WF", "Tool\\x.dll"},
      {"WF", "D:\\Menu\\Programs"},
      {"WL", "D:\\Menu\\Programs\\Tool\\evil.exe"},
      {"WL", "D:\\Desk"},
      {"CD", "C:\\Windows"},
      {"CD", "D:\\"},
      {"CK", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {"CK", "HKLM\\Software\\Microsoft\\Tool"},
      {"CK", "HKLM\\Software\\Other"},
      {"CK", "HKLM\\System\\CurrentControlSet\\Services\\Tool"},
      {"CK", "HKLM\\Software\\Acme\\Tool2"},
      {"WV", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tool"},
      {"WV", "HKLM\\Software\\Acme\\Other\\x"},
      {"WV", "HKLM\\Software\\Acme\\Tool"},
      {"WV", "HKCR\\Software\\Acme\\Tool\\x"},
      {"WV", "HKLM\\Software\\Acme\\Tool\\\\x"},
      {"WV", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other\\UninstallString"},
      {"WU", "HKLM\\Software\\Classes\\Tool"},
      {"WU", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"},
      {"WF", "D:\\Desk\\mine.txt"},
      {"WF", "D:\\Menu\\Programs\\Other\\Other.lnk"},
      {"WL", "D:\\Apps\\Tool\\Tool.lnk"},
      {"WL", "C:\\Windows\\x.lnk"},
      {"CD", "D:\\Elsewhere\\Sub"},
      {"CK", "HKLM\\Software\\Acme\\Tool\\1.2.3\\Sub"},
      {"WV", "HKLM\\Software\\Acme\\Tool\\Setting"},
      {"WV", "HKLM\\Software\\Acme\\Setting"},
      {"WV", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\other.exe\\path"},
      {"WU", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\other.exe"},
      {"WV", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool\\Sub\\x"},
  };
  for (const Case& c : cases) {
    std::vector<Rec> records = SampleRecords();
    // Early in the log, so that the plan has already taken later records when it meets it.
    records.insert(records.begin() + 6, Rec{c.name, c.value, c.name[1] == 'L' ? "f" : "c"});
    Planned p = PlanFor(records);
    EXPECT_EQ(p.result, PLAN_REFUSED) << c.name << " " << c.value;
    EXPECT_TRUE(p.items.empty()) << c.value;
    EXPECT_EQ(p.refused, c.value);
  }
}

TEST(UninstallLogTest, RecordsOfThingsThatWereThereStayOutOfThePlan) {
  // Folders and keys the installation only walked through are kept, and so is
  // anything it found in place, wherever the record points.
  const size_t sampleItems = PlanFor(SampleRecords()).items.size();
  Rec cases[] = {
      {"CD", "D:\\Menu", "c"},
      {"CD", "D:\\Menu\\Programs", "c"},
      {"CD", "D:\\Desk", "c"},
      {"CK", "HKLM\\Software", "c"},
      {"CK", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "c"},
      {"CK", "HKLM\\Software\\Microsoft\\Windows", "c"},
      {"CD", "C:\\Windows", "e"},
      {"FEF", "C:\\Windows\\win.ini", nullptr},
      {"FNF", "C:\\Windows\\win.ini", nullptr},
      {"WV", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tool", "o"},
      {"WU", "HKLM\\Software\\Classes\\Tool", "o"},
      {"FEV", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tool", nullptr},
      {"CK", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "e"},
      {"WF", "D:\\Apps\\Tool\\settings.ini", "e"},
      {"WF", "C:\\Windows\\win.ini", "e"},
      {"WL", "D:\\Desk\\Other.lnk", "e"},
      {"CD", "D:\\Menu\\Programs\\StartUp", "c"},
      {"CD", "D:\\Desk\\Sub", "c"},
      {"WV", "HKLM\\Software\\Acme\\Tool\\Setting", "o"},
  };
  for (const Rec& c : cases) {
    std::vector<Rec> records = SampleRecords();
    records.push_back(c);
    Planned p = PlanFor(records);
    EXPECT_EQ(p.result, PLAN_OK) << c.name << " " << c.value;
    EXPECT_EQ(p.items.size(), sampleItems) << c.name << " " << c.value;
  }
}

TEST(UninstallLogTest, InstallationFolderIsNeverASystemFolder) {
  struct Case {
    const char* logPath;
    const char* installDir;  // what the registration names; null: the log's folder
    int expected;
  } cases[] = {
      {"D:\\Apps\\Tool\\Tool.ryi", nullptr, PLAN_OK},
      {"d:\\apps\\tool\\TOOL.RYI", nullptr, PLAN_OK},
      {"D:\\Apps\\Tool\\bin\\Tool.ryi", "D:\\Apps\\Tool\\", PLAN_OK},
      {"C:\\Program Files\\Tool\\Tool.ryi", nullptr, PLAN_OK},
      {"C:\\Users\\Ann\\Documents\\Tool\\Tool.ryi", nullptr, PLAN_OK},
      {"D:\\Menu\\Programs\\Tool\\Tool.ryi", nullptr, PLAN_OK},
      {"D:\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"D:\\Apps\\Tool\\Tool.txt", nullptr, PLAN_REFUSED},
      {"Tool.ryi", nullptr, PLAN_REFUSED},
      {"D:\\Apps\\..\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"D:\\Desk\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"D:\\Menu\\Programs\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"D:\\Menu\\Programs\\StartUp\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"D:\\Menu\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"C:\\Windows\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"C:\\windows\\system32\\Tool\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"C:\\Program Files\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"C:\\Users\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"C:\\Users\\Ann\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"C:\\Users\\Ann\\Documents\\Tool.ryi", nullptr, PLAN_REFUSED},
      {"D:\\Apps\\Tool\\Tool.ryi", "D:\\", PLAN_REFUSED},
      {"D:\\Apps\\Tool\\Tool.ryi", "D:\\Other", PLAN_REFUSED},
      {"D:\\Apps\\Tool\\Tool.ryi", "D:\\Apps\\Tool\\Tool.ryi", PLAN_REFUSED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlanFor({kHeading}, c.logPath, SampleSystem(c.installDir)).result, c.expected) << c.logPath;
}

TEST(UninstallLogTest, RegisteredFolderBoundsTheFiles) {
  // The main program in bin\: the log lies there, the files one level up are the installation's too.
  std::vector<Rec> records = kHeading;
  records.push_back({"WF", "D:\\Apps\\Tool\\readme.txt", "c"});
  records.push_back({"WF", "D:\\Apps\\Tool\\bin\\Tool.exe", "c"});
  Planned p = PlanFor(records, "D:\\Apps\\Tool\\bin\\Tool.ryi", SampleSystem("D:\\Apps\\Tool"));
  ASSERT_EQ(p.result, PLAN_OK);
  EXPECT_EQ(p.items.front(), std::make_pair(PLAN_FILE, std::string("D:\\Apps\\Tool\\bin\\Tool.exe")));
  EXPECT_EQ(p.items[p.items.size() - 2], std::make_pair(PLAN_FOLDER, std::string("D:\\Apps\\Tool")));
  // Without the registration's folder, the log's folder bounds them.
  EXPECT_EQ(PlanFor(records, "D:\\Apps\\Tool\\bin\\Tool.ryi").result, PLAN_REFUSED);
}

TEST(UninstallLogTest, AppPathsEntryGoesOnlyWhileItNamesTheProductsProgram) {
  const std::string a = kAppPaths;
  struct Case {
    const char* program;
    bool removed;
  } cases[] = {
      {"D:\\Apps\\Tool\\Tool.exe", true},
      {"d:\\apps\\tool\\sub\\TOOL.EXE", true},
      {"D:\\Other\\Tool.exe", false},
      {"D:\\Apps\\ToolBox\\Tool.exe", false},
      {"D:\\Apps\\Tool\\..\\Other\\Tool.exe", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    PlanSystem system = SampleSystem();
    system.appPathsProgram = c.program;
    Planned p = PlanFor(SampleRecords(), kLogPath, system);
    ASSERT_EQ(p.result, PLAN_OK);
    int appPathsItems = 0;
    for (const auto& item : p.items) appPathsItems += item.second.rfind(a, 0) == 0;
    EXPECT_EQ(appPathsItems, c.removed ? 3 : 0) << (c.program ? c.program : "(none)");
  }
}

TEST(UninstallLogTest, UninstallCommandNamesItsLog) {
  struct Case {
    const char* command;
    int expected;
  } cases[] = {
      {"\"C:\\Windows\\RYN_UI.EXE\" \"D:\\Apps\\Tool\\Tool.ryi\"", 1},
      {"\"C:\\Windows\\RYN_UI.EXE\" \"d:\\apps\\tool\\TOOL.RYI\"", 1},
      {"\"C:\\Windows\\RYN_UI.EXE\" \"D:\\Other\\Tool\\Tool.ryi\"", 0},
      {"\"C:\\Windows\\RYN_UI.EXE\" \"X:\\D:\\Apps\\Tool\\Tool.ryi\"", 0},
      {"\"D:\\Apps\\Tool\\Tool.ryi\"", 0},
      {"\"C:\\Windows\\RYN_UI.EXE\" D:\\Apps\\Tool\\Tool.ryi", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandNamesLog(c.command, kLogPath), c.expected) << (c.command ? c.command : "");
}

TEST(UninstallLogTest, PathsLieInsideIgnoringCase) {
  struct Case {
    const char* path;
    const char* folder;
    int allowEqual;
    int expected;
  } cases[] = {
      {"d:\\APPS\\tool\\x", "D:\\Apps\\Tool", 0, 1}, {"D:\\Apps\\Tool", "D:\\Apps\\Tool", 0, 0},
      {"D:\\Apps\\Tool", "D:\\Apps\\Tool", 1, 1},    {"D:\\Apps\\Toolx", "D:\\Apps\\Tool", 1, 0},
      {"D:\\Apps\\Tool\\", "D:\\Apps\\Tool", 0, 0},  {"D:\\Apps", "D:\\Apps\\Tool", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PathLiesInside(c.path, c.folder, c.allowEqual), c.expected) << c.path;
}

TEST(UninstallLogTest, ParsesTheCommandLinesTheInstallerRegisters) {
  struct Case {
    std::string line;
    int mode;
    int silent;
    const char* log;
    const char* program;
    const char* arguments;
    const char* description;
  } cases[] = {
      {"\"C:\\Windows\\RYN_UI.EXE\" \"D:\\Apps\\Tool\\Tool.ryi\"", COMMAND_UNINSTALL, 0, "D:\\Apps\\Tool\\Tool.ryi", "",
       "", ""},
      {"RYN_UI.EXE /S \"D:\\A B\\T.ryi\"", COMMAND_UNINSTALL, 1, "D:\\A B\\T.ryi", "", "", ""},
      {"RYN_UI.EXE   /s  D:\\T\\T.ryi ", COMMAND_UNINSTALL, 1, "D:\\T\\T.ryi", "", "", ""},
      {"\"C:\\Windows\\RYN_UI.EXE\" \"/RUN=D:\\Apps\\Tool\\Tool.exe\" \"/ARG=\" \"/DESC=Tool\"", COMMAND_RUN_ONCE, 0, "",
       "D:\\Apps\\Tool\\Tool.exe", "", "Tool"},
      {"x \"/RUN=D:\\A B\\t.exe\" \"/ARG=/min /log\" \"/DESC=T T\"", COMMAND_RUN_ONCE, 0, "", "D:\\A B\\t.exe",
       "/min /log", "T T"},
      {"x", COMMAND_BAD, 0, "", "", "", ""},
      {"", COMMAND_BAD, 0, "", "", "", ""},
      {"x /S", COMMAND_BAD, 1, "", "", "", ""},
      {"x a.ryi b.ryi", COMMAND_BAD, 0, "b.ryi", "", "", ""},
      {"x /X a.ryi", COMMAND_BAD, 0, "a.ryi", "", "", ""},
      {"x a.ryi /S", COMMAND_BAD, 0, "a.ryi", "", "", ""},
      {"x \"/RUN=p.exe\" a.ryi", COMMAND_BAD, 0, "a.ryi", "p.exe", "", ""},
      {"x /S \"/RUN=p.exe\"", COMMAND_BAD, 1, "", "p.exe", "", ""},
      {"x \"/ARG=y\" a.ryi", COMMAND_BAD, 0, "a.ryi", "", "y", ""},
      {"x \"/RUN=\"", COMMAND_BAD, 0, "", "", "", ""},
      {"x \"D:\\" + std::string(600, 'a') + ".ryi\"", COMMAND_BAD, 0, nullptr, "", "", ""},
  };
  for (const Case& c : cases) {
    UninstallCommand command;
    EXPECT_EQ(ParseUninstallCommand(c.line.c_str(), &command), c.mode) << c.line;
    EXPECT_EQ(command.silent, c.silent) << c.line;
    if (c.log != nullptr) {
      EXPECT_STREQ(command.logPath, c.log) << c.line;
    }
    EXPECT_STREQ(command.runProgram, c.program) << c.line;
    EXPECT_STREQ(command.runArguments, c.arguments) << c.line;
    EXPECT_STREQ(command.runDescription, c.description) << c.line;
  }
}

}  // namespace
