#include "xyz/XYZCommandSupport.h"

#include <algorithm>

namespace xyz {

CRhinoCommand::result ChooseObjects(CRhinoDoc& doc, const wchar_t* prompt, std::vector<ON_UUID>& ids) {
  ids.clear();
  for (const CRhinoObject* object : doc.SelectedObjects())
    if (object && !object->IsDeleted()) ids.push_back(object->Id());
  if (!ids.empty()) return CRhinoCommand::success;
  CRhinoGetObject go;
  go.SetCommandPrompt(prompt);
  go.EnablePreSelect(true);
  go.EnablePostSelect(true);
  go.GetObjects(1, 0);
  if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
  for (int i = 0; i < go.ObjectCount(); ++i) {
    const CRhinoObject* object = go.Object(i).Object();
    if (object && !object->IsDeleted()) ids.push_back(object->Id());
  }
  return ids.empty() ? CRhinoCommand::failure : CRhinoCommand::success;
}

void AppendGroupTargetIds(CRhinoDoc& doc, int groupIndex, std::vector<ON_UUID>& ids) {
  if (groupIndex < 0 || groupIndex >= doc.GroupTable().GroupCount() || doc.GroupTable()[groupIndex].IsDeleted()) return;
  std::vector<const CRhinoObject*> members;
  doc.GroupTable().GroupMembers(groupIndex, members);
  for (const CRhinoObject* member : members) {
    if (!member || member->IsDeleted() || member->Attributes().TopGroup() != groupIndex) continue;
    const ON_UUID id = member->Id();
    if (ON_UuidIsNil(id)) continue;
    if (std::none_of(ids.begin(), ids.end(), [&](const ON_UUID& have) { return ON_UuidCompare(have, id) == 0; }))
      ids.push_back(id);
  }
}

bool HasFrameStrings(const CRhinoObject& object) {
  ON_wString text;
  return object.Attributes().GetUserString(L"XYZ.BasePoint", text) && !text.IsEmpty();
}

bool ReplaceObjectGeometryByType(CRhinoDoc& doc, const ON_UUID& id, const ON_Geometry& geometry) {
  switch (geometry.ObjectType()) {
    case ON::curve_object:
    case ON::surface_object:
    case ON::brep_object:
    case ON::mesh_object:
      return doc.ReplaceObject(CRhinoObjRef(id), geometry);
    default:
      return false;
  }
}

}  // namespace xyz
