// A Seek while paused or stopped leaves the objects queued for a refresh
// (QueueRefreshOnSeek) and what follows them exactly where a tick at that
// time leaves them: the history output of an animated curve and the captive
// of an animated morph control. The seeks here run outside any command and
// without an idle pass, so nothing but the seek's own refresh brings the
// followers up to date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_hostapi.h"
#include "rhinoSdk.h"
#include "support/geometry_near.h"

namespace {

enum class Halt { Pause, Stop };

class SeekRefreshTest : public LoadedPlugInTest {
 protected:
  ON_BoundingBox Box(const ON_UUID& id) { return doc.LookupObject(id)->BoundingBox(); }
  std::vector<ON_3dPoint> Vertices(const ON_UUID& id) {
    const ON_Mesh* mesh = ON_Mesh::Cast(doc.LookupObject(id)->Geometry());
    EXPECT_NE(mesh, nullptr);
    return mesh ? std::vector<ON_3dPoint>(mesh->m_V.begin(), mesh->m_V.end()) : std::vector<ON_3dPoint>();
  }
  // Plays about 0.7 s of host time, then pauses; returns the time the last
  // tick applied.
  double PlayThenHalt() {
    AnimationManager& m = Manager();
    EXPECT_TRUE(m.Play());
    Run(L"Wait 700");  // ticks, each followed by the host's idle pass
    const double t = m.GetCurrentTime();
    EXPECT_TRUE(m.Pause());
    return t;
  }
  // Stopping after the pause puts every object back to rest.
  void Halted(Halt halt) {
    if (halt == Halt::Stop) {
      EXPECT_TRUE(Manager().Stop());
    }
  }
};

// A circle of radius 1 sliding 6 along X over two seconds, extruded 3 up with
// history: the extrusion is a history output of an animated object.
TEST_F(SeekRefreshTest, AHistoryOutputSeekedToATickTimeIsWhereTheTickLeftIt) {
  Run(L"Circle 0,0,0 1");
  const ON_UUID circle = doc.Objects().back()->Id();
  Run(L"History Record Yes _Enter");
  Run(L"ExtrudeCrv 3");
  const ON_UUID extrusion = doc.Objects().back()->Id();
  ASSERT_NE(doc.LookupObject(extrusion)->HistoryRecord(), nullptr);
  Run(L"SelNone");
  AnimationManager& m = Manager();
  m.SetFrameRate(30);
  m.SetEndTime(2.0);
  AnimationTrack* track = m.GetOrCreateTrack(circle, TrackType::Keyframe);
  track->SetPivot(ON_3dPoint(0, 0, 0));
  track->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
  track->AddKeyframe(AnimationKeyframe(2.0, KeyframeType::Position, ON_3dPoint(6, 0, 0)));

  for (const Halt halt : {Halt::Pause, Halt::Stop}) {
    SCOPED_TRACE(halt == Halt::Pause ? "paused" : "stopped");
    const double t = PlayThenHalt();
    const ON_BoundingBox ticked = Box(extrusion);
    ASSERT_GT(ticked.Center().x, 1.0);  // the tick moved the circle and the host followed
    Halted(halt);
    // Elsewhere first, brought up to date there by the host's idle pass.
    ASSERT_TRUE(m.Seek(0.2));
    Run(L"Wait 0");
    ASSERT_GT(Box(extrusion).Center().DistanceTo(ticked.Center()), 1.0);

    m.QueueRefreshOnSeek(circle);
    ASSERT_TRUE(m.Seek(t));
    const ON_BoundingBox refreshed = Box(extrusion);
    EXPECT_TRUE(PointWithin(refreshed.m_min, ticked.m_min, kUnderPlaceTolerance)) << "extrusion";
    EXPECT_TRUE(PointWithin(refreshed.m_max, ticked.m_max, kUnderPlaceTolerance)) << "extrusion";
    EXPECT_NE(doc.LookupObject(extrusion)->HistoryRecord(), nullptr);
    ASSERT_TRUE(m.Stop());
    Run(L"Wait 0");
  }
}

// A 2 x 2 x 2 cage whose quaternion-key track carries it 4 along X over two
// seconds, and a triangle bound to it by the plug-in (not the host's capture).
TEST_F(SeekRefreshTest, AMorphCaptiveSeekedToATickTimeIsWhereTheTickLeftIt) {
  ON_MorphControl cage;
  ASSERT_TRUE(cage.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
  CRhinoObject* controlObject = CRhinoObject::CreateForGeometry(new ON_MorphControl(cage), ON_3dmObjectAttributes());
  ASSERT_TRUE(doc.AddObject(controlObject));
  const ON_UUID control = controlObject->Id();
  ON_Mesh mesh;
  mesh.SetVertex(0, {2, 2, 2});
  mesh.SetVertex(1, {0, 2, 2});
  mesh.SetVertex(2, {2, 0, 2});
  mesh.SetTriangle(0, 0, 1, 2);
  const ON_UUID captive = doc.AddMeshObject(mesh)->Id();
  AnimationManager& m = Manager();
  ASSERT_TRUE(m.BindMorphTargets(doc, control, {captive}));
  m.SetFrameRate(30);
  m.SetEndTime(2.0);
  AnimationTrack* track = m.GetOrCreateTrack(control, TrackType::QuaternionKey);
  const ON_3dPoint pivot(1, 1, 1);
  track->SetPivot(pivot);
  std::vector<QuaternionKeyframe> keys(2);
  keys[0].time = 0.0;
  keys[0].position = pivot;
  keys[1].time = 2.0;
  keys[1].position = pivot + ON_3dVector(4, 0, 0);
  track->SetQuaternionKeys(keys);
  const std::vector<ON_3dPoint> rest = Vertices(captive);

  for (const Halt halt : {Halt::Pause, Halt::Stop}) {
    SCOPED_TRACE(halt == Halt::Pause ? "paused" : "stopped");
    const double t = PlayThenHalt();
    const std::vector<ON_3dPoint> ticked = Vertices(captive);
    ASSERT_EQ(ticked.size(), rest.size());
    ASSERT_NEAR(ticked[0].x - rest[0].x, 2.0 * t, 1e-9);  // the captive follows its cage
    Halted(halt);
    ASSERT_TRUE(m.Seek(0.2));
    Run(L"Wait 0");

    m.QueueRefreshOnSeek(control);
    ASSERT_TRUE(m.Seek(t));
    const std::vector<ON_3dPoint> sought = Vertices(captive);
    ASSERT_EQ(sought.size(), ticked.size());
    for (size_t i = 0; i < sought.size(); ++i) EXPECT_LT(sought[i].DistanceTo(ticked[i]), 1e-9) << i;
    ASSERT_TRUE(m.Stop());
    Run(L"Wait 0");
    const std::vector<ON_3dPoint> back = Vertices(captive);
    for (size_t i = 0; i < back.size(); ++i) EXPECT_LT(back[i].DistanceTo(rest[i]), 1e-9) << i;
  }
}

}  // namespace
