/*
 * Edits the key list of a track through adding, removing and moving, then checks the times, the
 * surviving keys and the time ranges reported to the manager. With a ManagerScope alive, an added
 * key is snapped to the frame grid and keys are matched by frame number; without one, times stay
 * exact and are matched within a small tolerance. The scope therefore has to be created before the
 * track is edited. SetKeyframes bypasses the snapping, which some tests use to place keys off the
 * grid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "track_test_support.h"
#include "test_values.h"

namespace {

// The x value serves as a tag, so a test can tell which of two keys at the same time was kept.
AnimationKeyframe EditKey(double t, int type, double x = 0.0) { return AnimationKeyframe(t, type, ON_3dPoint(x, 0, 0)); }

// Keeps the stored order and does not sort, so comparing the result also checks that the track is
// sorted.
std::vector<double> Times(const AnimationTrack& track) {
  std::vector<double> t;
  for (const AnimationKeyframe& k : track.Keyframes()) t.push_back(k.time);
  return t;
}

// A frame holds at most one key of each type added this way. 1.01 x 30 = 30.3 and 0.995 x 30 =
// 29.85 both round to frame 30, so the second position key replaces the first.
TEST(KeyframeEdit, SnapsAndReplacesOnTheFrameGrid) {
  ManagerScope manager(30.0);
  AnimationTrack track(TestObjectId(), 3);
  EXPECT_TRUE(track.AddKeyframe(EditKey(1.01, KeyframeType::Position, 1)));
  ASSERT_EQ(1u, track.Keyframes().size());
  EXPECT_DOUBLE_EQ(1.0, track.Keyframes()[0].time);
  EXPECT_TRUE(track.AddKeyframe(EditKey(0.995, KeyframeType::Position, 2)));  // frame 30 again
  ASSERT_EQ(1u, track.Keyframes().size());
  EXPECT_EQ(2.0, track.Keyframes()[0].value.x);
  EXPECT_TRUE(track.AddKeyframe(EditKey(1.0, KeyframeType::Rotation)));  // other type: a second key
  EXPECT_EQ(2u, track.Keyframes().size());
}

TEST(KeyframeEdit, FrameIndexRoundsHalvesAwayFromZero) {
  // Two frames per second makes the halves exact in binary, so real ties are tested and not
  // rounding noise. The row 2.5 goes to frame 3, where rounding to even would give 2, and -0.5
  // goes to -1.
  ManagerScope manager(2.0);
  const struct {
    double time, snapped;
  } rows[] = {{0.25, 0.5}, {-0.25, -0.5}, {1.25, 1.5}, {0.24, 0.0}};  // t x fps = 0.5, -0.5, 2.5, 0.48
  for (const auto& row : rows) {
    AnimationTrack track(TestObjectId(), 3);
    track.AddKeyframe(EditKey(row.time, KeyframeType::Position));
    ASSERT_EQ(1u, track.Keyframes().size());
    EXPECT_EQ(row.snapped, track.Keyframes()[0].time) << row.time;
  }
}

TEST(KeyframeEdit, WithoutGridKeysWithinToleranceAreOne) {
  AnimationTrack track(TestObjectId(), 3);  // no manager: fps 0
  track.AddKeyframe(EditKey(1.0, KeyframeType::Position, 1));
  // 4e-6 s away from the first key, so it replaces it and brings its own time. The next one is
  // 1.6e-5 s from that, too far to match, so it stays a separate key.
  track.AddKeyframe(EditKey(1.000004, KeyframeType::Position, 2));
  ASSERT_EQ(1u, track.Keyframes().size());
  EXPECT_EQ(1.000004, track.Keyframes()[0].time);  // not snapped
  track.AddKeyframe(EditKey(1.00002, KeyframeType::Position, 3));
  EXPECT_EQ(2u, track.Keyframes().size());
}

TEST(KeyframeEdit, CustomKeyWithoutPayloadNeverWipesOneWithPayload) {
  ManagerScope manager(30.0);
  AnimationTrack track(TestObjectId(), 3);
  AnimationKeyframe channels = EditKey(1.0, KeyframeType::Custom);
  channels.SetChannelValues({{TestObjectId(), 0.5}});
  track.AddKeyframe(channels);
  track.MarkDirty();
  manager->ClearInvalidations();
  // Adding still answers true, although the stored key is kept and the new one dropped.
  EXPECT_TRUE(track.AddKeyframe(EditKey(1.0, KeyframeType::Custom)));
  ASSERT_EQ(1u, track.Keyframes().size());
  EXPECT_TRUE(track.Keyframes()[0].HasChannelValues());
  EXPECT_TRUE(manager->Invalidations().empty());  // nothing changed, nothing notified

  // A custom key that has a payload replaces the old key as a whole. The payloads are not merged,
  // so the channel values are lost.
  AnimationKeyframe offsets = EditKey(1.0, KeyframeType::Custom);
  offsets.SetVertexOffsets({ON_3dVector(1, 0, 0)});
  EXPECT_TRUE(track.AddKeyframe(offsets));
  ASSERT_EQ(1u, track.Keyframes().size());
  EXPECT_FALSE(track.Keyframes()[0].HasChannelValues());
  EXPECT_TRUE(track.Keyframes()[0].HasVertexOffsets());
}

TEST(KeyframeEdit, RemoveByFrame) {
  ManagerScope manager(30.0);
  AnimationTrack track(TestObjectId(), 3);
  std::vector<AnimationKeyframe> keys = {EditKey(0.98, KeyframeType::Position), EditKey(0.99, KeyframeType::Rotation), EditKey(2.0, KeyframeType::Scale)};
  track.SetKeyframes(keys);  // unsnapped on purpose
  // Frame 45 holds no key, so the answer is false and the list is untouched.
  EXPECT_FALSE(track.RemoveKeyframesAt(1.5));
  EXPECT_EQ(3u, track.Keyframes().size());
  EXPECT_TRUE(track.RemoveKeyframesAt(1.0));  // 0.99*30 = 29.7 -> frame 30; 0.98 -> frame 29 stays
  EXPECT_EQ((std::vector<double>{0.98, 2.0}), Times(track));
}

TEST(KeyframeEdit, MoveEveryTypeOfTheFrameToExactTime) {
  ManagerScope manager(30.0);
  AnimationTrack track(TestObjectId(), 3);
  track.AddKeyframe(EditKey(1.0, KeyframeType::Position));
  track.AddKeyframe(EditKey(1.0, KeyframeType::Rotation));
  track.AddKeyframe(EditKey(1.5, KeyframeType::Position));
  track.AddKeyframe(EditKey(2.5, KeyframeType::Position));
  // Both types on frame 30 move together, and the list is sorted again afterwards: they pass the
  // key at 1.5 and stop before the one at 2.5.
  EXPECT_TRUE(track.MoveKeyframesTime(1.0, 2.0));
  EXPECT_EQ((std::vector<double>{1.5, 2.0, 2.0, 2.5}), Times(track));
  EXPECT_TRUE(track.MoveKeyframesTime(2.0, 2.0));  // keys present: true
  EXPECT_FALSE(track.MoveKeyframesTime(3.0, 4.0));
}

// NaN compares false with every number, so a plain less-than would leave the order undefined. The
// NaN key goes in first here, so it must be moved behind the finite keys added later.
TEST(KeyframeEdit, NonFiniteTimesSortLast) {
  AnimationTrack track(TestObjectId(), 3);
  track.AddKeyframe(EditKey(kNaN, KeyframeType::Position));
  track.AddKeyframe(EditKey(2.0, KeyframeType::Position));
  track.AddKeyframe(EditKey(1.0, KeyframeType::Position));
  const std::vector<double> t = Times(track);
  ASSERT_EQ(3u, t.size());
  EXPECT_EQ(1.0, t[0]);
  EXPECT_EQ(2.0, t[1]);
  EXPECT_TRUE(std::isnan(t[2]));
  // A key with a non-finite time never matches an existing one.
  track.AddKeyframe(EditKey(kNaN, KeyframeType::Position));
  EXPECT_EQ(4u, track.Keyframes().size());
}

// A changed key affects the curve as far as the keys on either side, so adding at 2.0 reports 1 to
// 3. The list is cleared before each edit so that exactly one range per edit can be checked.
TEST(KeyframeEdit, InvalidationRangeCoversNeighbouringSegments) {
  ManagerScope manager(30.0, 10.0);
  AnimationTrack track(TestObjectId(), 3);
  track.AddKeyframe(EditKey(1.0, KeyframeType::Position));
  track.AddKeyframe(EditKey(3.0, KeyframeType::Position));
  manager->ClearInvalidations();
  track.AddKeyframe(EditKey(2.0, KeyframeType::Position));
  ASSERT_EQ(1u, manager->Invalidations().size());
  EXPECT_DOUBLE_EQ(1.0, manager->Invalidations()[0].t0);
  EXPECT_DOUBLE_EQ(3.0, manager->Invalidations()[0].t1);
  manager->ClearInvalidations();
  track.AddKeyframe(EditKey(1.0, KeyframeType::Position, 5));  // replace the first key
  ASSERT_EQ(1u, manager->Invalidations().size());
  EXPECT_DOUBLE_EQ(0.0, manager->Invalidations()[0].t0);  // manager start before the first key
  EXPECT_DOUBLE_EQ(2.0, manager->Invalidations()[0].t1);
}

TEST(KeyframeEdit, RecordingInTimeOrderKeepsOrderAndReplacesOnlyOnItsFrame) {
  ManagerScope manager(30.0, 1000.0);
  AnimationTrack track(TestObjectId(), 3);
  // The extra 0.001 s is 0.03 of a frame, so key i snaps back to frame i and nothing is replaced.
  for (int i = 0; i < 2000; ++i) track.AddKeyframe(EditKey(i / 30.0 + 0.001, KeyframeType::Position, i));
  ASSERT_EQ(2000u, track.Keyframes().size());
  for (int i = 0; i < 2000; ++i) ASSERT_DOUBLE_EQ(i / 30.0, track.Keyframes()[(size_t)i].time);
  // 0.01 s is 0.3 of a frame, so this lies at 999.7 and rounds to frame 1000. Key 1000 is replaced
  // even though the time falls before it, and key 999 must stay as it was.
  track.AddKeyframe(EditKey(1000 / 30.0 - 0.01, KeyframeType::Position, -1));
  ASSERT_EQ(2000u, track.Keyframes().size());
  EXPECT_EQ(-1.0, track.Keyframes()[1000].value.x);
  EXPECT_EQ(999.0, track.Keyframes()[999].value.x);
}

}  // namespace

namespace {

// A recording long enough to cross every growth step of the key list (256,
// 1,024 and the 2 MB units beyond); keys carrying payloads must survive the
// moves between blocks, and a late key lands in its sorted place.
TEST(KeyframeEdit, LongRecordingKeepsEveryKeyAcrossGrowth) {
  ManagerScope manager(30.0, 1000.0);
  AnimationTrack track(TestObjectId(), 3);
  const int count = 13000;
  for (int i = 0; i < count; ++i) {
    // Odd frames are custom keys with a payload and even frames are plain position keys. The frame
    // number goes into both the value and the offset, so a payload that ended up with the wrong
    // key would show.
    AnimationKeyframe k = EditKey(i / 30.0, i % 2 ? KeyframeType::Custom : KeyframeType::Position, i);
    if (i % 2) k.SetVertexOffsets({ON_3dVector(i, 1, 2)});
    ASSERT_TRUE(track.AddKeyframe(k));
  }
  // Frame 100 is even and holds a position key, so the rotation key is added beside it and the
  // list grows to 13001. The keys behind it shift by one: index 102 holds frame 101.
  track.AddKeyframe(EditKey(100.0 / 30.0, KeyframeType::Rotation, -1));
  const std::vector<AnimationKeyframe>& keys = track.Keyframes();
  ASSERT_EQ((size_t)count + 1, keys.size());
  for (size_t j = 0; j < keys.size(); ++j) {
    // The late rotation key follows the position key of frame 100.
    const int i = j <= 100 ? (int)j : j == 101 ? 100 : (int)j - 1;
    if (j == 101) {
      EXPECT_EQ(KeyframeType::Rotation, keys[j].type);
      continue;
    }
    ASSERT_EQ(i, (int)keys[j].value.x) << "key " << j;
    ASSERT_DOUBLE_EQ(i / 30.0, keys[j].time);
    if (i % 2) {
      ASSERT_EQ(1u, keys[j].VertexOffsets().size()) << "key " << j;
      ASSERT_EQ((double)i, keys[j].VertexOffsets()[0].x);
    }
  }
}

}  // namespace
