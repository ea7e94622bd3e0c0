#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "engine/setup_state.h"

namespace {

// Compares the record with one made as its declaration makes it (every byte
// without a start value zero), holding the given instance handle. The start
// texts are compared as texts: each file has its own copy of the constants
// they point to.
void ExpectDeclaredRecord(HINSTANCE instance) {
  alignas(SetupState) unsigned char bytes[sizeof(SetupState)];
  std::memset(bytes, 0, sizeof bytes);
  SetupState* fresh = new (bytes) SetupState();
  fresh->hInstance = instance;
  EXPECT_STREQ(setup.engineName, fresh->engineName);
  EXPECT_STREQ(setup.startupFailedText, fresh->startupFailedText);
  fresh->engineName = setup.engineName;
  fresh->startupFailedText = setup.startupFailedText;
  const unsigned char* now = reinterpret_cast<const unsigned char*>(&setup);
  for (size_t i = 0; i < sizeof(SetupState); ++i) ASSERT_EQ(now[i], bytes[i]) << "byte " << i;
}

// Runs first, before anything writes to the record.
TEST(SetupState, AFreshProcessStartsWithTheDeclaredRecord) { ExpectDeclaredRecord(nullptr); }

// A run of the wizard may leave any field changed: a reset gives every one
// back its start value (a field a reset missed shows as a differing byte) and
// keeps only the process's instance handle.
TEST(SetupState, ResetAfterARunForgetsAllButTheInstanceHandle) {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x400000);
  std::memset(static_cast<void*>(&setup), 0xA5, sizeof(SetupState));
  setup.hInstance = instance;
  SetupStateReset();
  ExpectDeclaredRecord(instance);
}

}  // namespace
