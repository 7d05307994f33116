// The evaluation's per-kind hooks. Rows are in stored-id order (checked
// below), the same order as the track kinds' table.
#include "evaluation/TrackApplyTable.h"

#include "animation/TrackKindTable.h"
#include "evaluation/ControllerRoad.h"
#include "evaluation/PositionGroupDrive.h"
#include "evaluation/TrackApplication.h"

namespace {
// Offsets move the object by the position group drive, which needs a live object.
bool DriveOffsets(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                  const CRhinoObject* object, double t, bool forceAbsolute, const AppliedPoseMap::Found&) {
  return object && GroupDrivePositionTrack(manager, doc, objectId, track, *object, t, forceAbsolute);
}

constexpr TrackApplyHooks kControllerOnly{-1, nullptr, nullptr, DriveController, nullptr};

// clang-format off
constexpr TrackApplyHooks kRows[] = {
    // kind,                       hand-off,                       frame sync,            drive,           after drive
    {TrackType::XZ1Clip,          nullptr,                        SyncRotationClipFrame, DriveController, nullptr},
    {TrackType::Keyframe,         nullptr,                        nullptr,               DriveController, nullptr},
    {TrackType::QuaternionKey,    nullptr,                        nullptr,               DriveController, nullptr},
    {TrackType::HistoryTransform, nullptr,                        nullptr,               DriveController, nullptr},
    {TrackType::BZ1Position,      nullptr,                        nullptr,               DriveOffsets,    nullptr},
    {TrackType::GD1Clip,          nullptr,                        nullptr,               DriveController, PlaceOrbitChain},
    {TrackType::GravitySim,       nullptr,                        nullptr,               DriveController, nullptr},
    {TrackType::YD1Position,      nullptr,                        nullptr,               DriveOffsets,    nullptr},
    {TrackType::GD2Clip,          HandOffPathDeformationToProxy,  nullptr,               DriveController, nullptr},
    {TrackType::Curl,             nullptr,                        nullptr,               DriveController, nullptr},
};
// clang-format on

static_assert(OneRowPerKindInStoredOrder(kRows), "one row per track kind, in stored-id order");
constexpr int kRowCount = kTrackTypeCount;
}  // namespace

const TrackApplyHooks& ApplyHooksOf(int kind) {
  return (kind >= 0 && kind < kRowCount) ? kRows[kind] : kControllerOnly;
}
