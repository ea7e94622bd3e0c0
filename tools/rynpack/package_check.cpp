#include "tools/rynpack/package_check.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "package/package_rules.h"
#include "system/ascii_case.h"

namespace {

constexpr uint32_t PH_RESERVED_TAIL = 34;  // 8 zero bytes ending the header
constexpr uint32_t EH_RESERVED = 32;       // two zero 16-bit words before the method

bool IsZero(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// The name as the engine compares it: A to Z folded, every other byte as it is.
std::string FoldedName(const char* name) {
  std::string folded = name;
  for (char& c : folded) c = FoldAsciiCase(c);
  return folded;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

bool Fail(PackageProblem& problem, int entry, std::string message) {
  problem.entry = entry;
  problem.message = std::move(message);
  return false;
}

// The same for the functions that answer 0 or 1.
int Refuse(PackageProblem& problem, int entry, std::string message) {
  Fail(problem, entry, std::move(message));
  return 1;
}

bool CheckHeader(const unsigned char* base, size_t size, PackageProblem& problem) {
  if (size < PACKAGE_HEADER_SIZE) return Fail(problem, -1, "too short for a package header");
  if (std::memcmp(base, PACKAGE_MAGIC, PACKAGE_MAGIC_SIZE) != 0) return Fail(problem, -1, "not a setup package");
  uint32_t version = ReadLe16(base + PH_VERSION);
  if (version > PACKAGE_MAX_VERSION) return Fail(problem, -1, "format version " + std::to_string(version) + " is not supported");
  if (ReadLe16(base + PH_RESERVED) != 0 || !IsZero(base + PH_RESERVED_TAIL, PACKAGE_HEADER_SIZE - PH_RESERVED_TAIL))
    return Fail(problem, -1, "reserved header fields are not zero");
  if (size > 0xFFFFFFFFu) return Fail(problem, -1, "larger than 4 GiB");
  uint32_t total = ReadLe32(base + PH_TOTAL_LENGTH);
  if (total != size)
    return Fail(problem, -1, "totalLength " + std::to_string(total) + " differs from the size " + std::to_string(size));
  uint32_t crc = static_cast<uint32_t>(crc32(0, base + PACKAGE_CRC_START, static_cast<uInt>(total - PACKAGE_CRC_START)));
  if (crc != ReadLe32(base + PH_PACKAGE_CRC))
    return Fail(problem, -1, "package checksum " + Hex(ReadLe32(base + PH_PACKAGE_CRC)) + " does not match the content (" + Hex(crc) + ")");
  uint32_t directory = ReadLe32(base + PH_DIRECTORY_OFFSET);
  if (directory < PACKAGE_HEADER_SIZE || directory > total)
    return Fail(problem, -1, "directoryOffset " + std::to_string(directory) + " lies outside the package");
  if (ReadLe32(base + PH_DIRECTORY_SIZE) != total - directory)
    return Fail(problem, -1, "directorySize differs from totalLength - directoryOffset");
  return true;
}

// Checks one directory record at pos and its local header at local; moves both on.
bool CheckRecord(const unsigned char* base, uint32_t total, uint32_t directory, int index, uint32_t& pos,
                 uint32_t& local, std::set<std::pair<uint32_t, std::string>>& names, PackageProblem& problem) {
  std::string where = "entry " + std::to_string(index);
  if (uint64_t(pos) + ENTRY_FIXED_SIZE > total) return Fail(problem, index, where + ": directory record runs past the end");
  const unsigned char* rec = base + pos;
  uint32_t headerSize = ReadLe32(rec + EH_HEADER_SIZE);
  uint32_t nameLength = ReadLe16(rec + EH_NAME_LENGTH);
  if (nameLength == 0 || headerSize != ENTRY_FIXED_SIZE + nameLength)
    return Fail(problem, index, where + ": headerSize is not 40 + nameLength");
  if (uint64_t(pos) + headerSize > total) return Fail(problem, index, where + ": directory record runs past the end");
  const char* name = reinterpret_cast<const char*>(rec + EH_NAME);
  if (std::memchr(name, 0, nameLength) != name + nameLength - 1)
    return Fail(problem, index, where + ": the name does not end with its NUL at nameLength");
  where = "entry " + std::to_string(index) + " (group " + std::to_string(ReadLe32(rec + EH_GROUP)) + ", \"" + name + "\")";
  if (ReadLe32(rec + EH_LOCAL_OFFSET) != local)
    return Fail(problem, index, where + ": localOffset " + std::to_string(ReadLe32(rec + EH_LOCAL_OFFSET)) +
                                   " is not where its local header should be (" + std::to_string(local) + ")");
  uint32_t stored = ReadLe32(rec + EH_STORED_SIZE);
  uint64_t dataEnd = uint64_t(local) + headerSize + stored;
  if (dataEnd > directory) return Fail(problem, index, where + ": data runs into the directory");
  if (std::memcmp(base + local, rec, headerSize) != 0)
    return Fail(problem, index, where + ": local header differs from the directory record");
  if (!IsZero(rec + EH_RESERVED, EH_METHOD - EH_RESERVED)) return Fail(problem, index, where + ": reserved fields are not zero");
  if (ReadLe32(rec + EH_GROUP) >= GROUP_LIMIT) return Fail(problem, index, where + ": group is 0x80000000 or more");
  int method = static_cast<int>(ReadLe16(rec + EH_METHOD));
  if (method != METHOD_STORED && method != METHOD_DEFLATE)
    return Fail(problem, index, where + ": unknown method " + std::to_string(method));
  if (method == METHOD_STORED && stored != ReadLe32(rec + EH_UNCOMPRESSED_SIZE))
    return Fail(problem, index, where + ": stored, but storedSize differs from uncompressedSize");
  if (name[0] == '?') {
    const unsigned char* data = base + local + headerSize;
    if (method != METHOD_STORED) return Fail(problem, index, where + ": a variable must be stored");
    if (stored == 0 || std::memchr(data, 0, stored) != data + stored - 1)
      return Fail(problem, index, where + ": a variable's data must be text ended by one NUL");
    if (ReadLe32(rec + EH_TIME_LOW) != 0 || ReadLe32(rec + EH_TIME_HIGH) != 0)
      return Fail(problem, index, where + ": a variable's fileTime must be 0");
  }
  if (!names.insert({ReadLe32(rec + EH_GROUP), FoldedName(name)}).second)
    return Fail(problem, index, where + ": another entry of the group has the same name (letter case aside)");
  pos += headerSize;
  local = static_cast<uint32_t>(dataEnd);
  return true;
}

}  // namespace

std::string DescribePackageEntry(const unsigned char* base, int index) {
  const unsigned char* rec = base + ReadLe32(base + PH_DIRECTORY_OFFSET);
  for (int i = 0; i < index; ++i) rec += ReadLe32(rec + EH_HEADER_SIZE);
  return "entry " + std::to_string(index) + " (group " + std::to_string(ReadLe32(rec + EH_GROUP)) + ", \"" +
         reinterpret_cast<const char*>(rec + EH_NAME) + "\")";
}

int CheckPackageRules(const unsigned char* base, size_t size, PackageProblem& problem) {
  if (!CheckHeader(base, size, problem)) return 1;
  uint32_t total = ReadLe32(base + PH_TOTAL_LENGTH);
  uint32_t count = ReadLe32(base + PH_ENTRY_COUNT);
  uint32_t directory = ReadLe32(base + PH_DIRECTORY_OFFSET);
  uint32_t pos = directory, local = PACKAGE_HEADER_SIZE;
  std::set<std::pair<uint32_t, std::string>> names;
  for (uint32_t i = 0; i < count; ++i)
    if (!CheckRecord(base, total, directory, static_cast<int>(i), pos, local, names, problem)) return 1;
  if (local != directory) return Refuse(problem, -1, "bytes between the last entry's data and the directory");
  if (pos != total) return Refuse(problem, -1, "bytes after the last directory record");
  return 0;
}

// The setup engine's own content rules (package/package_rules.h), against every group that
// could be the control group: the setup script names it, so any group holding ?CopyFirst is one.
int CheckPackageContentRules(const unsigned char* base, size_t size, PackageProblem& problem) {
  if (PackageLoadMemory(base, static_cast<uint32_t>(size)) != 0)
    return Refuse(problem, -1, "the setup engine's reader refuses the package");
  std::set<int> controlGroups = {-1};
  uint32_t count = ReadLe32(base + PH_ENTRY_COUNT);
  // One walk of the directory: looking each record up by index would walk it again every time.
  const unsigned char* record = base + ReadLe32(base + PH_DIRECTORY_OFFSET);
  for (uint32_t i = 0; i < count; ++i, record += ReadLe32(record + EH_HEADER_SIZE))
    if (EqualsIgnoringCase(reinterpret_cast<const char*>(record + EH_NAME), "?CopyFirst"))
      controlGroups.insert(int(ReadLe32(record + EH_GROUP)));
  for (int group : controlGroups) {
    PackageFault fault;
    if (CheckPackageContent(group, &fault) == 0) continue;
    std::string where = fault.entry >= 0 ? DescribePackageEntry(base, fault.entry) + ": " : std::string();
    return Refuse(problem, fault.entry, where + fault.text);
  }
  return 0;
}

int VerifyPackage(const unsigned char* base, size_t size, PackageProblem& problem,
                  const std::function<void(uint32_t done, uint32_t count)>& progress) {
  if (CheckPackageRules(base, size, problem) != 0) return 1;
  // The engine's own reader must accept the package too, or the setup would not.
  if (CheckPackageContentRules(base, size, problem) != 0) return 1;
  uint32_t count = ReadLe32(base + PH_ENTRY_COUNT);
  for (uint32_t i = 0; i < count; ++i) {
    if (!PackageVerifyEntry(static_cast<int>(i)))
      return Refuse(problem, int(i), DescribePackageEntry(base, int(i)) + ": data does not extract or its CRC-32 differs");
    if (progress) progress(i + 1, count);
  }
  return 0;
}
