#pragma once
// SHA-256 digests through the system's CryptoAPI, as lower-case hex text.
#include <cstddef>

// 64 hex digits and the NUL.
constexpr size_t DIGEST_TEXT_SIZE = 65;

// Writes the SHA-256 digest of length bytes at data into hex; answers 0, or 1 when the
// system offers no SHA-256 (Windows before XP SP3) or it failed (hex is then empty).
int FormatContentDigest(const void* data, size_t length, char (&hex)[DIGEST_TEXT_SIZE]);
