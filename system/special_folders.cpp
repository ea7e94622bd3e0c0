#include "system/special_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "engine/setup_state.h"
#include "system/text_buffer.h"

void GetSpecialFolderPath(int csidl, char* out) {
  out[0] = '\0';
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) return;
  // The shell may write up to MAX_PATH characters; a path that does not fit the
  // 256-byte fields counts as no path rather than a cut one.
  char full[MAX_PATH + 1] = "";
  SHGetPathFromIDListA(list, full);
  if (TextFits(TEXT_SIZE, full)) TextCopyN(out, TEXT_SIZE, full);
  if (setup.shellMalloc != nullptr)
    setup.shellMalloc->Free(list);
  else
    CoTaskMemFree(list);
}
