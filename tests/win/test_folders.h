#pragma once
// Folders made by the tests, and their removal.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The Windows folder, without a trailing backslash.
std::string WindowsFolder();
// The whole content of a file ("" when it cannot be read).
std::string ReadFileText(const std::string& path);
// Makes the file hold exactly text.
void WriteFileText(const std::string& path, const std::string& text);

// Calls visit with the path and find data of every file and folder below root, each folder
// before what it holds; a folder is entered only when visit answers true for it.
void VisitTree(const std::string& root,
               const std::function<bool(const std::string& path, const WIN32_FIND_DATAA& found)>& visit);
// Removes a folder with everything below it, read-only files included; no error when it is missing.
void RemoveTree(const std::string& path);

// One entry of the system's PendingFileRenameOperations: from is moved to to at the next
// restart (to empty: from is deleted), in the system's \??\ notation, to beginning with "!"
// when it is replaced.
struct PendingRename {
  std::string from, to;
};
// The pending renames whose source lies in folder (ignoring case), in their order.
std::vector<PendingRename> PendingRenamesInside(const std::string& folder);
// The same, and takes them out of the system's list, so that no later restart carries them out.
std::vector<PendingRename> TakePendingRenamesInside(const std::string& folder);

// Denies everyone the given access to the key below HKLM while it lives; the key's own
// security comes back afterwards. Wine holds the security in its server, so every program
// of the prefix meets the refusal.
class RegistryKeyLock {
 public:
  RegistryKeyLock(const char* key, DWORD deniedAccess);
  ~RegistryKeyLock();
  RegistryKeyLock(const RegistryKeyLock&) = delete;
  RegistryKeyLock& operator=(const RegistryKeyLock&) = delete;
  bool active() const { return active_; }

 private:
  HKEY key_ = nullptr;
  PSECURITY_DESCRIPTOR saved_ = nullptr;
  PACL savedDacl_ = nullptr;
  bool active_ = false;
};

// Makes HKLM\Software refuse an all-access open, which is how missing administrator rights look.
struct SoftwareKeyLock : RegistryKeyLock {
  // KEY_CREATE_LINK is part of KEY_ALL_ACCESS and used by nothing else.
  SoftwareKeyLock() : RegistryKeyLock("Software", KEY_CREATE_LINK) {}
};
