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
// Scaling by factor s along unit direction u about the plane through o perpendicular to u.
ON_Xform AxisScaleTransform(const ON_3dPoint& o, const ON_3dVector& u, double s);

}  // namespace xyzui
