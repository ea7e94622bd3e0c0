#pragma once
// Threads that take work off the install worker: checking and inflating package entries.

constexpr int HELPER_THREADS_MAX = 15;

struct HelperThreads {
  void* handles[HELPER_THREADS_MAX];
  int count;
};

// Answers how many helpers the processors can keep busy beside the calling thread, at most limit (0 on one processor).
int CountHelperThreads(int limit);
// Starts up to count helpers (at most HELPER_THREADS_MAX), each running work(context) at the caller's priority;
// answers how many started.
int StartHelperThreads(HelperThreads* threads, int count, unsigned(__stdcall* work)(void*), void* context);
// Waits until every started helper has returned, and forgets them.
void JoinHelperThreads(HelperThreads* threads);
