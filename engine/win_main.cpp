// The setup program's entry point. It reads no command line.
#include <windows.h>

#include <cstdlib>

#include "engine/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  if (RunStartup(instance, showCommand) != 0) exit(0);
  return RunShutdown(RunMessageLoop());
}
