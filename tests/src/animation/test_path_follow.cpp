/*
 * Checks how a GD1Clip track carries an object along a curve, and how rotation clips become
 * segments and keys. The fixture puts three curves into its own document. Each path test gives the
 * track one of their ids, sets cycles, start, direction or clips, and evaluates through a context
 * that points to that document. Expected points come from simple shapes: lines along X, where
 * distance reads off directly, and a circle of radius 10, where arc length is proportional to
 * angle. The clip tests need no curve and check counts, generated quaternions and the axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/geometry_near.h"
#include "track_test_support.h"
#include "on_nurbscurve.h"
#include "common/TransformMath.h"
#include "rh_doc.h"
#include "test_values.h"

namespace {

// A document with a straight path along X and a circle, active for the test.
struct PathFixture : ::testing::Test {
  PathFixture() : track(TestObjectId(), 1) {
    RhinoApp().SetActiveDoc(&doc);
    context.document = &doc;
    ON_NurbsCurve line;
    line.CreateLine(ON_Line({0, 0, 0}, {20, 0, 0}));
    lineId = doc.AddCurveObject(line)->Id();
    // On a path of length 1 the x of the followed point is the progress itself, from 0 to 1.
    ON_NurbsCurve unit;
    unit.CreateLine(ON_Line({0, 0, 0}, {1, 0, 0}));
    unitId = doc.AddCurveObject(unit)->Id();
    ON_NurbsCurve circle;
    circle.CreateCircle(ON_Plane::World_xy, 10.0);
    circleId = doc.AddCurveObject(circle)->Id();
    track.SetKind(TrackType::GD1Clip);
    track.SetPivot(ON_3dPoint(0, 0, 0));
    track.SetGD1FollowDirection(false);
    track.SetDuration(2.0);
  }
  // The document is a member and dies after this body, so the application must let go of its
  // pointer first.
  ~PathFixture() override { RhinoApp().SetActiveDoc(nullptr); }

  // Maps the origin, which is also the pivot, so the result is the path point reached at t. A
  // failed evaluation yields the identity and thus the origin, which looks like the start of a
  // path; ok tells the two apart.
  ON_3dPoint At(double t) {
    ON_Xform x;
    ok = track.EvaluatePathTransform(context, t, 0.0, x, ON_3dPoint(0, 0, 0), nullptr, nullptr, nullptr);
    return x * ON_3dPoint(0, 0, 0);
  }

  CRhinoDoc doc;
  TrackContext context;  // the paths' document
  ON_UUID lineId, unitId, circleId;
  AnimationTrack track;
  bool ok = false;
};

TEST_F(PathFixture, MissingOrDeletedPathGivesIdentity) {
  // Starts from the zero matrix, so the identity found below must have been written by the failing
  // call.
  ON_Xform x = ON_Xform::ZeroTransformation;
  EXPECT_FALSE(track.EvaluatePathTransform(context, 1.0, 0.0, x, ON_3dPoint::Origin, nullptr, nullptr, nullptr));
  EXPECT_TRUE(IsIdentityXform(x, 0.0));
  // Second way to fail: the id is set, but its object has been deleted.
  track.SetPathCurveId(lineId);
  doc.DeleteObject(CRhinoObjRef(lineId));
  EXPECT_FALSE(track.EvaluatePathTransform(context, 1.0, 0.0, x, ON_3dPoint::Origin, nullptr, nullptr, nullptr));
  // A nonzero start value shows that a failure clears the offset instead of leaving it alone.
  ON_3dVector offset(1, 1, 1);
  EXPECT_FALSE(track.EvaluatePathOffset(context, kNaN, 0.1, offset));
  EXPECT_EQ(ON_3dVector(0, 0, 0), offset);
}

// The path is looked up in the document the context names, not in the active one.
TEST_F(PathFixture, ThePathLivesInTheContextsDocument) {
  track.SetPathCurveId(lineId);
  ON_Xform x;
  ON_3dVector offset;
  EXPECT_TRUE(track.EvaluatePathTransform(context, 1.0, 0.0, x, ON_3dPoint::Origin, nullptr, nullptr, nullptr));
  // The fixture has made the document active, yet a context without a document still fails: there
  // is no fallback to the active one.
  EXPECT_FALSE(track.EvaluatePathTransform(TrackContext(), 1.0, 0.0, x, ON_3dPoint::Origin, nullptr, nullptr, nullptr));
  EXPECT_FALSE(track.EvaluatePathOffset(TrackContext(), kNaN, 0.1, offset));
  EXPECT_FALSE(track.GetTransformAtTime(TrackContext(), 1.0, x, ON_3dPoint::Origin));
}

TEST_F(PathFixture, OpenPathProgressAndCycles) {
  track.SetPathCurveId(lineId);
  EXPECT_TRUE(PointWithin(At(1.0), {10, 0, 0}, 1e-6)) << "half time";
  EXPECT_TRUE(ok);
  // Progress is time / duration * cycles. At 0.5 s that is 0.5 / 2 * 2 = 0.5, the middle of the
  // line. At 1.5 s it is 1.5 laps, and an open path stops at 1 instead of starting over.
  track.SetGD1Cycles(2.0);
  EXPECT_TRUE(PointWithin(At(0.5), {10, 0, 0}, 1e-6)) << "two laps, quarter time";
  EXPECT_TRUE(PointWithin(At(1.5), {20, 0, 0}, 1e-6)) << "clamped at the end";
  track.SetGD1Cycles(1.0);
  track.SetGD1Reverse(true);
  EXPECT_TRUE(PointWithin(At(0.0), {20, 0, 0}, 1e-6)) << "reverse starts at the end";
}

TEST_F(PathFixture, StartOffsetWinsOverStartParameter) {
  track.SetPathCurveId(lineId);
  // The start parameter is a fraction of the length: 0.9 * 20 = 18.
  track.SetGD1StartParameter(0.9);
  EXPECT_TRUE(PointWithin(At(0.0), {18, 0, 0}, 1e-6)) << "start parameter";
  // The start offset is a distance along the path. The parameter 0.9 is still set, so x = 5 shows
  // which of the two is used.
  track.SetGD1StartOffset(5.0);
  EXPECT_TRUE(PointWithin(At(0.0), {5, 0, 0}, 1e-6)) << "start offset";
}

TEST_F(PathFixture, ProgressOverRotationClips) {
  track.SetPathCurveId(unitId);
  // With clips assigned, progress runs from 0 to 1 inside each clip and the 2 s duration plays no
  // part. It is 0 before the first clip, holds 1 in the gap at 3.0, starts over in the second clip
  // (0.5 at 4.5) and stays 1 after it.
  track.AssignRotationClips({{1, 2}, {4, 5}}, 0.0, true);
  const double rows[][2] = {{0.5, 0.0}, {1.5, 0.5}, {3.0, 1.0}, {4.5, 0.5}, {6.0, 1.0}};
  for (const auto& row : rows) EXPECT_NEAR(row[1], At(row[0]).x, 1e-6) << row[0];
}

TEST_F(PathFixture, ZeroDurationCountsAsOneSecond) {
  track.SetPathCurveId(unitId);
  // A duration of 0 would divide by zero; with one second in its place, 0.25 s gives progress 0.25
  // and 3 s is clamped to 1.
  track.SetDuration(0.0);
  EXPECT_NEAR(0.25, At(0.25).x, 1e-6);
  EXPECT_NEAR(1.0, At(3.0).x, 1e-6);
}

TEST_F(PathFixture, ClosedPathGoesAroundAndEndsAtTheEnd) {
  track.SetPathCurveId(circleId);
  track.SetGD1Cycles(2.0);
  EXPECT_TRUE(PointWithin(At(0.5), {-10, 0, 0}, 1e-5)) << "a quarter of two laps is half way round";
  EXPECT_TRUE(PointWithin(At(2.0), {10, 0, 0}, 1e-5)) << "end";
}

TEST_F(PathFixture, OffsetWrapsPastTheSeam) {
  track.SetPathCurveId(circleId);
  track.SetGD1StartParameter(0.95);
  ON_3dVector offset;
  // With NaN as the position, the start comes from the track's own start parameter. The step of
  // 0.1 leads from 0.95 to 1.05, which on a closed path is 0.05 of the next lap. The offset is the
  // straight chord between the two points, not the arc.
  ASSERT_TRUE(track.EvaluatePathOffset(context, kNaN, 0.1, offset));
  const double a = 0.95 * 2 * 3.141592653589793, b = 0.05 * 2 * 3.141592653589793;
  const ON_3dVector chord = ON_3dPoint(10 * std::cos(b), 10 * std::sin(b), 0) - ON_3dPoint(10 * std::cos(a), 10 * std::sin(a), 0);
  EXPECT_NEAR(0.0, (chord - offset).Length(), 1e-5);
}

TEST_F(PathFixture, FollowDirectionTurnsTheObjectAlongThePath) {
  track.SetPathCurveId(circleId);
  track.SetGD1FollowDirection(true);
  track.SetPivot(ON_3dPoint(0, 0, 0));
  ON_Xform x;
  ON_3dVector localT;
  ON_Quaternion localR;
  // A quarter round: at (0, 10, 0) the tangent is -X and the side vector points to the centre.
  ASSERT_TRUE(track.EvaluatePathTransform(context, 0.5, 0.0, x, ON_3dPoint(0, 0, 0), &localT, &localR, nullptr));
  EXPECT_TRUE(PointWithin(x * ON_3dPoint(1, 0, 0), {-1, 10, 0}, 1e-6)) << "object X along the tangent";
  EXPECT_TRUE(PointWithin(x * ON_3dPoint(0, 1, 0), {0, 9, 0}, 1e-6)) << "object Y towards the centre";
  // The translation is where the pivot goes, here the path point itself, because the pivot is the
  // origin.
  EXPECT_NEAR(0.0, (localT - ON_3dVector(0, 10, 0)).Length(), 1e-6);
  EXPECT_NEAR(0.0, std::fabs(localR.a), 1e-6);  // 180 degrees about Z
}

// One segment is used for each started 90 degrees, whatever the sign: 90.5 needs 2 and 360 needs
// 4. The count stays between 1 and 3600, and an angle that is not finite gives 1.
TEST(RotationClips, SegmentCounts) {
  struct Row {
    double angle;
    int segments;
  };
  const Row rows[] = {{0, 1}, {90, 1}, {-90, 1}, {90.5, 2}, {360, 4}, {1e9, 3600}, {kNaN, 1}, {HUGE_VAL, 1}};
  for (const Row& row : rows) EXPECT_EQ(row.segments, RotationSegmentsForAngle(row.angle)) << row.angle;
  // With the last argument true the clip also gets a segment per frame: 1 s at 30 frames per
  // second gives 30, more than the 4 the angle asks for. The long clip would give 30 million and
  // is cut to 3600.
  EXPECT_EQ(30, RotationSegmentCount(360, 0, 1, 30, true));
  EXPECT_EQ(4, RotationSegmentCount(360, 0, 1, 30, false));
  EXPECT_EQ(3600, RotationSegmentCount(360, 0, 1e6, 30, true));
}

TEST(RotationClips, GeneratedKeys) {
  ManagerScope manager(30.0);
  AnimationTrack xz1(TestObjectId(), 1);
  const auto ownedXZ1 = manager.Own(xz1);
  xz1.SetKind(TrackType::XZ1Clip);
  xz1.AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Start, ON_3dPoint::Origin));
  xz1.SetRotationClips({{0, 1}}, 360.0);
  size_t rotations = 0;
  for (const AnimationKeyframe& k : xz1.Keyframes()) rotations += k.type == KeyframeType::Rotation;
  // 30 segments have 31 ends, so there is one key more than segments.
  EXPECT_EQ(31u, rotations);
  EXPECT_EQ(32u, xz1.Keyframes().size());  // the Start key stays
  // A quaternion and its negative are the same rotation, but blending between opposite signs takes
  // the long way round. Neighbours must therefore have a dot product of at least 0; steps of 12
  // degrees give cos(6 degrees), about 0.995. Key 0 is left out of the comparison.
  for (size_t i = 2; i < xz1.Keyframes().size(); ++i) {
    const ON_Quaternion& a = xz1.Keyframes()[i - 1].rotation;
    const ON_Quaternion& b = xz1.Keyframes()[i].rotation;
    EXPECT_GE(a.a * b.a + a.b * b.b + a.c * b.c + a.d * b.d, 0.0) << i;
  }
  // Half way through the clip the object has turned 180 degrees about its Z.
  ON_Xform x;
  ASSERT_TRUE(xz1.GetTransformAtTime(manager.Context(), 0.5, x, ON_3dPoint::Origin));
  EXPECT_NEAR(0.0, (x * ON_3dPoint(1, 0, 0)).DistanceTo(ON_3dPoint(-1, 0, 0)), 1e-9);

  AnimationTrack gd1(TestObjectId(), 1);
  const auto ownedGD1 = manager.Own(gd1);
  gd1.SetKind(TrackType::GD1Clip);
  // Unlike the XZ1 clip, this one is not sampled per frame: an angle of 0 gives one segment and so
  // two keys, both without rotation.
  gd1.SetRotationClips({{0, 1}}, 0.0);
  ASSERT_EQ(2u, gd1.Keyframes().size());
  EXPECT_EQ(ON_Quaternion::Identity, gd1.Keyframes()[0].rotation);
  EXPECT_EQ(ON_Quaternion::Identity, gd1.Keyframes()[1].rotation);

  gd1.SetRotationClips({}, 0.0);  // cleared: no Rotation keys left
  EXPECT_TRUE(gd1.Keyframes().empty());
}

TEST(RotationClips, AssignAndAxis) {
  AnimationTrack track(TestObjectId(), 1);
  track.AssignRotationClips({}, 90, true);
  EXPECT_FALSE(track.HasRotationClips());
  // With the last argument false the clips are not taken over, even though the list is not empty.
  track.AssignRotationClips({{0, 1}}, 90, false);
  EXPECT_TRUE(track.RotationClips().empty());
  track.AssignRotationClips({{0, 1}}, 90, true);
  EXPECT_TRUE(track.HasRotationClips());

  // Frame X is world Y; world X seen from the frame is its -Y axis.
  track.SetFramePlane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0)));
  track.SetRotationAxis(0);
  EXPECT_EQ(ON_3dVector::XAxis, track.GetRotationAxis());
  // Space 0 returned the axis as it is in the frame. Space 1 takes it as a world axis and converts
  // it: world X has the components 0 along frame X and -1 along frame Y.
  track.SetRotationAxisSpace(1);
  EXPECT_NEAR(0.0, (track.GetRotationAxis() - ON_3dVector(0, -1, 0)).Length(), 1e-12);
  track.SetKind(TrackType::XZ1Clip);
  track.SetRotationAxisSpace(1);  // XZ1 keeps its own axis
  EXPECT_EQ(0, track.GetRotationAxisSpace());
}

}  // namespace
