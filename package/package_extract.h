#pragma once
// Extraction of package entries through the inflate stream, and entry checks.
#include <cstdint>

constexpr int EXTRACT_ADD_NUL = 1;
constexpr uint32_t PACKAGE_CHUNK_SIZE = 65536;

// Raw-deflate decompression with a running CRC-32 of its output.
struct InflateStream;

// Has zlib build its fixed code tables, which it builds unguarded at the first fixed block it
// meets: called once before several threads inflate.
void PrepareInflate();
// Answers a new inflate stream, or null.
InflateStream* InflateStreamCreate();
// Decompresses input (null: what is left) into room bytes of output; answers 0 error, 1 input used up, 2 room full.
int InflateStreamFeed(InflateStream* stream, const void* input, uint32_t length, void* output, uint32_t* room);
// With an output, drains the stream (0 error, 1 end, 2 room full); with null, frees it and answers 1.
int InflateStreamFinish(InflateStream* stream, void* output, uint32_t* roomOrCrc);

// Answers a new buffer with the entry's content (a NUL after it for EXTRACT_ADD_NUL), or null.
void* PackageExtract(int index, uint32_t* sizeOut, int flags, int* crcOkOut);
// Hears one piece of an entry's content, in order; answers 0 to stop the extraction.
typedef int (*PackagePieceProc)(const void* piece, uint32_t length, void* context);
// Inflates the entry through room (roomSize bytes), handing take each piece in order; answers 1 when the
// content came out exactly its size, else 0 (take may have heard a part). The CRC-32 is not computed.
int PackageExtractPieces(int index, void* room, uint32_t roomSize, PackagePieceProc take, void* context);
// Releases a buffer from PackageExtract; null does nothing.
void PackageFreeData(void* buffer);
// Answers 1 when the entry extracts and its CRC-32 matches, else 0.
int PackageVerifyEntry(int index);
// Hears how far a long package operation has come: pos out of total.
typedef void (*PackageProgressProc)(uint32_t pos, uint32_t total);

// Answers 0 when the package checksum and every entry are good, non-zero when the package is corrupt;
// tells progress (unless null) how far it has come.
int PackageCheckIntegrity(PackageProgressProc progress = nullptr);
