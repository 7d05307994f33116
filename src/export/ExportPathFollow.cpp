#include "export/ExportPathFollow.h"

#include "export/ExportReferenceMeshes.h"

ON_Quaternion QuaternionFromPlane(const ON_Plane&) { return ON_Quaternion::Identity; }

bool PathFollowStep(const AnimationTrack&, const TrackContext&, double, const ON_3dPoint&, double, int, int, RecordWorkState&,
                    const PathFollowLabel&, bool, PathFollowResult&) {
  return false;
}

bool LogPathFrameFlip(bool, const ON_UUID&, const wchar_t*, const ON_UUID&, int, double, double, const ON_Plane&, const ON_Quaternion&,
                      const ON_Quaternion*, const ON_Xform&, bool) {
  return false;
}
