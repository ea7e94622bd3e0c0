#include "tests/win/test_folders.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

std::string WindowsFolder() {
  char path[MAX_PATH] = "";
  GetWindowsDirectoryA(path, MAX_PATH);
  return path;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

void VisitTree(const std::string& root,
               const std::function<bool(const std::string& path, const WIN32_FIND_DATAA& found)>& visit) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((root + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = root + "\\" + name;
    if (visit(path, found) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) VisitTree(path, visit);
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  RemoveDirectoryA(path.c_str());
}

namespace {

constexpr char SESSION_MANAGER_KEY[] = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr char PENDING_RENAMES[] = "PendingFileRenameOperations";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::vector<PendingRename> ReadPendingRenames(const std::string& folder, bool take) {
  std::vector<PendingRename> inside;
  HKEY session;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SESSION_MANAGER_KEY, 0, KEY_READ | KEY_SET_VALUE, &session) != ERROR_SUCCESS)
    return inside;
  std::vector<char> data(65536);
  DWORD size = DWORD(data.size() - 2), type = 0;
  if (RegQueryValueExA(session, PENDING_RENAMES, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
      ERROR_SUCCESS) {
    std::vector<std::string> strings;
    for (size_t at = 0; at < size;) {
      std::string s(data.data() + at);
      strings.push_back(s);
      at += s.size() + 1;
    }
    std::string kept;
    const std::string lowerFolder = Lower(folder);
    for (size_t i = 0; i + 1 < strings.size(); i += 2) {
      if (Lower(strings[i]).find(lowerFolder) != std::string::npos)
        inside.push_back({strings[i], strings[i + 1]});
      else
        kept += strings[i] + '\0' + strings[i + 1] + '\0';
    }
    if (take && kept.empty())
      RegDeleteValueA(session, PENDING_RENAMES);
    else if (take)
      RegSetValueExA(session, PENDING_RENAMES, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                     DWORD(kept.size() + 1));
  }
  RegCloseKey(session);
  return inside;
}

}  // namespace

std::vector<PendingRename> PendingRenamesInside(const std::string& folder) { return ReadPendingRenames(folder, false); }

std::vector<PendingRename> TakePendingRenamesInside(const std::string& folder) {
  return ReadPendingRenames(folder, true);
}

RegistryKeyLock::RegistryKeyLock(const char* key, DWORD deniedAccess) {
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, READ_CONTROL | WRITE_DAC, &key_) != ERROR_SUCCESS) return;
  PACL dacl = nullptr;
  if (GetSecurityInfo(key_, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &saved_) !=
      ERROR_SUCCESS)
    return;
  savedDacl_ = dacl;
  EXPLICIT_ACCESSA deny = {};
  deny.grfAccessPermissions = deniedAccess;
  deny.grfAccessMode = DENY_ACCESS;
  deny.grfInheritance = NO_INHERITANCE;
  deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  deny.Trustee.ptstrName = const_cast<char*>("EVERYONE");
  PACL locked = nullptr;
  if (SetEntriesInAclA(1, &deny, dacl, &locked) != ERROR_SUCCESS) return;
  active_ = SetSecurityInfo(key_, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, locked, nullptr) ==
            ERROR_SUCCESS;
  LocalFree(locked);
}

RegistryKeyLock::~RegistryKeyLock() {
  if (active_) SetSecurityInfo(key_, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, savedDacl_, nullptr);
  if (saved_) LocalFree(saved_);
  if (key_) RegCloseKey(key_);
}
