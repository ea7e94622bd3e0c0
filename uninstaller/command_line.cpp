#include "uninstaller/command_line.h"

#include <cstring>

#include "system/ascii_case.h"
#include "system/text_buffer.h"

namespace {

// Copies the next argument into out and answers the text after it, or null at the end.
// Double quotes group spaces and are dropped; nothing is escaped, as no path holds a quote.
const char* NextArgument(const char* at, char (&out)[COMMAND_TEXT_SIZE], int* cut) {
  while (*at == ' ' || *at == '\t') ++at;
  if (*at == '\0') return nullptr;
  size_t n = 0;
  int quoted = 0;
  for (; *at != '\0' && (quoted || (*at != ' ' && *at != '\t')); ++at) {
    if (*at == '"') {
      quoted = !quoted;
    } else if (n + 1 < sizeof out) {
      out[n++] = *at;
    } else {
      *cut = 1;
    }
  }
  out[n] = '\0';
  return at;
}

int StartsWithNoCase(const char* text, const char* prefix) {
  return StartsWithIgnoringCase(text, prefix, std::strlen(prefix));
}

}  // namespace

int ParseUninstallCommand(const char* commandLine, UninstallCommand* command) {
  *command = UninstallCommand{};
  char argument[COMMAND_TEXT_SIZE];
  int cut = 0, logs = 0, runs = 0, runParts = 0, others = 0;
  const char* at = commandLine ? NextArgument(commandLine, argument, &cut) : nullptr;  // the program itself
  while (at != nullptr && (at = NextArgument(at, argument, &cut)) != nullptr) {
    if (StartsWithNoCase(argument, "/RUN=")) {
      runs += TextCopy(command->runProgram, argument + 5) == 0 ? 1 : 0;
    } else if (StartsWithNoCase(argument, "/ARG=")) {
      runParts += 1;
      TextCopy(command->runArguments, argument + 5);
    } else if (StartsWithNoCase(argument, "/DESC=")) {
      runParts += 1;
      TextCopy(command->runDescription, argument + 6);
    } else if (StartsWithNoCase(argument, "/S") && argument[2] == '\0' && logs == 0) {
      command->silent = 1;
    } else if (argument[0] != '/' && argument[0] != '\0') {
      logs += 1;
      TextCopy(command->logPath, argument);
    } else {
      others += 1;
    }
  }
  // A cut argument would name another file than the one meant.
  if (cut || others != 0) return command->mode = COMMAND_BAD;
  if (runs == 1 && logs == 0 && !command->silent && command->runProgram[0] != '\0') return command->mode = COMMAND_RUN_ONCE;
  if (runs == 0 && runParts == 0 && logs == 1) return command->mode = COMMAND_UNINSTALL;
  return command->mode = COMMAND_BAD;
}
