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
const char* const kShell[] = {"D:\\Menu\\Programs\\", "D:\\Desk\\"};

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

Planned PlanFor(const std::vector<Rec>& records, const char* logPath = kLogPath) {
  std::vector<unsigned char> bytes = ScrambledLog(records);
  UninstallLog log;
  Planned out{-1, {}, ""};
  EXPECT_EQ(LogReadMemory(&log, bytes.data(), bytes.size()), LOG_READ_OK);
  RemovalPlan plan;
  out.result = PlanBuild(&plan, &log, logPath, kShell, 2);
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
      {PLAN_VALUE, u + "\\DisplayName"},
      {PLAN_VALUE, a + "\\path"},
      {PLAN_DEFAULT_VALUE, a},
      {PLAN_KEY, a},
      {PLAN_KEY, "HKLM\\Software\\Acme\\Tool\\1.2.3"},
      {PLAN_KEY, "HKLM\\Software\\Acme\\Tool"},
      {PLAN_KEY, "HKLM\\Software\\Acme"},
      {PLAN_FILE, "D:\\Desk\\Tool.lnk"},
      {PLAN_FILE, "D:\\Menu\\Programs\\Tool\\Tool.lnk"},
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
  ASSERT_EQ(PlanBuild(&plan, &log, kLogPath, kShell, 2), PLAN_OK);
  for (int i = 0; i < plan.count; ++i) {
    std::string path = plan.items[i].path;
    size_t expected = 0;
    if (plan.items[i].kind == PLAN_FILE || plan.items[i].kind == PLAN_FOLDER)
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
  };
  for (const Case& c : cases) {
    std::vector<Rec> records = SampleRecords();
    // Early in the log, so that the plan has already taken later records when it meets it.
    records.insert(records.begin() + 6, Rec{c.name, c.value, "c"});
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
  };
  for (const Rec& c : cases) {
    std::vector<Rec> records = SampleRecords();
    records.push_back(c);
    Planned p = PlanFor(records);
    EXPECT_EQ(p.result, PLAN_OK) << c.name << " " << c.value;
    EXPECT_EQ(p.items.size(), sampleItems) << c.name << " " << c.value;
  }
}

TEST(UninstallLogTest, LogPathMustNameAnInstallationFolder) {
  struct Case {
    const char* logPath;
    int expected;
  } cases[] = {
      {"D:\\Apps\\Tool\\Tool.ryi", PLAN_OK},
      {"d:\\apps\\tool\\TOOL.RYI", PLAN_OK},
      {"D:\\Tool.ryi", PLAN_REFUSED},
      {"D:\\Apps\\Tool\\Tool.txt", PLAN_REFUSED},
      {"Tool.ryi", PLAN_REFUSED},
      {"D:\\Apps\\..\\Tool.ryi", PLAN_REFUSED},
      {"D:\\Desk\\Tool.ryi", PLAN_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanFor({kHeading}, c.logPath).result, c.expected) << c.logPath;
  // The desktop as the log's folder is never removed.
  Planned desk = PlanFor({kHeading}, "D:\\Desk\\Tool.ryi");
  for (const auto& item : desk.items) EXPECT_NE(item.second, "D:\\Desk");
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
