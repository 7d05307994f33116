// The evaluation's per-kind hooks agree with the track kinds' table: an
// offset kind, which the pass's apply step leaves to the position step, must
// not be driven as a controller, and every other kind must be.
#include <gtest/gtest.h>

#include "animation/TrackKindTable.h"
#include "evaluation/ControllerRoad.h"
#include "evaluation/TrackApplyTable.h"

namespace {

TEST(TrackApplyTable, EveryKindHasItsHooksAndOffsetsDriveByTheirOwnStep) {
  for (const TrackKindRow& row : TrackKindRows()) {
    SCOPED_TRACE(testing::Message() << "kind " << row.kind);
    const TrackApplyHooks& hooks = ApplyHooksOf(row.kind);
    EXPECT_EQ(row.kind, hooks.kind);
    ASSERT_NE(nullptr, hooks.drive);
    EXPECT_EQ(!row.positionOffset, hooks.drive == &DriveController);
  }
}

TEST(TrackApplyTable, AnUnknownKindDrivesAsAControllerWithNoOtherStep) {
  for (const int kind : {-1, kTrackTypeCount, 1000}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    const TrackApplyHooks& hooks = ApplyHooksOf(kind);
    EXPECT_EQ(&DriveController, hooks.drive);
    EXPECT_EQ(nullptr, hooks.handOff);
    EXPECT_EQ(nullptr, hooks.syncFrame);
    EXPECT_EQ(nullptr, hooks.afterDrive);
  }
}

}  // namespace
