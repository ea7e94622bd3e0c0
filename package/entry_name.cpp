#include "package/entry_name.h"

#include <cstring>

#include "system/ascii_case.h"

// Calls visit(component, length) for every backslash-separated component;
// stops at the first visit that answers non-null and answers that.
template <typename Visit> static const char* ForEachComponent(const char* name, Visit visit) {
  for (const char* at = name;;) {
    const char* end = std::strchr(at, '\\');
    size_t len = end ? size_t(end - at) : std::strlen(at);
    if (const char* why = visit(at, len)) return why;
    if (end == nullptr) return nullptr;
    at = end + 1;
  }
}

static bool IsDotComponent(const char* c, size_t len) {
  return (len == 1 && c[0] == '.') || (len == 2 && c[0] == '.' && c[1] == '.');
}

int IsInstallNameSafe(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':')) return 0;
  const char* why = ForEachComponent(name, [](const char* c, size_t len) -> const char* {
    // A forward slash is a separator to Windows too.
    for (size_t i = 0, start = 0; i <= len; ++i)
      if (i == len || c[i] == '/') {
        if (IsDotComponent(c + start, i - start)) return "dot";
        start = i + 1;
      }
    return nullptr;
  });
  return why == nullptr;
}

static bool IsReservedDeviceName(const char* c, size_t len) {
  size_t base = 0;
  while (base < len && c[base] != '.') ++base;
  char upper[5] = "";
  if (base < 3 || base > 4) return false;
  for (size_t i = 0; i < base; ++i) upper[i] = FoldAsciiCase(c[i]);
  if (base == 3) return !std::strcmp(upper, "CON") || !std::strcmp(upper, "PRN") || !std::strcmp(upper, "AUX") ||
                        !std::strcmp(upper, "NUL");
  bool port = !std::strncmp(upper, "COM", 3) || !std::strncmp(upper, "LPT", 3);
  return port && upper[3] >= '1' && upper[3] <= '9';
}

static const char* DescribeBadComponent(const char* c, size_t len) {
  if (len == 0) return "has an empty path component";
  if (IsDotComponent(c, len)) return "has a \".\" or \"..\" component";
  if (c[len - 1] == '.' || c[len - 1] == ' ') return "has a component ending in a dot or a space";
  if (IsReservedDeviceName(c, len)) return "names a reserved device (CON, PRN, AUX, NUL, COM1-9, LPT1-9)";
  for (size_t i = 0; i < len; ++i) {
    unsigned char ch = static_cast<unsigned char>(c[i]);
    if (ch < 0x20 || std::strchr("<>\"|?*", ch)) return "has a character that Windows does not allow in a file name";
  }
  return nullptr;
}

const char* DescribeBadFileName(const char* name) {
  if (name == nullptr || name[0] == '\0') return "is empty";
  if (std::strchr(name, ':')) return "has a drive letter or a \":\" (absolute path or alternate data stream)";
  if (std::strchr(name, '/')) return "has a forward slash (use a backslash between folders)";
  if (name[0] == '\\') return "is absolute (starts with a backslash)";
  return ForEachComponent(name, DescribeBadComponent);
}
