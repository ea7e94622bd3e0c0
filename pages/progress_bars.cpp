#include "pages/progress_bars.h"

#include <windows.h>
#include <commctrl.h>

#include <atomic>

#include "system/scaled_share.h"

namespace {

constexpr int BAR_IDS[] = {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP};
constexpr int BARS = 3;
constexpr uint32_t POSITION_UNKNOWN = 0xFFFFFFFFu;
static_assert(POSITION_UNKNOWN > PROGRESS_RANGE, "no real position is taken for the unknown one");
static_assert(WM_PROGRESS_REPORTED >= WM_APP, "a private message of the page");

}  // namespace

// What the installation reported, written by any thread; what the attached page's bars show,
// touched only on that page's thread. A send to a bar of another thread would wait for that
// thread to paint the bar (milliseconds under Wine, and up to a whole slide step while a page
// moves), so a report from another thread is only kept, and one posted message at a time tells
// the page to catch up: however many reports come, the page paints each bar at most once per
// position it reaches.
static std::atomic<uint32_t> reportedPositions[BARS] = {{POSITION_UNKNOWN}, {POSITION_UNKNOWN}, {POSITION_UNKNOWN}};
static std::atomic<HWND> barsPage{nullptr};
static std::atomic<int> reportPosted{0};
static std::atomic<DWORD> lastPostTicks{0};
static uint32_t shownPositions[BARS] = {POSITION_UNKNOWN, POSITION_UNKNOWN, POSITION_UNKNOWN};

uint32_t ScaleProgress(uint32_t pos, uint32_t total) {
  if (total == 0) return 0;
  return ScaleShare(pos, PROGRESS_RANGE, total);
}

void ResetProgressBars() {
  for (auto& p : reportedPositions) p = POSITION_UNKNOWN;
}

void ShowReportedProgress() {
  // Cleared first: a report that comes while the bars move posts again rather than being missed.
  reportPosted = 0;
  HWND page = barsPage;
  if (page == nullptr) return;
  for (int slot = 0; slot < BARS; ++slot) {
    const uint32_t wanted = reportedPositions[slot];
    if (wanted == POSITION_UNKNOWN || wanted == shownPositions[slot]) continue;
    shownPositions[slot] = wanted;
    SendDlgItemMessageA(page, BAR_IDS[slot], PBM_SETPOS, wanted, 0);
  }
}

void AttachProgressBars(HWND page) {
  // A new page may have the handle of a destroyed one: nothing it shows is known yet.
  for (uint32_t& p : shownPositions) p = POSITION_UNKNOWN;
  barsPage = page;
  ShowReportedProgress();
}

void DetachProgressBars(HWND page) {
  HWND attached = page;
  barsPage.compare_exchange_strong(attached, nullptr);
}

void SetProgressBars(uint32_t pos1, uint32_t total1, uint32_t pos2, uint32_t total2, uint32_t pos3, uint32_t total3) {
  const uint32_t positions[BARS] = {pos1, pos2, pos3};
  const uint32_t totals[BARS] = {total1, total2, total3};
  bool fills = false;
  for (int slot = 0; slot < BARS; ++slot) {
    if (positions[slot] == PROGRESS_KEEP) continue;
    const uint32_t scaled = ScaleProgress(positions[slot], totals[slot]);
    fills = fills || (scaled == PROGRESS_RANGE && reportedPositions[slot] != PROGRESS_RANGE);
    reportedPositions[slot] = scaled;
  }
  // Read after the positions were kept: a page attached meanwhile either sees them or is told here.
  HWND page = barsPage;
  if (page == nullptr) return;
  if (GetWindowThreadProcessId(page, nullptr) == GetCurrentThreadId()) {
    ShowReportedProgress();
    return;
  }
  // Each move costs the page's thread a paint (milliseconds under Wine), time a slide or the Abort
  // question would wait for: the page is told at most once per interval, and at once of a bar
  // that fills, so that every phase is seen to end. A report kept back is shown with a later one.
  const DWORD now = GetTickCount();
  if (!fills && now - lastPostTicks.load() < PROGRESS_POST_INTERVAL_MS) return;
  if (reportPosted.exchange(1) != 0) return;
  lastPostTicks = now;
  if (!PostMessageA(page, WM_PROGRESS_REPORTED, 0, 0)) reportPosted = 0;
}
