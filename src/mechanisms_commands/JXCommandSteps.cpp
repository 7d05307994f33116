/*
 * Provides the picking, checking and reporting steps that commands run before they store a
 * constraint's ids. PickStoredId maps a picked object first to its source and then to its group's
 * representative, and the occupancy check widens that stored id to the whole group again. The pose
 * and marker checks print the texts their caller supplies, and they fail silently when the object
 * itself is missing.
 */
#include "mechanisms_commands/JXCommandSteps.h"

#include <cmath>
#include <set>
#include <vector>

#include "animation/AnimationManager.h"
#include "common/Localization.h"
#include "constraints/ConstraintQueries.h"
#include "constraints_commands/ConstraintPairCommand.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"

namespace vorlane::mechanisms {

namespace {

struct IdCompareLess {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return ON_UuidCompare(a, b) < 0; }
};

// The live members of the object's top group, or none outside a group.
bool TopGroupMembers(const CRhinoDoc& doc, const CRhinoObject& object, std::vector<const CRhinoObject*>& members) {
  // A negative index means the object is in no group; the test below then returns false with
  // members untouched.
  const int group = object.Attributes().TopGroup();
  const CRhinoGroupTable& groups = const_cast<CRhinoDoc&>(doc).GroupTable();
  if (group < 0 || group >= groups.GroupCount() || groups[group].IsDeleted()) return false;
  std::vector<const CRhinoObject*> all;
  groups.GroupMembers(group, all);
  // An object can be in several groups, so only those whose top group is this one are kept.
  for (const CRhinoObject* m : all)
    if (m && !m->IsDeleted() && m->Attributes().TopGroup() == group) members.push_back(m);
  return true;
}

}  // namespace

ON_UUID ResolveGroupRepresentative(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  if (!object || object->IsDeleted()) return ON_nil_uuid;
  std::vector<const CRhinoObject*> members;
  // Outside a group the id comes back as given, without mapping a proxy to its source;
  // PickStoredId does that beforehand.
  if (!TopGroupMembers(doc, *object, members)) return id;
  ON_UUID smallest = ON_nil_uuid;
  for (const CRhinoObject* m : members) {
    // Comparing source ids makes the result the same whichever member was picked.
    const ON_UUID source = ResolveConstraintObjectId(doc, *m);
    if (ON_UuidIsNil(source)) continue;
    if (ON_UuidIsNil(smallest) || ON_UuidCompare(source, smallest) < 0) smallest = source;
  }
  // Falls back to the given id when no member resolves to a source.
  return ON_UuidIsNil(smallest) ? id : smallest;
}

CRhinoCommand::result PickStoredId(CRhinoDoc& doc, const ON_wString& prompt, ON_UUID& pickedId) {
  pickedId = ON_nil_uuid;
  CRhinoGetObject go;
  go.SetCommandPrompt(prompt);
  go.EnablePreSelect(true, true);
  go.EnablePostSelect(true);
  go.EnableSubObjectSelect(false);
  go.GetObjects(1, 1);
  if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
  std::set<ON_UUID, IdCompareLess> ids;
  for (int i = 0; i < go.ObjectCount(); ++i) {
    const CRhinoObject* object = go.Object(i).Object();
    if (!object || object->IsDeleted()) continue;
    // Deselects even an object that turns out to be unusable, so a failed pick leaves no selection
    // behind.
    object->Select(false, true);
    const ON_UUID stored = ResolveGroupRepresentative(doc, ResolveConstraintObjectId(doc, *object));
    if (ON_UuidIsNotNil(stored)) ids.insert(stored);
  }
  if (ids.empty()) return CRhinoCommand::failure;
  // The set is ordered by ON_UuidCompare, so its first element is the smallest id.
  pickedId = *ids.begin();
  return CRhinoCommand::success;
}

bool IsOccupiedWithGroup(const CRhinoDoc& doc, const ON_UUID& storedId) {
  // The stored id is tested before the lookup, so a constraint on it counts even if the object is
  // gone.
  if (KinematicConstraints::IsObjectOccupied(doc, storedId)) return true;
  const CRhinoObject* object = doc.LookupObject(storedId);
  std::vector<const CRhinoObject*> members;
  if (!object || object->IsDeleted() || !TopGroupMembers(doc, *object, members)) return false;
  for (const CRhinoObject* m : members)
    if (KinematicConstraints::IsObjectOccupied(doc, m->Id())) return true;
  return false;
}

bool EnsureXYZPose(CRhinoDoc& doc, const ON_UUID& id, const wchar_t* label, const JXCheckTexts& texts) {
  const CRhinoObject* object = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  if (!object || object->IsDeleted()) return false;
  XYZFrame frame;
  const CRhinoObject* resolved = object;
  // Success needs a valid point as well as the call's own result; otherwise the pose text is
  // printed.
  if (BasePointInterop::EnsureBasePoint(doc, object, frame, resolved, false) && frame.hasPoint && frame.point.IsValid())
    return true;
  RhinoApp().Print(L"%ls", TrFormat(texts.poseKey, texts.poseEnglish, label).Array());
  return false;
}

// Checks base point, frame and Z axis in that order and prints only the first failure, since each
// check relies on the one before.
bool CheckMarkerFrame(CRhinoDoc& doc, const ON_UUID& id, const JXCheckTexts& texts) {
  const CRhinoObject* object = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  if (!object || object->IsDeleted()) return false;
  XYZFrame frame;
  if (!BasePointInterop::GetFrame(object, frame) || !frame.hasPoint || !frame.point.IsValid()) {
    PrintText(texts.missingBasePointKey, texts.missingBasePoint);
    return false;
  }
  if (!frame.hasFrame || !frame.frame.IsValid()) {
    PrintText(texts.missingFrameKey, texts.missingFrame);
    return false;
  }
  // Works on a copy, so unitizing leaves the frame as it was; it fails for an axis of zero length.
  ON_3dVector z = frame.frame.zaxis;
  if (!z.Unitize()) {
    PrintText(texts.zInvalidKey, texts.zInvalid);
    return false;
  }
  return true;
}

ON_wString FormatObjectLabel(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return L"(nil)";
  const CRhinoObject* object = doc.LookupObject(id);
  if (object && !object->IsDeleted() && !object->Attributes().m_name.IsEmpty()) return object->Attributes().m_name;
  return ON_UuidToString(id);
}

void PrintText(const char* key, const wchar_t* english) { RhinoApp().Print(L"%ls", Tr(key, english).Array()); }

double CurrentAnimationTime() {
  const AnimationManager* manager = GetTrackAnimationManager();
  const double t = manager ? manager->GetCurrentTime() : 0.0;
  // Keeps a NaN or infinite time from reaching the callers' arithmetic.
  return std::isfinite(t) ? t : 0.0;
}

}  // namespace vorlane::mechanisms
