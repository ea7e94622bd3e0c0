#pragma once
// Registry keys and string values addressed by textual paths such as
// "HKLM\Software\Company\Product", every change told to the caller's recorder.
#include <cstdint>

#include "system/option_word.h"
#include "system/platform_types.h"
#include "system/registry_path.h"

// Hears one change: kind ("CK" key, "WU" default value, "WV" value, "FEU"/"FEV" kept), the path,
// and the status ("c" created, "e" existed, "o" overwritten; null for a kept one).
typedef void (*RegistryRecordProc)(const char* kind, const char* path, const char* status);

// Answers the predefined key named by the path's five-character root prefix, or null when it names none.
HKEY GetRegistryRoot(const char* path);
// Answers the index of the last backslash-separated part of text (a trailing backslash belongs to it), 0 without a backslash.
int FindLastPathPart(const char* text);
// Creates the key path level by level and, with a defaultValue, sets the key's default value; answers 0, or 1 on failure.
// Each change goes to record unless it is null or options hold OPT_NO_LOG.
int CreateRegistryKey(const char* path, const char* defaultValue, uint32_t options, RegistryRecordProc record);
// Sets the REG_SZ value named by the last part of the value path, creating its key; answers 0, or 1 on failure.
int SetRegistryValue(const char* path, const char* text, uint32_t options, RegistryRecordProc record);
// Forgets the key that CreateRegistryKey last walked (lastRegistryKey), as at start-up.
void ResetLastRegistryKey();
