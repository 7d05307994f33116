/*
 * Sorts a document object by its track string, then by the track's copy list, then by the mark of
 * its own id.
 */
#include "animation/GD1ChainCopyRecord.h"

#include <algorithm>

#include "common/MadeObjectMark.h"
#include "rhinoSdk.h"

GD1CopyMark GD1ChainCopyMark(const CRhinoObject& object, const ON_UUID& trackId, const std::vector<ON_UUID>* recorded) {
  if (ON_UuidIsNil(trackId) || ON_UuidIsNil(object.Id())) return GD1CopyMark::NotACopy;
  const ON_3dmObjectAttributes& attributes = object.Attributes();
  ON_wString value;
  // The track string is only the entry test, since a user's copy inherits it; the ids are compared
  // without regard to case.
  if (!attributes.GetUserString(kGD1TrackIdKey, value) || value.CompareNoCase(ON_UuidToString(trackId)) != 0)
    return GD1CopyMark::NotACopy;
  // The list is asked before the mark, so a listed object counts as recorded whatever its mark
  // says.
  if (recorded && std::any_of(recorded->begin(), recorded->end(),
                              [&](const ON_UUID& id) { return ON_UuidCompare(id, object.Id()) == 0; }))
    return GD1CopyMark::Recorded;
  switch (ReadMadeMark(attributes, object.Id())) {
    case MadeMark::Own: return GD1CopyMark::Recorded;
    case MadeMark::UserCopy: return GD1CopyMark::NotACopy;
    case MadeMark::Unmarked: break;
  }
  return GD1CopyMark::Unmarked;
}

bool IsGD1ChainCopyOf(const CRhinoObject& object, const ON_UUID& trackId, const std::vector<ON_UUID>* recorded) {
  return GD1ChainCopyMark(object, trackId, recorded) != GD1CopyMark::NotACopy;
}
