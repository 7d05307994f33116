// Key edits in the timeline panel on real tracks recorded with K: each edit
// changes the keys as the user asked, is one undo step, and Undo brings the
// keys back exactly as TMN_DumpKeys prints them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationTrack.h"
#include "keyframe_commands/KCommand.h"
#include "timeline_keyed_fixture.h"

namespace {

// Exercises key drag, copy, nudge, paste, delete and align on the timeline panel. Each test
// records a box with keys on known frames, dumps its track, selects keys through the strip, runs
// one edit and compares the resulting frame list. A single Undo must then bring back the dump,
// which catches an edit split over several undo steps as well as a wrongly restored key. Frames
// and seconds convert at 30 frames per second.
class TimelineEditingTest : public TimelineKeyedTest {
 protected:
  // Selects the keys on the given frames of the strip that shows the track.
  CKeyframeRangeBar* Select(const ON_UUID& objectId, const std::vector<long long>& frames) {
    for (const auto& row : Panel().m_rows) {
      const AnimationClip* clip = Manager().FindClipConst(row->trackId);
      if (!clip || clip->members.empty() || clip->members.front() != objectId) continue;
      CKeyframeRangeBar* strip = Panel().StripOfTrack(row->trackId);
      if (!strip) return nullptr;
      std::vector<int> indices;
      // The strip selects by index, so frames are matched to rounded key times. A frame without a
      // key is skipped silently, and the strip is still returned.
      for (int i = 0; i < strip->GetKeyCount(); ++i)
        for (long long f : frames)
          if (llround(strip->GetKeyTime(i) * 30.0) == f) indices.push_back(i);
      strip->SetSelectedKeys(indices);
      return strip;
    }
    return nullptr;
  }
};

TEST_F(TimelineEditingTest, DragMovesSelectedKeysAndUndoRestoresThem) {
  const ON_UUID box = AnimatedBox({0, 10, 11, 12, 30});
  const std::wstring before = Dump(box);
  CKeyframeRangeBar* strip = Select(box, {10, 11, 12});
  ASSERT_NE(strip, nullptr);
  // Index 2 is the key at frame 11. The keys at 10 and 11 land on frames that other dragged keys
  // are leaving, so the move has to treat the three as one set.
  ASSERT_TRUE(Panel().BeginKeyDrag(strip, 2, false));
  Panel().UpdateKeyDrag(12.0 / 30.0);  // the key at 11 dragged to 12: delta 1
  Panel().FinishKeyDrag(true);
  EXPECT_EQ(Frames(box), (std::vector<long long>{0, 11, 12, 13, 30}));  // no key lost on the way
  EXPECT_EQ(strip->GetSelectedCount(), 3);
  Undo();
  EXPECT_EQ(Dump(box), before);
}

TEST_F(TimelineEditingTest, CtrlDragCopiesBesideTheOriginals) {
  const ON_UUID box = AnimatedBox({0, 10, 30});
  const std::wstring before = Dump(box);
  CKeyframeRangeBar* strip = Select(box, {10});
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(Panel().BeginKeyDrag(strip, 1, true));
  Panel().UpdateKeyDrag(20.0 / 30.0);
  Panel().FinishKeyDrag(true);
  EXPECT_EQ(Frames(box), (std::vector<long long>{0, 10, 20, 30}));
  Undo();
  EXPECT_EQ(Dump(box), before);
}

TEST_F(TimelineEditingTest, NudgeStepsOverNothingAndRefusesToJump) {
  const ON_UUID box = AnimatedBox({0, 10, 11});
  const std::wstring before = Dump(box);
  ASSERT_NE(Select(box, {10}), nullptr);
  EXPECT_FALSE(Panel().NudgeSelectedKeys(1));  // 11 holds a key that stays
  // Only the landing frame matters: 10 goes to 20 past the unselected key at 11.
  EXPECT_TRUE(Panel().NudgeSelectedKeys(10));
  EXPECT_EQ(Frames(box), (std::vector<long long>{0, 11, 20}));
  Undo();
  EXPECT_EQ(Dump(box), before);
}

TEST_F(TimelineEditingTest, CopyPasteAtThePlayheadAndDeleteAreOneStepEach) {
  const ON_UUID box = AnimatedBox({0, 10, 15});
  const std::wstring before = Dump(box);
  ASSERT_NE(Select(box, {10, 15}), nullptr);
  Panel().CopySelectedKeyframes();
  // The earliest copied key lands on the playhead and the spacing is kept: 10 and 15 become 40 and
  // 45.
  Panel().m_currentTime = 40.0 / 30.0;
  Panel().PasteKeyframes();
  EXPECT_EQ(Frames(box), (std::vector<long long>{0, 10, 15, 40, 45}));
  Undo();
  EXPECT_EQ(Dump(box), before);

  ASSERT_NE(Select(box, {10}), nullptr);
  Panel().DeleteSelectedKeyframes();
  EXPECT_EQ(Frames(box), (std::vector<long long>{0, 15}));
  Undo();
  EXPECT_EQ(Dump(box), before);
}

TEST_F(TimelineEditingTest, AlignKeepsOneKeyPerTrackOnThePlayheadInOneUndoStep) {
  const ON_UUID a = AnimatedBox({0, 10, 20, 40});
  const ON_UUID b = AnimatedBox({0, 55}, 3.0);
  const std::wstring beforeA = Dump(a), beforeB = Dump(b);
  ASSERT_NE(Select(a, {10, 20, 40}), nullptr);
  // Selections live in the strips, so selecting in b leaves the one in a standing and the align
  // works on both tracks.
  ASSERT_NE(Select(b, {55}), nullptr);
  Panel().m_currentTime = 1.0;  // frame 30
  Panel().AlignSelectedKeysToPlayhead();
  EXPECT_EQ(Frames(a), (std::vector<long long>{0, 30}));
  EXPECT_EQ(Frames(b), (std::vector<long long>{0, 30}));
  Undo();
  EXPECT_EQ(Dump(a), beforeA);
  EXPECT_EQ(Dump(b), beforeB);
}

}  // namespace
