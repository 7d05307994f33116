#pragma once
// The shape a snapshot bake (relax, elastic curve) starts from when it runs
// again. What the object shows then is its rest posed by the bake's clip at
// the current time; a bake that started from it would lose the user's shape
// for good. It starts from the snapshot the track keeps (the rest the clip
// deforms, in the document, so the same after Undo, Save and Open), carried
// by the user's own change of the object not yet keyed (U of the standing record).
#include "on_uuid.h"

class AnimationManager;
class ON_Geometry;

// Carries `rest`, a copy of the track's snapshot, by the user's unkeyed
// change the standing record holds (U, carried to the rest through P:
// P^-1 × U × P); true when there was one. U holds only while the object
// stands changed: a pass that posed it again since (a seek, Play and Stop)
// took the change back, and the run starts from the plain rest, as shown.
// Idle passes that do not pose the object again keep it. The record holds
// no edit of single points, so neither does the rest.
bool CarryByUnkeyedChange(const AnimationManager& manager, const ON_UUID& objectId, ON_Geometry& rest);

// After a bake that took the change into its rest: kept in the record (U and
// the recorded move K folds) as well, it would move the object a second time
// at the next key or bake.
void LetGoOfUnkeyedChange(AnimationManager& manager, const ON_UUID& objectId);

class CRhinoDoc;

// A rigid bake (gravity, impact pile, chain, rigid push) run again on a body
// that the track of `bakeKind` it rewrites poses now: the body stands at
// U × P from the rest that track holds (the standing record's P, written by
// that track, and the user's unkeyed change U), and a bake from there would
// take the place the last bake posed it at for its rest. The body goes back
// to that rest with the user's change carried to it (P^-1 applied to where it
// stands: P^-1 × U × P from the rest), outside the undo history as a pose
// is; the edit open now keeps the rest move for its undo step. Call inside
// the bake's edit, before the body is measured. True when it moved the body;
// nothing for a body another track poses (its first bake of that kind takes
// its rest where it stands).
bool PutBodyAtRestForRunAgain(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, int bakeKind);
