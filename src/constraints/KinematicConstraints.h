#pragma once
// The kinematic constraints of each document: its records in fifteen lists,
// the Apply-suspended switch and the apply cache, erased when the document
// closes and saved as the document's own nested part of the plug-in's
// document chunk. Only the Add operations, SetApplySuspended and a read part
// create a document's state; every other call treats a document without one
// as a document without constraints.
#include "common/PerDocumentState.h"
#include "constraints/ConstraintRecords.h"

class CRhinoDoc;
class ON_BinaryArchive;

// ClearDocument and HasDocumentState come with the per-document state.
class KinematicConstraints : public PerDocumentEngine<KinematicConstraintState> {
 public:
  static KinematicConstraintState* FindState(const CRhinoDoc& doc) { return States().FindMutable(doc); }
  static KinematicConstraintState& GetOrCreateState(const CRhinoDoc& doc) { return States().GetOrCreate(doc); }

  // The part: an anonymous chunk (0x40008000, version 1.5) holding the
  // Apply-suspended flag, then fifteen counted record lists. False when a
  // field or the chunk's end could not be written.
  static bool Write(const CRhinoDoc& doc, ON_BinaryArchive& archive);
  // Reads the part of any minor version of major 1 into a fresh state and
  // puts it in place only when all of it read; a missing part erases the
  // document's state and is a success. On false the state is left as it was.
  static bool Read(CRhinoDoc& doc, ON_BinaryArchive& archive);

  // True when the document's state holds any constraint record (enabled or not).
  static bool HasAnyConstraint(const CRhinoDoc& doc);
  // The document's Apply-suspended flag (false without state); setting it
  // creates the state, and a change invalidates the apply cache.
  static bool IsApplySuspended(const CRhinoDoc& doc) { return States().Get(doc, &KinematicConstraintState::applySuspended); }
  static void SetApplySuspended(const CRhinoDoc& doc, bool on);
};
