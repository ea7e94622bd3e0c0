#include <gtest/gtest.h>

#include "engine/setup_state.h"

namespace {

// Checked before anything resets the record: a fresh process starts with these.
TEST(SetupState, AFreshProcessHasTheStartValues) {
  EXPECT_STREQ(setup.engineName, "RynSetup");
  EXPECT_STREQ(setup.caption, "RynSetup");
  EXPECT_EQ(setup.iconId, 2102);
  EXPECT_EQ(setup.supportedOsMask, 0xFFFFu);
  EXPECT_EQ(setup.requiredSpace, 0xFFFFFFFFu);
  EXPECT_EQ(setup.bannerDrawOrder[5], 2);
}

TEST(SetupState, ResetGivesTheStartValuesAgain) {
  setup.productName[0] = 'x';
  setup.abortRequested = 1;
  setup.requiredSpace = 5;
  SetupStateReset();
  EXPECT_STREQ(setup.caption, "RynSetup");
  EXPECT_STREQ(setup.engineName, "RynSetup");
  EXPECT_STREQ(setup.startupFailedText, "RynSetup failed!");
  EXPECT_STREQ(setup.productName, "");
  EXPECT_EQ(setup.abortRequested.load(), 0);
  EXPECT_EQ(setup.iconId, 2102);
  EXPECT_EQ(setup.supportedOsMask, 0xFFFFu);
  EXPECT_EQ(setup.excludedOsMask, 0u);
  EXPECT_EQ(setup.requiredSpace, 0xFFFFFFFFu);
  EXPECT_EQ(setup.errorText, nullptr);
  const int order[BANNER_SLOTS] = {0, 1, 3, 5, 7, 2, 4, 6, 8};
  for (int i = 0; i < BANNER_SLOTS; ++i) {
    EXPECT_EQ(setup.bannerDrawOrder[i], order[i]);
    EXPECT_EQ(setup.bannerBitmap[i], nullptr);
  }
}

}  // namespace
