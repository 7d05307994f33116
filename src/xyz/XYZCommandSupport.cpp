/*
 * Turns the user's selection into object ids and keeps an object's frame as text in its attribute
 * strings. Selected objects are widened to the members of their top group and to live proxy
 * sources, with duplicates dropped on the way. Frame edits are made on a copy of the attributes:
 * one function commits that copy to the document, another hands it back to its caller. The axis
 * helpers are plain vector arithmetic and touch no document. The suspend scope runs scripts at
 * both ends of its life, so it must be constructed before a command's first edit and outlive the
 * last.
 */
#include "xyz/XYZCommandSupport.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "xyz/ApplySuspensionService.h"
#include "xyz/XYZFrameStore.h"
#include "common/ProxyLink.h"

namespace xyz {

namespace {

bool Contains(const std::vector<ON_UUID>& ids, const ON_UUID& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const ON_UUID& have) { return ON_UuidCompare(have, id) == 0; });
}

// Nil ids are dropped here, so callers can pass the result of LiveProxySource without testing it.
// The list is scanned on each append, which keeps first-met order at a cost that grows with its
// length.
void AppendOnce(std::vector<ON_UUID>& ids, const ON_UUID& id) {
  if (!ON_UuidIsNil(id) && !Contains(ids, id)) ids.push_back(id);
}

// The proxy source when it names a live object of the document.
ON_UUID LiveProxySource(CRhinoDoc& doc, const CRhinoObject& object) {
  const ON_UUID source = ProxySourceIdOf(object);
  if (ON_UuidIsNil(source)) return ON_nil_uuid;
  const CRhinoObject* found = doc.LookupObject(source);
  // A deleted source is treated like a missing one; nil then makes AppendOnce skip it.
  return found && !found->IsDeleted() ? source : ON_nil_uuid;
}

}  // namespace

CRhinoCommand::result ChooseObjects(CRhinoDoc& doc, const wchar_t* prompt, std::vector<ON_UUID>& ids) {
  // Cleared before anything can fail, so a cancelled pick leaves an empty list and not the ids of
  // an earlier call.
  ids.clear();
  for (const CRhinoObject* object : doc.SelectedObjects())
    if (object && !object->IsDeleted()) ids.push_back(object->Id());
  if (!ids.empty()) return CRhinoCommand::success;
  CRhinoGetObject go;
  go.SetCommandPrompt(prompt);
  go.EnablePreSelect(true);
  go.EnablePostSelect(true);
  // A minimum of 1 and a maximum of 0 let the user pick any number of objects and finish with
  // Enter.
  go.GetObjects(1, 0);
  if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
  for (int i = 0; i < go.ObjectCount(); ++i) {
    const CRhinoObject* object = go.Object(i).Object();
    if (object && !object->IsDeleted()) ids.push_back(object->Id());
  }
  return ids.empty() ? CRhinoCommand::failure : CRhinoCommand::success;
}

// Appends without clearing, unlike ChooseObjects, so a caller that reuses its vector keeps what
// was in it.
void CollectSelectedObjects(CRhinoDoc& doc, std::vector<const CRhinoObject*>& objects) {
  for (const CRhinoObject* object : doc.SelectedObjects())
    if (object && !object->IsDeleted()) objects.push_back(object);
}

ON_UUID ProxySourceIdOf(const CRhinoObject& object) { return ReadProxyLink(object.Attributes(), object.Id()); }

void AppendGroupTargetIds(CRhinoDoc& doc, int groupIndex, std::vector<ON_UUID>& ids) {
  // The range tests must stay ahead of the IsDeleted test, because that one indexes the table. A
  // deleted group still occupies its index and adds nothing.
  if (groupIndex < 0 || groupIndex >= doc.GroupTable().GroupCount() || doc.GroupTable()[groupIndex].IsDeleted()) return;
  std::vector<const CRhinoObject*> members;
  doc.GroupTable().GroupMembers(groupIndex, members);
  for (const CRhinoObject* member : members) {
    // Groups can nest, so the member list may hold objects whose top group is another one. With
    // groups 2 and 5 and top group 5, an object is skipped when 2 is expanded and taken when 5 is.
    if (!member || member->IsDeleted() || member->Attributes().TopGroup() != groupIndex) continue;
    AppendOnce(ids, member->Id());
    AppendOnce(ids, LiveProxySource(doc, *member));
  }
}

std::vector<ON_UUID> ResolveFrameTargetIds(CRhinoDoc& doc, const std::vector<const CRhinoObject*>& objects) {
  std::vector<ON_UUID> ids;
  std::vector<int> groupsDone;
  for (const CRhinoObject* object : objects) {
    if (!object) continue;
    const int group = object->Attributes().TopGroup();
    if (group < 0) {
      AppendOnce(ids, object->Id());
      AppendOnce(ids, LiveProxySource(doc, *object));
    } else if (std::find(groupsDone.begin(), groupsDone.end(), group) == groupsDone.end()) {
      // Recorded before the expansion, so a second selected member of the group adds no work. For
      // A and B in group 3 and C ungrouped, A brings in A and B, B is passed over, and C follows.
      groupsDone.push_back(group);
      AppendGroupTargetIds(doc, group, ids);
    }
  }
  return ids;
}

std::vector<ON_UUID> GetGroupTargetIds(CRhinoDoc& doc, const ON_UUID& id) {
  std::vector<ON_UUID> ids;
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object) return ids;
  const int group = object->Attributes().TopGroup();
  if (group >= 0) AppendGroupTargetIds(doc, group, ids);
  // Reached for an ungrouped object, and also when the group index is deleted or out of range and
  // so yielded nothing.
  if (ids.empty()) ids.push_back(id);
  return ids;
}

// Tests for non-empty text without parsing it, so ReadBasePointUserString can still fail on an
// object that passes here.
bool HasFrameStrings(const CRhinoObject& object) {
  ON_wString text;
  return object.Attributes().GetUserString(L"XYZ.BasePoint", text) && !text.IsEmpty();
}

bool ReplaceObjectGeometryByType(CRhinoDoc& doc, const ON_UUID& id, const ON_Geometry& geometry) {
  // The kind is taken from the new geometry passed in; what the id holds at present is not looked
  // at.
  switch (geometry.ObjectType()) {
    case ON::curve_object:
    case ON::surface_object:
    case ON::brep_object:
    case ON::extrusion_object:
    case ON::mesh_object: return doc.ReplaceObject(CRhinoObjRef(id), geometry);
    default: return false;
  }
}

// Assigns `out` as the last step, after all checks. Callers rely on this to preload a default that
// survives a missing or unreadable key, as TransformFrameUserStrings does with the world axes.
bool ReadVectorUserString(const ON_3dmObjectAttributes& attributes, const wchar_t* key, ON_3dVector& out) {
  ON_wString text;
  if (!attributes.GetUserString(key, text) || text.IsEmpty()) return false;
  double a, b, c;
  // A value that is not finite is no value: it would poison every frame built from it.
  if (!ParseTriple(text, a, b, c) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return false;
  out = ON_3dVector(a, b, c);
  return true;
}

bool ReadBasePointUserString(const ON_3dmObjectAttributes& attributes, ON_3dPoint& out) {
  ON_3dVector v;
  if (!ReadVectorUserString(attributes, L"XYZ.BasePoint", v)) return false;
  out = ON_3dPoint(v.x, v.y, v.z);
  return true;
}

bool ReadAxisUserStrings(const ON_3dmObjectAttributes& attributes, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) {
  // Read into separate flags and not joined with || here, since short-circuiting would skip the
  // remaining keys after the first success.
  const bool rx = ReadVectorUserString(attributes, L"XYZ.AxisX", x);
  const bool ry = ReadVectorUserString(attributes, L"XYZ.AxisY", y);
  const bool rz = ReadVectorUserString(attributes, L"XYZ.AxisZ", z);
  return rx || ry || rz;
}

bool WriteFrameUserStrings(CRhinoDoc& doc, const CRhinoObject& object, const ON_3dPoint& point, const ON_3dVector* x,
                           const ON_3dVector* y, const ON_3dVector* z, const ON_3dVector* extents) {
  if (!point.IsValid()) return false;
  ON_3dmObjectAttributes attributes = object.Attributes();
  if (!attributes.SetUserString(L"XYZ.BasePoint", FormatTriple(point).Array())) return false;
  // With one or two axes given, none is written and the axis strings already on the object stay.
  if (x && y && z) {
    ON_3dVector ax = *x, ay = *y, az = *z;
    // Works on local copies, so the caller's vectors keep their values.
    OrthonormalizeAxes(ax, ay, az);
    if (!ax.IsValid() || !ay.IsValid() || !az.IsValid()) return false;
    if (!attributes.SetUserString(L"XYZ.AxisX", FormatTriple(ax).Array()) ||
        !attributes.SetUserString(L"XYZ.AxisY", FormatTriple(ay).Array()) ||
        !attributes.SetUserString(L"XYZ.AxisZ", FormatTriple(az).Array()))
      return false;
  }
  if (extents) {
    const ON_3dVector e(std::fabs(extents->x), std::fabs(extents->y), std::fabs(extents->z));
    // Extents that are all about zero leave the stored string as it was. (-2, 0, 3) is stored as
    // 2, 0, 3, since one component above the threshold is enough.
    if (e.IsValid() && std::fmax(e.x, std::fmax(e.y, e.z)) > kXYZZeroLength)
      attributes.SetUserString(L"XYZ.Extents", FormatTriple(e).Array());
  }
  return doc.ModifyObjectAttributes(CRhinoObjRef(object.Id()), attributes);
}

bool TransformFrameUserStrings(const CRhinoObject& object, const ON_Xform& xform, int scaledAxis, double factor,
                               ON_3dmObjectAttributes& out) {
  const ON_3dmObjectAttributes& source = object.Attributes();
  ON_3dPoint point;
  if (!ReadBasePointUserString(source, point)) return false;
  const ON_3dPoint moved = xform * point;
  if (!moved.IsValid()) return false;
  ON_3dmObjectAttributes attributes = source;
  if (!attributes.SetUserString(L"XYZ.BasePoint", FormatTriple(moved).Array())) return false;
  // Preloaded with the world axes, which remain wherever the read below finds no usable key.
  ON_3dVector axes[3] = {ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis};
  ReadAxisUserStrings(source, axes[0], axes[1], axes[2]);
  // Applies the upper-left 3×3 part and leaves out the translation column, because axes are
  // directions: moving an object must not tilt its frame. A quarter turn about Z takes (1, 0, 0)
  // to (0, 1, 0).
  for (ON_3dVector& v : axes)
    v = ON_3dVector(xform[0][0] * v.x + xform[0][1] * v.y + xform[0][2] * v.z,
                    xform[1][0] * v.x + xform[1][1] * v.y + xform[1][2] * v.z,
                    xform[2][0] * v.x + xform[2][1] * v.y + xform[2][2] * v.z);
  // Shear or uneven scaling leaves the mapped axes neither unit length nor perpendicular, so they
  // are squared up before being stored.
  OrthonormalizeAxes(axes[0], axes[1], axes[2]);
  static const wchar_t* const keys[3] = {L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ"};
  static const wchar_t* const warnings[3] = {L"Warning: failed to persist XYZ.AxisX attribute after transform.\n",
                                             L"Warning: failed to persist XYZ.AxisY attribute after transform.\n",
                                             L"Warning: failed to persist XYZ.AxisZ attribute after transform.\n"};
  for (int i = 0; i < 3; ++i)
    if (!attributes.SetUserString(keys[i], FormatTriple(axes[i]).Array())) RhinoApp().Print(warnings[i]);
  ON_3dVector extents;
  const double f = std::fabs(factor);
  if (scaledAxis >= 0 && scaledAxis <= 2 && f > kXYZZeroLength && std::isfinite(f) &&
      ReadVectorUserString(source, L"XYZ.Extents", extents)) {
    double e[3] = {std::fabs(extents.x), std::fabs(extents.y), std::fabs(extents.z)};
    // With scaledAxis 1 and factor -2, extents (1, 3, 5) become (1, 6, 5). If the product
    // overflows, the copied string keeps its old value.
    e[scaledAxis] *= f;
    if (std::isfinite(e[scaledAxis])) attributes.SetUserString(L"XYZ.Extents", FormatTriple(e[0], e[1], e[2]).Array());
  }
  out = attributes;
  return true;
}

bool RemoveUserString(ON_3dmObjectAttributes& attributes, const wchar_t* key) {
  ON_wString text;
  if (!attributes.GetUserString(key, text)) return false;
  // Setting a key to a null value deletes it. The lookup before it makes an absent key return
  // false.
  return attributes.SetUserString(key, nullptr);
}

ON_Xform AxisScaleTransform(const ON_3dPoint& point, const ON_3dVector& direction, double factor) {
  ON_Xform xform = ON_Xform::IdentityTransformation;
  ON_3dVector d = direction;
  if (!d.Unitize()) return xform;
  // Builds I + k·d·dᵀ with translation -k(d·p)d, which holds the plane through the point still.
  // For point (2, 0, 0), direction X and factor 3, k is 2, so x maps to 3x - 4: 2 stays at 2 and 3
  // goes to 5.
  const double k = factor - 1.0;
  const double dp = d.x * point.x + d.y * point.y + d.z * point.z;
  const double dv[3] = {d.x, d.y, d.z};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) xform[i][j] += k * dv[i] * dv[j];
    xform[i][3] = -k * dp * dv[i];
  }
  return xform;
}

bool CompleteFrameFromZ(const ON_3dVector& z, const ON_3dVector& xHint, ON_3dVector& outX, ON_3dVector& outY,
                        ON_3dVector& outZ) {
  ON_3dVector Z = z;
  if (!Z.Unitize()) return false;
  ON_3dVector hint = xHint;
  ON_3dVector X;
  if (!hint.Unitize() || std::fabs(ON_DotProduct(hint, Z)) > 0.999) {
    const ON_3dVector world[3] = {ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis};
    bool found = false;
    // The cross product vanishes when Z lies along w, so the next world axis is tried. For Z = (1,
    // 0, 0), world X fails and world Y gives X = (0, 0, 1).
    for (const ON_3dVector& w : world) {
      X = ON_CrossProduct(Z, w);
      if (X.Unitize()) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  } else {
    // Removes the hint's component along Z. With Z = (0, 0, 1), a hint of (0.6, 0, 0.8) leaves
    // (0.6, 0, 0), which becomes (1, 0, 0).
    X = hint - ON_DotProduct(hint, Z) * Z;
    if (!X.Unitize()) return false;
  }
  ON_3dVector Y = ON_CrossProduct(Z, X);
  if (!Y.Unitize()) return false;
  // X is derived again from Y and Z so that rounding in the earlier steps does not leave it
  // slightly off perpendicular.
  X = ON_CrossProduct(Y, Z);
  if (!X.Unitize()) return false;
  outX = X;
  outY = Y;
  outZ = Z;
  return true;
}

ConstraintSuspendScope::ConstraintSuspendScope(CRhinoDoc& doc) : m_docSerial(doc.RuntimeSerialNumber()) {
  // Must be asked before the script below runs, because that script changes the state being asked
  // about. If the script reports failure, Suspended() is false and the destructor does nothing.
  m_wasSuspended = ApplySuspension().WasApplySuspendedBeforeCommand(doc);
  // Applying the user suspended stays suspended and is not suspended again:
  // every suspension the scope announces is one it lifts, and says so.
  m_suspended = m_wasSuspended || RhinoApp().RunScript(m_docSerial, L"_-TMN_ConstraintsSuspend _On", 0);
}

ConstraintSuspendScope::~ConstraintSuspendScope() {
  if (!m_suspended) return;
  // A script must not throw out of a destructor; what fails here is the
  // constraint commands' to report.
  try {
    // The rebind runs while application is still suspended; resuming comes after it.
    if (m_rebindRequested) RhinoApp().RunScript(m_docSerial, L"_-TMN_ConstraintsRebind", 0);
    if (!m_wasSuspended) RhinoApp().RunScript(m_docSerial, L"_-TMN_ConstraintsSuspend _Off", 0);
  } catch (...) {
  }
}

}  // namespace xyz
