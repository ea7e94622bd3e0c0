#include "engine/setup_state.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "system/text_buffer.h"

SetupState setup;

static constexpr int BANNER_START_ORDER[BANNER_SLOTS] = {0, 1, 3, 5, 7, 2, 4, 6, 8};

void SetupStateReset() {
  // The instance handle belongs to the process, not to one run of the setup.
  HINSTANCE instance = setup.hInstance;
  // Besides the atomic the record is plain data: clear it byte-wise around the
  // atomic, which cannot be assigned a fresh object.
  setup.abortRequested.store(0);
  char* bytes = reinterpret_cast<char*>(&setup);
  const size_t abortOffset = offsetof(SetupState, abortRequested);
  std::memset(bytes, 0, abortOffset);
  std::memset(bytes + abortOffset + sizeof(setup.abortRequested), 0,
              sizeof(SetupState) - abortOffset - sizeof(setup.abortRequested));
  setup.hInstance = instance;
  setup.engineName = ENGINE_NAME;
  setup.startupFailedText = STARTUP_FAILED_TEXT;
  TextCopy(setup.caption, ENGINE_NAME);
  setup.iconId = 2102;
  setup.supportedOsMask = 0xFFFF;
  setup.requiredSpace = 0xFFFFFFFFu;
  std::copy(std::begin(BANNER_START_ORDER), std::end(BANNER_START_ORDER), setup.bannerDrawOrder);
}
