#include "install/install_worker.h"

#include <windows.h>
#include <objbase.h>
#include <process.h>

#include <atomic>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/file_copy.h"
#include "install/install_host.h"
#include "install/install_log.h"
#include "install/log_carry_over.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "package/entry_name.h"
#include "package/package_extract.h"
#include "package/package_reader.h"
#include "package/package_rules.h"
#include "system/format_datetime.h"

int ShowSetupError(int kind, const char* text) {
  const char* message = SETUP_ERROR_GENERIC;
  if (kind == SE_TEXT && text != nullptr) message = text;
  if (kind == SE_CORRUPT) message = SETUP_ERROR_CORRUPT;
  if (kind == SE_FILE_IO) message = SETUP_ERROR_FILE_IO;
  // Every failure that ends the setup passes here, the script's own included.
  setup.exitCode = SetupExitCodeOfError(kind);
  MessageBoxA(setup.hMainWnd, message, setup.caption, MB_ICONERROR);
  return 0;
}

static int ReportError(int kind, const char* text) { return GetInstallHost().reportError(kind, text); }

static void MoveProgress(int phase, uint32_t pos, uint32_t total) { GetInstallHost().moveProgress(phase, pos, total); }

// The error of a phase the setup script answered SR_ERROR to.
static void ReportScriptError() {
  if (setup.errorText != nullptr)
    ReportError(SE_TEXT, setup.errorText);
  else
    ReportError(SE_GENERIC, nullptr);
}

// What a step answers when the installation goes on; otherwise it answers how it ended.
constexpr int GO_ON = -1;
static_assert(GO_ON != INSTALL_INSTALLED && GO_ON != INSTALL_FAILED && GO_ON != INSTALL_ABORTED, "a step's answers differ");

// Judges what the engine's own step of a phase answered (its error reported here).
static int JudgeEngineStep(int result) {
  if (result == SR_ERROR) {
    ReportError(SE_FILE_IO, nullptr);
    return INSTALL_FAILED;
  }
  return result == SR_CANCEL ? INSTALL_ABORTED : GO_ON;
}

static void MoveValidateProgress(uint32_t pos, uint32_t total) { MoveProgress(INSTALL_PHASE_VALIDATE, pos, total); }

// Answers 0 when the open package, and the places it installs to, keep to the rules: every
// name and path variable stays inside its folder, names are unique, the folder is a full path
// and the group lies in the Programs folder. Checked whole, so that nothing is installed of a
// package that would be refused half-way.
static int CheckInstallation() {
  PackageFault fault;
  if (CheckPackageContent(setup.controlGroup, &fault) != 0) return 1;
  return DescribeBadInstallFolder(setup.installDir) != nullptr ||
         DescribeBadGroupFolder(setup.startMenuGroup, setup.programsDir) != nullptr ||
         DescribeBadFileName(setup.mainExeName) != nullptr;
}

static int ValidatePackage() {
  if (PackageCheckIntegrity(MoveValidateProgress) == 0 && CheckInstallation() == 0) return GO_ON;
  ReportError(SE_CORRUPT, nullptr);
  return INSTALL_FAILED;
}

static int CopyFiles() { return JudgeEngineStep(CopyPackageFiles()); }

// Bar 3 counts one step per shortcut and the four steps of the registration.
static int MakeShortcutsAndRegister() {
  const char* makeLinks = PackageGetValue(PackageFindEntry(setup.controlGroup, "?MakeLinks"), nullptr);
  const uint32_t links = static_cast<uint32_t>(PackageCountGroup(ParseUnsigned(makeLinks)));
  const int shortcuts = JudgeEngineStep(CreateShortcuts(0, links + 4));
  if (shortcuts != GO_ON) return shortcuts;
  return JudgeEngineStep(RegisterProduct(links, links + 4));
}

// Offers a phase to the setup script and, on SR_DEFAULT, does the engine's own step;
// answers GO_ON, or how the installation ended here (any error already reported).
static int RunPhase(int event, int (*engineStep)()) {
  int answer = SetupScriptProc(event, 0, reinterpret_cast<intptr_t>(&setup.abortRequested));
  if (answer == SR_ERROR) {
    ReportScriptError();
    return INSTALL_FAILED;
  }
  if (answer == SR_CANCEL) return INSTALL_ABORTED;
  if (answer == SR_DEFAULT) return engineStep();
  return GO_ON;
}

static void WriteLogHeading() {
  InstallLogAdd("RynSetupInstallLog", "1", "0", nullptr);
  InstallLogAdd("Name", setup.productName, nullptr, nullptr);
  InstallLogAdd("Version", setup.versionText, nullptr, nullptr);
  char stamp[24];
  FormatDateTime(stamp, FILETIME{0, 0});
  InstallLogAdd("Datestamp", stamp, nullptr, nullptr);
}

// Moves every bar up to the phase to its end and the rest to their start.
static void ShowPhasesDone(int phasesDone) {
  static constexpr int PHASES[] = {INSTALL_PHASE_VALIDATE, INSTALL_PHASE_COPY, INSTALL_PHASE_SETUP};
  for (int phase : PHASES) MoveProgress(phase, phase < phasesDone ? 1 : 0, 1);
}

// Answers how the installation ended (INSTALL_*), the log file written when it was installed.
static int Install() {
  static constexpr struct {
    int event;
    int (*engineStep)();
  } PHASES[] = {{SEV_VALIDATE, ValidatePackage}, {SEV_COPY, CopyFiles}, {SEV_ICONS_REGISTRY, MakeShortcutsAndRegister}};
  int done = 0;
  for (const auto& phase : PHASES) {
    ShowPhasesDone(done++);
    const int answer = RunPhase(phase.event, phase.engineStep);
    if (answer != GO_ON) return answer;
  }
  ShowPhasesDone(done);
  // The records of an earlier installation in the same folder join the new log.
  if (InstallLogCarryOver(setup.installLogPath) != 0 || InstallLogWrite(setup.installLogPath) != 0) {
    ReportError(SE_GENERIC, nullptr);
    return INSTALL_FAILED;
  }
  // Without its digest the uninstaller still works, with the checks of logs from older installations.
  RegisterInstallLogDigest();
  return INSTALL_INSTALLED;
}

// Answers how the installation ended (INSTALL_*).
static int RunInstallation() {
  setup.errorText = nullptr;
  if (setup.installLogPath[0] == '\0') {
    // The log's name did not fit: refuse before anything is changed rather than after.
    ReportError(SE_GENERIC, nullptr);
    return INSTALL_FAILED;
  }
  if (FAILED(CoInitialize(nullptr))) {
    ReportError(SE_TEXT, COM_FAILED_TEXT);
    return INSTALL_FAILED;
  }
  if (InstallLogInit(INSTALL_LOG_START_CAPACITY) != 0) {
    CoUninitialize();
    ReportError(SE_TEXT, LOG_FAILED_TEXT);
    return INSTALL_FAILED;
  }
  WriteLogHeading();
  const int outcome = Install();
  InstallLogFree();
  CoUninitialize();
  return outcome;
}

unsigned __stdcall InstallWorkerMain(void*) {
  const int outcome = RunInstallation();
  GetInstallHost().tellOutcome(outcome);
  setup.installWorkerRunning = 0;
  return 0;
}

int StartInstallWorker(const InstallHost* host) {
  SetInstallHost(host);
  // Raised before the thread exists and lowered by its last statement, so that no moment of the
  // thread's life reads 0.
  setup.installWorkerRunning = 1;
  uintptr_t thread = _beginthreadex(nullptr, 0, InstallWorkerMain, nullptr, CREATE_SUSPENDED, nullptr);
  if (thread == 0) {
    setup.installWorkerRunning = 0;
    return 1;
  }
  // Below the user interface, which keeps its pages, bars and Abort button responsive; its
  // helpers take the same priority.
  HANDLE handle = reinterpret_cast<HANDLE>(thread);
  SetThreadPriority(handle, THREAD_PRIORITY_LOWEST);
  ResumeThread(handle);
  CloseHandle(handle);
  return 0;
}

int InstallWorkerRunning() { return setup.installWorkerRunning.load(); }
