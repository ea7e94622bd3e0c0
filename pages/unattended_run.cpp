#include "pages/unattended_run.h"

#include <windows.h>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/install_host.h"
#include "install/install_worker.h"
#include "pages/locations_page.h"
#include "pages/progress_page.h"

static void MoveNoBar(int, uint32_t, uint32_t) {}

// Nobody is there to ask: a newer file on disk stays, as a careful user would answer.
static int KeepNewerFile(HWND, const char*, FILETIME, uint32_t, FILETIME, uint32_t) { return 0; }

static int RecordError(int kind, const char*) {
  setup.exitCode = SetupExitCodeOfError(kind);
  return 0;
}

static void RecordOutcome(int outcome) {
  if (outcome == INSTALL_INSTALLED) setup.exitCode = SetupExitCodeOfInstalled(setup.restartNeeded);
  if (outcome == INSTALL_ABORTED) setup.exitCode = SETUP_EXIT_CANCELLED;
}

const InstallHost UNATTENDED_INSTALL_HOST = {MoveNoBar, KeepNewerFile, RecordError, RecordOutcome};

int RunUnattendedSetup() {
  FixRequiredSpace(REQUIRED_SPACE_UNSET);
  const int refused = CheckInstallRequirements();
  if (refused != 0) return setup.exitCode = refused;
  PrepareInstallPaths();
  setup.abortRequested = 0;
  // A failure that reports no error of its own still counts as one.
  setup.exitCode = SETUP_EXIT_INSTALL_FAILED;
  SetInstallHost(&UNATTENDED_INSTALL_HOST);
  // The worker's body runs right here, at the thread's own priority: there is no window to keep
  // responsive, and the installation is all the process does.
  setup.installWorkerRunning = 1;
  InstallWorkerMain(nullptr);
  return setup.exitCode;
}
