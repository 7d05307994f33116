// Counted beeps.
#include <gtest/gtest.h>

#include "win_beep.h"
#include "win_menu.h"

namespace {

// Checks that MessageBeep records its latest type and that reading the count resets it, which is
// why the test drains the count before it starts.
TEST(MessageBeepTest, BeepsAreCountedWithTheirType) {
  vorlane::win::TakeBeepCount();
  EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
  EXPECT_EQ(vorlane::win::LastBeepType(), static_cast<UINT>(MB_ICONWARNING));
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_EQ(vorlane::win::LastBeepType(), static_cast<UINT>(MB_OK));
  EXPECT_EQ(vorlane::win::TakeBeepCount(), 2);
  EXPECT_EQ(vorlane::win::TakeBeepCount(), 0);
}

}  // namespace
