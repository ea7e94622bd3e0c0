#pragma once
// What the product's package says, and what an installation of it left on the computer.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/win/test_folders.h"

// The product package as packed for setup.exe, opened with the engine's reader.
bool OpenProductPackage();
// A text variable of the package's product group.
std::string ProductValue(const char* name);
// The entries of a group as (name, index), in directory order.
std::vector<std::pair<std::string, int>> GroupEntries(int group);
// The content of an entry.
std::string EntryContent(int index);
// The time stored for an entry.
FILETIME EntryTime(int index);

// True when this 32-bit program runs on 64-bit Windows, as the setup program then does too.
bool IsWow64();
std::string CommonProgramsFolder();
std::string CommonDesktopFolder();
// The installation folder that the product names by default, with its backslash;
// on 64-bit Windows the 32-bit Program Files folder, "Program Files (x86)".
std::string DefaultInstallFolder();
// The Start-menu group folder that the product names by default, with its backslash.
std::string DefaultGroupFolder();

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
FILETIME FileWriteTime(const std::string& path);
// A string value, or "<missing>". A view (KEY_WOW64_64KEY, KEY_WOW64_32KEY) picks
// the registry view on 64-bit Windows; without one, this program's own.
std::string RegistryText(HKEY root, const std::string& key, const char* value, REGSAM view = 0);
bool RegistryKeyExists(HKEY root, const std::string& key, REGSAM view = 0);
void RemoveRegistryTree(HKEY root, const std::string& key);

struct LinkInfo {
  bool ok = false;
  std::string target;
  std::string arguments;
};
// Reads a shell link back through IShellLinkA.
LinkInfo ReadLink(const std::string& path);
// The install log file decoded into its lines (without CR LF).
std::vector<std::string> ReadInstallLog(const std::string& path);

// A listing of what lies below a folder (paths and sizes) and of a registry
// tree (keys and values), to compare a computer before and after.
std::vector<std::string> SnapshotFolder(const std::string& folder);
std::vector<std::string> SnapshotRegistry(HKEY root, const std::string& key, REGSAM view = 0);

// Removes everything an installation of the product could have made, wherever it went.
void RemoveProductTraces(const std::vector<std::string>& installFolders, const std::vector<std::string>& groupFolders);
