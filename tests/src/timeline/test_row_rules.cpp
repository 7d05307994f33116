// The track list's rules: the view following the animation range, what a
// row strip shows of its track, span labels and colours, and how an edited
// strip maps back onto the track's frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "simulation/SimulationTracks.h"
#include "timeline/TimelineRowRules.h"

namespace {

using namespace timeline;
using Frames = std::vector<std::int64_t>;

TEST(RefreshView, FollowsTheAnimationRange) {
  struct Case {
    double managerStart, managerEnd, viewStart, viewEnd;
    double expectStart, expectEnd;
  } cases[] = {
      {0, 4, 0, 0, 0, 4},          // first refresh: 0..0 is narrower than 0.4 s
      {0, 100, 10, 20, 10, 20},    // a tenth of the range: kept
      {0, 100, 10, 15, 0, 100},    // narrower: reset
      {0, 4, 30, 40, 0, 40},       // wholly after the range: only the start moves
      {3, 2, 0, 0, 3, 5},          // end below start: 3.1, span 0.1; widened to 2 s
      {0, 1.5, 1, 2, 1, 3},        // not reset (1 s > 0.15 s), widened to 2 s
      {-5, 4, 0, 0, 0, 4},         // a negative start counts as 0
      {0, 4, 0.5, 1.0, 0.5, 2.5},  // narrower than 2 s only: widened
  };
  for (const Case& c : cases) {
    double start = c.viewStart, end = c.viewEnd;
    FollowAnimationRange(c.managerStart, c.managerEnd, start, end);
    EXPECT_DOUBLE_EQ(start, c.expectStart) << c.managerStart << ".." << c.managerEnd << " view " << c.viewStart;
    EXPECT_DOUBLE_EQ(end, c.expectEnd) << c.managerStart << ".." << c.managerEnd << " view " << c.viewStart;
  }
}

// A name of any length gives a label of at most as many characters as the
// label has pixels; the role follows in parentheses when there is room.
TEST(RowLook, LabelTextIsCutToTheLabelsWidth) {
  const ON_wString huge(std::wstring(1000000, L'a').c_str());
  const struct {
    ON_wString name, role;
    int width;
    const wchar_t* expected;
  } rows[] = {
      {L"Crate", L"", 150, L"Crate"},
      {L"Crate", L"Mover", 150, L"Crate (Mover)"},
      {L"Crate", L"crate", 150, L"Crate"},  // the role that is the name is not repeated
      {L"Crate", L"Mover", 9, L"Crate (Mo"},
      {L"Crate", L"Mover", 3, L"Cra"},
      {L"Crate", L"Mover", 0, L"C"},
      {huge, L"Mover", 12, L"aaaaaaaaaaaa"},
      {L"Crate", huge, 12, L"Crate (aaaaa"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(RowLabelText(row.name, row.role, row.width), ON_wString(row.expected)) << row.width;
}

TEST(RowLook, KeyColoursFirstMatchThenDisabled) {
  const COLORREF palette = RGB(0, 180, 0);
  auto look = [](int kind) {
    TrackLook l;
    l.kind = kind;
    return l;
  };
  struct Case {
    TrackLook look;
    COLORREF colour;
  } cases[] = {
      {look(TrackType::HistoryTransform), kHistoryKeyColour},
      {[&] { auto l = look(TrackType::Keyframe); l.historyDriven = true; l.quaternionKeys = true; return l; }(),
       kHistoryKeyColour},
      {[&] { auto l = look(TrackType::QuaternionKey); l.quaternionKeys = true; l.gravity = true; return l; }(),
       kQuaternionKeyColour},
      {look(TrackType::BZ1Position), kOffsetKeyColour},
      {look(TrackType::YD1Position), kOffsetKeyColour},
      {[&] { auto l = look(TrackType::Keyframe); l.gravity = true; l.relax = true; return l; }(), kGravityColour},
      {[&] { auto l = look(TrackType::Keyframe); l.relax = true; return l; }(), kRelaxColour},
      {look(TrackType::Keyframe), palette},
      {[&] { auto l = look(TrackType::HistoryTransform); l.enabled = false; return l; }(), kDisabledKeyColour},
      {[&] { auto l = look(TrackType::Keyframe); l.enabled = false; return l; }(), kDisabledKeyColour},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyColourOf(c.look, palette), c.colour) << c.look.kind;
}

TEST(RowLook, SpanLabelAndColourChosenApart) {
  const COLORREF palette = RGB(50, 200, 50);
  struct Case {
    int kind;
    bool relax, gravity;
    const wchar_t* label;
    COLORREF colour;
    bool rigidPush = false;
  } cases[] = {
      {TrackType::GD1Clip, true, false, L"Track Chain", kRelaxColour},
      {TrackType::XZ1Clip, true, true, L"Relax", kOffsetKeyColour},
      {TrackType::XZ1Clip, false, true, L"Gravity Collision", kOffsetKeyColour},
      {TrackType::GravitySim, false, true, L"Gravity Collision", kGravityColour},
      {TrackType::XZ1Clip, false, false, L"Rotation", kOffsetKeyColour},
      {TrackType::GD1Clip, false, false, L"Track Chain", palette},
      {TrackType::Keyframe, false, false, L"Rigid Push", kRigidPushColour, true},
      {TrackType::Keyframe, false, true, L"Gravity Collision", kGravityColour, true},
  };
  for (const Case& c : cases) {
    TrackLook look;
    look.kind = c.kind;
    look.relax = c.relax;
    look.gravity = c.gravity;
    look.rigidPush = c.rigidPush;
    const SpanStyle style = SpanStyleOf(look, palette);
    EXPECT_EQ(style.label, ON_wString(c.label)) << c.kind;
    EXPECT_EQ(style.colour, c.colour) << c.kind;
  }
}

class TrackRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { manager = std::make_unique<AnimationManager>(); }
  AnimationTrack& Track(int kind) { return *manager->GetOrCreateTrack(object, kind); }
  static AnimationKeyframe Key(double t, int type = KeyframeType::Position) {
    return AnimationKeyframe(t, type, ON_3dPoint(0, 0, 0));
  }
  std::unique_ptr<AnimationManager> manager;
  const ON_UUID object = ON_UuidFromString(L"C0000000-0000-0000-0000-00000000000C");
};

TEST_F(TrackRulesTest, StripTimesOnTheFrameGridEachFrameOnce) {
  AnimationTrack& track = Track(TrackType::QuaternionKey);
  track.SetKeyframes({Key(0.5), Key(0.51), Key(1.0), Key(std::nan(""))});
  QuaternionKeyframe q1, q2;
  q1.time = 1.0;  // on the frame of a keyframe: one marker
  q2.time = 61 / 30.0;
  track.SetQuaternionKeys({q1, q2});

  // 30 fps: 0.5 and 0.51 share frame 15.
  EXPECT_EQ(TrackKeyTimesOnGrid(track, 30.0), (std::vector<double>{15 / 30.0, 1.0, 61 / 30.0}));
  // 60 fps: frames 30 and 31.
  EXPECT_EQ(TrackKeyTimesOnGrid(track, 60.0), (std::vector<double>{0.5, 31 / 60.0, 1.0, 122 / 60.0}));
  // A rate of 0 (or not finite) counts as 30.
  for (double bad : {0.0, -24.0, std::nan("")}) EXPECT_EQ(TrackKeyTimesOnGrid(track, bad).size(), 3u) << bad;

  // Quaternion keys count only for the kinds that use them.
  AnimationTrack& plain = Track(TrackType::Keyframe);
  plain.SetKeyframes({Key(0.25)});
  EXPECT_EQ(TrackKeyTimesOnGrid(plain, 4.0), (std::vector<double>{0.25}));
  EXPECT_EQ(TrackFrames(track, 30.0), (Frames{15, 30, 61}));  // the NaN key has no frame
}

TEST_F(TrackRulesTest, StripTimesKeepFirstAppearanceWhenQuaternionKeysComeEarlier) {
  // Keyframe frames, then quaternion key frames: a later list reaching back
  // in time still places each frame once, where it first appeared.
  AnimationTrack& track = Track(TrackType::QuaternionKey);
  track.SetKeyframes({Key(1.0), Key(2.0)});
  QuaternionKeyframe q1, q2, q3;
  q1.time = 0.5;
  q2.time = 1.0;
  q3.time = 2.5;
  track.SetQuaternionKeys({q1, q2, q3});
  EXPECT_EQ(TrackKeyTimesOnGrid(track, 30.0), (std::vector<double>{1.0, 2.0, 15 / 30.0, 75 / 30.0}));
}

TEST_F(TrackRulesTest, TrackLookReadsTheSimulationMarkers) {
  AnimationTrack& track = Track(TrackType::Keyframe);
  EXPECT_FALSE(TrackLookOf(track).gravity);
  EXPECT_FALSE(TrackLookOf(track).relax);

  AnimationKeyframe gravityKey = Key(0.0);  // the key's kind does not matter for gravity
  gravityKey.SetChannelValues({{GravitySimMarkerChannel(), 3.0}});
  AnimationKeyframe relaxOnPosition = Key(1.0);
  relaxOnPosition.SetChannelValues({{RelaxMarkerChannel(), 1.0}});
  track.SetKeyframes({gravityKey, relaxOnPosition});
  EXPECT_TRUE(TrackLookOf(track).gravity);
  EXPECT_FALSE(TrackLookOf(track).relax);  // a relax marker counts on Custom keys only

  AnimationKeyframe relaxKey = Key(1.0, KeyframeType::Custom);
  relaxKey.SetChannelValues({{RelaxMarkerChannel(), 1.0}});
  track.SetKeyframes({relaxKey});
  EXPECT_TRUE(TrackLookOf(track).relax);
  EXPECT_FALSE(TrackLookOf(track).gravity);

  EXPECT_TRUE(TrackLookOf(Track(TrackType::GravitySim)).gravity);
  track.SetEnabled(false);
  EXPECT_FALSE(TrackLookOf(track).enabled);
}

TEST(StripEdit, FramesDiffAndPairs) {
  EXPECT_EQ(DistinctFrames({0.5, 0.51, std::nan(""), 2.0}, 30.0), (Frames{15, 60}));
  const FrameDiff diff = DiffFrames({0, 10, 20, 30}, {0, 12, 19, 30, 40});
  EXPECT_EQ(diff.removed, (Frames{10, 20}));
  EXPECT_EQ(diff.added, (Frames{12, 19, 40}));

  struct Case {
    Frames removed, added;
    std::vector<std::pair<std::int64_t, std::int64_t>> moves;
  } cases[] = {
      {{10}, {14}, {{10, 14}}},
      {{10, 20}, {12, 19}, {{10, 12}, {20, 19}}},  // each removed frame takes the nearest left
      {{10}, {8, 12}, {{10, 8}}},                  // halfway: the smaller target
      {{10, 11}, {12}, {{10, 12}}},                // the pool runs out
      {{5}, {}, {}},
      {{20, 10}, {19, 12}, {{10, 12}, {20, 19}}},  // unsorted input is taken in ascending order
  };
  for (const Case& c : cases) EXPECT_EQ(PairMovedFrames(c.removed, c.added), c.moves);
}

}  // namespace
