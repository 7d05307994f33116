#pragma once
// The K command's selection rules and its run over a list of picked objects.
#include <vector>

#include "rhinoSdk.h"

class AnimationManager;

namespace vorlane::commands {

// One picked object; partial when a grip or sub-object of it was picked.
struct KPick {
  const CRhinoObject* object = nullptr;
  bool partial = false;
};

struct KRunResult {
  CRhinoCommand::result result = CRhinoCommand::nothing;
  int recorded = 0;  // objects for which a key was written
  int transformRecorded = 0;
  int deformationRecorded = 0;
  int curlKeyed = 0;  // Curl1 controllers keyed
  int attempts = 0;
  int explosionConflicts = 0;
};

// The id under which an object is animated: a proxy's live source, else its own id.
ON_UUID ResolveSourceObjectId(CRhinoDoc* document, const CRhinoObject* object);
// K's own kind of motion when it picks a group's controller
// (`PickGroupController`, GroupMemberKeys.h): quaternion keys.
bool HasQuaternionKeys(const AnimationManager* manager, const ON_UUID& id);

// Records the picks at the manager's current time and prints the summary.
// Success when a key was written, nothing when none was, failure when every
// attempted object was refused for its exploded-view track.
KRunResult RunK(CRhinoDoc& doc, AnimationManager& manager, const std::vector<KPick>& picks);

}  // namespace vorlane::commands
