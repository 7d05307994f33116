#pragma once
// The kinematic constraint records: one per kind, each a plain value that
// names the objects it ties together and holds the bind data computed from
// their poses when it was added or rebound. A document's records live in
// its KinematicConstraintState, one list per kind in insertion order, with
// the apply cache (derived, never archived) beside them.
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/SortedIdMap.h"
#include "on_point.h"
#include "on_uuid.h"
#include "on_xform.h"

// The number every list, the panel and the commands exchange for a kind.
enum class KinematicConstraintType : int {
  Follow = 0,
  Attach = 1,
  Look = 2,
  Piston = 3,
  Hinge = 4,
  Slider = 5,
  Distance = 6,
  PlanarIK = 7,
  IKChain = 8,
  Screw = 9,
  Link2Pin = 10,
  Rivet = 11,
  Fixed = 12,
  Rail = 13,
  PinJoint = 14,
};
// Every kind's table has this many rows (the last kind's number + 1).
constexpr int kKinematicConstraintTypeCount = static_cast<int>(KinematicConstraintType::PinJoint) + 1;

// Ids in maps and sets are ordered by their sixteen bytes, unsigned, first
// byte first; every loop over such a map runs in that order.
using PoseMap = std::map<ON_UUID, ON_Xform, ON_UuidByteLess>;
// Poses by object id in one sorted array, in the same order: what a pass
// fills in id order and then walks (its input poses, its deltas, the cache).
using SortedPoseMap = SortedIdMap<ON_Xform>;

struct FollowConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Follow;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID driverId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  // The follower's origin minus the driver's at bind, on the driver's orthonormal axes.
  ON_3dVector offset = ON_3dVector(0, 0, 0);
  bool followRotation = false;
};

struct AttachConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Attach;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID driverId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  // The follower's pose local to the driver at bind.
  ON_Xform localPose = ON_Xform::IdentityTransformation;
};

struct LookConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Look;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID targetId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  int lookAxis = 0;  // 0 +X, 1 +Y, 2 +Z
  bool lockUp = false;
  ON_UUID upObjectId = ON_nil_uuid;
  bool useAimPoint = false;
  ON_3dPoint aimPoint = ON_3dPoint::UnsetPoint;  // local to the follower
  ON_3dPoint targetPoint = ON_3dPoint(0, 0, 0);  // local to the target; unset means its origin
  // Run-time only: the follower's up axes captured at bind and after a load.
  bool upCaptured = true;
  ON_3dVector upHint = ON_3dVector::UnsetVector;
  ON_3dVector upHintSecondary = ON_3dVector::UnsetVector;
};

struct PistonConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Piston;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID driverId = ON_nil_uuid;    // the crank
  ON_UUID followerId = ON_nil_uuid;  // the piston
  ON_3dVector crankPinLocal = ON_3dVector(1, 0, 0);
  ON_3dPoint slideOrigin = ON_3dPoint(0, 0, 0);
  ON_3dVector slideAxis = ON_3dVector(0, 0, 1);
  double crankRadius = 1.0;
  double rodLength = 10.0;
  // The slide the bind left (the piston's place then, 0); every evaluation
  // picks the root nearer to it and none writes it.
  bool hasLastSlide = false;
  double lastSlide = 0.0;
};

struct HingeConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Hinge;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID driverId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  ON_3dVector refAxis = ON_3dVector(1, 0, 0);
  ON_3dVector axis = ON_3dVector(0, 0, 1);
  ON_Xform followerBindPose = ON_Xform::IdentityTransformation;
  bool invert = false;
  double angleOffset = 0.0;  // radians
  bool limitEnabled = false;
  double minAngle = -3.141592653589793;
  double maxAngle = 3.141592653589793;
};

struct SliderConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Slider;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID driverId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  ON_3dPoint driverBindOrigin = ON_3dPoint(0, 0, 0);
  ON_3dPoint followerBindOrigin = ON_3dPoint(0, 0, 0);
  ON_3dVector axis = ON_3dVector(1, 0, 0);
  ON_3dVector followerAxisX = ON_3dVector(1, 0, 0);
  ON_3dVector followerAxisY = ON_3dVector(0, 1, 0);
  ON_3dVector followerAxisZ = ON_3dVector(0, 0, 1);
  bool invert = false;
  double offset = 0.0;
  bool limitEnabled = false;
  double minOffset = -1e300;
  double maxOffset = 1e300;
};

struct ScrewConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Screw;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID driverId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  ON_3dVector refAxis = ON_3dVector(1, 0, 0);
  ON_3dVector axis = ON_3dVector(0, 0, 1);
  ON_3dPoint followerBindOrigin = ON_3dPoint(0, 0, 0);
  ON_3dVector followerAxisX = ON_3dVector(1, 0, 0);
  ON_3dVector followerAxisY = ON_3dVector(0, 1, 0);
  ON_3dVector followerAxisZ = ON_3dVector(0, 0, 1);
  bool invert = false;
  double pitch = 1.0;  // travel per full turn of the driver
  double offset = 0.0;
  bool limitEnabled = false;
  double minTravel = -1e300;
  double maxTravel = 1e300;
  // The driver's angle over whole turns: for a driver its own track turns,
  // its angle at time 0, set by the first pass after the bind; for any
  // other, the angle the user's turns by hand left.
  bool hasLastAngle = false;
  double lastAngle = 0.0;
};

struct Link2PinConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Link2Pin;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID rodId = ON_nil_uuid;
  ON_UUID sharedPinId = ON_nil_uuid;
  ON_UUID endPinId = ON_nil_uuid;
  ON_3dVector axis = ON_3dVector(0, 0, 1);
  double pinDistance = 1.0;
  ON_Xform rodLocalPose = ON_Xform::IdentityTransformation;  // in the pin frame
};

struct DistanceConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Distance;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID driverId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  double distance = 1.0;
  ON_3dVector direction = ON_3dVector(1, 0, 0);  // used when the origins coincide
};

struct FixedConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Fixed;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID objectId = ON_nil_uuid;
  ON_Xform pose = ON_Xform::IdentityTransformation;
};

struct RivetConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Rivet;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID anchorId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  ON_3dPoint pinPoint = ON_3dPoint(0, 0, 0);   // local to the follower
  ON_3dVector pinAxis = ON_3dVector(0, 0, 1);  // local to the follower
  ON_3dPoint refPoint = ON_3dPoint::UnsetPoint;
};

struct RailConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::Rail;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID anchorId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
  ON_3dPoint railPoint = ON_3dPoint(0, 0, 0);
  ON_3dVector railAxis = ON_3dVector(0, 0, 1);
  ON_3dPoint refPoint = ON_3dPoint::UnsetPoint;
  bool lockTwist = false;
};

struct PinJointConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::PinJoint;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID bodyAId = ON_nil_uuid;
  ON_UUID bodyBId = ON_nil_uuid;
  ON_UUID pinMarkerId = ON_nil_uuid;
  ON_Xform markerLocalPose = ON_Xform::IdentityTransformation;
  ON_3dPoint pinPoint = ON_3dPoint(0, 0, 0);
  ON_3dVector pinAxis = ON_3dVector(0, 0, 1);
  ON_3dPoint refPoint = ON_3dPoint::UnsetPoint;
};

struct PlanarIKConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::PlanarIK;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID rootId = ON_nil_uuid;
  ON_UUID midId = ON_nil_uuid;
  ON_UUID endId = ON_nil_uuid;
  ON_UUID targetId = ON_nil_uuid;
  ON_UUID poleId = ON_nil_uuid;  // nil: no pole
  ON_Xform midLocalPose = ON_Xform::IdentityTransformation;
  ON_Xform endLocalPose = ON_Xform::IdentityTransformation;
  double upperLength = 1.0;
  double lowerLength = 1.0;
  int bendSign = 1;
};

struct IKChainConstraint {
  static constexpr KinematicConstraintType kType = KinematicConstraintType::IKChain;
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  int mode = 0;  // 0 PlanarZ, 1 Spherical3D
  std::vector<ON_UUID> jointIds;
  ON_UUID targetId = ON_nil_uuid;
  ON_UUID poleId = ON_nil_uuid;
  std::vector<ON_Xform> boneLocalPoses;
  std::vector<double> boneLengths;
  // The last solve's joint positions, kept with the document; a solve
  // starts from the bind chain, never from them.
  bool hasLastSolution = false;
  std::vector<ON_3dPoint> lastJointPoints;
  // Derived, not stored: the root's pose before the last solve turned it and
  // after. A root the pass finds where that solve left it is solved from
  // where it was before the turn, so no solve starts from another's result.
  // Read derives them from the stored joints, solution and bones.
  bool hasRootTurn = false;
  ON_Xform rootBeforeTurn = ON_Xform::IdentityTransformation;
  ON_Xform rootAfterTurn = ON_Xform::IdentityTransformation;
};

// The buffers an Apply pass builds and evaluates its graph in (ApplyPass.cpp).
struct ApplyScratch;

struct KinematicConstraintState {
  std::vector<FollowConstraint> follows;
  std::vector<AttachConstraint> attaches;
  std::vector<LookConstraint> looks;
  std::vector<PistonConstraint> pistons;
  std::vector<HingeConstraint> hinges;
  std::vector<SliderConstraint> sliders;
  std::vector<ScrewConstraint> screws;
  std::vector<Link2PinConstraint> link2Pins;
  std::vector<DistanceConstraint> distances;
  std::vector<FixedConstraint> fixeds;
  std::vector<RivetConstraint> rivets;
  std::vector<RailConstraint> rails;
  std::vector<PinJointConstraint> pinJoints;
  std::vector<PlanarIKConstraint> planarIKs;
  std::vector<IKChainConstraint> ikChains;
  bool applySuspended = false;
  // The apply cache: the time and input poses of the last complete Apply
  // (NaN: nothing cached), and the track transforms the manager last applied.
  double lastAppliedTime = std::numeric_limits<double>::quiet_NaN();
  SortedPoseMap poseCache;  // refilled in place by each complete pass, keeping its room
  PoseMap appliedTransformCache;
  // Where each Rivet and Rail follower stood when the user last left it
  // (after a pass the user's move caused; where it stood at its first pass
  // after a read or a rebind). A pass of the animation starts these
  // followers from here, never from where the pass of another time left
  // them: their free turn and slide are then a function of the time and of
  // what the user did. Run-time, never archived: after a read the objects
  // stand where the save left them.
  PoseMap followerRestPoses;
  // The undo record that holds the binds before a user's edit (0: none):
  // one step per record (ConstraintBindUndo.h). Run-time, never archived.
  unsigned int bindUndoRecord = 0;
  // The undo record that holds the lists before an edit that adds or
  // removes records (0: none): one step per record. Run-time, never archived.
  unsigned int listsUndoRecord = 0;
  // Derived, never archived or compared: the last pass's graph buffers, kept
  // so that the next pass reuses their room instead of allocating it anew.
  std::shared_ptr<ApplyScratch> applyScratch;

  // Calls visit(list) for each list of the kind table, in their stored order
  // (the kind table's, ConstraintKindTable.h).
  template <class Visit>
  void ForEachList(Visit&& visit);
  template <class Visit>
  void ForEachList(Visit&& visit) const;
};

// The next Apply recomputes even when nothing moved.
inline void InvalidateApplyCache(KinematicConstraintState& state) {
  state.lastAppliedTime = std::numeric_limits<double>::quiet_NaN();
  state.poseCache.clear();
}

inline bool IdsEqual(const ON_UUID& a, const ON_UUID& b) { return ON_UuidCompare(a, b) == 0; }

// A fresh random id; false when none could be made.
bool NewConstraintId(ON_UUID& id);

// An IK chain is keyed by its last joint; nil (no object) without joints.
inline ON_UUID IKChainTipId(const IKChainConstraint& chain) {
  return chain.jointIds.empty() ? ON_nil_uuid : chain.jointIds.back();
}

// Drops every record whose key (a member pointer, or a function of the
// record giving its key) equals the id, keeping the others' order; true when
// any went. A nil id names no object and removes nothing.
template <class Record, class Key>
bool RemoveRecordsOfFollower(std::vector<Record>& list, Key key, const ON_UUID& id) {
  if (IdsEqual(id, ON_nil_uuid)) return false;
  const auto keyOf = [&](const Record& record) -> ON_UUID {
    if constexpr (std::is_member_object_pointer_v<Key>)
      return record.*key;
    else
      return key(record);
  };
  const auto first =
      std::remove_if(list.begin(), list.end(), [&](const Record& record) { return IdsEqual(keyOf(record), id); });
  const bool removed = first != list.end();
  list.erase(first, list.end());
  return removed;
}

// The kinds' table, which defines ForEachList: every user of the records walks it.
#include "constraints/ConstraintKindTable.h"  // IWYU pragma: export
