#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "system/helper_threads.h"
#include "system/scaled_share.h"

// The package checksum is taken in slices of this size, on all processors, and the
// slices' CRCs are joined with crc32_combine; then every entry is checked.
constexpr uint32_t CHECKSUM_SLICE = 1u << 20;
constexpr uint32_t HALF_BAR = 100;  // the checksum fills the first half of the progress, the entries the second

// The shared state of one check. Work units are handed out in order: the
// checksum slices first, then the entries.
struct IntegrityCheck {
  uint32_t total;    // the package's totalLength
  uint32_t slices;
  uint32_t entries;
  uint32_t* sliceCrcs;
  std::atomic<uint32_t> nextUnit;
  std::atomic<uint32_t> checkedBytes;
  std::atomic<uint32_t> checkedEntries;
  std::atomic<int> failed;
};

static uint32_t SliceStart(uint32_t slice) { return PACKAGE_CRC_START + slice * CHECKSUM_SLICE; }

static uint32_t SliceLength(const IntegrityCheck& c, uint32_t slice) {
  return std::min(CHECKSUM_SLICE, c.total - SliceStart(slice));
}

// Takes the next unit of work; answers 0 when there is none left or the check has failed.
static int TakeUnit(IntegrityCheck& c, uint32_t* unit) {
  if (c.failed.load(std::memory_order_relaxed)) return 0;
  *unit = c.nextUnit.fetch_add(1);
  return *unit < c.slices + c.entries;
}

static void RunUnit(IntegrityCheck& c, uint32_t unit) {
  if (unit < c.slices) {
    const uint32_t length = SliceLength(c, unit);
    c.sliceCrcs[unit] = static_cast<uint32_t>(crc32(0, PackageBase() + SliceStart(unit), length));
    c.checkedBytes += length;
  } else if (PackageVerifyEntry(static_cast<int>(unit - c.slices))) {
    ++c.checkedEntries;
  } else {
    c.failed = 1;
  }
}

static unsigned __stdcall RunHelper(void* context) {
  auto& c = *static_cast<IntegrityCheck*>(context);
  uint32_t unit = 0;
  while (TakeUnit(c, &unit)) RunUnit(c, unit);
  return 0;
}

static void ReportProgress(const IntegrityCheck& c, PackageProgressProc progress) {
  if (progress == nullptr) return;
  const uint32_t bytes = c.total - PACKAGE_CRC_START;
  const uint32_t checksum = bytes == 0 ? HALF_BAR : ScaleShare(c.checkedBytes, HALF_BAR, bytes);
  const uint32_t entries = c.entries == 0 ? HALF_BAR : ScaleShare(c.checkedEntries, HALF_BAR, c.entries);
  progress(checksum + entries, 2 * HALF_BAR);
}

static bool IsChecksumGood(const IntegrityCheck& c) {
  uint32_t crc = 0;
  for (uint32_t i = 0; i < c.slices; ++i)
    crc = static_cast<uint32_t>(crc32_combine(crc, c.sliceCrcs[i], static_cast<z_off_t>(SliceLength(c, i))));
  return crc == ReadLe32(PackageBase() + PH_PACKAGE_CRC);
}

int PackageCheckIntegrity(PackageProgressProc progress) {
  if (PackageSize() == 0) return 1;
  IntegrityCheck c{};
  c.total = ReadLe32(PackageBase() + PH_TOTAL_LENGTH);
  c.slices = (c.total - PACKAGE_CRC_START + CHECKSUM_SLICE - 1) / CHECKSUM_SLICE;
  c.entries = ReadLe32(PackageBase() + PH_ENTRY_COUNT);
  c.sliceCrcs = static_cast<uint32_t*>(std::calloc(std::max<uint32_t>(c.slices, 1), sizeof(uint32_t)));
  if (c.sliceCrcs == nullptr) return 1;
  HelperThreads helpers;
  StartHelperThreads(&helpers, CountHelperThreads(HELPER_THREADS_MAX), RunHelper, &c);
  // This thread works too, and is the one that moves the bar.
  uint32_t unit = 0;
  while (TakeUnit(c, &unit)) {
    RunUnit(c, unit);
    ReportProgress(c, progress);
  }
  JoinHelperThreads(&helpers);
  const bool good = !c.failed && IsChecksumGood(c);
  std::free(c.sliceCrcs);
  if (good) ReportProgress(c, progress);
  return good ? 0 : 1;
}
