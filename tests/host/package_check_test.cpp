// The package checks behind "rynpack verify", against damaged copies of the
// sample package, and the text forms used by "list" and "extract".
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tools/rynpack/package_build.h"
#include "tools/rynpack/package_check.h"
#include "tools/rynpack/package_listing.h"
#include "tools/rynpack/package_writer.h"

namespace {

std::vector<unsigned char> BuildSample() {
  std::vector<unsigned char> package;
  std::vector<EntrySource> sources;
  Diagnostic error;
  EXPECT_EQ(BuildPackageFromManifest(std::string(SAMPLE_FIXTURE_DIR) + "/sample.manifest", 0, package, sources, error), 0)
      << FormatDiagnostic(error);
  return package;
}

int IndexOf(const std::vector<unsigned char>& package, int group, const char* name) {
  EXPECT_EQ(PackageLoadMemory(package.data(), uint32_t(package.size())), 0);
  return PackageFindEntry(group, name);
}

size_t RecordAt(const std::vector<unsigned char>& package, int index) {
  size_t pos = ReadLe32(package.data() + PH_DIRECTORY_OFFSET);
  for (int i = 0; i < index; ++i) pos += ReadLe32(package.data() + pos + EH_HEADER_SIZE);
  return pos;
}

// Changes a field of an entry in its directory record and its local header alike.
void SetEntryField32(std::vector<unsigned char>& package, int index, uint32_t field, uint32_t value) {
  size_t rec = RecordAt(package, index);
  size_t local = ReadLe32(package.data() + rec + EH_LOCAL_OFFSET);
  WriteLe32(package.data() + rec + field, value);
  WriteLe32(package.data() + local + field, value);
}

void SetEntryField16(std::vector<unsigned char>& package, int index, uint32_t field, uint32_t value) {
  size_t rec = RecordAt(package, index);
  size_t local = ReadLe32(package.data() + rec + EH_LOCAL_OFFSET);
  WriteLe16(package.data() + rec + field, value);
  WriteLe16(package.data() + local + field, value);
}

size_t DataAt(const std::vector<unsigned char>& package, int index) {
  size_t rec = RecordAt(package, index);
  return ReadLe32(package.data() + rec + EH_LOCAL_OFFSET) + ReadLe32(package.data() + rec + EH_HEADER_SIZE);
}

TEST(PackageCheck, SamplePackagePassesEveryCheck) {
  std::vector<unsigned char> package = BuildSample();
  PackageProblem problem;
  EXPECT_EQ(VerifyPackage(package.data(), package.size(), problem), 0) << problem.message;
}

TEST(PackageCheck, FindsEachKindOfDamage) {
  const std::vector<unsigned char> sample = BuildSample();
  const int keys = IndexOf(sample, 10, "Help\\keys.htm");
  const int minor = IndexOf(sample, 0, "?Minor");
  const int desc = IndexOf(sample, 0, "?Desc");
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
    bool fixChecksum;  // so that the damage is found by its own rule, not the checksum
    int entry;         // -2: the package passes
    const char* message;
  } cases[] = {
      {"magic case", [](auto& p) { p[1] = 'r'; }, true, -1, "not a setup package"},
      {"version 2", [](auto& p) { WriteLe16(p.data() + PH_VERSION, 2); }, true, -1, "format version 2 is not supported"},
      {"version 0", [](auto& p) { WriteLe16(p.data() + PH_VERSION, 0); }, true, -2, ""},
      {"reserved word", [](auto& p) { p[PH_RESERVED] = 1; }, true, -1, "reserved header fields"},
      {"reserved tail", [](auto& p) { p[41] = 1; }, true, -1, "reserved header fields"},
      {"truncated", [](auto& p) { p.pop_back(); }, false, -1, "differs from the size"},
      {"checksum", [](auto& p) { p[PH_PACKAGE_CRC] ^= 1; }, false, -1, "package checksum"},
      {"content byte", [](auto& p) { p[p.size() / 2] ^= 0x40; }, false, -1, "package checksum"},
      {"directory size",
       [](auto& p) { WriteLe32(p.data() + PH_DIRECTORY_SIZE, ReadLe32(p.data() + PH_DIRECTORY_SIZE) + 1); }, true, -1,
       "directorySize"},
      {"trailing byte",
       [](auto& p) {
         p.push_back(0);
         WriteLe32(p.data() + PH_TOTAL_LENGTH, uint32_t(p.size()));
         WriteLe32(p.data() + PH_DIRECTORY_SIZE, ReadLe32(p.data() + PH_DIRECTORY_SIZE) + 1);
       },
       true, -1, "bytes after the last directory record"},
      {"local header differs",
       [&](auto& p) { p[ReadLe32(p.data() + RecordAt(p, keys) + EH_LOCAL_OFFSET) + EH_TIME_LOW] ^= 1; }, true, keys,
       "local header differs from the directory record"},
      {"local offset", [&](auto& p) { WriteLe32(p.data() + RecordAt(p, keys) + EH_LOCAL_OFFSET, 42); }, true, keys,
       "localOffset 42"},
      {"group too big", [&](auto& p) { SetEntryField32(p, keys, EH_GROUP, 0x80000000u); }, true, keys,
       "group is 0x80000000 or more"},
      {"group -1", [&](auto& p) { SetEntryField32(p, keys, EH_GROUP, 0xFFFFFFFFu); }, true, keys,
       "group is 0x80000000 or more"},
      {"method 2", [&](auto& p) { SetEntryField16(p, keys, EH_METHOD, 2); }, true, keys, "unknown method 2"},
      {"stored sizes", [&](auto& p) { SetEntryField32(p, desc, EH_UNCOMPRESSED_SIZE, 3); }, true, desc,
       "storedSize differs from uncompressedSize"},
      {"variable deflated", [&](auto& p) { SetEntryField16(p, desc, EH_METHOD, 1); }, true, desc,
       "a variable must be stored"},
      {"variable time", [&](auto& p) { SetEntryField32(p, desc, EH_TIME_HIGH, 7); }, true, desc,
       "a variable's fileTime must be 0"},
      {"variable without NUL", [&](auto& p) { p[DataAt(p, desc) + 9] = 'x'; }, true, desc,
       "text ended by one NUL"},
      {"name length", [&](auto& p) { SetEntryField16(p, desc, EH_NAME_LENGTH, 5); }, true, desc,
       "headerSize is not 40 + nameLength"},
      {"same name but case",
       [&](auto& p) {
         for (size_t at : {RecordAt(p, minor), size_t(ReadLe32(p.data() + RecordAt(p, minor)))})
           std::memcpy(p.data() + at + EH_NAME, "?MAJOR", 6);
       },
       true, minor, "another entry of the group has the same name"},
      {"deflated data", [&](auto& p) { p[DataAt(p, keys) + 3] ^= 0x10; }, true, keys,
       "data does not extract or its CRC-32 differs"},
      {"entry crc", [&](auto& p) { SetEntryField32(p, keys, EH_CRC, 12345); }, true, keys,
       "data does not extract or its CRC-32 differs"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> package = sample;
    c.damage(package);
    if (c.fixChecksum) UpdatePackageCrc(package);
    PackageProblem problem;
    int rc = VerifyPackage(package.data(), package.size(), problem);
    if (c.entry == -2) {
      EXPECT_EQ(rc, 0) << c.what << ": " << problem.message;
      continue;
    }
    EXPECT_EQ(rc, 1) << c.what;
    EXPECT_EQ(problem.entry, c.entry) << c.what << ": " << problem.message;
    EXPECT_NE(problem.message.find(c.message), std::string::npos) << c.what << " gave: " << problem.message;
  }
}

TEST(PackageCheck, NamesTheBadEntryByGroupAndName) {
  std::vector<unsigned char> package = BuildSample();
  int keys = IndexOf(package, 10, "Help\\keys.htm");
  package[DataAt(package, keys) + 3] ^= 0x10;
  UpdatePackageCrc(package);
  PackageProblem problem;
  ASSERT_EQ(VerifyPackage(package.data(), package.size(), problem), 1);
  EXPECT_EQ(problem.message, "entry " + std::to_string(keys) +
                                 " (group 10, \"Help\\keys.htm\"): data does not extract or its CRC-32 differs");
}

TEST(PackageListing, FormatsFileTimesInUtc) {
  struct Case {
    uint64_t fileTime;
    const char* text;
  } cases[] = {
      {0, "-"},
      {1, "1601-01-01T00:00:00Z"},
      {116444736000000000ull, "1970-01-01T00:00:00Z"},
      {94354847990000000ull, "1899-12-31T23:59:59Z"},
      {125962560000000000ull, "2000-02-29T00:00:00Z"},
      {133444736001234567ull, "2023-11-14T22:13:20Z"},
      {2650467743999999999ull, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFileTimeUtc(c.fileTime), c.text) << c.fileTime;
}

TEST(PackageListing, EscapesWhatWouldBreakALine) {
  struct Case {
    std::string text;
    bool escapeEquals;
    const char* escaped;
  } cases[] = {
      {"C:\\Program Files\\Zq", false, "C:\\Program Files\\Zq"},
      {"a=b", false, "a=b"},
      {"a=b", true, "a%3Db"},
      {"line\r\nnext\ttab", false, "line%0D%0Anext\ttab"},
      {"100% sure", false, "100%25 sure"},
      {std::string("nul\0end", 7), false, "nul%00end"},
      {"\x7F\x80\xFF", false, "%7F\x80\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeListingText(c.text, c.escapeEquals), c.escaped) << c.escaped;
}

}  // namespace
