#include "uninstaller/removal_plan.h"

#include <cstdlib>
#include <cstring>

#include "system/ascii_case.h"
#include "system/registry_path.h"
#include "system/text_buffer.h"

namespace {

const char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Trees below Software whose second level names system parts, not a company's products.
const char* const kSystemTrees[] = {"Microsoft", "Classes", "Policies", "Wow6432Node", "Clients", "RegisteredApplications"};

// Answers the text after prefix when text begins with it (ignoring case), else null.
const char* SkipPrefixNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (FoldAsciiCase(*text) != FoldAsciiCase(*prefix)) return nullptr;
  return text;
}

int EndsWithNoCase(const char* text, const char* tail) {
  size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && EqualsIgnoringCase(text + n - m, tail);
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
// Only the two roots an installation writes to count.
const char* RegistryTail(const char* path) {
  const int root = FindRegistryRoot(path);
  if (root != REGISTRY_HKLM && root != REGISTRY_HKCU) return nullptr;
  return LevelsArePlain(path, REGISTRY_PREFIX_LENGTH) ? path + REGISTRY_PREFIX_LENGTH : nullptr;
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
  if (EqualsIgnoringCase(tail, "Software")) return 1;
  static const char* const kWalkedKeys[] = {kAppPathsKey, kUninstallKey};
  for (const char* key : kWalkedKeys) {
    const char* rest = SkipPrefixNoCase(key, tail);
    if (rest != nullptr && (*rest == '\0' || *rest == '\\')) return 1;
  }
  return 0;
}

// Where a registry key lies among the keys an installation of the product writes.
constexpr int KEY_FOREIGN = 0;   // none of the product's
constexpr int KEY_COMPANY = 1;   // Software\<company>
constexpr int KEY_PRODUCT = 2;   // Software\<company>\<product>
constexpr int KEY_VERSION = 3;   // Software\<company>\<product>\<version>: the product key
constexpr int KEY_APP_PATH = 4;  // App Paths\<program>
constexpr int KEY_UNINSTALL = 5; // Uninstall\<product>

// Answers 1 when text is exactly one level (no backslash, not empty).
int IsOneLevel(const char* text) {
  const char* end = SkipAnyLevel(text);
  return end != nullptr && *end == '\0';
}

int ClassifyKey(const char* key, const char* product) {
  const char* tail = RegistryTail(key);
  if (tail == nullptr || product == nullptr || product[0] == '\0') return KEY_FOREIGN;
  const char* rest = nullptr;
  if ((rest = SkipPrefixNoCase(tail, kAppPathsKey)) != nullptr && *rest == '\\')
    return IsOneLevel(rest + 1) ? KEY_APP_PATH : KEY_FOREIGN;
  if ((rest = SkipPrefixNoCase(tail, kUninstallKey)) != nullptr && *rest == '\\')
    return EqualsIgnoringCase(rest + 1, product) ? KEY_UNINSTALL : KEY_FOREIGN;
  const char* software = SkipLevelNoCase(tail, "Software");
  if (software == nullptr || *software != '\\' || IsSystemTree(software + 1)) return KEY_FOREIGN;
  const char* afterCompany = SkipAnyLevel(software + 1);
  if (afterCompany == nullptr) return KEY_FOREIGN;
  if (*afterCompany == '\0') return KEY_COMPANY;
  const char* afterProduct = SkipLevelNoCase(afterCompany + 1, product);
  if (afterProduct == nullptr) return KEY_FOREIGN;
  if (*afterProduct == '\0') return KEY_PRODUCT;
  return IsOneLevel(afterProduct + 1) ? KEY_VERSION : KEY_FOREIGN;
}

// Answers 1 for a company key Software\<company> that holds a key of the product's in this log.
int IsCompanyKey(const char* path, const UninstallLog* log) {
  if (ClassifyKey(path, log->productName) != KEY_COMPANY) return 0;
  char productKey[PLAN_TEXT_SIZE];
  if (TextFormat(productKey, "%s\\%s", path, log->productName) != 0) return 0;
  for (int i = LOG_HEADING_RECORDS; i < log->count; ++i)
    if (std::strcmp(log->records[i].name, "CK") == 0 && EqualsIgnoringCase(log->records[i].value, productKey)) return 1;
  return 0;
}

// The trusted folders of one plan, without trailing backslashes.
struct PlanFolders {
  char install[PLAN_TEXT_SIZE];
  char programs[PLAN_MAX_SHELL_FOLDERS][PLAN_TEXT_SIZE];
  char desktops[PLAN_MAX_SHELL_FOLDERS][PLAN_TEXT_SIZE];
  char guarded[PLAN_MAX_GUARDED + PLAN_MAX_SHELL_FOLDERS * 2 + 1][PLAN_TEXT_SIZE];
  char windows[PLAN_TEXT_SIZE];
  char profiles[PLAN_TEXT_SIZE];
  int programCount, desktopCount, guardedCount;
};

int LevelCount(const char* path) {
  int levels = 0;
  for (; *path != '\0'; ++path) levels += *path == '\\';
  return levels;
}

// Copies a folder given by the system without its trailing backslash; answers 1 when it is
// a plain path below a drive root (a drive root as a trusted folder would open the whole drive).
int TakeFolder(char (&out)[PLAN_TEXT_SIZE], const char* folder) {
  out[0] = '\0';
  if (folder == nullptr || TextCopy(out, folder) != 0) return 0;
  size_t n = std::strlen(out);
  if (n > 0 && out[n - 1] == '\\') out[n - 1] = '\0';
  if (PathIsPlain(out) && LevelCount(out) >= 1) return 1;
  out[0] = '\0';
  return 0;
}

void PlanFolderSetUp(PlanFolders* f, const PlanSystem* system) {
  f->programCount = f->desktopCount = f->guardedCount = 0;
  for (int i = 0; i < PLAN_MAX_SHELL_FOLDERS; ++i) {
    if (TakeFolder(f->programs[f->programCount], system->programs[i])) {
      TextCopy(f->guarded[f->guardedCount++], f->programs[f->programCount++]);
    }
    if (TakeFolder(f->desktops[f->desktopCount], system->desktops[i])) {
      TextCopy(f->guarded[f->guardedCount++], f->desktops[f->desktopCount++]);
    }
  }
  for (const char* folder : system->guarded)
    if (TakeFolder(f->guarded[f->guardedCount], folder)) ++f->guardedCount;
  if (TakeFolder(f->windows, system->windowsDir)) TextCopy(f->guarded[f->guardedCount++], f->windows);
  TakeFolder(f->profiles, system->profilesDir);
}

// Answers the length of the first folder of the list that path lies below, or 0.
size_t FindFolderBelow(const char (*folders)[PLAN_TEXT_SIZE], int count, const char* path) {
  for (int i = 0; i < count; ++i)
    if (PathLiesInside(path, folders[i], 0)) return std::strlen(folders[i]);
  return 0;
}

// Answers 1 when removing the folder at path would take a guarded folder with it.
int HoldsGuardedFolder(const PlanFolders& f, const char* path) {
  for (int i = 0; i < f.guardedCount; ++i)
    if (PathLiesInside(f.guarded[i], path, 1)) return 1;
  return 0;
}

// Answers 1 when folder may be an installation folder: below a drive root, outside the
// Windows folder, no user profile, and holding no guarded folder.
int IsInstallationFolder(const PlanFolders& f, const char* folder) {
  if (!PathIsPlain(folder) || LevelCount(folder) < 1) return 0;
  if (f.windows[0] != '\0' && PathLiesInside(folder, f.windows, 1)) return 0;
  if (HoldsGuardedFolder(f, folder)) return 0;
  if (f.profiles[0] != '\0') {
    if (PathLiesInside(f.profiles, folder, 1)) return 0;
    const char* rest = SkipPrefixNoCase(folder, f.profiles);
    if (rest != nullptr && *rest == '\\' && IsOneLevel(rest + 1)) return 0;
  }
  return 1;
}

struct PlanBuilder {
  RemovalPlan* plan;
  const UninstallLog* log;
  const PlanSystem* system;
  PlanFolders folders;
  char appPathsKey[PLAN_TEXT_SIZE];
};

void AddItem(PlanBuilder& b, int kind, const char* path, size_t rootLength) {
  b.plan->items[b.plan->count++] = PlanItem{kind, path, rootLength};
}

int HasStatus(const LogRecord& r, const char* statuses) {
  return r.third != nullptr && r.third[0] != '\0' && r.third[1] == '\0' && std::strchr(statuses, r.third[0]) != nullptr;
}

// A file the installation wrote: only inside the installation folder.
int PlanFileRecord(PlanBuilder& b, const LogRecord& r) {
  // Any other status than a written one ("e" among them) means the file was there before.
  if (!HasStatus(r, "curo") || EqualsIgnoringCase(r.value, b.plan->logPath)) return 0;  // the log goes last, below
  if (!PathIsPlain(r.value) || !PathLiesInside(r.value, b.folders.install, 0)) return 1;
  AddItem(b, PLAN_FILE, r.value, std::strlen(b.folders.install));
  return 0;
}

// A shortcut: only a ".lnk" file in a Programs or desktop folder.
int PlanLinkRecord(PlanBuilder& b, const LogRecord& r) {
  if (!HasStatus(r, "f")) return 0;
  if (!PathIsPlain(r.value) || !EndsWithNoCase(r.value, ".lnk")) return 1;
  size_t root = FindFolderBelow(b.folders.programs, b.folders.programCount, r.value);
  if (root == 0) root = FindFolderBelow(b.folders.desktops, b.folders.desktopCount, r.value);
  if (root == 0) return 1;
  AddItem(b, PLAN_LINK, r.value, root);
  return 0;
}

// A folder the installation created: below the installation folder or a Programs folder.
int PlanFolderRecord(PlanBuilder& b, const LogRecord& r) {
  if (!HasStatus(r, "c")) return 0;
  if (!PathIsPlain(r.value)) return 1;
  // The installation folder goes last, after its log; folders above it and above the shell
  // folders were there for others too and stay.
  const PlanFolders& f = b.folders;
  if (PathLiesInside(f.install, r.value, 1)) return 0;
  for (int i = 0; i < f.programCount; ++i)
    if (PathLiesInside(f.programs[i], r.value, 1)) return 0;
  for (int i = 0; i < f.desktopCount; ++i)
    if (PathLiesInside(f.desktops[i], r.value, 1)) return 0;
  size_t root = PathLiesInside(r.value, f.install, 0) ? std::strlen(f.install) : 0;
  if (root == 0) root = FindFolderBelow(f.programs, f.programCount, r.value);
  if (root == 0) return FindFolderBelow(f.desktops, f.desktopCount, r.value) == 0;  // desktop folders stay
  // A shell folder such as StartUp, though made by this installation, is the system's now.
  if (!HoldsGuardedFolder(f, r.value)) AddItem(b, PLAN_FOLDER, r.value, root);
  return 0;
}

// Answers 1 when the App Paths key is the one this log names, and the registry confirms that it
// still registers a program of this installation (another product may have taken the name since).
int PlanAppPathsKey(PlanBuilder& b, const char* key) {
  const char* program = b.system->appPathsProgram;
  return EqualsIgnoringCase(key, b.appPathsKey) && program != nullptr && PathIsPlain(program) &&
         PathLiesInside(program, b.folders.install, 0);
}

int PlanKeyRecord(PlanBuilder& b, const LogRecord& r) {
  if (!HasStatus(r, "c")) return 0;
  int kind = ClassifyKey(r.value, b.log->productName);
  if (kind == KEY_FOREIGN) {
    const char* tail = RegistryTail(r.value);
    return tail == nullptr || !IsSharedAncestorKey(tail);
  }
  // A company key only on the way to this product's key; any other is another company's.
  if (kind == KEY_COMPANY && !IsCompanyKey(r.value, b.log)) return 1;
  if (kind == KEY_APP_PATH && !PlanAppPathsKey(b, r.value)) return 0;
  // The Uninstall entry goes as a whole, last, and only while it names this log.
  if (kind != KEY_UNINSTALL) AddItem(b, PLAN_KEY, r.value, 0);
  return 0;
}

// A value (named, or the default value for isDefault) at one of the product's own keys.
int PlanValueRecord(PlanBuilder& b, const LogRecord& r, int isDefault) {
  if (!HasStatus(r, "c")) return 0;
  char key[PLAN_TEXT_SIZE];
  if (TextCopy(key, r.value) != 0) return 1;
  if (!isDefault) {
    char* slash = std::strrchr(key, '\\');
    if (slash == nullptr || slash[1] == '\0') return 1;
    *slash = '\0';
  }
  int kind = ClassifyKey(key, b.log->productName);
  if (kind != KEY_VERSION && kind != KEY_APP_PATH && kind != KEY_UNINSTALL) return 1;
  if (kind == KEY_APP_PATH && !PlanAppPathsKey(b, key)) return 0;
  if (kind != KEY_UNINSTALL) AddItem(b, isDefault ? PLAN_DEFAULT_VALUE : PLAN_VALUE, r.value, 0);
  return 0;
}

// Plans the undoing of one record; answers 0, or 1 when the record must refuse the log.
int PlanRecord(PlanBuilder& b, const LogRecord& r) {
  if (std::strcmp(r.name, "WF") == 0) return PlanFileRecord(b, r);
  if (std::strcmp(r.name, "WL") == 0) return PlanLinkRecord(b, r);
  if (std::strcmp(r.name, "CD") == 0) return PlanFolderRecord(b, r);
  if (std::strcmp(r.name, "CK") == 0) return PlanKeyRecord(b, r);
  if (std::strcmp(r.name, "WV") == 0) return PlanValueRecord(b, r, 0);
  if (std::strcmp(r.name, "WU") == 0) return PlanValueRecord(b, r, 1);
  // Everything else was there before the installation, or is no change: it stays.
  return 0;
}

// Copies the App Paths key that the log's records name into found (empty for none); answers
// the first record that names a second one, which no installation writes, or null.
const char* FindAppPathsRecord(const UninstallLog* log, char (&found)[PLAN_TEXT_SIZE]) {
  found[0] = '\0';
  // From the end, as the plan walks, so that the odd one out is the record reported.
  for (int i = log->count - 1; i >= LOG_HEADING_RECORDS; --i) {
    const LogRecord& r = log->records[i];
    char key[PLAN_TEXT_SIZE];
    int isValue = std::strcmp(r.name, "WV") == 0;
    if (!isValue && std::strcmp(r.name, "CK") != 0 && std::strcmp(r.name, "WU") != 0) continue;
    if (TextCopy(key, r.value) != 0) continue;
    char* slash = isValue ? std::strrchr(key, '\\') : nullptr;
    if (slash != nullptr) *slash = '\0';
    if (ClassifyKey(key, log->productName) != KEY_APP_PATH) continue;
    if (found[0] == '\0') TextCopy(found, key);
    if (!EqualsIgnoringCase(found, key)) return r.value;
  }
  return nullptr;
}

int Refuse(RemovalPlan* plan, const char* path) {
  std::free(plan->items);
  plan->items = nullptr;
  plan->count = 0;
  plan->refusedPath = path;
  return PLAN_REFUSED;
}

}  // namespace

int PathIsPlain(const char* path) {
  if (path == nullptr) return 0;
  char drive = FoldAsciiCase(path[0]);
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

int RegistryKeyIsProducts(const char* key, const char* product) { return ClassifyKey(key, product) != KEY_FOREIGN; }

int PlanFindAppPathsKey(const UninstallLog* log, char (&key)[PLAN_TEXT_SIZE]) {
  if (FindAppPathsRecord(log, key) == nullptr) return key[0] != '\0';
  key[0] = '\0';
  return 0;
}

int CommandNamesLog(const char* command, const char* logPath) {
  char quoted[PLAN_TEXT_SIZE + 3];
  if (command == nullptr || logPath == nullptr || logPath[0] == '\0') return 0;
  if (TextFormat(quoted, " \"%s\"", logPath) != 0) return 0;
  // The log is the command's last argument, after the uninstaller's own path.
  return EndsWithNoCase(command, quoted);
}

int PlanBuild(RemovalPlan* plan, const UninstallLog* log, const char* logPath, const PlanSystem* system) {
  *plan = RemovalPlan{};
  plan->refusedPath = plan->logPath;
  if (TextCopy(plan->logPath, logPath) != 0 || !PathIsPlain(plan->logPath) || !EndsWithNoCase(plan->logPath, ".ryi") ||
      log == nullptr || log->productName == nullptr || system == nullptr)
    return PLAN_REFUSED;
  PlanBuilder builder{plan, log, system, {}, ""};
  PlanFolderSetUp(&builder.folders, system);
  if (system->installDir != nullptr && system->installDir[0] != '\0') {
    TextCopy(plan->installDir, system->installDir);
    size_t n = std::strlen(plan->installDir);
    if (n > 0 && plan->installDir[n - 1] == '\\') plan->installDir[n - 1] = '\0';
  } else {
    TextCopy(plan->installDir, plan->logPath);
    *std::strrchr(plan->installDir, '\\') = '\0';
  }
  TextCopy(builder.folders.install, plan->installDir);
  // A drive root, the Windows folder, Program Files or a profile as the installation
  // folder would put what others keep there in reach.
  if (!IsInstallationFolder(builder.folders, plan->installDir)) {
    plan->refusedPath = plan->installDir;
    return PLAN_REFUSED;
  }
  if (!PathLiesInside(plan->logPath, plan->installDir, 0) ||
      TextFormat(plan->uninstallKey, "HKLM\\%s\\%s", kUninstallKey, log->productName) != 0)
    return PLAN_REFUSED;
  const char* second = FindAppPathsRecord(log, builder.appPathsKey);
  if (second != nullptr) return Refuse(plan, second);
  plan->items = static_cast<PlanItem*>(std::calloc(size_t(log->count) + 3, sizeof(PlanItem)));
  if (plan->items == nullptr) return PLAN_NO_MEMORY;
  for (int i = log->count - 1; i >= LOG_HEADING_RECORDS; --i) {
    if (PlanRecord(builder, log->records[i]) != 0) return Refuse(plan, log->records[i].value);
  }
  plan->refusedPath = nullptr;
  size_t installLength = std::strlen(plan->installDir);
  AddItem(builder, PLAN_FILE, plan->logPath, installLength);
  AddItem(builder, PLAN_FOLDER, plan->installDir, installLength);
  AddItem(builder, PLAN_UNINSTALL_ENTRY, plan->uninstallKey, 0);
  return PLAN_OK;
}

void PlanFree(RemovalPlan* plan) {
  std::free(plan->items);
  plan->items = nullptr;
  plan->count = 0;
}
