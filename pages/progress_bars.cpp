#include "pages/progress_bars.h"

#include <windows.h>
#include <commctrl.h>

#include "engine/setup_state.h"

uint32_t ScaleProgress(uint32_t pos, uint32_t total) {
  if (total == 0) return 0;
  return static_cast<uint32_t>(uint64_t(pos) * PROGRESS_RANGE / total);
}

static void SetBar(int id, uint32_t pos, uint32_t total) {
  if (pos == PROGRESS_KEEP) return;
  // With no page up GetDlgItem answers null and the send goes nowhere.
  SendMessageA(GetDlgItem(setup.hPageDlg, id), PBM_SETPOS, ScaleProgress(pos, total), 0);
}

void SetProgressBars(uint32_t pos1, uint32_t total1, uint32_t pos2, uint32_t total2, uint32_t pos3, uint32_t total3) {
  if (setup.hPageDlg == nullptr) return;
  SetBar(ID_BAR_VALIDATE, pos1, total1);
  SetBar(ID_BAR_COPY, pos2, total2);
  SetBar(ID_BAR_SETUP, pos3, total3);
}
