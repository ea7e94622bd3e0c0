#include "system/registry.h"

#include <windows.h>

#include <cstring>

#include "system/ascii_case.h"
#include "system/text_buffer.h"

// The predefined keys, by REGISTRY_* root.
static const HKEY REGISTRY_ROOT_KEYS[REGISTRY_ROOT_COUNT] = {
    HKEY_CLASSES_ROOT, HKEY_CURRENT_CONFIG, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
    HKEY_USERS,        HKEY_PERFORMANCE_DATA, HKEY_DYN_DATA,
};

constexpr REGSAM KEY_WALK_ACCESS = KEY_CREATE_SUB_KEY | KEY_SET_VALUE | KEY_QUERY_VALUE;

// The key path CreateRegistryKey last walked to its end; never cleared after a failure.
static char lastRegistryKey[TEXT_SIZE];

void ResetLastRegistryKey() { lastRegistryKey[0] = '\0'; }

HKEY GetRegistryRoot(const char* path) {
  const int root = FindRegistryRoot(path);
  return root < 0 ? nullptr : REGISTRY_ROOT_KEYS[root];
}

int FindLastPathPart(const char* text) {
  if (text == nullptr) return 0;
  // The last character is skipped, so that a trailing backslash stays with the last part.
  for (int i = static_cast<int>(std::strlen(text)) - 2; i >= 0; --i)
    if (text[i] == '\\') return i + 1;
  return 0;
}

static void Record(RegistryRecordProc record, uint32_t options, const char* kind, const char* path, const char* status) {
  if (record != nullptr && !(options & OPT_NO_LOG)) record(kind, path, status);
}

// A path fits the 256-byte buffers and names a root; after the prefix it
// holds at least one name and no empty one (a single trailing backslash is allowed).
static int IsUsableRegistryPath(const char* path) {
  if (path == nullptr || !TextFits(TEXT_SIZE, path) || GetRegistryRoot(path) == nullptr) return 0;
  const char* names = path + REGISTRY_PREFIX_LENGTH;
  return names[0] != '\0' && names[0] != '\\' && std::strstr(names, "\\\\") == nullptr;
}

static int HasValue(HKEY key, const char* name) {
  return RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

static int WriteText(HKEY key, const char* name, const char* text) {
  DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) == ERROR_SUCCESS;
}

// Writes text as the value name of key and closes key; a value already there stays under
// OPT_KEEP_EXISTING (recorded as keptKind) or is overwritten. Answers 0, or 1 when the write fails.
static int WriteKeyValue(HKEY key, const char* name, const char* text, const char* path, uint32_t options,
                         RegistryRecordProc record, const char* keptKind, const char* writtenKind) {
  const char* status = "c";
  if (HasValue(key, name)) {
    if (options & OPT_KEEP_EXISTING) {
      RegCloseKey(key);
      Record(record, options, keptKind, path, nullptr);
      return 0;
    }
    status = "o";
  }
  int written = WriteText(key, name, text);
  RegCloseKey(key);
  if (!written) return 1;
  Record(record, options, writtenKind, path, status);
  return 0;
}

// Creates or opens every level of path, outermost first, logging each new one;
// answers the last level's key (null on failure) and whether it was new.
static HKEY WalkRegistryKey(const char* path, uint32_t options, RegistryRecordProc record, int* lastWasNew) {
  HKEY current = GetRegistryRoot(path);
  char partial[TEXT_SIZE];
  TextCopy(partial, path);
  size_t pos = REGISTRY_PREFIX_LENGTH;
  *lastWasNew = 0;
  while (path[pos] != '\0') {
    size_t end = pos;
    while (path[end] != '\0' && path[end] != '\\') ++end;
    char name[TEXT_SIZE];
    TextCopy(name, path + pos);
    name[end - pos] = '\0';
    HKEY next;
    DWORD disposition = 0;
    LONG status = RegCreateKeyExA(current, name, 0, nullptr, 0, KEY_WALK_ACCESS, nullptr, &next, &disposition);
    if (current != GetRegistryRoot(path)) RegCloseKey(current);
    if (status != ERROR_SUCCESS) return nullptr;
    current = next;
    *lastWasNew = disposition == REG_CREATED_NEW_KEY;
    if (*lastWasNew) {
      partial[end] = '\0';
      Record(record, options, "CK", partial, "c");
      partial[end] = path[end];
    }
    pos = path[end] == '\\' ? end + 1 : end;
  }
  return current;
}

int CreateRegistryKey(const char* path, const char* defaultValue, uint32_t options, RegistryRecordProc record) {
  if (!IsUsableRegistryPath(path)) return 1;
  if (defaultValue == nullptr && EqualsIgnoringCase(path, lastRegistryKey)) return 0;
  int lastWasNew;
  HKEY key = WalkRegistryKey(path, options, record, &lastWasNew);
  if (key == nullptr) return 1;
  TextCopy(lastRegistryKey, path);
  if (!lastWasNew) Record(record, options, "CK", path, "e");
  if (defaultValue != nullptr) return WriteKeyValue(key, "", defaultValue, path, options, record, "FEU", "WU");
  RegCloseKey(key);
  return 0;
}

int SetRegistryValue(const char* path, const char* text, uint32_t options, RegistryRecordProc record) {
  if (text == nullptr || !IsUsableRegistryPath(path)) return 1;
  int part = FindLastPathPart(path);
  // A trailing backslash leaves no value name; the default value is CreateRegistryKey's.
  if (part < 1 || path[std::strlen(path) - 1] == '\\') return 1;
  char keyPath[TEXT_SIZE];
  TextCopy(keyPath, path);
  keyPath[part - 1] = '\0';
  const char* name = path + part;
  if (CreateRegistryKey(keyPath, nullptr, options, record) != 0) return 1;
  HKEY root = GetRegistryRoot(keyPath);
  HKEY key;
  if (root == nullptr ||
      RegOpenKeyExA(root, keyPath + REGISTRY_PREFIX_LENGTH, 0, KEY_WRITE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return 1;
  return WriteKeyValue(key, name, text, path, options, record, "FEV", "WV");
}
