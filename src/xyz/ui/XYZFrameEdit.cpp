/*
 * Widens picked objects to the objects an edit applies to, finds a reference frame among them and
 * writes a frame back to the document. A frame lives in two places, the geometry's user data and
 * the "XYZ.*" attribute strings, so the readers choose which one wins and the writer fills both.
 * The strings can also be carried through a transform without touching the geometry. Axes taken
 * from the strings or written to them pass through OrthonormalizeAxes.
 */
#include "xyz/ui/XYZFrameEdit.h"

#include <algorithm>
#include <cmath>

#include "xyz/XYZCommandSupport.h"
#include "common/Localization.h"
#include "xyz/XYZFrameStore.h"
#include <memory>

namespace xyzui {
namespace {
// Keeps the order of first appearance. A nil id is dropped, so the result of ProxySource can be
// passed in unchecked.
void AppendOnce(std::vector<ON_UUID>& ids, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return;
  if (std::none_of(ids.begin(), ids.end(), [&](const ON_UUID& have) { return ON_UuidCompare(have, id) == 0; }))
    ids.push_back(id);
}

void AppendGroup(CRhinoDoc& doc, int group, std::vector<ON_UUID>& ids) {
  std::vector<ON_UUID> members;
  xyz::AppendGroupTargetIds(doc, group, members);
  for (const ON_UUID& m : members) {
    AppendOnce(ids, m);
    // The source joins the list even when it is outside the group. Only one step is followed: a
    // source's own source is not looked up.
    if (const CRhinoObject* member = doc.LookupObject(m)) AppendOnce(ids, ProxySource(doc, *member));
  }
}
}  // namespace

// Gives an id only when the string names an object that is in the document and not deleted. A
// missing, blank or unreadable string ends as nil, like a source that is gone.
ON_UUID ProxySource(const CRhinoDoc& doc, const CRhinoObject& object) {
  ON_wString text;
  if (!object.Attributes().GetUserString(L"Tamsorin.ProxySourceId", text)) return ON_nil_uuid;
  text.TrimLeftAndRight();
  if (text.IsEmpty()) return ON_nil_uuid;
  const ON_UUID id = ON_UuidFromString(text.Array());
  const CRhinoObject* source = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  return source && !source->IsDeleted() ? id : ON_nil_uuid;
}

// Picks that are missing or deleted are skipped. A grouped pick stands for its whole top group:
// with A and B both in group 3, the first expands the group and the second adds nothing.
std::vector<ON_UUID> FrameTargetIds(CRhinoDoc& doc, const std::vector<ON_UUID>& picked) {
  std::vector<ON_UUID> ids;
  std::vector<int> groups;
  for (const ON_UUID& pid : picked) {
    const CRhinoObject* object = doc.LookupObject(pid);
    if (!object || object->IsDeleted()) continue;
    const int g = object->Attributes().TopGroup();
    if (g < 0) {
      AppendOnce(ids, object->Id());
      AppendOnce(ids, ProxySource(doc, *object));
    } else if (std::find(groups.begin(), groups.end(), g) == groups.end()) {
      groups.push_back(g);
      AppendGroup(doc, g, ids);
    }
  }
  return ids;
}

// Unlike FrameTargetIds, an object without a group yields just its own id, with no proxy source.
// The list is empty only when the object is missing or deleted.
std::vector<ON_UUID> GroupTargetIds(CRhinoDoc& doc, const ON_UUID& id) {
  std::vector<ON_UUID> ids;
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted()) return ids;
  if (object->Attributes().TopGroup() >= 0) AppendGroup(doc, object->Attributes().TopGroup(), ids);
  if (ids.empty()) ids.push_back(id);
  return ids;
}

// The outputs are assigned only after every check has passed, so on false they keep what the
// caller had, which may be uninitialized.
bool ReadTriple(const ON_3dmObjectAttributes& a, const wchar_t* key, double& x, double& y, double& z) {
  ON_wString text;
  double px, py, pz;
  if (!a.GetUserString(key, text) || text.IsEmpty() || !ParseTriple(text, px, py, pz) ||
      !ON_3dVector(px, py, pz).IsValid())
    return false;
  x = px;
  y = py;
  z = pz;
  return true;
}

void ReadAxes(const ON_3dmObjectAttributes& a, ON_3dVector axes[3]) {
  axes[0] = ON_3dVector(1, 0, 0);
  axes[1] = ON_3dVector(0, 1, 0);
  axes[2] = ON_3dVector(0, 0, 1);
  const wchar_t* keys[3] = {L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ"};
  for (int i = 0; i < 3; ++i) {
    double x, y, z;
    if (ReadTriple(a, keys[i], x, y, z)) axes[i] = ON_3dVector(x, y, z);
  }
  // A stored axis may sit beside world axes standing in for missing keys, so the three need not be
  // perpendicular until this call.
  OrthonormalizeAxes(axes[0], axes[1], axes[2]);
}

// Works on a copy of the attributes and assigns out only at the end, so false leaves it untouched.
// The caller still has to apply out to the object.
bool TransformFrameStrings(const CRhinoObject& object, const ON_Xform& xform, ON_3dmObjectAttributes& out) {
  const ON_3dmObjectAttributes& in = object.Attributes();
  double x, y, z;
  if (!ReadTriple(in, L"XYZ.BasePoint", x, y, z)) return false;
  const ON_3dPoint p = xform * ON_3dPoint(x, y, z);
  if (!p.IsValid()) return false;
  ON_3dVector axes[3];
  ReadAxes(in, axes);
  double stretch[3];
  for (int i = 0; i < 3; ++i) {
    axes[i] = xform * axes[i];
    // Lengths must be taken before the axes are made unit length again, since they are the scale
    // of each extent. Doubling along world X with world axes gives stretches 2, 1, 1, so extents 3
    // 4 5 become 6 4 5.
    stretch[i] = axes[i].Length();
  }
  OrthonormalizeAxes(axes[0], axes[1], axes[2]);
  ON_3dmObjectAttributes a = in;
  if (!a.SetUserString(L"XYZ.BasePoint", FormatTriple(p).Array())) return false;
  const wchar_t* keys[3] = {L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ"};
  for (int i = 0; i < 3; ++i)
    if (!a.SetUserString(keys[i], FormatTriple(axes[i]).Array()))
      RhinoApp().Print(L"Warning: failed to persist %ls attribute after transform.\n", keys[i]);
  if (ReadTriple(in, L"XYZ.Extents", x, y, z)) {
    const ON_3dVector e(std::fabs(x * stretch[0]), std::fabs(y * stretch[1]), std::fabs(z * stretch[2]));
    if (e.IsValid()) a.SetUserString(L"XYZ.Extents", FormatTriple(e).Array());
  }
  out = a;
  return true;
}

// Keeps the serial number, not the document, so the destructor can address the same document by
// number. If the command fails, the destructor runs nothing.
SuspendScope::SuspendScope(CRhinoDoc& doc) : m_sn(doc.RuntimeSerialNumber()) {
  m_suspended = RhinoApp().RunScript(m_sn, L"_-TMN_ConstraintsSuspend _On", 0);
}

SuspendScope::~SuspendScope() {
  if (!m_suspended) return;
  // The rebind runs while the suspension is still on; switching it off comes last.
  if (m_rebind) RhinoApp().RunScript(m_sn, L"_-TMN_ConstraintsRebind", 0);
  RhinoApp().RunScript(m_sn, L"_-TMN_ConstraintsSuspend _Off", 0);
}

namespace {
bool AttributeFrame(const CRhinoObject& object, Reference& ref) {
  double x, y, z;
  if (!ReadTriple(object.Attributes(), L"XYZ.BasePoint", x, y, z)) return false;
  ref.basePoint = ON_3dPoint(x, y, z);
  ON_3dVector axes[3];
  ReadAxes(object.Attributes(), axes);
  ref.plane.origin = ref.basePoint;
  ref.plane.xaxis = axes[0];
  ref.plane.yaxis = axes[1];
  ref.plane.zaxis = axes[2];
  // The plane's members were set directly, so its stored equation has to be recomputed to match
  // them.
  ref.plane.UpdateEquation();
  if (ReadTriple(object.Attributes(), L"XYZ.Extents", x, y, z)) ref.extents = ON_3dVector(std::fabs(x), std::fabs(y), std::fabs(z));
  return true;
}
}  // namespace

// The first live pick with a base point in either form decides, and later picks are not read.
// Picks without one are passed over before ref is changed.
bool FindReference(CRhinoDoc& doc, const std::vector<ON_UUID>& picked, Reference& ref) {
  for (const ON_UUID& id : picked) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (!object || object->IsDeleted() || !object->Geometry()) continue;
    const ON_Geometry* g = object->Geometry();
    ON_3dPoint p;
    double x, y, z;
    if (CXYZBasePointUserData::GetBasePoint(g, p))
      ref.basePoint = p;
    else if (ReadTriple(object->Attributes(), L"XYZ.BasePoint", x, y, z))
      ref.basePoint = ON_3dPoint(x, y, z);
    else
      continue;
    const ON::object_type type = object->ObjectType();
    // For these two types the strings win over the user data. AttributeFrame then also replaces
    // the base point set above, so point and plane come from the same form.
    const bool attributesFirst = type == ON::instance_reference || type == ON::extrusion_object;
    if (attributesFirst)
      ref.hasFrame = AttributeFrame(*object, ref) || CXYZBasePointUserData::GetPlaneAndExtents(g, ref.plane, ref.extents);
    else
      ref.hasFrame = CXYZBasePointUserData::GetPlaneAndExtents(g, ref.plane, ref.extents) || AttributeFrame(*object, ref);
    return true;
  }
  return false;
}

// Stops at the first target that fails. Targets before it stay changed, and written tells how many
// there were.
bool WriteFrameToTargets(CRhinoDoc& doc, const std::vector<ON_UUID>& targets, const ON_3dPoint& basePoint,
                         const ON_3dVector axes[3], const ON_3dVector& extents, int& written) {
  written = 0;
  const ON_3dVector e(std::fabs(extents.x), std::fabs(extents.y), std::fabs(extents.z));
  for (const ON_UUID& id : targets) {
    const CRhinoObject* object = doc.LookupObject(id);
    // The document's geometry is not edited in place: the frame goes into a duplicate, which then
    // replaces the original.
    std::unique_ptr<ON_Geometry> copy(object && !object->IsDeleted() && object->Geometry()
                                          ? static_cast<ON_Geometry*>(object->Geometry()->DuplicateObject())
                                          : nullptr);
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
    const bool replaced = xyz::ReplaceObjectGeometryByType(doc, id, *copy);
    // Looked up again because the replacement may leave the earlier pointer referring to an object
    // that is no longer current.
    const CRhinoObject* now = doc.LookupObject(id);
    bool ok = now != nullptr;
    if (ok) {
      ON_3dmObjectAttributes a = now->Attributes();
      ON_3dVector x = axes[0], y = axes[1], z = axes[2];
      // SetAxes applies the same rule to the same input, so the strings and the user data hold
      // equal axes.
      OrthonormalizeAxes(x, y, z);
      ok = a.SetUserString(L"XYZ.BasePoint", FormatTriple(basePoint).Array()) &&
           a.SetUserString(L"XYZ.AxisX", FormatTriple(x).Array()) &&
           a.SetUserString(L"XYZ.AxisY", FormatTriple(y).Array()) &&
           a.SetUserString(L"XYZ.AxisZ", FormatTriple(z).Array());
      if (ok && std::max({e.x, e.y, e.z}) > kXYZZeroLength) a.SetUserString(L"XYZ.Extents", FormatTriple(e).Array());
      ok = ok && doc.ModifyObjectAttributes(CRhinoObjRef(id), a);
    }
    // It is an error only when the geometry was not replaced either. With the user data in place,
    // failed strings bring a warning and the target still counts.
    if (!ok) {
      if (!replaced) {
        RhinoApp().Print(Tr("xyz.err.update_attrs_failed", L"Failed to update object base point attributes.\n"));
        return false;
      }
      RhinoApp().Print(
          Tr("xyz.warn.update_attrs_failed", L"Warning: failed to update XYZ base point attributes for an object.\n"));
    }
    ++written;
  }
  return true;
}

// Scales by s along one direction and leaves the plane through o across it fixed: the matrix is I
// + (s - 1)uuᵀ plus a translation that holds o. With o = (1,0,0), direction (2,0,0) and s = 3,
// m[0][0] is 3 and m[0][3] is -2, so x = 1 stays 1 and x = 2 becomes 4. A zero direction gives the
// identity.
ON_Xform AxisScaleTransform(const ON_3dPoint& o, const ON_3dVector& direction, double s) {
  ON_3dVector u = direction;
  ON_Xform m = ON_Xform::IdentityTransformation;
  if (!u.Unitize()) return m;
  const double uo = u * ON_3dVector(o);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] += (s - 1) * u[i] * u[j];
    m[i][3] = -(s - 1) * uo * u[i];
  }
  return m;
}

}  // namespace xyzui
