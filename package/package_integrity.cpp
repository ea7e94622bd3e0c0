#include <zlib.h>

#include <algorithm>

#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"

static bool IsChecksumGood(uint32_t total, PackageProgressProc progress) {
  uint32_t crc = 0;
  for (uint32_t pos = PACKAGE_CRC_START; pos < total;) {
    uint32_t piece = std::min(PACKAGE_CHUNK_SIZE, total - pos);
    crc = static_cast<uint32_t>(crc32(crc, PackageBase() + pos, piece));
    pos += piece;
    if (progress != nullptr) progress(pos / 2, total);
  }
  return crc == ReadLe32(PackageBase() + PH_PACKAGE_CRC);
}

int PackageCheckIntegrity(PackageProgressProc progress) {
  if (PackageSize() == 0) return 1;
  uint32_t total = ReadLe32(PackageBase() + PH_TOTAL_LENGTH);
  if (!IsChecksumGood(total, progress)) return 1;
  uint32_t count = ReadLe32(PackageBase() + PH_ENTRY_COUNT);
  for (uint32_t i = 0; i < count; ++i) {
    if (!PackageVerifyEntry(static_cast<int>(i))) return 1;
    if (progress != nullptr) progress(count + i + 1, 2 * count);
  }
  return 0;
}
