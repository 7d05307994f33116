#pragma once
// The first phase of an Apply: which objects take part, where each of them
// is, which of them the user or the animation has just moved (the drivers,
// which lead rather than follow) and whether anything changed since the
// last complete pass. It never moves an object; the only state it writes is
// the applied-transform cache.
#include <cstdint>
#include <set>
#include <vector>

#include "common/SortedIdMap.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/ConstraintRecords.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;

// Object ids in the byte order of PoseMap; loops run in that order.
using IdSet = std::set<ON_UUID, ON_UuidByteLess>;

struct ApplyInputs {
  SortedIdSet involvedIds;   // every id any record names, enabled or not
  SortedPoseMap inputPoses;  // the pose of each involved object that has one
  IdSet fixedIds;            // objects of the enabled Fixed records
  IdSet recordedIds;         // objects whose user transform this pass consumed
  IdSet overriddenIds;       // objects posed from the manager's last pass
  IdSet driverIds;           // objects that stay where the user or the animation put them
  IdSet movedMarkers;        // PinJoint markers whose body A moved this pass: they move even when they lead
  // The document's pose of each involved id as first read, one per
  // involvedIds entry in its order: the pose cache reuses what still holds.
  std::vector<PoseReading> readings;
  // Trace counters of the pose overrides.
  int candidateCount = 0;
  int acceptedCount = 0;
  double maxDt = 0.0;
  double overrideTolerance = 0.0;
  std::uint64_t passId = 0;

  // Room the driver choice works in: the input and cached pose of each
  // changed id, by their places in inputPoses and the cache.
  struct PoseChange {
    size_t now, before;
  };
  std::vector<PoseChange> changes;
  // Room the pose cache looks the involved objects up in, one per involved
  // id, before it reads any of them.
  mutable std::vector<const CRhinoObject*> sources;

  // Empty for the next pass; the arrays keep their room, so that a pass
  // made in the same inputs as the last allocates nothing large.
  void Clear();
};

namespace KinematicConstraints {

// Fills inputs for the document at time t; false when nothing is involved
// or nothing moved since the last complete pass (the pass stops there).
bool CollectApplyInputs(CRhinoDoc& doc, double t, KinematicConstraintState& state, ApplyInputs& inputs);

// The user transform the manager recorded for the object, or for the proxy
// playing in its place; false without a manager or when none (or the identity) is recorded.
bool AppliedTransformOf(const AnimationManager* manager, const ON_UUID& id, ON_Xform& xform);

}  // namespace KinematicConstraints

// Squares up three axes in place: x first, then y off x, z = x cross y, y = z cross x.
void GramSchmidtAxes(ON_3dVector& x, ON_3dVector& y, ON_3dVector& z);
// Origin distance plus the angle between the unitised Z axes: how far a pose moved.
double PoseChangeScore(const ON_Xform& a, const ON_Xform& b);
