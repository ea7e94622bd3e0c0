#include "package/package_extract.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "package/package_layout.h"
#include "package/package_reader.h"

struct InflateStream {
  z_stream* stream;
  uint32_t crc;
  bool ended;      // the deflate stream has reached its end block
};

// Deflate never expands more than 1032 to 1; an entry that claims more cannot
// be sound, and refusing it early keeps a damaged size from allocating gigabytes.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;
constexpr uint64_t DEFLATE_RATIO_SLACK = 1024;

InflateStream* InflateStreamCreate() {
  auto* s = static_cast<InflateStream*>(std::calloc(1, sizeof(InflateStream)));
  if (s == nullptr) return nullptr;
  s->stream = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
  if (s->stream == nullptr || inflateInit2(s->stream, -15) != Z_OK) {
    std::free(s->stream);
    std::free(s);
    return nullptr;
  }
  return s;
}

static void TakeProduced(InflateStream* s, const void* output, uint32_t produced, uint32_t* room) {
  s->crc = static_cast<uint32_t>(crc32(s->crc, static_cast<const Bytef*>(output), produced));
  *room = produced;
}

int InflateStreamFeed(InflateStream* s, const void* input, uint32_t length, void* output, uint32_t* room) {
  z_stream* z = s->stream;
  z->next_out = static_cast<Bytef*>(output);
  z->avail_out = *room;
  if (input != nullptr) {
    z->next_in = static_cast<Bytef*>(const_cast<void*>(input));
    z->avail_in = length;
  }
  int result = 2;
  while (z->avail_out > 0) {
    if (z->avail_in == 0) {
      result = 1;
      break;
    }
    // Input left over after the end of the stream is not part of the entry;
    // inflate would answer Z_STREAM_END forever without consuming it.
    if (s->ended) return 0;
    int rc = inflate(z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END)
      s->ended = true;
    else if (rc != Z_OK)
      return 0;
  }
  TakeProduced(s, output, *room - z->avail_out, room);
  return result;
}

static int FinishInto(InflateStream* s, void* output, uint32_t* room) {
  z_stream* z = s->stream;
  z->next_out = static_cast<Bytef*>(output);
  z->avail_out = *room;
  if (*room == 0) return 2;
  for (;;) {
    int rc = inflate(z, Z_FINISH);
    if (rc == Z_STREAM_END) {
      s->ended = true;
      if (z->avail_in != 0) return 0;
      TakeProduced(s, output, *room - z->avail_out, room);
      return 1;
    }
    // With Z_FINISH a full output answers Z_BUF_ERROR; with room left it means
    // the input ran out before the stream could end.
    bool full = z->avail_out == 0;
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && full)) return 0;
    if (full) {
      TakeProduced(s, output, *room, room);
      return 2;
    }
  }
}

int InflateStreamFinish(InflateStream* s, void* output, uint32_t* roomOrCrc) {
  if (output != nullptr) return FinishInto(s, output, roomOrCrc);
  if (roomOrCrc != nullptr) *roomOrCrc = s->crc;
  inflateEnd(s->stream);
  std::free(s->stream);
  std::free(s);
  return 1;
}

// Where the next inflated bytes go, and how many the entry has left. With a
// reused room every step writes into that same room: a check keeps nothing,
// and a taker hears each piece before the room is filled again.
struct OutputCursor {
  unsigned char* at;
  uint32_t left;
  unsigned char* reused;
  uint32_t roomSize;
  PackagePieceProc take;
  void* context;
};

// The one inflate loop of the entries: all the input at once, the output into
// the buffer (in one call when it holds the entry whole, as fast as zlib goes)
// or room by room. Once the buffer is full, a one-byte scratch room finds an
// entry that would inflate past its size; the stream must end exactly at the
// end of both the input and the buffer. With Z_FINISH zlib keeps no window when
// the stream ends within the call, and answers Z_BUF_ERROR when the room fills
// first. With a null crc the content's CRC is not computed at all.
static bool InflateEntry(const unsigned char* data, uint32_t stored, OutputCursor out, uint32_t* crc) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = stored;
  uint32_t sum = 0;
  bool ok = false;
  for (;;) {
    unsigned char scratch = 0;
    const bool full = out.left == 0;
    unsigned char* target = full ? &scratch : out.reused != nullptr ? out.reused : out.at;
    const uint32_t room = full ? 1 : out.reused != nullptr ? std::min(out.left, out.roomSize) : out.left;
    z.next_out = target;
    z.avail_out = room;
    const int rc = inflate(&z, Z_FINISH);
    const uint32_t produced = room - z.avail_out;
    if (full && produced != 0) break;
    if (produced != 0) {
      if (crc != nullptr) sum = static_cast<uint32_t>(crc32(sum, target, produced));
      if (out.take != nullptr && !out.take(target, produced, out.context)) break;
      if (out.reused == nullptr) out.at += produced;
      out.left -= produced;
    }
    if (rc == Z_STREAM_END) {
      ok = z.avail_in == 0 && out.left == 0;  // input left over is not part of the entry
      break;
    }
    if (rc != Z_BUF_ERROR || z.avail_out != 0) break;  // damaged, or the input ran out before the end
  }
  inflateEnd(&z);
  if (ok && crc != nullptr) *crc = sum;
  return ok;
}

void PrepareInflate() {
  // The last block, of fixed codes, with nothing in it but its end.
  static const unsigned char EMPTY_FIXED_BLOCK[] = {0x03, 0x00};
  InflateEntry(EMPTY_FIXED_BLOCK, sizeof EMPTY_FIXED_BLOCK, OutputCursor{nullptr, 0, nullptr, 0, nullptr, nullptr}, nullptr);
}

// Where an entry's content lies and what its record claims.
struct EntryPlace {
  const unsigned char* rec;  // null when there is no such entry
  const unsigned char* data;
  uint32_t size;
  uint32_t stored;
  int method;
};

static EntryPlace FindEntryPlace(int index) {
  EntryPlace e{PackageEntryRecord(index), nullptr, 0, 0, 0};
  if (e.rec == nullptr) return e;
  e.size = ReadLe32(e.rec + EH_UNCOMPRESSED_SIZE);
  e.stored = ReadLe32(e.rec + EH_STORED_SIZE);
  e.method = static_cast<int>(ReadLe16(e.rec + EH_METHOD));
  e.data = PackageBase() + ReadLe32(e.rec + EH_LOCAL_OFFSET) + ReadLe32(e.rec + EH_HEADER_SIZE);
  return e;
}

static bool IsPlausibleSize(const EntryPlace& e) {
  if (e.method == METHOD_STORED) return e.stored == e.size;
  return e.method == METHOD_DEFLATE && uint64_t(e.size) <= uint64_t(e.stored) * DEFLATE_MAX_RATIO + DEFLATE_RATIO_SLACK;
}

// The content into a buffer of its size, or room by room; with a null crc the CRC is not computed.
static bool ExtractEntry(const EntryPlace& e, const OutputCursor& out, uint32_t* crc) {
  if (e.method != METHOD_STORED) return InflateEntry(e.data, e.stored, out, crc);
  if (crc != nullptr) *crc = static_cast<uint32_t>(crc32(0, e.data, e.size));
  if (out.at != nullptr) std::memcpy(out.at, e.data, e.size);
  return out.take == nullptr || e.size == 0 || out.take(e.data, e.size, out.context);
}

void* PackageExtract(int index, uint32_t* sizeOut, int flags, int* crcOkOut) {
  const EntryPlace e = FindEntryPlace(index);
  if (e.rec == nullptr) return nullptr;
  uint32_t addNul = flags & EXTRACT_ADD_NUL;
  if (sizeOut != nullptr) *sizeOut = e.size + addNul;
  if (!IsPlausibleSize(e) || uint64_t(e.size) + addNul > SIZE_MAX) return nullptr;
  auto* buffer = static_cast<unsigned char*>(std::malloc(std::max<size_t>(1, size_t(e.size) + addNul)));
  if (buffer == nullptr) return nullptr;
  uint32_t crc = 0;
  if (!ExtractEntry(e, OutputCursor{buffer, e.size, nullptr, 0, nullptr, nullptr}, crcOkOut != nullptr ? &crc : nullptr)) {
    std::free(buffer);
    return nullptr;
  }
  if (addNul) buffer[e.size] = '\0';
  if (crcOkOut != nullptr) *crcOkOut = crc == ReadLe32(e.rec + EH_CRC);
  return buffer;
}

void PackageFreeData(void* buffer) { std::free(buffer); }

int PackageExtractPieces(int index, void* room, uint32_t roomSize, PackagePieceProc take, void* context) {
  const EntryPlace e = FindEntryPlace(index);
  if (e.rec == nullptr || room == nullptr || roomSize == 0 || !IsPlausibleSize(e)) return 0;
  auto* at = static_cast<unsigned char*>(room);
  return ExtractEntry(e, OutputCursor{nullptr, e.size, at, roomSize, take, context}, nullptr) ? 1 : 0;
}

// The content streams through one chunk of room, so that checking an entry
// takes the same small memory whatever its size.
int PackageVerifyEntry(int index) {
  const EntryPlace e = FindEntryPlace(index);
  if (e.rec == nullptr || !IsPlausibleSize(e)) return 0;
  // A stored entry needs no room: its CRC is taken where it lies.
  auto* room = e.method == METHOD_STORED ? nullptr : static_cast<unsigned char*>(std::malloc(PACKAGE_CHUNK_SIZE));
  uint32_t crc = 0;
  const OutputCursor out{nullptr, e.size, room, PACKAGE_CHUNK_SIZE, nullptr, nullptr};
  bool ok = (room != nullptr || e.method == METHOD_STORED) && ExtractEntry(e, out, &crc);
  std::free(room);
  return ok && crc == ReadLe32(e.rec + EH_CRC);
}
