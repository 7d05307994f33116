// XYZAI and XZYAI: a frame inferred from each picked object's geometry,
// stored as user data on a replaced copy of the geometry and as the
// attribute strings (SubDs and kinds that are not replaced: strings only).
// Constraint application is suspended from the pick to the end of the run.
// Texts are fixed English texts.
#include <cmath>
#include <memory>
#include <vector>

#include "rhinoSdk.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameInference.h"
#include "xyz/XYZFrameStore.h"
#include "xyz/FrameEditService.h"

namespace {

// Surfaces, B-reps, meshes, SubDs and extrusions.
constexpr unsigned int kInferFilter = 1074004024u;

// Edits a copy of the attributes and commits it in one call, so a key that cannot be set leaves
// the object unchanged. When no extent exceeds kXYZZeroLength the extents are not written, and an
// "XYZ.Extents" string already present stays.
bool SetFrameAttributes(CRhinoDoc& doc, const CRhinoObject& object, const xyz::InferredFrame& frame) {
  ON_3dmObjectAttributes attributes = object.Attributes();
  if (!attributes.SetUserString(L"XYZ.BasePoint", FormatTriple(frame.point).Array()) ||
      !attributes.SetUserString(L"XYZ.AxisX", FormatTriple(frame.x).Array()) ||
      !attributes.SetUserString(L"XYZ.AxisY", FormatTriple(frame.y).Array()) ||
      !attributes.SetUserString(L"XYZ.AxisZ", FormatTriple(frame.z).Array()))
    return false;
  if (std::fmax(frame.extents.x, std::fmax(frame.extents.y, frame.extents.z)) > kXYZZeroLength)
    attributes.SetUserString(L"XYZ.Extents", FormatTriple(frame.extents).Array());
  return doc.ModifyObjectAttributes(CRhinoObjRef(object.Id()), attributes);
}

// Kinds whose geometry RunInfer duplicates and replaces; the rest, SubDs among them, go straight
// to the strings.
bool ReplacedKind(ON::object_type type) {
  return type == ON::mesh_object || type == ON::brep_object || type == ON::extrusion_object ||
         type == ON::surface_object;
}

// Shared body of both commands. Each target ends up in one of three counts: updated, skipped (no
// frame could be inferred) or failed, and those counts decide the command result.
CRhinoCommand::result RunInfer(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return CRhinoCommand::failure;
  CRhinoGetObject go;
  go.SetCommandPrompt(L"Select objects for XYZAI");
  go.SetGeometryFilter(kInferFilter);
  go.EnablePreSelect(true, true);
  go.EnablePostSelect(true);
  go.GetObjects(1, 0);
  if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
  std::vector<const CRhinoObject*> picked;
  for (int i = 0; i < go.ObjectCount(); ++i)
    if (const CRhinoObject* object = go.Object(i).Object()) picked.push_back(object);
  xyz::ConstraintSuspendScope scope(*doc);
  // The picked pointers serve just to resolve ids. The loop looks each object up by id again,
  // because a replace gives an object a new version and would leave older pointers behind.
  const std::vector<ON_UUID> targets = xyz::ResolveFrameTargetIds(*doc, picked);
  int updated = 0, skipped = 0, failed = 0;
  for (const ON_UUID& id : targets) {
    const CRhinoObject* object = doc->LookupObject(id);
    if (!object || object->IsDeleted()) {
      ++failed;
      continue;
    }
    xyz::InferredFrame frame;
    if (!xyz::InferObjectFrame(*object, frame)) {
      ++skipped;
      continue;
    }
    const ON_Geometry* geometry = object->Geometry();
    if (!geometry) {
      ++failed;
      continue;
    }
    // Stays false both for kinds that are not replaced and when the replace itself fails; either
    // way the strings become the place where the frame is stored.
    bool replaced = false;
    if (ReplacedKind(geometry->ObjectType())) {
      std::unique_ptr<ON_Geometry> copy(geometry->DuplicateGeometry());
      if (!copy) {
        ++failed;
        continue;
      }
      // The user data goes onto the copy, so the object in the document is untouched until the
      // replace succeeds.
      if (CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(copy.get(), true)) {
        data->SetBasePoint(frame.point);
        data->SetAxes(frame.x, frame.y, frame.z);
        data->SetExtents(frame.extents);
      }
      replaced = xyz::ReplaceObjectGeometryByType(*doc, id, *copy);
    }
    if (replaced) {
      scope.RequestRebind();
      // The earlier pointer belongs to the version before the replace. The geometry already
      // carries the frame here, so a failure to write the strings is a warning and the object
      // still counts as updated.
      const CRhinoObject* now = doc->LookupObject(id);
      if (!now || !xyz::WriteFrameUserStrings(*doc, *now, frame.point, &frame.x, &frame.y, &frame.z, &frame.extents))
        RhinoApp().Print(L"Warning: failed to update XYZ attributes for one object.\n");
    } else {
      const CRhinoObject* now = doc->LookupObject(id);
      // Without a replaced geometry the strings are the sole carrier of the frame, so here the
      // same failure counts as failed.
      if (!now || now->IsDeleted() || !SetFrameAttributes(*doc, *now, frame)) {
        ++failed;
        continue;
      }
      scope.RequestRebind();
    }
    FrameEdits().NoteFrameEdit(*doc, id);
    ++updated;
  }
  RhinoApp().Print(L"XYZAI: updated %d object(s), skipped %d, failed %d.\n", updated, skipped, failed);
  doc->Redraw();
  // One updated object is enough for success: 1 updated and 3 failed succeeds, 0 updated and 1
  // failed is a failure, and 0 updated with 2 skipped gives nothing.
  if (updated > 0) return CRhinoCommand::success;
  return failed ? CRhinoCommand::failure : CRhinoCommand::nothing;
}

class CCommandXYZAI : public CRhinoCommand {
 public:
  ~CCommandXYZAI() override = default;
  // Rhino identifies a command by this id, so it must stay fixed and differ from that of the other
  // commands.
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"0B1B30F6-7A8E-4B8B-A37E-2C4F4E66C0F7"); }
  const wchar_t* EnglishCommandName() override { return L"XYZAI"; }
  result RunCommand(const CRhinoCommandContext& context) override { return RunInfer(context); }
};

class CCommandXZYAI : public CRhinoCommand {
 public:
  ~CCommandXZYAI() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"7E3F3EAF-02F8-4B83-9F2C-8A1C7B5C5C38"); }
  const wchar_t* EnglishCommandName() override { return L"XZYAI"; }
  result RunCommand(const CRhinoCommandContext& context) override { return RunInfer(context); }
};

// Rhino commands register themselves on construction, so there is one static instance of each
// class.
CCommandXYZAI theXYZAICommand;
CCommandXZYAI theXZYAICommand;

}  // namespace

// Calling these accessors from another object file keeps the static command objects in a static
// link.
CRhinoCommand& XYZAICommand() { return theXYZAICommand; }
CRhinoCommand& XZYAICommand() { return theXZYAICommand; }
