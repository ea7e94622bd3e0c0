// Feeds arbitrary text to the uninstaller as an install log, scrambled as the
// installer writes it: the read, every record, and the removal plan. Whatever
// the log says, a plan never reaches past the places an installation writes:
// files and folders below the trusted folders, keys below a product's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "install/log_scrambler.h"
#include "install/log_reader.h"
#include "uninstaller/removal_plan.h"

namespace {

const char kLogPath[] = "C:\\Program Files\\Zentoquad\\Zentoquad.ryi";
const char kInstallDir[] = "C:\\Program Files\\Zentoquad";
const char* const kShellFolders[] = {"C:\\Menu\\Programs", "C:\\Users\\All\\Desktop\\", "", "D:\\"};

// Programs folders first, desktops second; the empty text and the drive root are no folders at all.
PlanSystem FuzzSystem() {
  PlanSystem system{};
  system.windowsDir = "C:\\Windows";
  system.profilesDir = "C:\\Users";
  system.programs[0] = kShellFolders[0];
  system.programs[1] = kShellFolders[2];
  system.desktops[0] = kShellFolders[1];
  system.desktops[1] = kShellFolders[3];
  system.guarded[0] = "C:\\Menu\\Programs\\StartUp";
  system.appPathsProgram = "C:\\Program Files\\Zentoquad\\Zentoquad.exe";
  return system;
}

volatile size_t sink;

void Require(bool holds) {
  if (!holds) std::abort();
}

bool StartsNoCase(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

// Strictly below folder: the folder's own path, or one that only shares its first letters, is not.
bool Below(const char* path, const char* folder) {
  size_t n = std::strlen(folder);
  if (n > 0 && folder[n - 1] == '\\') --n;
  return strncasecmp(path, folder, n) == 0 && path[n] == '\\' && path[n + 1] != '\0';
}

// The trusted folders a planned file or folder may lie in; the drive root given as a shell folder is not one.
bool InTrustedFolder(const char* path) {
  return Below(path, kInstallDir) || Below(path, kShellFolders[0]) || Below(path, kShellFolders[1]);
}

bool HasDotLevel(const char* path) {
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '.' && (p == path || p[-1] == '\\') && (p[1] == '\\' || p[1] == '\0' || (p[1] == '.' && (p[2] == '\\' || p[2] == '\0'))))
      return true;
  return false;
}

void CheckFileItem(const PlanItem& item) {
  const bool isLog = std::strcmp(item.path, kLogPath) == 0;
  const bool isInstallDir = item.kind == PLAN_FOLDER && std::strcmp(item.path, kInstallDir) == 0;
  Require(isLog || isInstallDir || InTrustedFolder(item.path));
  // Files only in the installation folder, shortcuts only in the shell folders.
  if (item.kind == PLAN_FILE) Require(isLog || Below(item.path, kInstallDir));
  if (item.kind == PLAN_LINK) Require(Below(item.path, kShellFolders[0]) || Below(item.path, kShellFolders[1]));
  Require(!HasDotLevel(item.path) && std::strpbrk(item.path + 2, ":*?\"<>|/") == nullptr);
  // The folder the removal may walk back up to is a prefix of the path.
  Require(item.rootLength > 0 && item.rootLength <= std::strlen(item.path));
  Require(item.path[item.rootLength] == '\\' || item.path[item.rootLength] == '\0');
}

// The first level of text is level, ignoring case.
bool FirstLevelIs(const char* text, const char* level) {
  size_t n = std::strlen(level);
  return strncasecmp(text, level, n) == 0 && (text[n] == '\\' || text[n] == '\0');
}

void CheckRegistryItem(const PlanItem& item) {
  Require(StartsNoCase(item.path, "HKLM\\Software\\") || StartsNoCase(item.path, "HKCU\\Software\\"));
  const char* tail = item.path + std::strlen("HKLM\\Software\\");
  Require(*tail != '\0' && *tail != '\\');
  // Below Microsoft only a program's App Paths key and a product's Uninstall key are
  // an installation's own; the other system trees never are.
  if (FirstLevelIs(tail, "Microsoft"))
    Require(Below(tail, "Microsoft\\Windows\\CurrentVersion\\App Paths") ||
            Below(tail, "Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  for (const char* tree : {"Classes", "Policies", "Wow6432Node", "Clients", "RegisteredApplications"})
    Require(!FirstLevelIs(tail, tree));
}

void CheckPlan(const RemovalPlan& plan) {
  for (int i = 0; i < plan.count; ++i) {
    const PlanItem& item = plan.items[i];
    Require(item.path != nullptr);
    sink = sink + std::strlen(item.path);
    if (item.kind == PLAN_FILE || item.kind == PLAN_FOLDER || item.kind == PLAN_LINK)
      CheckFileItem(item);
    else
      CheckRegistryItem(item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> file(data, data + size);
  ScrambleLogText(file.data(), file.size());
  UninstallLog log;
  if (LogReadMemory(&log, file.data(), file.size()) != LOG_READ_OK) {
    Require(log.text == nullptr && log.records == nullptr && log.count == 0);
    return 0;
  }
  Require(log.count >= LOG_HEADING_RECORDS && log.productName != nullptr && log.versionText != nullptr);
  for (int i = 0; i < log.count; ++i) {
    const LogRecord& r = log.records[i];
    Require(r.name != nullptr && r.value != nullptr && r.name[0] != '\0');
    Require(std::strlen(r.name) <= LOG_MAX_FIELD && std::strlen(r.value) <= LOG_MAX_FIELD);
    Require(r.fourth == nullptr || r.third != nullptr);
    sink = sink + (r.third ? std::strlen(r.third) : 0) + (r.fourth ? std::strlen(r.fourth) : 0);
  }
  RemovalPlan plan;
  PlanSystem system = FuzzSystem();
  if (PlanBuild(&plan, &log, kLogPath, &system) == PLAN_OK) CheckPlan(plan);
  else Require(plan.items == nullptr && plan.count == 0);
  PlanFree(&plan);
  LogFree(&log);
  return 0;
}
