#include "tests/win/prefix_snapshot.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "system/ascii_case.h"
#include "tests/win/test_folders.h"

// The user's own Desktop, Documents, Music, Pictures, Videos and Templates: Wine links them to
// the Unix home folder, which every program of the machine writes to, so they are no part of
// the prefix. The common desktop and Start menu, where shortcuts go, are.
static bool IsLinkOutOfThePrefix(const std::string& path) {
  static const std::set<std::string> linked = [] {
    std::set<std::string> folders;
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_MYPICTURES, CSIDL_MYVIDEO,
                      CSIDL_TEMPLATES}) {
      char path[MAX_PATH] = "";
      SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
      std::string folder = path;
      CharLowerA(&folder[0]);
      if (!folder.empty()) folders.insert(folder);
    }
    char profile[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, profile, CSIDL_PROFILE, FALSE);
    std::string downloads = std::string(profile) + "\\Downloads";
    CharLowerA(&downloads[0]);
    folders.insert(downloads);
    return folders;
  }();
  std::string lower = path;
  CharLowerA(&lower[0]);
  return linked.count(lower) != 0;
}

// Every file and folder of the drive, with size and last-write time, as "path|size|time".
static void ListDrive(const std::string& root, std::set<std::string>& out) {
  VisitTree(root, [&out](const std::string& path, const WIN32_FIND_DATAA& found) {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out.insert(path + "\\");
      return !IsLinkOutOfThePrefix(path);
    }
    out.insert(path + "|" + std::to_string(found.nFileSizeLow) + "|" + std::to_string(found.ftLastWriteTime.dwLowDateTime) +
               "." + std::to_string(found.ftLastWriteTime.dwHighDateTime));
    return false;
  });
}

// Every key and value below a root key, values with their type and bytes. Left out is what
// Wine rewrites for itself while programs run: the volatile Hardware tree, the display
// driver's adapters (a key per desktop) and DriverDateData, the service manager's counter
// of started services, the plug-and-play manager's devices, and the desktop's temporary
// system parameters.
static void ListRegistry(HKEY root, const std::string& prefix, const std::string& path, std::set<std::string>& out) {
  if (root == HKEY_LOCAL_MACHINE && (EqualsIgnoringCase(path.c_str(), "Hardware") ||
                                     EqualsIgnoringCase(path.c_str(), "System\\CurrentControlSet\\Control\\Video") ||
                                     EqualsIgnoringCase(path.c_str(), "System\\CurrentControlSet\\Control\\ServiceCurrent") ||
                                     EqualsIgnoringCase(path.c_str(), "System\\CurrentControlSet\\Control\\DeviceClasses") ||
                                     EqualsIgnoringCase(path.c_str(), "System\\CurrentControlSet\\Enum")))
    return;
  if (root == HKEY_CURRENT_USER && EqualsIgnoringCase(path.c_str(), "Software\\Wine\\Temporary System Parameters")) return;
  HKEY key;
  if (RegOpenKeyExA(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  out.insert(prefix + path + "\\");
  std::vector<char> name(16384);
  std::vector<BYTE> data(65536);
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = DWORD(name.size()), dataSize = DWORD(data.size()), type = 0;
    if (RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) break;
    if (std::string(name.data(), nameSize) == "DriverDateData") continue;
    out.insert(prefix + path + "\\" + std::string(name.data(), nameSize) + "=" + std::to_string(type) + ":" +
               std::string(reinterpret_cast<const char*>(data.data()), dataSize));
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = DWORD(name.size());
    if (RegEnumKeyExA(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back((path.empty() ? "" : path + "\\") + std::string(name.data(), nameSize));
  }
  RegCloseKey(key);
  for (const std::string& sub : subkeys) ListRegistry(root, prefix, sub, out);
}

// The whole prefix: every file of drive C: and every key and value of HKLM and HKCU.
std::set<std::string> SnapshotPrefix() {
  std::set<std::string> s;
  ListDrive("C:", s);
  ListRegistry(HKEY_LOCAL_MACHINE, "HKLM\\", "", s);
  ListRegistry(HKEY_CURRENT_USER, "HKCU\\", "", s);
  return s;
}

// What is in a and not in b, one line each, for a readable failure.
std::string Difference(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::string text;
  for (const std::string& line : a)
    if (b.count(line) == 0) text += "  " + line.substr(0, 200) + "\n";
  return text;
}

