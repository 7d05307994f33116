#pragma once
// The kinematic constraints of each document, kept per document (keyed by its runtime
// serial number) and saved as the document's own nested part of the
// plug-in's document chunk. The records themselves come with the engine:
// for now a document's state is its flag and empty record lists.
class CRhinoDoc;
class ON_BinaryArchive;

class KinematicConstraints {
 public:
  // The part: an anonymous chunk (0x40008000, version 1.5) holding
  // the Apply-suspended flag, then fifteen record lists, each an int count.
  static bool Write(const CRhinoDoc& doc, ON_BinaryArchive& archive);
  // Major version 1 only; counts 0 to 0x100000. Replaces the document's state
  // on success; false on any failure (the state is then left as it was).
  static bool Read(const CRhinoDoc& doc, ON_BinaryArchive& archive);
  // Erases the document's whole state.
  static void ClearDocument(const CRhinoDoc& doc);
  // True when the document's state holds any record (enabled or not).
  static bool HasAnyConstraint(const CRhinoDoc& doc);
  // True when the document has a state at all.
  static bool HasDocumentState(const CRhinoDoc& doc);
  // The document's Apply-suspended flag (false without state); setting it creates the state.
  static bool IsApplySuspended(const CRhinoDoc& doc);
  static void SetApplySuspended(const CRhinoDoc& doc, bool on);
};
