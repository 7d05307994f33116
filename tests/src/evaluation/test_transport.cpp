#include <cmath>

#include "animation/PlaybackScopes.h"
#include "animation/PlaybackTimerService.h"
#include "animation/ShellService.h"
#include "common/TimelinePanelService.h"
#include "evaluation_test_support.h"
#include "rh_view.h"
#include "rh_watcher.h"

namespace {

using TransportTest = EvaluationTest;

TEST_F(TransportTest, TheClockAdvancesByWholeFramesOfElapsedTime) {
  manager->Play();
  ASSERT_EQ(manager->GetCurrentTime(), 0.0);
  TickAfter(50);  // one frame (33.3 ms), 16.7 ms kept
  EXPECT_NEAR(manager->GetCurrentTime(), 1.0 / 30, 1e-12);
  TickAfter(17);  // with what was kept: a second frame
  EXPECT_NEAR(manager->GetCurrentTime(), 2.0 / 30, 1e-12);
  TickAfter(100);  // three frames at once, not slowed down
  EXPECT_NEAR(manager->GetCurrentTime(), 5.0 / 30, 1e-12);
  TickAfter(0);  // no time elapsed: a tick still advances at least a frame's worth
  EXPECT_NEAR(manager->GetCurrentTime(), 6.0 / 30, 1e-12);
}

// The first tick measures from the reading Play took, not from nothing.
TEST_F(TransportTest, TheFirstTickMeasuresFromPlay) {
  PlaybackClockSeconds();
  manager->Play();
  TickAfter(200);
  EXPECT_NEAR(manager->GetCurrentTime(), 6.0 / 30, 1e-12);
}

TEST_F(TransportTest, EndOfRangeStopsPausedOrWrapsWhenLooping) {
  manager->SetEndTime(0.5);
  manager->Play();
  TickAfter(2000);
  EXPECT_FALSE(manager->IsPlaying());
  EXPECT_EQ(manager->GetCurrentTime(), 0.5);
  EXPECT_EQ(manager->GetLastAppliedTime(), 0.5);  // the end frame is shown
  manager->Play();  // from the end of a non-looping range: restarts
  EXPECT_EQ(manager->GetCurrentTime(), 0.0);
  manager->SetLooping(true);
  TickAfter(600);  // 0.6 s in a 0.5 s loop
  EXPECT_TRUE(manager->IsPlaying());
  EXPECT_NEAR(manager->GetCurrentTime(), 0.1, 1e-12);
  manager->Stop();
}

// What the transport asks of the shell: the timer stops when playback ends
// or stops, the timeline refreshes at the end of a range, and the reset to
// rest runs the shell's idle step first.
class CountingShell final : public ShellService, public PlaybackTimerService, public TimelinePanelService {
 public:
  void StopPlaybackTimer() override { ++stops; }
  void RefreshTimeline() override { ++refreshes; }
  void RunIdleStep() override { ++idleSteps; }
  int stops = 0;
  int refreshes = 0;
  int idleSteps = 0;
};

TEST_F(TransportTest, TheEndOfPlaybackStopsTheShellTimerAndRefreshesTheTimeline) {
  CountingShell shell;
  ScopedService<ShellService> registered(shell);
  ScopedService<PlaybackTimerService> timer(shell);
  ScopedService<TimelinePanelService> timeline(shell);
  manager->SetEndTime(0.5);
  manager->Play();
  EXPECT_EQ(shell.idleSteps, 1);  // Play resets to rest
  EXPECT_EQ(shell.stops, 0);
  TickAfter(2000);
  EXPECT_FALSE(manager->IsPlaying());
  EXPECT_EQ(shell.stops, 1);
  EXPECT_EQ(shell.refreshes, 1);
  manager->Stop();
  EXPECT_EQ(shell.stops, 2);
  EXPECT_EQ(shell.refreshes, 1);
  EXPECT_EQ(shell.idleSteps, 2);  // and Stop resets to rest
}

TEST_F(TransportTest, SeekClampsAndDoesNotSnap) {
  manager->Seek(NAN);
  EXPECT_EQ(manager->GetCurrentTime(), 0.0);
  manager->Seek(99);
  EXPECT_EQ(manager->GetCurrentTime(), 4.0);
  manager->Seek(1.2345);
  EXPECT_EQ(manager->GetCurrentTime(), 1.2345);
  EXPECT_FALSE(manager->IsSeeking());
}

TEST_F(TransportTest, PlaySnapsAndPauseKeepsTimeAndPose) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  Animate(id, {{0.0, {0, 0, 0}, 0.0}, {4.0, {8, 0, 0}, 0.0}});
  manager->Seek(1.01);
  manager->Play();
  EXPECT_NEAR(manager->GetCurrentTime(), 1.0, 1e-12);  // round(1.01 * 30) / 30
  EXPECT_TRUE(manager->Resume());  // already playing: nothing moves
  EXPECT_TRUE(manager->Pause());
  EXPECT_FALSE(manager->Pause());
  EXPECT_TRUE(PointNear(Centre(id), ON_3dPoint(2.5, 0.5, 0.5), kPlaceTolerance));
  EXPECT_EQ(manager->GetCurrentTime(), 1.0);
}

TEST_F(TransportTest, AHoldFreezesTheClockUntilIdleFor250ms) {
  manager->Play();
  manager->BeginPlaybackHold();
  TickAfter(100);
  EXPECT_EQ(manager->GetCurrentTime(), 0.0);
  vorlane::win::HostClock::Skip(100);
  manager->EndPlaybackHoldIfIdle();
  EXPECT_TRUE(manager->Transport().IsPlaybackHeld());
  vorlane::win::HostClock::Skip(200);
  manager->EndPlaybackHoldIfIdle();
  EXPECT_FALSE(manager->Transport().IsPlaybackHeld());
  TickAfter(40);  // from where it was, without a jump
  EXPECT_NEAR(manager->GetCurrentTime(), 1.0 / 30, 1e-12);
}

// The transport's own printing while it starts and steps playback is
// captured and dropped; between its steps the command line is the host's and
// the user's, and what they print shows.
TEST_F(TransportTest, PlayAndTicksCaptureTheirOwnPrintingOnlyAndLeaveTheCommandLineOpenBetween) {
  AddBox(ON_3dPoint(0, 0, 0));
  manager->SetVerbose(true);
  RhinoApp().TakeCommandLineHistory();
  manager->Play();
  EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());
  RhinoApp().Print(L"shown while playing\n");
  TickAfter(40);
  EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());
  manager->Stop();
  EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());
  const std::wstring shown = RhinoApp().TakeCommandLineHistory();
  EXPECT_NE(shown.find(L"shown while playing"), std::wstring::npos) << ON_WideToUtf8(shown);
  EXPECT_EQ(shown.find(L"Animation Play: Start time"), std::wstring::npos) << ON_WideToUtf8(shown);
  EXPECT_EQ(shown.find(L"APPLYING TRANSFORMS"), std::wstring::npos) << ON_WideToUtf8(shown);
}

TEST_F(TransportTest, SetStartAndEndKeepTheRangeOrdered) {
  manager->SetEndTime(-1);
  EXPECT_EQ(manager->GetEndTime(), 0.0);
  manager->SetEndTime(4);
  manager->Seek(2);
  manager->SetStartTime(5);
  EXPECT_EQ(manager->GetEndTime(), 5.0);
  EXPECT_EQ(manager->GetCurrentTime(), 5.0);
  manager->SetStartTime(5 + 1e-10);  // within 1e-9: nothing changes
  EXPECT_EQ(manager->GetStartTime(), 5.0);
}

TEST_F(TransportTest, AggressiveQualityRedrawsEveryOtherPassWhilePlaying) {
  AddBox(ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(manager->SetPlaybackDisplayQuality(PlaybackQualityAggressive));
  manager->Play();  // its pass redraws (counter 0)
  unsigned int redraws = doc->RedrawCount();
  TickAfter(34);
  EXPECT_EQ(doc->RedrawCount(), redraws);
  TickAfter(34);
  EXPECT_EQ(doc->RedrawCount(), redraws + 1);
  EXPECT_TRUE(manager->Display().IsStateSaved());
  manager->Stop();
  EXPECT_FALSE(manager->Display().IsStateSaved());
  manager->SetSuppressRedraw(true);
  redraws = doc->RedrawCount();
  manager->Seek(1);
  EXPECT_EQ(doc->RedrawCount(), redraws);
}

}  // namespace

namespace {

TEST_F(TransportTest, PlayWhilePlayingOnlyRestartsTheClock) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  Animate(id, {{0.0, {0, 0, 0}, 0.0}, {4.0, {8, 0, 0}, 0.0}});
  manager->Play();
  TickAfter(340);
  const double t = manager->GetCurrentTime();
  const ON_3dPoint posed = Centre(id);
  vorlane::win::HostClock::Skip(500);
  EXPECT_TRUE(manager->Play());
  EXPECT_EQ(manager->GetCurrentTime(), t);
  EXPECT_TRUE(PointNear(Centre(id), posed, kPlaceTolerance));
  TickAfter(34);  // measured from the second Play, not from the first tick
  EXPECT_NEAR(manager->GetCurrentTime(), t + 1.0 / 30, 1e-12);
}

// A Seek asked for while a pass runs is run by the outer Seek afterwards.
class SeekOnTransform : public CRhinoOnTransformObject {
 public:
  explicit SeekOnTransform(AnimationManager& manager) : m_manager(manager) {}
  void Notify(const CRhinoOnTransformObject::CParameters&) override {
    if (!m_done) {
      m_done = true;
      m_manager.Seek(3.0);
    }
  }

 private:
  AnimationManager& m_manager;
  bool m_done = false;
};

TEST_F(TransportTest, ASeekFromInsideAPassRunsAfterIt) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  Animate(id, {{0.0, {0, 0, 0}, 0.0}, {4.0, {8, 0, 0}, 0.0}});
  SeekOnTransform watcher(*manager);
  watcher.Register();
  watcher.Enable(true);
  const auto passes = manager->Pass().PassCounter();
  manager->Seek(1.0);
  watcher.Enable(false);
  watcher.Unregister();
  EXPECT_EQ(manager->GetCurrentTime(), 3.0);
  EXPECT_EQ(manager->Pass().PassCounter(), passes + 2);
  EXPECT_TRUE(PointNear(Centre(id), ON_3dPoint(6.5, 0.5, 0.5), kPlaceTolerance));
}

TEST_F(TransportTest, APassWithoutADocumentSaysSoAndCountsTheCall) {
  RhinoApp().SetActiveDoc(nullptr);
  const auto passes = manager->Pass().PassCounter();
  manager->ApplyTransforms();
  EXPECT_EQ(manager->Pass().PassCounter(), passes + 1);
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"ABORTED - no doc"), std::wstring::npos);
}

}  // namespace

namespace {

using DisplayQualityTest = EvaluationTest;

TEST_F(DisplayQualityTest, PlaybackFlatShadesTheShadedViewsAndPutsBackWhatEachHad) {
  vorlane::host::ResetStandardViews();
  CRhinoViewport& perspective = vorlane::host::FindView(L"Perspective")->ActiveViewport();
  CRhinoViewport& top = vorlane::host::FindView(L"Top")->ActiveViewport();
  perspective.SetDisplayModeShaded(true);
  perspective.EnableSelectedShade(true);
  top.EnableSelectedShade(true);  // wireframe: left alone
  manager->Play();  // OFF: nothing changes
  EXPECT_FALSE(perspective.FlatShade());
  manager->Pause();
  ASSERT_TRUE(manager->SetPlaybackDisplayQuality(PlaybackQualityGentle));
  EXPECT_FALSE(perspective.FlatShade());  // only stored while not playing
  manager->Resume();
  EXPECT_TRUE(perspective.FlatShade());
  EXPECT_FALSE(top.FlatShade());
  perspective.EnableSelectedShade(false);  // changed meanwhile: put back as it was
  ASSERT_TRUE(manager->SetPlaybackDisplayQuality(PlaybackQualityOff));  // during playback: restored, not applied again
  EXPECT_FALSE(perspective.FlatShade());
  EXPECT_TRUE(perspective.SelectedShade());
  ASSERT_TRUE(manager->SetPlaybackDisplayQuality(PlaybackQualityAggressive));
  EXPECT_TRUE(perspective.FlatShade());
  manager->Stop();
  EXPECT_FALSE(perspective.FlatShade());
  EXPECT_TRUE(top.SelectedShade());
  EXPECT_FALSE(top.FlatShade());
  vorlane::host::ResetStandardViews();
}

}  // namespace
