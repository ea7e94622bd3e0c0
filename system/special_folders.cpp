#include "system/special_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "system/text_buffer.h"

void GetSpecialFolderPath(int csidl, char* out) {
  out[0] = '\0';
  // SHGetSpecialFolderPathA needs a newer shell than Windows 95 has; the item list works everywhere.
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) return;
  // The shell may write up to MAX_PATH characters; a path that does not fit the
  // 256-byte fields counts as no path rather than a cut one.
  char full[MAX_PATH + 1] = "";
  SHGetPathFromIDListA(list, full);
  if (TextFits(TEXT_SIZE, full)) TextCopyN(out, TEXT_SIZE, full);
  // The list belongs to the shell's allocator, which before Windows 2000 is not COM's task allocator.
  IMalloc* shellMalloc = nullptr;
  if (SUCCEEDED(SHGetMalloc(&shellMalloc)) && shellMalloc != nullptr) {
    shellMalloc->Free(list);
    shellMalloc->Release();
  } else {
    CoTaskMemFree(list);
  }
}
