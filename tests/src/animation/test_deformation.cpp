/*
 * Builds small animation tracks in memory, evaluates them at chosen times and compares the answers
 * with values worked out by hand. Keys start as locals, get their payloads and are then handed to
 * the track through AddKeyframe or SetKeyframes. Evaluate gathers the success flag and six outputs
 * of one deformation query into a Result, while grips and curves are asked of the track directly.
 * The state the tests have in common is the application's active document, which the path test
 * sets and clears again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "track_test_support.h"
#include "on_mesh.h"
#include "on_nurbscage.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "rh_doc.h"

namespace {

// One query's answer. The lists and the map are held by value, but the three geometry pointers are
// borrowed: nothing here frees them, and null means that no such snapshot applies at that time.
struct Result {
  bool ok = false;
  std::vector<ON_3dVector> offsets;
  ChannelMap channels;
  std::vector<DeformationComponent> deltas;
  const ON_NurbsSurface* surface = nullptr;
  const ON_Brep* brep = nullptr;
  const ON_SubD* subd = nullptr;
};

// Evaluated in the active document (where a GD2 track finds its path).
Result Evaluate(const AnimationTrack& track, double t) {
  Result r;
  TrackContext context;
  context.document = RhinoApp().ActiveDoc();
  r.ok = track.EvaluateDeformationAtTime(context, t, r.offsets, r.channels, r.deltas, r.surface, r.brep, r.subd);
  return r;
}

// Only the first index is set, so the other fields keep their defaults. Two components made with
// the same kind and index count as the same component in two keys, which is what lets their deltas
// blend.
DeformationComponent Cv(int i, ON_3dVector d, int kind = DeformationComponentKind::CurveCV) {
  DeformationComponent c;
  c.kind = kind;
  c.indexI = i;
  c.delta = d;
  return c;
}

// Carries no payload until a setter adds one; the origin is just a filler value, since these tests
// read payloads and not the key's value.
AnimationKeyframe CustomKey(double t) { return AnimationKeyframe(t, KeyframeType::Custom, ON_3dPoint::Origin); }

// Overwrites the last byte of the shared test id, so ids stay distinct for n from 0 to 255 and
// repeat beyond that.
ON_UUID Channel(int n) {
  ON_UUID id = TestObjectId();
  id.Data4[7] = (ON__UINT8)n;
  return id;
}

// A bilinear patch: order 2 with two control points each way needs two knots per direction, here 0
// and 1. Create leaves knots and control points to be filled in, and the surface would not be
// valid without them.
ON_NurbsSurface Plane(double size) {
  ON_NurbsSurface s;
  s.Create(3, false, 2, 2, 2, 2);
  s.SetKnot(0, 0, 0);
  s.SetKnot(0, 1, 1);
  s.SetKnot(1, 0, 0);
  s.SetKnot(1, 1, 1);
  s.SetCV(0, 0, ON_3dPoint(0, 0, 0));
  s.SetCV(1, 0, ON_3dPoint(size, 0, 0));
  s.SetCV(0, 1, ON_3dPoint(0, size, 0));
  s.SetCV(1, 1, ON_3dPoint(size, size, 0));
  return s;
}

// With a single key there is no segment to blend across, so its payload must come back unchanged
// before, on and after its time.
TEST(Deformation, OneKeyHoldsEverywhere) {
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe k = CustomKey(1.0);
  k.SetVertexOffsets({ON_3dVector(1, 2, 3)});
  track.AddKeyframe(k);
  for (double t : {-1.0, 1.0, 5.0}) {
    const Result r = Evaluate(track, t);
    ASSERT_TRUE(r.ok) << t;
    ASSERT_EQ(1u, r.offsets.size());
    EXPECT_EQ(ON_3dVector(1, 2, 3), r.offsets[0]);
  }
}

// Offsets blend by position in the list, which needs equal counts. At 0.5 in the segment 0 to 2
// the fraction is 0.25, so x goes 0 to 4 as 1 and y goes 0 to 4 as 1. From b to c the counts are 2
// and 1, so the whole list switches at 3.0, halfway between 2 and 4.
TEST(Deformation, BlendsOffsetsAndSwitchesMismatchedLists) {
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe a = CustomKey(0.0), b = CustomKey(2.0), c = CustomKey(4.0);
  a.SetVertexOffsets({ON_3dVector(0, 0, 0), ON_3dVector(2, 0, 0)});
  b.SetVertexOffsets({ON_3dVector(4, 0, 0), ON_3dVector(2, 4, 0)});
  c.SetVertexOffsets({ON_3dVector(9, 9, 9)});
  track.SetKeyframes({a, b, c});
  Result r = Evaluate(track, 0.5);
  ASSERT_EQ(2u, r.offsets.size());
  EXPECT_EQ(ON_3dVector(1, 0, 0), r.offsets[0]);
  EXPECT_EQ(ON_3dVector(2, 1, 0), r.offsets[1]);
  EXPECT_EQ(2u, Evaluate(track, 2.99).offsets.size());  // before the midpoint: the first list
  EXPECT_EQ(1u, Evaluate(track, 3.0).offsets.size());   // from the midpoint: the second
}

// A component found in only one of the two keys is treated as zero in the other. At 0.25 the first
// is 2 x 0.75 = 1.5 and the second 4 x 0.25 = 1.
TEST(Deformation, ComponentDeltasFadeInAndOut) {
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe a = CustomKey(0.0), b = CustomKey(1.0);
  a.SetComponentDeltas({Cv(0, {2, 0, 0})});
  b.SetComponentDeltas({Cv(1, {0, 4, 0})});
  track.SetKeyframes({a, b});
  const Result r = Evaluate(track, 0.25);
  ASSERT_EQ(2u, r.deltas.size());
  EXPECT_EQ(0, r.deltas[0].indexI);
  EXPECT_NEAR(1.5, r.deltas[0].delta.x, 1e-12);  // shrinking
  EXPECT_EQ(1, r.deltas[1].indexI);
  EXPECT_NEAR(1.0, r.deltas[1].delta.y, 1e-12);  // growing
  // On the later key, the earlier key's own component has faded out entirely.
  const Result end = Evaluate(track, 1.0);
  // The size matters as much as the values: a component whose delta has reached zero is left out
  // of the list, not returned as a zero entry.
  ASSERT_EQ(1u, end.deltas.size());
  EXPECT_EQ(1, end.deltas[0].indexI);
}

// Both keys name index 3, so one blended entry comes back instead of two fading ones. A missing
// weight delta counts as 0: at 0.4 the weight is 0.5 x 0.4 = 0.2, and z is 10 x 0.4 = 4.
TEST(Deformation, MatchedComponentsBlendWithWeights) {
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe a = CustomKey(0.0), b = CustomKey(1.0);
  DeformationComponent ca = Cv(3, {0, 0, 0}), cb = Cv(3, {0, 0, 10});
  cb.hasWeightDelta = true;
  cb.weightDelta = 0.5;
  a.SetComponentDeltas({ca});
  b.SetComponentDeltas({cb});
  track.SetKeyframes({a, b});
  const Result r = Evaluate(track, 0.4);
  ASSERT_EQ(1u, r.deltas.size());
  EXPECT_NEAR(4.0, r.deltas[0].delta.z, 1e-12);
  EXPECT_TRUE(r.deltas[0].hasWeightDelta);
  EXPECT_NEAR(0.2, r.deltas[0].weightDelta, 1e-12);
}

// Channel 2 is in both keys and blends, 10 to 20 giving 15 halfway. Channel 1 is missing from b,
// so it keeps the value 1 across the whole first segment instead of fading, and goes away once the
// segment from b to c is in use.
TEST(Deformation, ChannelsHoldUntilTheNextKey) {
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe a = CustomKey(0.0), b = CustomKey(2.0), c = CustomKey(4.0);
  a.SetChannelValues({{Channel(1), 1.0}, {Channel(2), 10.0}});
  b.SetChannelValues({{Channel(2), 20.0}});
  c.SetChannelValues({{Channel(2), 20.0}});
  track.SetKeyframes({a, b, c});
  Result r = Evaluate(track, 1.0);
  EXPECT_EQ(1.0, r.channels[Channel(1)]);
  EXPECT_EQ(15.0, r.channels[Channel(2)]);
  r = Evaluate(track, 2.0);  // on an interior key: the pair ending there, so still held
  EXPECT_EQ(1u, r.channels.count(Channel(1)));
  r = Evaluate(track, 2.5);
  EXPECT_EQ(0u, r.channels.count(Channel(1)));
  EXPECT_EQ(20.0, r.channels[Channel(2)]);
}

// Only a later key that has a surface causes a switch at the midpoint, here 1.0 between 0 and 2.
TEST(Deformation, SnapshotsSwitchAtTheMidpoint) {
  AnimationTrack laterOnly(TestObjectId(), 3), earlierOnly(TestObjectId(), 3);
  AnimationKeyframe a = CustomKey(0.0), b = CustomKey(2.0);
  a.SetChannelValues({{Channel(1), 1.0}});
  b.SetSurfaceSnapshot(Plane(1.0));
  ASSERT_TRUE(b.HasSurfaceSnapshot());
  laterOnly.SetKeyframes({a, b});
  EXPECT_EQ(nullptr, Evaluate(laterOnly, 0.99).surface);
  EXPECT_NE(nullptr, Evaluate(laterOnly, 1.0).surface);

  // When the later key has no surface, the earlier one is not dropped at the midpoint but lasts to
  // the end of its segment. Time 2.0 still belongs to the segment from c to d; 2.01 falls between
  // d and e, which hold none.
  AnimationKeyframe c = CustomKey(0.0), d = CustomKey(2.0), e = CustomKey(4.0);
  c.SetSurfaceSnapshot(Plane(1.0));
  d.SetChannelValues({{Channel(1), 1.0}});
  e.SetChannelValues({{Channel(1), 1.0}});
  earlierOnly.SetKeyframes({c, d, e});
  EXPECT_NE(nullptr, Evaluate(earlierOnly, 2.0).surface);
  EXPECT_EQ(nullptr, Evaluate(earlierOnly, 2.01).surface);
}

// The record answers what the six outputs do, at key times and between them.
TEST(Deformation, TheRecordHoldsWhatTheSixOutputsDo) {
  AnimationTrack track(TestObjectId(), 1);
  AnimationKeyframe a(0.0, KeyframeType::Custom, ON_3dPoint::Origin), b(2.0, KeyframeType::Custom, ON_3dPoint::Origin);
  a.SetVertexOffsets({ON_3dVector(0, 0, 0), ON_3dVector(1, 0, 0)});
  b.SetVertexOffsets({ON_3dVector(2, 0, 0), ON_3dVector(1, 4, 0)});
  a.SetComponentDeltas({Cv(0, ON_3dVector(1, 0, 0))});
  b.SetComponentDeltas({Cv(0, ON_3dVector(3, 0, 0))});
  a.SetChannelValues({{TestObjectId(), 1.0}});
  b.SetSurfaceSnapshot(Plane(1.0));
  ASSERT_TRUE(b.HasSurfaceSnapshot());
  track.SetKeyframes({a, b});
  // Covers before the first key, both keys, both sides of the midpoint at 1.0 where the surface
  // appears, and after the last key.
  for (double t : {-1.0, 0.0, 0.7, 1.0, 1.5, 2.0, 3.0}) {
    const Result six = Evaluate(track, t);
    // An empty context is enough here, because this track follows no path and needs no document.
    const DeformationResult record = track.EvaluateDeformation(TrackContext(), t);
    EXPECT_EQ(six.ok, record.hasDeformation) << t;
    EXPECT_EQ(six.offsets.size(), record.vertexOffsets.size()) << t;
    for (size_t i = 0; i < six.offsets.size() && i < record.vertexOffsets.size(); ++i)
      EXPECT_EQ(six.offsets[i], record.vertexOffsets[i]) << t;
    EXPECT_EQ(six.channels, record.channelValues) << t;
    ASSERT_EQ(six.deltas.size(), record.componentDeltas.size()) << t;
    for (size_t i = 0; i < six.deltas.size(); ++i) EXPECT_EQ(six.deltas[i].delta, record.componentDeltas[i].delta) << t;
    // Compares addresses, not shapes: both calls must hand out the same stored surface, so an
    // evaluation that built a fresh copy each time would fail here.
    EXPECT_EQ(six.surface, record.surface) << t;
    EXPECT_EQ(six.brep, record.brep) << t;
    EXPECT_EQ(six.subd, record.subd) << t;
  }
}

// Payloads of 1e-10 fall below the thresholds, so the answer is false with empty lists rather than
// true with tiny values. A track without keys gives the same false.
TEST(Deformation, ZeroPayloadsAnswerFalse) {
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe a = CustomKey(0.0);
  a.SetVertexOffsets({ON_3dVector(1e-10, 0, 0)});
  a.SetComponentDeltas({Cv(0, {0, 0, 1e-10})});
  track.AddKeyframe(a);
  const Result r = Evaluate(track, 0.0);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.offsets.empty());
  EXPECT_TRUE(r.deltas.empty());
  AnimationTrack none(TestObjectId(), 3);
  EXPECT_FALSE(Evaluate(none, 0.0).ok);
}

// The path runs 20 units along x and the clip lasts 2 s, so at 1.0 the mesh has travelled half the
// path, 10 units. The vertex at (1, 0, 1) lands on (1, -1, 0) at time 0, which makes its offset
// (0, -1, -1).
TEST(Deformation, PathDeformationBendsTheMeshSnapshot) {
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  ON_NurbsCurve line;
  line.CreateLine(ON_Line({0, 0, 0}, {20, 0, 0}));
  const ON_UUID pathId = doc.AddCurveObject(line)->Id();
  AnimationTrack track(TestObjectId(), 1);
  track.SetKind(TrackType::GD2Clip);
  track.SetGD2PathCurveId(pathId);
  track.SetDuration(2.0);
  EXPECT_FALSE(Evaluate(track, 0.0).ok);  // no mesh snapshot
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(1, 0, 1));
  track.SetMeshSnapshot(mesh);
  Result r = Evaluate(track, 0.0);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(2u, r.offsets.size());
  EXPECT_NEAR(0.0, r.offsets[0].Length(), 1e-9);
  // Local Z goes along tangent x normal = (0, -1, 0).
  EXPECT_NEAR(0.0, (r.offsets[1] - ON_3dVector(0, -1, -1)).Length(), 1e-6);
  r = Evaluate(track, 1.0);
  EXPECT_NEAR(0.0, (r.offsets[0] - ON_3dVector(10, 0, 0)).Length(), 1e-6);
  // The document is a local, so the application must let go of it before it is destroyed. With no
  // active document the path id cannot be resolved, and the evaluation then answers false even
  // though the mesh snapshot is still there.
  RhinoApp().SetActiveDoc(nullptr);
  EXPECT_FALSE(Evaluate(track, 1.0).ok);
}

// ---- grips and curves ----

TEST(Grips, SnapshotBlendsTowardsTheKey) {
  AnimationTrack track(TestObjectId(), 3);
  // Indices and points are paired up to the shorter list, so 7 and 9 have no point and drop out;
  // the pair with -3 is skipped as well, leaving grips 0 and 1.
  track.SetGripSnapshot({0, 1, -3, 7, 9}, {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}});
  GripList snapshot;
  ASSERT_TRUE(track.GetGripSnapshot(snapshot));
  EXPECT_EQ(2u, snapshot.size());  // 3 pairs, one with a negative index
  AnimationKeyframe k = CustomKey(2.0);
  // Despite the setter's name these are positions, not displacements. The snapshot acts as the
  // state at time 0, so halfway to the key at 2.0 grip 0 is midway between x = 0 and x = 4.
  k.SetGripOffsets({{0, {4, 0, 0}}});
  track.AddKeyframe(k);
  GripList grips;
  ASSERT_TRUE(track.EvaluateGripOffsetsAtTime(TrackContext(), 1.0, grips));
  ASSERT_EQ(2u, grips.size());
  EXPECT_EQ(0, grips[0].first);
  EXPECT_EQ(ON_3dPoint(2, 0, 0), grips[0].second);
  EXPECT_EQ(ON_3dPoint(1, 0, 0), grips[1].second);  // only in the snapshot: kept
}

// A real key at time 0 takes the snapshot's place for the segment after it too: at 0.5 the blend
// is 2 to 3, giving 2.5. Starting from the snapshot's 4 would give 3.5.
TEST(Grips, AKeyAtTheSnapshotsTimeIsWhatTheTrackShowsThere) {
  AnimationTrack track(TestObjectId(), 1);
  track.SetGripSnapshot({0}, {{4, 0, 0}});
  AnimationKeyframe atZero = CustomKey(0.0), later = CustomKey(1.0);
  atZero.SetGripOffsets({{0, {2, 0, 0}}});
  later.SetGripOffsets({{0, {3, 0, 0}}});
  track.SetKeyframes({atZero, later});
  GripList grips;
  ASSERT_TRUE(track.EvaluateGripOffsetsAtTime(TrackContext(), 0.0, grips));
  ASSERT_EQ(1u, grips.size());
  EXPECT_EQ(ON_3dPoint(2, 0, 0), grips[0].second);
  ASSERT_TRUE(track.EvaluateGripOffsetsAtTime(TrackContext(), 0.5, grips));
  EXPECT_EQ(ON_3dPoint(2.5, 0, 0), grips[0].second);
}

// Grip components are displacements added to the snapshot, (1, 1, 1) + (1, 0, 0) = (2, 1, 1),
// whereas a grip list states positions. Once a list is reached it decides alone: at 5.0 grip 5 is
// gone and the delta of 100 is ignored.
TEST(Grips, ComponentsCountOnlyBeforeTheFirstGripList) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetGripSnapshot({0}, {{1, 1, 1}});
  AnimationKeyframe before = CustomKey(1.0), list = CustomKey(2.0), after = CustomKey(3.0);
  before.SetComponentDeltas({Cv(0, {1, 0, 0}, DeformationComponentKind::Grip), Cv(5, {0, 2, 0}, DeformationComponentKind::Grip)});
  list.SetGripOffsets({{0, {9, 9, 9}}});
  after.SetComponentDeltas({Cv(0, {100, 0, 0}, DeformationComponentKind::Grip)});
  track.SetKeyframes({before, list, after});
  GripList grips;
  ASSERT_TRUE(track.EvaluateGripOffsetsAtTime(TrackContext(), 1.0, grips));
  ASSERT_EQ(2u, grips.size());
  EXPECT_EQ(ON_3dPoint(2, 1, 1), grips[0].second);
  EXPECT_EQ(ON_3dPoint(0, 2, 0), grips[1].second);  // no snapshot entry: the delta from the origin
  ASSERT_TRUE(track.EvaluateGripOffsetsAtTime(TrackContext(), 5.0, grips));
  ASSERT_EQ(1u, grips.size());
  EXPECT_EQ(ON_3dPoint(9, 9, 9), grips[0].second);  // the later component key adds nothing
  EXPECT_TRUE(track.UsesControlPointAnimation());
}

// Each given point becomes a control point, so the tests can read a vertex back with GetCV.
ON_NurbsCurve Polyline(std::vector<ON_3dPoint> points) {
  ON_NurbsCurve c;
  c.CreatePolyline(points, false);
  return c;
}

TEST(CurveKeys, StepHoldsAndLinearBlends) {
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe a(1.0, KeyframeType::Curve, ON_3dPoint::Origin), b(3.0, KeyframeType::Curve, ON_3dPoint::Origin);
  a.SetCurveSnapshot(Polyline({{0, 0, 0}, {1, 0, 0}}));
  b.SetCurveSnapshot(Polyline({{0, 2, 0}, {1, 2, 0}}));
  track.SetKeyframes({a, b});
  ON_NurbsCurve c;
  ASSERT_TRUE(track.EvaluateCurveAtTime(TrackContext(), 2.0, c));
  ON_3dPoint p;
  c.GetCV(0, p);
  EXPECT_EQ(ON_3dPoint(0, 1, 0), p);
  // This changes only the local key. The track was filled with a copy, so the keys are set again
  // to bring the new interpolation in; Step on the earlier key then holds its curve at y = 0 where
  // the linear blend gave 1.
  a.SetInterpolation(InterpolationType::Step);
  track.SetKeyframes({a, b});
  ASSERT_TRUE(track.EvaluateCurveAtTime(TrackContext(), 2.0, c));
  c.GetCV(0, p);
  EXPECT_EQ(ON_3dPoint(0, 0, 0), p);
  EXPECT_TRUE(track.HasCurveAnimation());
}

// The two keys match each other with two points each; the odd one out is the track's initial curve
// with three. That is enough to refuse a blend at 2.0, while times outside the keys need no
// blending and still give a curve.
TEST(CurveKeys, IncompatibleKeysFailBetweenButAnswerOutside) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetCurveSnapshot(Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  AnimationKeyframe a(1.0, KeyframeType::Curve, ON_3dPoint::Origin), b(3.0, KeyframeType::Curve, ON_3dPoint::Origin);
  a.SetCurveSnapshot(Polyline({{0, 0, 0}, {1, 0, 0}}));
  b.SetCurveSnapshot(Polyline({{0, 2, 0}, {1, 2, 0}}));
  track.SetKeyframes({a, b});
  ON_NurbsCurve c;
  EXPECT_FALSE(track.EvaluateCurveAtTime(TrackContext(), 2.0, c));
  EXPECT_TRUE(track.EvaluateCurveAtTime(TrackContext(), 0.0, c));
  EXPECT_TRUE(track.EvaluateCurveAtTime(TrackContext(), 4.0, c));
}

// The quaternion key at time 0 gives the initial curve a start time, so it blends into the curve
// key at 2.0: y goes from 0 to 4 and is 2 at time 1.0.
TEST(CurveKeys, InitialCurveHoldsFromTheFirstQuaternionKey) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetKind(TrackType::QuaternionKey);
  track.SetCurveSnapshot(Polyline({{0, 0, 0}, {1, 0, 0}}));
  track.AddQuaternionKey(QuaternionKeyframe());
  AnimationKeyframe k(2.0, KeyframeType::Curve, ON_3dPoint::Origin);
  k.SetCurveSnapshot(Polyline({{0, 4, 0}, {1, 4, 0}}));
  track.AddKeyframe(k);
  ON_NurbsCurve c;
  ON_3dPoint p;
  ASSERT_TRUE(track.EvaluateCurveAtTime(TrackContext(), 0.0, c));
  c.GetCV(1, p);
  EXPECT_EQ(ON_3dPoint(1, 0, 0), p);
  ASSERT_TRUE(track.EvaluateCurveAtTime(TrackContext(), 1.0, c));
  c.GetCV(1, p);
  EXPECT_EQ(ON_3dPoint(1, 2, 0), p);
}

// Without any curve keys, control point deltas are applied to the initial curve, so it must be set
// for this to work. Point 1 at (1, 0, 0) moved by (0, 3, 0) gives (1, 3, 0).
TEST(CurveKeys, ControlPointReplayOnTheInitialCurve) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetCurveSnapshot(Polyline({{0, 0, 0}, {1, 0, 0}}));
  AnimationKeyframe tiny = CustomKey(0.0);
  tiny.SetComponentDeltas({Cv(1, {1e-10, 0, 0})});
  track.AddKeyframe(tiny);
  ON_NurbsCurve c;
  EXPECT_FALSE(track.EvaluateCurveAtTime(TrackContext(), 0.0, c));  // below the thresholds
  AnimationKeyframe moved = CustomKey(1.0);
  moved.SetComponentDeltas({Cv(1, {0, 3, 0})});
  track.AddKeyframe(moved);
  ASSERT_TRUE(track.EvaluateCurveAtTime(TrackContext(), 1.0, c));
  ON_3dPoint p;
  c.GetCV(1, p);
  EXPECT_EQ(ON_3dPoint(1, 3, 0), p);
  EXPECT_TRUE(track.HasCurveAnimation());
  EXPECT_TRUE(track.HasDeformation());
}

TEST(Snapshots, TrackKeepsItsOwnCopies) {
  AnimationTrack track(TestObjectId(), 3);
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(1, 2, 3));
  track.SetMeshSnapshot(mesh);
  EXPECT_TRUE(track.HasMeshSnapshot());
  EXPECT_EQ(1, track.MeshVertexCount());
  // Setting an empty mesh removes the stored snapshot instead of keeping an empty one.
  track.SetMeshSnapshot(ON_Mesh());
  EXPECT_FALSE(track.HasMeshSnapshot());
  ON_NurbsCage cage;
  // A cage that has not been created yet is not valid and leaves no snapshot behind.
  track.SetCageSnapshot(cage);
  EXPECT_FALSE(track.HasCageSnapshot());
  ASSERT_TRUE(cage.CreateBox({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2, 2, 2));
  track.SetCageSnapshot(cage);
  EXPECT_TRUE(track.HasCageSnapshot());
  cage.SetCV(0, 0, 0, ON_3dPoint(9, 9, 9));  // the track's copy is its own
  ON_3dPoint p;
  track.GetCageSnapshot()->GetCV(0, 0, 0, p);
  EXPECT_EQ(ON_3dPoint(0, 0, 0), p);
  ON_MorphControl control;
  control.m_nurbs_cage = cage;
  track.SetMorphControlSnapshot(control);
  EXPECT_TRUE(track.HasMorphControlSnapshot());
  EXPECT_FALSE(track.SetCurveSnapshot(ON_NurbsCurve()));  // invalid: ignored
  EXPECT_FALSE(track.HasCurveSnapshot());
}

// Channel values count as a custom payload but move no geometry. The kind alone can overrule this:
// as a GD2Clip the same track reports deformation, although its keys are unchanged and it has no
// mesh snapshot.
TEST(Classification, ChannelsAloneAreNoDeformation) {
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe k = CustomKey(0.0);
  k.SetChannelValues({{Channel(1), 1.0}});
  track.AddKeyframe(k);
  EXPECT_TRUE(track.HasChannelKeys());
  EXPECT_TRUE(track.HasCustomPayloadKeys());
  EXPECT_FALSE(track.HasDeformation());
  EXPECT_TRUE(track.IsChannelOnly());
  track.SetKind(TrackType::GD2Clip);
  EXPECT_TRUE(track.HasDeformation());
  EXPECT_FALSE(track.IsChannelOnly());
}

}  // namespace
