#pragma once
// What the frame-editing commands of this library add to the engine's
// helpers (xyz/XYZCommandSupport.h, which they use for targets, the "XYZ.*"
// strings, transforms and the constraint suspend scope): finding the
// reference object of an edit and writing one whole frame to every target.
#include <vector>

#include "rhinoSdk.h"
#include "xyz/XYZCommandSupport.h"

namespace xyzui {

// The reference object of a frame edit: its base point and, when found, its frame and extents.
struct Reference {
  ON_3dPoint basePoint;
  ON_Plane plane;
  ON_3dVector extents = ON_3dVector(0, 0, 0);
  bool hasFrame = false;
};
// The first picked object with geometry and a stored base point (user data,
// else "XYZ.BasePoint"); its frame from the user data first (the strings
// first for block instances and extrusions). False when none qualifies.
bool FindReference(CRhinoDoc& doc, const std::vector<ON_UUID>& picked, Reference& ref);

// Writes a whole frame to every target in both stored forms (user data on a
// replaced copy of the geometry where the kind allows, and the strings);
// written counts the targets done, and the scope's rebind is requested as soon
// as a target has changed. False at the first target that fails, after
// printing why (a gone object, user data that cannot be attached, strings that
// cannot be committed on an object whose geometry was not replaced).
bool WriteFrameToTargets(CRhinoDoc& doc, const std::vector<ON_UUID>& targets, const ON_3dPoint& basePoint,
                         const ON_3dVector axes[3], const ON_3dVector& extents, xyz::ConstraintSuspendScope& scope,
                         int& written);

}  // namespace xyzui
