#include "uninstaller/removal_plan.h"

#include <cstdlib>
#include <cstring>

#include "system/text_buffer.h"

namespace {

constexpr size_t REGISTRY_ROOT_LENGTH = 5;
const char* const kRegistryRoots[] = {"HKLM\\", "HKCU\\"};
const char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Trees below Software whose second level names system parts, not a company's products.
const char* const kSystemTrees[] = {"Microsoft", "Classes", "Policies", "Wow6432Node", "Clients", "RegisteredApplications"};

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

int EqualsNoCase(const char* a, const char* b) {
  for (; *a != '\0' && FoldCase(*a) == FoldCase(*b); ++a, ++b) {
  }
  return FoldCase(*a) == FoldCase(*b);
}

// Answers the text after prefix when text begins with it (ignoring case), else null.
const char* SkipPrefixNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (FoldCase(*text) != FoldCase(*prefix)) return nullptr;
  return text;
}

int EndsWithNoCase(const char* text, const char* tail) {
  size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && EqualsNoCase(text + n - m, tail);
}

// Answers the text after one whole level (a name ended by a backslash or the end) equal to name.
const char* SkipLevelNoCase(const char* text, const char* name) {
  const char* rest = SkipPrefixNoCase(text, name);
  if (rest == nullptr || (*rest != '\0' && *rest != '\\')) return nullptr;
  return rest;
}

// Answers 1 when the path's levels after its first from characters are non-empty and free of control characters.
int LevelsArePlain(const char* path, size_t from) {
  size_t n = std::strlen(path);
  if (n >= PLAN_TEXT_SIZE || n <= from) return 0;
  for (size_t i = from; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 32) return 0;
    if (c == '\\' && (i == from || path[i - 1] == '\\' || i + 1 == n)) return 0;
  }
  return 1;
}

// Answers the part of a registry path after its root, or null when the path is not plain.
const char* RegistryTail(const char* path) {
  if (path == nullptr) return nullptr;
  for (const char* root : kRegistryRoots) {
    const char* tail = SkipPrefixNoCase(path, root);
    if (tail != nullptr) return LevelsArePlain(path, REGISTRY_ROOT_LENGTH) ? tail : nullptr;
  }
  return nullptr;
}

int IsSystemTree(const char* level) {
  for (const char* tree : kSystemTrees)
    if (SkipLevelNoCase(level, tree) != nullptr) return 1;
  return 0;
}

// Answers the text after the first level of text, or null when there is no level.
const char* SkipAnyLevel(const char* text) {
  if (*text == '\0' || *text == '\\') return nullptr;
  while (*text != '\0' && *text != '\\') ++text;
  return text;
}

// Answers 1 when the registry tail (after the root) names one of the keys the installation
// walks through on its way to its own keys (Software, the App Paths and Uninstall keys, ...).
int IsSharedAncestorKey(const char* tail) {
  if (EqualsNoCase(tail, "Software")) return 1;
  static const char* const kWalkedKeys[] = {kAppPathsKey, kUninstallKey};
  for (const char* key : kWalkedKeys) {
    const char* rest = SkipPrefixNoCase(key, tail);
    if (rest != nullptr && (*rest == '\0' || *rest == '\\')) return 1;
  }
  return 0;
}

// Answers 1 for a company key Software\<company> that holds a key of the product's in this log.
int IsCompanyKey(const char* path, const UninstallLog* log) {
  const char* tail = RegistryTail(path);
  const char* company = tail ? SkipLevelNoCase(tail, "Software") : nullptr;
  if (company == nullptr || *company != '\\' || IsSystemTree(company + 1)) return 0;
  const char* end = SkipAnyLevel(company + 1);
  if (end == nullptr || *end != '\0') return 0;
  char productKey[PLAN_TEXT_SIZE];
  if (TextFormat(productKey, "%s\\%s", path, log->productName) != 0) return 0;
  for (int i = LOG_HEADING_RECORDS; i < log->count; ++i)
    if (std::strcmp(log->records[i].name, "CK") == 0 && EqualsNoCase(log->records[i].value, productKey)) return 1;
  return 0;
}

// The trusted folders of one plan, without trailing backslashes.
struct PlanFolders {
  char install[PLAN_TEXT_SIZE];
  char shell[PLAN_MAX_SHELL_FOLDERS][PLAN_TEXT_SIZE];
  int shellCount;
};

// Answers the length of the trusted folder path lies in (the installation folder, or below
// a shell folder), or 0 when it lies in none.
size_t FindTrustedFolder(const PlanFolders& folders, const char* path) {
  if (!PathIsPlain(path)) return 0;
  if (PathLiesInside(path, folders.install, 0)) return std::strlen(folders.install);
  for (int i = 0; i < folders.shellCount; ++i)
    if (PathLiesInside(path, folders.shell[i], 0)) return std::strlen(folders.shell[i]);
  return 0;
}

// Answers 1 when removing the folder at path would take a shell folder with it, or the installation folder.
int HoldsTrustedFolder(const PlanFolders& folders, const char* path) {
  if (PathLiesInside(folders.install, path, 0)) return 1;
  for (int i = 0; i < folders.shellCount; ++i)
    if (PathLiesInside(folders.shell[i], path, 1)) return 1;
  return 0;
}

int LevelCount(const char* path) {
  int levels = 0;
  for (; *path != '\0'; ++path) levels += *path == '\\';
  return levels;
}

int PlanFolderSetUp(PlanFolders* folders, const char* installDir, const char* const* shellFolders, int shellCount) {
  TextCopy(folders->install, installDir);
  folders->shellCount = 0;
  for (int i = 0; i < shellCount && folders->shellCount < PLAN_MAX_SHELL_FOLDERS; ++i) {
    char* shell = folders->shell[folders->shellCount];
    if (shellFolders[i] == nullptr || TextCopyN(shell, PLAN_TEXT_SIZE, shellFolders[i]) != 0) continue;
    size_t n = std::strlen(shell);
    if (n > 0 && shell[n - 1] == '\\') shell[n - 1] = '\0';
    // A drive root as a shell folder would open the whole drive.
    if (PathIsPlain(shell) && LevelCount(shell) >= 1) ++folders->shellCount;
  }
  return 0;
}

struct PlanBuilder {
  RemovalPlan* plan;
  const UninstallLog* log;
  PlanFolders folders;
};

void AddItem(PlanBuilder& b, int kind, const char* path, size_t rootLength) {
  b.plan->items[b.plan->count++] = PlanItem{kind, path, rootLength};
}

// Plans the undoing of one record; answers 0, or 1 when the record must refuse the log.
int PlanRecord(PlanBuilder& b, const LogRecord& r) {
  const char* product = b.log->productName;
  int created = r.third != nullptr && std::strcmp(r.third, "c") == 0;
  if (std::strcmp(r.name, "WF") == 0 || std::strcmp(r.name, "WL") == 0) {
    if (EqualsNoCase(r.value, b.plan->logPath)) return 0;  // removed last, below
    size_t root = FindTrustedFolder(b.folders, r.value);
    if (root == 0 || (r.name[1] == 'L' && !EndsWithNoCase(r.value, ".lnk"))) return 1;
    AddItem(b, PLAN_FILE, r.value, root);
  } else if (std::strcmp(r.name, "CD") == 0 && created) {
    if (!PathIsPlain(r.value)) return 1;
    // The installation folder goes last, after its log; folders above it and the shell
    // folders were there for others too and stay.
    if (HoldsTrustedFolder(b.folders, r.value) || EqualsNoCase(r.value, b.folders.install)) return 0;
    size_t root = FindTrustedFolder(b.folders, r.value);
    if (root == 0) return 1;
    AddItem(b, PLAN_FOLDER, r.value, root);
  } else if (std::strcmp(r.name, "CK") == 0 && created) {
    if (RegistryKeyIsProducts(r.value, product) || IsCompanyKey(r.value, b.log))
      AddItem(b, PLAN_KEY, r.value, 0);
    else if (RegistryTail(r.value) == nullptr || !IsSharedAncestorKey(RegistryTail(r.value)))
      return 1;
  } else if (std::strcmp(r.name, "WV") == 0 && created) {
    char key[PLAN_TEXT_SIZE];
    if (TextCopy(key, r.value) != 0) return 1;
    char* slash = std::strrchr(key, '\\');
    if (slash == nullptr || slash[1] == '\0') return 1;
    *slash = '\0';
    if (!RegistryKeyIsProducts(key, product)) return 1;
    AddItem(b, PLAN_VALUE, r.value, 0);
  } else if (std::strcmp(r.name, "WU") == 0 && created) {
    if (!RegistryKeyIsProducts(r.value, product)) return 1;
    AddItem(b, PLAN_DEFAULT_VALUE, r.value, 0);
  }
  // Everything else was there before the installation, or is no change: it stays.
  return 0;
}

}  // namespace

int PathIsPlain(const char* path) {
  if (path == nullptr) return 0;
  char drive = FoldCase(path[0]);
  if (drive < 'A' || drive > 'Z' || path[1] != ':' || path[2] != '\\') return 0;
  if (!LevelsArePlain(path, 3)) return 0;
  for (const char* p = path + 3; *p != '\0'; ++p) {
    if (std::strchr("/:*?\"<>|", *p) != nullptr) return 0;
    // Windows drops dots and spaces at a level's end, so "..", "." and "a." all end here.
    if ((*p == '.' || *p == ' ') && (p[1] == '\\' || p[1] == '\0')) return 0;
  }
  return 1;
}

int PathLiesInside(const char* path, const char* folder, int allowEqual) {
  const char* rest = SkipPrefixNoCase(path, folder);
  if (rest == nullptr || folder[0] == '\0') return 0;
  if (*rest == '\0') return allowEqual;
  return *rest == '\\' && rest[1] != '\0';
}

int RegistryKeyIsProducts(const char* key, const char* product) {
  const char* tail = RegistryTail(key);
  if (tail == nullptr || product == nullptr || product[0] == '\0') return 0;
  const char* software = SkipLevelNoCase(tail, "Software");
  if (software == nullptr || *software != '\\') return 0;
  const char* rest = nullptr;
  if ((rest = SkipPrefixNoCase(tail, kAppPathsKey)) != nullptr && *rest == '\\') {
    return SkipAnyLevel(rest + 1) != nullptr;  // App Paths\<program>, at or below
  }
  if ((rest = SkipPrefixNoCase(tail, kUninstallKey)) != nullptr && *rest == '\\') {
    return SkipLevelNoCase(rest + 1, product) != nullptr;  // Uninstall\<product>, at or below
  }
  if (IsSystemTree(software + 1)) return 0;
  const char* afterCompany = SkipAnyLevel(software + 1);  // Software\<company>\<product>, at or below
  return afterCompany != nullptr && *afterCompany == '\\' && SkipLevelNoCase(afterCompany + 1, product) != nullptr;
}

int PlanBuild(RemovalPlan* plan, const UninstallLog* log, const char* logPath, const char* const* shellFolders,
              int shellCount) {
  *plan = RemovalPlan{};
  if (TextCopy(plan->logPath, logPath) != 0 || !PathIsPlain(plan->logPath) || !EndsWithNoCase(plan->logPath, ".ryi") ||
      log == nullptr || log->productName == nullptr) {
    plan->refusedPath = plan->logPath;
    return PLAN_REFUSED;
  }
  TextCopy(plan->installDir, plan->logPath);
  *std::strrchr(plan->installDir, '\\') = '\0';
  // An installation folder at a drive's root would put the whole drive in reach.
  if (LevelCount(plan->installDir) < 1 || TextFormat(plan->uninstallKey, "HKLM\\%s\\%s", kUninstallKey,
                                                     log->productName) != 0) {
    plan->refusedPath = plan->logPath;
    return PLAN_REFUSED;
  }
  plan->items = static_cast<PlanItem*>(std::calloc(size_t(log->count) + 3, sizeof(PlanItem)));
  if (plan->items == nullptr) return PLAN_NO_MEMORY;
  PlanBuilder builder{plan, log, {}};
  PlanFolderSetUp(&builder.folders, plan->installDir, shellFolders, shellCount);
  for (int i = log->count - 1; i >= LOG_HEADING_RECORDS; --i) {
    if (PlanRecord(builder, log->records[i]) != 0) {
      plan->refusedPath = log->records[i].value;
      std::free(plan->items);
      plan->items = nullptr;
      plan->count = 0;
      return PLAN_REFUSED;
    }
  }
  size_t installLength = std::strlen(plan->installDir);
  AddItem(builder, PLAN_FILE, plan->logPath, installLength);
  if (!HoldsTrustedFolder(builder.folders, plan->installDir)) AddItem(builder, PLAN_FOLDER, plan->installDir, installLength);
  AddItem(builder, PLAN_UNINSTALL_ENTRY, plan->uninstallKey, 0);
  return PLAN_OK;
}

void PlanFree(RemovalPlan* plan) {
  std::free(plan->items);
  plan->items = nullptr;
  plan->count = 0;
}
