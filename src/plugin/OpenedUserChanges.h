#pragma once
// The document part of the user's unkeyed changes (`animation/UserChangePart.h`)
// and what an Open does with it. Read with the document, the changes wait
// until the document is the active one (the end of the Open command, or the
// beginning of the next command when the document came some other way);
// then each changed object is taken back by its change, so that it stands at
// the pose of the saved time as every other object does, one pass at the
// saved time derives each object's P as the passes keep it, and each change
// is put on its object again and given to the standing record as its U since
// that P. The objects stand where the file put them, and the record knows
// again what it knew when the document was saved: the next pass drops the
// change for every role, as it would have before the Save.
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

// True while the document's changes wait for it to become the active one.
bool UserChangesWait(const CRhinoDoc& doc);
// Puts the active document's waiting changes back as described above.
void StandOpenedUserChangesAgain();

}  // namespace vorlane::plugin
