// Taking an object's base-point frame into its rotation-clip track.
#include "animation/AnimationTrack.h"

void AnimationTrack::SyncXZ1Frame(const XYZFrame& frame) {
  if (GetKind() != TrackType::XZ1Clip) return;
  XYZFrame copy = frame;
  if (copy.hasFrame && !copy.frame.IsValid()) copy.hasFrame = false;
  if (copy.hasPoint && copy.point.IsValid() && copy.hasFrame) {
    copy.frame.origin = copy.point;
    // ON_Plane stores its equation beside its origin, so moving the origin onto the base point
    // would otherwise leave the equation of the old plane behind.
    copy.frame.UpdateEquation();
  }
  BindXYZFrame(copy);
  if (GetRotationAxisSpace() == 1) RebuildRotationKeys();
}
