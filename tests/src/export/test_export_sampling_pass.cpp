// The bake phases on small scenes: sample times, reference meshes and the
// sampling pass, compared with where the evaluation pass puts the objects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/TrackKinds.h"
#include "export/ExportCandidates.h"
#include "export/ExportReferenceMeshes.h"
#include "export/ExportSampleMeshes.h"
#include "export/ExportSampleTimeline.h"
#include "export/ExportSamplingPass.h"
#include "export/AbcSampleRecords.h"
#include "export_test_support.h"
#include "on_nurbscurve.h"
#include "src/evaluation/evaluation_test_support.h"
#include "xyz/BasePointInterop.h"

namespace {

// One export of the given candidates, phase by phase as the command runs them.
class SamplingPassTest : public EvaluationTest {
 protected:
  // Everything one export run hands from phase to phase. The phase inputs point into it, so it
  // must outlive Bake; a new one for each run keeps the records of earlier runs out.
  struct Export {
    std::vector<ExportCandidate> candidates;
    SampleTimeline timeline;
    AbcExportBake bake;
    std::vector<RecordWorkState> work;
    ON_wString refusal;
  };

  // Marks every candidate as animated, with or without a track; a test clears the flag for an
  // object that must stand still. Without a track the kind falls back to Keyframe.
  ExportCandidate Candidate(const ON_UUID& id, AnimationTrack* track) {
    ExportCandidate c;
    c.object = doc->LookupObject(id);
    c.track = track;
    c.kind = track ? track->GetKind() : TrackType::Keyframe;
    c.animated = true;
    return c;
  }

  // The phases up to the end of the sampling pass; tweak adjusts the pass's input.
  void Bake(Export& e, void (*tweak)(SamplingPassInput&) = nullptr) {
    // One frame cache serves all three phases, so its scope is opened before the first and closes
    // after the last.
    XYZFrameBatchCache frames;
    BasePointInterop::BatchCacheScope batch(frames);
    SampleTimelineInput timelineInput;
    timelineInput.manager = manager.get();
    timelineInput.document = doc.get();
    timelineInput.candidates = &e.candidates;
    // The timeline comes first because both later phases use its times. If it fails, the assertion
    // leaves Bake before they run.
    ASSERT_TRUE(BuildSampleTimeline(timelineInput, e.timeline, e.bake, e.refusal));
    // The scene is moved to the first sample's time before reference meshes are taken from it.
    manager->Seek(e.timeline.start);

    ReferenceMeshInput meshInput;
    meshInput.manager = manager.get();
    meshInput.document = doc.get();
    meshInput.candidates = &e.candidates;
    meshInput.sampleTimeCount = e.timeline.documentTimes.size();
    BuildReferenceMeshes(meshInput, e.bake, e.work);

    SamplingPassInput pass;
    pass.manager = manager.get();
    pass.document = doc.get();
    // The two lists run in parallel: document times say when to evaluate, archive times what to
    // write into the sample.
    pass.documentTimes = &e.timeline.documentTimes;
    pass.archiveTimes = &e.timeline.archiveTimes;
    // Runs after the defaults are set, so a test can override any of them. It is a plain function
    // pointer, which a lambda converts to only if it captures nothing.
    if (tweak) tweak(pass);
    ASSERT_TRUE(RunSamplingPass(pass, e.bake, e.work, e.refusal));
  }

  // The reference mesh carried by a sample's local space lands where the
  // evaluation pass puts the object at that sample's time.
  void ExpectSampleMatchesScene(const Export& e, int record, int sample, const ON_UUID& id, double tolerance = 1e-9) {
    const AbcAnimatedObject& o = e.bake.objects[record];
    const AbcSampleMesh& s = o.samples[sample];
    // Seeking moves the document's objects, so Box(id) below is the evaluated position at this
    // time. The scene stays there afterwards.
    manager->Seek(e.timeline.documentTimes[static_cast<std::size_t>(sample)]);
    // A sample without a mesh of its own reuses the record's reference mesh, so both kinds go
    // through the same transform and the same comparison.
    ON_Mesh placed = s.hasMesh ? s.mesh : o.referenceMesh;
    placed.Transform(SampleLocalToWorld(s));
    SCOPED_TRACE("sample " + std::to_string(sample));
    EXPECT_TRUE(BoxNear(placed.BoundingBox(), Box(id), tolerance));
  }
};

TEST_F(SamplingPassTest, AKeyedBoxIsSampledOnTheFrameGridWithoutMeshesInBothEvaluationModes) {
  manager->SetEndTime(1.0);
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.0, ON_3dVector(0, 0, 0), 0.0}, {1.0, ON_3dVector(3, 0, 1), ON_PI / 2}});
  const ON_UUID still = AddBox(ON_3dPoint(5, 5, 0));
  // The same scene is baked twice, and both ways of evaluating must give the same records. The
  // plus sign in front of the lambda below turns it into a function pointer, so that it can share
  // a conditional expression with nullptr.
  for (const bool seek : {false, true}) {
    SCOPED_TRACE(seek ? "seek per sample" : "tracks read directly");
    Export e;
    e.candidates = {Candidate(id, track), Candidate(still, nullptr)};
    // Candidate set the flag to true; clearing it is what reduces this record to a single sample.
    e.candidates[1].animated = false;
    // The history flag makes the pass seek at every sample; nothing here has history.
    Bake(e, seek ? +[](SamplingPassInput& in) { in.historyFlag = true; } : nullptr);
    ASSERT_EQ(e.timeline.documentTimes.size(), 31u);
    EXPECT_EQ(e.bake.keyframeOnly, 0);
    ASSERT_EQ(e.bake.objects.Count(), 2);
    const AbcAnimatedObject& box = e.bake.objects[0];
    ASSERT_EQ(box.samples.Count(), 31);
    for (int k = 0; k < box.samples.Count(); ++k) {
      EXPECT_FALSE(box.samples[k].hasMesh) << "a box that only moves stores no mesh, sample " << k;
      EXPECT_NEAR(box.samples[k].time, k / 30.0, 1e-12);
    }
    // The first sample, one between the keys and the last, so that interpolation is checked as
    // well as the key poses.
    for (int k : {0, 12, 30}) ExpectSampleMatchesScene(e, 0, k, id);
    EXPECT_TRUE(box.samples[30].hasTransform && box.samples[30].isRigidSample);
    // An object that cannot change has one sample at archive time 0.
    ASSERT_EQ(e.bake.objects[1].samples.Count(), 1);
    EXPECT_EQ(e.bake.objects[1].samples[0].time, 0.0);
    ExpectSampleMatchesScene(e, 1, 0, still);
  }
}

TEST_F(SamplingPassTest, ABallAlongACircleTurnsWithoutAFlipAndEachPathSampleIsEvaluatedOnce) {
  manager->SetEndTime(2.0);
  ON_NurbsCurve circle;
  circle.CreateCircle(ON_Plane::World_xy, 10.0);
  const ON_UUID path = doc->AddCurveObject(circle)->Id();
  // The unit box is centred on (10, 0, 0), a point of the circle and the pivot set below, so the
  // pivot should stay 10 from the origin along the whole path.
  const ON_UUID ball = AddBox(ON_3dPoint(9.5, -0.5, -0.5));
  AnimationTrack* track = manager->GetOrCreateTrack(ball, TrackType::GD1Clip);
  track->SetPathCurveId(path);
  track->SetPivot(ON_3dPoint(10, 0, 0));
  track->SetGD1FollowDirection(true);
  track->SetDuration(2.0);

  Export e;
  e.candidates = {Candidate(ball, track)};
  const bool was = RhinoApp().CaptureCommandWindowPrint(true);
  std::vector<ON_wString> discarded;
  // Empties older captured output, since the flip lines counted later must come from this bake
  // alone.
  RhinoApp().CommandWindowCapturedStrings(discarded, true);
  Bake(e, [](SamplingPassInput& in) { in.gd1FlipDebug = true; });
  std::vector<ON_wString> lines;
  RhinoApp().CommandWindowCapturedStrings(lines, true);
  RhinoApp().CaptureCommandWindowPrint(was);

  const AbcAnimatedObject& o = e.bake.objects[0];
  // 2 s at 30 fps: 60 steps and 61 samples.
  ASSERT_EQ(o.samples.Count(), 61);
  // One round in 60 even steps is 6 degrees per sample, for which the product is cos(3 degrees) =
  // 0.9986. The bound 0.99 allows about 16 degrees, while a half turn between neighbours would
  // give 0.
  for (int k = 1; k < o.samples.Count(); ++k) {
    const ON_Quaternion& a = o.samples[k - 1].worldRotation;
    const ON_Quaternion& b = o.samples[k].worldRotation;
    // q and -q are one rotation: compare the turns, not the signs.
    EXPECT_GT(std::fabs(ON_Quaternion::DotProduct(a, b)), 0.99) << "the frame turns a little per sample, never flips: " << k;
    EXPECT_NEAR(ON_3dVector(o.samples[k].worldPosition).Length(), 10.0, 1e-6) << k;
  }
  for (int k : {0, 20, 45, 60}) ExpectSampleMatchesScene(e, 0, k, ball, 1e-6);
  // Each reported sample prints one header line starting with this prefix; other output is not
  // counted.
  int flipHeaders = 0;
  for (const ON_wString& line : lines)
    if (std::wstring(static_cast<const wchar_t*>(line)).rfind(L"[ABC Export][GD1][Flip] id=", 0) == 0) ++flipHeaders;
  EXPECT_EQ(flipHeaders, 2) << "only the first and the last sample are reported";
  // The work state carries the last path rotation from sample to sample and still holds it when
  // the pass ends.
  EXPECT_TRUE(e.work[0].hasPreviousPathRotation);
}

TEST_F(SamplingPassTest, ExplodedViewOffsetsAreTranslationsWithoutMeshes) {
  manager->SetEndTime(1.0);
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::BZ1Position);
  track->SetPivot(ON_3dPoint(0.5, 0.5, 0.5));
  AnimationKeyframe k0(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  // The key values are offsets from the rest position and not places in the world.
  AnimationKeyframe k1(1.0, KeyframeType::Position, ON_3dPoint(4, 0, 2));
  ASSERT_TRUE(track->AddKeyframe(k0) && track->AddKeyframe(k1));

  Export e;
  e.candidates = {Candidate(id, track)};
  Bake(e);
  const AbcAnimatedObject& o = e.bake.objects[0];
  ASSERT_EQ(o.samples.Count(), 31);
  for (int k = 0; k < o.samples.Count(); ++k) {
    const AbcSampleMesh& s = o.samples[k];
    // At sample 15 u is 0.5: the offset is (2, 0, 1), and the world position is the pivot plus
    // that offset, (2.5, 0.5, 1.5).
    const double u = k / 30.0;
    EXPECT_FALSE(s.hasMesh) << k;
    EXPECT_EQ(s.worldRotation, ON_Quaternion::Identity) << k;
    EXPECT_EQ(s.localScale, ON_3dVector(1, 1, 1)) << k;
    EXPECT_LE(s.worldPosition.DistanceTo(ON_3dPoint(0.5 + 4 * u, 0.5, 0.5 + 2 * u)), 1e-9) << k;
    // The local translation is the bare offset; the pivot is part of worldPosition only.
    EXPECT_LE((s.localTranslation - ON_3dVector(4 * u, 0, 2 * u)).Length(), 1e-9) << k;
  }
  ExpectSampleMatchesScene(e, 0, 15, id);
}

TEST_F(SamplingPassTest, PositionKeysInterpolateAsTheExplodedViewDoes) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::BZ1Position);
  AnimationKeyframe k0(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  // Set on the first key, whose interpolation shapes the stretch up to the next one.
  k0.SetInterpolation(InterpolationType::Bezier);
  AnimationKeyframe k1(1.0, KeyframeType::Position, ON_3dPoint(1, 0, 0));
  ASSERT_TRUE(track->AddKeyframe(k0) && track->AddKeyframe(k1));
  const TrackContext context = manager->EvaluationContext(doc.get());
  // Only the time 0.25 tells the curve from a straight line, which would give 0.25. The value
  // expected is that of 6t^5 - 15t^4 + 10t^3, or (6 - 60 + 160) / 1024 = 0.103515625. Times before
  // the first key and after the last hold the end values.
  struct Row {
    double t, x;
  } rows[] = {{0.5, 0.5}, {0.25, 0.103515625}, {-1.0, 0.0}, {3.0, 1.0}};
  for (const Row& row : rows) {
    ON_3dVector offset;
    ASSERT_TRUE(EvaluateBZ1LocalOffset(*track, context, row.t, offset)) << row.t;
    EXPECT_NEAR(offset.x, row.x, 1e-12) << row.t;
    ON_Xform w;
    ASSERT_TRUE(EvaluateBZ1Translation(*track, context, row.t, ON_3dPoint::Origin, w, nullptr));
    // Row 0, column 3 of the matrix is its x translation, so both functions must agree on the
    // offset.
    EXPECT_NEAR(w.m_xform[0][3], row.x, 1e-12) << row.t;
  }
  ON_3dVector offset;
  EXPECT_FALSE(EvaluateBZ1LocalOffset(*track, context, export_test::kNaN, offset));

  EXPECT_FALSE(IsWithinSpeedCurveSpan(*track, 0.5)) << "no speed curve";
  // Two keys give a span from 0 to 2. A time 5e-7 past the end still counts as inside, 0.01 past
  // it does not.
  SpeedCurveKey a, b;
  a.t = 0.0;
  b.t = 2.0;
  b.value = 1.0;
  track->SetSpeedCurveKeys({a, b});
  EXPECT_TRUE(IsWithinSpeedCurveSpan(*track, 2.0000005));
  EXPECT_FALSE(IsWithinSpeedCurveSpan(*track, 2.01));
  EXPECT_FALSE(IsWithinSpeedCurveSpan(*track, export_test::kNaN));
}

TEST_F(SamplingPassTest, ADeformingMeshStoresAMeshPerSampleInItsLocalSpace) {
  manager->SetEndTime(1.0);
  ON_Mesh grid = export_test::UnitQuad();
  const ON_UUID id = doc->AddMeshObject(grid)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  // Snapshot and object share one shape, so the first key's zero offsets reproduce the reference
  // exactly.
  track->SetMeshSnapshot(grid);
  AnimationKeyframe k0(0.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  k0.SetVertexOffsets(std::vector<ON_3dVector>(4, ON_3dVector(0, 0, 0)));
  AnimationKeyframe k1(1.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  // One offset per vertex, in vertex order: only vertex 2 moves, up by 2.
  k1.SetVertexOffsets({ON_3dVector(0, 0, 0), ON_3dVector(0, 0, 0), ON_3dVector(0, 0, 2), ON_3dVector(0, 0, 0)});
  ASSERT_TRUE(track->AddKeyframe(k0) && track->AddKeyframe(k1));
  const ON_UUID still = AddBox(ON_3dPoint(3, 0, 0));

  Export e;
  e.candidates = {Candidate(id, track), Candidate(still, nullptr)};
  e.candidates[1].animated = false;
  Bake(e);
  const AbcAnimatedObject& o = e.bake.objects[0];
  ASSERT_EQ(o.samples.Count(), 31);
  EXPECT_FALSE(o.samples[0].hasMesh) << "the start shape equals the reference";
  ExpectSampleMatchesScene(e, 0, 0, id);
  for (int k : {15, 30}) {
    const AbcSampleMesh& s = o.samples[k];
    ASSERT_TRUE(s.hasMesh) << k;
    EXPECT_FALSE(s.topologyChanged) << k;
    // The lift grows evenly, 1.0 at sample 15 and 2.0 at sample 30. It is measured against the
    // reference vertex, so the pivot both are stored about cancels out.
    EXPECT_NEAR(s.mesh.m_V[2].z - o.referenceMesh.m_V[2].z, 2.0 * k / 30.0, 1e-9) << k;
    ExpectSampleMatchesScene(e, 0, k, id);
  }
  // Once the shape differs from the reference, no rigid transform can stand for the sample, hence
  // the two opposite flags.
  EXPECT_TRUE(o.samples[30].hasDeformation);
  EXPECT_FALSE(o.samples[30].isRigidSample);
  // Only the deforming record can store meshes: its four vertices per sample.
  EXPECT_EQ(PossibleSampleVertices(e.bake, e.work, manager.get(), doc.get()), 4u);
}

}  // namespace
