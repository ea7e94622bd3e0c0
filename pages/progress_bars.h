#pragma once
// The three bars of the progress page, driven from (position, total) pairs.
#include <cstdint>

#include "system/platform_types.h"

constexpr int ID_BAR_VALIDATE = 2013;
constexpr int ID_BAR_COPY = 2014;
constexpr int ID_BAR_SETUP = 2015;
constexpr uint32_t PROGRESS_RANGE = 200;
constexpr uint32_t PROGRESS_KEEP = 0xFFFFFFFFu;  // as a position: leave that bar as it is
constexpr unsigned long PROGRESS_POST_INTERVAL_MS = 30;  // from another thread, the page is told at most this often
// Posted to the page with the bars when another thread has moved them: the page's procedure
// answers it with ShowReportedProgress.
constexpr unsigned WM_PROGRESS_REPORTED = 0x8000 + 0x2A1;  // WM_APP + 0x2A1

// Answers a bar position of 0..200 for pos out of total (0 for a zero total).
uint32_t ScaleProgress(uint32_t pos, uint32_t total);
// Forgets every reported position: a new installation starts with the bars as the page put them.
void ResetProgressBars();
// Makes page's bars 2013, 2014 and 2015 the ones that show the progress, and moves them at once to
// the positions reported so far (an installation may be under way before its page exists).
void AttachProgressBars(HWND page);
// Lets go of page's bars (its window is going): later reports move nothing until the next attach.
void DetachProgressBars(HWND page);
// Reports the phases' progress; a PROGRESS_KEEP position leaves that bar as it is. On the thread of
// the page with the bars, the bars move at once; from another thread the report is kept and the
// page hears of it by one posted WM_PROGRESS_REPORTED, at most once per PROGRESS_POST_INTERVAL_MS
// unless a bar fills, so the reporting thread never waits for the page's thread and the page's
// thread paints the bars a few dozen times a second at most. A move that would not change a bar sends it nothing.
void SetProgressBars(uint32_t pos1, uint32_t total1, uint32_t pos2, uint32_t total2, uint32_t pos3, uint32_t total3);
// Moves the attached page's bars to the latest reported positions; on that page's thread only.
void ShowReportedProgress();
