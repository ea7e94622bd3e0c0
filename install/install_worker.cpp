#include "install/install_worker.h"

#include <windows.h>
#include <objbase.h>
#include <process.h>

#include <atomic>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/file_copy.h"
#include "install/install_log.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "package/package_extract.h"
#include "package/package_reader.h"
#include "pages/page_host.h"
#include "pages/progress_bars.h"
#include "system/format_datetime.h"

// Raised before the thread exists and lowered by its last statement, so that no moment of the
// thread's life answers 0.
static std::atomic<int> workerRunning{0};

int ShowSetupError(int kind, const char* text) {
  const char* message = SETUP_ERROR_GENERIC;
  if (kind == SE_TEXT && text != nullptr) message = text;
  if (kind == SE_CORRUPT) message = SETUP_ERROR_CORRUPT;
  if (kind == SE_FILE_IO) message = SETUP_ERROR_FILE_IO;
  MessageBoxA(setup.hMainWnd, message, setup.caption, MB_ICONERROR);
  return 0;
}

// The box of a phase the setup script answered SR_ERROR to.
static void ShowScriptError() {
  if (setup.errorText != nullptr)
    ShowSetupError(SE_TEXT, setup.errorText);
  else
    ShowSetupError(SE_GENERIC, nullptr);
}

// Judges what the engine's own step of a phase answered: 0 to go on, 1 failed (box shown).
static int JudgeEngineStep(int result) {
  if (result == SR_ERROR) ShowSetupError(SE_FILE_IO, nullptr);
  return result == SR_ERROR || result == SR_CANCEL;
}

static int ValidatePackage() {
  if (PackageCheckIntegrity() == 0) return 0;
  ShowSetupError(SE_CORRUPT, nullptr);
  return 1;
}

static int CopyFiles() { return JudgeEngineStep(CopyPackageFiles()); }

// Bar 3 counts one step per shortcut and the four steps of the registration.
static int MakeShortcutsAndRegister() {
  const char* makeLinks = PackageGetValue(PackageFindEntry(setup.controlGroup, "?MakeLinks"), nullptr);
  const uint32_t links = static_cast<uint32_t>(PackageCountGroup(ParseUnsigned(makeLinks)));
  if (JudgeEngineStep(CreateShortcuts(0, links + 4))) return 1;
  return JudgeEngineStep(RegisterProduct(links, links + 4));
}

// Offers a phase to the setup script and, on SR_DEFAULT, does the engine's own step;
// answers 0 to go on, 1 when the installation ends here (any box already shown).
static int RunPhase(int event, int (*engineStep)()) {
  int answer = SetupScriptProc(event, 0, reinterpret_cast<intptr_t>(&setup.abortRequested));
  if (answer == SR_ERROR) {
    ShowScriptError();
    return 1;
  }
  if (answer == SR_CANCEL) return 1;
  if (answer == SR_DEFAULT) return engineStep();
  return 0;
}

static void WriteLogHeading() {
  InstallLogAdd("RynSetupInstallLog", "1", "0", nullptr);
  InstallLogAdd("Name", setup.productName, nullptr, nullptr);
  InstallLogAdd("Version", setup.versionText, nullptr, nullptr);
  char stamp[24];
  FormatDateTime(stamp, FILETIME{0, 0});
  InstallLogAdd("Datestamp", stamp, nullptr, nullptr);
}

// Answers 0 when everything was installed and the log file written.
static int Install() {
  constexpr uint32_t R = PROGRESS_RANGE;
  SetProgressBars(0, R, 0, R, 0, R);
  if (RunPhase(SEV_VALIDATE, ValidatePackage)) return 1;
  SetProgressBars(R, R, 0, R, 0, R);
  if (RunPhase(SEV_COPY, CopyFiles)) return 1;
  SetProgressBars(R, R, R, R, 0, R);
  if (RunPhase(SEV_ICONS_REGISTRY, MakeShortcutsAndRegister)) return 1;
  SetProgressBars(R, R, R, R, R, R);
  if (InstallLogWrite(setup.installLogPath) != 0) {
    ShowSetupError(SE_GENERIC, nullptr);
    return 1;
  }
  return 0;
}

static void RunInstallation() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  setup.errorText = nullptr;
  if (setup.installLogPath[0] == '\0') {
    // The log's name did not fit: refuse before anything is changed rather than after.
    ShowSetupError(SE_GENERIC, nullptr);
    PostWizardEvent(PE_EXIT);
    return;
  }
  if (FAILED(CoInitialize(nullptr))) {
    ShowSetupError(SE_TEXT, COM_FAILED_TEXT);
    PostWizardEvent(PE_EXIT);
    return;
  }
  if (InstallLogInit(INSTALL_LOG_START_CAPACITY) != 0) {
    CoUninitialize();
    ShowSetupError(SE_TEXT, LOG_FAILED_TEXT);
    PostWizardEvent(PE_EXIT);
    return;
  }
  WriteLogHeading();
  const int failed = Install();
  InstallLogFree();
  CoUninitialize();
  if (failed)
    PostWizardEvent(PE_EXIT);
  else
    PostMessageA(setup.hMainWnd, WM_SETUP_INSTALLED, 0, 0);
}

unsigned __stdcall InstallWorkerMain(void*) {
  RunInstallation();
  workerRunning = 0;
  return 0;
}

int StartInstallWorker() {
  workerRunning = 1;
  uintptr_t thread = _beginthreadex(nullptr, 0, InstallWorkerMain, nullptr, 0, nullptr);
  if (thread == 0) {
    workerRunning = 0;
    return 1;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return 0;
}

int InstallWorkerRunning() { return workerRunning.load(); }
