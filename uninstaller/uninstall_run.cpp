#include "uninstaller/uninstall_run.h"

#include <shlobj.h>

#include "system/special_folders.h"
#include "system/text_buffer.h"
#include "install/log_reader.h"
#include "uninstaller/removal_actions.h"
#include "uninstaller/removal_plan.h"
#include "uninstaller/uninstall_ui.h"

namespace {

// The folders shortcuts go to: the installer picks the common ones on the NT family and
// the per-user ones elsewhere, so both kinds are trusted.
const int kShellFolderIds[PLAN_MAX_SHELL_FOLDERS] = {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS,
                                                     CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY};

int ReadShellFolders(char (&folders)[PLAN_MAX_SHELL_FOLDERS][PLAN_TEXT_SIZE]) {
  static_assert(PLAN_TEXT_SIZE == TEXT_SIZE, "the shell folders are read into the engine's text size");
  for (int i = 0; i < PLAN_MAX_SHELL_FOLDERS; ++i) GetSpecialFolderPath(kShellFolderIds[i], folders[i]);
  return PLAN_MAX_SHELL_FOLDERS;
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

}  // namespace

int RunUninstall(HINSTANCE instance, const UninstallCommand* command) {
  char logPath[PLAN_TEXT_SIZE] = "";
  DWORD length = GetFullPathNameA(command->logPath, sizeof logPath, logPath, nullptr);
  if (length == 0 || length >= sizeof logPath) return Refuse(command, REFUSAL_UNREADABLE, command->logPath);
  UninstallLog log;
  int read = LogReadFile(&log, logPath);
  if (read == LOG_READ_MISSING || read == LOG_READ_NO_MEMORY) return Refuse(command, REFUSAL_UNREADABLE, logPath);
  if (read != LOG_READ_OK) return Refuse(command, REFUSAL_NOT_A_LOG, logPath);

  char shellFolders[PLAN_MAX_SHELL_FOLDERS][PLAN_TEXT_SIZE];
  const char* shellPointers[PLAN_MAX_SHELL_FOLDERS];
  int shellCount = ReadShellFolders(shellFolders);
  for (int i = 0; i < shellCount; ++i) shellPointers[i] = shellFolders[i];
  RemovalPlan plan;
  int planned = PlanBuild(&plan, &log, logPath, shellPointers, shellCount);
  int result = UNINSTALL_EXIT_REFUSED;
  if (planned == PLAN_REFUSED) {
    result = Refuse(command, REFUSAL_UNSAFE, plan.refusedPath ? plan.refusedPath : logPath);
  } else if (planned != PLAN_OK) {
    result = Refuse(command, REFUSAL_UNREADABLE, logPath);
  } else if (!command->silent && !AskRemoveProduct(log.productName)) {
    result = UNINSTALL_EXIT_CANCELLED;
  } else {
    result = RemovePlan(instance, command, &plan, log.productName);
  }
  PlanFree(&plan);
  LogFree(&log);
  return result;
}
