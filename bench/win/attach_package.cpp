// Puts a package file into a copy of setup.exe as its "RYP" resource 104, in
// the language the program's own package resource has, through the system's
// resource updater.
//
// attach_package SETUP.EXE PACKAGE.RYP
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

constexpr WORD PACKAGE_RESOURCE_ID = 104;

BOOL CALLBACK TakeLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
  *reinterpret_cast<WORD*>(param) = language;
  return FALSE;
}

bool ReadWhole(const char* path, std::vector<char>& bytes) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  bool ok = ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr) && read == bytes.size();
  CloseHandle(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: attach_package SETUP.EXE PACKAGE.RYP\n");
    return 2;
  }
  WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  if (HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    EnumResourceLanguagesA(module, "RYP", MAKEINTRESOURCEA(PACKAGE_RESOURCE_ID), TakeLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    FreeLibrary(module);
  }
  std::vector<char> package;
  if (!ReadWhole(argv[2], package)) {
    std::fprintf(stderr, "attach_package: cannot read %s\n", argv[2]);
    return 1;
  }
  HANDLE update = BeginUpdateResourceA(argv[1], FALSE);
  if (update == nullptr ||
      !UpdateResourceA(update, "RYP", MAKEINTRESOURCEA(PACKAGE_RESOURCE_ID), language, package.data(),
                       DWORD(package.size())) ||
      !EndUpdateResourceA(update, FALSE)) {
    std::fprintf(stderr, "attach_package: cannot update %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  return 0;
}
