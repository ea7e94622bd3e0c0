#pragma once
// The uninstaller's command lines: "[/S] "<log>"" from the Uninstall entry, and the
// run-once form "/RUN=<program>" "/ARG=<arguments>" "/DESC=<description>". Free of Win32.
#include <cstddef>

constexpr size_t COMMAND_TEXT_SIZE = 512;

// Modes of a command line.
constexpr int COMMAND_BAD = 0;        // nothing the uninstaller understands
constexpr int COMMAND_UNINSTALL = 1;  // remove what the log names
constexpr int COMMAND_RUN_ONCE = 2;   // start a program once

struct UninstallCommand {
  int mode;
  int silent;  // /S: no questions, no boxes, only the exit code
  char logPath[COMMAND_TEXT_SIZE];
  char runProgram[COMMAND_TEXT_SIZE];
  char runArguments[COMMAND_TEXT_SIZE];
  char runDescription[COMMAND_TEXT_SIZE];
};

// Parses a whole command line, the program's own path first, into command; answers command->mode.
int ParseUninstallCommand(const char* commandLine, UninstallCommand* command);
