#pragma once
// The kinematic constraints of each document: its records in one list a kind,
// the Apply-suspended switch and the apply cache, erased when the document
// closes and saved as the document's own nested part of the plug-in's
// document chunk. Only the Add operations, SetApplySuspended and a read part
// create a document's state; every other call treats a document without one
// as a document without constraints. The engine's operations are free
// functions of this namespace, each taking the document first, declared by
// component (adding, queries and edits, the part, Apply).
#include "constraints/ConstraintRecords.h"

class CRhinoDoc;
class ON_BinaryArchive;

namespace KinematicConstraints {

// The document's state; null when it has none (never creates one).
KinematicConstraintState* FindState(const CRhinoDoc& doc);
KinematicConstraintState& GetOrCreateState(const CRhinoDoc& doc);
// Puts a whole state in place of the document's (a read part).
void ReplaceState(const CRhinoDoc& doc, KinematicConstraintState state);
// Erases the document's whole state.
void ClearDocument(const CRhinoDoc& doc);
bool HasDocumentState(const CRhinoDoc& doc);

// The part: an anonymous chunk (0x40008000, version 1.x: its minor is the
// newest list's of the kind table) holding the Apply-suspended flag, then
// the counted record lists, one a kind. False when a field or the chunk's end
// could not be written.
bool Write(const CRhinoDoc& doc, ON_BinaryArchive& archive);
// Reads the part of any minor version of major 1 into a fresh state and
// puts it in place only when all of it read; nothing left to read (a model
// saved without the part) erases the document's state and is a success.
// On false the state is left as it was.
bool Read(CRhinoDoc& doc, ON_BinaryArchive& archive);

// True when the document's state holds any constraint record (enabled or not).
bool HasAnyConstraint(const CRhinoDoc& doc);
// The document's Apply-suspended flag (false without state); setting it
// creates the state. It keeps the apply cache: the first pass after the
// suspension lifts compares what it reads with the last pass that ran, so a
// suspension that held off no change (an XYZ tool's around a base point of
// an object no record names) places no follower afresh, and a follower's
// hand change over its placement stands.
bool IsApplySuspended(const CRhinoDoc& doc);
void SetApplySuspended(const CRhinoDoc& doc, bool on);
// The next Apply of the document recomputes, and takes no lead from what
// changed since the last one (nothing without state).
void InvalidateApplyCache(const CRhinoDoc& doc);
// The user's recorded transform of the object is news again to the next
// Apply (an Undo or Redo gave the change back): what the passes took of it
// before is forgotten (nothing without state).
void ForgetTransformTaken(const CRhinoDoc& doc, const ON_UUID& objectId);
// What the passes took of each object's recorded transform (empty without
// state), and the same put back whole: a reading that poses the scene and
// then stands it as it found it gives the passes back what they had taken,
// so a move no pass led yet still leads the next one.
PoseMap TransformsTaken(const CRhinoDoc& doc);
void GiveBackTransformsTaken(const CRhinoDoc& doc, PoseMap taken);
// The input poses of the last complete pass (empty without state or after
// the cache was invalidated), and the same put back whole: a reading that
// stands the scene as it found it gives the passes back the poses the last
// one before it read, so the next pass takes no lead from the reading's own
// passes and moves nothing that stands as found.
PoseMap PosesLastRead(const CRhinoDoc& doc);
void GiveBackPosesLastRead(const CRhinoDoc& doc, const PoseMap& poses);

}  // namespace KinematicConstraints
