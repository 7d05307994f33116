// The gumball workarounds' state: arming makes one object the candidate and
// restarts the stages; the suspensions hand back what they held once.
#include <gtest/gtest.h>

#include "animation/GumballState.h"

namespace {

TEST(GumballStateTest, ArmingReplacesTheCandidateAndRestartsTheStages) {
  GumballState state;
  const ON_UUID a = ON_CreateUuid(), b = ON_CreateUuid();
  EXPECT_FALSE(state.IsRefreshArmedFor(a));
  state.ArmRefresh(a);
  // The second stage is entered before b is armed, so the check below shows that arming resets it.
  state.EnterSecondStage();
  state.ArmRefresh(b);
  EXPECT_TRUE(state.IsRefreshPending());
  EXPECT_FALSE(state.IsSecondStage());
  ASSERT_EQ(state.RefreshCandidates().size(), 1u);
  EXPECT_TRUE(state.IsRefreshArmedFor(b));
  EXPECT_FALSE(state.IsRefreshArmedFor(a));
  // Clearing must empty the candidates along with the pending flag, or b would still look armed.
  state.ClearRefresh();
  EXPECT_FALSE(state.IsRefreshPending());
  EXPECT_TRUE(state.RefreshCandidates().empty());
  EXPECT_FALSE(state.IsRefreshArmedFor(b));
}

TEST(GumballStateTest, SuspensionsHandBackTheirObjectOnce) {
  GumballState state;
  const ON_UUID selected = ON_CreateUuid(), shown = ON_CreateUuid();
  state.SuspendSelection(selected);
  state.SuspendAutoGumball(shown);
  EXPECT_TRUE(state.IsSelectionSuspended());
  EXPECT_EQ(ON_UuidCompare(state.TakeSuspendedSelection(), selected), 0);
  EXPECT_FALSE(state.IsSelectionSuspended());
  // Taking moves the id out, so a second take gives the nil id and the caller cannot act on the
  // same object twice.
  EXPECT_TRUE(ON_UuidIsNil(state.TakeSuspendedSelection()));

  EXPECT_TRUE(state.IsAutoGumballSuspended());
  EXPECT_TRUE(state.WasAutoGumballShown());
  EXPECT_EQ(ON_UuidCompare(state.AutoGumballObject(), shown), 0);
  // The take above emptied the selection, so it is suspended again here; otherwise forgetting
  // would be tested on the gumball half only.
  state.SuspendSelection(selected);
  state.ForgetSuspensions();
  EXPECT_FALSE(state.IsSelectionSuspended());
  EXPECT_FALSE(state.IsAutoGumballSuspended());
  EXPECT_FALSE(state.WasAutoGumballShown());
  EXPECT_TRUE(ON_UuidIsNil(state.AutoGumballObject()));
}

}  // namespace
