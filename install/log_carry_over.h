#pragma once
// An installation over an earlier one of the same product: the earlier install
// log's records join the new log, so that one uninstallation undoes both.

// When the log file at path is this product's (its Name record is productName), rebuilds
// the in-memory log as: the new heading, every record of the earlier log in its order, then
// the new records for what the earlier log does not name. Answers 0, also when there is no
// such log to carry over; 1 when memory ran out (the new log is then unchanged).
int InstallLogCarryOver(const char* path);
