// The transport's flags: the hold's age, the capture handing back what was
// on before, and the constraint re-apply request.
#include <gtest/gtest.h>

#include "animation/TransportState.h"

namespace {

TEST(TransportStateTest, HoldAgeCountsOnlyFromAKnownStart) {
  struct Case {
    std::uint64_t since, now;
    bool younger;
  };
  // An age equal to the limit is no longer young: 1100 - 1000 = 100 is under 250, but 1250 - 1000
  // = 250 is not. A start of 0 counts as unknown, and a clock behind the start (now 0) must not
  // pass as a young hold.
  const Case cases[] = {{1000, 1100, true}, {1000, 1250, false}, {1000, 1300, false}, {0, 1100, false}, {1000, 0, false}};
  for (const Case& c : cases) {
    TransportState state;
    state.Hold(c.since);
    EXPECT_TRUE(state.IsPlaybackHeld());
    EXPECT_EQ(state.HoldIsYoungerThan(c.now, 250), c.younger) << c.since << " " << c.now;
    state.ReleaseHold();
    EXPECT_FALSE(state.IsPlaybackHeld());
    EXPECT_FALSE(state.HoldIsYoungerThan(c.now, 250));
  }
}

TEST(TransportStateTest, CaptureHandsBackWhatWasOnBefore) {
  TransportState state;
  // Both values go through one state object, so the second round also shows that the value
  // remembered by the first capture is replaced.
  for (const bool before : {false, true}) {
    state.BeginPrintCapture(before);
    EXPECT_TRUE(state.IsPrintCaptureActive());
    EXPECT_EQ(state.EndPrintCapture(), before);
    EXPECT_FALSE(state.IsPrintCaptureActive());
  }
  state.RequestConstraintReapply();
  EXPECT_TRUE(state.IsExternalTransformPending());
  state.ClearConstraintReapply();
  EXPECT_FALSE(state.IsExternalTransformPending());
  state.CountTick();
  state.CountTick();
  EXPECT_EQ(state.TickCount(), 2u);
}

}  // namespace
