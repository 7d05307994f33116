// Shape tracks played by the loaded plug-in on the host's clock: a rational
// circle whose control points (weights included) are keyed and a mesh whose
// vertices are offset change through the ticks, and Stop lists the document
// exactly as it was before Play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "builtin_commands.h"
#include "integration/loaded_plugin_fixture.h"
#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"

namespace {

// A single test drives a command-built circle and mesh through real playback. It copies the rest
// geometry, List text and undo count, puts a two-key track on each object, then reads the document
// back while Wait commands let the host's clock run. The interpolated values are derived from the
// manager's current time rather than from the length of the wait, so exact tick timing does not
// matter. The state after Stop is compared with what was taken before Play.
class ShapeReplayEndToEndTest : public LoadedPlugInTest {
 protected:
  static AnimationKeyframe Key(double t) { return AnimationKeyframe(t, KeyframeType::Custom, ON_3dPoint(0, 0, 0)); }
};

TEST_F(ShapeReplayEndToEndTest, ControlPointAndVertexTracksReplayAndStopRestoresTheRest) {
  Run(L"Circle 0,0,0 2");
  Run(L"Mesh 5,0,0 7,2,0");
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* o : doc.Objects()) ids.push_back(o->Id());
  ASSERT_EQ(2u, ids.size());
  const ON_NurbsCurve* circle = ON_NurbsCurve::Cast(doc.LookupObject(ids[0])->Geometry());
  const ON_Mesh* quad = ON_Mesh::Cast(doc.LookupObject(ids[1])->Geometry());
  ASSERT_TRUE(circle && circle->IsRational());
  ASSERT_NE(nullptr, quad);
  // Held by value, because playback changes the geometry in the document; the later checks look
  // the objects up again by id.
  const ON_NurbsCurve restCurve = *circle;
  const ON_Mesh restMesh = *quad;
  const std::wstring before = Run(L"List");
  const int undoBefore = doc.UndoRecordCount();

  AnimationManager& m = Manager();
  m.SetFrameRate(30);
  m.SetEndTime(2.0);
  m.SetLooping(true);
  AnimationTrack* curveTrack = m.GetOrCreateTrack(ids[0], TrackType::Keyframe);
  ASSERT_TRUE(curveTrack->SetCurveSnapshot(restCurve));
  DeformationComponent lift;
  lift.kind = DeformationComponentKind::CurveCV;
  lift.indexI = 1;
  lift.delta = ON_3dVector(0, 0, 2);
  lift.hasWeightDelta = true;
  lift.weightDelta = 0.5;
  AnimationKeyframe c0 = Key(0.0), c1 = Key(2.0);
  // Copied from lift so that both keys address control point 1 with a weight delta and differ in
  // the amounts alone.
  DeformationComponent none = lift;
  none.delta = ON_3dVector(0, 0, 0);
  none.weightDelta = 0.0;
  c0.SetComponentDeltas({none});
  c1.SetComponentDeltas({lift});
  ASSERT_TRUE(curveTrack->AddKeyframe(c0));
  ASSERT_TRUE(curveTrack->AddKeyframe(c1));

  AnimationTrack* meshTrack = m.GetOrCreateTrack(ids[1], TrackType::Keyframe);
  meshTrack->SetMeshSnapshot(restMesh);
  std::vector<ON_3dVector> bend(restMesh.m_V.size(), ON_3dVector(0, 0, 0));
  bend[0] = ON_3dVector(0, 0, 4);
  AnimationKeyframe m0 = Key(0.0), m1 = Key(2.0);
  m0.SetVertexOffsets(std::vector<ON_3dVector>(restMesh.m_V.size(), ON_3dVector(0, 0, 0)));
  m1.SetVertexOffsets(bend);
  ASSERT_TRUE(meshTrack->AddKeyframe(m0));
  ASSERT_TRUE(meshTrack->AddKeyframe(m1));

  ASSERT_TRUE(m.Play());
  Run(L"Wait 1000");
  // With keys at 0 and 2 seconds, a current time of 1.0 gives f = 0.5: the control point is
  // expected 1.0 higher with 0.25 more weight, and vertex 0 at z = 2.0.
  const double f = m.GetCurrentTime() / 2.0;
  ASSERT_GT(f, 0.3);
  ON_4dPoint got, rest;
  ASSERT_TRUE(ON_NurbsCurve::Cast(doc.LookupObject(ids[0])->Geometry())->GetCV(1, got));
  ASSERT_TRUE(restCurve.GetCV(1, rest));
  EXPECT_NEAR(rest.z + 2.0 * f, got.z, 1e-9);
  EXPECT_NEAR(rest.w + 0.5 * f, got.w, 1e-9);
  EXPECT_NEAR(rest.x, got.x, 1e-12);
  EXPECT_NEAR(4.0 * f, ON_Mesh::Cast(doc.LookupObject(ids[1])->Geometry())->m_V[0].z, 1e-9);
  EXPECT_NE(Run(L"List"), before);

  Run(L"Wait 1500");  // through the wrap of the loop
  ASSERT_TRUE(m.Stop());
  EXPECT_EQ(Run(L"List"), before);
  ASSERT_TRUE(ON_NurbsCurve::Cast(doc.LookupObject(ids[0])->Geometry())->GetCV(1, got));
  // Exact comparison, unlike the tolerances during play: a restore that merely subtracted the
  // deltas could leave a rounding residue.
  EXPECT_EQ(rest.w, got.w);
  EXPECT_EQ(rest.z, got.z);
  EXPECT_EQ(restMesh.m_V, ON_Mesh::Cast(doc.LookupObject(ids[1])->Geometry())->m_V);
  EXPECT_EQ(undoBefore, doc.UndoRecordCount());
}

}  // namespace
