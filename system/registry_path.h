#pragma once
// The textual registry path: a five-character root prefix such as "HKLM\" and
// the key names after it. No Win32 here, so that the uninstaller's pure rules
// and the host tests read paths with the same table as the engine.
#include "system/ascii_case.h"

constexpr int REGISTRY_PREFIX_LENGTH = 5;  // "HKLM\" and its kin

// The roots, by the index FindRegistryRoot answers.
constexpr int REGISTRY_HKCR = 0;
constexpr int REGISTRY_HKCC = 1;
constexpr int REGISTRY_HKCU = 2;
constexpr int REGISTRY_HKLM = 3;
constexpr int REGISTRY_HKUS = 4;
constexpr int REGISTRY_HKPD = 5;
constexpr int REGISTRY_HKDD = 6;
constexpr int REGISTRY_ROOT_COUNT = 7;
// In an array of their own, not pointed to: no addresses for the program to relocate.
constexpr char REGISTRY_ROOT_PREFIXES[REGISTRY_ROOT_COUNT][REGISTRY_PREFIX_LENGTH + 1] = {
    "HKCR\\", "HKCC\\", "HKCU\\", "HKLM\\", "HKUS\\", "HKPD\\", "HKDD\\"};

// Answers the REGISTRY_* root that the path's prefix names in any letter case, or -1 (also for null).
constexpr int FindRegistryRoot(const char* path) {
  if (path == nullptr) return -1;
  for (int root = 0; root < REGISTRY_ROOT_COUNT; ++root)
    if (StartsWithIgnoringCase(path, REGISTRY_ROOT_PREFIXES[root], REGISTRY_PREFIX_LENGTH)) return root;
  return -1;
}

static_assert(FindRegistryRoot("hkLm\\Software") == REGISTRY_HKLM && FindRegistryRoot("HKLM") == -1,
              "the prefix counts whole, backslash included");
