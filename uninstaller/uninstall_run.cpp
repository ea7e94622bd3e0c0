#include "uninstaller/uninstall_run.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "install/log_scrambler.h"
#include "system/content_digest.h"
#include "system/registry_path.h"
#include "system/special_folders.h"
#include "system/text_buffer.h"
#include "install/log_reader.h"
#include "uninstaller/removal_actions.h"
#include "uninstaller/removal_plan.h"
#include "uninstaller/uninstall_ui.h"

namespace {

// The folders shortcuts go to: the installer picks the common ones on the NT family and
// the per-user ones elsewhere, so both kinds are trusted.
const int kProgramsIds[PLAN_MAX_SHELL_FOLDERS] = {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS};
const int kDesktopIds[PLAN_MAX_SHELL_FOLDERS] = {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY};
// Folders of the system and of the users that no installation folder is, holds or removes.
const int kGuardedIds[] = {
    CSIDL_SYSTEM,          CSIDL_PROGRAM_FILES,     CSIDL_PROGRAM_FILESX86,   CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE,   CSIDL_PERSONAL,           CSIDL_COMMON_DOCUMENTS,
    CSIDL_APPDATA,         CSIDL_LOCAL_APPDATA,     CSIDL_COMMON_APPDATA,     CSIDL_STARTMENU,
    CSIDL_COMMON_STARTMENU, CSIDL_STARTUP,          CSIDL_COMMON_STARTUP,     CSIDL_ALTSTARTUP,
    CSIDL_COMMON_ALTSTARTUP, CSIDL_ADMINTOOLS,      CSIDL_COMMON_ADMINTOOLS,  CSIDL_MYMUSIC,
    CSIDL_MYPICTURES,      CSIDL_MYVIDEO,           CSIDL_FAVORITES,          CSIDL_COMMON_FAVORITES,
    CSIDL_SENDTO,          CSIDL_TEMPLATES,         CSIDL_COMMON_TEMPLATES,   CSIDL_FONTS,
    CSIDL_RECENT,          CSIDL_NETHOOD,           CSIDL_PRINTHOOD,          CSIDL_INTERNET_CACHE,
    CSIDL_COOKIES,         CSIDL_HISTORY,           CSIDL_COMMON_MUSIC,       CSIDL_COMMON_PICTURES,
    CSIDL_COMMON_VIDEO,    CSIDL_RESOURCES,
};
static_assert(sizeof kGuardedIds / sizeof kGuardedIds[0] <= PLAN_MAX_GUARDED, "room for every guarded folder");
constexpr int GUARDED_COUNT = sizeof kGuardedIds / sizeof kGuardedIds[0];

void ReadShellFolder(int csidl, char (&out)[PLAN_TEXT_SIZE]) {
  static_assert(PLAN_TEXT_SIZE == TEXT_SIZE, "the shell folders are read into the engine's text size");
  GetSpecialFolderPath(csidl, out);
}

// Reads a REG_SZ value of an HKLM key into out; answers 1 when it was there and fitted.
template <size_t N> int ReadMachineText(const char* keyPath, const char* name, char (&out)[N]) {
  HKEY key = nullptr;
  out[0] = '\0';
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0, size = N - 1;
  LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ || size >= N) {
    out[0] = '\0';
    return 0;
  }
  out[size] = '\0';
  return 1;
}

// What the system says about the installation of the log's product.
struct SystemFacts {
  char uninstallKey[PLAN_TEXT_SIZE];
  char command[1024];
  char digest[DIGEST_TEXT_SIZE + 1];
  char installDir[PLAN_TEXT_SIZE];
  char windowsDir[PLAN_TEXT_SIZE];
  char profilesDir[PLAN_TEXT_SIZE];
  char programs[PLAN_MAX_SHELL_FOLDERS][PLAN_TEXT_SIZE];
  char desktops[PLAN_MAX_SHELL_FOLDERS][PLAN_TEXT_SIZE];
  char guarded[GUARDED_COUNT][PLAN_TEXT_SIZE];
  char appPathsProgram[PLAN_TEXT_SIZE];
  PlanSystem plan;
};

// Reads the default value of the App Paths key the log names (the program it registers) into out.
void ReadAppPathsProgram(const UninstallLog* log, char (&out)[PLAN_TEXT_SIZE]) {
  char key[PLAN_TEXT_SIZE];
  out[0] = '\0';
  if (!PlanFindAppPathsKey(log, key) || FindRegistryRoot(key) != REGISTRY_HKLM) return;
  ReadMachineText(key + REGISTRY_PREFIX_LENGTH, "", out);
}

void ReadSystemFacts(SystemFacts* facts, const UninstallLog* log) {
  TextFormat(facts->uninstallKey, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s", log->productName);
  ReadMachineText(facts->uninstallKey, "UninstallString", facts->command);
  ReadMachineText(facts->uninstallKey, UNINSTALL_LOG_DIGEST_VALUE, facts->digest);
  ReadMachineText(facts->uninstallKey, UNINSTALL_LOCATION_VALUE, facts->installDir);
  PlanSystem& plan = facts->plan;
  plan = PlanSystem{};
  if (GetWindowsDirectoryA(facts->windowsDir, PLAN_TEXT_SIZE) >= PLAN_TEXT_SIZE) facts->windowsDir[0] = '\0';
  ReadShellFolder(CSIDL_PROFILE, facts->profilesDir);
  char* last = facts->profilesDir[0] != '\0' ? std::strrchr(facts->profilesDir, '\\') : nullptr;
  if (last != nullptr) *last = '\0';
  for (int i = 0; i < PLAN_MAX_SHELL_FOLDERS; ++i) {
    ReadShellFolder(kProgramsIds[i], facts->programs[i]);
    ReadShellFolder(kDesktopIds[i], facts->desktops[i]);
    plan.programs[i] = facts->programs[i];
    plan.desktops[i] = facts->desktops[i];
  }
  for (int i = 0; i < GUARDED_COUNT; ++i) {
    ReadShellFolder(kGuardedIds[i], facts->guarded[i]);
    plan.guarded[i] = facts->guarded[i];
  }
  ReadAppPathsProgram(log, facts->appPathsProgram);
  plan.appPathsProgram = facts->appPathsProgram;
  plan.installDir = facts->installDir;
  plan.windowsDir = facts->windowsDir;
  plan.profilesDir = facts->profilesDir;
}

int Refuse(const UninstallCommand* command, int reason, const char* path) {
  if (!command->silent) ShowUninstallRefusal(reason, path);
  return UNINSTALL_EXIT_REFUSED;
}

int RemovePlan(HINSTANCE instance, const UninstallCommand* command, const RemovalPlan* plan, const char* product) {
  RemovalReport report;
  if (RemovalReportInit(&report, plan) != 0) return UNINSTALL_EXIT_INCOMPLETE;
  HWND progress = command->silent ? nullptr : ShowRemovalProgress(instance, plan->count);
  for (int i = 0; i < plan->count; ++i) {
    StepRemovalProgress(progress, i, plan->items[i].path);
    RemovePlanItem(plan, &plan->items[i], &report);
  }
  StepRemovalProgress(progress, plan->count, "");
  CloseRemovalProgress(progress);
  if (!command->silent) ShowRemovalResult(product, &report);
  int result = report.keptCount != 0        ? UNINSTALL_EXIT_INCOMPLETE
               : report.scheduledCount != 0 ? UNINSTALL_EXIT_RESTART
                                            : UNINSTALL_EXIT_DONE;
  RemovalReportFree(&report);
  return result;
}

// Plans and, once the user agrees, removes what the log names; answers an exit code.
int UninstallFromLog(HINSTANCE instance, const UninstallCommand* command, const UninstallLog* log,
                     const char* logPath, const char* digest) {
  static SystemFacts facts;
  ReadSystemFacts(&facts, log);
  // Only a log that the product's own registration names is this installation's: a copy
  // planted elsewhere, or one naming another product, is not.
  if (!CommandNamesLog(facts.command, logPath)) return Refuse(command, REFUSAL_UNREGISTERED, logPath);
  // An installation that stored its log's digest removes nothing from a log changed or cut since.
  if (facts.digest[0] != '\0' && lstrcmpiA(facts.digest, digest) != 0) return Refuse(command, REFUSAL_CHANGED, logPath);
  RemovalPlan plan;
  int planned = PlanBuild(&plan, log, logPath, &facts.plan);
  int result = UNINSTALL_EXIT_REFUSED;
  if (planned == PLAN_REFUSED) {
    result = Refuse(command, REFUSAL_UNSAFE, plan.refusedPath ? plan.refusedPath : logPath);
  } else if (planned != PLAN_OK) {
    result = Refuse(command, REFUSAL_UNREADABLE, logPath);
  } else if (!command->silent && !AskRemoveProduct(log->productName)) {
    result = UNINSTALL_EXIT_CANCELLED;
  } else {
    result = RemovePlan(instance, command, &plan, log->productName);
  }
  PlanFree(&plan);
  return result;
}

}  // namespace

int RunUninstall(HINSTANCE instance, const UninstallCommand* command) {
  char logPath[PLAN_TEXT_SIZE] = "";
  DWORD length = GetFullPathNameA(command->logPath, sizeof logPath, logPath, nullptr);
  if (length == 0 || length >= sizeof logPath) return Refuse(command, REFUSAL_UNREADABLE, command->logPath);
  unsigned char* data = nullptr;
  size_t size = 0;
  int read = LogLoadFile(logPath, &data, &size);
  if (read != LOG_READ_OK) return Refuse(command, REFUSAL_UNREADABLE, logPath);
  // The digest is taken of the very bytes that are parsed.
  char digest[DIGEST_TEXT_SIZE];
  if (FormatContentDigest(data, size, digest) != 0) digest[0] = '\0';
  UninstallLog log;
  read = LogReadMemory(&log, data, size);
  std::free(data);
  if (read == LOG_READ_NO_MEMORY) return Refuse(command, REFUSAL_UNREADABLE, logPath);
  if (read != LOG_READ_OK) return Refuse(command, REFUSAL_NOT_A_LOG, logPath);
  // Shortcuts are read through the shell's link objects.
  int comReady = SUCCEEDED(CoInitialize(nullptr));
  int result = UninstallFromLog(instance, command, &log, logPath, digest);
  if (comReady) CoUninitialize();
  LogFree(&log);
  return result;
}
