// The timeline panel opened in the loaded plug-in.
#include "plugin/TamsorinPlugIn.h"
#include "timeline_fixture.h"

TEST_F(TimelinePanelTest, OpensBoundToThePlugInsManager) {
  EXPECT_EQ(Panel().Manager(), TamsorinPlugIn().GetAnimationManager());
  EXPECT_TRUE(Panel().IsKindOf(RUNTIME_CLASS(CAnimationTimelineDialog)));
}
