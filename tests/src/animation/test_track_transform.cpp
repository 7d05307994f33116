/*
 * Checks how a track turns its keys into a transform at a given time. Keys hold offsets and
 * rotations in the track's frame; sampling interpolates them, carries the result to world axes and
 * applies turns and scales about a pivot. The tests mostly read the outcome by moving a point,
 * which shows order and pivot mistakes that single matrix entries would hide. The first cases
 * cover the frame functions this rests on, and later ones cover quaternion keys, the kinds' table,
 * rotation clips and values that are not finite. Frame and pivot are set on a track before it is
 * sampled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/geometry_near.h"
#include "track_test_support.h"
#include "animation/TrackKindTable.h"
#include "common/TransformMath.h"
#include "test_values.h"

namespace {

// For a rotation key, v holds angles in degrees and not a position. Interpolation is set
// afterwards because the constructor is not given it.
AnimationKeyframe TransformKey(double t, int type, ON_3dPoint v, int interpolation = InterpolationType::Linear) {
  AnimationKeyframe k(t, type, v);
  k.SetInterpolation(interpolation);
  return k;
}

// Moves p by the track's transform about its own pivot. The transform is applied even when the
// track answers false; it is then the identity, so p comes back where it was.
ON_3dPoint Moved(const AnimationTrack& track, double t, const ON_3dPoint& p, bool* ok = nullptr) {
  ON_Xform x;
  const bool result = track.GetTransformAtTime(TrackContext(), t, x, track.GetPivotPoint());
  if (ok) *ok = result;
  return x * p;
}

TEST(FrameFunctions, OrthonormalizeDegenerateFrames) {
  ON_Plane bad;
  bad.origin = ON_3dPoint(1, 2, 3);
  bad.xaxis = ON_3dVector(0, 0, 0);
  bad.yaxis = ON_3dVector(0, 0, 0);
  bad.zaxis = ON_3dVector(0, 0, 0);
  // With no usable axis the frame falls back to the world axes, but its origin is kept.
  const ON_Plane f = OrthonormalizeFrame(bad);
  EXPECT_EQ(ON_3dPoint(1, 2, 3), f.origin);
  EXPECT_EQ(ON_3dVector::XAxis, f.xaxis);
  EXPECT_EQ(ON_3dVector::YAxis, f.yaxis);
  EXPECT_EQ(ON_3dVector::ZAxis, f.zaxis);
  // The x axis (2,0,0) is cut to length 1 and leads. Taking the part along it, (1,0,0), away from
  // y = (1,1,0) leaves (0,1,0).
  ON_Plane skew;
  skew.xaxis = ON_3dVector(2, 0, 0);
  skew.yaxis = ON_3dVector(1, 1, 0);  // loses its X component
  const ON_Plane g = OrthonormalizeFrame(skew);
  EXPECT_NEAR((g.yaxis - ON_3dVector::YAxis).Length(), 0.0, 1e-15);
}

TEST(FrameFunctions, RotationQuaternionMatchesThePlaneRotation) {
  // The half turns have a trace of -1 and a zero real part, where a conversion that divides by the
  // real part breaks down. One about each axis makes each diagonal entry the largest in turn.
  const ON_Plane planes[] = {
      ON_Plane::World_xy,
      ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0)),   // trace > 0
      ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, -1, 0)),   // 180 about X
      ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(-1, 0, 0), ON_3dVector(0, 1, 0)),   // 180 about Y
      ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(-1, 0, 0), ON_3dVector(0, -1, 0)),  // 180 about Z
      ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 2, 3), ON_3dVector(-2, 1, 0)),
  };
  for (const ON_Plane& p : planes) {
    const ON_Plane f = OrthonormalizeFrame(p);
    const ON_Quaternion q = FrameRotationQuaternion(f);
    // Testing X and Y is enough: a rotation keeps the cross product, so Z follows from them.
    EXPECT_NEAR((q.Rotate(ON_3dVector::XAxis) - f.xaxis).Length(), 0.0, 1e-12);
    EXPECT_NEAR((q.Rotate(ON_3dVector::YAxis) - f.yaxis).Length(), 0.0, 1e-12);
    // A frame rotation carried to world and back is unchanged.
    const ON_Quaternion r = ON_Quaternion::Rotation(0.7, ON_3dVector(1, 1, 0));
    const ON_Quaternion back = WorldRotationToFrame(f, FrameRotationToWorld(f, r));
    // q and -q are the same rotation, so the absolute dot product is compared with 1 instead of
    // the components.
    EXPECT_NEAR(std::fabs(back.a * r.a + back.b * r.b + back.c * r.c + back.d * r.d), 1.0, 1e-12);
  }
}

TEST(TrackTransform, OnePositionKeyHoldsEverywhere) {
  AnimationTrack track(TestObjectId(), 3);
  track.AddKeyframe(TransformKey(1.0, KeyframeType::Position, {1, 2, 3}));
  for (double t : {-5.0, 0.0, 1.0, 7.0}) EXPECT_TRUE(PointWithin(Moved(track, t, {0, 0, 0}), {1, 2, 3}, 1e-9)) << "hold";
}

TEST(TrackTransform, InterpolationModes) {
  struct Row {
    const char* name;
    int interpolation;
    double time;
    double expectedX;
    int laterInterpolation = -1;  // -1: as the earlier key
  };
  // The keys are at 0 and 2 seconds with x from 0 to 1, so time 0.5 is u = 0.25. The Bezier rows
  // match 6u^5 - 15u^4 + 10u^3, which gives 0.103515625 there and 0.5 in the middle. A step keeps
  // the earlier value until exactly the next key's time.
  const Row rows[] = {
      {"linear quarter", InterpolationType::Linear, 0.5, 0.25},
      {"bezier half", InterpolationType::Bezier, 1.0, 0.5},
      {"bezier quarter", InterpolationType::Bezier, 0.5, 0.103515625},
      {"step before next", InterpolationType::Step, 1.999999, 0.0},
      {"step on next", InterpolationType::Step, 2.0, 1.0},
      {"after last", InterpolationType::Linear, 3.0, 1.0},
      {"before first", InterpolationType::Linear, -1.0, 0.0},
      // The earlier key of the pair decides.
      {"step then linear", InterpolationType::Step, 1.0, 0.0, InterpolationType::Linear},
      {"linear then step", InterpolationType::Linear, 1.0, 0.5, InterpolationType::Step},
      {"bezier then linear", InterpolationType::Bezier, 0.5, 0.103515625, InterpolationType::Linear},
  };
  for (const Row& row : rows) {
    AnimationTrack track(TestObjectId(), 3);
    track.AddKeyframe(TransformKey(0.0, KeyframeType::Position, {0, 0, 0}, row.interpolation));
    track.AddKeyframe(TransformKey(2.0, KeyframeType::Position, {1, 0, 0}, row.laterInterpolation < 0 ? row.interpolation : row.laterInterpolation));
    EXPECT_NEAR(row.expectedX, Moved(track, row.time, {0, 0, 0}).x, 1e-12) << row.name;
  }
}

TEST(TrackTransform, PositionsAreOffsetsInTheTrackFrame) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetFramePlane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0)));
  // The key is an offset along the frame's own axes, so 2 along frame x moves the world origin to
  // (0,2,0).
  track.AddKeyframe(TransformKey(0.0, KeyframeType::Position, {2, 0, 0}));
  EXPECT_TRUE(PointWithin(Moved(track, 0.0, {0, 0, 0}), {0, 2, 0}, 1e-9)) << "frame x is world y";
}

TEST(TrackTransform, EulerRotationKeyTurnsAboutTheFrameZ) {
  AnimationTrack track(TestObjectId(), 3);
  // Frame Z is world X.
  track.SetFramePlane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)));
  track.SetPivot(ON_3dPoint(0, 0, 0));
  // The third angle turns about the frame's Z, here (0,1,0) x (0,0,1) = (1,0,0). Turning about
  // world Z instead would send the probe to (-1,0,0).
  track.AddKeyframe(TransformKey(0.0, KeyframeType::Rotation, {0, 0, 90}));
  EXPECT_TRUE(PointWithin(Moved(track, 0.0, {0, 1, 0}), {0, 0, 1}, 1e-9)) << "90 degrees about world X";
}

TEST(TrackTransform, RotationAboutThePivot) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetPivot(ON_3dPoint(1, 0, 0));
  AnimationKeyframe a(0.0, KeyframeType::Rotation, {0, 0, 0});
  a.SetRotation(ON_Quaternion::Identity);
  AnimationKeyframe b(1.0, KeyframeType::Rotation, {0, 0, 0});
  // Given as a quaternion, the half turn has a definite sense, so halfway is 90 degrees
  // counterclockwise about Z. The point (2,0,0) lies 1 from the pivot and lands on (1,1,0).
  b.SetRotation(ON_Quaternion::Rotation(kPi, ON_3dVector::ZAxis));
  track.AddKeyframe(a);
  track.AddKeyframe(b);
  EXPECT_TRUE(PointWithin(Moved(track, 0.5, {1, 0, 0}), {1, 0, 0}, 1e-9)) << "pivot stays";
  EXPECT_TRUE(PointWithin(Moved(track, 0.5, {2, 0, 0}), {1, 1, 0}, 1e-9)) << "quarter turn about the pivot";
}

TEST(TrackTransform, NoMotionKeysAnswerFalse) {
  AnimationTrack track(TestObjectId(), 3);
  // Neither a start key nor a custom key with channel values moves anything, so having keys is not
  // enough for a transform.
  track.AddKeyframe(TransformKey(0.0, KeyframeType::Start, {0, 0, 0}));
  AnimationKeyframe custom(1.0, KeyframeType::Custom, {0, 0, 0});
  custom.SetChannelValues({{TestObjectId(), 1.0}});
  track.AddKeyframe(custom);
  ON_Xform x;
  EXPECT_FALSE(track.GetWorldTransformAtTime(TrackContext(), 0.5, x));
  EXPECT_TRUE(IsIdentityXform(x, 0.0));
}

TEST(TrackTransform, ScaleWithinToleranceIsIgnored) {
  AnimationTrack small(TestObjectId(), 3), large(TestObjectId(), 3);
  // The factors differ from 1 by 0.0005 and 0.002, one on each side of the tolerance.
  small.AddKeyframe(TransformKey(0.0, KeyframeType::Scale, {1.0005, 1, 1}));
  large.AddKeyframe(TransformKey(0.0, KeyframeType::Scale, {1.002, 1, 1}));
  large.SetPivot(ON_3dPoint(1, 0, 0));
  ON_Xform T, R, S;
  bool hasT, hasR, hasS;
  // This answers whether there were keys to evaluate, and the flags tell which parts count.
  // GetWorldTransformAtTime below answers whether anything moves, so it is false for the same
  // track.
  EXPECT_TRUE(small.EvaluateKeyframeTRS(TrackContext(), 0.0, T, R, S, hasT, hasR, hasS, nullptr, nullptr, nullptr));  // the list is present
  EXPECT_FALSE(hasS);
  ON_Xform x;
  EXPECT_FALSE(small.GetWorldTransformAtTime(TrackContext(), 0.0, x));
  EXPECT_TRUE(large.GetWorldTransformAtTime(TrackContext(), 0.0, x));
  // Only the distance from the pivot is scaled: 1 + (2 - 1) * 1.002 = 2.002.
  EXPECT_TRUE(PointWithin(x * ON_3dPoint(2, 0, 0), {2.002, 0, 0}, 1e-9)) << "scaled along X about the pivot";
  EXPECT_TRUE(PointWithin(x * ON_3dPoint(1, 5, 0), {1, 5, 0}, 1e-9)) << "Y untouched";
}

TEST(TrackTransform, SpeedCurveAllowsExtrapolation) {
  AnimationTrack track(TestObjectId(), 3);
  track.AddKeyframe(TransformKey(1.0, KeyframeType::Position, {1, 0, 0}));
  track.AddKeyframe(TransformKey(2.0, KeyframeType::Position, {2, 0, 0}));
  EXPECT_NEAR(1.0, Moved(track, 0.5, {0, 0, 0}).x, 1e-12);  // held without a speed curve
  SpeedCurveKey a, b;
  a.t = 0.0;
  a.value = 0.0;
  b.t = 3.0;
  b.value = 3.0;
  // The curve leaves times unchanged, but its presence turns off holding at the ends. The segment
  // from x = 1 to x = 2 is carried on in both directions, so time 0.5 gives 0.5 and time 2.5 gives
  // 2.5.
  track.SetSpeedCurveKeys({a, b});  // identity mapping
  EXPECT_NEAR(0.5, Moved(track, 0.5, {0, 0, 0}).x, 1e-6);
  EXPECT_NEAR(2.5, Moved(track, 2.5, {0, 0, 0}).x, 1e-6);
}

TEST(TrackTransform, LargeTrackMatchesPiecewiseLinear) {
  AnimationTrack track(TestObjectId(), 3);
  std::vector<AnimationKeyframe> keys;
  for (int i = 0; i < 1000; ++i) keys.push_back(TransformKey(i, KeyframeType::Position, {2.0 * i, 0, 0}));
  track.SetKeyframes(keys);
  // A quarter of the way from 2i to 2i + 2 is 2i + 0.5. The loop stops before the last key because
  // the formula needs a following one.
  for (int i = 0; i < 999; i += 37) EXPECT_NEAR(2.0 * i + 0.5, Moved(track, i + 0.25, {0, 0, 0}).x, 1e-9) << i;
  // An edit is seen by the next evaluation.
  track.AddKeyframe(TransformKey(500.0, KeyframeType::Position, {0, 0, 0}));
  // The key at 500 held x = 1000 and the new one takes its place. Anything prepared from the old
  // keys must be dropped, or the old value would come back.
  EXPECT_NEAR(0.0, Moved(track, 500.0, {0, 0, 0}).x, 1e-12);
}

TEST(TrackTransform, NonFiniteTimeGivesNoPose) {
  AnimationTrack track(TestObjectId(), 3);
  track.AddKeyframe(TransformKey(0.0, KeyframeType::Position, {1, 0, 0}));
  ON_Xform x;
  EXPECT_FALSE(track.GetWorldTransformAtTime(TrackContext(), std::nan(""), x));
  EXPECT_TRUE(IsIdentityXform(x, 0.0));
  // Infinity can still be ordered against the key times, so it holds the last key, while NaN has
  // no place among them and is refused.
  EXPECT_TRUE(track.GetWorldTransformAtTime(TrackContext(), HUGE_VAL, x));
}

TEST(TrackTransform, QuaternionTrackAboutAnotherPivot) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetKind(TrackType::QuaternionKey);
  track.SetPivot(ON_3dPoint(0, 0, 0));
  QuaternionKeyframe k;
  k.position = ON_3dPoint(1, 0, 0);
  k.rotation = ON_Quaternion::Rotation(kPi / 2, ON_3dVector::ZAxis);
  ASSERT_TRUE(track.AddQuaternionKey(k));
  ON_Xform x;
  ON_3dVector translation, scale;
  ON_Quaternion rotation;
  // Differs from the track's own pivot at the origin, to show that the caller's pivot is the one
  // turned about.
  const ON_3dPoint pivot(10, 0, 0);
  ASSERT_TRUE(track.GetTransformAtTime(TrackContext(), 0.0, x, pivot, &translation, &rotation, &scale));
  EXPECT_TRUE(PointWithin(x * pivot, {11, 0, 0}, 1e-9)) << "the pivot moves like the effective pivot";
  // The point is (1,0,0) from the pivot. Turned by 90 degrees that is (0,1,0), or (10,1,0) in the
  // world, and the offset of 1 along X brings it to (11,1,0).
  EXPECT_TRUE(PointWithin(x * ON_3dPoint(11, 0, 0), {11, 1, 0}, 1e-9)) << "turned about the pivot";
  // The translation is the key's own offset, without the shift that turning about a distant pivot
  // adds to the matrix.
  EXPECT_EQ(ON_3dVector(1, 0, 0), translation);
  EXPECT_EQ(ON_3dVector(1, 1, 1), scale);
}

TEST(TrackTransform, QuaternionTrackWithoutKeysAnswersFalse) {
  ManagerScope manager;
  AnimationTrack track(TestObjectId(), 3);
  const auto owned = manager.Own(track);
  track.SetKind(TrackType::QuaternionKey);
  ON_Xform x;
  // Starts with other values to show that a failed call resets the scale to 1. The null outputs
  // beside it are allowed.
  ON_3dVector scale(5, 5, 5);
  EXPECT_FALSE(track.GetTransformAtTime(manager.Context(), 1.0, x, ON_3dPoint::Origin, nullptr, nullptr, &scale));
  EXPECT_TRUE(IsIdentityXform(x, 0.0));
  EXPECT_EQ(ON_3dVector(1, 1, 1), scale);
}

// A track samples (and takes speed curves) as its kind's row says, also
// after its kind changed: one track taken through every kind in turn, its
// keyframes and (where the kind holds them) its quaternion keys putting the
// pivot in different places.
TEST(TrackTransform, EachKindSamplesAsItsRowSays) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetPivot(ON_3dPoint(0, 0, 0));
  track.AddKeyframe(TransformKey(0.0, KeyframeType::Position, {5, 0, 0}));
  // The second key repeats the first, so sampling at 0.5 gives x = 5 however the two are
  // interpolated.
  track.AddKeyframe(TransformKey(1.0, KeyframeType::Position, {5, 0, 0}));
  QuaternionKeyframe key;
  key.position = ON_3dPoint(0, 7, 0);
  for (const TrackKindRow& row : TrackKindRows()) {
    track.SetKind(row.kind);
    EXPECT_EQ(row.quaternionKeys, track.UsesQuaternionKeys()) << row.name;
    EXPECT_EQ(row.keyframeDriven, track.IsKeyframeDriven()) << row.name;
    // Added in each round because a kind without quaternion keys empties the list, and the next
    // kind that holds them would start with none.
    EXPECT_EQ(row.quaternionKeys, track.AddQuaternionKey(key)) << row.name;
    ON_3dPoint expected = ON_3dPoint::Origin;  // path follow: no path, the track stays put
    if (row.sampling == TrackSampling::Keyframes) expected = ON_3dPoint(5, 0, 0);
    if (row.sampling == TrackSampling::QuaternionKeys) expected = ON_3dPoint(0, 7, 0);
    bool ok = false;
    EXPECT_TRUE(PointWithin(Moved(track, 0.5, ON_3dPoint::Origin, &ok), expected, 1e-12)) << row.name;
    // The path kinds have no path here and answer false. A wrong sampling choice would show in the
    // point above as (5,0,0) or (0,7,0).
    EXPECT_EQ(row.sampling != TrackSampling::PathFollow, ok) << row.name;
  }
}

TEST(TrackTransform, SetRotationClipsValidatesAndSorts) {
  AnimationTrack track(TestObjectId(), 3);
  // The reversed clip {3,1} is turned into {1,3}, the empty {2,2} and the one with NaN are
  // dropped, and the rest are sorted by start.
  track.SetRotationClips({{3, 1}, {2, 2}, {0, 1}, {std::nan(""), 4}}, 180.0);
  ASSERT_EQ(2u, track.RotationClips().size());
  EXPECT_EQ(0.0, track.RotationClips()[0].start);
  EXPECT_EQ(1.0, track.RotationClips()[0].end);
  EXPECT_EQ(1.0, track.RotationClips()[1].start);
  EXPECT_EQ(3.0, track.RotationClips()[1].end);
  EXPECT_TRUE(track.HasRotationClips());
  EXPECT_EQ(180.0, track.GetRotationClipAngle());
  // No clip is left after the check, so the clips are cleared, but the angle of this call is not
  // taken and stays 180.
  track.SetRotationClips({{2, 2}}, 90.0);
  EXPECT_TRUE(track.RotationClips().empty());
  EXPECT_FALSE(track.HasRotationClips());
  EXPECT_EQ(180.0, track.GetRotationClipAngle());
}

TEST(TrackTransform, UsesRotationClipsOnly) {
  AnimationTrack track(TestObjectId(), 3);
  track.AddKeyframe(TransformKey(0.0, KeyframeType::Start, {0, 0, 0}));
  track.AssignRotationClips({{0, 1}}, 360, true);
  EXPECT_TRUE(track.UsesRotationClipsOnly());
  // A motion key ends the clips-only state by being there, even though its offset is zero. The
  // start key above did not, and a quaternion key below does.
  track.AddKeyframe(TransformKey(0.5, KeyframeType::Position, {0, 0, 0}));
  EXPECT_FALSE(track.UsesRotationClipsOnly());
  AnimationTrack quat(TestObjectId(), 3);
  quat.SetKind(TrackType::QuaternionKey);
  quat.AssignRotationClips({{0, 1}}, 360, true);
  EXPECT_TRUE(quat.UsesRotationClipsOnly());
  quat.AddQuaternionKey(QuaternionKeyframe());
  EXPECT_FALSE(quat.UsesRotationClipsOnly());
}

}  // namespace

namespace {

TEST(TrackTransform, BadValuesGiveSafeResults) {
  const double nan = std::nan("");
  AnimationTrack track(TestObjectId(), 3);
  ON_Plane degenerate;
  degenerate.xaxis = degenerate.yaxis = degenerate.zaxis = ON_3dVector(0, 0, 0);
  track.SetFramePlane(degenerate);
  AnimationKeyframe rot(0.0, KeyframeType::Rotation, ON_3dPoint(nan, 0, 0));
  AnimationKeyframe rot2(1.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
  // The fields are written directly so that the broken rotation reaches the sampler as it stands.
  rot2.rotation = ON_Quaternion(nan, 0, 0, 0);
  rot2.hasRotation = true;
  AnimationKeyframe pos(0.5, KeyframeType::Position, ON_3dPoint(nan, 1, 0));
  AnimationKeyframe scl(0.5, KeyframeType::Scale, ON_3dPoint(0, 0, 0));
  track.SetKeyframes({rot, rot2, pos, scl});
  SpeedCurveKey a, b;
  a.inWeight = b.outWeight = nan;
  a.t = 0.0;
  b.t = 1.0;
  b.value = nan;
  track.SetSpeedCurveKeys({a, b});
  // Times before, on, between and after the keys, and both infinities. The answer of the call is
  // ignored: with or without a pose, the matrix must be finite.
  for (double t : {-1.0, 0.0, 0.25, 0.5, 1.0, 2.0, HUGE_VAL, -HUGE_VAL}) {
    ON_Xform x;
    track.GetWorldTransformAtTime(TrackContext(), t, x);
    // Rotations that cannot be unitized count as the identity, a position that
    // is not a number moves nothing: the transform stays finite.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(x.m_xform[r][c])) << t << " [" << r << "][" << c << "]";
  }
  // The degenerate frame was replaced by world axes.
  EXPECT_EQ(ON_3dVector::XAxis, track.GetOrthonormalFrame().xaxis);
}

}  // namespace
