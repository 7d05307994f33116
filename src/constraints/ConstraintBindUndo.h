#pragma once
// The undo step of the binds a user's edit changes. A user's move of an
// object a record places (and an XYZ base-point edit, or a drag of a fixed
// object's base point) is followed by a rebind outside the passes, after
// the edit's own undo record has closed; the records keep no undo history
// otherwise. The step, added to the edit's record while it is open, holds
// the binds as they stood before the edit: its Undo puts them back, so that
// the follower goes back with the object the Undo puts back, and keeps the
// binds it found (those the rebind made) for the Redo. Only each kind's bind
// data (kBind in the kind table) and the followers' poses at rest change; a
// record added since keeps its own, and ids, enabled flags and settings
// stay as they are.
//
// Beside it, the undo step of an edit that adds or removes records: it
// trades the whole lists.
#include "constraints/ConstraintRecords.h"

class CRhinoDoc;

namespace KinematicConstraints {

// Adds the step to the document's open undo record, once per record;
// nothing without an open record, while an undo or redo replays, or without
// records.
void RecordBindUndo(CRhinoDoc& doc);

// The record lists (and the followers' rest poses) as an edit that adds or
// removes records finds them, once the rebind an earlier edit asked for and
// no idle step served yet is made (outside an undo or redo, and not while a
// user's move is still under way).
KinematicConstraintState TakeLists(CRhinoDoc& doc);
// The edit in the open undo record added or removed records (an Add drops
// the follower's records the new one replaces): the record keeps the lists
// as they stood before it (`before`), which its Undo puts back and its Redo
// takes again (once per record; nothing without an open record or while an
// undo or redo replays); the apply cache goes and the document is marked
// modified.
void CommitListsEdit(CRhinoDoc& doc, KinematicConstraintState& state, KinematicConstraintState before);

}  // namespace KinematicConstraints
