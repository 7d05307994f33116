#pragma once
// The JX mechanisms of each document, kept until ClearDocument (closing the
// document leaves them) and saved as the document's nested part after the
// kinematic one. The records come with the engine: for now a document's
// state is its stopped flag and empty fixed, pin and slider lists.
#include "common/PerDocumentState.h"

class ON_BinaryArchive;

struct JXConstraintState {
  bool stopped = false;
};

// ClearDocument and HasDocumentState come with the per-document state.
class JXConstraints : public PerDocumentEngine<JXConstraintState> {
 public:
  // The part: an anonymous chunk (0x40008000, version 1.0) holding the
  // stopped flag, then the fixed, pin and slider lists, each an int count.
  static bool Write(const CRhinoDoc& doc, ON_BinaryArchive& archive);
  // Major version 1 only; counts 0 to 0x100000. Replaces the document's JX
  // state on success; false on any failure (the state is then left as it was).
  static bool Read(CRhinoDoc& doc, ON_BinaryArchive& archive);
  // True when the document holds any JX record (enabled or not).
  static bool HasAnyConstraint(const CRhinoDoc& doc);
  // The document's stopped flag (false without state); setting it creates the state.
  static bool IsStopped(const CRhinoDoc& doc) { return States().Get(doc, &JXConstraintState::stopped); }
  static void SetStopped(const CRhinoDoc& doc, bool on) { States().GetOrCreate(doc).stopped = on; }
};
