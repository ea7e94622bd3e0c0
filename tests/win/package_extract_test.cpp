#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/setup_state.h"
#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tests/win/test_packages.h"

namespace {

Bytes Extracted(int index, int flags = 0, int* crcOk = nullptr, uint32_t* sizeOut = nullptr) {
  uint32_t size = 0;
  void* data = PackageExtract(index, &size, flags, crcOk);
  if (sizeOut) *sizeOut = size;
  if (data == nullptr) return {};
  Bytes out(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  PackageFreeData(data);
  return out;
}

uint32_t DataOffset(const Bytes& p, int index) {
  uint32_t rec = DirectoryRecordOffset(p, index);
  return ReadLe32(p.data() + rec + EH_LOCAL_OFFSET) + ReadLe32(p.data() + rec + EH_HEADER_SIZE);
}

TEST(PackageExtract, StoredEntryWithAndWithoutNul) {
  Bytes content = TextBytes(1000);
  Bytes p = BuildPackage({MakeEntry(1, "a.txt", content, 0)});
  OpenPackage(p);
  int crcOk = -1;
  uint32_t size = 0;
  Bytes withNul = Extracted(0, EXTRACT_ADD_NUL, &crcOk, &size);
  EXPECT_EQ(size, 1001u);
  ASSERT_EQ(withNul.size(), 1001u);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), withNul.begin()));
  EXPECT_EQ(withNul.back(), 0);
  EXPECT_EQ(crcOk, 1);
  EXPECT_EQ(Extracted(0, 0, nullptr, &size), content);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(Extracted(0, 2), content);  // other flag bits are ignored
}

TEST(PackageExtract, DeflatedEntriesOfManySizesComeOutExactly) {
  std::vector<PackEntry> entries;
  const size_t sizes[] = {0, 1, 65535, 65536, 65537, 131072, 1500000};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    entries.push_back(MakeEntry(10, "t" + std::to_string(i), TextBytes(sizes[i])));
    entries.push_back(MakeEntry(10, "r" + std::to_string(i), RandomBytes(sizes[i], uint32_t(i + 1))));
  }
  std::vector<PackEntry> expected = entries;
  Bytes p = BuildPackage(entries);
  OpenPackage(p);
  for (size_t i = 0; i < expected.size(); ++i) {
    int crcOk = -1;
    uint32_t size = 0;
    Bytes got = Extracted(int(i), 0, &crcOk, &size);
    EXPECT_EQ(size, expected[i].content.size()) << expected[i].name;
    EXPECT_EQ(got, expected[i].content) << expected[i].name;
    EXPECT_EQ(crcOk, 1) << expected[i].name;
    EXPECT_EQ(PackageVerifyEntry(int(i)), 1) << expected[i].name;
  }
}

// Incompressible content grows by a few bytes when deflated; find the length
// whose deflate stream is exactly the wanted size.
PackEntry EntryWithStoredSize(size_t storedSize, uint32_t seed) {
  for (size_t len = storedSize - 64; len < storedSize; ++len) {
    std::vector<PackEntry> one{MakeEntry(10, "exact", RandomBytes(len, seed))};
    CompressEntries(one, 1);
    if (one[0].stored.size() == storedSize) return one[0];
  }
  ADD_FAILURE() << "no length deflates to " << storedSize;
  return {};
}

TEST(PackageExtract, CompressedDataOfWholeChunksEndsCorrectly) {
  for (size_t stored : {size_t(65536), size_t(131072)}) {
    PackEntry e = EntryWithStoredSize(stored, 7);
    Bytes p = BuildPackage({e});
    OpenPackage(p);
    ASSERT_EQ(ReadLe32(p.data() + DirectoryRecordOffset(p, 0) + EH_STORED_SIZE), stored);
    int crcOk = 0;
    EXPECT_EQ(Extracted(0, 0, &crcOk), e.content);
    EXPECT_EQ(crcOk, 1);
  }
}

TEST(PackageExtract, FlippedDeflateByteNeverPasses) {
  // Letters of a small random alphabet: Huffman-coded, with few matches. (In a
  // periodic text a flipped distance can copy identical bytes and go unseen.)
  Bytes content = RandomBytes(300000, 5);
  for (auto& b : content) b = static_cast<unsigned char>('0' + (b & 63));
  Bytes good = BuildPackage({MakeEntry(10, "big", content)});
  const uint32_t data = DataOffset(good, 0);
  const uint32_t stored = ReadLe32(good.data() + DirectoryRecordOffset(good, 0) + EH_STORED_SIZE);
  for (uint32_t at : {0u, 1u, 7u, stored / 3, stored / 2, stored - 2, stored - 1}) {
    Bytes p = good;
    p[data + at] ^= 0x01;  // deflate reads bits from the lowest up: the last byte's high bits are padding
    OpenPackage(p);
    int crcOk = -1;
    void* buffer = PackageExtract(0, nullptr, 0, &crcOk);
    if (buffer != nullptr) {
      EXPECT_EQ(crcOk, 0) << at;
    }
    PackageFreeData(buffer);
    EXPECT_EQ(PackageVerifyEntry(0), 0) << at;
  }
}

TEST(PackageExtract, DamagedSizesNeverOverrunTheBuffer) {
  Bytes content = TextBytes(200000);
  Bytes good = BuildPackage({MakeEntry(10, "d", content), MakeEntry(10, "s", TextBytes(5000), 0)});
  struct Case {
    const char* what;
    int index;
    uint32_t uncompressed;
  } cases[] = {
      {"deflate yields more than its size", 0, 199999},
      {"deflate yields more than a chunk-aligned size", 0, 131072},
      {"deflate yields less than its size", 0, 200001},
      {"deflate size of zero", 0, 0},
      {"stored data longer than its size", 1, 4999},
      {"stored data shorter than its size", 1, 5001},
      {"absurd deflate size", 0, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Bytes p = good;
    PatchEntryField32(p, c.index, EH_UNCOMPRESSED_SIZE, c.uncompressed);
    OpenPackage(p);
    uint32_t size = 0;
    int crcOk = -1;
    EXPECT_EQ(PackageExtract(c.index, &size, EXTRACT_ADD_NUL, &crcOk), nullptr) << c.what;
    EXPECT_EQ(size, c.uncompressed + 1) << c.what;  // written before the extraction fails
    EXPECT_EQ(crcOk, -1) << c.what;
    EXPECT_EQ(PackageVerifyEntry(c.index), 0) << c.what;
  }
}

TEST(PackageExtract, BytesAfterTheDeflateStreamFail) {
  // Grow the stored data by one byte that follows the stream's end.
  std::vector<PackEntry> entries{MakeEntry(10, "t", TextBytes(4000))};
  CompressEntries(entries, 1);
  entries[0].stored.push_back(0x55);
  Bytes p = LayOutPackage(entries);
  OpenPackage(p);
  EXPECT_EQ(PackageExtract(0, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(PackageVerifyEntry(0), 0);
}

TEST(PackageExtract, TruncatedDeflateStreamFails) {
  std::vector<PackEntry> entries{MakeEntry(10, "t", RandomBytes(100000, 3))};
  CompressEntries(entries, 1);
  entries[0].stored.resize(entries[0].stored.size() / 2);
  Bytes p = LayOutPackage(entries);
  OpenPackage(p);
  EXPECT_EQ(PackageExtract(0, nullptr, 0, nullptr), nullptr);
}

TEST(PackageExtract, UnknownMethodAndBadIndexGiveNull) {
  Bytes p = BuildPackage({MakeEntry(10, "m", TextBytes(100), 0)});
  PatchEntryField16(p, 0, EH_METHOD, 2);
  OpenPackage(p);
  uint32_t size = 5;
  int crcOk = 5;
  EXPECT_EQ(PackageExtract(0, &size, 0, &crcOk), nullptr);
  EXPECT_EQ(crcOk, 5);
  EXPECT_EQ(PackageExtract(-1, &size, 0, &crcOk), nullptr);
  EXPECT_EQ(PackageExtract(1, &size, 1, &crcOk), nullptr);
  EXPECT_EQ(size, 100u);  // out of range leaves the outs alone
  EXPECT_EQ(PackageVerifyEntry(0), 0);
  PackageFreeData(nullptr);
}

TEST(PackageExtract, CrcMismatchStillGivesTheContent) {
  Bytes content = TextBytes(777);
  Bytes p = BuildPackage({MakeEntry(10, "c", content)});
  PatchEntryField32(p, 0, EH_CRC, 0x12345678);
  OpenPackage(p);
  int crcOk = -1;
  EXPECT_EQ(Extracted(0, 0, &crcOk), content);
  EXPECT_EQ(crcOk, 0);
  EXPECT_EQ(PackageVerifyEntry(0), 0);
}

TEST(InflateStream, FeedsAndFinishesInSmallRooms) {
  std::vector<PackEntry> entries{MakeEntry(10, "t", TextBytes(10000))};
  CompressEntries(entries, 1);
  const Bytes& deflated = entries[0].stored;
  InflateStream* s = InflateStreamCreate();
  ASSERT_NE(s, nullptr);
  Bytes out(10100);  // room to spare: a full output with input left would answer 2 for ever
  uint32_t at = 0;
  uint32_t room = 100;
  int rc = InflateStreamFeed(s, deflated.data(), uint32_t(deflated.size()), out.data(), &room);
  at += room;
  while (rc == 2) {
    room = std::min<uint32_t>(100, uint32_t(out.size()) - at);
    rc = InflateStreamFeed(s, nullptr, 0, out.data() + at, &room);
    at += room;
  }
  EXPECT_EQ(rc, 1);
  uint32_t zero = 0;
  EXPECT_EQ(InflateStreamFinish(s, out.data() + at, &zero), 2);
  room = 50;
  unsigned char tail[50];
  EXPECT_EQ(InflateStreamFinish(s, tail, &room), 1);
  at += room;
  EXPECT_EQ(at, 10000u);
  out.resize(at);
  EXPECT_EQ(out, entries[0].content);
  uint32_t crc = 0;
  EXPECT_EQ(InflateStreamFinish(s, nullptr, &crc), 1);
  EXPECT_EQ(crc, entries[0].crc);
}

TEST(InflateStream, FinishWithoutCrcOnlyFrees) {
  InflateStream* s = InflateStreamCreate();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(InflateStreamFinish(s, nullptr, nullptr), 1);
}

TEST(InflateStream, GarbageIsAnErrorAndLeavesRoomAlone) {
  InflateStream* s = InflateStreamCreate();
  const unsigned char junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  unsigned char out[64];
  uint32_t room = 64;
  EXPECT_EQ(InflateStreamFeed(s, junk, sizeof junk, out, &room), 0);
  EXPECT_EQ(room, 64u);
  InflateStreamFinish(s, nullptr, nullptr);
}

class IntegrityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup.hPageDlg = nullptr;
    good = BuildPackage({MakeVariable(0, "?A", "1"), MakeEntry(10, "x", TextBytes(70000)),
                         MakeEntry(10, "y", RandomBytes(3000, 9), 0)});
  }
  Bytes good;
};

TEST_F(IntegrityTest, GoodPackagePasses) {
  OpenPackage(good);
  EXPECT_EQ(PackageCheckIntegrity(), 0);
}

TEST_F(IntegrityTest, AnyFlippedByteFromOffset22IsCaughtByTheChecksum) {
  const uint32_t total = uint32_t(good.size());
  const uint32_t dir = ReadLe32(good.data() + PH_DIRECTORY_OFFSET);
  for (uint32_t at : {22u, 34u, 41u, 42u + 8, DataOffset(good, 1) + 10, DataOffset(good, 2), dir - 1, total - 2}) {
    Bytes p = good;
    p[at] ^= 0x01;
    OpenPackage(p);
    EXPECT_NE(PackageCheckIntegrity(), 0) << at;
  }
}

TEST_F(IntegrityTest, ReservedWordGoesUnnoticed) {
  Bytes p = good;
  p[PH_RESERVED] = 0x7E;
  OpenPackage(p);
  EXPECT_EQ(PackageCheckIntegrity(), 0);
}

TEST_F(IntegrityTest, EntryStepCatchesBadEntriesBehindAGoodChecksum) {
  Bytes method2 = good;
  PatchEntryField16(method2, 2, EH_METHOD, 2);
  Bytes badCrc = good;
  PatchEntryField32(badCrc, 1, EH_CRC, 1);
  for (Bytes* p : {&method2, &badCrc}) {
    UpdatePackageCrc(*p);
    OpenPackage(*p);
    EXPECT_NE(PackageCheckIntegrity(), 0);
  }
}

// A package of several megabytes is checked in slices on all processors: a
// flip at either side of a slice boundary, or a bad entry among many, is still caught.
TEST(IntegrityCheck, LargePackageIsCheckedWhole) {
  std::vector<PackEntry> entries;
  for (int i = 0; i < 64; ++i)
    entries.push_back(MakeEntry(10, "e" + std::to_string(i), RandomBytes(60000, uint32_t(i + 1)), i % 3 == 0 ? 0 : 1));
  Bytes good = BuildPackage(entries);
  ASSERT_GT(good.size(), 3u << 20);
  OpenPackage(good);
  EXPECT_EQ(PackageCheckIntegrity(), 0);
  constexpr uint32_t MiB = 1u << 20;
  for (uint32_t at : {DataOffset(good, 0) + 1, 22 + MiB - 1, 22 + MiB, 22 + 2 * MiB, 22 + 3 * MiB - 1,
                      DataOffset(good, 63) + 59999}) {
    Bytes p = good;
    p[at] ^= 0x10;
    OpenPackage(p);
    EXPECT_NE(PackageCheckIntegrity(), 0) << at;
  }
  for (int bad : {0, 31, 63}) {
    Bytes p = good;
    PatchEntryField32(p, bad, EH_CRC, 1);
    UpdatePackageCrc(p);
    OpenPackage(p);
    EXPECT_NE(PackageCheckIntegrity(), 0) << bad;
  }
}

TEST_F(IntegrityTest, EmptyPackageChecksOnlyItsChecksum) {
  Bytes p = BuildPackage({});
  OpenPackage(p);
  EXPECT_EQ(PackageCheckIntegrity(), 0);
  p[30] ^= 1;
  EXPECT_NE(PackageCheckIntegrity(), 0);
}

}  // namespace
