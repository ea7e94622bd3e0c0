#include "install/registration.h"

#include <windows.h>

#include <cstring>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/file_copy.h"
#include "install/install_host.h"
#include "install/install_log.h"
#include "install/log_scrambler.h"
#include "package/package_reader.h"
#include "system/content_digest.h"
#include "system/format_text.h"
#include "system/registry.h"
#include "system/text_buffer.h"

constexpr char PRODUCT_KEY_FORMAT[] = "HKLM\\Software\\%s\\%s\\%s";
constexpr char APP_PATHS_KEY_FORMAT[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s";
constexpr char UNINSTALL_KEY_FORMAT[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s";
constexpr char RUN_ONCE_VALUE_FORMAT[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\%s";
constexpr char UNINSTALL_STRING_FORMAT[] = "\"%s\" \"%s\"";
constexpr char RUN_ONCE_COMMAND_FORMAT[] = "\"%s\" \"/RUN=%s\" \"/ARG=%s\" \"/DESC=%s\"";
constexpr uint32_t UNINSTALLER_COPY_OPTIONS = OPT_NO_LOG | OPT_KEEP_NEWER;
constexpr uint32_t RUN_ONCE_OPTIONS = OPT_NO_LOG | OPT_REPLACE_NEWER;
constexpr uint32_t REGISTER_STEPS = 4;

static void ShowRegisterStep(uint32_t base, uint32_t total, uint32_t step) {
  GetInstallHost().moveProgress(INSTALL_PHASE_SETUP, base + step, total);
}

// Every registry change of the registration goes into the install log.
static void LogRegistryChange(const char* kind, const char* path, const char* status) {
  InstallLogAdd(kind, path, status, nullptr);
}

// The main executable's full path; answers 1 when it does not fit (a cut path would register a wrong program).
static int FormatMainExePath(char (&out)[TEXT_SIZE]) {
  return TextCopy(out, setup.installDir) | TextAppend(out, setup.mainExeName);
}

// The uninstaller's path in the Windows folder; answers 1 when it does not fit.
static int FormatUninstallerPath(char (&out)[TEXT_SIZE]) {
  if (GetWindowsDirectoryA(out, TEXT_SIZE) == 0 || !TextFits(TEXT_SIZE, out)) return 1;
  AppendBackslash(out);
  return TextAppend(out, UNINSTALLER_NAME);
}

static int RegisterProductKey() {
  char key[TEXT_SIZE];
  if (TextFormat(key, PRODUCT_KEY_FORMAT, setup.companyName, setup.productName, setup.versionText) != 0) return 1;
  return CreateRegistryKey(key, nullptr, 0, LogRegistryChange);
}

static int RegisterAppPath() {
  char key[TEXT_SIZE], exePath[TEXT_SIZE], valuePath[TEXT_SIZE];
  const char* exeName = setup.mainExeName + FindLastPathPart(setup.mainExeName);
  // Without a file name the App Paths key itself would be given the product's values.
  if (exeName[0] == '\0' || exeName[std::strlen(exeName) - 1] == '\\') return 1;
  if (TextFormat(key, APP_PATHS_KEY_FORMAT, exeName) != 0 ||
      FormatMainExePath(exePath) != 0 || TextFormat(valuePath, "%s\\path", key) != 0)
    return 1;
  if (CreateRegistryKey(key, exePath, 0, LogRegistryChange) != 0) return 1;
  int part = FindLastPathPart(exePath);
  if (part > 0) exePath[part - 1] = '\0';
  return SetRegistryValue(valuePath, exePath, 0, LogRegistryChange);
}

static int RegisterUninstallEntry() {
  char key[TEXT_SIZE], namePath[TEXT_SIZE], stringPath[TEXT_SIZE], displayName[TEXT_SIZE];
  char uninstaller[TEXT_SIZE], uninstallString[LONG_TEXT_SIZE];
  if (TextFormat(key, UNINSTALL_KEY_FORMAT, setup.productName) != 0 ||
      TextFormat(namePath, "%s\\DisplayName", key) != 0 || TextFormat(stringPath, "%s\\UninstallString", key) != 0 ||
      TextFormat(displayName, "%s %s", setup.productName, setup.versionText) != 0 ||
      FormatUninstallerPath(uninstaller) != 0 ||
      TextFormat(uninstallString, UNINSTALL_STRING_FORMAT, uninstaller, setup.installLogPath) != 0)
    return 1;
  if (CreateRegistryKey(key, nullptr, 0, LogRegistryChange) != 0) return 1;
  if (SetRegistryValue(namePath, displayName, 0, LogRegistryChange) != 0) return 1;
  return SetRegistryValue(stringPath, uninstallString, 0, LogRegistryChange);
}

static int CopyUninstaller() {
  char windowsDir[TEXT_SIZE];
  if (GetWindowsDirectoryA(windowsDir, TEXT_SIZE) == 0 || !TextFits(TEXT_SIZE, windowsDir)) return 1;
  int index = PackageFindEntry(setup.controlGroup, UNINSTALLER_NAME);
  if (index < 0) return 1;
  // A newer uninstaller already there (from a later product) stays, without a prompt.
  return CopyPackageFile(setup.hPageDlg, index, windowsDir, UNINSTALLER_COPY_OPTIONS) == -1 ? 1 : 0;
}

int RegisterProduct(uint32_t progressBase, uint32_t progressTotal) {
  int (*const steps[REGISTER_STEPS])() = {RegisterProductKey, RegisterAppPath, RegisterUninstallEntry,
                                           CopyUninstaller};
  for (uint32_t step = 0; step < REGISTER_STEPS; ++step) {
    if (steps[step]() != 0) return SR_ERROR;
    ShowRegisterStep(progressBase, progressTotal, step + 1);
  }
  return SR_DONE;
}

// Answers 1 when the Uninstall entry at key (without its root) runs the uninstaller on this installation's log.
static int UninstallEntryNamesLog(const char* key, const char* uninstaller) {
  char expected[LONG_TEXT_SIZE], command[LONG_TEXT_SIZE];
  HKEY opened = nullptr;
  if (TextFormat(expected, UNINSTALL_STRING_FORMAT, uninstaller, setup.installLogPath) != 0) return 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return 0;
  DWORD type = 0, size = sizeof command - 1;
  LONG read = RegQueryValueExA(opened, "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(command), &size);
  RegCloseKey(opened);
  if (read != ERROR_SUCCESS || type != REG_SZ || size >= sizeof command) return 0;
  command[size] = '\0';
  return lstrcmpiA(command, expected) == 0;
}

int RegisterInstallLogDigest() {
  char key[TEXT_SIZE], digestPath[TEXT_SIZE], locationPath[TEXT_SIZE], uninstaller[TEXT_SIZE];
  char digest[DIGEST_TEXT_SIZE], location[TEXT_SIZE];
  if (installLog.text == nullptr || TextFormat(key, UNINSTALL_KEY_FORMAT, setup.productName) != 0 ||
      FormatUninstallerPath(uninstaller) != 0)
    return 1;
  // A script that registers the product its own way, or not at all, gets no entry made here.
  if (!UninstallEntryNamesLog(key + REGISTRY_PREFIX_LENGTH, uninstaller)) return 0;
  if (TextFormat(digestPath, "%s\\%s", key, UNINSTALL_LOG_DIGEST_VALUE) != 0 ||
      TextFormat(locationPath, "%s\\%s", key, UNINSTALL_LOCATION_VALUE) != 0 || TextCopy(location, setup.installDir) != 0)
    return 1;
  size_t n = std::strlen(location);
  if (n > 3 && location[n - 1] == '\\') location[n - 1] = '\0';
  if (FormatContentDigest(installLog.text, size_t(installLog.length), digest) != 0) return 1;
  // The folder first: an entry with a digest but no folder would fall back to the log's folder.
  if (SetRegistryValue(locationPath, location, OPT_NO_LOG, nullptr) != 0) return 1;
  return SetRegistryValue(digestPath, digest, OPT_NO_LOG, nullptr);
}

int RegisterRunOnce(const char* program, const char* arguments, const char* description) {
  char defaultProgram[TEXT_SIZE], uninstaller[TEXT_SIZE], valuePath[TEXT_SIZE], command[LONG_TEXT_SIZE];
  if (program == nullptr) {
    if (FormatMainExePath(defaultProgram) != 0) return 1;
    program = defaultProgram;
  }
  if (arguments == nullptr) arguments = "";
  if (description == nullptr) description = setup.productName;
  if (FormatUninstallerPath(uninstaller) != 0 || TextFormat(valuePath, RUN_ONCE_VALUE_FORMAT, description) != 0 ||
      TextFormat(command, RUN_ONCE_COMMAND_FORMAT, uninstaller, program, arguments, description) != 0)
    return 1;
  return SetRegistryValue(valuePath, command, RUN_ONCE_OPTIONS, LogRegistryChange);
}
