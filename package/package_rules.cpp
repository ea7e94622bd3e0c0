#include "package/package_rules.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "package/entry_name.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "system/ascii_case.h"

namespace {

// Answers the text after prefix when text begins with it (ignoring case), else null.
const char* SkipPrefixNoCase(const char* text, const char* prefix) {
  size_t length = std::strlen(prefix);
  return StartsWithIgnoringCase(text, prefix, length) ? text + length : nullptr;
}

// Answers why the levels of a path below a fixed start are not plain, with a trailing
// backslash allowed, or null.
const char* DescribeBadLevels(const char* rest) {
  char levels[TEXT_SIZE];
  if (TextCopy(levels, rest) != 0) return "is too long";
  size_t n = std::strlen(levels);
  if (n > 0 && levels[n - 1] == '\\') levels[n - 1] = '\0';
  return DescribeBadFileName(levels);
}

// The variables whose values become parts of paths, and what each must be.
constexpr int PATH_RELATIVE = 0;   // a relative path staying inside its folder
constexpr int PATH_GROUP = 1;      // the same, or empty (the Programs folder itself)
constexpr int PATH_LOCATION = 2;   // a full path, its drive letter possibly left to the setup (":\...")
struct PathVariable {
  const char* name;
  int kind;
};
constexpr PathVariable kPathVariables[] = {
    {"?MainEXE", PATH_RELATIVE}, {"?DefGroup", PATH_GROUP}, {"?DefLocation", PATH_LOCATION}};

int Fault(PackageFault* fault, int entry, const char* name, const char* why) {
  fault->entry = entry;
  TextFormat(fault->text, "\"%s\" %s", name, why);
  return 1;
}

// The directory records in order, found in one walk of the directory: looking
// each up by its index walks it again from the start, which for many entries
// costs far more than the checks themselves. Null when memory is short.
const unsigned char** ListRecords(int count) {
  auto* records = static_cast<const unsigned char**>(std::malloc(sizeof(const unsigned char*) * size_t(count + 1)));
  if (records == nullptr) return nullptr;
  const unsigned char* record = PackageEntryRecord(0);
  for (int i = 0; i < count; ++i, record += ReadLe32(record + EH_HEADER_SIZE)) records[i] = record;
  return records;
}

uint32_t RecordGroup(const unsigned char* record) { return ReadLe32(record + EH_GROUP); }

const char* RecordName(const unsigned char* record) { return reinterpret_cast<const char*>(record + EH_NAME); }

// A control variable's group number, or -1 when it is absent (or no control group is known).
int ControlValue(int controlGroup, const char* name) {
  if (controlGroup < 0) return -1;
  return ParseUnsigned(PackageGetValue(PackageFindEntry(controlGroup, name), nullptr));
}

struct Groups {
  int copyFirst, copyLast, folders, links;
  int IsFileGroup(uint32_t g) const { return copyFirst >= 0 && copyLast >= copyFirst && g >= uint32_t(copyFirst) && g <= uint32_t(copyLast); }
};

// One key per entry for the uniqueness check: the file groups share one folder.
struct NameKey {
  uint32_t hash;
  uint32_t space;
  int index;
};

uint32_t HashNoCase(const char* name) {
  uint32_t hash = 2166136261u;
  for (; *name != '\0'; ++name) hash = (hash ^ uint8_t(FoldAsciiCase(*name))) * 16777619u;
  return hash;
}

int CompareKeys(const void* a, const void* b) {
  const NameKey& x = *static_cast<const NameKey*>(a);
  const NameKey& y = *static_cast<const NameKey*>(b);
  if (x.space != y.space) return x.space < y.space ? -1 : 1;
  if (x.hash != y.hash) return x.hash < y.hash ? -1 : 1;
  return x.index < y.index ? -1 : x.index > y.index;
}

// Two entries of one group, or two files of the installation, with one name (letter case aside):
// a name query finds only the first, while the copy writes both, the last one winning.
int CheckUniqueNames(const Groups& groups, const unsigned char* const* records, int count, PackageFault* fault) {
  if (count < 2) return 0;
  auto* keys = static_cast<NameKey*>(std::malloc(sizeof(NameKey) * size_t(count)));
  if (keys == nullptr) return Fault(fault, -1, "package", "is too large to check");
  auto EntryName = [records](int index) { return RecordName(records[index]); };
  for (int i = 0; i < count; ++i) {
    uint32_t group = RecordGroup(records[i]);
    int isFile = groups.IsFileGroup(group) && EntryName(i)[0] != '?';
    keys[i] = NameKey{HashNoCase(EntryName(i)), isFile ? uint32_t(groups.copyFirst) : group, i};
  }
  std::qsort(keys, size_t(count), sizeof(NameKey), CompareKeys);
  int result = 0;
  for (int i = 1; i < count && result == 0; ++i) {
    for (int j = i - 1; j >= 0 && keys[j].space == keys[i].space && keys[j].hash == keys[i].hash; --j) {
      if (!EqualsIgnoringCase(EntryName(keys[j].index), EntryName(keys[i].index))) continue;
      int later = keys[j].index > keys[i].index ? keys[j].index : keys[i].index;
      result = Fault(fault, later, EntryName(later), "has the name of another entry of its group (letter case aside)");
      break;
    }
  }
  std::free(keys);
  return result;
}

// A shortcut: "^PROG\" or "^DESK\" and a plain path, its target a plain path in the installation folder.
const char* DescribeBadShortcut(int index, const char* name) {
  const char* below = SkipPrefixNoCase(name, "^PROG\\");
  if (below == nullptr) below = SkipPrefixNoCase(name, "^DESK\\");
  if (below == nullptr) return "is no shortcut: it begins with neither ^PROG\\ nor ^DESK\\";
  if (const char* why = DescribeBadFileName(below)) return why;
  uint32_t size = 0;
  const char* data = PackageGetValue(index, &size);
  if (data == nullptr || size == 0 || std::memchr(data, 0, size) == nullptr) return "has no stored target text";
  char target[TEXT_SIZE];
  if (TextCopy(target, data) != 0) return "has a target that is too long";
  char* space = std::strchr(target, ' ');
  if (space != nullptr) *space = '\0';
  return DescribeBadFileName(target) != nullptr ? "has a target outside the installation folder" : nullptr;
}

// Checks one entry against what its group makes of it.
int CheckEntry(const Groups& groups, int index, const unsigned char* record, PackageFault* fault) {
  uint32_t group = RecordGroup(record);
  const char* name = RecordName(record);
  const char* why = nullptr;
  if (name[0] == '?') {
    why = DescribeBadPathVariable(name, PackageGetValue(index, nullptr));
  } else if (groups.IsFileGroup(group)) {
    why = DescribeBadFileName(name);
  } else if (groups.folders >= 0 && group == uint32_t(groups.folders)) {
    why = DescribeBadFileName(name);
  } else if (groups.links >= 0 && group == uint32_t(groups.links)) {
    why = DescribeBadShortcut(index, name);
  }
  // A variable of a file group other than ?Mode is copied as a file, and "?" is no file name.
  if (why == nullptr && name[0] == '?' && groups.IsFileGroup(group) && !EqualsIgnoringCase(name, "?Mode"))
    why = "is a variable in a file group, where only ?Mode is one";
  return why != nullptr ? Fault(fault, index, name, why) : 0;
}

}  // namespace

const char* DescribeBadInstallFolder(const char* path) {
  if (path == nullptr) return "is missing";
  if (path[0] == '\\' && path[1] == '\\') {
    // A share: \\server\share, then at least one folder of its own.
    const char* share = std::strchr(path + 2, '\\');
    const char* folder = share != nullptr ? std::strchr(share + 1, '\\') : nullptr;
    if (folder == nullptr || folder[1] == '\0') return "is no folder of a share";
    return DescribeBadLevels(path + 2);
  }
  char drive = FoldAsciiCase(path[0]);
  if (drive < 'A' || drive > 'Z' || path[1] != ':' || path[2] != '\\') return "is not a full path";
  if (path[3] == '\0') return "is a drive's root";
  return DescribeBadLevels(path + 3);
}

const char* DescribeBadGroupFolder(const char* group, const char* programsDir) {
  if (group == nullptr || programsDir == nullptr || programsDir[0] == '\0') return "is missing";
  char programs[TEXT_SIZE];
  if (TextCopy(programs, programsDir) != 0) return "is too long";
  size_t n = std::strlen(programs);
  if (n > 0 && programs[n - 1] == '\\') programs[n - 1] = '\0';
  const char* rest = SkipPrefixNoCase(group, programs);
  if (rest == nullptr || (*rest != '\0' && *rest != '\\')) return "lies outside the Programs folder";
  if (*rest == '\0' || std::strcmp(rest, "\\") == 0) return nullptr;
  return DescribeBadLevels(rest + 1);
}

const char* DescribeBadFolderName(const char* name) {
  if (name != nullptr && std::strchr(name, '\\') != nullptr) return "names more than one folder";
  return DescribeBadFileName(name);
}

const char* DescribeBadPathVariable(const char* name, const char* value) {
  for (const PathVariable& variable : kPathVariables) {
    if (!EqualsIgnoringCase(name, variable.name)) continue;
    // A variable that is not stored text reads as absent, and the setup does without it.
    if (value == nullptr) return nullptr;
    if (variable.kind == PATH_GROUP && value[0] == '\0') return nullptr;
    if (variable.kind != PATH_LOCATION) return DescribeBadFileName(value);
    if (value[0] == ':' && value[1] == '\\') return value[2] == '\0' ? "is a drive's root" : DescribeBadLevels(value + 2);
    return DescribeBadInstallFolder(value);
  }
  return nullptr;
}

int CheckPackageContent(int controlGroup, PackageFault* fault) {
  fault->entry = -1;
  fault->text[0] = '\0';
  Groups groups{ControlValue(controlGroup, "?CopyFirst"), ControlValue(controlGroup, "?CopyLast"),
                ControlValue(controlGroup, "?MakeFolders"), ControlValue(controlGroup, "?MakeLinks")};
  int count = PackageCountGroup(-1);
  const unsigned char** records = ListRecords(count);
  if (records == nullptr) return Fault(fault, -1, "package", "is too large to check");
  int result = 0;
  for (int i = 0; i < count && result == 0; ++i) result = CheckEntry(groups, i, records[i], fault);
  if (result == 0) result = CheckUniqueNames(groups, records, count, fault);
  std::free(records);
  return result;
}
