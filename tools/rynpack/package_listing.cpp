#include "tools/rynpack/package_listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "package/entry_name.h"
#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tools/rynpack/host_files.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t UNIX_EPOCH_SECONDS = int64_t(FILETIME_UNIX_EPOCH / FILETIME_TICKS_PER_SECOND);

// Civil date of a day count from 1970-01-01 (proleptic Gregorian), valid for
// every day a FILETIME can name; the C runtime of Windows refuses times
// before 1970 in gmtime.
void DateFromDays(int64_t days, int& year, unsigned& month, unsigned& day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  unsigned mp = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(int64_t(yearOfEra) + era * 400 + (month <= 2));
}

bool StartsWithShortcutPrefix(const char* name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  auto starts = [&](const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
      if (lower(name[i]) != lower(prefix[i])) return false;
    return true;
  };
  return starts("^PROG\\") || starts("^DESK\\");
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

enum class EntryRole { File, Variable, Shortcut, Folder };

struct PlannedEntry {
  int index;
  uint32_t group;
  std::string name;
  EntryRole role;
};

std::string EntryLabel(const PlannedEntry& e) {
  return "entry " + std::to_string(e.index) + " (group " + std::to_string(e.group) + ", \"" + e.name + "\")";
}

// Folder groups are not marked in the package; the control variables name them.
std::set<uint32_t> FindFolderGroups(uint32_t count) {
  std::set<uint32_t> groups;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    PackageGetEntryInfo(int(i), &name, nullptr, nullptr, nullptr);
    if (std::strcmp(name, "?MakeFolders") != 0) continue;
    int group = ParseUnsigned(PackageGetValue(int(i), nullptr));
    if (group >= 0) groups.insert(uint32_t(group));
  }
  return groups;
}

int PlanEntries(uint32_t count, std::vector<PlannedEntry>& plan, std::string& error) {
  std::set<uint32_t> folderGroups = FindFolderGroups(count);
  std::set<std::pair<uint32_t, EntryRole>> listed;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    PackageGetEntryInfo(int(i), &name, nullptr, nullptr, nullptr);
    uint32_t group = ReadLe32(PackageEntryRecord(int(i)) + EH_GROUP);
    EntryRole role = name[0] == '?'                     ? EntryRole::Variable
                     : StartsWithShortcutPrefix(name)   ? EntryRole::Shortcut
                     : folderGroups.count(group) != 0   ? EntryRole::Folder
                                                        : EntryRole::File;
    plan.push_back(PlannedEntry{int(i), group, name, role});
    listed.insert({group, role});
    if (role != EntryRole::File && role != EntryRole::Folder) continue;
    if (const char* why = DescribeBadFileName(name)) {
      error = "refusing " + EntryLabel(plan.back()) + ": the name " + why;
      return 1;
    }
  }
  // A file must not overwrite the listing that its group gets.
  const std::pair<EntryRole, const char*> listings[] = {
      {EntryRole::Variable, LISTING_VARIABLES}, {EntryRole::Shortcut, LISTING_LINKS}, {EntryRole::Folder, LISTING_FOLDERS}};
  for (const PlannedEntry& e : plan) {
    if (e.role != EntryRole::File) continue;
    for (auto& [role, file] : listings)
      if (listed.count({e.group, role}) && EqualsIgnoringCase(e.name, file)) {
        error = "refusing " + EntryLabel(e) + ": it would overwrite the listing " + file + " of its group";
        return 1;
      }
  }
  return 0;
}

// Answers the entry's text without its NUL, or 1 when it does not extract intact.
int ExtractText(const PlannedEntry& e, std::string& text, std::string& error) {
  uint32_t size = 0;
  int crcOk = 0;
  void* data = PackageExtract(e.index, &size, 0, &crcOk);
  if (data == nullptr || !crcOk) {
    PackageFreeData(data);
    error = EntryLabel(e) + ": data does not extract or its CRC-32 differs";
    return 1;
  }
  text.assign(static_cast<const char*>(data), size);
  PackageFreeData(data);
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return 0;
}

int ExtractFile(const PlannedEntry& e, const std::string& groupFolder, std::string& error) {
  std::string relative = e.name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  std::string path = JoinPath(groupFolder, relative);
  if (MakeFolders(FolderOfPath(path), error) != 0) return 1;
  uint32_t size = 0;
  int crcOk = 0;
  void* data = PackageExtract(e.index, &size, 0, &crcOk);
  if (data == nullptr || !crcOk) {
    PackageFreeData(data);
    error = EntryLabel(e) + ": data does not extract or its CRC-32 differs";
    return 1;
  }
  int rc = WriteWholeFile(path, static_cast<const unsigned char*>(data), size, error);
  PackageFreeData(data);
  FILETIME time;
  PackageGetEntryInfo(e.index, nullptr, nullptr, nullptr, &time);
  uint64_t fileTime = uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  if (rc == 0 && fileTime != 0 && SetFileWriteTime(path, fileTime) != 0) {
    error = "cannot set the time of " + path;
    rc = 1;
  }
  return rc;
}

}  // namespace

std::string FormatFileTimeUtc(uint64_t fileTime) {
  if (fileTime == 0) return "-";
  int64_t seconds = int64_t(fileTime / FILETIME_TICKS_PER_SECOND) - UNIX_EPOCH_SECONDS;
  int64_t days = seconds >= 0 ? seconds / SECONDS_PER_DAY : -((-seconds + SECONDS_PER_DAY - 1) / SECONDS_PER_DAY);
  int64_t inDay = seconds - days * SECONDS_PER_DAY;
  int year = 0;
  unsigned month = 0, day = 0;
  DateFromDays(days, year, month, day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02uZ", year, month, day, unsigned(inDay / 3600),
                unsigned(inDay / 60 % 60), unsigned(inDay % 60));
  return text;
}

std::string EscapeListingText(const std::string& text, bool escapeEquals) {
  std::string out;
  for (char c : text) {
    unsigned char ch = static_cast<unsigned char>(c);
    if ((ch < 0x20 && ch != '\t') || ch == 0x7F || ch == '%' || (escapeEquals && ch == '=')) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

int FormatPackageListing(const unsigned char* base, size_t size, std::string& listing, std::string& error) {
  if (size > 0xFFFFFFFFu || PackageLoadMemory(base, static_cast<uint32_t>(size)) != 0) {
    error = "not a setup package, or its directory is damaged";
    return 1;
  }
  char line[128];
  std::snprintf(line, sizeof line, "%10s  %-7s  %10s  %10s  %-20s  %s\n", "group", "method", "stored", "size",
                "time (UTC)", "name");
  listing = line;
  int count = PackageCountGroup(-1);
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    uint32_t uncompressed = 0;
    int method = 0;
    FILETIME time;
    PackageGetEntryInfo(i, &name, &uncompressed, &method, &time);
    const unsigned char* rec = PackageEntryRecord(i);
    std::string methodText = method == METHOD_STORED    ? "stored"
                             : method == METHOD_DEFLATE ? "deflate"
                                                        : "m" + std::to_string(method);
    uint64_t fileTime = uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    std::snprintf(line, sizeof line, "%10u  %-7s  %10u  %10u  %-20s  ", unsigned(ReadLe32(rec + EH_GROUP)),
                  methodText.c_str(), unsigned(ReadLe32(rec + EH_STORED_SIZE)), unsigned(uncompressed),
                  FormatFileTimeUtc(fileTime).c_str());
    listing += line;
    listing += name;
    listing += '\n';
  }
  return 0;
}

int ExtractPackageTo(const unsigned char* base, size_t size, const std::string& folder, std::string& error,
                     const std::function<void(uint32_t done, uint32_t count)>& progress) {
  if (size > 0xFFFFFFFFu || PackageLoadMemory(base, static_cast<uint32_t>(size)) != 0) {
    error = "not a setup package, or its directory is damaged";
    return 1;
  }
  uint32_t count = static_cast<uint32_t>(PackageCountGroup(-1));
  std::vector<PlannedEntry> plan;
  if (PlanEntries(count, plan, error) != 0) return 1;
  std::map<std::pair<uint32_t, std::string>, std::string> listings;  // (group, listing file) -> lines
  for (const PlannedEntry& e : plan) {
    std::string groupFolder = JoinPath(folder, std::to_string(e.group));
    if (MakeFolders(groupFolder, error) != 0) return 1;
    std::string text;
    switch (e.role) {
      case EntryRole::File:
        if (ExtractFile(e, groupFolder, error) != 0) return 1;
        break;
      case EntryRole::Folder:
        if (!PackageVerifyEntry(e.index)) {
          error = EntryLabel(e) + ": data does not extract or its CRC-32 differs";
          return 1;
        }
        listings[{e.group, LISTING_FOLDERS}] += EscapeListingText(e.name, false) + "\n";
        break;
      case EntryRole::Variable:
      case EntryRole::Shortcut:
        if (ExtractText(e, text, error) != 0) return 1;
        listings[{e.group, e.role == EntryRole::Variable ? LISTING_VARIABLES : LISTING_LINKS}] +=
            EscapeListingText(e.name, true) + "=" + EscapeListingText(text, false) + "\n";
        break;
    }
    if (progress) progress(uint32_t(e.index) + 1, count);
  }
  for (auto& [where, lines] : listings) {
    std::string path = JoinPath(JoinPath(folder, std::to_string(where.first)), where.second);
    if (WriteWholeFile(path, reinterpret_cast<const unsigned char*>(lines.data()), lines.size(), error) != 0) return 1;
  }
  return 0;
}
