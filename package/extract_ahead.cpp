#include "package/extract_ahead.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "system/helper_threads.h"

namespace {

// A slot moves from FREE to CLAIMED (a helper inflates it) to READY, or from
// FREE or READY to TAKEN (the caller has it). Only the caller frees a slot's content.
constexpr int SLOT_FREE = 0;
constexpr int SLOT_CLAIMED = 1;
constexpr int SLOT_READY = 2;
constexpr int SLOT_TAKEN = 3;
constexpr DWORD ROOM_WAIT_MS = 20;  // a helper looks again after this even without a signal

struct Slot {
  std::atomic<int> state;
  void* content;
};

struct Ahead {
  const int* order;
  int count;
  Slot* slots;
  std::atomic<int> nextClaim;   // the first slot no helper has looked at
  std::atomic<int> nextTake;    // the caller's next slot
  std::atomic<uint32_t> bytes;  // content inflated and not yet taken
  std::atomic<int> waiting;     // helpers waiting for room
  std::atomic<int> stopping;
  HANDLE room;                  // signalled when the caller took a slot and a helper waits
  HelperThreads helpers;
};

Ahead ahead;

bool IsLeftToCaller(const unsigned char* rec) {
  return ReadLe16(rec + EH_METHOD) != METHOD_DEFLATE || ReadLe32(rec + EH_UNCOMPRESSED_SIZE) > EXTRACT_AHEAD_LARGEST;
}

bool HasRoomFor(int slot, uint32_t size) {
  const int taking = ahead.nextTake.load();
  if (slot == taking) return true;  // the caller waits for this one
  return slot < taking + EXTRACT_AHEAD_ENTRIES && ahead.bytes.load() + size <= EXTRACT_AHEAD_BYTES;
}

void WaitForRoom() {
  ++ahead.waiting;
  WaitForSingleObject(ahead.room, ROOM_WAIT_MS);
  --ahead.waiting;
}

void InflateSlot(int slot, uint32_t size) {
  int expected = SLOT_FREE;
  if (!ahead.slots[slot].state.compare_exchange_strong(expected, SLOT_CLAIMED)) return;  // the caller took it
  ahead.bytes += size;
  ahead.slots[slot].content = PackageExtract(ahead.order[slot], nullptr, 0, nullptr);
  ahead.slots[slot].state.store(SLOT_READY, std::memory_order_release);
}

unsigned __stdcall RunHelper(void*) {
  while (!ahead.stopping.load()) {
    int slot = ahead.nextClaim.load();
    if (slot >= ahead.count) break;
    const unsigned char* rec = PackageEntryRecord(ahead.order[slot]);
    const uint32_t size = rec != nullptr ? ReadLe32(rec + EH_UNCOMPRESSED_SIZE) : 0;
    if (rec != nullptr && !IsLeftToCaller(rec) && !HasRoomFor(slot, size)) {
      WaitForRoom();
      continue;
    }
    if (!ahead.nextClaim.compare_exchange_weak(slot, slot + 1)) continue;
    if (rec != nullptr && !IsLeftToCaller(rec)) InflateSlot(slot, size);
  }
  return 0;
}

}  // namespace

int ExtractAheadStart(const int* order, int count) {
  ExtractAheadStop();
  const int helpers = CountHelperThreads(EXTRACT_AHEAD_HELPERS);
  if (helpers == 0 || count <= 1) return 0;
  ahead.slots = static_cast<Slot*>(std::calloc(static_cast<size_t>(count), sizeof(Slot)));
  ahead.room = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (ahead.slots == nullptr || ahead.room == nullptr) {
    ExtractAheadStop();
    return 0;
  }
  ahead.order = order;
  ahead.count = count;
  ahead.nextClaim = 0;
  ahead.nextTake = 0;
  ahead.bytes = 0;
  ahead.waiting = 0;
  ahead.stopping = 0;
  return StartHelperThreads(&ahead.helpers, helpers, RunHelper, nullptr);
}

void* ExtractAheadTake(int index) {
  const int slot = ahead.nextTake.load();
  if (ahead.slots == nullptr || slot >= ahead.count || ahead.order[slot] != index) return nullptr;
  Slot& s = ahead.slots[slot];
  int expected = SLOT_FREE;
  void* content = nullptr;
  if (!s.state.compare_exchange_strong(expected, SLOT_TAKEN)) {
    // A helper has it: it is the one running, so wait by giving way.
    while (s.state.load(std::memory_order_acquire) == SLOT_CLAIMED) Sleep(0);
    content = s.content;
    s.content = nullptr;
    s.state.store(SLOT_TAKEN);
    const unsigned char* rec = PackageEntryRecord(index);
    ahead.bytes -= ReadLe32(rec + EH_UNCOMPRESSED_SIZE);
  }
  ahead.nextTake = slot + 1;
  if (ahead.waiting.load() > 0) SetEvent(ahead.room);
  return content;
}

void ExtractAheadStop() {
  ahead.stopping = 1;
  if (ahead.room != nullptr) SetEvent(ahead.room);  // a waiting helper sees the stop at once
  JoinHelperThreads(&ahead.helpers);
  if (ahead.slots != nullptr)
    for (int i = 0; i < ahead.count; ++i) PackageFreeData(ahead.slots[i].content);
  std::free(ahead.slots);
  if (ahead.room != nullptr) CloseHandle(ahead.room);
  ahead.slots = nullptr;
  ahead.room = nullptr;
  ahead.count = 0;
}
