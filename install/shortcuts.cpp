#include "install/shortcuts.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstring>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/file_copy.h"
#include "install/install_host.h"
#include "install/install_log.h"
#include "package/entry_name.h"
#include "package/package_reader.h"
#include "system/ascii_case.h"
#include "system/text_buffer.h"

// The shell link's class and interface ids, defined here: taking them from
// libuuid links its one object with every id of the SDK, some 40 KB.
static constexpr GUID SHELL_LINK_CLASS = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static constexpr GUID SHELL_LINK_A_INTERFACE = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static constexpr GUID PERSIST_FILE_INTERFACE = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr size_t LINK_PREFIX_LENGTH = 6;  // "^PROG\" and "^DESK\"

// Saves the link; a read-only link of that name is replaced, and left as it was when saving fails.
static int SaveShellLink(IShellLinkA* link, const char* linkPath) {
  IPersistFile* file = nullptr;
  if (FAILED(link->QueryInterface(PERSIST_FILE_INTERFACE, reinterpret_cast<void**>(&file)))) return 1;
  WCHAR widePath[TEXT_SIZE];
  int failed = MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, TEXT_SIZE) == 0;
  if (!failed) {
    DWORD attributes = GetFileAttributesA(linkPath);
    SetFileAttributesA(linkPath, FILE_ATTRIBUTE_NORMAL);
    failed = FAILED(file->Save(widePath, TRUE));
    if (failed && attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(linkPath, attributes);
  }
  file->Release();
  return failed;
}

int CreateShellLink(const char* linkPath, const char* target, const char* arguments, uint32_t options) {
  char folder[TEXT_SIZE];
  if (linkPath == nullptr || target == nullptr || arguments == nullptr || TextCopy(folder, linkPath) != 0) return 1;
  char* slash = std::strrchr(folder + 1, '\\');
  if (slash != nullptr) {
    slash[slash == folder + 2 ? 1 : 0] = '\0';  // a link right below a drive keeps the root's backslash
    // The folders made here are logged whatever the link's options say: the uninstaller removes them.
    if (CreateFolderPath(folder, 0) != 0) return 1;
  }
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(SHELL_LINK_CLASS, nullptr, CLSCTX_INPROC_SERVER, SHELL_LINK_A_INTERFACE,
                              reinterpret_cast<void**>(&link))))
    return 1;
  int failed = FAILED(link->SetPath(target)) || FAILED(link->SetArguments(arguments)) ||
               FAILED(link->SetShowCmd(SW_SHOW)) || SaveShellLink(link, linkPath) != 0;
  link->Release();
  if (failed) return 1;
  if ((options & OPT_NO_LOG) == 0) InstallLogAdd("WL", linkPath, "f", nullptr);
  return 0;
}

int MakeShortcut(int index) {
  const char* name = nullptr;
  if (PackageGetEntryInfo(index, &name, nullptr, nullptr, nullptr) != 0) return 1;
  char linkPath[TEXT_SIZE];
  if (std::strlen(name) < LINK_PREFIX_LENGTH) return 1;
  if (StartsWithIgnoringCase(name, "^PROG\\", LINK_PREFIX_LENGTH))
    TextCopy(linkPath, setup.startMenuGroup);
  else if (StartsWithIgnoringCase(name, "^DESK\\", LINK_PREFIX_LENGTH))
    TextCopy(linkPath, setup.desktopDir);
  else
    return 1;
  // The link stays inside its base folder, as files stay inside the installation folder.
  const char* below = name + LINK_PREFIX_LENGTH;
  if (!IsInstallNameSafe(below) || TextAppend(linkPath, below) != 0 || TextAppend(linkPath, ".lnk") != 0) return 1;
  uint32_t size = 0;
  const char* data = PackageGetValue(index, &size);
  if (data == nullptr) return 1;
  size_t length = strnlen(data, size);
  if (length == size) return 1;  // not NUL-terminated inside the entry
  const char* space = static_cast<const char*>(std::memchr(data, ' ', length));
  const char* arguments = space != nullptr ? space + 1 : data + length;
  size_t targetLength = space != nullptr ? size_t(space - data) : length;
  char target[TEXT_SIZE];
  if (TextCopy(target, setup.installDir) != 0) return 1;
  size_t dirLength = std::strlen(target);
  if (dirLength + targetLength >= TEXT_SIZE) return 1;
  std::memcpy(target + dirLength, data, targetLength);
  target[dirLength + targetLength] = '\0';
  return CreateShellLink(linkPath, target, arguments, 0);
}

int CreateShortcuts(uint32_t base, uint32_t total) {
  int group = ParseUnsigned(PackageGetValue(PackageFindEntry(setup.controlGroup, "?MakeLinks"), nullptr));
  if (group == -1) return SR_DONE;
  int count = PackageCountGroup(group);
  for (int i = 0; i < count; ++i) {
    if (MakeShortcut(PackageNthInGroup(group, i)) != 0) return SR_ERROR;
    GetInstallHost().moveProgress(INSTALL_PHASE_SETUP, base + uint32_t(i) + 1, total);
    if (setup.abortRequested) return SR_CANCEL;
  }
  return SR_DONE;
}
