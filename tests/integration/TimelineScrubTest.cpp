// What one step of a ruler scrub costs, counted rather than timed: a drag
// over the ruler by one frame at a time runs exactly one evaluation pass per
// step, whatever the number of animated objects, and a step that stays on
// its frame runs none.
#include <cmath>

#include "integration/timeline_transport_support.h"

namespace {

class TimelineScrubTest : public TimelineTransportTest {
 protected:
  // Boxes sliding along X over 0..2 s, each on its own quaternion-key track
  // with its clip; the first is AnimateBox's.
  void AnimateBoxes(int count) {
    AnimateBox();
    for (int i = 1; i < count; ++i) {
      const ON_3dPoint corner(0, 4.0 * i, 0);
      ASSERT_TRUE(vorlane::host::RunMacro(
                      ON_wString::FormatToString(L"Box %g,%g,0 %g,%g,2", corner.x, corner.y, corner.x + 2, corner.y + 2).Array(),
                      L"test", 1, 0)
                      .Ok());
      const ON_UUID id = doc.Objects().back()->Id();
      AnimationTrack* t = Manager().GetOrCreateTrack(id, TrackType::QuaternionKey);
      const ON_3dPoint pivot = corner + ON_3dVector(1, 1, 1);
      t->SetPivot(pivot);
      QuaternionKeyframe k0, k1;
      k0.time = 0;
      k0.position = pivot;
      k1.time = 2.0;
      k1.position = pivot + ON_3dVector(6, 0, 0);
      t->SetQuaternionKeys({k0, k1});
      ON_UUID clip = ON_nil_uuid;
      ASSERT_TRUE(Manager().CreateClip(clip, AnimationClip::KeyframeSegment, t->GetTrackId()));
    }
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
