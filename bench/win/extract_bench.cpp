// Extraction and integrity-check throughput against plain zlib on the same data.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/setup_state.h"
#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tests/win/test_packages.h"

namespace {

constexpr int ROUNDS = 5;
constexpr int ENTRIES = 48;
constexpr size_t ENTRY_SIZE = 1 << 20;

double Seconds() {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  return double(now.QuadPart) / double(freq.QuadPart);
}

template <typename Work> double BestOf(Work work) {
  double best = 1e30;
  for (int r = 0; r < ROUNDS; ++r) {
    double start = Seconds();
    work();
    best = std::min(best, Seconds() - start);
  }
  return best;
}

// Content somewhere between text and binary: words with numbers and noise.
Bytes MixedContent(size_t size, uint32_t seed) {
  Bytes text = TextBytes(size);
  Bytes noise = RandomBytes(size, seed);
  for (size_t i = 0; i < size; ++i)
    if (noise[i] < 40) text[i] = static_cast<unsigned char>('0' + noise[i] % 10);
  return text;
}

struct EntryData {
  const unsigned char* data;
  uint32_t stored;
  uint32_t size;
};

std::vector<EntryData> EntriesOf(const Bytes& package) {
  std::vector<EntryData> out;
  for (int i = 0; i < ENTRIES; ++i) {
    uint32_t rec = DirectoryRecordOffset(package, i);
    const unsigned char* r = package.data() + rec;
    out.push_back({package.data() + ReadLe32(r + EH_LOCAL_OFFSET) + ReadLe32(r + EH_HEADER_SIZE),
                   ReadLe32(r + EH_STORED_SIZE), ReadLe32(r + EH_UNCOMPRESSED_SIZE)});
  }
  return out;
}

// Plain zlib: one inflate call over the whole stream into a buffer of its size.
void PlainInflate(const EntryData& e, unsigned char* out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(e.data);
  z.avail_in = e.stored;
  z.next_out = out;
  z.avail_out = e.size;
  inflate(&z, Z_FINISH);
  inflateEnd(&z);
}

}  // namespace

int main() {
  std::vector<PackEntry> entries;
  for (int i = 0; i < ENTRIES; ++i) entries.push_back(MakeEntry(10, "f" + std::to_string(i), MixedContent(ENTRY_SIZE, i + 1)));
  Bytes package = BuildPackage(entries);
  if (PackageLoadMemory(package.data(), uint32_t(package.size())) != 0) return 1;
  std::vector<EntryData> data = EntriesOf(package);
  const double megabytes = double(ENTRIES) * ENTRY_SIZE / 1e6;

  // The baselines do the same job: every entry inflated into a new buffer of
  // its size (as a caller of the extraction gets it), in one inflate call.
  auto plainInflateAll = [&] {
    for (const EntryData& e : data) {
      auto* buffer = static_cast<unsigned char*>(malloc(e.size));
      PlainInflate(e, buffer);
      free(buffer);
    }
  };
  std::vector<unsigned char> warm(ENTRY_SIZE);
  double plainWarm = BestOf([&] {
    for (const EntryData& e : data) PlainInflate(e, warm.data());
  });
  double plain = BestOf(plainInflateAll);
  double extract = BestOf([&] {
    for (int i = 0; i < ENTRIES; ++i) PackageFreeData(PackageExtract(i, nullptr, 0, nullptr));
  });
  double extractCrc = BestOf([&] {
    int ok = 0;
    for (int i = 0; i < ENTRIES; ++i) PackageFreeData(PackageExtract(i, nullptr, 0, &ok));
  });
  double plainCheck = BestOf([&] {
    volatile uLong crc = crc32(0, package.data() + PACKAGE_CRC_START, uInt(package.size() - PACKAGE_CRC_START));
    (void)crc;
    plainInflateAll();
  });
  double check = BestOf([&] {
    if (PackageCheckIntegrity() != 0) std::printf("integrity check failed\n");
  });

  std::printf("package: %d deflated entries, %.1f MB of content in %.1f MB\n", ENTRIES, megabytes, package.size() / 1e6);
  std::printf("plain inflate, new buffer per entry: %7.1f MB/s (into one reused buffer: %.1f MB/s)\n",
              megabytes / plain, megabytes / plainWarm);
  std::printf("PackageExtract:                      %7.1f MB/s  ratio %.2f (target >= 0.95)\n", megabytes / extract,
              plain / extract);
  std::printf("PackageExtract asking for the CRC:   %7.1f MB/s  ratio %.2f\n", megabytes / extractCrc,
              plain / extractCrc);
  std::printf("crc32 of the package + plain inflate: %6.1f MB/s\n", megabytes / plainCheck);
  std::printf("PackageCheckIntegrity on all cores: %7.1f MB/s  ratio %.2f (target >= 0.95)\n", megabytes / check,
              plainCheck / check);
  return 0;
}
