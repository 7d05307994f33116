/*
 * Turns a frame rate and an end time into sample times, and the differences found at them into a
 * verdict. For each compared sample ValidateRotationDifference gives the degrees and
 * ValidateStats::Compare keeps the largest values; ValidateVerdict is asked after the last one.
 * The caller raises sampleCount while Compare raises comparedCount, which is how a missed sample
 * shows in the verdict.
 */
#include "deform_commands/HistoryBakeCheck.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimPool.h"
#include "animation/AnimationManager.h"
#include "common/TransformMath.h"
#include "deform_commands/HistoryBakeShared.h"
#include "evaluation/PoseHelpers.h"
#include "rhinoSdk.h"

namespace {

constexpr double kValidateTimeEpsilon = 2.3283064365386963e-10;
// Grid times within this of the end (or beyond it by this) are the end.
constexpr double kValidateEndSlack = 1e-6;
constexpr double kValidatePositionFloor = 1e-6;
constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace

std::vector<double> ValidateSampleTimes(double fps, double end) {
  std::vector<double> times{0.0};
  if (!(fps > kValidateTimeEpsilon) || !(end > kValidateTimeEpsilon)) {
    if (end > kValidateTimeEpsilon && std::isfinite(end)) times.push_back(end);
    return times;
  }
  // Callers check the count first (CountBakeSampleTimes); a runaway rate or
  // range still ends at the bake limit.
  const double step = 1.0 / fps;
  // Multiplying i by the step keeps rounding from building up as it would in a running sum. A rate
  // of 2 and an end of 1.2 give 0, 0.5 and 1.0 here, and 1.2 is added below.
  for (int i = 1; i <= static_cast<int>(kMaxBakeSampleCount); ++i) {
    const double t = i * step;
    if (!(t <= end + kValidateEndSlack)) break;
    times.push_back(t);
  }
  if (std::fabs(end - times.back()) > kValidateEndSlack && std::isfinite(end)) times.push_back(end);
  return times;
}

double ValidatePositionTolerance(const CRhinoDoc& doc) {
  return std::max(kValidatePositionFloor, doc.AbsoluteTolerance());
}

double QuaternionAngleDegrees(const ON_Quaternion& q1, const ON_Quaternion& q2) {
  return QuaternionAngleBetween(UnitOrIdentity(q1), UnitOrIdentity(q2)) * kDegreesPerRadian;
}

ON_Quaternion FrameToQuaternion(const ON_Plane& plane) { return QuaternionFromFrame(plane); }

bool IsHistoryBakeCopy(const CRhinoObject& object, ON_UUID& sourceId) {
  // Cleared first, so the id is nil whenever the result is false.
  sourceId = ON_nil_uuid;
  ON_wString text;
  if (!object.Attributes().GetUserString(L"Tamsorin.HistoryBakeSourceId", text)) return false;
  text.TrimLeft();
  text.TrimRight();
  if (text.IsEmpty()) return false;
  sourceId = ON_UuidFromString(text.Array());
  return !ON_UuidIsNil(sourceId);
}

ON_UUID FindClipOfTrack(AnimationManager& manager, const ON_UUID& trackId) {
  // Otherwise a nil id would match a clip whose owner is nil.
  if (ON_UuidIsNil(trackId)) return ON_nil_uuid;
  for (const AnimationClip& clip : manager.GetAllClips())
    if (clip.ownerTrackId == trackId) return clip.clipId;
  return ON_nil_uuid;
}

void SortUniqueIds(std::vector<ON_UUID>& ids) {
  ids.erase(std::remove_if(ids.begin(), ids.end(), [](const ON_UUID& id) { return ON_UuidIsNil(id); }), ids.end());
  // unique drops only neighbours, so equal ids must be sorted together first.
  std::sort(ids.begin(), ids.end(), ON_UuidByteLess());
  ids.erase(std::unique(ids.begin(), ids.end(), [](const ON_UUID& a, const ON_UUID& b) { return a == b; }), ids.end());
}

ON_wString HistoryBakeObjectLabel(const CRhinoObject& object) {
  ON_wString label = object.Attributes().m_name;
  if (label.IsEmpty()) label = object.ShortDescription(false);
  if (label.IsEmpty()) label = ON_UuidToString(object.Id());
  return label;
}

// Differences of 0.2, 0.5, 0.5 at times 1, 2, 3 keep 0.5 at time 2. Position and rotation peak
// independently.
void ValidateStats::Compare(double time, double positionDifference, double rotationDifference) {
  ++comparedCount;
  if (positionDifference > maxPosition) {
    maxPosition = positionDifference;
    maxPositionTime = time;
  }
  if (rotationDifference > maxRotation) {
    maxRotation = rotationDifference;
    maxRotationTime = time;
  }
}

const wchar_t* ValidateVerdict(const ValidateStats& stats, double positionTolerance) {
  // Comparing 59 of 60 samples gives CHECK even when the differences are 0.
  const bool everySample = stats.sampleCount > 0 && stats.comparedCount == stats.sampleCount;
  const bool within = stats.maxPosition <= positionTolerance && stats.maxRotation <= kValidateRotationToleranceDegrees;
  return everySample && within ? L"OK" : L"CHECK";
}

double ValidateRotationDifference(const ON_Quaternion& trackRotation, const ON_Quaternion& firstFrame,
                                  const ON_Quaternion& poseRotation) {
  // The track's rotation counts from its first frame, so that frame is the right factor, applied
  // first; an identity track rotation leaves the first frame itself.
  const ON_Quaternion r = UnitOrIdentity(UnitOrIdentity(trackRotation) * firstFrame);
  return QuaternionAngleDegrees(r, poseRotation);
}
