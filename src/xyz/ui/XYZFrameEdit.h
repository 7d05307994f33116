#pragma once
// What the frame-editing commands of this library share: target ids (group
// members and proxy sources), reading the "XYZ.*" strings, and carrying them
// through a transform.
#include <vector>

#include "rhinoSdk.h"

namespace xyzui {

// The live object "Tamsorin.ProxySourceId" names (trimmed), else nil.
ON_UUID ProxySource(const CRhinoDoc& doc, const CRhinoObject& object);
// Picked objects -> targets: an ungrouped object and its proxy source, or every
// member of its top group with theirs; each id once, each group expanded once.
std::vector<ON_UUID> FrameTargetIds(CRhinoDoc& doc, const std::vector<ON_UUID>& picked);
// One object -> the members of its top group with their proxy sources, or the object alone.
std::vector<ON_UUID> GroupTargetIds(CRhinoDoc& doc, const ON_UUID& id);
// Three finite numbers under the key.
bool ReadTriple(const ON_3dmObjectAttributes& attributes, const wchar_t* key, double& x, double& y, double& z);
// "XYZ.AxisX/Y/Z", world axes where missing, made orthonormal.
void ReadAxes(const ON_3dmObjectAttributes& attributes, ON_3dVector axes[3]);
// The attributes with "XYZ.BasePoint" and the axes carried through the
// transform; each extent is multiplied by how much the transform stretches
// its axis, so a scale along one frame axis changes that axis's extent only.
// False (out untouched) without a readable base point.
bool TransformFrameStrings(const CRhinoObject& object, const ON_Xform& xform, ON_3dmObjectAttributes& out);
// Brackets a frame edit with the constraint subsystem's scripted suspend and
// resume ("_-TMN_ConstraintsSuspend _On" / "_Off"); the rebind
// ("_-TMN_ConstraintsRebind") runs before the resume, only when asked.
class SuspendScope {
 public:
  explicit SuspendScope(CRhinoDoc& doc);
  ~SuspendScope();
  SuspendScope(const SuspendScope&) = delete;
  SuspendScope& operator=(const SuspendScope&) = delete;
  void RequestRebind() { m_rebind = true; }

 private:
  unsigned int m_sn;
  bool m_suspended = false;
  bool m_rebind = false;
};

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
// written counts the targets done. False at the first target that fails, after
// printing why (a gone object, user data that cannot be attached, strings that
// cannot be committed on an object whose geometry was not replaced).
bool WriteFrameToTargets(CRhinoDoc& doc, const std::vector<ON_UUID>& targets, const ON_3dPoint& basePoint,
                         const ON_3dVector axes[3], const ON_3dVector& extents, int& written);

// Scaling by factor s along unit direction u about the plane through o perpendicular to u.
ON_Xform AxisScaleTransform(const ON_3dPoint& o, const ON_3dVector& u, double s);

}  // namespace xyzui
