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
  bool skipCrc;    // nobody will ask for the CRC: spare the work
};

// Deflate never expands more than 1032 to 1; an entry that claims more cannot
// be sound, and refusing it early keeps a damaged size from allocating gigabytes.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;
constexpr uint64_t DEFLATE_RATIO_SLACK = 1024;

static InflateStream* CreateStream(bool skipCrc) {
  auto* s = static_cast<InflateStream*>(std::calloc(1, sizeof(InflateStream)));
  if (s == nullptr) return nullptr;
  s->stream = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
  if (s->stream == nullptr || inflateInit2(s->stream, -15) != Z_OK) {
    std::free(s->stream);
    std::free(s);
    return nullptr;
  }
  s->skipCrc = skipCrc;
  return s;
}

InflateStream* InflateStreamCreate() { return CreateStream(false); }

static void TakeProduced(InflateStream* s, const void* output, uint32_t produced, uint32_t* room) {
  if (!s->skipCrc) s->crc = static_cast<uint32_t>(crc32(s->crc, static_cast<const Bytef*>(output), produced));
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

// One stream call into the room left in the buffer. Once the buffer is full, a
// one-byte scratch room finds an entry that would inflate past its size.
static int StreamStep(InflateStream* s, const unsigned char* input, uint32_t length, bool finish, OutputCursor& out) {
  unsigned char scratch = 0;
  bool full = out.left == 0;
  unsigned char* target = full ? &scratch : out.reused != nullptr ? out.reused : out.at;
  uint32_t room = full ? 1 : std::min(out.left, out.reused != nullptr ? out.roomSize : PACKAGE_CHUNK_SIZE);
  int rc = finish ? InflateStreamFinish(s, target, &room) : InflateStreamFeed(s, input, length, target, &room);
  if (rc == 0 || (full && room != 0)) return 0;
  if (!full && room != 0 && out.take != nullptr && !out.take(target, room, out.context)) return 0;
  if (!full) {
    if (out.reused == nullptr) out.at += room;
    out.left -= room;
  }
  return rc;
}

static bool InflateAll(InflateStream* s, const unsigned char* data, uint32_t stored, OutputCursor& out) {
  for (uint32_t consumed = 0; consumed < stored;) {
    uint32_t piece = std::min(PACKAGE_CHUNK_SIZE, stored - consumed);
    int rc = StreamStep(s, data + consumed, piece, false, out);
    consumed += piece;
    while (rc == 2) rc = StreamStep(s, nullptr, 0, false, out);
    if (rc == 0) return false;
  }
  int rc;
  do rc = StreamStep(s, nullptr, 0, true, out);
  while (rc == 2);
  return rc == 1 && out.left == 0;  // a stream that ends short leaves the buffer unfilled
}

// Into a buffer of the entry's whole size, one inflate call does it all, as fast
// as zlib goes: the stream must end exactly at the end of both the input and the
// buffer (a full buffer before the end answers Z_BUF_ERROR).
static bool InflateWhole(z_stream* z, const unsigned char* data, uint32_t stored, const OutputCursor& out) {
  z->next_in = const_cast<Bytef*>(data);
  z->avail_in = stored;
  z->next_out = out.at;
  z->avail_out = out.left;
  return inflate(z, Z_FINISH) == Z_STREAM_END && z->avail_in == 0 && z->avail_out == 0;
}

// With a null crc the content's CRC is not computed at all.
static bool InflateEntry(const unsigned char* data, uint32_t stored, OutputCursor out, uint32_t* crc) {
  InflateStream* s = CreateStream(crc == nullptr);
  if (s == nullptr) return false;
  // An empty entry takes the stepwise way, whose one-byte room tells a stream that yields more.
  const bool whole = out.reused == nullptr && out.left > 0;
  bool ok = whole ? InflateWhole(s->stream, data, stored, out) : InflateAll(s, data, stored, out);
  if (ok && whole && crc != nullptr) s->crc = static_cast<uint32_t>(crc32(0, out.at, out.left));
  InflateStreamFinish(s, nullptr, ok ? crc : nullptr);
  return ok;
}

static bool IsPlausibleSize(int method, uint32_t stored, uint32_t size) {
  if (method == METHOD_STORED) return stored == size;
  return method == METHOD_DEFLATE && uint64_t(size) <= uint64_t(stored) * DEFLATE_MAX_RATIO + DEFLATE_RATIO_SLACK;
}

void* PackageExtract(int index, uint32_t* sizeOut, int flags, int* crcOkOut) {
  const unsigned char* rec = PackageEntryRecord(index);
  if (rec == nullptr) return nullptr;
  uint32_t addNul = flags & EXTRACT_ADD_NUL;
  uint32_t size = ReadLe32(rec + EH_UNCOMPRESSED_SIZE);
  if (sizeOut != nullptr) *sizeOut = size + addNul;
  int method = static_cast<int>(ReadLe16(rec + EH_METHOD));
  uint32_t stored = ReadLe32(rec + EH_STORED_SIZE);
  if (!IsPlausibleSize(method, stored, size) || uint64_t(size) + addNul > SIZE_MAX) return nullptr;
  auto* buffer = static_cast<unsigned char*>(std::malloc(std::max<size_t>(1, size_t(size) + addNul)));
  if (buffer == nullptr) return nullptr;
  const unsigned char* data = PackageBase() + ReadLe32(rec + EH_LOCAL_OFFSET) + ReadLe32(rec + EH_HEADER_SIZE);
  uint32_t crc = 0;
  uint32_t* wantCrc = crcOkOut != nullptr ? &crc : nullptr;
  if (method == METHOD_STORED) {
    std::memcpy(buffer, data, size);
    if (wantCrc) crc = static_cast<uint32_t>(crc32(0, data, size));
  } else if (!InflateEntry(data, stored, OutputCursor{buffer, size, nullptr, 0, nullptr, nullptr}, wantCrc)) {
    std::free(buffer);
    return nullptr;
  }
  if (addNul) buffer[size] = '\0';
  if (crcOkOut != nullptr) *crcOkOut = crc == ReadLe32(rec + EH_CRC);
  return buffer;
}

void PackageFreeData(void* buffer) { std::free(buffer); }

int PackageExtractPieces(int index, void* room, uint32_t roomSize, PackagePieceProc take, void* context) {
  const unsigned char* rec = PackageEntryRecord(index);
  if (rec == nullptr || room == nullptr || roomSize == 0) return 0;
  uint32_t size = ReadLe32(rec + EH_UNCOMPRESSED_SIZE);
  int method = static_cast<int>(ReadLe16(rec + EH_METHOD));
  uint32_t stored = ReadLe32(rec + EH_STORED_SIZE);
  if (!IsPlausibleSize(method, stored, size)) return 0;
  const unsigned char* data = PackageBase() + ReadLe32(rec + EH_LOCAL_OFFSET) + ReadLe32(rec + EH_HEADER_SIZE);
  if (method == METHOD_STORED) return size == 0 || take(data, size, context) ? 1 : 0;
  auto* at = static_cast<unsigned char*>(room);
  return InflateEntry(data, stored, OutputCursor{nullptr, size, at, roomSize, take, context}, nullptr) ? 1 : 0;
}

// The content streams through one chunk of room, so that checking an entry
// takes the same small memory whatever its size.
int PackageVerifyEntry(int index) {
  const unsigned char* rec = PackageEntryRecord(index);
  if (rec == nullptr) return 0;
  uint32_t size = ReadLe32(rec + EH_UNCOMPRESSED_SIZE);
  int method = static_cast<int>(ReadLe16(rec + EH_METHOD));
  uint32_t stored = ReadLe32(rec + EH_STORED_SIZE);
  if (!IsPlausibleSize(method, stored, size)) return 0;
  const unsigned char* data = PackageBase() + ReadLe32(rec + EH_LOCAL_OFFSET) + ReadLe32(rec + EH_HEADER_SIZE);
  uint32_t crc = 0;
  if (method == METHOD_STORED) {
    crc = static_cast<uint32_t>(crc32(0, data, size));
  } else {
    auto* room = static_cast<unsigned char*>(std::malloc(PACKAGE_CHUNK_SIZE));
    const OutputCursor out{nullptr, size, room, PACKAGE_CHUNK_SIZE, nullptr, nullptr};
    bool ok = room != nullptr && InflateEntry(data, stored, out, &crc);
    std::free(room);
    if (!ok) return 0;
  }
  return crc == ReadLe32(rec + EH_CRC);
}
