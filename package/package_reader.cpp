#include "package/package_reader.h"

#include <cstdlib>
#include <cstring>

#include "package/package_extract.h"
#include "package/package_layout.h"
#include "system/ascii_case.h"

static bool IsPackageHeader(const unsigned char* base, uint32_t size) {
  return size >= PACKAGE_HEADER_SIZE && std::memcmp(base, PACKAGE_MAGIC, PACKAGE_MAGIC_SIZE) == 0 &&
         ReadLe16(base + PH_VERSION) <= PACKAGE_MAX_VERSION;
}

// A record fits when its fixed part and name lie inside the package, its name
// is terminated inside the record, and its data lies before the directory.
static bool IsRecordInside(const unsigned char* base, uint32_t total, uint32_t directory, uint32_t pos) {
  if (uint64_t(pos) + ENTRY_FIXED_SIZE > total) return false;
  const unsigned char* rec = base + pos;
  uint32_t headerSize = ReadLe32(rec + EH_HEADER_SIZE);
  if (headerSize <= ENTRY_FIXED_SIZE || uint64_t(pos) + headerSize > total) return false;
  if (std::memchr(rec + EH_NAME, 0, headerSize - ENTRY_FIXED_SIZE) == nullptr) return false;
  uint64_t dataEnd = uint64_t(ReadLe32(rec + EH_LOCAL_OFFSET)) + headerSize + ReadLe32(rec + EH_STORED_SIZE);
  return dataEnd <= directory;
}

int PackageCheckLayout(const unsigned char* base, uint32_t size) {
  if (base == nullptr || !IsPackageHeader(base, size)) return 1;
  uint32_t total = ReadLe32(base + PH_TOTAL_LENGTH);
  uint32_t count = ReadLe32(base + PH_ENTRY_COUNT);
  const uint32_t directory = ReadLe32(base + PH_DIRECTORY_OFFSET);
  if (total < PACKAGE_HEADER_SIZE || total > size || directory < PACKAGE_HEADER_SIZE || directory > total) return 1;
  uint32_t pos = directory;
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsRecordInside(base, total, directory, pos)) return 1;
    pos += ReadLe32(base + pos + EH_HEADER_SIZE);
  }
  // Values are read as NUL-terminated text in place. Every data range starts
  // before the directory, and a final NUL (which the last directory name of a
  // sound package provides) keeps every such scan inside the package,
  // whatever a damaged entry holds, an empty one at the very end included.
  if (count > 0 && base[total - 1] != 0) return 1;
  return 0;
}

// The open package; pointers into it live as long as the process.
static const unsigned char* packageBase;
static uint32_t packageSize;  // 0 while no package is open
// Every directory record by index, found once at load: walking the directory
// for each lookup made a pass over all entries cost the square of their count.
// Null when memory was short; lookups then walk.
static const unsigned char** recordIndex;

int PackageLoadMemory(const unsigned char* base, uint32_t size) {
  packageBase = base;
  packageSize = 0;
  std::free(recordIndex);
  recordIndex = nullptr;
  if (PackageCheckLayout(base, size) != 0) return 1;
  packageSize = size;
  uint32_t count = ReadLe32(base + PH_ENTRY_COUNT);
  recordIndex = static_cast<const unsigned char**>(std::malloc(sizeof(const unsigned char*) * (size_t(count) + 1)));
  const unsigned char* record = base + ReadLe32(base + PH_DIRECTORY_OFFSET);
  for (uint32_t i = 0; recordIndex != nullptr && i < count; ++i, record += ReadLe32(record + EH_HEADER_SIZE))
    recordIndex[i] = record;
  // Here, on the thread that loads the package, before any thread inflates its entries.
  PrepareInflate();
  return 0;
}

const unsigned char* PackageBase() { return packageBase; }

uint32_t PackageSize() { return packageSize; }

static uint32_t EntryCount() {
  return packageSize == 0 ? 0 : ReadLe32(packageBase + PH_ENTRY_COUNT);
}

static const unsigned char* FirstRecord() {
  return packageBase + ReadLe32(packageBase + PH_DIRECTORY_OFFSET);
}

static const unsigned char* NextRecord(const unsigned char* rec) { return rec + ReadLe32(rec + EH_HEADER_SIZE); }

static int RecordGroup(const unsigned char* rec) { return static_cast<int>(ReadLe32(rec + EH_GROUP)); }

static const char* RecordName(const unsigned char* rec) { return reinterpret_cast<const char*>(rec + EH_NAME); }

const unsigned char* PackageEntryRecord(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= EntryCount()) return nullptr;
  if (recordIndex != nullptr) return recordIndex[index];
  const unsigned char* rec = FirstRecord();
  for (int i = 0; i < index; ++i) rec = NextRecord(rec);
  return rec;
}

int PackageCountGroup(int group) {
  uint32_t count = EntryCount();
  if (group == -1) return static_cast<int>(count);
  int found = 0;
  const unsigned char* rec = FirstRecord();
  for (uint32_t i = 0; i < count; ++i, rec = NextRecord(rec)) found += RecordGroup(rec) == group;
  return found;
}

int PackageFindEntry(int group, const char* name) {
  if (name == nullptr) return -1;
  uint32_t count = EntryCount();
  const unsigned char* rec = FirstRecord();
  for (uint32_t i = 0; i < count; ++i, rec = NextRecord(rec)) {
    if (group != -1 && RecordGroup(rec) != group) continue;
    if (EqualsIgnoringCase(name, RecordName(rec))) return static_cast<int>(i);
  }
  return -1;
}

int PackageNthInGroup(int group, int n) {
  uint32_t count = EntryCount();
  int seen = 0;
  const unsigned char* rec = FirstRecord();
  for (uint32_t i = 0; i < count; ++i, rec = NextRecord(rec)) {
    if (group != -1 && RecordGroup(rec) != group) continue;
    if (seen == n) return static_cast<int>(i);
    ++seen;
  }
  return -1;
}

const char* PackageGetValue(int index, uint32_t* sizeOut) {
  const unsigned char* rec = PackageEntryRecord(index);
  if (rec == nullptr || ReadLe16(rec + EH_METHOD) != METHOD_STORED) return nullptr;
  if (sizeOut != nullptr) *sizeOut = ReadLe32(rec + EH_STORED_SIZE);
  uint32_t data = ReadLe32(rec + EH_LOCAL_OFFSET) + ReadLe32(rec + EH_HEADER_SIZE);
  return reinterpret_cast<const char*>(packageBase + data);
}

int PackageGetEntryInfo(int index, const char** nameOut, uint32_t* sizeOut, int* methodOut, FILETIME* timeOut) {
  const unsigned char* rec = PackageEntryRecord(index);
  if (rec == nullptr) return -1;
  if (nameOut != nullptr) *nameOut = RecordName(rec);
  if (sizeOut != nullptr) *sizeOut = ReadLe32(rec + EH_UNCOMPRESSED_SIZE);
  if (methodOut != nullptr) *methodOut = static_cast<int>(ReadLe16(rec + EH_METHOD));
  if (timeOut != nullptr) {
    timeOut->dwLowDateTime = ReadLe32(rec + EH_TIME_LOW);
    timeOut->dwHighDateTime = ReadLe32(rec + EH_TIME_HIGH);
  }
  return 0;
}

static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads like the "%u" scan conversion: blanks, an optional sign, digits.
int ParseUnsigned(const char* text) {
  if (text == nullptr) return -1;
  while (IsBlank(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  if (*text < '0' || *text > '9') return -1;
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + uint64_t(*text - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;  // out of range saturates, as strtoul does
  }
  uint32_t result = static_cast<uint32_t>(value);
  if (negative) result = 0u - result;
  return static_cast<int>(result);
}
