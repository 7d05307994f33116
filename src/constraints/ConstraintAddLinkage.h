#pragma once
// Adding the mechanisms of more than two objects that the two-pin linkage
// stage and the pair stages solve: a rod carried by two pins, and the crank,
// rod and piston wizard, which binds three records at once. Like the pair
// Adds, each checks the ids and the bind precondition, reads the poses
// (creating a missing base point), checks that the arrangement can be
// solved and only then replaces older records and appends the new ones. On
// failure error holds one English message and nothing changed; on success
// the document is marked modified and its apply cache invalidated. The
// caller runs Apply.
#include "on_string.h"
#include "on_uuid.h"

class CRhinoDoc;

namespace KinematicConstraints {

// The rod keeps its pose in the frame of its two pins (BuildPinFrame). The
// rod's older Link2Pin goes, and so do the records of the kinds the kind
// table marks kReplacedByLinkageRod (Follow, Attach, Look, Piston, Hinge,
// Slider, Screw and Distance) that drive it as their follower.
bool AddLink2Pin(CRhinoDoc& doc, const ON_UUID& rodId, const ON_UUID& sharedPinId, const ON_UUID& endPinId,
                 ON_wString& error);

// The rod's base point rides the crank pin (a Follow), the piston slides on
// the inferred axis at rod length from the pin (a Piston) and the rod turns
// to the piston pin about the crank's Z (a Look). The rod's older Follow,
// Attach, Look and Link2Pin records and the piston's older Piston records go.
bool AddPistonMechanism(CRhinoDoc& doc, const ON_UUID& crankId, const ON_UUID& rodId, const ON_UUID& pistonId,
                        ON_wString& error);

}  // namespace KinematicConstraints
