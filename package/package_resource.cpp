#include <windows.h>

#include "package/package_reader.h"

int PackageLoad(HINSTANCE instance, int resourceId) {
  HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(resourceId), "RYP");
  // A resource needs no unlocking or freeing: it lives as long as the module.
  HGLOBAL resource = found ? LoadResource(instance, found) : nullptr;
  if (resource == nullptr) return 1;
  const void* base = LockResource(resource);
  if (base == nullptr) return 1;
  return PackageLoadMemory(static_cast<const unsigned char*>(base), SizeofResource(instance, found));
}
