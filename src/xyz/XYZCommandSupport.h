#pragma once
// What the XYZ commands share: choosing their objects, the members of a
// group, and replacing geometry where the object kind allows it.
#include <vector>

#include "rhinoSdk.h"

namespace xyz {

// The selected objects (normal or locked, in table order); with none
// selected, asks for objects with the prompt (pre- and post-selection, at
// least one). Returns the pick's result; failure for an empty pick.
CRhinoCommand::result ChooseObjects(CRhinoDoc& doc, const wchar_t* prompt, std::vector<ON_UUID>& ids);
// Appends the undeleted members of the group whose top group it is, each once.
void AppendGroupTargetIds(CRhinoDoc& doc, int groupIndex, std::vector<ON_UUID>& ids);
// True when the object's attributes carry "XYZ.BasePoint".
bool HasFrameStrings(const CRhinoObject& object);
// Replaces the geometry of curves, surfaces, meshes and B-reps; false for
// kinds whose frame lives in the attribute strings (points, block
// instances, extrusions, SubDs, annotations) and when the replace fails.
bool ReplaceObjectGeometryByType(CRhinoDoc& doc, const ON_UUID& id, const ON_Geometry& geometry);

}  // namespace xyz
