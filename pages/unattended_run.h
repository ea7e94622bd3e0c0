#pragma once
// The unattended installation (setup.exe /S): the wizard's checks and install worker
// without a page, a box or a window.
#include "install/install_host.h"

// The unattended run's install host: no progress, newer files on disk kept, errors and
// the ending turned into the exit code.
extern const InstallHost UNATTENDED_INSTALL_HOST;

// Runs the locations page's checks, then the installation on this thread, after start-up
// (the script's SEV_INIT and the command line's folder and group); answers the exit code.
// The finish page's launch and restart are left out.
int RunUnattendedSetup();
