#include "install/install_worker.h"

#include <atomic>

static std::atomic<int> workerRunning{0};

int InstallWorkerRunning() { return workerRunning.load(); }

unsigned __stdcall InstallWorkerMain(void*) { return 0; }

int ShowSetupError(int, const char*) { return 0; }
