// The offset of exploded-view and move tracks at a time: interpolation per
// segment, holding or extending past the ends, and the derived sorted form
// following every edit of the keys.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/PositionOffset.h"
#include "track_test_support.h"

namespace {

// Values lie on the X axis only, so y and z of an offset should stay 0.
AnimationKeyframe PositionKey(double t, double x, int interpolation = InterpolationType::Linear) {
  AnimationKeyframe key(t, KeyframeType::Position, ON_3dPoint(x, 0, 0));
  key.SetInterpolation(interpolation);
  return key;
}

std::unique_ptr<AnimationTrack> MakeTrack(const std::vector<AnimationKeyframe>& keys) {
  auto track = std::make_unique<AnimationTrack>(TestObjectId(), 0);
  track->SetKind(TrackType::BZ1Position);
  track->SetKeyframes(keys);
  return track;
}

// The interpolation belongs to the first of two keys and governs the segment that starts there;
// the second key is linear in each case.
struct OffsetCase {
  const char* name;
  int firstInterpolation;
  double time;
  double expectedX;
};

}  // namespace

TEST(PositionOffset, InterpolatesPerSegmentAndHoldsTheEnds) {
  const OffsetCase cases[] = {
      {"linear half", InterpolationType::Linear, 0.5, 5.0},
      {"linear quarter", InterpolationType::Linear, 0.25, 2.5},
      {"after the last key holds", InterpolationType::Linear, 2.0, 10.0},
      {"before the first key holds", InterpolationType::Linear, -1.0, 0.0},
      {"on the last key", InterpolationType::Linear, 1.0, 10.0},
      {"bezier half", InterpolationType::Bezier, 0.5, 5.0},
      {"bezier quarter (53/512)", InterpolationType::Bezier, 0.25, 10.0 * 0.103515625},
      {"step holds the first value", InterpolationType::Step, 0.999, 0.0},
      {"step at the second key", InterpolationType::Step, 1.0, 10.0},
  };
  for (const OffsetCase& c : cases) {
    const auto track = MakeTrack({PositionKey(0.0, 0.0, c.firstInterpolation), PositionKey(1.0, 10.0)});
    // The odd start value makes sure that y is really written as 0 and not just left untouched.
    ON_3dVector offset(7, 7, 7);
    ASSERT_TRUE(track->EvaluatePositionOffset(TrackContext(), c.time, offset)) << c.name;
    EXPECT_NEAR(c.expectedX, offset.x, 1e-12) << c.name;
    EXPECT_EQ(0.0, offset.y) << c.name;
  }
}

TEST(PositionOffset, SingleKeyEveryTimeAndFailuresGiveZero) {
  const auto one = MakeTrack({PositionKey(3.0, 4.0)});
  for (double t : {-5.0, 0.0, 3.0, 100.0}) {
    ON_3dVector offset;
    ASSERT_TRUE(one->EvaluatePositionOffset(TrackContext(), t, offset)) << t;
    EXPECT_EQ(4.0, offset.x) << t;
  }
  // A failure must overwrite the old offset with zero, so that a caller who ignores the result
  // does not move anything by a stale value.
  ON_3dVector offset(1, 2, 3);
  EXPECT_FALSE(one->EvaluatePositionOffset(TrackContext(), std::nan(""), offset));
  EXPECT_EQ(ON_3dVector(0, 0, 0), offset);

  // Only Position keys count.
  const auto rotationOnly = MakeTrack({AnimationKeyframe(0.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 90))});
  offset = ON_3dVector(1, 2, 3);
  EXPECT_FALSE(rotationOnly->EvaluatePositionOffset(TrackContext(), 0.0, offset));
  EXPECT_EQ(ON_3dVector(0, 0, 0), offset);
  const auto empty = MakeTrack({});
  EXPECT_FALSE(empty->EvaluatePositionOffset(TrackContext(), 0.0, offset));
}

TEST(PositionOffset, KeysCloserThanTheEpsilonGiveTheFirstValue) {
  // The time lies midway between two keys 1e-11 s apart. Plain interpolation would give 5.5; a gap
  // this small is not divided by, and the value of the first key, 2, is used.
  const auto track = MakeTrack({PositionKey(1.0, 2.0), PositionKey(1.0 + 1e-11, 9.0), PositionKey(2.0, 20.0)});
  ON_3dVector offset;
  ASSERT_TRUE(track->EvaluatePositionOffset(TrackContext(), 1.0 + 5e-12, offset));
  EXPECT_EQ(2.0, offset.x);
}

TEST(PositionOffset, SpeedCurveSpanExtendsTheEndSegment) {
  const auto track = MakeTrack({PositionKey(0.0, 0.0), PositionKey(1.0, 10.0)});
  // Without a speed curve, times after the last key hold its value.
  ON_3dVector held;
  ASSERT_TRUE(track->EvaluatePositionOffset(TrackContext(), 2.0, held));
  EXPECT_EQ(10.0, held.x);
  SpeedCurveKey a, b;  // the identity map over [0, 4]
  a.t = a.value = 0.0;
  b.t = b.value = 4.0;
  // Inside the curve's span the end segment goes on at its own slope: 10 per second gives 20 at 2
  // s. The identity map leaves the time as it is, so the difference from the held 10 comes from
  // the span alone.
  track->SetSpeedCurveKeys({a, b});
  ON_3dVector extended;
  ASSERT_TRUE(track->EvaluatePositionOffset(TrackContext(), 2.0, extended));
  EXPECT_NEAR(20.0, extended.x, 1e-4);
  ON_3dVector outsideSpan;  // 5 s lies beyond the curve's span: the end value holds again
  ASSERT_TRUE(track->EvaluatePositionOffset(TrackContext(), 5.0, outsideSpan));
  EXPECT_EQ(10.0, outsideSpan.x);
}

TEST(PositionOffset, FollowsEditsOfTheKeys) {
  ManagerScope manager(30.0, 10.0);
  AnimationTrack track(TestObjectId(), 0);
  const auto owned = manager.Own(track);
  track.SetKind(TrackType::BZ1Position);
  track.AddKeyframe(PositionKey(0.0, 0.0));
  track.AddKeyframe(PositionKey(2.0, 20.0));
  ON_3dVector before;
  // Evaluating before the edits matters: a sorted form built here must not survive the key added
  // next.
  ASSERT_TRUE(track.EvaluatePositionOffset(manager.Context(), 1.0, before));
  EXPECT_NEAR(10.0, before.x, 1e-12);
  track.AddKeyframe(PositionKey(1.0, -4.0));  // added out of order, between the two
  ON_3dVector after;
  ASSERT_TRUE(track.EvaluatePositionOffset(manager.Context(), 1.0, after));
  EXPECT_NEAR(-4.0, after.x, 1e-12);
  // Between the new key and the last one: halfway from -4 to 20 is 8. The old pair of keys would
  // have given 15.
  ASSERT_TRUE(track.EvaluatePositionOffset(manager.Context(), 1.5, after));
  EXPECT_NEAR(8.0, after.x, 1e-12);
  // Adding at the time of an existing key replaces it, so the result is 6 and there are not two
  // keys at 1 s.
  track.AddKeyframe(PositionKey(1.0, 6.0));  // replaces the key of that frame
  ASSERT_TRUE(track.EvaluatePositionOffset(manager.Context(), 1.0, after));
  EXPECT_NEAR(6.0, after.x, 1e-12);
}

TEST(PositionOffset, WorldOffsetsGoThroughTheTrackFrame) {
  const auto track = MakeTrack({PositionKey(0.0, 3.0)});
  ON_Plane turned(ON_3dPoint(5, 5, 5), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));  // X axis along world Y
  track->SetFramePlane(turned);
  ON_3dVector world;
  // An offset is a direction, so only the axes of the frame act on it and its origin (5, 5, 5)
  // adds nothing: 3 along frame X becomes (0, 3, 0).
  ASSERT_TRUE(EvaluateBZ1WorldOffset(TrackContext(), *track, 0.0, ON_3dPoint(0, 0, 0), world));
  EXPECT_NEAR(0.0, world.x, 1e-12);
  EXPECT_NEAR(3.0, world.y, 1e-12);
  // Frame Y is world -X, so 10 along world X is -10 along frame Y; the way back must restore the
  // 10.
  const ON_3dVector local = WorldToLocalOffset(track->GetOrthonormalFrame(), ON_3dVector(10, 0, 0));
  EXPECT_NEAR(-10.0, local.y, 1e-12);
  const ON_3dVector back = LocalToWorldOffset(track->GetOrthonormalFrame(), local);
  EXPECT_NEAR(10.0, back.x, 1e-12);
  EXPECT_FALSE(EvaluateBZ1WorldOffset(TrackContext(), *track, HUGE_VAL, ON_3dPoint(0, 0, 0), world));
}
