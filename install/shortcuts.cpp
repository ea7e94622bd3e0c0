#include "install/shortcuts.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/file_copy.h"
#include "install/install_host.h"
#include "install/install_log.h"
#include "package/entry_name.h"
#include "package/package_reader.h"
#include "system/ascii_case.h"
#include "system/helper_threads.h"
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

// A link's folder, with all missing parents, each new one logged whatever the link's options say:
// the uninstaller removes them. Answers 0, or 1 when it cannot be made.
static int MakeLinkFolder(const char* linkPath) {
  char folder[TEXT_SIZE];
  if (TextCopy(folder, linkPath) != 0) return 1;
  char* slash = std::strrchr(folder + 1, '\\');
  if (slash == nullptr) return 0;
  slash[slash == folder + 2 ? 1 : 0] = '\0';  // a link right below a drive keeps the root's backslash
  return CreateFolderPath(folder, 0);
}

// Writes the link file itself; answers 0, or 1 on failure.
static int WriteLinkFile(const char* linkPath, const char* target, const char* arguments) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(SHELL_LINK_CLASS, nullptr, CLSCTX_INPROC_SERVER, SHELL_LINK_A_INTERFACE,
                              reinterpret_cast<void**>(&link))))
    return 1;
  int failed = FAILED(link->SetPath(target)) || FAILED(link->SetArguments(arguments)) ||
               FAILED(link->SetShowCmd(SW_SHOW)) || SaveShellLink(link, linkPath) != 0;
  link->Release();
  return failed;
}

int CreateShellLink(const char* linkPath, const char* target, const char* arguments, uint32_t options) {
  if (linkPath == nullptr || target == nullptr || arguments == nullptr) return 1;
  if (MakeLinkFolder(linkPath) != 0 || WriteLinkFile(linkPath, target, arguments) != 0) return 1;
  if ((options & OPT_NO_LOG) == 0) InstallLogAdd("WL", linkPath, "f", nullptr);
  return 0;
}

// One shortcut entry's link, as its texts say.
struct PendingLink {
  char path[TEXT_SIZE];
  char target[TEXT_SIZE];
  const char* arguments;  // in the package
  int failed;
};

// Reads one shortcut entry into link; answers 0, or 1 when the entry cannot be a link.
static int ReadShortcutEntry(int index, PendingLink* link) {
  const char* name = nullptr;
  if (PackageGetEntryInfo(index, &name, nullptr, nullptr, nullptr) != 0) return 1;
  if (std::strlen(name) < LINK_PREFIX_LENGTH) return 1;
  if (StartsWithIgnoringCase(name, "^PROG\\", LINK_PREFIX_LENGTH))
    TextCopy(link->path, setup.startMenuGroup);
  else if (StartsWithIgnoringCase(name, "^DESK\\", LINK_PREFIX_LENGTH))
    TextCopy(link->path, setup.desktopDir);
  else
    return 1;
  // The link stays inside its base folder, as files stay inside the installation folder.
  const char* below = name + LINK_PREFIX_LENGTH;
  if (!IsInstallNameSafe(below) || TextAppend(link->path, below) != 0 || TextAppend(link->path, ".lnk") != 0) return 1;
  uint32_t size = 0;
  const char* data = PackageGetValue(index, &size);
  if (data == nullptr) return 1;
  size_t length = strnlen(data, size);
  if (length == size) return 1;  // not NUL-terminated inside the entry
  const char* space = static_cast<const char*>(std::memchr(data, ' ', length));
  link->arguments = space != nullptr ? space + 1 : data + length;
  size_t targetLength = space != nullptr ? size_t(space - data) : length;
  if (TextCopy(link->target, setup.installDir) != 0) return 1;
  size_t dirLength = std::strlen(link->target);
  if (dirLength + targetLength >= TEXT_SIZE) return 1;
  std::memcpy(link->target + dirLength, data, targetLength);
  link->target[dirLength + targetLength] = '\0';
  return 0;
}

int MakeShortcut(int index) {
  PendingLink link;
  if (ReadShortcutEntry(index, &link) != 0) return 1;
  return CreateShellLink(link.path, link.target, link.arguments, 0);
}

// The links of one batch, written side by side: a save waits on the shell (under Wine, on
// a process it starts for every link), so a batch takes about as long as its slowest link.
static_assert(SHORTCUT_BATCH - 1 <= HELPER_THREADS_MAX, "a helper for every link of a batch but one");
static struct {
  PendingLink links[SHORTCUT_BATCH];
  int count;
  std::atomic<int> next;
} batch;

static unsigned __stdcall WriteBatchLinks(void*) {
  // Every thread makes its link objects in an apartment of its own; on the install worker,
  // whose apartment is made already, this only counts one more use of it.
  HRESULT com = CoInitialize(nullptr);
  for (int i; (i = batch.next++) < batch.count;) {
    PendingLink& link = batch.links[i];
    link.failed = WriteLinkFile(link.path, link.target, link.arguments);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

// Reads up to SHORTCUT_BATCH entries of group from first into the batch, makes their folders and
// logs them in the order of the entries; answers 0, or 1 when an entry stopped the batch early.
static int PrepareBatch(int group, int first, int count) {
  batch.count = 0;
  batch.next = 0;
  for (int i = first; i < count && batch.count < SHORTCUT_BATCH; ++i) {
    PendingLink& link = batch.links[batch.count];
    if (ReadShortcutEntry(PackageNthInGroup(group, i), &link) != 0 || MakeLinkFolder(link.path) != 0) return 1;
    // Logged before it is written, so that its record comes before the next link's folders;
    // a link that then fails fails the step, and a failed installation writes no log.
    InstallLogAdd("WL", link.path, "f", nullptr);
    ++batch.count;
  }
  return 0;
}

int CreateShortcuts(uint32_t base, uint32_t total) {
  int group = ParseUnsigned(PackageGetValue(PackageFindEntry(setup.controlGroup, "?MakeLinks"), nullptr));
  if (group == -1) return SR_DONE;
  int count = PackageCountGroup(group);
  for (int done = 0; done < count;) {
    int stopped = PrepareBatch(group, done, count);
    HelperThreads helpers;
    StartHelperThreads(&helpers, batch.count - 1, WriteBatchLinks, nullptr);
    WriteBatchLinks(nullptr);
    JoinHelperThreads(&helpers);
    for (int i = 0; i < batch.count; ++i)
      if (batch.links[i].failed) return SR_ERROR;
    if (stopped) return SR_ERROR;
    done += batch.count;
    GetInstallHost().moveProgress(INSTALL_PHASE_SETUP, base + uint32_t(done), total);
    if (setup.abortRequested) return SR_CANCEL;
  }
  return SR_DONE;
}
