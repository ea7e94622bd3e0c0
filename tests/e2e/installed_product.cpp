#include "tests/win/test_folders.h"
#include "tests/e2e/installed_product.h"

#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/setup_state.h"
#include "install/log_scrambler.h"
#include "package/package_extract.h"
#include "package/package_reader.h"

namespace {

std::string packageBytes;

std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, csidl, nullptr, 0, path);
  return path;
}

}  // namespace

bool OpenProductPackage() {
  std::ifstream in(RYN_E2E_PACKAGE, std::ios::binary);
  packageBytes.assign(std::istreambuf_iterator<char>(in), {});
  return PackageLoadMemory(reinterpret_cast<const unsigned char*>(packageBytes.data()),
                           static_cast<uint32_t>(packageBytes.size())) == 0;
}

std::string ProductValue(const char* name) {
  const char* value = PackageGetValue(PackageFindEntry(0, name), nullptr);
  return value ? value : "";
}

std::vector<std::pair<std::string, int>> GroupEntries(int group) {
  std::vector<std::pair<std::string, int>> out;
  for (int n = 0, i; (i = PackageNthInGroup(group, n)) != -1; ++n) {
    const char* name = nullptr;
    PackageGetEntryInfo(i, &name, nullptr, nullptr, nullptr);
    out.emplace_back(name, i);
  }
  return out;
}

std::string EntryContent(int index) {
  uint32_t size = 0;
  char* data = static_cast<char*>(PackageExtract(index, &size, 0, nullptr));
  std::string content(data ? data : "", data ? size : 0);
  PackageFreeData(data);
  return content;
}

FILETIME EntryTime(int index) {
  FILETIME time = {};
  PackageGetEntryInfo(index, nullptr, nullptr, nullptr, &time);
  return time;
}

bool IsWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string CommonProgramsFolder() { return SpecialFolder(CSIDL_COMMON_PROGRAMS); }
std::string CommonDesktopFolder() { return SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY); }

std::string DefaultInstallFolder() {
  std::string location = ProductValue("?DefLocation");  // colon-led: on the Windows drive
  const std::string programFiles = ":\\Program Files\\";
  if (IsWow64() && location.compare(0, programFiles.size(), programFiles) == 0)
    location = ":\\Program Files (x86)\\" + location.substr(programFiles.size());
  return WindowsFolder().substr(0, 1) + location + "\\";
}

std::string DefaultGroupFolder() { return CommonProgramsFolder() + "\\" + ProductValue("?DefGroup") + "\\"; }

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

FILETIME FileWriteTime(const std::string& path) {
  FILETIME time = {};
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    GetFileTime(f, nullptr, nullptr, &time);
    CloseHandle(f);
  }
  return time;
}

std::string RegistryText(HKEY root, const std::string& key, const char* value, REGSAM view) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return "<missing>";
  char data[1024] = "";
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : "<missing>";
}

bool RegistryKeyExists(HKEY root, const std::string& key, REGSAM view) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

void RemoveRegistryTree(HKEY root, const std::string& key) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
  char name[256];
  while (RegEnumKeyA(k, 0, name, sizeof name) == ERROR_SUCCESS) RemoveRegistryTree(k, name);
  RegCloseKey(k);
  RegDeleteKeyA(root, key.c_str());
}

LinkInfo ReadLink(const std::string& path) {
  LinkInfo info;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return info;
  IPersistFile* file = nullptr;
  wchar_t wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(wide, STGM_READ))) {
    char text[MAX_PATH] = "";
    link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    info.target = text;
    link->GetArguments(text, MAX_PATH);
    info.arguments = text;
    info.ok = true;
  }
  if (file) file->Release();
  link->Release();
  return info;
}

std::vector<std::string> ReadInstallLog(const std::string& path) {
  std::string data = ReadFileText(path);
  UnscrambleLogText(reinterpret_cast<unsigned char*>(&data[0]), data.size());
  std::vector<std::string> lines;
  for (size_t at = 0; at < data.size();) {
    size_t end = data.find("\r\n", at);
    if (end == std::string::npos) end = data.size();
    lines.push_back(data.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

static void ListFolder(const std::string& folder, std::vector<std::string>& out) {
  VisitTree(folder, [&out](const std::string& path, const WIN32_FIND_DATAA& found) {
    const bool subfolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.push_back(subfolder ? path + "\\" : path + " " + std::to_string(found.nFileSizeLow));
    return subfolder;
  });
}

std::vector<std::string> SnapshotFolder(const std::string& folder) {
  std::vector<std::string> out;
  ListFolder(folder, out);
  std::sort(out.begin(), out.end());
  return out;
}

static void ListKey(HKEY root, const std::string& key, REGSAM view, std::vector<std::string>& out) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return;
  out.push_back(key + "\\");
  char name[16384];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumValueA(k, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.push_back(key + "\\" + name + " = " + RegistryText(root, key, name, view));
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0; RegEnumKeyA(k, i, name, sizeof name) == ERROR_SUCCESS; ++i) subkeys.push_back(name);
  RegCloseKey(k);
  for (const std::string& sub : subkeys) ListKey(root, key + "\\" + sub, view, out);
}

std::vector<std::string> SnapshotRegistry(HKEY root, const std::string& key, REGSAM view) {
  std::vector<std::string> out;
  ListKey(root, key, view, out);
  std::sort(out.begin(), out.end());
  return out;
}

void RemoveProductTraces(const std::vector<std::string>& installFolders, const std::vector<std::string>& groupFolders) {
  for (const std::string& folder : installFolders) RemoveTree(folder.substr(0, folder.size() - 1));
  for (const std::string& folder : groupFolders) RemoveTree(folder.substr(0, folder.size() - 1));
  DeleteFileA((CommonDesktopFolder() + "\\Zentoquad.lnk").c_str());
  const std::string windows = WindowsFolder() + "\\RYN_UI.EXE";
  SetFileAttributesA(windows.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(windows.c_str());
  RemoveRegistryTree(HKEY_LOCAL_MACHINE, "Software\\" + ProductValue("?Company"));
  RemoveRegistryTree(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" +
                                             ProductValue("?MainEXE"));
  RemoveRegistryTree(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                                             ProductValue("?Desc"));
}
