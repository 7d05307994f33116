// The plug-in loaded with the host's commands and clock: boxes made by the
// host's Box command are animated through the manager, played while the
// host's Wait advances the clock (the shell's 16 ms timer ticks the
// transport), and after Stop the document lists exactly as before Play, with
// no undo record left by playback.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/DiagnosticChannels.h"
#include "builtin_commands.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_object.h"
#include "integration/loaded_plugin_fixture.h"
#include "src/plugin/shell_test_hooks.h"
#include "win_api.h"

namespace {

// The switch is on for this whole program; the host version decides whether
// the workarounds act (7 by default: none of them).
const ScopedDiagChannel kGumballWorkarounds(Diag::GumballWorkarounds);

class PlaybackEndToEndTest : public LoadedPlugInTest {};

TEST_F(PlaybackEndToEndTest, BoxesPlayOnTheHostClockAndStopRestoresTheDocument) {
  Run(L"Box 0,0,0 2,2,2");
  Run(L"Box 5,0,0 6,1,1");
  Run(L"Box 0,5,0 1,6,1");
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* o : doc.Objects()) ids.push_back(o->Id());
  ASSERT_EQ(ids.size(), 3u);
  Run(L"_-SelNone Group " + std::wstring(ON_UuidToString(ids[1]).Array()) + L" " + std::wstring(ON_UuidToString(ids[2]).Array()) + L" _Enter");
  const std::wstring before = Run(L"List");
  const int undoBefore = doc.UndoRecordCount();

  AnimationManager& m = Manager();
  m.SetFrameRate(30);
  m.SetEndTime(2.0);
  // The first box slides along X; the second turns a quarter about Z and,
  // as its group's controller, carries the third with it.
  const double turn = ON_PI / 2;
  struct Motion {
    ON_UUID id;
    ON_3dVector offset;
    double angle;
    bool drivesGroup;
  } motions[] = {{ids[0], {6, 0, 0}, 0.0, false}, {ids[1], {0, 0, 3}, turn, true}};
  for (const Motion& mo : motions) {
    AnimationTrack* t = m.GetOrCreateTrack(mo.id, TrackType::QuaternionKey);
    const ON_3dPoint pivot = Centre(mo.id);
    t->SetPivot(pivot);
    QuaternionKeyframe k0, k1;
    k0.time = 0;
    k0.position = pivot;
    k1.time = 2.0;
    k1.position = pivot + mo.offset;
    k1.rotation = ON_Quaternion::Rotation(mo.angle, ON_3dVector(0, 0, 1));
    t->SetQuaternionKeys({k0, k1});
    t->SetDrivesTopGroup(mo.drivesGroup);
  }

  ASSERT_TRUE(m.Play());
  EXPECT_TRUE(TamsorinPlugIn().IsPlaybackTimerRunning());
  Run(L"Wait 1000");
  const double t = m.GetCurrentTime();
  EXPECT_NEAR(t, 1.0, 0.05);  // the 16 ms timer ticked the clock through the host's Wait
  const double f = t / 2.0;
  // The poses the tracks give at the current time.
  EXPECT_NEAR(Centre(ids[0]).x, 1.0 + 6.0 * f, 1e-9);
  EXPECT_NEAR(Centre(ids[1]).z, 0.5 + 3.0 * f, 1e-9);
  const double a = turn * f;
  // The third box's centre (0.5, 5.5) turns about the controller's (5.5, 0.5).
  EXPECT_NEAR(Centre(ids[2]).x, 5.5 + (-5.0 * std::cos(a) - 5.0 * std::sin(a)), 1e-9);
  EXPECT_NEAR(Centre(ids[2]).y, 0.5 + (-5.0 * std::sin(a) + 5.0 * std::cos(a)), 1e-9);
  EXPECT_NEAR(Centre(ids[2]).z, 0.5 + 3.0 * f, 1e-9);

  Run(L"Wait 2000");  // past the end of a non-looping range: paused on the last frame
  EXPECT_FALSE(m.IsPlaying());
  EXPECT_EQ(m.GetCurrentTime(), 2.0);
  EXPECT_NEAR(Centre(ids[0]).x, 7.0, 1e-9);
  EXPECT_FALSE(TamsorinPlugIn().IsPlaybackTimerRunning());

  m.SetLooping(true);
  ASSERT_TRUE(m.Play());
  Run(L"Wait 3300");
  EXPECT_TRUE(m.IsPlaying());
  ASSERT_TRUE(m.Stop());
  EXPECT_EQ(Run(L"List"), before);
  EXPECT_EQ(doc.UndoRecordCount(), undoBefore);
  EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());
}


// A group controller (keys plus a rotation clip) drives its top group: a
// member without a track of its own follows, a member with its own keys and
// one with its own rotation clip animate themselves; seeking while paused
// shows the same poses as playing; Stop lists the document as before Play.
TEST_F(PlaybackEndToEndTest, AGroupControllerDrivesItsMembersAndStopRestoresTheList) {
  Run(L"Box 0,0,0 2,2,2");
  Run(L"Box 5,0,0 6,1,1");
  Run(L"Box 0,5,0 1,6,1");
  Run(L"Box -4,0,0 -3,1,1");
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* o : doc.Objects()) ids.push_back(o->Id());
  ASSERT_EQ(ids.size(), 4u);
  std::wstring group = L"_-SelNone Group";
  for (const ON_UUID& id : ids) group += L" " + std::wstring(ON_UuidToString(id).Array());
  Run(group + L" _Enter");
  const std::wstring before = Run(L"List");
  const int undoBefore = doc.UndoRecordCount();
  const ON_3dPoint pivot = Centre(ids[0]), plainRest = Centre(ids[1]), ownRest = Centre(ids[2]), clipRest = Centre(ids[3]);

  AnimationManager& m = Manager();
  m.SetFrameRate(30);
  m.SetEndTime(2.0);
  const auto keys = [&](const ON_UUID& id, const ON_3dVector& offset, double angle) {
    AnimationTrack* t = m.GetOrCreateTrack(id, TrackType::QuaternionKey);
    t->SetPivot(Centre(id));
    QuaternionKeyframe k0, k1;
    k0.position = Centre(id);
    k1.time = 2.0;
    k1.position = Centre(id) + offset;
    k1.rotation = ON_Quaternion::Rotation(angle, ON_3dVector(0, 0, 1));
    t->SetQuaternionKeys({k0, k1});
    return t;
  };
  const auto clip = [&](const ON_UUID& id, double angle) {
    AnimationTrack* t = m.GetOrCreateTrack(id, TrackType::XZ1Clip);
    t->SetPivot(Centre(id));
    t->AssignRotationClips({{0.0, 2.0}}, angle, true);
    t->RebuildRotationKeys();
    return t;
  };
  keys(ids[0], {0, 0, 4}, 0.0)->SetDrivesTopGroup(true);
  const AnimationTrack* controllerClip = clip(ids[0], 90.0);
  keys(ids[2], {0, 3, 0}, 0.0);
  const AnimationTrack* ownClip = clip(ids[3], 180.0);

  // Where the tracks put each object at t.
  const auto expectPoses = [&](double t) {
    ON_Xform C, O;
    const TrackContext context = m.EvaluationContext(RhinoApp().ActiveDoc());
    ASSERT_TRUE(controllerClip->GetTransformAtTime(context, t, C, pivot));
    ASSERT_TRUE(ownClip->GetTransformAtTime(context, t, O, clipRest));
    const ON_3dVector lift(0, 0, 4 * t / 2);
    EXPECT_NEAR(Centre(ids[0]).DistanceTo(pivot + lift), 0.0, 1e-9);
    EXPECT_NEAR(Centre(ids[1]).DistanceTo(C * plainRest + lift), 0.0, 1e-9);
    EXPECT_NEAR(Centre(ids[2]).DistanceTo(ownRest + ON_3dVector(0, 3 * t / 2, 0)), 0.0, 1e-9);
    EXPECT_NEAR(Centre(ids[3]).DistanceTo(O * clipRest), 0.0, 1e-9);
  };

  ASSERT_TRUE(m.Play());
  Run(L"Wait 700");
  ASSERT_TRUE(m.IsPlaying());
  expectPoses(m.GetCurrentTime());
  ASSERT_TRUE(m.Pause());
  ASSERT_TRUE(m.Seek(0.5));
  expectPoses(0.5);
  ASSERT_TRUE(m.Seek(1.5));
  expectPoses(1.5);
  ASSERT_TRUE(m.Resume());
  Run(L"Wait 300");
  expectPoses(m.GetCurrentTime());
  ASSERT_TRUE(m.Stop());
  EXPECT_EQ(Run(L"List"), before);
  EXPECT_EQ(doc.UndoRecordCount(), undoBefore);
}

// On a later host version the workarounds deselect the animated object for
// playback and select it again at Stop; a reset with it selected arms the
// two-stage refresh, which the host's idle passes run (deselect, then
// select again and reset the gumball), leaving it selected and in place.
TEST_F(PlaybackEndToEndTest, TheGumballWorkaroundsKeepTheSelectionAndThePose) {
  ASSERT_TRUE(DiagOn(Diag::GumballWorkarounds));
  Run(L"Box 0,0,0 2,2,2");
  const ON_UUID id = doc.Objects().front()->Id();
  const std::wstring before = Run(L"List");
  AnimationManager& m = Manager();
  AnimationTrack* t = m.GetOrCreateTrack(id, TrackType::QuaternionKey);
  t->SetPivot(Centre(id));
  QuaternionKeyframe k0, k1;
  k0.position = Centre(id);
  k1.time = 2.0;
  k1.position = Centre(id) + ON_3dVector(5, 0, 0);
  t->SetQuaternionKeys({k0, k1});
  RhinoApp().SetExeVersion(8);
  RhinoApp().AppSettings().SetShowAutoGumball(true);
  Run(L"_-SelNone _SelID " + std::wstring(ON_UuidToString(id).Array()) + L" _Enter");

  ASSERT_TRUE(m.Play());
  EXPECT_FALSE(doc.LookupObject(id)->IsSelected());
  Run(L"Wait 500");
  ASSERT_TRUE(m.Stop());
  EXPECT_TRUE(doc.LookupObject(id)->IsSelected());
  EXPECT_FALSE(m.Gumball().IsRefreshPending());  // the object was not selected during the reset

  ASSERT_TRUE(m.Seek(1.0));
  ASSERT_TRUE(m.Stop());  // reset with the object selected
  ASSERT_TRUE(m.Gumball().IsRefreshPending());
  ASSERT_EQ(m.Gumball().RefreshCandidates().size(), 1u);
  EXPECT_EQ(ON_UuidCompare(m.Gumball().RefreshCandidates().front(), id), 0);
  // Idle passes outside any command, as the host's idle loop runs them.
  vorlane::host::Wait(100);
  EXPECT_FALSE(m.Gumball().IsRefreshPending());
  EXPECT_TRUE(doc.LookupObject(id)->IsSelected());
  RhinoApp().SetExeVersion(7);
  RhinoApp().AppSettings().SetShowAutoGumball(false);
  Run(L"_-SelNone");
  EXPECT_EQ(Run(L"List"), before);
}

}  // namespace
