/*
 * Narrows document objects and animation tracks to those an export can use, through small
 * stateless functions and one index that caches. The track tests build on each other:
 * HasExportMotion feeds IsUsableExportTrack, which QualifyingBZ1Track narrows further by kind and
 * group drive. ExportGroupIndex gathers its member lists on the first query for an existing group
 * and answers later ones from them, so an instance suits a stretch of work in which objects and
 * groups do not change.
 */
#include "export/ExportSceneReads.h"

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "animation/TrackKinds.h"
#include "rh_doc.h"
#include "rh_object.h"

const CRhinoObject* LiveExportObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

ON_wString TrimmedUserString(const CRhinoObject& object, const wchar_t* key) {
  ON_wString value;
  if (!object.Attributes().GetUserString(key, value)) return ON_wString();
  value.TrimLeft();
  value.TrimRight();
  return value;
}

bool IsForcedAnimated(const CRhinoObject& object) {
  const ON_wString value = TrimmedUserString(object, L"Tamsorin.ForceAnimated");
  // The comparison is exact: " 0 " is trimmed to "0" and gives false, while "00" or "false" gives
  // true.
  return !value.IsEmpty() && value != L"0";
}

std::vector<const CRhinoObject*> WalkExportObjects(CRhinoDoc& doc) {
  std::vector<const CRhinoObject*> objects;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next())
    if (!object->IsDeleted()) objects.push_back(object);
  return objects;
}

bool HasExportMotion(const AnimationTrack* track) {
  // The null test comes first, so a lookup result can be passed in unchecked.
  return track && (!track->UsesRotationClipsOnly() || TrackKindIs(track->GetKind(), &TrackKindRow::clipSpanDeforms));
}

bool IsUsableExportTrack(const AnimationTrack* track) { return track && track->IsEnabled() && HasExportMotion(track); }

AnimationTrack* QualifyingBZ1Track(const AnimationManager& manager, const ON_UUID& id, bool requireGroupDrive) {
  if (ON_UuidIsNil(id)) return nullptr;
  AnimationTrack* track = manager.GetTrack(id, TrackType::BZ1Position);
  if (!IsUsableExportTrack(track)) return nullptr;
  if (requireGroupDrive && !track->DrivesTopGroup()) return nullptr;
  if (!manager.PrimaryTrackKindIs(id, TrackType::BZ1Position)) return nullptr;
  return track;
}

ON_3dPoint BZ1TrackPivot(const AnimationTrack& track) {
  return track.HasInitialPosition() ? track.InitialPosition() : track.GetEffectivePivot();
}

bool ExportGroupIndex::GroupExists(int groupIndex) const {
  // The range test has to come before the table is indexed below.
  if (groupIndex < 0 || groupIndex >= doc.m_group_table.GroupCount()) return false;
  return !doc.m_group_table[groupIndex].IsDeleted();
}

const std::vector<const CRhinoObject*>& ExportGroupIndex::Members(int groupIndex) {
  // The result is a reference, so the empty list must outlive the call.
  static const std::vector<const CRhinoObject*> none;
  if (!GroupExists(groupIndex)) return none;
  if (!built) {
    built = true;
    members.assign(static_cast<size_t>(doc.m_group_table.GroupCount()), {});
    for (const CRhinoObject* object : doc.Objects()) {
      for (int g : object->Attributes().Groups()) {
        if (g < 0 || g >= static_cast<int>(members.size())) continue;
        // The walk finishes one object before the next, so a repeat can only be the last entry:
        // with groups {3, 5, 3} the second 3 finds the object at the back of list 3.
        std::vector<const CRhinoObject*>& list = members[static_cast<size_t>(g)];
        // An object listed in one group twice is one member.
        if (list.empty() || list.back() != object) list.push_back(object);
      }
    }
  }
  return members[static_cast<size_t>(groupIndex)];
}
