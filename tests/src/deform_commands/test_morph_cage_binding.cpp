// KZQ1's decisions: how each target is captured by a morph control and
// counted, which ids a pick or the recorded bindings give, the command's
// result, and the transport kept still while the bindings are taken.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "deform_commands/MorphCageBinding.h"
#include "rhinoSdk.h"

namespace {

// Runs the capture, pick, result and playback-scope functions against a small document holding box
// cages and line curves. The fixture makes its document the active one around each test. Tests set
// up who holds what through the host's own capture calls, then compare the returned counts and id
// lists, and the holder read back from the captive.
class MorphCageBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { RhinoApp().SetActiveDoc(&doc); }
  // Runs before the fixture's members are destroyed, so the application doesn't keep a pointer to
  // a dead document.
  void TearDown() override { RhinoApp().SetActiveDoc(nullptr); }
  const CRhinoObject* AddControl() {
    ON_MorphControl control;
    EXPECT_TRUE(control.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
    CRhinoObject* object = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
    EXPECT_TRUE(doc.AddObject(object));
    return object;
  }
  ON_UUID AddLine() {
    ON_NurbsCurve line;
    EXPECT_TRUE(line.CreateLine(ON_Line({0, 0, 0}, {1, 1, 1})));
    return doc.AddCurveObject(line)->Id();
  }
  // Asks from the captive's side, so a test can confirm the real holder and not just the reported
  // counts.
  const CRhinoObject* Control(const ON_UUID& captive) { return RhinoControlObject(doc.LookupObject(captive)); }

  AnimationManager manager;
  CRhinoDoc doc;
};

TEST_F(MorphCageBindingTest, TargetsAreCountedByWhatHoldsThem) {
  const CRhinoObject* control = AddControl();
  const ON_UUID controlId = control->Id();
  const ON_UUID other = AddControl()->Id();
  const ON_UUID free1 = AddLine(), held = AddLine(), heldByOther = AddLine(), deleted = AddLine();
  ASSERT_TRUE(RhinoCaptureObject(doc.LookupObject(controlId), doc.LookupObject(held)));
  ASSERT_TRUE(RhinoCaptureObject(doc.LookupObject(other), doc.LookupObject(heldByOther)));
  ASSERT_TRUE(doc.DeleteObject(CRhinoObjRef(deleted)));

  // Counts are written in the order ok, already, otherControl, failed. The bind list takes new
  // captures and targets this control already holds, but none held elsewhere or failed.
  struct Row {
    const char* what;
    std::vector<ON_UUID> targets;
    MorphCaptureCounts counts;
    std::vector<ON_UUID> bindList;
  } rows[] = {
      {"its own id and nil are skipped", {controlId, ON_nil_uuid}, {}, {}},
      {"a free object is captured", {free1}, {1, 0, 0, 0}, {free1}},
      {"held by this control", {held}, {0, 1, 0, 0}, {held}},
      {"held by another control", {heldByOther}, {0, 0, 1, 0}, {}},
      {"deleted, missing or a control", {deleted, ON_CreateUuid(), other}, {0, 0, 0, 3}, {}},
  };
  // The rows share one document, so captures last from row to row: free1 stays held after the
  // second row, which the check after the loop relies on.
  for (const Row& row : rows) {
    const MorphCapturePlan plan = CaptureMorphTargets(doc, *doc.LookupObject(controlId), row.targets);
    EXPECT_EQ(row.counts.ok, plan.counts.ok) << row.what;
    EXPECT_EQ(row.counts.already, plan.counts.already) << row.what;
    EXPECT_EQ(row.counts.otherControl, plan.counts.otherControl) << row.what;
    EXPECT_EQ(row.counts.failed, plan.counts.failed) << row.what;
    EXPECT_EQ(row.bindList, plan.bindList) << row.what;
  }
  EXPECT_EQ(controlId, Control(free1)->Id());
  EXPECT_EQ(other, Control(heldByOther)->Id());  // never taken from its control
}

TEST_F(MorphCageBindingTest, CaptureTurnsTheTargetsGripsOff) {
  const CRhinoObject* control = AddControl();
  const ON_UUID line = AddLine();
  ASSERT_TRUE(doc.LookupObject(line)->EnableGrips(true));
  const MorphCapturePlan plan = CaptureMorphTargets(doc, *control, {line});
  EXPECT_EQ(1, plan.counts.ok);
  EXPECT_FALSE(doc.LookupObject(line)->GripsOn());
}

TEST_F(MorphCageBindingTest, AGripStandsForItsOwnerAndRepeatsAreKept) {
  const CRhinoObject* control = AddControl();
  const ON_UUID line = AddLine();
  const CRhinoObject* owner = doc.LookupObject(line);
  ASSERT_TRUE(owner->EnableGrips(true));
  // Three picks give two ids: the reference with index 1 resolves to the line, the control's own
  // id is dropped, and the whole line adds its id again.
  const std::vector<CRhinoObjRef> picked = {CRhinoObjRef(owner, 1), CRhinoObjRef(control), CRhinoObjRef(owner)};
  EXPECT_EQ((std::vector<ON_UUID>{line, line}), MorphPickedTargetIds(picked, control->Id()));
}

TEST_F(MorphCageBindingTest, EnterTakesRecordedBindingsBeforeHostCaptives) {
  const CRhinoObject* control = AddControl();
  const ON_UUID controlId = control->Id();
  EXPECT_TRUE(RecordedMorphTargets(manager, *control).empty());
  const ON_UUID captured = AddLine(), bound = AddLine();
  ASSERT_TRUE(RhinoCaptureObject(control, doc.LookupObject(captured)));
  // With no binding recorded yet, the list comes from what the control holds in the document.
  EXPECT_EQ((std::vector<ON_UUID>{captured}), RecordedMorphTargets(manager, *doc.LookupObject(controlId)));
  ASSERT_TRUE(RhinoReleaseObject(doc.LookupObject(captured)));
  ASSERT_TRUE(manager.BindMorphTargets(doc, controlId, {bound}));
  EXPECT_EQ((std::vector<ON_UUID>{bound}), RecordedMorphTargets(manager, *doc.LookupObject(controlId)));
}

// One new capture or a successful binding is enough, even beside two failures. Without either, a
// failed target gives failure, and targets merely held already or by another control give nothing.
TEST(MorphBindResult, SuccessNeedsACaptureOrABinding) {
  struct Row {
    MorphCaptureCounts counts;
    bool bound;
    CRhinoCommand::result expected;
  } rows[] = {
      {{1, 0, 0, 0}, false, CRhinoCommand::success},
      {{0, 1, 0, 2}, true, CRhinoCommand::success},
      {{0, 1, 0, 1}, false, CRhinoCommand::failure},
      {{0, 1, 1, 0}, false, CRhinoCommand::nothing},
  };
  for (const Row& row : rows) EXPECT_EQ(row.expected, MorphBindResult(row.counts, row.bound));
}

TEST_F(MorphCageBindingTest, ScopeRestsAtZeroAndGivesTheTransportBack) {
  // Time, playing and preview are all moved away from the scope's resting values, so each
  // restoration can be seen.
  manager.SetEndTime(4.0);
  manager.Seek(2.5);
  manager.Play();
  manager.SetLiveDeformPreviewEnabled(true);
  {
    // The inner braces end the scope's life before the second group of checks, since its
    // destructor is what restores the transport.
    RebindPlaybackScope scope(&manager);
    EXPECT_FALSE(manager.IsPlaying());
    EXPECT_EQ(0.0, manager.GetCurrentTime());
    EXPECT_FALSE(manager.IsLiveDeformPreviewEnabled());
  }
  EXPECT_TRUE(manager.IsPlaying());
  EXPECT_EQ(2.5, manager.GetCurrentTime());
  EXPECT_TRUE(manager.IsLiveDeformPreviewEnabled());
  // The scope has set playback going again, so it is stopped before the fixture goes away.
  manager.Pause();
}

}  // namespace
