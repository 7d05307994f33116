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


class PlaybackEndToEndTest : public LoadedPlugInTest {
 protected:

  std::wstring Run(const std::wstring& macro) {
    RhinoApp().TakeCommandLineHistory();
    EXPECT_TRUE(vorlane::host::RunMacro(macro, L"test", 1, 0).Ok()) << std::string(macro.begin(), macro.end());
    return RhinoApp().TakeCommandLineHistory();
  }
  ON_3dPoint Centre(const ON_UUID& id) { return doc.LookupObject(id)->BoundingBox().Center(); }
};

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

}  // namespace
