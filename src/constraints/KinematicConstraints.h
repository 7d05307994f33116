#pragma once
// The kinematic constraints of each document, erased when the document
// closes and saved as the document's own nested part of the plug-in's
// document chunk. The records themselves come with the engine: for now a
// document's state is its flag and empty record lists.
#include "common/PerDocumentState.h"

class ON_BinaryArchive;

struct KinematicConstraintState {
  bool applySuspended = false;
};

// ClearDocument and HasDocumentState come with the per-document state.
class KinematicConstraints : public PerDocumentEngine<KinematicConstraintState> {
 public:
  // The part: an anonymous chunk (0x40008000, version 1.5) holding
  // the Apply-suspended flag, then fifteen record lists, each an int count.
  static bool Write(const CRhinoDoc& doc, ON_BinaryArchive& archive);
  // Major version 1 only; counts 0 to 0x100000. Replaces the document's state
  // on success; false on any failure (the state is then left as it was).
  static bool Read(const CRhinoDoc& doc, ON_BinaryArchive& archive);
  // True when the document's state holds any constraint record (enabled or not).
  static bool HasAnyConstraint(const CRhinoDoc& doc);
  // The document's Apply-suspended flag (false without state); setting it creates the state.
  static bool IsApplySuspended(const CRhinoDoc& doc) { return States().Get(doc, &KinematicConstraintState::applySuspended); }
  static void SetApplySuspended(const CRhinoDoc& doc, bool on) { States().GetOrCreate(doc).applySuspended = on; }
};
