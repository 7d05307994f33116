/*
 * Stores an object's id as text in its own attributes, then compares the two to tell an original
 * from a copy.
 */
#include "common/MadeObjectMark.h"

#include "on_object.h"
#include "on_string.h"

MadeMark ReadMadeMark(const ON_3dmObjectAttributes& attributes, const ON_UUID& objectId) {
  ON_wString value;
  if (!attributes.GetUserString(kMadeIdKey, value) || value.IsEmpty()) return MadeMark::Unmarked;
  // Case is ignored, so "AB12" and "ab12" in an id still match.
  return value.CompareNoCase(ON_UuidToString(objectId)) == 0 ? MadeMark::Own : MadeMark::UserCopy;
}

void WriteMadeMark(ON_3dmObjectAttributes& attributes, const ON_UUID& objectId) {
  attributes.SetUserString(kMadeIdKey, ON_UuidToString(objectId).Array());
}
