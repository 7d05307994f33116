/*
 * Checks how a track maps a playback time through its speed curve. Most tests build a bare track,
 * store keys on it and compare what RemapTime returns with a value worked out by hand. In the
 * default mode the curve's value is itself the mapped time; in mode 1 the value stands for a
 * speed, which is integrated over the span of the keys. The last two tests take their context from
 * a manager, the first of them to see which times a curve change marks as out of date.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "animation/TrackKindTable.h"

#include "track_test_support.h"

namespace {

// Slopes keep the defaults of SpeedCurveKey, so a test that depends on a particular slope sets it
// afterwards.
SpeedCurveKey SKey(double t, double value, double inWeight = 1.0 / 3.0, double outWeight = 1.0 / 3.0) {
  SpeedCurveKey k;
  k.t = t;
  k.value = value;
  k.inWeight = inWeight;
  k.outWeight = outWeight;
  return k;
}

TEST(SpeedCurve, ClipKindsAndShortCurvesLeaveTimeUnchanged) {
  const int clipKinds[] = {TrackType::XZ1Clip, TrackType::GD1Clip, TrackType::GravitySim, TrackType::GD2Clip};
  for (int kind : clipKinds) {
    AnimationTrack track(TestObjectId(), 3);
    track.SetKind(kind);
    // Both keys hold 5, far from the probe time 0.5, so a curve that was played would show in the
    // result.
    track.SetSpeedCurveKeys({SKey(0, 5), SKey(1, 5)});
    EXPECT_EQ(0.5, track.RemapTime(TrackContext(), 0.5)) << kind;
  }
  // Every kind that keys do not drive is among them.
  for (const TrackKindRow& row : TrackKindRows())
    if (!row.keyframeDriven)
      EXPECT_NE(std::end(clipKinds), std::find(std::begin(clipKinds), std::end(clipKinds), row.kind))
          << "kind " << row.kind << " (" << row.name << ") plays no speed curve: add it to this test's clip kinds";
  AnimationTrack one(TestObjectId(), 3);
  one.SetSpeedCurveKeys({SKey(0, 5)});
  EXPECT_EQ(0.5, one.RemapTime(TrackContext(), 0.5));
  AnimationTrack merged(TestObjectId(), 3);
  // Keys 0.000001 apart count as one time. The single key left is too short to be a curve, so 0.5
  // comes back as it went in.
  merged.SetSpeedCurveKeys({SKey(1, 5), SKey(1.000001, 6)});
  ASSERT_EQ(1u, merged.SpeedCurveKeys().size());
  EXPECT_EQ(6.0, merged.SpeedCurveKeys()[0].value);  // the later key survives
  EXPECT_EQ(0.5, merged.RemapTime(TrackContext(), 0.5));
  EXPECT_TRUE(std::isnan(merged.RemapTime(TrackContext(), std::nan(""))));
}

TEST(SpeedCurve, ValueModeIdentity) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetSpeedCurveKeys({SKey(0, 0), SKey(2, 2)});
  for (double t : {0.1, 0.5, 1.0, 1.7, 1.99}) EXPECT_NEAR(t, track.RemapTime(TrackContext(), t), 1e-6) << t;
  // Times outside the keys are held at the curve's ends: -1 gives 0 and 3 gives 2.
  EXPECT_EQ(0.0, track.RemapTime(TrackContext(), -1.0));
  EXPECT_EQ(2.0, track.RemapTime(TrackContext(), 3.0));
}

TEST(SpeedCurve, SpeedMode) {
  AnimationTrack constant(TestObjectId(), 3);
  constant.SetSpeedCurveMode(1);
  constant.SetSpeedCurveKeys({SKey(1, 3, 0.3, 0.3), SKey(3, 3, 0.3, 0.3)});  // value t1: speed 1
  for (double t : {1.2, 2.0, 2.9}) EXPECT_NEAR(t, constant.RemapTime(TrackContext(), t), 1e-9) << t;
  AnimationTrack stopped(TestObjectId(), 3);
  stopped.SetSpeedCurveMode(1);
  // Here (1 - 1) / (3 - 1) = 0, so the integral covers none of the 2 s span.
  stopped.SetSpeedCurveKeys({SKey(1, 1), SKey(3, 1)});  // speed 0 everywhere: identity fallback
  for (double t : {1.2, 2.0, 2.9}) EXPECT_NEAR(t, stopped.RemapTime(TrackContext(), t), 1e-9) << t;
  // Values 1 + 2(s - 1) on [1, 3]: speed (v - t0) / (t1 - t0) = s - 1, whose
  // integral (s - 1)^2 / 2 already spans 2 s, so the map is 1 + (x - 1)^2 / 2.
  AnimationTrack ramp(TestObjectId(), 3);
  ramp.SetSpeedCurveMode(1);
  std::vector<SpeedCurveKey> line = {SKey(1, 1), SKey(3, 5)};
  // 2 is the line's own slope, (5 - 1) / (3 - 1). Other slopes would bend the segment and the
  // closed form would no longer hold.
  for (SpeedCurveKey& k : line) k.inSlope = k.outSlope = 2.0;
  ramp.SetSpeedCurveKeys(line);
  for (double t : {1.5, 2.0, 2.5}) EXPECT_NEAR(1.0 + (t - 1.0) * (t - 1.0) / 2.0, ramp.RemapTime(TrackContext(), t), 2e-5) << t;
}

TEST(SpeedCurve, ModeChangeRebuildsTheTable) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetSpeedCurveKeys({SKey(0, 0), SKey(2, 0)});
  // Has to run before the mode change: a table kept from this call would still give 0 below.
  EXPECT_NEAR(0.0, track.RemapTime(TrackContext(), 1.0), 1e-12);  // value mode: the curve is 0
  track.SetSpeedCurveMode(1);
  EXPECT_NEAR(1.0, track.RemapTime(TrackContext(), 1.0), 1e-9);  // speed 0 everywhere: identity
}

TEST(SpeedCurve, WeightsAreSanitized) {
  AnimationTrack track(TestObjectId(), 3);
  // An out-weight of 2.0 and a NaN in-weight both fall back to 1/3; the 2.0 is not clamped to a
  // limit.
  track.SetSpeedCurveKeys({SKey(0, 0, 0.2, 2.0), SKey(1, 1, std::nan(""), 0.5)});
  EXPECT_DOUBLE_EQ(1.0 / 3.0, track.SpeedCurveKeys()[0].outWeight);
  EXPECT_DOUBLE_EQ(1.0 / 3.0, track.SpeedCurveKeys()[1].inWeight);
}

TEST(SpeedCurve, RemapTableFollowsTheSharedEvaluator) {
  // An ease-in over 4 s with an extra key: the table (sampled at 4x the rate)
  // stays on the curve the page draws.
  std::vector<SpeedCurveKey> keys = {SKey(0, 0), SKey(1.5, 0.6), SKey(4, 4)};
  keys[0].outSlope = 0.0;
  keys[1].inSlope = keys[1].outSlope = 0.8;
  AnimationTrack track(TestObjectId(), 3);
  track.SetSpeedCurveKeys(keys);
  // Steps of 0.37 pass the middle key at 1.48, not 1.5, so the probes also test between keys.
  for (double x = 0.0; x <= 4.0; x += 0.37) EXPECT_NEAR(EvaluateSpeedCurve(keys, x), track.RemapTime(TrackContext(), x), 2e-4) << x;
}

TEST(SpeedCurve, InvalidationCoversTheWholeRange) {
  ManagerScope manager(30.0, 6.0);
  AnimationTrack track(TestObjectId(), 3);
  const auto owned = manager.Own(track);
  track.AddKeyframe(AnimationKeyframe(1.0, KeyframeType::Position, ON_3dPoint::Origin));
  track.SetSpeedCurveKeys({SKey(0, 0), SKey(2, 2)});
  track.RemapTime(manager.Context(), 1.0);
  // Drops whatever the setup recorded, so the one entry counted below comes from
  // InvalidateSpeedCurve alone.
  manager->SampleCache().ClearInvalidations();
  track.InvalidateSpeedCurve();
  ASSERT_EQ(1u, manager->SampleCache().Invalidations().size());
  EXPECT_DOUBLE_EQ(0.0, manager->SampleCache().Invalidations()[0].t0);
  // The range ends at the 6.0 given to the scope, not at the last key's time 2, because times past
  // the last key also take their result from the curve.
  EXPECT_DOUBLE_EQ(6.0, manager->SampleCache().Invalidations()[0].t1);
  EXPECT_TRUE(track.IsPoolDirty());
}

TEST(SpeedCurve, HugeSpanIsBounded) {
  ManagerScope manager(30.0);
  AnimationTrack track(TestObjectId(), 3);
  const auto owned = manager.Own(track);
  // At a fixed sampling rate this span would need more samples than memory holds, so the table's
  // size has to be capped. The tolerance of 1e297 is 0.2 percent of the expected time.
  track.SetSpeedCurveKeys({SKey(0, 0), SKey(1e300, 1e300)});
  EXPECT_NEAR(0.5e300, track.RemapTime(manager.Context(), 0.5e300), 1e297);
}

}  // namespace
