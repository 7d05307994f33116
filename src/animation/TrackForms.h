#pragma once
// The fast forms a track derives from its edited form for evaluation, each
// stamped with the generation it was built for and rebuilt when that moved;
// none is ever stored. Internal to AnimationTrack (held in it by value so
// that what a lookup reads lies in the track's own memory).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "animation/TrackArc.h"
#include "animation/TrackSegmentIndex.h"
#include "on_plane.h"
#include "on_point.h"
#include "on_quaternion.h"

namespace trackform {

inline constexpr double kNoTime = std::numeric_limits<double>::infinity();

// The evaluated form of the keyframes: per-type key arrays for
// interpolation, rebuilt from the edited list when keyGeneration moves.
// Beside the plain arrays (which every time outside the keys' interior
// uses) each channel keeps what a time between its first and last key
// needs: a segment index and one record per segment (keys i and i + 1)
// with its search bounds (key times less the pair epsilon), start, inverse
// length (0 for keys closer than the pair epsilon) and interpolation, the
// values already differenced or, for rotations, the slerp arc solved.
// What one evaluation reads comes first, the plain arrays last.
struct VectorSegment {
  double searchStart = 0.0, searchEnd = 0.0;
  double start = 0.0, inverseLength = 0.0;
  ON_3dVector from = ON_3dVector(0, 0, 0), delta = ON_3dVector(0, 0, 0);  // delta = to - from
  int interpolation = 0;
};
struct RotationSegment {
  double searchStart = 0.0, searchEnd = 0.0;
  double start = 0.0, inverseLength = 0.0;
  ON_Quaternion from;
  trackmath::Arc arc;
  int interpolation = 0;
};
struct TrsChannel {
  // Times t with interiorStart < t < interiorEnd lie between the first and
  // last key beyond the pair epsilon (none without two keys).
  double interiorStart = kNoTime, interiorEnd = -kNoTime;
  size_t keyCount = 0;
  trackmath::SegmentIndex index;
  std::vector<VectorSegment> vectorSegments;
  std::vector<RotationSegment> rotationSegments;
  std::vector<double> times;
  std::vector<ON_3dVector> values;       // position or scale
  std::vector<ON_Quaternion> rotations;  // rotation channel
  std::vector<int> interpolations;
};
// Position and rotation keys on the same times, beside scale keys, share
// one search and one record per segment (the channels' own segment records
// stay empty then).
struct JointSegment {
  VectorSegment position;
  RotationSegment rotation;
};
struct TrsCache {
  std::uint64_t generation = ~std::uint64_t(0);
  std::vector<JointSegment> jointSegments;
  TrsChannel position, rotation, scale;
};

// The orthonormal frame with its rotation, rebuilt when frameGeneration moves.
struct FrameCache {
  std::uint64_t generation = ~std::uint64_t(0);
  bool worldAligned = true;  // rotation is exactly the identity
  ON_Quaternion rotation = ON_Quaternion(1, 0, 0, 0);
  ON_Plane frame;
};

// The pose form: what an interior time of a track whose position and
// rotation keys sit on the same times, without scale keys, needs, already
// in world space. It depends on the keys and on the frame, so it carries
// both generations. One 144-byte record per key, in one array, so a lookup
// reads one run of memory: the key's time (the index searches the times
// less the pair epsilon, computed as it reads them) and, for the pair the
// key starts, the interpolations, the inverse length, the solved arc's
// angle (-1 where none was solved), the position and its difference to the
// next key mapped through the frame axes, the key rotation and the arc's
// orthogonal quaternion conjugated by the frame rotation (q -> f*q*conj(f)
// is linear, so the conjugated arc is the arc of the conjugated rotations).
// The last key's record holds its time only.
struct PosePair {
  double start = 0.0;
  double inverseLength = 0.0;
  double theta = -1.0;
  int positionInterpolation = 0, rotationInterpolation = 0;
  ON_3dVector position = ON_3dVector(0, 0, 0), positionDelta = ON_3dVector(0, 0, 0);
  ON_Quaternion rotation = ON_Quaternion(1, 0, 0, 0), ortho = ON_Quaternion(0, 0, 0, 0);
};
static_assert(sizeof(PosePair) == 144);
struct PosePlan {
  std::uint64_t generation = ~std::uint64_t(0);  // the track's poseGeneration it was built for
  // Empty (no time inside) unless the track has the shape above.
  double interiorStart = kNoTime, interiorEnd = -kNoTime;
  std::vector<PosePair> pairs;
  trackmath::SegmentIndex index;
};

// The Position keys sorted by time (equal times in list order), rebuilt
// when keyGeneration moves; the evaluated form of EvaluatePositionOffset.
struct PositionOffsetForm {
  std::uint64_t generation = ~std::uint64_t(0);
  std::vector<double> times;
  std::vector<ON_3dVector> values;
  std::vector<int> interpolations;
};

}  // namespace trackform
