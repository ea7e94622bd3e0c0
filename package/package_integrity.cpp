#include <zlib.h>

#include <algorithm>

#include "engine/setup_state.h"
#include "package/package_extract.h"
#include "package/package_layout.h"
#include "pages/progress_bars.h"

static bool IsChecksumGood(uint32_t total) {
  uint32_t crc = 0;
  for (uint32_t pos = PACKAGE_CRC_START; pos < total;) {
    uint32_t piece = std::min(PACKAGE_CHUNK_SIZE, total - pos);
    crc = static_cast<uint32_t>(crc32(crc, setup.packageBase + pos, piece));
    pos += piece;
    SetProgressBars(pos / 2, total, PROGRESS_KEEP, 0, PROGRESS_KEEP, 0);
  }
  return crc == ReadLe32(setup.packageBase + PH_PACKAGE_CRC);
}

int PackageCheckIntegrity() {
  if (setup.packageSize == 0) return 1;
  uint32_t total = ReadLe32(setup.packageBase + PH_TOTAL_LENGTH);
  if (!IsChecksumGood(total)) return 1;
  uint32_t count = ReadLe32(setup.packageBase + PH_ENTRY_COUNT);
  for (uint32_t i = 0; i < count; ++i) {
    if (!PackageVerifyEntry(static_cast<int>(i))) return 1;
    SetProgressBars(count + i + 1, 2 * count, PROGRESS_KEEP, 0, PROGRESS_KEEP, 0);
  }
  return 0;
}
