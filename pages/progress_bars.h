#pragma once
// The three bars of the progress page, driven from (position, total) pairs.
#include <cstdint>

constexpr int ID_BAR_VALIDATE = 2013;
constexpr int ID_BAR_COPY = 2014;
constexpr int ID_BAR_SETUP = 2015;
constexpr uint32_t PROGRESS_RANGE = 200;
constexpr uint32_t PROGRESS_KEEP = 0xFFFFFFFFu;  // as a position: leave that bar as it is
constexpr unsigned long PROGRESS_SEND_INTERVAL_MS = 30;  // from another thread, a bar moves at most this often

// Answers a bar position of 0..200 for pos out of total (0 for a zero total).
uint32_t ScaleProgress(uint32_t pos, uint32_t total);
// Forgets the positions last sent: a new page may reuse a destroyed page's window handle.
void ForgetProgressBars();
// Moves bars 2013, 2014 and 2015 of the page that is up; a PROGRESS_KEEP position skips a bar, and so
// does a move that would not change it or, from another thread, one sooner than PROGRESS_SEND_INTERVAL_MS
// after the bar's last move that does not fill it.
void SetProgressBars(uint32_t pos1, uint32_t total1, uint32_t pos2, uint32_t total2, uint32_t pos3, uint32_t total3);
