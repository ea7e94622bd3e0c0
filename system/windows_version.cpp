#include "system/windows_version.h"

static void StoreVersion(uint32_t* majorOut, uint32_t* minorOut, uint32_t* buildOut, uint32_t major,
                         uint32_t minor, uint32_t build) {
  if (majorOut) *majorOut = major;
  if (minorOut) *minorOut = minor;
  if (buildOut) *buildOut = build;
}

static uint32_t ClassifyWin9x(uint32_t major, uint32_t minor) {
  if (major != 4) return OS_WIN9X_OTHER;
  if (minor < 10) return OS_WIN95;
  if (minor < 90) return OS_WIN98;
  return OS_WINME;
}

static uint32_t ClassifyNt6(uint32_t minor) {
  switch (minor) {
    case 0: return OS_VISTA;
    case 1: return OS_WIN7;
    case 2:
    case 3: return OS_WIN8;
    default: return OS_NT_OTHER;
  }
}

// A version after 10.0 is taken as a later Windows, which the product accepts as it
// does 10: refusing it would lock out every new release, as 6.2 once was.
static uint32_t ClassifyNt(uint32_t major, uint32_t minor) {
  switch (major) {
    case 3: return OS_NT3;
    case 4: return OS_NT4;
    case 5: return minor == 0 ? OS_WIN2000 : OS_WINXP;
    case 6: return ClassifyNt6(minor);
    default: return major >= 10 ? OS_WIN10 : OS_NT_OTHER;
  }
}

uint32_t ClassifyWindowsVersion(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build,
                                uint32_t* majorOut, uint32_t* minorOut, uint32_t* buildOut) {
  if (platform == PLATFORM_WIN32_WINDOWS) {
    // The 9x family packs the full version into its build number: major.minor.build.
    StoreVersion(majorOut, minorOut, buildOut, build >> 24, (build >> 16) & 0xFF, build & 0xFFFF);
    return ClassifyWin9x(major, minor);
  }
  StoreVersion(majorOut, minorOut, buildOut, major, minor, build);
  if (platform == PLATFORM_WIN32_NT) return ClassifyNt(major, minor);
  return OS_UNKNOWN;
}

const char* GetWindowsName(uint32_t osFlags) {
  switch (osFlags) {
    case OS_WIN95: return "Windows 95";
    case OS_WIN98: return "Windows 98";
    case OS_WINME: return "Windows Me";
    case OS_WIN9X_OTHER: return "Windows 9x";
    case OS_NT3: return "Windows NT3.x";
    case OS_NT4: return "Windows NT4.x";
    case OS_WIN2000: return "Windows 2000";
    case OS_WINXP: return "Windows XP";
    case OS_VISTA: return "Windows Vista";
    case OS_WIN7: return "Windows 7";
    case OS_WIN8: return "Windows 8";
    case OS_WIN10: return "Windows 10";
    case OS_NT_OTHER: return "Windows NTx";
    case OS_UNKNOWN: return "Unknown Win32";
    default: return "Unknown";
  }
}

// Windows 11 is NT 10.0 too; Microsoft tells it apart by its first build.
constexpr uint32_t WINDOWS_11_FIRST_BUILD = 22000;

const char* GetWindowsDisplayName(uint32_t osFlags, uint32_t major, uint32_t minor, uint32_t build) {
  if (osFlags == OS_WIN8 && minor == 3) return "Windows 8.1";
  if (osFlags == OS_WIN10 && major > 10) return "Windows 11 or later";
  if (osFlags == OS_WIN10 && build >= WINDOWS_11_FIRST_BUILD) return "Windows 11";
  return GetWindowsName(osFlags);
}

int IsWindowsVersionAccepted(uint32_t osFlags, uint32_t supportedMask, uint32_t excludedMask) {
  return (osFlags & supportedMask) != 0 && (osFlags & excludedMask) == 0;
}

int IsAdminCheckNeeded(uint32_t osFlags, uint32_t adminCheckFlags) {
  return (osFlags & OS_NT_FAMILY) != 0 && (adminCheckFlags & ADMIN_CHECK_NT) != 0;
}
