#include "tools/rynpack/host_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <direct.h>
#include <io.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

static std::string DescribeErrno() { return std::strerror(errno); }

#ifdef _WIN32
#define RB_MODE L"rb"
#define WB_MODE L"wb"
#else
#define RB_MODE "rb"
#define WB_MODE "wb"
#endif

#ifdef _WIN32

// Paths are UTF-8 inside the packer; Windows gets them as UTF-16, so that
// any name opens whatever the ANSI code page.
static std::wstring Widen(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(length), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], length);
  return wide;
}

static std::string Narrow(const wchar_t* wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return "";
  std::string text(size_t(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], length, nullptr, nullptr);
  return text;
}

static std::FILE* OpenFile(const std::string& path, const wchar_t* mode) { return _wfopen(Widen(path).c_str(), mode); }

std::vector<std::string> ReadCommandLine(int argc, char** argv) {
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; wide != nullptr && i < count; ++i) args.push_back(Narrow(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  return args;
}

static uint64_t JoinFileTime(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

int ReadFileFacts(const std::string& path, FileFacts& facts) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return 1;
  facts.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.isRegular = !facts.isFolder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  facts.size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  facts.fileTime = JoinFileTime(data.ftLastWriteTime);
  return 0;
}

static int ListBelow(const std::string& root, const std::string& relative, std::vector<std::string>& out,
                     std::string& error) {
  std::string folder = relative.empty() ? root : JoinPath(root, relative);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(Widen(folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    error = "cannot list folder " + folder;
    return 1;
  }
  int rc = 0;
  do {
    std::string name = Narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    std::string child = relative.empty() ? name : relative + "/" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        error = JoinPath(root, child) + " is a link or junction to a folder, which is not followed";
        rc = 1;
      } else {
        rc = ListBelow(root, child, out, error);
      }
    } else {
      out.push_back(child);
    }
  } while (rc == 0 && FindNextFileW(find, &found));
  FindClose(find);
  return rc;
}

// Answers null when temp replaced path, else why not.
static const char* ReplaceFile(const std::string& temp, const std::string& path) {
  if (MoveFileExW(Widen(temp).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING)) return nullptr;
  return "the file is in use or the folder does not allow it";
}

static int MakeOneFolder(const std::string& folder) { return _wmkdir(Widen(folder).c_str()); }

static int RemoveFile(const std::string& path) { return _wremove(Widen(path).c_str()); }

int SetFileWriteTime(const std::string& path, uint64_t fileTime) {
  HANDLE h = CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(fileTime);
  t.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  BOOL ok = SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
  return ok ? 0 : 1;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  wchar_t fullA[MAX_PATH * 2], fullB[MAX_PATH * 2];
  DWORD na = GetFullPathNameW(Widen(a).c_str(), MAX_PATH * 2, fullA, nullptr);
  DWORD nb = GetFullPathNameW(Widen(b).c_str(), MAX_PATH * 2, fullB, nullptr);
  if (na == 0 || nb == 0 || na >= MAX_PATH * 2 || nb >= MAX_PATH * 2) return false;
  for (wchar_t* p = fullA; *p; ++p)
    if (*p == L'/') *p = L'\\';
  for (wchar_t* p = fullB; *p; ++p)
    if (*p == L'/') *p = L'\\';
  // File names on Windows compare without regard to case.
  return lstrcmpiW(fullA, fullB) == 0;
}

bool IsAbsolutePath(const std::string& path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() >= 2 && path[1] == ':');
}

bool IsErrorStreamTerminal() { return _isatty(_fileno(stderr)) != 0; }

static unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

#else

static uint64_t FileTimeFromUnix(int64_t seconds, long nanoseconds) {
  int64_t ticks = (seconds + int64_t(FILETIME_UNIX_EPOCH / FILETIME_TICKS_PER_SECOND)) *
                      int64_t(FILETIME_TICKS_PER_SECOND) + nanoseconds / 100;
  return ticks < 0 ? 0 : uint64_t(ticks);  // before 1601: no FILETIME can say it
}

int ReadFileFacts(const std::string& path, FileFacts& facts) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 1;
  facts.isFolder = S_ISDIR(st.st_mode);
  facts.isRegular = S_ISREG(st.st_mode);
  facts.size = uint64_t(st.st_size);
  facts.fileTime = FileTimeFromUnix(int64_t(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  return 0;
}

static int ListBelow(const std::string& root, const std::string& relative, std::vector<std::string>& out,
                     std::string& error) {
  std::string folder = relative.empty() ? root : JoinPath(root, relative);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    error = "cannot list folder " + folder + ": " + DescribeErrno();
    return 1;
  }
  int rc = 0;
  while (rc == 0) {
    errno = 0;
    dirent* item = readdir(dir);
    if (item == nullptr) {
      if (errno != 0) {
        error = "cannot list folder " + folder + ": " + DescribeErrno();
        rc = 1;
      }
      break;
    }
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    std::string child = relative.empty() ? name : relative + "/" + name;
    std::string full = JoinPath(root, child);
    struct stat link, target;
    if (lstat(full.c_str(), &link) != 0 || stat(full.c_str(), &target) != 0) {
      error = "cannot examine " + full + ": " + DescribeErrno();
      rc = 1;
    } else if (S_ISDIR(target.st_mode)) {
      if (S_ISLNK(link.st_mode)) {
        error = full + " is a link to a folder, which is not followed";
        rc = 1;
      } else {
        rc = ListBelow(root, child, out, error);
      }
    } else {
      out.push_back(child);
    }
  }
  closedir(dir);
  return rc;
}

// Answers null when temp replaced path, else why not.
static const char* ReplaceFile(const std::string& temp, const std::string& path) {
  return std::rename(temp.c_str(), path.c_str()) == 0 ? nullptr : std::strerror(errno);
}

static int MakeOneFolder(const std::string& folder) { return mkdir(folder.c_str(), 0777); }

static int RemoveFile(const std::string& path) { return std::remove(path.c_str()); }

static std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::vector<std::string> ReadCommandLine(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

int SetFileWriteTime(const std::string& path, uint64_t fileTime) {
  int64_t ticks = int64_t(fileTime) - int64_t(FILETIME_UNIX_EPOCH);
  int64_t seconds = ticks / int64_t(FILETIME_TICKS_PER_SECOND);
  int64_t rest = ticks % int64_t(FILETIME_TICKS_PER_SECOND);
  if (rest < 0) {
    rest += int64_t(FILETIME_TICKS_PER_SECOND);
    --seconds;
  }
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time_t(seconds);
  times[0].tv_nsec = times[1].tv_nsec = long(rest * 100);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : 1;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool IsErrorStreamTerminal() { return isatty(STDERR_FILENO) != 0; }

static unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

#endif

int ListFilesBelow(const std::string& folder, std::vector<std::string>& relativePaths, std::string& error) {
  relativePaths.clear();
  FileFacts facts;
  if (ReadFileFacts(folder, facts) != 0 || !facts.isFolder) {
    error = "folder " + folder + " does not exist";
    return 1;
  }
  return ListBelow(folder, "", relativePaths, error);
}

int ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  bytes.clear();
  FileFacts facts;
  if (ReadFileFacts(path, facts) != 0) {
    error = "file " + path + " does not exist";
    return 1;
  }
  if (!facts.isRegular) {
    error = path + " is not a file";
    return 1;
  }
  std::FILE* f = OpenFile(path, RB_MODE);
  if (f == nullptr) {
    error = "cannot open " + path + ": " + DescribeErrno();
    return 1;
  }
  // Read to the end rather than trusting the size: a file may grow
  // meanwhile. One byte more than the size tells whether it did, without
  // growing the buffer for the common case.
  constexpr size_t GROWTH = 64 << 10;
  size_t want = facts.size < 0xFFFFFFFFu ? static_cast<size_t>(facts.size) + 1 : GROWTH;
  int rc = 0;
  for (;;) {
    size_t at = bytes.size();
    bytes.resize(at + want);
    size_t got = std::fread(bytes.data() + at, 1, want, f);
    bytes.resize(at + got);
    if (got < want) {
      if (std::ferror(f)) {
        error = "cannot read " + path + ": " + DescribeErrno();
        rc = 1;
      }
      break;
    }
    want = GROWTH;
  }
  std::fclose(f);
  return rc;
}

static int WriteParts(const std::string& path, const std::vector<FilePart>& parts, std::string& error) {
  std::FILE* f = OpenFile(path, WB_MODE);
  if (f == nullptr) {
    error = "cannot create " + path + ": " + DescribeErrno();
    return 1;
  }
  bool ok = true;
  for (const FilePart& part : parts) ok = ok && std::fwrite(part.data, 1, part.size, f) == part.size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    error = "cannot write " + path + ": " + DescribeErrno();
    return 1;
  }
  return 0;
}

int WriteWholeFile(const std::string& path, const unsigned char* data, size_t size, std::string& error) {
  return WriteParts(path, {FilePart{data, size}}, error);
}

int WriteFileReplacing(const std::string& path, const unsigned char* data, size_t size, std::string& error) {
  return WritePartsReplacing(path, {FilePart{data, size}}, error);
}

int WritePartsReplacing(const std::string& path, const std::vector<FilePart>& parts, std::string& error) {
  FileFacts facts;
  if (ReadFileFacts(path, facts) == 0 && facts.isFolder) {
    error = path + " is a folder";
    return 1;
  }
  // The process id keeps two packers that write the same output apart.
  std::string temp = path + "." + std::to_string(CurrentProcessId()) + ".part";
  if (WriteParts(temp, parts, error) != 0) {
    RemoveFile(temp);
    return 1;
  }
  if (const char* why = ReplaceFile(temp, path)) {
    error = "cannot rename " + temp + " to " + path + ": " + why;
    RemoveFile(temp);
    return 1;
  }
  return 0;
}

int MakeFolders(const std::string& folder, std::string& error) {
  for (size_t at = 0; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/' && folder[at] != '\\') continue;
    std::string part = folder.substr(0, at);
    if (part.empty() || part.back() == ':') continue;  // the root, or a drive
    FileFacts facts;
    if (ReadFileFacts(part, facts) == 0) {
      if (facts.isFolder) continue;
      error = "cannot create folder " + part + ": a file of that name exists";
      return 1;
    }
    if (MakeOneFolder(part) != 0 && errno != EEXIST) {
      error = "cannot create folder " + part + ": " + DescribeErrno();
      return 1;
    }
  }
  return 0;
}

std::string FolderOfPath(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  if (folder.empty() || IsAbsolutePath(relative)) return relative;
  char last = folder.back();
  return (last == '/' || last == '\\') ? folder + relative : folder + "/" + relative;
}

std::string ProgramFolder() {
#ifdef _WIN32
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return "";
  return FolderOfPath(Narrow(path));
#else
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || size_t(length) >= sizeof path) return "";
  return FolderOfPath(std::string(path, size_t(length)));
#endif
}
