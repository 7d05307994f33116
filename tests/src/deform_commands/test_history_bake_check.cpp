// What the history-bake refresh and validation compute before they touch
// the document: the validation's sample times, rotation differences, the
// copy marker, the id order, and the verdict that says OK only for a copy
// compared at every sample within tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/PoseHelpers.h"
#include "deform_commands/HistoryBakeCheck.h"
#include "rhinoSdk.h"

namespace {

// Tests the calculations behind refreshing and validating baked copies, mostly with tables of
// input and expected result. Sample times decide where poses are compared, rotation and position
// differences feed ValidateStats, and ValidateVerdict turns those totals into a word. Other tests
// cover how a baked copy is recognised by its user string, how ids are ordered, how a track leads
// to its clip, and what a sampling scope restores when it ends.
TEST(HistoryBakeCheck, ValidationTimesListAnEndOnTheGridOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double fps, end;
    size_t count;
    double last;
  } rows[] = {
      {30, 4, 121, 4.0},
      {30, 4.0000005, 121, 4.0},  // within 1e-6 of the grid: the grid time stands for the end
      {30, 4.01, 122, 4.01},
      {24, 1.0 / 3.0, 9, 1.0 / 3.0},
      {0, 4, 2, 4.0},
      {nan, 4, 2, 4.0},
      {30, 0, 1, 0.0},
      {30, nan, 1, 0.0},
  };
  for (const Row& row : rows) {
    const std::vector<double> times = ValidateSampleTimes(row.fps, row.end);
    ASSERT_EQ(times.size(), row.count) << row.fps << " fps, end " << row.end;
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_NEAR(times.back(), row.last, 1e-12) << row.fps << " fps, end " << row.end;
    // Strictly increasing, so an end that falls on the grid may not be listed a second time.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "increasing at " << i;
  }
}

TEST(HistoryBakeCheck, RotationDifferencesIgnoreSignAndLength) {
  // The cosine and sine of 45 degrees: a quaternion holds half the angle, so this pair describes a
  // turn of 90.
  const double s = std::sqrt(0.5);
  const ON_Quaternion identity(1, 0, 0, 0), quarterZ(s, 0, 0, s);
  struct Row {
    const char* what;
    ON_Quaternion a, b;
    double degrees;
  } rows[] = {
      {"a quarter turn", identity, quarterZ, 90.0},
      {"q and -q", quarterZ, ON_Quaternion(-s, 0, 0, -s), 0.0},
      {"a scaled quaternion", ON_Quaternion(3, 0, 0, 0), quarterZ, 90.0},
      {"zero counts as identity", ON_Quaternion(0, 0, 0, 0), quarterZ, 90.0},
  };
  for (const Row& row : rows) EXPECT_NEAR(QuaternionAngleDegrees(row.a, row.b), row.degrees, 1e-9) << row.what;

  // X goes to Y and Y to -X, which is a quarter turn about Z. The plane's zaxis can stay, as the
  // new axes still have Z as their cross product.
  ON_Plane turned = ON_Plane::World_xy;
  turned.xaxis = ON_3dVector(0, 1, 0);
  turned.yaxis = ON_3dVector(-1, 0, 0);
  EXPECT_NEAR(QuaternionAngleDegrees(FrameToQuaternion(turned), quarterZ), 0.0, 1e-9);
  // The track's relative rotation after the first frame gives the pose's.
  EXPECT_NEAR(ValidateRotationDifference(quarterZ, quarterZ, ON_Quaternion(0, 0, 0, 1)), 0.0, 1e-9);
}

TEST(HistoryBakeCheck, OnlyAnIdInTheSourceKeyMarksABakedCopy) {
  CRhinoDoc doc;
  const ON_UUID source = ON_CreateUuid();
  struct Row {
    const wchar_t* text;  // null: no key
    bool copy;
  } rows[] = {
      {nullptr, false},
      {L"", false},
      {L"not an id", false},
      {L"00000000-0000-0000-0000-000000000000", false},
      {L"  {id}\t", true},
  };
  for (const Row& row : rows) {
    ON_3dmObjectAttributes attributes;
    ON_wString text = row.text ? row.text : L"";
    // Puts the real id in place of the letters "id". This also happens in "not an id", which then
    // holds words followed by a valid id and must still be refused.
    text.Replace(L"id", ON_UuidToString(source).Array());
    if (row.text) attributes.SetUserString(L"Tamsorin.HistoryBakeSourceId", text.Array());
    const CRhinoObject* object = doc.AddPointObject({0, 0, 0}, &attributes);
    // Starts as a random id, so the nil expected for objects that are not copies has to be written
    // by the call.
    ON_UUID found = ON_CreateUuid();
    EXPECT_EQ(IsHistoryBakeCopy(*object, found), row.copy) << (row.text ? "key present" : "no key");
    EXPECT_EQ(found, row.copy ? source : ON_nil_uuid);
  }
}

TEST(HistoryBakeCheck, IdsAreSortedByTheirBytesWithoutNilOrRepeats) {
  const ON_UUID a = ON_UuidFromString(L"01000000-0000-0000-0000-000000000000");
  const ON_UUID b = ON_UuidFromString(L"00000000-0000-0000-0000-000000000001");  // its first byte is lower
  const ON_UUID c = ON_UuidFromString(L"02000000-0000-0000-0000-000000000000");
  // Six entries shrink to three: the nil id goes, and a and c, listed twice, are kept once.
  std::vector<ON_UUID> ids{c, ON_nil_uuid, a, c, b, a};
  SortUniqueIds(ids);
  EXPECT_EQ(ids, (std::vector<ON_UUID>{b, a, c}));
}

TEST(HistoryBakeCheck, TheVerdictIsOKOnlyWhenEverySampleWasComparedWithinTolerance) {
  const double tolerance = 0.01;
  // Fills the totals directly instead of through Compare, so a row can hold combinations such as
  // 120 poses compared out of 121.
  auto stats = [](int samples, int compared, double position, double rotation) {
    ValidateStats s;
    s.sampleCount = samples;
    s.comparedCount = compared;
    s.maxPosition = position;
    s.maxRotation = rotation;
    return s;
  };
  struct Row {
    const char* what;
    ValidateStats stats;
    const wchar_t* verdict;
  } rows[] = {
      {"every sample within", stats(121, 121, 0.005, 0.05), L"OK"},
      {"at the tolerances", stats(121, 121, tolerance, kValidateRotationToleranceDegrees), L"OK"},
      {"a source gone: nothing compared", stats(121, 0, 0, 0), L"CHECK"},
      {"one pose missing", stats(121, 120, 0, 0), L"CHECK"},
      {"no samples", stats(0, 0, 0, 0), L"CHECK"},
      {"moved too far", stats(121, 121, 0.02, 0), L"CHECK"},
      {"turned too far", stats(121, 121, 0, 0.2), L"CHECK"},
  };
  for (const Row& row : rows) EXPECT_STREQ(ValidateVerdict(row.stats, tolerance), row.verdict) << row.what;
}

TEST(HistoryBakeCheck, TheLargestDifferenceKeepsItsEarliestTime) {
  ValidateStats stats;
  // The arguments are time, position difference and rotation difference. Position peaks at 0.2 at
  // time 0.5 and ties at 1.0; rotation peaks at 3.0 at time 1.0 and ties at 1.5. A tie must not
  // move the recorded time.
  stats.Compare(0.5, 0.2, 1.0);
  stats.Compare(1.0, 0.2, 3.0);
  stats.Compare(1.5, 0.1, 3.0);
  EXPECT_EQ(stats.comparedCount, 3);
  EXPECT_EQ(stats.maxPositionTime, 0.5);
  EXPECT_EQ(stats.maxRotation, 3.0);
  EXPECT_EQ(stats.maxRotationTime, 1.0);
}

TEST(HistoryBakeCheck, PositionToleranceHasAFloor) {
  CRhinoDoc doc;
  doc.SetAbsoluteTolerance(0.01);
  EXPECT_EQ(ValidatePositionTolerance(doc), 0.01);
  // A document tolerance of 1e-9 is raised to 1e-6, while 0.01 above is used unchanged.
  doc.SetAbsoluteTolerance(1e-9);
  EXPECT_EQ(ValidatePositionTolerance(doc), 1e-6);
}

TEST(HistoryBakeCheck, AClipIsFoundByItsOwnerTrack) {
  AnimationManager manager;
  AnimationTrack* first = manager.GetOrCreateTrack(ON_CreateUuid(), TrackType::QuaternionKey);
  AnimationTrack* second = manager.GetOrCreateTrack(ON_CreateUuid(), TrackType::QuaternionKey);
  ASSERT_TRUE(first && second);
  ON_UUID clip = ON_nil_uuid;
  // Just the second track is given a clip by hand, yet the loop expects one for the first as well.
  // It compares owners rather than ids, so any clip owned by the right track will do.
  ASSERT_TRUE(manager.CreateClip(clip, AnimationClip::KeyframeSegment, second->GetTrackId()));
  for (const AnimationTrack* track : {first, second}) {
    const ON_UUID found = FindClipOfTrack(manager, track->GetTrackId());
    ASSERT_FALSE(ON_UuidIsNil(found));
    const AnimationClip* owned = manager.FindClip(found);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->ownerTrackId, track->GetTrackId());
  }
  EXPECT_EQ(FindClipOfTrack(manager, ON_nil_uuid), ON_nil_uuid);
}

TEST(HistoryBakeCheck, TheCheckScopePutsTimeAndVerboseBackButLeavesTheBakeFlag) {
  AnimationManager manager;
  manager.Seek(1.5);
  manager.SetVerbose(true);
  manager.SetBakeScopeFlag(false);
  {
    // With false as second argument the scope leaves the bake flag alone, so the value set inside
    // the block must outlive it. Time and verbose are still put back.
    PlaybackSamplingScope scope(&manager, false);
    EXPECT_FALSE(manager.IsVerbose());
    EXPECT_TRUE(scope.Seek(3.0));
    manager.SetBakeScopeFlag(true);
  }
  EXPECT_EQ(manager.GetCurrentTime(), 1.5);
  EXPECT_TRUE(manager.IsVerbose());
  EXPECT_TRUE(manager.GetBakeScopeFlag());
}

}  // namespace
