#include "export/ExportPathFollow.h"

#include <cmath>

#include "animation/AnimationTrack.h"
#include "common/TransformMath.h"
#include "export/ExportReferenceMeshes.h"
#include "rh_app.h"

ON_Quaternion QuaternionFromPlane(const ON_Plane& plane) {
  // Shepperd's method on the matrix whose columns are the plane's axes: the
  // frame quaternion the tracks use, so that export and playback agree.
  return FrameRotationQuaternion(plane);
}

namespace {

// A frame turning this far between two samples counts as a flip; the angle
// read back from a quaternion loses a few bits, so exactly 120 degrees may
// arrive as 119.99999999999999.
constexpr double kPathJumpDegrees = 120.0;
constexpr double kPathJumpRounding = 1e-9;
// A transform whose determinant lies below this mirrors.
constexpr double kMirrorDeterminant = -1e-5;

ON_wString PathVectorText(const ON_3dVector& v) {
  ON_wString text;
  if (v.IsValid())
    text.Format(L"(%.6f,%.6f,%.6f)", v.x, v.y, v.z);
  else
    text = L"(invalid)";
  return text;
}

// The plane's axes turned by the rotation, each unit; false when one is not valid.
bool TurnedAxes(const ON_Quaternion& rotation, const ON_Plane& frame, ON_3dVector axes[3]) {
  const ON_3dVector* source[3] = {&frame.xaxis, &frame.yaxis, &frame.zaxis};
  bool valid = true;
  for (int k = 0; k < 3; ++k) {
    axes[k] = rotation.Rotate(*source[k]);
    axes[k].Unitize();
    valid = valid && axes[k].IsValid();
  }
  return valid;
}

}  // namespace

bool LogPathFrameFlip(bool enabled, const ON_UUID& sourceId, const wchar_t* name, const ON_UUID& trackId, int index,
                      double time, double shift, const ON_Plane& frame, const ON_Quaternion& rotation,
                      const ON_Quaternion* previous, const ON_Xform& transform, bool edge) {
  if (!enabled) return false;
  ON_Quaternion current = rotation;
  if (!current.IsValid() || !current.Unitize()) return false;

  ON_Quaternion prior;
  bool hasPrior = false;
  if (previous) {
    prior = *previous;
    hasPrior = prior.IsValid() && prior.Unitize();
  }
  double angle = 0.0;
  ON_3dVector axis = ON_3dVector::ZeroVector;
  if (hasPrior) {
    ON_Quaternion delta = current * prior.Conjugate();
    // q and -q are the same frame: measure the shorter turn, so that a
    // rotation handed back with the other sign is not reported as a jump.
    if (delta.a < 0.0) delta = -1.0 * delta;
    if (delta.Unitize() && delta.GetRotation(angle, axis)) angle = std::fabs(angle * 180.0 / ON_PI);
  }
  const double(*m)[4] = transform.m_xform;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  const bool mirrored = std::isfinite(det) && det < kMirrorDeterminant;
  const bool jumped = hasPrior && std::isfinite(angle) && angle >= kPathJumpDegrees - kPathJumpRounding;
  if (!edge && !mirrored && !jumped) return false;

  RhinoApp().Print(
      L"[ABC Export][GD1][Flip] id=%ls name=%ls track=%ls idx=%d t=%.3f shift=%.3f deltaDeg=%.2f det=%.6f deltaAxis=%ls\n",
      static_cast<const wchar_t*>(ON_UuidToString(sourceId)), name ? name : L"",
      static_cast<const wchar_t*>(ON_UuidToString(trackId)), index, time, shift, angle, det,
      static_cast<const wchar_t*>(PathVectorText(axis)));
  ON_3dVector cur[3];
  const bool curValid = TurnedAxes(current, frame, cur);
  if (curValid)
    RhinoApp().Print(
        L"[ABC Export][GD1][Flip]   curX=%ls curY=%ls curZ=%ls\n", static_cast<const wchar_t*>(PathVectorText(cur[0])),
        static_cast<const wchar_t*>(PathVectorText(cur[1])), static_cast<const wchar_t*>(PathVectorText(cur[2])));
  ON_3dVector prev[3];
  if (hasPrior && TurnedAxes(prior, frame, prev)) {
    double dots[3] = {0.0, 0.0, 0.0};
    if (curValid)
      for (int k = 0; k < 3; ++k) dots[k] = prev[k] * cur[k];
    RhinoApp().Print(L"[ABC Export][GD1][Flip]   prevX=%ls prevY=%ls prevZ=%ls dotX=%.3f dotY=%.3f dotZ=%.3f\n",
                     static_cast<const wchar_t*>(PathVectorText(prev[0])),
                     static_cast<const wchar_t*>(PathVectorText(prev[1])),
                     static_cast<const wchar_t*>(PathVectorText(prev[2])), dots[0], dots[1], dots[2]);
  }
  return true;
}

bool PathFollowStep(const AnimationTrack& track, const TrackContext& context, double shift, const ON_3dPoint& pivot,
                    double time, int sampleIndex, int sampleCount, RecordWorkState& work, const PathFollowLabel& label,
                    bool flipDebug, PathFollowResult& result) {
  ON_Quaternion hint;
  const ON_Quaternion* hintPointer = nullptr;
  if (work.hasPreviousPathRotation) {
    hint = work.previousPathRotation;
    if (hint.Unitize())
      hintPointer = &hint;
    else
      work.hasPreviousPathRotation = false;
  }
  ON_Xform w = ON_Xform::IdentityTransformation;
  ON_3dVector t = ON_3dVector::ZeroVector;
  ON_Quaternion r = ON_Quaternion::Identity;
  if (!track.EvaluatePathTransform(context, time, shift, w, pivot, &t, &r, hintPointer) || !w.IsValid()) return false;
  result.transform = w;
  result.translation = t;
  result.rotation = UnitOrIdentity(r);

  const ON_Plane frame = track.GetOrthonormalFrame();
  ON_Quaternion world = FrameRotationToWorld(frame, result.rotation);
  if (world.Unitize()) {
    const bool edge = sampleIndex == 0 || sampleIndex + 1 == sampleCount;
    LogPathFrameFlip(flipDebug, label.sourceId, label.name, track.GetTrackId(), label.index, time, shift, frame, world,
                     hintPointer, w, edge);
    work.previousPathRotation = world;
    work.hasPreviousPathRotation = true;
  } else {
    work.previousPathRotation = ON_Quaternion::Identity;
    work.hasPreviousPathRotation = false;
  }
  return true;
}
