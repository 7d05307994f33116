#pragma once
// The pin graph: bodies joined by usable pins. From it the engine derives,
// after every edit, the slot of each pin end (which ends meet at one point
// of one body) and each side's role there, the canonical order of a grounded
// four-bar, and the orientation that puts the side nearer the ground first.
#include <cstdint>
#include <map>
#include <vector>

#include "mechanisms/JXGeometry.h"

class CRhinoDoc;

namespace vorlane::mechanisms {

// Ends are unreachable at this depth.
constexpr int kJXUnreachableDepth = 536870911;

using JXAdjacency = std::map<ON_UUID, std::vector<ON_UUID>, ON_UuidByteLess>;
using JXHopMap = std::map<ON_UUID, int, ON_UuidByteLess>;

// The grid cell of a local point at tolerance t, hashed; 0 for no point or no tolerance.
std::uint64_t PinSlotKey(const ON_3dPoint& localPoint, double tolerance);
const wchar_t* PinSideRoleName(JXPinSideRole role);

// Neighbours of every body over the usable pins, in pin order.
JXAdjacency PinAdjacency(const std::vector<JXPinConstraint>& pins);
JXHopMap PinHopDistances(const std::vector<JXPinConstraint>& pins, const IdSet& roots);

bool IsGroundedFourBar(const JXConstraintState& state);
bool PinCanonicalLess(const JXPinConstraint& p, const JXPinConstraint& q);
// Swaps pin sides so that side A is grounded, or nearer the ground or the
// component root; returns how many pins it swapped.
int AutoOrientPins(JXConstraintState& state, const ON_UUID& preferredRoot);
void ResetPinOrientationForObject(JXConstraintState& state, const ON_UUID& objectId);
// The nearest other enabled fixed object the usable pins reach from objectId.
bool FindFixedReachableByPins(const JXConstraintState& state, const ON_UUID& objectId, ON_UUID& found);
// A new pin end on bodyId at localPoint, joining otherBodyId at markerId:
// true when another pin's end holds that slot with a marker elsewhere.
bool PinSlotCollides(double tolerance, const JXConstraintState& state, const ON_UUID& markerId, CRhinoDoc& doc,
                     const ON_UUID& bodyId, const ON_3dPoint& localPoint, const ON_UUID& otherBodyId,
                     const ON_Xform& markerPose, const JXPinConstraint* excludedPin);
// The "[JXTopo]" line of a pin, when tracing.
void LogPinTopology(const JXConstraintState& state, const JXPinConstraint& pin);

}  // namespace vorlane::mechanisms
