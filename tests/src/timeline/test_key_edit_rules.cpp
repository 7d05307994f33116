// Key editing in whole frames: drag deltas and previews, nudge steps, move
// order and the aligned key.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "timeline/KeyEditRules.h"

using namespace timeline;

namespace {

std::vector<double> Times(const std::vector<int64_t>& frames, double fps = 30.0) {
  std::vector<double> t;
  for (int64_t f : frames) t.push_back(static_cast<double>(f) / fps);
  return t;
}

KeyDragTrack Drag(const std::vector<int64_t>& all, const std::vector<int64_t>& selected) {
  return MakeKeyDragTrack(ON_nil_uuid, nullptr, Times(all), selected, 30.0);
}

KeyNudgeTrack Nudge(const std::vector<int64_t>& keys, const std::vector<int64_t>& selected) {
  KeyNudgeTrack plan;
  plan.selectedFrames = selected;
  plan.selectedFrameSet.insert(selected.begin(), selected.end());
  plan.keyFrameSet.insert(keys.begin(), keys.end());
  return plan;
}

}  // namespace

TEST(KeyEditRules, FramesSkipTimesThatAreNotFiniteAndRepeats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(DistinctFrames({1.0, nan, 0.5, 1.0 + 0.1 / 30.0, INFINITY}, 30.0), (std::vector<int64_t>{15, 30}));
  const FrameLimits view = VisibleFrameLimits(4.0, 0.0, 30.0);
  EXPECT_EQ(view.lowest, 0);
  EXPECT_EQ(view.highest, 120);
  const FrameLimits huge = VisibleFrameLimits(-1e300, 1e300, 30.0);
  EXPECT_LT(huge.lowest, 0);
  EXPECT_GT(huge.highest, 0);
}

TEST(KeyEditRules, DragDeltaAvoidsKeysThatStay) {
  struct Case {
    std::vector<int64_t> all, selected;
    bool copy;
    int64_t pointer, minDelta, maxDelta, expected;
  };
  const Case cases[] = {
      {{10, 11, 12}, {10, 11, 12}, false, 1, -10, 100, 1},  // moved keys may take frames others leave
      {{10, 12, 14}, {10, 12}, false, 2, -10, 100, 1},      // 14 stays: 12 + 2 is taken
      {{10, 12, 14}, {10, 12}, false, 4, -10, 100, 3},
      {{10, 20}, {10}, true, 0, -10, 100, -1},     // a copy never lands on itself; earlier wins the tie
      {{9, 10, 20}, {10}, true, 0, -10, 100, 1},   // earlier side taken, so one frame later
      {{10}, {10}, false, 500, -10, 110, 110},     // clamped to the visible frames
      {{10, 11}, {10}, false, 1, 0, 1, 0},         // nothing passes: the delta shown before stays
  };
  for (const Case& c : cases) {
    const std::vector<KeyDragTrack> tracks{Drag(c.all, c.selected)};
    const int64_t got = ResolveDragDelta(c.pointer, c.minDelta, c.maxDelta, 0,
                                         [&](int64_t d) { return CanShift(tracks, d, c.copy); });
    EXPECT_EQ(got, c.expected) << "pointer " << c.pointer << (c.copy ? " copy" : " move");
  }
}

TEST(KeyEditRules, PreviewShowsShiftedKeysSelected) {
  std::vector<int64_t> frames;
  std::vector<int> selected;
  ASSERT_TRUE(PreviewDragFrames(Drag({10, 11, 12, 30}, {10, 11, 12}), 1, false, frames, selected));
  EXPECT_EQ(frames, (std::vector<int64_t>{11, 12, 13, 30}));
  EXPECT_EQ(selected, (std::vector<int>{0, 1, 2}));
  ASSERT_TRUE(PreviewDragFrames(Drag({10, 30}, {10}), 5, true, frames, selected));
  EXPECT_EQ(frames, (std::vector<int64_t>{10, 15, 30}));  // the original stays, the copy is selected
  EXPECT_EQ(selected, (std::vector<int>{1}));
  EXPECT_FALSE(PreviewDragFrames(Drag({10, 30}, {10}), 20, false, frames, selected));  // two keys on 30
}

TEST(KeyEditRules, KeysMoveAwayFromTheDirectionOfTheMove) {
  EXPECT_EQ(MoveOrder({11, 10, 12}, 1), (std::vector<int64_t>{12, 11, 10}));
  EXPECT_EQ(MoveOrder({11, 10, 12}, -1), (std::vector<int64_t>{10, 11, 12}));
}

TEST(KeyEditRules, NudgeStepsShrinkAndRefuse) {
  const FrameLimits view{0, 120};
  struct Case {
    std::vector<KeyNudgeTrack> plans;
    int64_t requested;
    FrameLimits frames;
    bool ok;
    int64_t expected;
  };
  const Case cases[] = {
      {{Nudge({10, 11, 12}, {10, 11, 12})}, 1, view, true, 1},
      {{Nudge({10, 14}, {10})}, 10, view, true, 10},  // past an unselected key: only landing counts
      {{Nudge({13, 14}, {13})}, 1, view, false, 0},   // the fourth Right beeps
      {{Nudge({10, 11}, {10})}, 1, view, false, 0},
      {{Nudge({10, 11}, {10})}, 10, view, true, 10},
      {{Nudge({10, 15}, {10})}, 5, view, true, 4},    // shrinks toward 0 until it lands free
      {{Nudge({118}, {118})}, 10, view, true, 2},     // clamped to the last visible frame
      {{Nudge({120}, {120})}, 10, view, false, 0},
      {{Nudge({30}, {30})}, 1, FrameLimits{60, 120}, false, 0},  // would jump 30 frames: refused
      {{Nudge({50}, {50})}, -1, FrameLimits{60, 120}, false, 0}, // would reverse: refused
      {{Nudge({10}, {10}), Nudge({11}, {})}, 1, view, true, 1},  // another track's key never blocks
  };
  for (const Case& c : cases) {
    int64_t first = 0, last = 0;
    bool any = false;
    for (const KeyNudgeTrack& plan : c.plans)
      for (int64_t f : plan.selectedFrames) {
        if (!any || f < first) first = f;
        if (!any || f > last) last = f;
        any = true;
      }
    int64_t delta = 0;
    const bool ok = ResolveNudgeDelta(c.plans, c.requested, MakeNudgeLimits(first, last, c.frames), delta);
    EXPECT_EQ(ok, c.ok) << "request " << c.requested << " from " << first;
    if (ok) {
      EXPECT_EQ(delta, c.expected) << "request " << c.requested << " from " << first;
    }
  }
}

// Frame numbers saturate at 2^52, where every frame is still exact, so no
// key time or rate a document holds can overflow the frame arithmetic of a
// nudge or a drag. (The block reader keeps rates at most 1000 fps: keys of
// neighbouring seconds then never meet at the bound as they do at 1e19.)
TEST(KeyEditRules, FramesOfExtremeTimesAndRatesStayExactAndNeverOverflow) {
  constexpr int64_t kBound = int64_t{1} << 52;
  struct Row {
    std::vector<double> times;
    double fps;
    std::vector<int64_t> frames;
    int64_t requested;
    bool ok;
  };
  const Row rows[] = {
      {{1.0, 2.0}, 1000.0, {1000, 2000}, 1, true},
      {{1.0, 2.0}, 1e19, {kBound}, -1, true},
      {{1.0, 2.0}, 1e19, {kBound}, 1, false},  // at the bound: nowhere further to go
      {{-1e300, 0.0, 1e300}, 30.0, {-kBound, 0, kBound}, -1, false},
      {{1e300}, 1e308, {kBound}, -10, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fps);
    const std::vector<int64_t> frames = DistinctFrames(row.times, row.fps);
    EXPECT_EQ(frames, row.frames);
    const NudgeLimits limits = MakeNudgeLimits(frames.front(), frames.back(), VisibleFrameLimits(-1e300, 1e300, row.fps));
    int64_t delta = 0;
    EXPECT_EQ(ResolveNudgeDelta({Nudge(frames, frames)}, row.requested, limits, delta), row.ok);
    if (row.ok) {
      EXPECT_EQ(delta, row.requested);
    }
    const std::vector<KeyDragTrack> drag{MakeKeyDragTrack(ON_nil_uuid, nullptr, row.times, frames, row.fps)};
    EXPECT_TRUE(CanShift(drag, row.requested, false));
  }
}

TEST(KeyEditRules, AlignKeepsTheNearestKeyEarlierOnATie) {
  int64_t nearest = 0;
  ASSERT_TRUE(NearestFrame({10, 20, 40}, 30, nearest));
  EXPECT_EQ(nearest, 20);
  ASSERT_TRUE(NearestFrame({55}, 30, nearest));
  EXPECT_EQ(nearest, 55);
  EXPECT_FALSE(NearestFrame({}, 30, nearest));
  int64_t first = 0, last = 0;
  EXPECT_FALSE(SelectionFrameSpan({SelectedTrackKeys{}}, first, last));
  ASSERT_TRUE(SelectionFrameSpan({SelectedTrackKeys{ON_nil_uuid, {45}}, SelectedTrackKeys{ON_nil_uuid, {30, 90}}},
                                 first, last));
  EXPECT_EQ(first, 30);
  EXPECT_EQ(last, 90);
}
