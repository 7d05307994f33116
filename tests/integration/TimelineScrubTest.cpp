// What one step of a ruler scrub costs, counted rather than timed: a drag
// over the ruler by one frame at a time runs exactly one evaluation pass per
// step, whatever the number of animated objects, and a step that stays on
// its frame runs none.
#include <cmath>

#include "animation/AnimationManager.h"
#include "integration/timeline_transport_support.h"
#include "rh_hostapi.h"

namespace {

class TimelineScrubTest : public TimelineTransportTest {
 protected:
  // Boxes sliding along X over 0..2 s, each on its own quaternion-key track
  // with its clip, 4 units apart along Y.
  void AnimateBoxes(int count) {
    for (int i = 0; i < count; ++i) AnimateBox(nullptr, ON_3dPoint(0, 4.0 * i, 0));
    Panel().RefreshTrackList();
    Panel().m_viewStart = 0.0;
    Panel().m_viewEnd = 2.0;
    Panel().ApplyViewRange();
  }
  POINT RulerPoint(double t) { return ScreenPointOf(Panel().m_ruler, Panel().m_ruler.TimeToX(t), 10); }
  std::uint64_t Passes() { return Manager().PassCounter(); }
};

TEST_F(TimelineScrubTest, EachOneFrameStepOfARulerDragRunsExactlyOnePass) {
  for (const int boxes : {1, 12}) {
    SCOPED_TRACE(boxes);
    AnimateBoxes(boxes);
    Manager().Seek(0.0);
    vorlane::host::Wait(600);  // the last press of the previous round is no double click's first

    // The press is the first step: it seeks at once.
    std::uint64_t before = Passes();
    vorlane::win::MouseMoveTo(RulerPoint(0.5));
    vorlane::win::MouseButton(VK_LBUTTON, true);
    vorlane::host::Wait(0);
    ASSERT_TRUE(Panel().m_rulerScrubActive);
    EXPECT_EQ(Passes() - before, 1u);
    double shown = Manager().GetCurrentTime();
    const double first = shown;

    // One frame further per timer-5 step, ten steps.
    for (int step = 1; step <= 10; ++step) {
      SCOPED_TRACE(step);
      before = Passes();
      vorlane::win::MouseMoveTo(RulerPoint(first + step / 30.0));
      vorlane::host::Wait(40);
      EXPECT_EQ(Passes() - before, 1u);
      EXPECT_NEAR(Manager().GetCurrentTime(), shown + 1.0 / 30.0, 1e-9);
      shown = Manager().GetCurrentTime();
    }

    // A step that stays on its frame seeks nothing.
    before = Passes();
    vorlane::host::Wait(40);
    EXPECT_EQ(Passes() - before, 0u);

    vorlane::win::MouseButton(VK_LBUTTON, false);
    vorlane::host::Wait(40);
    EXPECT_FALSE(Panel().m_rulerScrubActive);
    EXPECT_NEAR(Manager().GetCurrentTime(), shown, 1e-12);
  }
}

}  // namespace
