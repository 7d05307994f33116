#pragma once
// The document part of the user's unkeyed changes (`animation/UserChangePart.h`)
// and what an Open does with it. Read with the document, the changes wait
// until the document is the active one (the end of the Open command, or the
// beginning of the next command when the document came some other way);
// then each changed object is taken back by its change, so that it stands at
// the pose of the saved time as every other object does, one pass at the
// saved time derives each object's P as the passes keep it, every object
// the pass changed is given back exactly as the file holds it (shape,
// attributes, copy counts: the next Save writes the bytes the Open read),
// and each change is given to the standing record as its U since that P.
// The objects stand where the file put them, and the record knows again
// what it knew when the document was saved: the next pass drops the change
// for every role, as it would have before the Save. A document saved while
// the scene stood at rest (the part says so) is returned to rest at the
// saved time instead of posed there, and the record knows it stands at rest
// (an Undo after the Open gives it back so).
class CRhinoDoc;
class ON_BinaryArchive;

namespace vorlane::plugin {

// The engine part's reader, writer and clearing (the table of
// `UnreadDocumentParts.h`). The writer writes the changes the document's
// record holds (those still waiting, else the standing record's while the
// document is the active one), nothing when there are none.
bool ReadUserChanges(CRhinoDoc& doc, ON_BinaryArchive& archive);
bool WriteUserChanges(const CRhinoDoc& doc, ON_BinaryArchive& archive);
void ForgetUserChanges(const CRhinoDoc& doc);

// A document read with tracks and without changes: its objects stand where
// the file put them, posed, while the standing record knows no pose of
// theirs, so the first action would take the poses for the user's changes
// (K would key a posed member twice over, a follower's hand move would not
// rebind). It waits as a document with changes does, with none: the pass at
// the saved time gives the record the poses, as a seek to that time would,
// and every object stands where the file holds it.
void PoseWhenActive(const CRhinoDoc& doc);
// True while the document's changes wait for it to become the active one.
bool UserChangesWait(const CRhinoDoc& doc);
// Puts the active document's waiting changes back as described above.
void StandOpenedUserChangesAgain();

}  // namespace vorlane::plugin
