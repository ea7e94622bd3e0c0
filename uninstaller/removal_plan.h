#pragma once
// What an uninstallation undoes, decided from the log alone: the records to
// undo in reverse order, each path checked against the folders and registry
// keys an installation may touch. Free of Win32.
#include <cstddef>

#include "install/log_reader.h"

constexpr size_t PLAN_TEXT_SIZE = 256;
// The Start-menu Programs and desktop folders, common and per-user.
constexpr int PLAN_MAX_SHELL_FOLDERS = 4;

// Kinds of plan items.
constexpr int PLAN_FILE = 1;             // a file or shortcut
constexpr int PLAN_FOLDER = 2;           // a folder, removed only when empty
constexpr int PLAN_KEY = 3;              // a registry key, removed only when empty
constexpr int PLAN_VALUE = 4;            // a named registry value
constexpr int PLAN_DEFAULT_VALUE = 5;    // a key's default value
constexpr int PLAN_UNINSTALL_ENTRY = 6;  // the Add/Remove Programs entry, when it still names this log

// Results of building a plan.
constexpr int PLAN_OK = 0;
constexpr int PLAN_REFUSED = 1;    // a record points where no installation writes
constexpr int PLAN_NO_MEMORY = 2;

struct PlanItem {
  int kind;
  const char* path;  // a full file path, or a registry path with its five-character root
  size_t rootLength; // files and folders: the length of the trusted folder the path lies in
};

struct RemovalPlan {
  PlanItem* items;
  int count;
  char logPath[PLAN_TEXT_SIZE];
  char installDir[PLAN_TEXT_SIZE];  // the log's folder, without a trailing backslash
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
// Builds the plan for the log read from logPath (a full path); shellFolders are the
// Start-menu Programs and desktop folders (empty texts are skipped). Answers a PLAN_ code;
// a refused plan holds no items.
int PlanBuild(RemovalPlan* plan, const UninstallLog* log, const char* logPath, const char* const* shellFolders,
              int shellCount);
// Frees the plan's items.
void PlanFree(RemovalPlan* plan);
