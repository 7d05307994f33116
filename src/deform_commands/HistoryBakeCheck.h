#pragma once
// What TMN_RefreshHistoryTransform and TMN_ValidateHistoryBake compute
// before they touch the document: the validation's sample times, the
// comparison of a baked copy's track against its source's sampled poses and
// its verdict, and the small lookups both commands share.
#include <vector>

#include "on_plane.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;

// Rotations within this many degrees count as equal.
inline constexpr double kValidateRotationToleranceDegrees = 0.1;

// 0, then i / fps while within end + 1e-6, then end unless the last grid
// time is within 1e-6 of it; 0 (and end when positive) without a frame rate.
// An end on the frame grid is listed once.
std::vector<double> ValidateSampleTimes(double fps, double end);

// The larger of 1e-6 and the document's absolute tolerance.
double ValidatePositionTolerance(const CRhinoDoc& doc);

// The angle between two rotations in degrees, q and -q alike; a quaternion
// that does not unitize counts as the identity.
double QuaternionAngleDegrees(const ON_Quaternion& q1, const ON_Quaternion& q2);
// The unit rotation taking the world axes onto the orthonormalized plane's.
ON_Quaternion FrameToQuaternion(const ON_Plane& plane);

// The copy's "Tamsorin.HistoryBakeSourceId", blanks trimmed, when it names an id.
bool IsHistoryBakeCopy(const CRhinoObject& object, ON_UUID& sourceId);
// The first clip owned by the track; nil when none.
ON_UUID FindClipOfTrack(AnimationManager& manager, const ON_UUID& trackId);
// Nil ids dropped, sorted by the 16 id bytes, repeats dropped.
void SortUniqueIds(std::vector<ON_UUID>& ids);
// The object's name, else its short description, else its id.
ON_wString HistoryBakeObjectLabel(const CRhinoObject& object);

// One copy's comparison over the sample times.
struct ValidateStats {
  int sampleCount = 0;
  int comparedCount = 0;
  int poseFailureCount = 0;
  int trackFailureCount = 0;
  double maxPosition = 0.0;  // model units
  double maxPositionTime = 0.0;
  double maxRotation = 0.0;  // degrees
  double maxRotationTime = 0.0;

  // Takes one compared sample; a tie keeps the earlier time.
  void Compare(double time, double positionDifference, double rotationDifference);
};

// "OK" only when every sample was compared and stayed within the
// tolerances; a copy that compared nothing (its source gone, poses missing)
// proved nothing and gets "CHECK".
const wchar_t* ValidateVerdict(const ValidateStats& stats, double positionTolerance);

// The rotation difference of one sample: the track's rotation times the
// track's first frame, against the pose's rotation.
double ValidateRotationDifference(const ON_Quaternion& trackRotation, const ON_Quaternion& firstFrame,
                                  const ON_Quaternion& poseRotation);
