#pragma once
// What an uninstallation undoes: the records of the log to undo in reverse order,
// each path checked against the folders and registry keys this installation may
// touch, as the system names them (read by the caller). Free of Win32.
#include <cstddef>

#include "install/log_reader.h"

constexpr size_t PLAN_TEXT_SIZE = 256;
// The Start-menu Programs folders, and the desktop folders: common and per-user.
constexpr int PLAN_MAX_SHELL_FOLDERS = 2;
// Folders that are never an installation folder and never removed.
constexpr int PLAN_MAX_GUARDED = 40;

// Kinds of plan items.
constexpr int PLAN_FILE = 1;             // a file in the installation folder
constexpr int PLAN_FOLDER = 2;           // a folder, removed only when empty
constexpr int PLAN_KEY = 3;              // a registry key, removed only when empty
constexpr int PLAN_VALUE = 4;            // a named registry value
constexpr int PLAN_DEFAULT_VALUE = 5;    // a key's default value
constexpr int PLAN_UNINSTALL_ENTRY = 6;  // the Add/Remove Programs entry, when it still names this log
constexpr int PLAN_LINK = 7;             // a shortcut, removed only while its target lies in the installation folder

// Results of building a plan.
constexpr int PLAN_OK = 0;
constexpr int PLAN_REFUSED = 1;    // a record points where no installation writes
constexpr int PLAN_NO_MEMORY = 2;

struct PlanItem {
  int kind;
  const char* path;  // a full file path, or a registry path with its five-character root
  size_t rootLength; // files and folders: the length of the trusted folder the path lies in
};

// What the system says about this installation; null or empty texts are skipped.
struct PlanSystem {
  const char* installDir;  // the folder the product's registration names; null or empty: the log's folder
  const char* windowsDir;  // nothing at or below it is an installation folder
  const char* profilesDir; // the folder of the user profiles: none of them is an installation folder
  const char* programs[PLAN_MAX_SHELL_FOLDERS];  // Start-menu Programs folders
  const char* desktops[PLAN_MAX_SHELL_FOLDERS];  // desktop folders
  const char* guarded[PLAN_MAX_GUARDED];         // Program Files, profiles' known folders, StartUp, ...
  const char* appPathsProgram;  // the registry's program for the App Paths key the log names (its default value)
};

struct RemovalPlan {
  PlanItem* items;
  int count;
  char logPath[PLAN_TEXT_SIZE];
  char installDir[PLAN_TEXT_SIZE];  // the installation folder, without a trailing backslash
  char uninstallKey[PLAN_TEXT_SIZE];
  const char* refusedPath;          // the first path that made the plan refused
};

// Answers 1 when path is a full drive path ("D:\A\b") with no empty, "." or ".."
// level, no level ending in a dot or space, no stream colon and no wildcard.
int PathIsPlain(const char* path);
// Answers 1 when path lies below folder (no trailing backslash), or equals it when allowEqual; ignores ASCII case.
int PathLiesInside(const char* path, const char* folder, int allowEqual);
// Answers 1 when a registry key path lies where an installation of product may create keys.
int RegistryKeyIsProducts(const char* key, const char* product);
// Copies the App Paths key (with its root) that the log's records name into key; answers 1 when there is one.
int PlanFindAppPathsKey(const UninstallLog* log, char (&key)[PLAN_TEXT_SIZE]);
// Answers 1 when an UninstallString command's last argument is the quoted logPath, ignoring case.
int CommandNamesLog(const char* command, const char* logPath);
// Builds the plan for the log read from logPath (a full path), within what system names.
// Answers a PLAN_ code; a refused plan holds no items.
int PlanBuild(RemovalPlan* plan, const UninstallLog* log, const char* logPath, const PlanSystem* system);
// Frees the plan's items.
void PlanFree(RemovalPlan* plan);
