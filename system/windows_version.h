#pragma once
// The Windows version code (osFlags): one bit per recognised version, the 9x
// family in the low byte and the NT family in 0xFF00. Pure rules, no Win32.
#include <cstdint>

constexpr uint32_t OS_WIN95 = 0x1;
constexpr uint32_t OS_WIN98 = 0x2;
constexpr uint32_t OS_WINME = 0x4;
constexpr uint32_t OS_WIN9X_OTHER = 0xFF;
constexpr uint32_t OS_NT3 = 0x100;
constexpr uint32_t OS_NT4 = 0x200;
constexpr uint32_t OS_WIN2000 = 0x400;
constexpr uint32_t OS_WINXP = 0x800;
constexpr uint32_t OS_VISTA = 0x1000;
constexpr uint32_t OS_WIN7 = 0x2000;
constexpr uint32_t OS_WIN8 = 0x4000;   // NT 6.2 and 6.3: Windows 8 and 8.1
constexpr uint32_t OS_WIN10 = 0x8000;  // NT 10.0 and every later NT version: Windows 10, 11 and on
constexpr uint32_t OS_NT_OTHER = 0xFF00;
constexpr uint32_t OS_UNKNOWN = 0xFFFFFFFFu;
constexpr uint32_t OS_NT_FAMILY = 0xFF00;  // any of these bits: NT family (OS_UNKNOWN included)

// The platform ids of OSVERSIONINFOA, spelled as the platform does.
constexpr uint32_t PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t PLATFORM_WIN32_NT = 2;

constexpr uint32_t ADMIN_CHECK_NT = 0x1;  // adminCheckFlags bit: rights required on the NT family

// Answers the version code of OSVERSIONINFOA's platform, major, minor and build
// fields and stores the displayed major, minor and build through the non-null outs.
uint32_t ClassifyWindowsVersion(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build,
                                uint32_t* majorOut, uint32_t* minorOut, uint32_t* buildOut);
// Answers the constant display name of a version code ("Unknown" for any other value).
const char* GetWindowsName(uint32_t osFlags);
// Answers the name the user knows the running Windows by, which for Windows 8.1
// and 11 takes the version numbers as well as the code (they share 8's and 10's).
const char* GetWindowsDisplayName(uint32_t osFlags, uint32_t major, uint32_t minor, uint32_t build);
// Answers 1 when the version is among the supported codes and none of the excluded ones.
int IsWindowsVersionAccepted(uint32_t osFlags, uint32_t supportedMask, uint32_t excludedMask);
// Answers 1 when administrator rights must be asked for: NT family and the rights bit set.
int IsAdminCheckNeeded(uint32_t osFlags, uint32_t adminCheckFlags);
