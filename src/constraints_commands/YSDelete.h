#pragma once
// What YSDelete removes: the listed constraints whose driver or follower is
// one of the picked objects (a chain is listed by its first and last joint,
// so a middle joint does not name it), or every one.
#include <set>

#include "on_uuid.h"

class CRhinoDoc;

using YSPickedIds = std::set<ON_UUID, ON_UuidByteLess>;

// Null picked: all. Marks the document modified when anything went, so the
// removal is saved; the count of records removed.
int RemoveConstraintsOfPicks(CRhinoDoc& doc, const YSPickedIds* picked);
