#pragma once
// Registry keys and string values addressed by textual paths such as
// "HKLM\Software\Company\Product", every change recorded in the install log.
#include <cstdint>

#include "engine/platform_types.h"

constexpr int REGISTRY_PREFIX_LENGTH = 5;  // "HKLM\" and its kin

// Answers the predefined key named by the path's five-character root prefix, or null when it names none.
HKEY GetRegistryRoot(const char* path);
// Answers the index of the last backslash-separated part of text (a trailing backslash belongs to it), 0 without a backslash.
int FindLastPathPart(const char* text);
// Creates the key path level by level and, with a defaultValue, sets the key's default value; answers 0, or 1 on failure.
int CreateRegistryKey(const char* path, const char* defaultValue, uint32_t options);
// Sets the REG_SZ value named by the last part of the value path, creating its key; answers 0, or 1 on failure.
int SetRegistryValue(const char* path, const char* text, uint32_t options);
// Forgets the key that CreateRegistryKey last walked (lastRegistryKey), as at start-up.
void ResetLastRegistryKey();
