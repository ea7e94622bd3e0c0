#include "system/helper_threads.h"

#include <windows.h>
#include <process.h>

int CountHelperThreads(int limit) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  int helpers = static_cast<int>(info.dwNumberOfProcessors) - 1;
  if (helpers > limit) helpers = limit;
  if (helpers > HELPER_THREADS_MAX) helpers = HELPER_THREADS_MAX;
  return helpers < 0 ? 0 : helpers;
}

int StartHelperThreads(HelperThreads* threads, int count, unsigned(__stdcall* work)(void*), void* context) {
  threads->count = 0;
  if (count > HELPER_THREADS_MAX) count = HELPER_THREADS_MAX;
  const int priority = GetThreadPriority(GetCurrentThread());
  for (int i = 0; i < count; ++i) {
    // The runtime's thread start, as for the install worker: the helpers call into msvcrt (malloc).
    uintptr_t thread = _beginthreadex(nullptr, 0, work, context, CREATE_SUSPENDED, nullptr);
    if (thread == 0) break;
    HANDLE handle = reinterpret_cast<HANDLE>(thread);
    if (priority != THREAD_PRIORITY_ERROR_RETURN) SetThreadPriority(handle, priority);
    ResumeThread(handle);
    threads->handles[threads->count++] = handle;
  }
  return threads->count;
}

void JoinHelperThreads(HelperThreads* threads) {
  if (threads->count > 0)
    WaitForMultipleObjects(static_cast<DWORD>(threads->count), threads->handles, TRUE, INFINITE);
  for (int i = 0; i < threads->count; ++i) CloseHandle(threads->handles[i]);
  threads->count = 0;
}
