#pragma once
// A history output follows its input's undo record. An object the animation
// changes without a record (a pass, the reset to rest, an Undo's re-pose, the
// replayed steps themselves) leaves the outputs built from it stale, and the
// host brings stale outputs up to date at the end of the command inside the
// command's record: a second step beside the command's own (an Undo's or a
// seek's record of its own ends the redo history). So the outputs of inputs
// changed without a record are brought along without one before the command
// ends. A command that also changed an input in its record leaves the
// update to the host: the record then holds the output with that change.

class CRhinoDoc;
class CRhinoObject;

// Called for every object the document replaces, deletes or brings back.
void NoteHistoryInputChange(CRhinoDoc& doc, const CRhinoObject& object);

// Around each command: the outermost command's begin forgets what was
// noted; each command's end, one a script runs inside another included,
// updates the outputs, recording off, when only unrecorded changes made
// them stale (the host's update at that end would go into the outer
// command's record).
void BeginCommandForHistory();
void EndCommandForHistory(CRhinoDoc* doc);
