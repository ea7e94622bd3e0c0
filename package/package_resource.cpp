#include <windows.h>

#include "engine/setup_state.h"
#include "package/package_reader.h"

int PackageLoad() {
  HRSRC found = FindResourceA(setup.hInstance, MAKEINTRESOURCEA(setup.packageResourceId), "RYP");
  setup.packageResource = found ? LoadResource(setup.hInstance, found) : nullptr;
  if (setup.packageResource == nullptr) return 1;
  const void* base = LockResource(setup.packageResource);
  setup.packageBase = static_cast<const unsigned char*>(base);
  if (base == nullptr) return 1;
  return PackageLoadMemory(setup.packageBase, SizeofResource(setup.hInstance, found));
}
