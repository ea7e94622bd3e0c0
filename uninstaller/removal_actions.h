#pragma once
// Carrying out one plan item on the computer: files, shortcuts, empty folders,
// registry values and empty keys.
#include "uninstaller/removal_plan.h"

// Outcomes of one item.
constexpr int REMOVE_DONE = 0;       // removed, or already gone
constexpr int REMOVE_KEPT = 1;       // still there: in use beyond scheduling, not empty, or not safe to touch
constexpr int REMOVE_SCHEDULED = 2;  // to be deleted when Windows restarts

// The paths that stayed and those scheduled for the restart, pointing into the plan.
struct RemovalReport {
  const char** kept;
  int keptCount;
  const char** scheduled;
  int scheduledCount;
};

// Makes room in report for every item of plan; answers 0, or 1 when out of memory.
int RemovalReportInit(RemovalReport* report, const RemovalPlan* plan);
// Frees the report's lists.
void RemovalReportFree(RemovalReport* report);
// Undoes one item and notes it in report when it stays or is scheduled; answers a REMOVE_ code.
int RemovePlanItem(const RemovalPlan* plan, const PlanItem* item, RemovalReport* report);
