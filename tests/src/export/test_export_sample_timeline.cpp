// The export's sample timeline: the range and grid rules, the two builders,
// the key-time collector and the model scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKinds.h"
#include "export/ExportCandidates.h"
#include "export/ExportSampleTimeline.h"
#include "export/AbcSampleRecords.h"
#include "on_unitsystem.h"
#include "rh_doc.h"
#include "src/evaluation/evaluation_test_support.h"

#include "export_test_support.h"

using export_test::kInf;
using export_test::kNaN;
using export_test::UnitQuad;

namespace {


// Checks how an export chooses its sample times, from single rules up to whole timelines. Table
// tests cover clamping, snapping, merging and the two time builders, with ExpectTimes comparing
// the lists. The collector tests then show which keys raise the end and which force the frame
// grid. The fixture tests at the end run BuildSampleTimeline on a scene and read the timeline, the
// bake and the refusal text, which stay in the fixture from one Build to the next.
std::string TimesText(const std::vector<double>& times) {
  std::string text;
  for (double t : times) text += std::to_string(t) + " ";
  return text;
}

void ExpectTimes(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& row) {
  // The size is asserted first because the loop indexes both lists by the expected length; a
  // mismatch leaves this helper and prints the actual times.
  ASSERT_EQ(actual.size(), expected.size()) << row << ": " << TimesText(actual);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << row << " at " << i;
}

std::vector<double> FrameGrid(double start, double fps, int count) {
  std::vector<double> times;
  // Each time is computed from the start rather than by adding steps, so rounding does not build
  // up. The count includes both ends: 1 s at 30 fps takes 31.
  for (int i = 0; i < count; ++i) times.push_back(start + i / fps);
  return times;
}

}  // namespace

TEST(ExportSampleTimeline, TheRangeClampsAndSnapsToItsGrid) {
  // Snapping rounds to the nearest step and then clamps. With step 0.25, 0.375 is 1.5 steps and
  // goes up to 0.5. With end 0.9, 0.9 is 3.6 steps, rounds to 1.0 and comes back to 0.9. With step
  // 0.3, 1.4 is first clamped to 1.0, which is 3.33 steps and gives 0.9.
  struct Row {
    const char* name;
    double start, end, step, t;
    double clamped, snapped;
  } rows[] = {
      {"inside", 0.0, 1.0, 0.1, 0.34, 0.34, 0.3},
      {"half a step goes up", 0.0, 1.0, 0.25, 0.375, 0.375, 0.5},
      {"below the range", 0.5, 1.0, 0.1, 0.2, 0.5, 0.5},
      {"above the range", 0.0, 1.0, 0.3, 1.4, 1.0, 0.9},
      {"grid time beyond the end clamps to it", 0.0, 0.9, 0.25, 0.9, 0.9, 0.9},
      {"below the last grid time", 0.0, 0.9, 0.25, 0.8, 0.8, 0.75},
      {"NaN goes to the low end", 0.0, 1.0, 0.1, kNaN, 0.0, 0.0},
      {"infinity goes to the low end", 0.2, 1.0, 0.1, kInf, 0.2, 0.2},
      {"ends swapped", 1.0, 0.0, 0.1, 0.5, 0.5, 0.5},
      {"no grid below 1e-6", 0.0, 1.0, 1e-7, 0.123456, 0.123456, 0.123456},
      {"start not finite: [0, 0]", kNaN, 3.0, 0.1, 2.0, 0.0, 0.0},
      {"end not finite: [0, start]", 2.0, kInf, 0.1, 5.0, 2.0, 2.0},
  };
  for (const Row& row : rows) {
    // Of puts the bounds in order before use: swapped ends are exchanged, and an end that is not
    // finite collapses the range to one point.
    const SampleRange range = SampleRange::Of(row.start, row.end, row.step);
    EXPECT_NEAR(ClampToSampleRange(range, row.t), row.clamped, 1e-12) << row.name;
    // Snapping receives the raw time, not the clamped one, so it has to clamp by itself.
    EXPECT_NEAR(SnapToSampleGrid(range, row.t), row.snapped, 1e-12) << row.name;
  }
}

TEST(ExportSampleTimeline, RepeatsWithinHalfAMicrosecondOfTheLastTimeAreDropped) {
  std::vector<double> list;
  AppendDistinctTime(list, 0.0);
  AppendDistinctTime(list, 4e-7);
  AppendDistinctTime(list, 5e-7);  // exactly the distance: a repeat
  // Only 1e-7 after the dropped 5e-7, yet kept: the comparison is with the last time in the list,
  // still 0.0, and not with the last time offered.
  AppendDistinctTime(list, 6e-7);
  AppendDistinctTime(list, 0.0);  // only the last time is compared
  ExpectTimes(list, {0.0, 6e-7, 0.0}, "distinct");
}

TEST(ExportSampleTimeline, TheFrameGridMergesKeysAndEndsAtTheRangeEnd) {
  // The end is rounded to a frame as well. At 30 fps an end of 1.01 is 30.3 frames, so the list
  // stops at frame 30, which is 1.0. An end of 1.02 is 30.6 frames; frame 31 would lie past the
  // end, so 1.02 itself closes the list. At 10 fps the keys 0.04 and 0.06 round to frames 0 and 1,
  // which the grid already has.
  struct Row {
    const char* name;
    double start, end, fps;
    std::vector<double> keys;
    std::vector<double> expected;
  } rows[] = {
      {"0 to 1 at 30 fps", 0.0, 1.0, 30.0, {0.0, 1.0}, FrameGrid(0.0, 30.0, 31)},
      {"an end just past a frame rounds to it", 0.0, 1.01, 30.0, {}, FrameGrid(0.0, 30.0, 31)},
      {"an end nearer the next frame keeps the end",
       0.0,
       1.02,
       30.0,
       {},
       [] {
         // Frames 0 to 30, then the end in place of frame 31 at 1.0333, so 32 times in all.
         auto t = FrameGrid(0.0, 30.0, 31);
         t.push_back(1.02);
         return t;
       }()},
      {"the grid is anchored at the start", 0.5, 0.6, 30.0, {}, {0.5, 0.5 + 1 / 30.0, 0.5 + 2 / 30.0, 0.6}},
      {"keys snap to the grid and merge", 0.0, 0.1, 10.0, {0.04, 0.06, 0.5, -1.0}, {0.0, 0.1}},
      {"a rate of 0 counts as 30", 0.0, 0.1, 0.0, {}, {0.0, 1 / 30.0, 2 / 30.0, 0.1}},
      {"a NaN rate counts as 30", 0.0, 0.1, kNaN, {}, {0.0, 1 / 30.0, 2 / 30.0, 0.1}},
      {"an empty range is its start", 2.0, 2.0, 30.0, {2.0}, {2.0}},
      {"keys not finite are ignored", 0.0, 0.2, 10.0, {kNaN, kInf}, {0.0, 0.1, 0.2}},
  };
  for (const Row& row : rows) ExpectTimes(BuildFrameSampleTimes(row.start, row.end, row.fps, row.keys), row.expected, row.name);
}

TEST(ExportSampleTimeline, KeyframeOnlyTimesAreTheStartTheKeysAndTheEnd) {
  // Start and end are in the result even without a key there. Of two keys 3e-7 apart the first
  // stays. For the range 1 to 2, keys at 0.5 and 9.0 clamp to 1.0 and 2.0 and merge with the ends.
  // A NaN key is left out, not moved to the start as ClampToSampleRange would do.
  struct Row {
    const char* name;
    double start, end;
    std::vector<double> keys;
    std::vector<double> expected;
  } rows[] = {
      {"keys inside", 0.0, 1.0, {0.0, 0.4, 1.0}, {0.0, 0.4, 1.0}},
      {"the end is always reached", 0.0, 4.0, {0.0, 0.4, 1.0}, {0.0, 0.4, 1.0, 4.0}},
      {"two keys 3e-7 apart are one sample", 0.0, 1.0, {0.5, 0.5 + 3e-7}, {0.0, 0.5, 1.0}},
      {"keys outside are clamped", 1.0, 2.0, {0.5, 1.5, 9.0}, {1.0, 1.5, 2.0}},
      {"a key not finite is skipped", 0.0, 1.0, {kNaN, 0.3}, {0.0, 0.3, 1.0}},
      {"an empty range", 3.0, 3.0, {3.0}, {3.0}},
  };
  for (const Row& row : rows) ExpectTimes(BuildKeyframeSampleTimes(row.start, row.end, row.keys), row.expected, row.name);
}

TEST(ExportSampleTimeline, TheCollectorGathersKeysAndSaysWhenTheGridIsNeeded) {
  KeyTimeCollector none(-3.0);
  // A null track is accepted and adds nothing, as for a candidate without a track.
  none.Collect(nullptr, TrackType::Keyframe);
  EXPECT_TRUE(none.KeyTimes().empty());
  EXPECT_EQ(none.RunningEnd(), 0.0);  // the animation end clamped to 0
  EXPECT_FALSE(none.Dense());

  AnimationTrack gravity(ON_CreateUuid(), 0);
  gravity.SetKind(TrackType::GravitySim);
  // Among the usable keys, 6.0 lies past the animation end of 4.0 and must raise the running end;
  // the NaN must not reach the collected times.
  for (double t : {0.0, 0.4, kNaN, 6.0}) gravity.AddKeyframe(AnimationKeyframe(t, KeyframeType::Position, ON_3dPoint(t, 0, 0)));
  KeyTimeCollector linear(4.0);
  linear.Collect(&gravity, TrackType::GravitySim);
  EXPECT_EQ(linear.KeyTimes(), (std::vector<double>{0.0, 0.4, 6.0}));
  EXPECT_EQ(linear.RunningEnd(), 6.0);
  EXPECT_FALSE(linear.Dense()) << "linear keys of a clip-driven kind keep keyframe-only mode possible";

  AnimationTrack bezier(ON_CreateUuid(), 0);
  bezier.SetKind(TrackType::GravitySim);
  AnimationKeyframe key(1.0, KeyframeType::Position, ON_3dPoint(1, 0, 0));
  // The kind is the same as above, so the interpolation of this one key is what turns Dense on.
  key.SetInterpolation(InterpolationType::Bezier);
  bezier.AddKeyframe(key);
  KeyTimeCollector curved(4.0);
  curved.Collect(&bezier, TrackType::GravitySim);
  EXPECT_TRUE(curved.Dense()) << "a key that is not linear needs the grid";

  // This track has no keys, so Dense can come only from its kind.
  AnimationTrack keyframed(ON_CreateUuid(), 0);
  keyframed.SetKind(TrackType::Keyframe);
  KeyTimeCollector driven(4.0);
  driven.Collect(&keyframed, TrackType::Keyframe);
  EXPECT_TRUE(driven.Dense()) << "a keyframe-driven kind needs the grid";
  // NaN must leave the end at 4.0 and must not block the later raise to 9.0.
  driven.RaiseEnd(kNaN);
  driven.RaiseEnd(9.0);
  EXPECT_EQ(driven.RunningEnd(), 9.0);
}

TEST(ExportSampleTimeline, MetersPerUnitFollowTheModelUnits) {
  EXPECT_EQ(ExportMetersPerUnit(nullptr), 1.0);
  // A model without a usable unit counts as metres: None and Unset give 1.0, like a null document.
  struct Row {
    ON::LengthUnitSystem units;
    double meters;
  } rows[] = {{ON::LengthUnitSystem::Millimeters, 0.001},
              {ON::LengthUnitSystem::Meters, 1.0},
              {ON::LengthUnitSystem::Inches, 0.0254},
              {ON::LengthUnitSystem::None, 1.0},
              {ON::LengthUnitSystem::Unset, 1.0}};
  for (const Row& row : rows) {
    CRhinoDoc doc;
    doc.SetModelUnitSystem(ON_UnitSystem(row.units));
    EXPECT_NEAR(ExportMetersPerUnit(&doc), row.meters, 1e-15) << ON::LengthUnitName(row.units);
  }
}

// ---- the timeline of an export ----

namespace {

class SampleTimelineTest : public EvaluationTest {
 protected:
  ExportCandidate Of(const ON_UUID& id, AnimationTrack* track, bool animated = true) {
    return export_test::CandidateFor(*doc, id, track, animated);
  }
  // Adds position keys to the object's one GravitySim track, with x equal to the time. They keep
  // the default linear interpolation, which the keyframe-only tests depend on. A second call for
  // the same object would add to the same track.
  AnimationTrack* GravityKeys(const ON_UUID& id, const std::vector<double>& times) {
    AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::GravitySim);
    for (double t : times) track->AddKeyframe(AnimationKeyframe(t, KeyframeType::Position, ON_3dPoint(t, 0, 0)));
    return track;
  }
  // Returns false when the export is refused, with the reason in refusal. The switch merely
  // permits keyframe-only mode; the tracks must allow it too.
  bool Build(std::vector<ExportCandidate> candidates, bool keyframeOnlySwitch = true, bool debug = false) {
    list = std::move(candidates);
    SampleTimelineInput input;
    input.manager = manager.get();
    input.document = doc.get();
    input.candidates = &list;
    input.keyframeOnlySwitch = keyframeOnlySwitch;
    input.debug = debug;
    return BuildSampleTimeline(input, timeline, bake, refusal);
  }

  std::vector<ExportCandidate> list;
  SampleTimeline timeline;
  AbcExportBake bake;
  ON_wString refusal;
};

}  // namespace

TEST_F(SampleTimelineTest, NothingAnimatedIsOneSampleAtTheStart) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(Build({Of(id, nullptr, false)}));
  EXPECT_FALSE(timeline.animated);
  ExpectTimes(timeline.documentTimes, {0.0}, "document");
  ASSERT_EQ(bake.sampleTimes.Count(), 1);
  EXPECT_EQ(bake.sampleTimes[0], 0.0);
  EXPECT_EQ(bake.duration, 0.0);
  // With no motion the bake still carries a frame rate beside its zero duration.
  EXPECT_EQ(bake.fps, 30.0);
}

TEST_F(SampleTimelineTest, LinearGravityKeysAloneGiveTheKeyframeOnlyTimeline) {
  manager->SetEndTime(1.0);
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = GravityKeys(id, {0.0, 0.4, 1.0});
  ASSERT_TRUE(Build({Of(id, track)}));
  EXPECT_EQ(bake.keyframeOnly, 1);
  ExpectTimes(timeline.documentTimes, {0.0, 0.4, 1.0}, "keyframe only");
  // The last key stays at 1.0, so the sample at 4.0 can only come from the animation's end time.
  manager->SetEndTime(4.0);
  ASSERT_TRUE(Build({Of(id, track)}));
  ExpectTimes(timeline.documentTimes, {0.0, 0.4, 1.0, 4.0}, "the range end is always reached");
  EXPECT_EQ(bake.duration, 4.0);
  manager->SetEndTime(1.0);
  ASSERT_TRUE(Build({Of(id, track)}, false));
  EXPECT_EQ(bake.keyframeOnly, 0);
  // 1 s at 30 fps gives 30 steps and 31 samples, from the same keys that gave three samples above.
  EXPECT_EQ(timeline.documentTimes.size(), 31u) << "the switch off: the frame grid";
}

TEST_F(SampleTimelineTest, AChainCopyNeedsTheGridAndReachesItsPathTracksDuration) {
  manager->SetEndTime(1.0);
  const ON_UUID source = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* gd1 = manager->GetOrCreateTrack(source, TrackType::GD1Clip);
  gd1->SetDuration(2.5);
  const ON_UUID copy = AddBox(ON_3dPoint(3, 0, 0));
  // The copy has no track of its own. Its link to the motion is the path track's id, and through
  // it the timeline must find the duration of 2.5 s, longer than the end time of 1.0: 2.5 * 30 + 1
  // = 76 samples.
  ExportCandidate c = Of(copy, nullptr);
  c.isGD1ChainCopy = true;
  c.gd1TrackId = gd1->GetTrackId();
  c.gd1Index = 1;
  ASSERT_TRUE(Build({c}));
  EXPECT_TRUE(timeline.animated);
  EXPECT_EQ(bake.keyframeOnly, 0);
  EXPECT_EQ(timeline.documentTimes.size(), 76u);
  EXPECT_NEAR(timeline.documentTimes.back(), 2.5, 1e-12);
}

TEST_F(SampleTimelineTest, TheGridIsAnchoredAtTheStartAndArchiveTimesBeginAtZero) {
  manager->SetEndTime(1.0);
  // Half a second at 30 fps gives 15 steps and 16 samples. Document times run from 0.5 to 1.0,
  // archive times from 0 to 0.5, so the duration is 0.5.
  manager->SetStartTime(0.5);
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.5, ON_3dVector(0, 0, 0), 0.0}, {1.0, ON_3dVector(1, 0, 0), 0.0}});
  doc->SetModelUnitSystem(ON_UnitSystem(ON::LengthUnitSystem::Millimeters));
  const bool was = RhinoApp().CaptureCommandWindowPrint(true);
  ASSERT_TRUE(Build({Of(id, track)}, true, true));
  std::vector<ON_wString> lines;
  RhinoApp().CommandWindowCapturedStrings(lines, true);
  RhinoApp().CaptureCommandWindowPrint(was);
  ASSERT_EQ(timeline.documentTimes.size(), 16u);
  EXPECT_EQ(timeline.documentTimes[0], 0.5);
  EXPECT_NEAR(timeline.documentTimes[1], 0.5 + 1 / 30.0, 1e-12);
  EXPECT_EQ(bake.sampleTimes[0], 0.0);
  EXPECT_NEAR(bake.duration, 0.5, 1e-12);
  EXPECT_EQ(bake.metersPerUnit, 0.001);
  // The captured lines are joined so that a wrong line count prints their text.
  std::wstring all;
  for (const ON_wString& line : lines) all += static_cast<const wchar_t*>(line);
  ASSERT_EQ(lines.size(), 1u) << std::string(all.begin(), all.end());
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(lines[0])), L"[ABC Export] Using 16 sample time point(s).\n");
}

TEST_F(SampleTimelineTest, RatesAndRangesWithoutBoundAreRefusedBeforeAnyTimeIsBuilt) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  // What counts is the number of samples, frame rate times range. A rate of 1e9 over 1 s asks for
  // a billion; a key at 3333 s stretches the range to 3333 * 30 + 1 = 99991, which still passes.
  // The NaN key does not stretch it, so that row ends at 1.0.
  struct Row {
    const char* name;
    double fps;
    double keyTime;
    bool refused;
  } rows[] = {
      {"a billion frames per second", 1e9, 1.0, true},
      {"a key at 1e12 s", 30.0, 1e12, true},
      {"a key at NaN is ignored", 30.0, export_test::kNaN, false},
      {"just inside the bound", 30.0, 3333.0, false},
  };
  for (const Row& row : rows) {
    manager->SetFrameRate(row.fps);
    manager->SetEndTime(1.0);
    AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
    track->SetKeyframes({AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)),
                         AnimationKeyframe(row.keyTime, KeyframeType::Position, ON_3dPoint(1, 0, 0))});
    // A fresh bake for each row, so that zero sample times after a refusal show that the refused
    // call wrote none.
    bake = AbcExportBake();
    EXPECT_EQ(Build({Of(id, track)}), !row.refused) << row.name;
    // The refusal text is kept between rows, so the row after a refused one also checks that a
    // successful Build empties it.
    EXPECT_EQ(refusal.IsEmpty(), !row.refused) << row.name;
    if (row.refused) {
      EXPECT_EQ(bake.sampleTimes.Count(), 0) << row.name << ": the bake is untouched";
      EXPECT_NE(std::wstring(static_cast<const wchar_t*>(refusal)).find(L"[ABC Export]"), std::wstring::npos) << row.name;
    }
  }
}
