// Construction history with the plug-in loaded: an extrusion built with
// history from an animated circle follows it through playback and comes
// back to rest with it after Stop; the same extrusion sampled into a
// HistoryTransform track. The scene is made with the host's macros.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/HistoryTrack.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_hostapi.h"
#include "rhinoSdk.h"

namespace {

class HistoryPlaybackTest : public LoadedPlugInTest {
 protected:
  // A circle of radius 1 at the origin, extruded 3 up with history, and a
  // track that slides the circle 6 along X over two seconds.
  void MakeScene() {
    Run(L"Circle 0,0,0 1");
    circle = doc.Objects().back()->Id();
    Run(L"History Record Yes _Enter");
    Run(L"ExtrudeCrv 3");
    extrusion = doc.Objects().back()->Id();
    ASSERT_NE(doc.LookupObject(extrusion)->HistoryRecord(), nullptr);
    Run(L"SelNone");
    AnimationManager& m = Manager();
    m.SetFrameRate(30);
    m.SetEndTime(2.0);
    // A curve plays position keys (a quaternion-key track on a curve is not a controller).
    track = m.GetOrCreateTrack(circle, TrackType::Keyframe);
    track->SetPivot(ON_3dPoint(0, 0, 0));
    track->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
    track->AddKeyframe(AnimationKeyframe(2.0, KeyframeType::Position, ON_3dPoint(6, 0, 0)));
  }
  // Where the track puts the circle's centre at time t.
  double TrackX(double t) {
    ON_Xform w;
    // The identity where the track gives no transform (at its first key).
    track->GetTransformAtTime(Manager().EvaluationContext(RhinoApp().ActiveDoc()), t, w, track->GetEffectivePivot());
    return (w * ON_3dPoint(0, 0, 0)).x;
  }

  AnimationTrack* track = nullptr;

  ON_UUID circle = ON_nil_uuid, extrusion = ON_nil_uuid;
};

TEST_F(HistoryPlaybackTest, TheExtrusionFollowsItsCurveThroughPlaybackAndStopPutsBothBack) {
  MakeScene();
  const std::wstring before = Run(L"List");
  const int undoBefore = doc.UndoRecordCount();
  AnimationManager& m = Manager();
  ASSERT_TRUE(m.Play());
  Run(L"Wait 1000");
  const double x = TrackX(m.GetCurrentTime());
  ASSERT_GT(x, 1.0);
  EXPECT_NEAR(Centre(circle).x, x, 1e-9);
  EXPECT_NEAR(Centre(extrusion).x, x, 1e-9);  // rebuilt from the moved circle
  EXPECT_NEAR(Centre(extrusion).z, 1.5, 1e-9);
  EXPECT_NE(doc.LookupObject(extrusion)->HistoryRecord(), nullptr);

  ASSERT_TRUE(m.Stop());
  Run(L"Wait 20");  // the host brings history outputs up to date when it is idle
  EXPECT_NEAR(Centre(circle).x, 0.0, 1e-9);
  EXPECT_NEAR(Centre(extrusion).x, 0.0, 1e-9);
  EXPECT_EQ(Run(L"List"), before);
  EXPECT_EQ(doc.UndoRecordCount(), undoBefore);
}

TEST_F(HistoryPlaybackTest, AHistoryTrackIsSampledFromTheExtrusionAndLeavesTheTransportAsItWas) {
  MakeScene();
  AnimationManager& m = Manager();
  ASSERT_TRUE(m.Seek(0.25));
  Run(L"Wait 0");  // the host's idle pass brings the extrusion up to date
  int written = -1, sampled = -1;
  bool anyPose = false;
  // 0.5 and 0.5000001 are one time; 0 is always sampled.
  ASSERT_TRUE(BuildHistoryTrack(m, extrusion, {1.0, 0.5, 0.5000001, 2.0}, &written, &sampled, &anyPose));
  EXPECT_EQ(written, 4);
  EXPECT_EQ(sampled, 4);
  EXPECT_TRUE(anyPose);
  AnimationTrack* track = m.GetTrack(extrusion, TrackType::HistoryTransform);
  ASSERT_NE(track, nullptr);
  EXPECT_TRUE(track->IsHistoryDriven());
  const std::vector<QuaternionKeyframe>& keys = track->QuaternionKeys();
  ASSERT_EQ(keys.size(), 4u);
  const double times[] = {0.0, 0.5, 1.0, 2.0};
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_NEAR(keys[i].time, times[i], 1e-9) << i;
    // The base point is the centre of the extrusion as the history made it at that time.
    EXPECT_NEAR(keys[i].position.x, TrackX(times[i]), 1e-9) << i;
    EXPECT_NEAR(keys[i].position.z, 1.5, 1e-9) << i;
    EXPECT_NEAR(keys[i].rotation.a, 1.0, 1e-12) << i;  // the frame did not turn
    EXPECT_EQ(keys[i].scale, ON_3dVector(1, 1, 1)) << i;
  }
  EXPECT_NEAR(track->GetDuration(), 2.0, 1e-12);
  EXPECT_NEAR(m.GetCurrentTime(), 0.25, 1e-12);
  EXPECT_FALSE(m.IsPlaying());

  // An object made without history gives no track.
  Run(L"Point 9,9,9");
  const ON_UUID plain = doc.Objects().back()->Id();
  written = sampled = 7;
  anyPose = true;
  EXPECT_FALSE(BuildHistoryTrack(m, plain, {}, &written, &sampled, &anyPose));
  EXPECT_EQ(written, 0);
  EXPECT_EQ(sampled, 0);
  EXPECT_FALSE(anyPose);
  EXPECT_EQ(m.GetTrack(plain, TrackType::HistoryTransform), nullptr);
}

// Stands in for the host's "FlowAlongCrv": it runs for half a second of host
// clock, so the history-hint timer ticks while it runs.
class CCommandFlowStandIn : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"3f1c9a27-5d4e-4b86-a0c2-7e9d1b5f3a48"); }
  const wchar_t* EnglishCommandName() override { return L"FlowAlongCrv"; }
  result RunCommand(const CRhinoCommandContext&) override {
    vorlane::host::Wait(500);
    return success;
  }
};

TEST_F(HistoryPlaybackTest, FlowAlongCrvWithHistoryRecordingGivesItsAnimatedInputsABasePoint) {
  CCommandFlowStandIn flow;
  for (const bool recording : {false, true}) {
    Run(L"Box 0,0,0 2,2,2");
    const ON_UUID box = doc.Objects().back()->Id();
    Manager().GetOrCreateTrack(box, TrackType::QuaternionKey);
    Run(recording ? L"History Record Yes _Enter" : L"History Record No _Enter");
    Run(L"_-SelNone _SelID " + std::wstring(ON_UuidToString(box).Array()) + L" _Enter FlowAlongCrv");
    // Only while history is recorded does the command's animated input get its base point.
    EXPECT_EQ(doc.LookupObject(box)->Geometry()->GetUserData(ON_UuidFromString(L"10805F41-4D59-4A74-946A-557A9E951F4F")) != nullptr,
              recording)
        << recording;
  }
}

}  // namespace
