// The track kinds' table: the names every kind prints, and the rules a row
// must keep for the code that walks the table to stay right.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "animation/TrackKindTable.h"

namespace {

TEST(TrackKindTable, EveryKindPrintsItsNames) {
  struct Case {
    int kind;
    const wchar_t* name;
    const wchar_t* logName;
  };
  const Case cases[] = {
      {TrackType::XZ1Clip, L"XZ1Clip", L"XZ1Clip"},
      {TrackType::Keyframe, L"Keyframe", L"Keyframe"},
      {TrackType::QuaternionKey, L"QuaternionKey", L"Quaternion"},
      {TrackType::HistoryTransform, L"HistoryTransform", L"History"},
      {TrackType::BZ1Position, L"BZ1Position", L"BZ1"},
      {TrackType::GD1Clip, L"GD1Clip", L"GD1Clip"},
      {TrackType::GravitySim, L"GravitySim", L"Gravity"},
      {TrackType::YD1Position, L"YD1Position", L"YD1"},
      {TrackType::GD2Clip, L"GD2Clip", L"GD2Clip"},
      {TrackType::Curl, L"Curl", L"Curl"},
      {-1, L"Unknown", L"Unknown"},
      {kTrackTypeCount, L"Unknown", L"Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    EXPECT_STREQ(c.name, TrackTypeName(c.kind));
    EXPECT_STREQ(c.logName, TrackKindLogName(c.kind));
  }
  // Every row of the table is among the cases: a new kind states its names here.
  for (const TrackKindRow& row : TrackKindRows())
    EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.kind == row.kind; }))
        << "kind " << row.kind << " (" << row.name << ") has no case in this test: add the names it prints";
  EXPECT_EQ(nullptr, FindTrackKind(-1));
  EXPECT_EQ(nullptr, FindTrackKind(kTrackTypeCount));
}

TEST(TrackKindTable, RowsKeepTheRulesTheirReadersRelyOn) {
  std::set<int> dumpRanks;
  for (const TrackKindRow& row : TrackKindRows()) {
    SCOPED_TRACE(testing::Message() << "kind " << row.kind);
    // An offset kind is driven by the position step, never as a controller.
    EXPECT_FALSE(row.positionOffset && row.controller);
    // Quaternion key times come only from a kind that has quaternion keys.
    if (row.keyTimes == TrackKeyTimes::QuaternionKeys) EXPECT_TRUE(row.quaternionKeys);
    // A history kind plays quaternion keys sampled from history.
    if (row.historyDriven) EXPECT_TRUE(row.quaternionKeys);
    // The localized texts are looked up by key with their English beside it.
    EXPECT_EQ(row.spanLabelKey == nullptr, row.spanLabel == nullptr);
    EXPECT_EQ(row.roleKey == nullptr, row.role == nullptr);
    EXPECT_NE(nullptr, row.templateName);
    // The key dump lists each kind once.
    if (row.dumpRank >= 0) EXPECT_TRUE(dumpRanks.insert(row.dumpRank).second);
    // Only a kind that may drive its group resets the scrub while it does.
    if (row.scrubReset == TrackScrubReset::WhileDrivingGroup) EXPECT_TRUE(row.groupDriver);
    // Baked Position keys are keys a kind's keyframes hold.
    if (row.bakedOffsets == TrackBakedOffsets::WithPositionKeys) EXPECT_EQ(TrackKeyTimes::Keyframes, row.keyTimes);
  }
}

}  // namespace
