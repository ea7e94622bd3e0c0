#include "uninstaller/run_once.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "system/text_buffer.h"

int StartRunOnceProgram(const UninstallCommand* command) {
  char folder[COMMAND_TEXT_SIZE];
  TextCopy(folder, command->runProgram);
  char* slash = std::strrchr(folder, '\\');
  if (slash != nullptr) *slash = '\0';
  const char* directory = slash != nullptr ? folder : nullptr;
  const char* arguments = command->runArguments[0] != '\0' ? command->runArguments : nullptr;
  HINSTANCE started = ShellExecuteA(nullptr, "open", command->runProgram, arguments, directory, SW_SHOWNORMAL);
  // ShellExecuteA reports success as a value above 32.
  if (reinterpret_cast<INT_PTR>(started) > 32) return 0;
  char text[1024];
  TextFormat(text, "%s could not be started:\r\n%s", command->runDescription[0] ? command->runDescription : "The program",
             command->runProgram);
  MessageBoxA(nullptr, text, "RynSetup", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return 1;
}
