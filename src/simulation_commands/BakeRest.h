#pragma once
// The shape a snapshot bake (relax, elastic curve) starts from when it runs
// again. What the object shows then is its rest posed by the bake's clip at
// the current time; a bake that started from it would lose the user's shape
// for good. It starts from the snapshot the track keeps (the rest the clip
// deforms, in the document, so the same after Undo, Save and Open), carried
// by the user's own transforms of the object not yet keyed.
#include "on_uuid.h"

class AnimationManager;
class ON_Geometry;

// Carries `rest`, a copy of the track's snapshot, by the user's transforms
// not yet keyed (the record the transform watcher keeps); true when there
// were some. The record holds no edit of single points, so neither does the rest.
bool CarryByUnkeyedChange(const AnimationManager& manager, const ON_UUID& objectId, ON_Geometry& rest);

// After a bake that took the change into its rest: kept in the record as
// well, it would move the object a second time at the next key or bake.
void LetGoOfUnkeyedChange(AnimationManager& manager, const ON_UUID& objectId);
