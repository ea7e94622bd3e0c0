#include "install/install_host.h"

static void MoveNoProgress(int, uint32_t, uint32_t) {}
static int KeepNewerFile(HWND, const char*, FILETIME, uint32_t, FILETIME, uint32_t) { return 0; }
static int DropError(int, const char*) { return 0; }
static void IgnoreOutcome(int) {}

static constexpr InstallHost QUIET_HOST = {MoveNoProgress, KeepNewerFile, DropError, IgnoreOutcome};

// Set on the user-interface thread before the worker starts, read by the worker only.
static const InstallHost* currentHost = &QUIET_HOST;

void SetInstallHost(const InstallHost* host) { currentHost = host != nullptr ? host : &QUIET_HOST; }

const InstallHost& GetInstallHost() { return *currentHost; }
