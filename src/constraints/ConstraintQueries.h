#pragma once
// Reading and changing a document's constraints without knowing the record
// layouts: uniform list entries, removal by id or by the objects named,
// enabling, the parameters the panel edits, and the role questions other
// subsystems ask about an object. None reads poses or prints; a nil id, a
// document without state or an unknown id gives false (or an empty list,
// or the getters' defaults). An edit that changes something marks the
// document modified.
#include <vector>

#include "constraints/ConstraintRecords.h"

class CRhinoDoc;

struct KinematicConstraintInfo {
  ON_UUID id = ON_nil_uuid;
  KinematicConstraintType type = KinematicConstraintType::Follow;
  bool enabled = true;
  // The record's first and second object (see each kind's roles).
  ON_UUID driverId = ON_nil_uuid;
  ON_UUID followerId = ON_nil_uuid;
};

namespace KinematicConstraints {

// Every record, enabled or not, sorted by type, then by id.
void ListConstraints(const CRhinoDoc& doc, std::vector<KinematicConstraintInfo>& out);
// Removes every record naming any of the objects; removedCount records removed.
bool RemoveConstraintsOfObjects(CRhinoDoc& doc, const std::vector<ON_UUID>& objectIds, int& removedCount);
// Removes every record with the id, from all lists.
bool RemoveConstraint(CRhinoDoc& doc, const ON_UUID& constraintId);
// The first record with the id, in list order.
bool SetConstraintEnabled(CRhinoDoc& doc, const ON_UUID& constraintId, bool enabled);

// An object replaced by one of another id: every record naming the old id
// names the new one; the lists where a driven object appears once keep
// their first record per key (nil keys and one-object Rivets go). Bind data
// is kept.
void RemapObjectId(CRhinoDoc& doc, const ON_UUID& oldId, const ON_UUID& newId);

// Setters write the first record with the id in their kind's list and
// invalidate the apply cache whenever it is found. The Screw's pitch is
// kept unless finite and above 2^-32 in size, its offset unless finite.
bool SetHingeParams(CRhinoDoc& doc, const ON_UUID& constraintId, bool invert, double angleOffset);
bool SetSliderParams(CRhinoDoc& doc, const ON_UUID& constraintId, bool invert, double offset);
bool SetScrewParams(CRhinoDoc& doc, const ON_UUID& constraintId, bool invert, double pitch, double offset);

// Getters set every output to its default first.
bool GetFollowParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, bool& followRotation,
                     ON_UUID& driverId, ON_UUID& followerId);
bool GetAttachParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, ON_UUID& driverId,
                     ON_UUID& followerId);
bool GetHingeParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, bool& invert, double& angleOffset,
                    ON_UUID& driverId, ON_UUID& followerId);
bool GetSliderParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, bool& invert, double& offset,
                     ON_UUID& driverId, ON_UUID& followerId);
bool GetDistanceParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, double& distance,
                       ON_UUID& driverId, ON_UUID& followerId);
bool GetScrewParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, bool& invert, double& pitch,
                    double& offset, ON_UUID& driverId, ON_UUID& followerId);
bool GetRivetParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, ON_UUID& anchorId,
                    ON_UUID& followerId);
bool GetPinJointParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, ON_UUID& bodyAId,
                       ON_UUID& bodyBId, ON_UUID& pinMarkerId);

// An enabled record drives the object (a Rivet's or Rail's anchor included).
bool IsObjectOccupied(const CRhinoDoc& doc, const ON_UUID& objectId);
// An enabled record places the object from other objects: occupied, but
// not only as a lead (a Rivet's or Rail's anchor, a PinJoint's body A or pin
// marker), whose moves the next pass takes as input.
bool IsObjectPlaced(const CRhinoDoc& doc, const ON_UUID& objectId);
// An enabled Fixed record holds the object.
bool IsObjectFixed(const CRhinoDoc& doc, const ON_UUID& objectId);
// The driven objects of enabled records (no anchors), sorted, each once.
void CollectFollowerIds(const CRhinoDoc& doc, std::vector<ON_UUID>& out);
// Every object enabled records name, sorted, each once.
void CollectInvolvedIds(const CRhinoDoc& doc, std::vector<ON_UUID>& out);

}  // namespace KinematicConstraints
