#include "export/ExportStartPose.h"

bool HasOwnMotionTrack(const AnimationManager&, const ON_UUID&) { return false; }
void ResetSceneForExport(AnimationManager&) {}
BZ1GroupDriverMap FindBZ1GroupDrivers(const ExportCollectionContext&, const ExportCollection&) { return {}; }
BZ1BaselinePivotMap ComputeBZ1GroupBaselines(const ExportCollectionContext&, const ExportCollection&,
                                             const BZ1GroupDriverMap&, const CallPoseMap&, double) {
  return {};
}
void SeekToStartPose(const ExportCollectionContext&, double) {}
