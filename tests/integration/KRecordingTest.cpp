// K with the plug-in loaded and the host's commands: what needs another time
// than the start, object edits the host has no command for (a dragged mesh
// vertex), exploded-view conflicts and the group's shared base frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "builtin_commands.h"
#include "keyframe_commands/KCommand.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_app.h"
#include "rh_hostapi.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

namespace {

using vorlane::commands::KPick;
using vorlane::commands::KRunResult;
using vorlane::commands::RunK;

class KRecordingTest : public LoadedPlugInTest {
 protected:
  std::wstring Run(const std::wstring& macro) {
    RhinoApp().TakeCommandLineHistory();
    vorlane::host::RunMacro(macro, L"test", 1, 0);
    return RhinoApp().TakeCommandLineHistory();
  }
  ON_UUID Last() { return doc.Objects().back()->Id(); }
  KRunResult K(const std::vector<ON_UUID>& ids) {
    std::vector<KPick> picks;
    for (const ON_UUID& id : ids) picks.push_back({doc.LookupObject(id), false});
    RhinoApp().TakeCommandLineHistory();
    KRunResult r = RunK(doc, Manager(), picks);
    printed = RhinoApp().TakeCommandLineHistory();
    return r;
  }
  std::wstring printed;
};

ON_Mesh GridMesh(int n) {
  ON_Mesh mesh;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) mesh.SetVertex(j * (n + 1) + i, ON_3dPoint(i, j, 0));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      mesh.SetQuad(j * n + i, a, a + 1, a + n + 2, a + n + 1);
    }
  return mesh;
}

TEST_F(KRecordingTest, ADraggedVertexBetweenKeysBecomesADeformationKey) {
  const ON_UUID id = doc.AddMeshObject(GridMesh(2))->Id();
  ASSERT_EQ(K({id}).result, CRhinoCommand::success) << std::string(printed.begin(), printed.end());
  EXPECT_NE(printed.find(L"Deformation detection result: No"), std::wstring::npos);
  Manager().Seek(1.0);

  // The user drags the middle vertex up by 0.5 and moves the mesh by 2 along
  // Y; the geometry carries its base point (user data) along. The host has no
  // command for the drag: the object is replaced, and the move is noted as
  // the transform watcher notes it.
  const auto* meshObject = dynamic_cast<const CRhinoMeshObject*>(doc.LookupObject(id));
  ASSERT_NE(meshObject, nullptr);
  ON_Mesh edited(*meshObject->Mesh());
  edited.m_V[4] += ON_3dVector(0, 0, 0.5);
  edited.Transform(ON_Xform::TranslationTransformation(0, 2, 0));
  ASSERT_TRUE(doc.ReplaceObject(CRhinoObjRef(id), edited));
  // What the transform watcher notes of a user's move: the folded move and
  // the exact change since the pose the pass applied.
  Manager().RecordExternalTransform(id, ON_Xform::TranslationTransformation(0, 2, 0), 1.0);
  Manager().Pass().Standing().NoteUserTransform(id, ON_Xform::TranslationTransformation(0, 2, 0),
                                                ON_3dPoint(1, 1, 0), 1.0);
  ASSERT_EQ(K({id}).result, CRhinoCommand::success);
  EXPECT_NE(printed.find(L"Deformation detection result: Yes"), std::wstring::npos);
  EXPECT_NE(printed.find(L"Recorded 9 vertex offset(s) (t=1.000)"), std::wstring::npos);

  const AnimationTrack* track = Manager().GetTrack(id, TrackType::QuaternionKey);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->QuaternionKeys().size(), 2u);
  EXPECT_NEAR(track->QuaternionKeys()[1].position.y - track->QuaternionKeys()[0].position.y, 2.0, 1e-9);
  ASSERT_EQ(track->Keyframes().size(), 2u);  // the zero baseline at 0 and the drag at 1
  const AnimationKeyframe& drag = track->Keyframes()[1];
  EXPECT_DOUBLE_EQ(drag.GetTime(), 1.0);
  ASSERT_EQ(drag.VertexOffsets().size(), 9u);
  for (size_t i = 0; i < 9; ++i)
    EXPECT_EQ(drag.VertexOffsets()[i], i == 4 ? ON_3dVector(0, 0, 0.5) : ON_3dVector(0, 0, 0)) << i;
  // The recorded move is consumed by the key.
  ON_Xform left;
  EXPECT_FALSE(Manager().GetAppliedTransform(id, left));

  // K again at the same time: the shape matches what the track shows now.
  ASSERT_EQ(K({id}).result, CRhinoCommand::success);
  EXPECT_NE(printed.find(L"Deformation detection result: No"), std::wstring::npos);
  EXPECT_EQ(track->Keyframes().size(), 2u);
}

TEST_F(KRecordingTest, OneClipPerTrackAndAPivotFixedByTheFirstKey) {
  Run(L"Box 0,0,0 4,2,2");
  const ON_UUID box = Last();
  XYZFrame off;
  off.hasPoint = true;
  off.point = ON_3dPoint(0, 0, 0);  // a base point away from the box centre
  ASSERT_TRUE(BasePointInterop::WriteFrame(doc, box, off));
  ASSERT_EQ(K({box}).result, CRhinoCommand::success);
  Manager().Seek(1.0);
  Run(L"_-SelNone _SelID " + std::wstring(ON_UuidToString(box).Array()) + L" _Enter Move 0,0,0 0,3,0");
  ASSERT_EQ(K({box}).result, CRhinoCommand::success);

  const AnimationTrack* track = Manager().GetTrack(box, TrackType::QuaternionKey);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetCategory(), 3);
  EXPECT_EQ(track->GetEffectivePivot(), ON_3dPoint(0, 0, 0));  // the base point, kept by the second key
  EXPECT_DOUBLE_EQ(track->GetDuration(), 1.0);
  int clips = 0;
  for (const auto& [id, clip] : Manager().Clips()) {
    if (ON_UuidCompare(clip.ownerTrackId, track->GetTrackId()) != 0) continue;
    ++clips;
    EXPECT_EQ(clip.kind, AnimationClip::KeyframeSegment);
    EXPECT_EQ(clip.members, std::vector<ON_UUID>{box});
  }
  EXPECT_EQ(clips, 1);
  ASSERT_EQ(track->QuaternionKeys().size(), 2u);
  EXPECT_EQ(track->QuaternionKeys()[1].position, ON_3dPoint(0, 3, 0));
}

TEST_F(KRecordingTest, ObjectsWithExplodedViewTracksAreRefusedWithoutATrack) {
  Run(L"Box 0,0,0 1,1,1");
  const ON_UUID exploded = Last();
  Manager().GetOrCreateTrack(exploded, TrackType::BZ1Position)->SetInitialPosition(ON_3dPoint(0, 0, 0));
  const KRunResult refused = K({exploded});
  EXPECT_EQ(refused.result, CRhinoCommand::failure);
  EXPECT_EQ(refused.explosionConflicts, 1);
  EXPECT_NE(printed.find(L"K: An explosion track already exists"), std::wstring::npos);
  EXPECT_EQ(Manager().GetTrack(exploded, TrackType::QuaternionKey), nullptr);

  // With one object keyed as well, the run succeeds and only says what it saved.
  Run(L"Box 3,0,0 4,1,1");
  const ON_UUID plain = Last();
  const KRunResult mixed = K({exploded, plain});
  EXPECT_EQ(mixed.result, CRhinoCommand::success);
  EXPECT_EQ(mixed.recorded, 1);
  EXPECT_EQ(printed.find(L"explosion track"), std::wstring::npos);
  EXPECT_EQ(printed.find(L"No keyframes recorded"), std::wstring::npos);
}

TEST_F(KRecordingTest, NothingToKeyEndsWithNothing) {
  const KRunResult none = K({});
  EXPECT_EQ(none.result, CRhinoCommand::nothing);
  EXPECT_NE(printed.find(L"K: No keyframes recorded.\n"), std::wstring::npos);
  EXPECT_TRUE(Manager().Registry().Tracks().empty());
}

TEST_F(KRecordingTest, AGroupSharesTheControllersOwnAxesNeverWorldAxes) {
  Run(L"Box 0,0,0 2,2,2");
  const ON_UUID a = Last();
  Run(L"Box 5,0,0 6,1,1");
  const ON_UUID b = Last();
  Run(L"_-SelNone Group " + std::wstring(ON_UuidToString(a).Array()) + L" " + std::wstring(ON_UuidToString(b).Array()) + L" _Enter");
  // Both carry frames turned 30 degrees about Z; the first member orders first by id or not, so both get one.
  XYZFrame turned;
  turned.hasPoint = turned.hasFrame = true;
  const ON_Xform turn = ON_Xform::RotationTransformation(ON_PI / 6, ON_3dVector::ZAxis, ON_3dPoint::Origin);
  for (const ON_UUID& id : {a, b}) {
    turned.point = doc.LookupObject(id)->BoundingBox().Center();
    turned.frame = ON_Plane(turned.point, turn * ON_3dVector::XAxis, turn * ON_3dVector::YAxis);
    ASSERT_TRUE(BasePointInterop::WriteFrame(doc, id, turned));
  }
  const KRunResult run = K({a, b});
  ASSERT_EQ(run.result, CRhinoCommand::success) << std::string(printed.begin(), printed.end());
  EXPECT_EQ(run.recorded, 1);
  const ON_3dVector turnedX = turn * ON_3dVector::XAxis;
  for (const ON_UUID& id : {a, b}) {
    XYZFrame frame;
    ASSERT_TRUE(BasePointInterop::GetFrame(doc.LookupObject(id), frame));
    ASSERT_TRUE(frame.hasFrame);
    EXPECT_NEAR((frame.frame.xaxis - turnedX).Length(), 0.0, 1e-9) << "the axes of a member were replaced";
  }
  // One base point for the whole group: the controller's.
  XYZFrame fa, fb;
  BasePointInterop::GetFrame(doc.LookupObject(a), fa);
  BasePointInterop::GetFrame(doc.LookupObject(b), fb);
  EXPECT_EQ(fa.point, fb.point);
}

}  // namespace
