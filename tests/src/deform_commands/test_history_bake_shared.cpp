// The times history bakes sample and the scopes that hold the transport,
// the playback switch and the history-update switch during a bake.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/AnimationManager.h"
#include "evaluation/PoseHelpers.h"
#include "deform_commands/HistoryBakeShared.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_history.h"
#include "test_values.h"

namespace {

// Tests the list of times a bake samples and the scope objects that change global switches while
// it runs. The list tests cover the ends, the grid between them and the size limit, and check that
// the count agrees with the list. The scope tests share a pattern: set a known state, open a block
// with the scope in it, check the changed state, then check after the block that the destructor
// put the old one back.
TEST(BakeSampleTimes, TableOfRatesAndEnds) {
  struct Case {
    double fps, end;
    std::size_t count;
    double last, beforeLast;  // beforeLast ignored when count < 2
  };
  // 30 fps to 4 gives time 0, 120 grid times and the end, 122 in all. For an end of 0.05 the grid
  // time 2/30 is already too late, which leaves 0, 1/30 and 0.05.
  const Case cases[] = {
      {30, 4, 122, 4.0, 4.0},           // an end on the grid is listed twice
      {30, 0.05, 3, 0.05, 1.0 / 30},    // off the grid: the last grid time, then the end
      {24, 1, 26, 1.0, 1.0},
      {30, 0, 1, 0.0, 0.0},             // end 0: time 0 alone
      {30, -2, 1, 0.0, 0.0},
      {0, 4, 2, 4.0, 0.0},              // no frame rate: the two ends
      {-30, 4, 2, 4.0, 0.0},
      {kNaN, 4, 2, 4.0, 0.0},
      {30, kNaN, 1, 0.0, 0.0},
      {30, kInf, 1, 0.0, 0.0},          // an end that is not finite counts as 0
      {1e-12, 4, 2, 4.0, 0.0},          // a rate below 2^-32 counts as none
      {0.1, 4, 2, 4.0, 0.0},            // a rate whose first step passes the end
      {30, 1e-12, 1, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fps " << c.fps << " end " << c.end);
    const std::vector<double> times = BuildBakeSampleTimes(c.fps, c.end);
    // Stops the row on a wrong size, because the lines below index into the list.
    ASSERT_EQ(times.size(), c.count);
    EXPECT_EQ(CountBakeSampleTimes(c.fps, c.end), c.count);
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_EQ(times.back(), c.last);
    if (c.count > 2) {
      EXPECT_DOUBLE_EQ(times[c.count - 2], c.beforeLast);
    }
    // Equal neighbours are allowed here, since an end on the grid appears twice.
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LE(times[i - 1], times[i]) << "at " << i;
  }
}

TEST(BakeSampleTimes, GridTimesAreMultiplesOfTheStep) {
  const std::vector<double> times = BuildBakeSampleTimes(30, 4);
  // Compared exactly: each time must be the index times the step, as adding the step up would
  // gather rounding error.
  for (int i = 1; i <= 120; ++i) EXPECT_EQ(times[(std::size_t)i], i * (1.0 / 30)) << i;
}

TEST(BakeSampleTimes, RefusesListsAboveTheLimit) {
  EXPECT_TRUE(BuildBakeSampleTimes(1e9, 4).empty());
  // The count still reports the size that was asked for, about 4e9, even though the list comes
  // back empty.
  EXPECT_GT(CountBakeSampleTimes(1e9, 4), kMaxBakeSampleCount);
  EXPECT_TRUE(BuildBakeSampleTimes(30, 1e308).empty());
  // Just inside and just outside: n grid steps plus the two ends.
  EXPECT_EQ(BuildBakeSampleTimes(1, (double)kMaxBakeSampleCount - 3).size(), kMaxBakeSampleCount - 1);
  EXPECT_EQ(BuildBakeSampleTimes(1, (double)kMaxBakeSampleCount - 2).size(), kMaxBakeSampleCount);
  EXPECT_TRUE(BuildBakeSampleTimes(1, (double)kMaxBakeSampleCount - 1).empty());
}

// The end time of 4 keeps the seeks to 1.5 and 3 inside the animation's range.
class BakeScopes : public testing::Test {
 protected:
  void SetUp() override {
    manager.SetEndTime(4.0);
    manager.SetFrameRate(30.0);
  }
  AnimationManager manager;
};

TEST_F(BakeScopes, PlaybackScopeRestoresTransportAndFlags) {
  manager.Seek(1.5);
  manager.SetVerbose(true);
  manager.SetBakeScopeFlag(false);
  {
    PlaybackSamplingScope scope(&manager);
    EXPECT_FALSE(manager.IsVerbose());
    EXPECT_TRUE(manager.GetBakeScopeFlag());
    EXPECT_TRUE(scope.Seek(3.0));
    EXPECT_EQ(manager.GetCurrentTime(), 3.0);
  }
  EXPECT_EQ(manager.GetCurrentTime(), 1.5);
  EXPECT_TRUE(manager.IsVerbose());
  EXPECT_FALSE(manager.GetBakeScopeFlag());
  EXPECT_FALSE(manager.IsPlaying());

  // Repeats the scope on a running transport: playback has to halt inside the block and resume
  // after it.
  manager.Play();
  {
    PlaybackSamplingScope scope(&manager);
    EXPECT_FALSE(manager.IsPlaying());
  }
  EXPECT_TRUE(manager.IsPlaying());
  manager.Stop();

  // A null manager is accepted: the scope can be built and destroyed, and Seek reports failure.
  PlaybackSamplingScope none(nullptr);
  EXPECT_FALSE(none.Seek(1.0));
}

TEST_F(BakeScopes, HistoryProxyPlaybackIsSuspendedAndPutBack) {
  manager.SetHistoryProxyPlayback(true);
  {
    HistoryProxyPlaybackSuspendScope scope(&manager);
    EXPECT_FALSE(manager.IsHistoryProxyPlaybackEnabled());
  }
  EXPECT_TRUE(manager.IsHistoryProxyPlaybackEnabled());
  // Starting from off shows that the scope restores the earlier value and does not simply switch
  // playback on at the end.
  manager.SetHistoryProxyPlayback(false);
  {
    HistoryProxyPlaybackSuspendScope scope(&manager);
    EXPECT_FALSE(manager.IsHistoryProxyPlaybackEnabled());
  }
  EXPECT_FALSE(manager.IsHistoryProxyPlaybackEnabled());
  HistoryProxyPlaybackSuspendScope none(nullptr);
}

TEST(BakeScopesDoc, HistoryUpdateIsSwitchedOnAndBack) {
  CRhinoDoc doc;
  CRhinoHistoryManager* history = RhinoHistoryManager(doc);
  // Switched off first, so that the scope has something to change and to put back.
  history->EnableHistoryUpdate(false);
  {
    HistoryUpdateEnableScope scope(&doc);
    EXPECT_TRUE(history->HistoryUpdateEnabled());
  }
  EXPECT_FALSE(history->HistoryUpdateEnabled());
  HistoryUpdateEnableScope none(nullptr);
}

TEST(BakeScopesDoc, PrintCaptureDropsWhatItCaught) {
  // Empties the text gathered so far, so the search at the end sees just what this test prints.
  RhinoApp().TakeCommandLineHistory();
  {
    BakePrintCaptureScope scope(true);
    EXPECT_TRUE(RhinoApp().CommandWindowCaptureEnabled());
    RhinoApp().Print(L"hidden\n");
  }
  EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());
  std::vector<ON_wString> caught;
  RhinoApp().CommandWindowCapturedStrings(caught, true);
  EXPECT_TRUE(caught.empty());
  {
    // The counterpart: with false nothing is captured and the text reaches the command line, which
    // proves that the search for "hidden" looks in the right place.
    BakePrintCaptureScope off(false);
    EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());
    RhinoApp().Print(L"shown\n");
  }
  const std::wstring shown = RhinoApp().TakeCommandLineHistory();
  EXPECT_EQ(shown.find(L"hidden"), std::wstring::npos);
  EXPECT_NE(shown.find(L"shown"), std::wstring::npos);
}

}  // namespace
