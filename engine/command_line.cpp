#include "engine/command_line.h"

#include <cstring>

#include "package/entry_name.h"
#include "system/ascii_case.h"

// Answers the text after prefix when text begins with it (letters in either case), else null.
static const char* AfterPrefix(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (FoldAsciiCase(*text) != *prefix) return nullptr;
  return text;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Copies the next argument into out and answers the text after it; sets *cut when it did not fit.
static const char* NextArgument(const char* at, char (&out)[TEXT_SIZE], int* cut) {
  size_t n = 0;
  bool quoted = false;
  for (; *at != '\0' && (quoted || !IsBlank(*at)); ++at) {
    if (*at == '"')
      quoted = !quoted;
    else if (n + 1 < sizeof out)
      out[n++] = *at;
    else
      *cut = 1;
  }
  out[n] = '\0';
  return at;
}

int IsInstallFolderSound(const char* folder) {
  const char drive = FoldAsciiCase(folder[0]);
  if (drive < 'A' || drive > 'Z' || folder[1] != ':' || folder[2] != '\\') return 0;
  return DescribeBadFileName(folder + 3) == nullptr;
}

// The rest of the line is the folder: trailing blanks and one trailing backslash go.
static int TakeFolder(const char* rest, SetupCommand* command) {
  if (TextCopy(command->folder, rest) != 0) return 1;
  size_t n = std::strlen(command->folder);
  while (n > 0 && IsBlank(command->folder[n - 1])) command->folder[--n] = '\0';
  if (n > 3 && command->folder[n - 1] == '\\') command->folder[--n] = '\0';
  return IsInstallFolderSound(command->folder) ? 0 : 1;
}

static int Refuse(SetupCommand* command, const char* argument) {
  TextCopy(command->refused, argument);
  command->folder[0] = command->group[0] = '\0';
  return 1;
}

int ParseSetupCommand(const char* line, SetupCommand* command) {
  *command = SetupCommand{};
  const char* at = line != nullptr ? line : "";
  int refusedAt = 0;  // 1 once an argument was refused; /S is still looked for after it
  while (true) {
    while (IsBlank(*at)) ++at;
    if (*at == '\0') break;
    if (const char* rest = AfterPrefix(at, "/D=")) {
      if (!refusedAt && TakeFolder(rest, command) != 0) refusedAt = Refuse(command, at);
      break;
    }
    char argument[TEXT_SIZE];
    int cut = 0;
    at = NextArgument(at, argument, &cut);
    const char* group = AfterPrefix(argument, "/G=");
    if (!cut && AfterPrefix(argument, "/S") != nullptr && argument[2] == '\0') {
      command->unattended = 1;
    } else if (!cut && group != nullptr && command->group[0] == '\0' && DescribeBadFileName(group) == nullptr) {
      TextCopy(command->group, group);
    } else if (!refusedAt) {
      refusedAt = Refuse(command, argument);
    }
  }
  if (refusedAt) command->folder[0] = command->group[0] = '\0';
  return refusedAt;
}
