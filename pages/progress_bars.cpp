#include "pages/progress_bars.h"

#include <windows.h>
#include <commctrl.h>

#include "engine/setup_state.h"

namespace {

constexpr int BAR_IDS[] = {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP};
constexpr uint32_t POSITION_UNKNOWN = 0xFFFFFFFFu;
static_assert(POSITION_UNKNOWN > PROGRESS_RANGE, "no real position is taken for the unknown one");

}  // namespace

// The last position sent to each bar of shownPage, and when. A send to a bar
// of another thread waits for that thread to paint the bar, a few
// milliseconds under Wine: a call that would not move a bar sends nothing, and
// from another thread a bar moves at most once per PROGRESS_SEND_INTERVAL_MS
// unless the call fills it. Only one thread at a time moves the bars.
static HWND shownPage = nullptr;
static DWORD pageThread = 0;
static uint32_t shownPositions[3] = {POSITION_UNKNOWN, POSITION_UNKNOWN, POSITION_UNKNOWN};
static DWORD shownTicks[3];

uint32_t ScaleProgress(uint32_t pos, uint32_t total) {
  if (total == 0) return 0;
  return static_cast<uint32_t>(uint64_t(pos) * PROGRESS_RANGE / total);
}

void ForgetProgressBars() {
  shownPage = nullptr;
  for (uint32_t& p : shownPositions) p = POSITION_UNKNOWN;
}

static void SetBar(int slot, uint32_t pos, uint32_t total) {
  if (pos == PROGRESS_KEEP) return;
  const uint32_t scaled = ScaleProgress(pos, total);
  if (scaled == shownPositions[slot]) return;
  const DWORD now = GetTickCount();
  const bool fromOtherThread = GetCurrentThreadId() != pageThread;
  if (fromOtherThread && scaled < PROGRESS_RANGE && shownPositions[slot] != POSITION_UNKNOWN &&
      now - shownTicks[slot] < PROGRESS_SEND_INTERVAL_MS)
    return;
  shownPositions[slot] = scaled;
  shownTicks[slot] = now;
  SendMessageA(GetDlgItem(setup.hPageDlg, BAR_IDS[slot]), PBM_SETPOS, scaled, 0);
}

void SetProgressBars(uint32_t pos1, uint32_t total1, uint32_t pos2, uint32_t total2, uint32_t pos3, uint32_t total3) {
  if (setup.hPageDlg == nullptr) return;
  // A new page starts its bars where its constructor put them, whatever the last page showed.
  if (setup.hPageDlg != shownPage) {
    ForgetProgressBars();
    shownPage = setup.hPageDlg;
    pageThread = GetWindowThreadProcessId(shownPage, nullptr);
  }
  SetBar(0, pos1, total1);
  SetBar(1, pos2, total2);
  SetBar(2, pos3, total3);
}
