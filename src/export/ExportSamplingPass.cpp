#include "export/ExportSamplingPass.h"

#include "common/XYZFrame.h"
#include "export/ExportReferenceMeshes.h"
#include "export/abc/AbcSampleRecords.h"

SamplingMode ChooseSamplingMode(const SamplingPassInput&, const AbcExportBake&, const std::vector<RecordWorkState>&) {
  return SamplingMode::Seek;
}
bool RunSamplingPass(SamplingPassInput&, AbcExportBake&, std::vector<RecordWorkState>&, ON_wString&) { return true; }

bool EvaluateBZ1Translation(const AnimationTrack&, double, const ON_3dPoint&, ON_Xform& transform, ON_3dVector*) {
  transform = ON_Xform::IdentityTransformation;
  return false;
}
bool EvaluateBZ1LocalOffset(const AnimationTrack&, double, ON_3dVector& offset) {
  offset = ON_3dVector::ZeroVector;
  return false;
}
bool IsWithinSpeedCurveSpan(const AnimationTrack&, double) { return false; }
ON_3dVector FrameLocalToWorld(const ON_3dVector& offset, const ON_Plane&) { return offset; }

ON_Plane PlaneFromXYZFrame(const XYZFrame& frame) { return frame.frame; }
void OrthonormalizePlane(ON_Plane&) {}
bool CurrentFrameOrBoxCenter(const CRhinoObject*, XYZFrame&) { return false; }
double ExtentRatio(double, double) { return 1.0; }
ON_Xform RelativeFrameMap(const ON_Plane&, const ON_Plane&, const ON_3dVector&) { return ON_Xform::IdentityTransformation; }
FrameRelation RelateFrames(const XYZFrame&, const XYZFrame&, const ON_3dPoint&, bool) { return {}; }
ON_Xform LinearPartOf(const ON_Xform& transform) { return transform; }
