#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/install_log.h"
#include "install/install_worker.h"
#include "install/log_scrambler.h"
#include "pages/progress_page.h"
#include "system/text_buffer.h"
#include "tests/win/test_folders.h"
#include "tests/win/test_packages.h"
#include "tests/win/test_script.h"
#include "tests/win/wizard_test_support.h"
#include "tests/win/test_registry.h"

namespace {

const char GENERIC[] =
    "RynSetup encountered an error! Make sure all other programs are closed before re-running the program. If the "
    "problem persists, download the setup file again.";
const char CORRUPT[] = "This setup file is corrupt! Please download the file again before re-running it.";

constexpr char COMPANY[] = "RynTestWorkerCo";
constexpr char PRODUCT[] = "RynTestWorkerTool";
constexpr char CURRENT_VERSION[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// How the test script answers each install event, and what it was called with.
struct ScriptPlan {
  std::map<int, int> answers;         // event to answer; missing ones answer SR_DEFAULT
  const char* errorTextAt = nullptr;  // set as errorText by the phase answering SR_ERROR
  int abortAt = 0;                    // event that raises the abort flag it was handed
};
ScriptPlan plan;
std::vector<int> calls;  // written by the worker, read after it has ended
std::atomic<int> badArguments{0};
std::atomic<int> runningInside{-1};
std::atomic<int> priorityInside{THREAD_PRIORITY_ERROR_RETURN};

int PlannedScript(int code, int action, intptr_t extra) {
  calls.push_back(code);
  if (action != 0 || extra != reinterpret_cast<intptr_t>(&setup.abortRequested)) ++badArguments;
  runningInside = InstallWorkerRunning();
  priorityInside = GetThreadPriority(GetCurrentThread());
  if (code == plan.abortAt) setup.abortRequested = 1;
  auto found = plan.answers.find(code);
  int answer = found == plan.answers.end() ? SR_DEFAULT : found->second;
  if (answer == SR_ERROR && plan.errorTextAt) setup.errorText = plan.errorTextAt;
  return answer;
}

std::string ReadLog(const std::string& path) {
  std::string data = ReadFileText(path);
  UnscrambleLogText(reinterpret_cast<unsigned char*>(&data[0]), data.size());
  return data;
}

// The records of a log text after its four heading records, one line each.
std::vector<std::string> LogBody(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return std::vector<std::string>(lines.begin() + std::min<size_t>(4, lines.size()), lines.end());
}

void WriteLogFile(const std::string& path, std::string text) {
  ScrambleLogText(reinterpret_cast<unsigned char*>(&text[0]), text.size());
  std::ofstream(path, std::ios::binary) << text;
}

int Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The ending of one worker run as the user, the main window and the install host saw it.
struct Ending {
  std::vector<std::string> boxes;
  std::vector<int> events;
  int installed;
  int ownedByMain;
  std::vector<int> errorKinds;  // as reported to the host
  std::vector<int> outcomes;    // as told to the host
};

// The wizard's host with a witness in front: what the worker reports reaches the real
// page and boxes, and is written down on the way (read after the worker has ended).
std::vector<int> reportedKinds, toldOutcomes;
int ReportAndShow(int kind, const char* text) {
  reportedKinds.push_back(kind);
  return WIZARD_INSTALL_HOST.reportError(kind, text);
}
void TellAndFollow(int outcome) {
  toldOutcomes.push_back(outcome);
  WIZARD_INSTALL_HOST.tellOutcome(outcome);
}
const InstallHost WITNESSED_HOST = {[](int phase, uint32_t pos, uint32_t total) {
                                      WIZARD_INSTALL_HOST.moveProgress(phase, pos, total);
                                    },
                                    WIZARD_INSTALL_HOST.askReplaceNewerFile, ReportAndShow, TellAndFollow};

class InstallWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStateReset();
    PrepareWizardState("RynTest - Worker");
    main = CreateTestMainWindow();
    ASSERT_NE(main, nullptr);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    root = std::string(temp) + "RynTestWorker" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    install = root + "\\Tool\\";
    TextCopy(setup.installDir, install.c_str());
    TextCopy(setup.programsDir, (root + "\\").c_str());
    TextCopy(setup.startMenuGroup, (root + "\\Group\\").c_str());
    TextCopy(setup.desktopDir, (root + "\\Desk\\").c_str());
    TextCopy(setup.mainExeName, "Tool.exe");
    TextCopy(setup.companyName, COMPANY);
    TextCopy(setup.productName, PRODUCT);
    TextCopy(setup.versionText, "2.0");
    ASSERT_EQ(FormatInstallLogPath(setup.installLogPath, setup.installDir, setup.mainExeName), 0);
    plan = ScriptPlan{};
    calls.clear();
    badArguments = 0;
    SetTestScript(PlannedScript);
    // The worker runs while the progress page is up and settled.
    setup.pageActive = 1;
    CleanUp();
  }
  void TearDown() override {
    SetTestScript(nullptr);
    DestroyWindow(main);
    PumpPending();
    RemoveTree(root);
    CleanUp();
  }
  static void CleanUp() {
    DeleteFileA((WindowsFolder() + "\\RYN_UI.EXE").c_str());
    DeleteKeyTree(std::string("HKLM\\Software\\") + COMPANY);
    DeleteKeyTree(std::string("HKLM\\") + CURRENT_VERSION + "\\App Paths\\Tool.exe");
    DeleteKeyTree(std::string("HKLM\\") + CURRENT_VERSION + "\\Uninstall\\" + PRODUCT);
  }
  // Runs the worker as the progress page starts it, answering its boxes with OK.
  Ending Run() {
    Ending e{};
    {
      BoxAnswerer user(IDOK);
      reportedKinds.clear();
      toldOutcomes.clear();
      EXPECT_EQ(StartInstallWorker(&WITNESSED_HOST), 0);
      PumpUntil([] { return !InstallWorkerRunning(); });
      PumpPending();
      for (const BoxSeen& s : user.seen()) {
        e.boxes.push_back(s.text);
        e.ownedByMain += s.owner == main;
      }
    }
    e.events = MainLog().events;
    e.installed = MainLog().installed;
    e.errorKinds = reportedKinds;
    e.outcomes = toldOutcomes;
    return e;
  }
  // A package whose control group names one file group, one folder group and one shortcut group.
  void OpenInstallPackage() {
    package = BuildPackage({
        MakeVariable(0, "?CopyFirst", "1"),
        MakeVariable(0, "?CopyLast", "1"),
        MakeVariable(0, "?MakeFolders", "2"),
        MakeVariable(0, "?MakeLinks", "3"),
        MakeEntry(0, "RYN_UI.EXE", TextBytes(2000)),
        MakeEntry(1, "Tool.exe", TextBytes(70000)),
        MakeEntry(1, "Docs\\readme.txt", TextBytes(300)),
        MakeEntry(2, "Docs", Bytes{}, 0),
        MakeEntry(2, "Data", Bytes{}, 0),
        MakeVariable(3, "^PROG\\Tool", "Tool.exe"),
    });
    OpenPackage(package);
    setup.controlGroup = 0;
  }
  HWND main = nullptr;
  std::string root, install;
  Bytes package;
};

TEST_F(InstallWorkerTest, EachPhaseAnswerEndsTheRunAsItShould) {
  constexpr int NOTHING = 0;
  struct Case {
    const char* name;
    std::map<int, int> answers;
    const char* errorText;
    const char* box;            // null: no box
    std::vector<int> called;
    int installed;
    int errorKind;  // reported to the host; -1: none
    int outcome;    // told to the host
  } cases[] = {
      {"all done", {{SEV_VALIDATE, SR_DONE}, {SEV_COPY, SR_DONE}, {SEV_ICONS_REGISTRY, SR_DONE}}, nullptr, nullptr,
       {SEV_VALIDATE, SEV_COPY, SEV_ICONS_REGISTRY}, 1, -1, INSTALL_INSTALLED},
      {"other answers go on", {{SEV_VALIDATE, SR_PENDING}, {SEV_COPY, 7}, {SEV_ICONS_REGISTRY, NOTHING}}, nullptr,
       nullptr, {SEV_VALIDATE, SEV_COPY, SEV_ICONS_REGISTRY}, 1, -1, INSTALL_INSTALLED},
      {"validation error", {{SEV_VALIDATE, SR_ERROR}}, nullptr, GENERIC, {SEV_VALIDATE}, 0, SE_GENERIC,
       INSTALL_FAILED},
      {"copy error with text", {{SEV_VALIDATE, SR_DONE}, {SEV_COPY, SR_ERROR}}, "The disk is on fire.",
       "The disk is on fire.", {SEV_VALIDATE, SEV_COPY}, 0, SE_TEXT, INSTALL_FAILED},
      {"icons error", {{SEV_VALIDATE, SR_DONE}, {SEV_COPY, SR_DONE}, {SEV_ICONS_REGISTRY, SR_ERROR}}, nullptr,
       GENERIC, {SEV_VALIDATE, SEV_COPY, SEV_ICONS_REGISTRY}, 0, SE_GENERIC, INSTALL_FAILED},
      {"validation cancel", {{SEV_VALIDATE, SR_CANCEL}}, nullptr, nullptr, {SEV_VALIDATE}, 0, -1, INSTALL_ABORTED},
      {"icons cancel", {{SEV_VALIDATE, SR_DONE}, {SEV_COPY, SR_DONE}, {SEV_ICONS_REGISTRY, SR_CANCEL}}, nullptr,
       nullptr, {SEV_VALIDATE, SEV_COPY, SEV_ICONS_REGISTRY}, 0, -1, INSTALL_ABORTED},
  };
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  for (const Case& c : cases) {
    MainLog() = MainWindowLog{};
    calls.clear();
    DeleteFileA(setup.installLogPath);
    plan = ScriptPlan{c.answers, c.errorText, 0};
    // Left from an earlier run: the worker must not show it.
    setup.errorText = "stale text";
    Ending e = Run();
    EXPECT_EQ(calls, c.called) << c.name;
    EXPECT_EQ(e.boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(e.ownedByMain, c.box ? 1 : 0) << c.name;
    EXPECT_EQ(e.installed, c.installed) << c.name;
    EXPECT_EQ(e.events, c.installed ? std::vector<int>{} : std::vector<int>{PE_EXIT}) << c.name;
    EXPECT_EQ(Exists(setup.installLogPath), c.installed) << c.name;
    EXPECT_EQ(e.errorKinds, c.errorKind < 0 ? std::vector<int>{} : std::vector<int>{c.errorKind}) << c.name;
    EXPECT_EQ(e.outcomes, std::vector<int>{c.outcome}) << c.name;
  }
  EXPECT_EQ(badArguments, 0);
  EXPECT_EQ(runningInside, 1);
}

TEST_F(InstallWorkerTest, ARunThatDoesEveryPhaseItselfWritesOnlyTheHeadingRecords) {
  plan.answers = {{SEV_VALIDATE, SR_DONE}, {SEV_COPY, SR_DONE}, {SEV_ICONS_REGISTRY, SR_DONE}};
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  Ending e = Run();
  EXPECT_EQ(e.installed, 1);
  std::string log = ReadLog(setup.installLogPath);
  const std::string heading = std::string("RynSetupInstallLog=\"1\",\"0\"\r\nName=\"") + PRODUCT +
                              "\"\r\nVersion=\"2.0\"\r\nDatestamp=\"";
  ASSERT_EQ(log.substr(0, heading.size()), heading);
  // The stamp is a date and time of 20 characters, then the record ends the log.
  EXPECT_EQ(log.size(), heading.size() + 20 + 3);
  EXPECT_EQ(log.substr(log.size() - 3), "\"\r\n");
}

// The wizard's worker runs below the user interface; run on a thread of its own, as the unattended
// run does, the installation keeps that thread's priority.
TEST_F(InstallWorkerTest, OnlyTheWizardsWorkerRunsBelowTheUserInterface) {
  plan.answers = {{SEV_VALIDATE, SR_DONE}, {SEV_COPY, SR_DONE}, {SEV_ICONS_REGISTRY, SR_DONE}};
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  EXPECT_EQ(Run().installed, 1);
  EXPECT_EQ(priorityInside.load(), THREAD_PRIORITY_LOWEST);
  SetInstallHost(&WITNESSED_HOST);
  setup.installWorkerRunning = 1;
  InstallWorkerMain(nullptr);
  EXPECT_EQ(priorityInside.load(), GetThreadPriority(GetCurrentThread()));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST_F(InstallWorkerTest, TheEngineDefaultsInstallARealPackage) {
  OpenInstallPackage();
  Ending e = Run();
  EXPECT_TRUE(e.boxes.empty());
  EXPECT_EQ(e.installed, 1);
  EXPECT_TRUE(e.events.empty());
  EXPECT_EQ(ReadFileText(install + "Tool.exe").size(), 70000u);
  EXPECT_EQ(ReadFileText(install + "Docs\\readme.txt").size(), 300u);
  EXPECT_TRUE(Exists(install + "Data"));
  EXPECT_TRUE(Exists(root + "\\Group\\Tool.lnk"));
  EXPECT_TRUE(KeyExists(std::string("HKLM\\Software\\") + COMPANY + "\\" + PRODUCT + "\\2.0"));
  EXPECT_TRUE(KeyExists(std::string("HKLM\\") + CURRENT_VERSION + "\\Uninstall\\" + PRODUCT));
  std::string log = ReadLog(setup.installLogPath);
  EXPECT_NE(log.find(install + "Tool.exe"), std::string::npos) << log;
  EXPECT_NE(log.find(root + "\\Group\\Tool.lnk"), std::string::npos) << log;
}

TEST_F(InstallWorkerTest, ACorruptPackageStopsBeforeAnythingIsCreated) {
  OpenInstallPackage();
  Bytes damaged = package;
  damaged[damaged.size() / 2] ^= 0x40;
  OpenPackage(damaged);
  Ending e = Run();
  EXPECT_EQ(e.boxes, std::vector<std::string>{CORRUPT});
  EXPECT_EQ(e.errorKinds, std::vector<int>{SE_CORRUPT});
  EXPECT_EQ(e.outcomes, std::vector<int>{INSTALL_FAILED});
  EXPECT_EQ(e.events, std::vector<int>{PE_EXIT});
  EXPECT_EQ(calls, std::vector<int>{SEV_VALIDATE});
  EXPECT_FALSE(Exists(install));
  EXPECT_FALSE(Exists(setup.installLogPath));
  EXPECT_EQ(setup.exitCode, SETUP_EXIT_CORRUPT_PACKAGE);
}

TEST_F(InstallWorkerTest, AbortDuringValidationStopsAfterTheFoldersBeforeTheFirstFile) {
  OpenInstallPackage();
  plan.abortAt = SEV_VALIDATE;
  Ending e = Run();
  EXPECT_TRUE(e.boxes.empty());
  EXPECT_EQ(e.outcomes, std::vector<int>{INSTALL_ABORTED});
  EXPECT_EQ(e.events, std::vector<int>{PE_EXIT});
  EXPECT_EQ(calls, (std::vector<int>{SEV_VALIDATE, SEV_COPY}));
  EXPECT_TRUE(Exists(install + "Docs"));
  EXPECT_TRUE(Exists(install + "Data"));
  EXPECT_FALSE(Exists(install + "Tool.exe"));
  EXPECT_FALSE(Exists(setup.installLogPath));
  EXPECT_EQ(setup.exitCode, SETUP_EXIT_CANCELLED);
}

TEST_F(InstallWorkerTest, AnEarlierLogOfTheProductInTheFolderJoinsTheNewOne) {
  OpenInstallPackage();
  auto runAgain = [this] {
    MainLog() = MainWindowLog{};
    return Run().installed;
  };
  ASSERT_EQ(runAgain(), 1);
  const std::string dir = install.substr(0, install.size() - 1);
  const std::string uninstallKey = std::string("HKLM\\") + CURRENT_VERSION + "\\Uninstall\\" + PRODUCT;
  // A second run over the first, without an earlier log: the records a run over an installation makes.
  DeleteFileA(setup.installLogPath);
  ASSERT_EQ(runAgain(), 1);
  const std::vector<std::string> own = LogBody(ReadLog(setup.installLogPath));
  // An earlier version made the folder, a file this one no longer has, its product key, and
  // wrote the file and the value this one writes again (named here in another letter case).
  const std::vector<std::string> earlier = {
      "CD=\"" + dir + "\",\"c\"",
      "WF=\"" + install + "Old.txt\",\"c\"",
      "WF=\"" + install + "TOOL.EXE\",\"c\"",
      std::string("CK=\"HKLM\\Software\\") + COMPANY + "\\" + PRODUCT + "\\1.0\",\"c\"",
      "WV=\"" + uninstallKey + "\\DisplayName\",\"c\"",
  };
  const std::vector<std::string> renamed = {"CD=\"" + dir + "\",\"e\"", "WF=\"" + install + "Tool.exe\",\"r\"",
                                            "WV=\"" + uninstallKey + "\\DisplayName\",\"o\""};
  std::vector<std::string> joined = earlier;
  for (const std::string& record : own)
    if (std::find(renamed.begin(), renamed.end(), record) == renamed.end()) joined.push_back(record);
  for (const std::string& record : renamed)
    ASSERT_NE(std::find(own.begin(), own.end(), record), own.end()) << record;
  auto logOf = [](const char* product, const std::vector<std::string>& records) {
    std::string text = std::string("RynSetupInstallLog=\"1\",\"0\"\r\nName=\"") + product +
                       "\"\r\nVersion=\"1.0\"\r\nDatestamp=\"05 Mar 2010 14:07:09\"\r\n";
    for (const std::string& record : records) text += record + "\r\n";
    return text;
  };
  struct Case {
    const char* name;
    std::string earlierLog;
    std::vector<std::string> expected;
  } cases[] = {
      {"this product's log", logOf(PRODUCT, earlier), joined},
      {"another product's log", logOf("RynTestOtherTool", earlier), own},
      {"a damaged log", logOf(PRODUCT, earlier).substr(0, 150), own},
      {"no log", "", own},
  };
  for (const Case& c : cases) {
    DeleteFileA(setup.installLogPath);
    if (!c.earlierLog.empty()) WriteLogFile(setup.installLogPath, c.earlierLog);
    ASSERT_EQ(runAgain(), 1) << c.name;
    const std::string log = ReadLog(setup.installLogPath);
    EXPECT_EQ(log.substr(0, log.find("Datestamp")),
              std::string("RynSetupInstallLog=\"1\",\"0\"\r\nName=\"") + PRODUCT + "\"\r\nVersion=\"2.0\"\r\n")
        << c.name;
    EXPECT_EQ(LogBody(log), c.expected) << c.name;
  }
}

TEST_F(InstallWorkerTest, ALogFileThatCannotBeWrittenGivesTheGenericBox) {
  plan.answers = {{SEV_VALIDATE, SR_DONE}, {SEV_COPY, SR_DONE}, {SEV_ICONS_REGISTRY, SR_DONE}};
  TextCopy(setup.installLogPath, (root + "\\missing\\Tool.ryi").c_str());
  Ending e = Run();
  EXPECT_EQ(e.boxes, std::vector<std::string>{GENERIC});
  EXPECT_EQ(e.events, std::vector<int>{PE_EXIT});
  EXPECT_EQ(e.installed, 0);
}

TEST_F(InstallWorkerTest, NoLogFileNameRefusesBeforeAnyPhase) {
  setup.installLogPath[0] = '\0';
  Ending e = Run();
  EXPECT_EQ(e.boxes, std::vector<std::string>{GENERIC});
  EXPECT_EQ(e.events, std::vector<int>{PE_EXIT});
  EXPECT_TRUE(calls.empty());
}

TEST_F(InstallWorkerTest, ShowSetupErrorShowsEachKindsTextAndAnswersZero) {
  // Each box ends the setup: a corrupt package and every other failure answer their exit codes.
  struct Case {
    int kind;
    const char* text;
    std::string shown;
    int exitCode;
  } cases[] = {
      {SE_GENERIC, "ignored", GENERIC, SETUP_EXIT_INSTALL_FAILED},
      {SE_TEXT, "Could not initialise COM!", "Could not initialise COM!", SETUP_EXIT_INSTALL_FAILED},
      {SE_CORRUPT, nullptr, CORRUPT, SETUP_EXIT_CORRUPT_PACKAGE},
      {SE_FILE_IO, nullptr,
       "RynSetup encountered a file I/O error. Make sure all other programs are closed before re-running the "
       "program.",
       SETUP_EXIT_INSTALL_FAILED},
  };
  for (const Case& c : cases) {
    BoxAnswerer user(IDOK);
    setup.exitCode = SETUP_EXIT_CANCELLED;
    EXPECT_EQ(ShowSetupError(c.kind, c.text), 0);
    EXPECT_EQ(setup.exitCode, c.exitCode);
    ASSERT_EQ(user.seen().size(), 1u);
    EXPECT_EQ(user.seen()[0].text, c.shown);
    EXPECT_EQ(user.seen()[0].owner, main);
  }
}

}  // namespace
