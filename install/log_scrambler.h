#pragma once
// The install log file's scrambling, shared by the installer and the uninstaller:
// byte i of the file is the text's byte i plus (start + i * step), modulo 256.
#include <cstddef>
#include <cstdint>

constexpr uint8_t LOG_SCRAMBLE_START = 0x5A;
constexpr uint8_t LOG_SCRAMBLE_STEP = 0x1D;

// Scrambles length bytes of text in place.
inline void ScrambleLogText(unsigned char* text, size_t length) {
  uint8_t key = LOG_SCRAMBLE_START;
  for (size_t i = 0; i < length; ++i, key = uint8_t(key + LOG_SCRAMBLE_STEP)) text[i] = uint8_t(text[i] + key);
}

// Turns length bytes of a log file back into text, in place.
inline void UnscrambleLogText(unsigned char* data, size_t length) {
  uint8_t key = LOG_SCRAMBLE_START;
  for (size_t i = 0; i < length; ++i, key = uint8_t(key + LOG_SCRAMBLE_STEP)) data[i] = uint8_t(data[i] - key);
}

// Values of the product's Uninstall entry written once the log file is complete, outside the
// log: its SHA-256 digest (the uninstaller removes nothing from a log that no longer matches)
// and the installation folder (its files are the only ones the uninstaller deletes).
constexpr char UNINSTALL_LOG_DIGEST_VALUE[] = "LogDigest";
constexpr char UNINSTALL_LOCATION_VALUE[] = "InstallLocation";
