/*
 * Follows a speed curve from the editing page, where times and values run from 0 to 1, to the
 * tracks, which hold both in seconds. The range built from the manager supplies the offset and
 * scale for that conversion. Applying a curve first resolves a clip id to the track being edited,
 * then writes the converted keys to it and its linked tracks. The last test puts the text reader
 * in front of that step, so only accepted text changes a track.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "speedcurve/SpeedCurveTarget.h"
#include "speedcurve/SpeedCurveText.h"
#include "speedcurve_test_keys.h"

namespace {

using speedcurve_test::Key;
using speedcurve_test::kNaN;

const ON_UUID kObjectA = ON_UuidFromString(L"5C000000-0000-0000-0000-00000000000A");
const ON_UUID kObjectB = ON_UuidFromString(L"5C000000-0000-0000-0000-00000000000B");
const ON_UUID kObjectC = ON_UuidFromString(L"5C000000-0000-0000-0000-00000000000C");

TEST(SpeedCurveRange, TheRangeIsStartToStartPlusEndTime) {
  struct Case {
    double start, endTime;
    double rangeStart, rangeEnd;
  };
  // The end time acts as a length added to the start: start 2 with end time 10 gives 2 to 12.
  // Lengths of 0, -5 or NaN count as 1, so those rows with start 1 cover 1 to 2.
  const Case cases[] = {{0, 4, 0, 4}, {2, 10, 2, 12}, {kNaN, 3, 0, 3}, {1, 0, 1, 2}, {1, -5, 1, 2}, {1, kNaN, 1, 2}};
  for (const Case& c : cases) {
    AnimationManager manager;
    manager.SetStartTime(c.start);
    manager.SetEndTime(c.endTime);
    // The manager may refuse odd values itself; the range falls back from what it holds.
    const SpeedCurveRange range = SpeedCurveRange::FromManager(&manager);
    // The expected ends are worked out from the getters, so a row holds whether the manager stores
    // an odd value or replaces it.
    double start = manager.GetStartTime(), length = manager.GetEndTime();
    if (!std::isfinite(start)) start = 0;
    // The negated comparison catches zero, negative and tiny lengths, which would otherwise give
    // an empty or reversed range.
    if (!std::isfinite(length) || !(length > 1e-12)) length = 1;
    EXPECT_EQ(start, range.start) << c.start << " " << c.endTime;
    EXPECT_EQ(start + length, range.end) << c.start << " " << c.endTime;
  }
  const SpeedCurveRange none = SpeedCurveRange::FromManager(nullptr);
  EXPECT_EQ(0.0, none.start);
  EXPECT_EQ(1.0, none.end);
}

TEST(SpeedCurveRange, SecondsAndNormalisedTimes) {
  const SpeedCurveRange range{2.0, 12.0};
  struct Case {
    double seconds, normalised;
  };
  // Seconds map as (7 - 2) / 10 = 0.5. Times outside the range clamp to 0 or 1, and NaN becomes 0.
  for (const Case& c : {Case{7, 0.5}, Case{2, 0}, Case{12, 1}, Case{-40, 0}, Case{99, 1}, Case{kNaN, 0}})
    EXPECT_DOUBLE_EQ(c.normalised, range.SecondsToNormalized(c.seconds)) << c.seconds;
  // The inverse clamps first, so -3 lands on the start at 2 and 4 on the end at 12. NaN goes to
  // the start.
  for (const Case& c : {Case{7, 0.5}, Case{2, 0}, Case{12, 1}, Case{2, -3}, Case{12, 4}, Case{2, kNaN}})
    EXPECT_DOUBLE_EQ(c.seconds, range.NormalizedToSeconds(c.normalised)) << c.normalised;
  EXPECT_DOUBLE_EQ(0.25, range.PlayheadPosition(4.5));
  EXPECT_EQ(0.0, range.PlayheadPosition(kNaN));
  EXPECT_EQ(1.0, range.PlayheadPosition(50.0));
  // A range of no length would mean a division by zero, so every time normalises to 0 and converts
  // back to the start.
  const SpeedCurveRange empty{3.0, 3.0};
  EXPECT_EQ(0.0, empty.SecondsToNormalized(3.5));
  EXPECT_EQ(3.0, empty.NormalizedToSeconds(0.5));
}

TEST(SpeedCurveRange, KeysConvertBothWaysWithTheSameOffsetAndScale) {
  const SpeedCurveRange range{2.0, 12.0};
  const std::vector<SpeedCurveKey> trackKeys = {Key(2, 2, 0.5, 2, 0.1, 0.2, 7), Key(7, 4, 1, 1, 0.3, 0.4, -1), Key(12, 12)};
  // Time and value go through the same formula: the middle key's t is (7 - 2) / 10 = 0.5 and its
  // value (4 - 2) / 10 = 0.2. Because both axes shrink by the same factor, slopes need no change.
  const std::vector<SpeedCurveKey> page = NormalizeTrackKeys(trackKeys, range);
  ASSERT_EQ(3u, page.size());
  EXPECT_DOUBLE_EQ(0.5, page[1].t);
  EXPECT_DOUBLE_EQ(0.2, page[1].value);
  EXPECT_EQ(0.5, page[0].inSlope);  // slopes and weights are the same in both spaces
  EXPECT_EQ(0.2, page[0].outWeight);
  EXPECT_EQ(2, page[0].mode);  // stored 7 shows as 2
  EXPECT_EQ(0, page[1].mode);  // stored -1 as 0
  const std::vector<SpeedCurveKey> back = TrackKeysFromNormalized(page, range);
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_NEAR(trackKeys[i].t, back[i].t, 1e-12);
    EXPECT_NEAR(trackKeys[i].value, back[i].value, 1e-12);
  }
  // t is clamped into the range on the way back; the value is not.
  const std::vector<SpeedCurveKey> wide = TrackKeysFromNormalized({Key(-0.5, -0.5), Key(1.5, 1.5)}, range);
  // Both wide keys would leave the range: -0.5 gives 2 - 5 = -3 and 1.5 gives 2 + 15 = 17. Only
  // the values keep those results.
  EXPECT_EQ(2.0, wide[0].t);
  EXPECT_EQ(-3.0, wide[0].value);
  EXPECT_EQ(12.0, wide[1].t);
  EXPECT_EQ(17.0, wide[1].value);
}

// Holds two QuaternionKey tracks that can carry a curve and one XZ1Clip track that the resolver
// turns down. With an end time of 4, a page time of 0.5 becomes 2 seconds.
class SpeedCurveApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.SetEndTime(4.0);
    a = manager.GetOrCreateTrack(kObjectA, TrackType::QuaternionKey);
    b = manager.GetOrCreateTrack(kObjectB, TrackType::QuaternionKey);
    c = manager.GetOrCreateTrack(kObjectC, TrackType::XZ1Clip);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the three
    // pointers without checking them.
    ASSERT_TRUE(a && b && c);
  }
  AnimationManager manager;
  AnimationTrack* a = nullptr;
  AnimationTrack* b = nullptr;
  AnimationTrack* c = nullptr;
};

TEST_F(SpeedCurveApplyTest, ApplyWritesSecondsToTheEditingTrackAndItsLinks) {
  // Track a becomes the master and b its link, so the id of b must lead to a.
  ASSERT_TRUE(manager.LinkTracks(a->GetTrackId(), {b->GetTrackId()}));
  const std::vector<SpeedCurveKey> page = {Key(0, 0, 1, 0), Key(0.5, 0.25), Key(1, 1)};
  // The clip of the linked track edits its master.
  AnimationTrack* editing = nullptr;
  AnimationClip* clip = nullptr;
  ASSERT_TRUE(ResolveSpeedCurveTarget(manager, b->GetTrackId(), editing, clip));
  EXPECT_EQ(a, editing);
  ASSERT_TRUE(ApplySpeedCurveKeys(manager, b->GetTrackId(), SpeedCurveRange::FromManager(&manager), page, true));
  // The keys are applied through b, yet both tracks must hold them: page key (0.5, 0.25) times 4
  // seconds is (2, 1).
  for (const AnimationTrack* t : {a, b}) {
    ASSERT_EQ(3u, t->SpeedCurveKeys().size());
    EXPECT_DOUBLE_EQ(2.0, t->SpeedCurveKeys()[1].t);
    EXPECT_DOUBLE_EQ(1.0, t->SpeedCurveKeys()[1].value);
    EXPECT_EQ(0.0, t->SpeedCurveKeys()[0].outSlope);
    EXPECT_TRUE(t->IsSpeedCurveEnabled());
  }
  // The eased curve reaches playback: half way through, the clip is short of half.
  EXPECT_LT(a->RemapTime(manager.EvaluationContext(nullptr), 2.0), 1.5);
}

TEST_F(SpeedCurveApplyTest, AnUnresolvedClipLeavesEveryTrackUntouched) {
  a->SetSpeedCurveKeys({Key(0, 0), Key(4, 4)});
  const std::vector<SpeedCurveKey> page = {Key(0, 1), Key(1, 0)};
  const SpeedCurveRange range = SpeedCurveRange::FromManager(&manager);
  // Three ids that must not resolve: the nil id, the id of an object instead of its track, and a
  // track of the wrong type.
  for (const ON_UUID& id : {ON_nil_uuid, kObjectA, c->GetTrackId()}) {
    AnimationTrack* editing = nullptr;
    AnimationClip* clip = nullptr;
    EXPECT_FALSE(ResolveSpeedCurveTarget(manager, id, editing, clip));
    EXPECT_EQ(nullptr, editing);
    EXPECT_FALSE(ApplySpeedCurveKeys(manager, id, range, page, true));
  }
  ASSERT_EQ(2u, a->SpeedCurveKeys().size());
  // The refused page starts at value 1, so a 0 here shows that the old first key is still in
  // place.
  EXPECT_EQ(0.0, a->SpeedCurveKeys()[0].value);
  EXPECT_TRUE(c->SpeedCurveKeys().empty());
}

TEST_F(SpeedCurveApplyTest, BadCurveTextEndsInACurveOrLeavesTheTrackAlone) {
  // A curve read from text reaches the track only when the reader accepts it.
  a->SetSpeedCurveKeys({Key(0, 0), Key(4, 4)});
  const std::wstring megabyte(1u << 20, L'9');
  std::wstring manyKeys;
  // The loop includes its upper bound and makes 100,001 lines. They lie 0.00001 apart, wider than
  // the merge gap of 1e-6, so the count is what gets the text refused.
  for (int i = 0; i <= 100000; ++i) manyKeys += std::to_wstring(i / 100000.0) + L" " + std::to_wstring(i / 100000.0) + L"\n";
  struct Case {
    const char* name;
    std::wstring text;
    bool accepted;
  };
  const Case cases[] = {
      {"NaN and inf fields", L"nan 0\n0 inf\ninf inf nan nan nan nan 1\n", false},
      {"NaN handles with finite keys", L"0 0 nan inf nan inf 1\n1 1 -inf nan inf nan 2\n", true},
      {"1e308 values", L"0 1e308\n1 -1e308\n", true},
      {"1 MiB line", megabyte + L"\n", false},
      {"1 MiB line then keys", megabyte + L"\n0 0\n1 1\n", true},
      {"100,000 key lines, past the key bound", manyKeys, false},
      {"mixed CR/LF", L"TMN_SPEEDCURVE 1\r\n0 0\r\n\r0.5 0.2\n1 1\r\n", true},
      {"lower-case header", L"tmn_speedcurve 1\nname=x\n# c\n", false},
      {"a single key", L"0.5 0.5\n", false},
      {"keys closer than 1e-6", L"0.3 0\n0.3000004 1\n", false},
  };
  for (const Case& k : cases) {
    // Taken afresh for each case, because an accepted case replaces the curve that the next
    // refused one must leave alone.
    const std::vector<SpeedCurveKey> before = a->SpeedCurveKeys();
    std::vector<SpeedCurveKey> keys;
    const bool read = ReadSpeedCurveText(k.text, keys);
    EXPECT_EQ(k.accepted, read) << k.name;
    if (read) {
      ASSERT_TRUE(ApplySpeedCurveKeys(manager, a->GetTrackId(), SpeedCurveRange::FromManager(&manager), keys, true)) << k.name;
      ASSERT_GE(a->SpeedCurveKeys().size(), 2u) << k.name;
      // Steps of 0.5 are exact in binary, so the loop reaches 4.0 and samples both ends of the
      // range as well as the inside.
      for (double x = 0.0; x <= 4.0; x += 0.5) EXPECT_FALSE(std::isnan(a->RemapTime(manager.EvaluationContext(nullptr), x))) << k.name;
    } else {
      ASSERT_EQ(before.size(), a->SpeedCurveKeys().size()) << k.name;
    }
  }
}

}  // namespace
