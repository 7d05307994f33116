/*
 * Finds the frame that an edit starts from and writes a finished frame to a list of objects. A
 * frame can be stored twice, as user data on the geometry and as "XYZ.*" attribute strings, and
 * both functions deal with both forms. FindReference fills a Reference from the picked objects,
 * and the calling command builds new axes and hands them with the extents to WriteFrameToTargets.
 * That function works through the targets in order, asks the caller's suspend scope for a rebind
 * and notes each edit.
 */
#include "xyz_commands/XYZFrameEdit.h"
#include "common/TransformMath.h"

#include <cmath>
#include <memory>

#include "common/Localization.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz/XYZFrameStore.h"
#include "xyz/FrameEditService.h"

namespace xyzui {

namespace {
// The frame of the "XYZ.*" strings: axes that do not read are the world's.
bool AttributeFrame(const CRhinoObject& object, Reference& ref) {
  const ON_3dmObjectAttributes& attributes = object.Attributes();
  // The base point is the one string that must be present. It is written straight into ref, so a
  // later caller sees this value even if another was there before.
  if (!xyz::ReadBasePointUserString(attributes, ref.basePoint)) return false;
  ON_3dVector x = ON_3dVector::XAxis, y = ON_3dVector::YAxis, z = ON_3dVector::ZAxis;
  xyz::ReadAxisUserStrings(attributes, x, y, z);
  OrthonormalizeAxes(x, y, z);
  ref.plane = PlaneFromAxes(ref.basePoint, x, y, z);
  // Extents are kept as magnitudes. Without the string, ref.extents keeps what it already held.
  ON_3dVector e;
  if (xyz::ReadVectorUserString(attributes, L"XYZ.Extents", e))
    ref.extents = ON_3dVector(std::fabs(e.x), std::fabs(e.y), std::fabs(e.z));
  return true;
}
}  // namespace

bool FindReference(CRhinoDoc& doc, const std::vector<ON_UUID>& picked, Reference& ref) {
  for (const ON_UUID& id : picked) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (!object || object->IsDeleted() || !object->Geometry()) continue;
    const ON_Geometry* g = object->Geometry();
    ON_3dPoint p;
    if (CXYZBasePointUserData::GetBasePoint(g, p) || xyz::ReadBasePointUserString(object->Attributes(), p))
      ref.basePoint = p;
    else
      continue;
    const ON::object_type type = object->ObjectType();
    // The || below tries the second source only when the first has no frame. When AttributeFrame
    // succeeds, its base point also replaces the one found above.
    const bool attributesFirst = type == ON::instance_reference || type == ON::extrusion_object;
    if (attributesFirst)
      ref.hasFrame =
          AttributeFrame(*object, ref) || CXYZBasePointUserData::GetPlaneAndExtents(g, ref.plane, ref.extents);
    else
      ref.hasFrame =
          CXYZBasePointUserData::GetPlaneAndExtents(g, ref.plane, ref.extents) || AttributeFrame(*object, ref);
    return true;
  }
  return false;
}

bool WriteFrameToTargets(CRhinoDoc& doc, const std::vector<ON_UUID>& targets, const ON_3dPoint& basePoint,
                         const ON_3dVector axes[3], const ON_3dVector& extents, xyz::ConstraintSuspendScope& scope,
                         int& written) {
  written = 0;
  const ON_3dVector e(std::fabs(extents.x), std::fabs(extents.y), std::fabs(extents.z));
  for (const ON_UUID& id : targets) {
    const CRhinoObject* object = doc.LookupObject(id);
    std::unique_ptr<ON_Geometry> copy(object && !object->IsDeleted() && object->Geometry()
                                          ? static_cast<ON_Geometry*>(object->Geometry()->DuplicateObject())
                                          : nullptr);
    // One check covers an object that is missing, deleted, without geometry or not duplicated.
    if (!copy) {
      RhinoApp().Print(Tr("xyz.err.target_missing", L"An object is gone; its frame was not written.\n"));
      return false;
    }
    CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(copy.get(), true);
    if (!data) {
      RhinoApp().Print(Tr("xyz.err.access_userdata", L"Cannot access base point user data.\n"));
      return false;
    }
    data->SetBasePoint(basePoint);
    data->SetAxes(axes[0], axes[1], axes[2]);
    data->SetExtents(e);
    // If this fails, the edited copy is simply discarded, and the strings written next are the
    // only form to carry the new frame.
    const bool replaced = xyz::ReplaceObjectGeometryByType(doc, id, *copy);
    if (replaced) scope.RequestRebind();
    // Looked up again: a replaced object is a new version.
    const CRhinoObject* now = doc.LookupObject(id);
    if (!now || !xyz::WriteFrameUserStrings(doc, *now, basePoint, &axes[0], &axes[1], &axes[2], &e)) {
      // One stored form is enough to go on: after a replacement the user data already holds the
      // frame, so lost strings only earn a warning. Without it neither form was written, and the
      // run stops.
      if (!replaced) {
        RhinoApp().Print(Tr("xyz.err.update_attrs_failed", L"Failed to update object base point attributes.\n"));
        return false;
      }
      RhinoApp().Print(
          Tr("xyz.warn.update_attrs_failed", L"Warning: failed to update XYZ base point attributes for an object.\n"));
    }
    scope.RequestRebind();
    FrameEdits().NoteFrameEdit(doc, id);
    ++written;
  }
  return true;
}

}  // namespace xyzui
