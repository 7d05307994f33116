#pragma once
// Adding the inverse-kinematics constraints: a planar limb of three joints
// (root, mid, end) whose end reaches for a target, and a chain of three or
// more joints, in the root's plane or in space. Each checks its ids and the
// bind precondition, reads the poses (creating a missing base point), checks
// that the joints can be solved and stores the bind data. On failure error
// holds one message and nothing changed; on success the document is marked
// modified and its apply cache invalidated. The caller runs Apply.
#include <vector>

#include "on_string.h"
#include "on_uuid.h"

class CRhinoDoc;

namespace KinematicConstraints {

// poleId may be nil (no pole). A new limb replaces the one ending at endId.
bool AddPlanarIK(CRhinoDoc& doc, const ON_UUID& rootId, const ON_UUID& midId, const ON_UUID& endId,
                 const ON_UUID& targetId, const ON_UUID& poleId, ON_wString& error);
// mode 0 solves in the root's plane, any other value in space (stored as 1).
// A new chain replaces the one with the same last joint.
bool AddIKChain(CRhinoDoc& doc, int mode, const std::vector<ON_UUID>& jointIds, const ON_UUID& targetId,
                const ON_UUID& poleId, ON_wString& error);
// The id checks of AddIKChain, first failure wins.
bool ValidateIKChainIds(const std::vector<ON_UUID>& jointIds, const ON_UUID& targetId, const ON_UUID& poleId,
                        ON_wString& error);

}  // namespace KinematicConstraints
