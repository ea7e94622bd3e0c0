#include "tools/rynpack/package_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "package/package_layout.h"

static int DeflateRaw(const std::vector<unsigned char>& in, int level, std::vector<unsigned char>& out) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? 0 : 1;
}

int CompressEntry(PackEntry& e) {
  e.crc = static_cast<uint32_t>(crc32(0, e.content.data(), static_cast<uInt>(e.content.size())));
  e.size = static_cast<uint32_t>(e.content.size());
  if (e.method == METHOD_STORED) {
    e.stored = e.content;
    return 0;
  }
  return DeflateRaw(e.content, e.level, e.stored);
}

int CompressEntries(std::vector<PackEntry>& entries, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max<size_t>(1, entries.size())));
  // Each entry is compressed on its own, so the output does not depend on
  // which thread takes which entry.
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  auto work = [&] {
    for (size_t i; (i = next++) < entries.size();)
      if (CompressEntry(entries[i]) != 0) failed = 1;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  return failed.load();
}

static void AppendEntryHeader(std::vector<unsigned char>& out, const PackEntry& e, uint32_t localOffset) {
  uint32_t nameLength = static_cast<uint32_t>(e.name.size() + 1);
  size_t at = out.size();
  out.resize(at + ENTRY_FIXED_SIZE + nameLength, 0);
  unsigned char* h = out.data() + at;
  WriteLe32(h + EH_LOCAL_OFFSET, localOffset);
  WriteLe32(h + EH_HEADER_SIZE, ENTRY_FIXED_SIZE + nameLength);
  WriteLe32(h + EH_GROUP, e.group);
  WriteLe32(h + EH_CRC, e.crc);
  WriteLe32(h + EH_STORED_SIZE, static_cast<uint32_t>(e.stored.size()));
  WriteLe32(h + EH_UNCOMPRESSED_SIZE, e.size);
  WriteLe32(h + EH_TIME_LOW, static_cast<uint32_t>(e.fileTime));
  WriteLe32(h + EH_TIME_HIGH, static_cast<uint32_t>(e.fileTime >> 32));
  WriteLe16(h + EH_METHOD, static_cast<uint32_t>(e.method));
  WriteLe16(h + EH_NAME_LENGTH, nameLength);
  std::copy(e.name.begin(), e.name.end(), h + EH_NAME);
}

void AppendEntry(std::vector<unsigned char>& out, const PackEntry& e) {
  AppendEntryHeader(out, e, static_cast<uint32_t>(out.size()));
  out.insert(out.end(), e.stored.begin(), e.stored.end());
}

void FinishPackage(std::vector<unsigned char>& out, const std::vector<uint32_t>& localOffsets) {
  if (out.size() < PACKAGE_HEADER_SIZE) out.resize(PACKAGE_HEADER_SIZE, 0);
  uint32_t directoryOffset = static_cast<uint32_t>(out.size());
  for (uint32_t offset : localOffsets) {
    // The directory record is the local header again.
    uint32_t headerSize = ReadLe32(out.data() + offset + EH_HEADER_SIZE);
    size_t at = out.size();
    out.resize(at + headerSize);
    std::copy(out.begin() + offset, out.begin() + offset + headerSize, out.begin() + at);
  }
  unsigned char* h = out.data();
  std::copy(PACKAGE_MAGIC, PACKAGE_MAGIC + PACKAGE_MAGIC_SIZE, h);
  WriteLe16(h + PH_VERSION, 1);
  WriteLe32(h + PH_TOTAL_LENGTH, static_cast<uint32_t>(out.size()));
  WriteLe32(h + PH_ENTRY_COUNT, static_cast<uint32_t>(localOffsets.size()));
  WriteLe32(h + PH_DIRECTORY_OFFSET, directoryOffset);
  WriteLe32(h + PH_DIRECTORY_SIZE, static_cast<uint32_t>(out.size()) - directoryOffset);
  UpdatePackageCrc(out);
}

std::vector<unsigned char> LayOutPackage(const std::vector<PackEntry>& entries) {
  std::vector<unsigned char> out(PACKAGE_HEADER_SIZE, 0);
  std::vector<uint32_t> offsets;
  for (const PackEntry& e : entries) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    AppendEntry(out, e);
  }
  FinishPackage(out, offsets);
  return out;
}

void UpdatePackageCrc(std::vector<unsigned char>& package) {
  if (package.size() < PACKAGE_HEADER_SIZE) return;
  uLong crc = crc32(0, package.data() + PACKAGE_CRC_START, static_cast<uInt>(package.size() - PACKAGE_CRC_START));
  WriteLe32(package.data() + PH_PACKAGE_CRC, static_cast<uint32_t>(crc));
}

std::vector<unsigned char> TextContent(const std::string& text) {
  std::vector<unsigned char> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}
