#pragma once
// The option word of the install operations (files, shortcuts, registry); each ignores the bits that do not concern it.
#include <cstdint>

constexpr uint32_t OPT_NO_LOG = 0x10000;
constexpr uint32_t OPT_REPLACE_NEWER = 0x20000;
constexpr uint32_t OPT_KEEP_EXISTING = 0x40000;
constexpr uint32_t OPT_KEEP_NEWER = 0x80000;
