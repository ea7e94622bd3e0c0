#pragma once
// The registry as the tests look at it: keys named with a five-character root
// ("HKLM\", "HKCU\") as the install log names them, and the log's records.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

inline HKEY RootOf(const std::string& path) {
  return path.compare(0, 5, "HKLM\\") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

inline int KeyExists(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(RootOf(path), path.c_str() + 5, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  return 1;
}

// Answers the REG_SZ value's text, "<absent>" when there is none, "<bad>" when it is not a well-formed REG_SZ.
inline std::string ReadValue(const std::string& keyPath, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(RootOf(keyPath), keyPath.c_str() + 5, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<absent>";
  char data[1024];
  DWORD type = 0, size = sizeof data;
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "<absent>";
  if (type != REG_SZ || size == 0 || data[size - 1] != '\0' || std::strlen(data) + 1 != size) return "<bad>";
  return data;
}

// Deletes the key with everything below it; nothing when it is not there.
inline void DeleteKeyTree(const std::string& path) {
  RegDeleteTreeA(RootOf(path), path.c_str() + 5);
  RegDeleteKeyA(RootOf(path), path.c_str() + 5);
}

inline void DeleteValue(const std::string& keyPath, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(RootOf(keyPath), keyPath.c_str() + 5, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

// One install-log record of a registry change.
struct Record {
  const char* kind;
  std::string path;
  const char* status;  // null: no third field
};

// The records in the log's text form, each line ending CR LF.
inline std::string Records(const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records) {
    text += std::string(r.kind) + "=\"" + r.path + "\"";
    if (r.status) text += std::string(",\"") + r.status + "\"";
    text += "\r\n";
  }
  return text;
}
