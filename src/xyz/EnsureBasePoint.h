#pragma once
// Making sure that an object has a base point and frame before it is
// animated: one stored form copied into the other, a default frame where
// running a command is not wanted (batch sweeps, block instances, objects
// in a construction-history chain), or
// XYZSetBasePoint run on the object by script.
#include <vector>

#include "rhinoSdk.h"
#include "common/DiagnosticChannels.h"
#include "common/XYZFrame.h"

namespace BasePointInterop {

// True when `out` holds a frame with a base point. `current` starts as
// `object` and becomes the object that now stands for it when a command
// replaced it; callers continue with `current`. Only `driveTopGroup` writes
// the frame to the other members of the object's top group.
bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject* object, XYZFrame& out, const CRhinoObject*& current,
                     bool driveTopGroup);
// GetFrame; else a default frame during a batch (not stored), else EnsureBasePoint.
bool GetOrCreateFrame(const CRhinoObject* object, CRhinoDoc& doc, XYZFrame& out);

}  // namespace BasePointInterop

// Whether a script can select the object: it is neither hidden nor locked,
// and its layer is visible and unlocked (a source hidden behind its proxy is
// not). Commands act on such an object without selecting it.
bool IsSelectableByScript(const CRhinoDoc& doc, const CRhinoObject& object);
// Runs XYZSetBasePoint on one object, restoring the selection and the
// command-window capture afterwards, and the base points of the other
// members of its top group that held one (the command writes the whole
// group); true when a run was accepted.
bool RunSetBasePointScript(CRhinoDoc& doc, const ON_UUID& objectId);
// True when an undeleted object's history record lists the id among its antecedents.
bool IsHistoryAntecedent(CRhinoDoc& doc, const ON_UUID& objectId);
// The object that best takes the place of one a history update replaced:
// among the normal or locked objects made by that record, +10 for the layer,
// +5 for the (non-empty) name, +1 for the type; the first highest wins.
// Null for a nil record id or no such object.
const CRhinoObject* FindHistoryReplacement(CRhinoDoc& doc, const ON_UUID& historyRecordId, int layerIndex,
                                           const ON_wString& name, int objectType);
// Writes the frame to every non-proxy member of the object's top group.
void PropagateFrameToTopGroup(CRhinoDoc& doc, const CRhinoObject* object, const XYZFrame& frame);
// "TMN_XYZ_ALLOW_BLOCK_COMMAND" starts with 1, y or t (case-insensitive) and fits 8 characters;
// read on each call (the switchboard's channel).
inline bool IsBlockCommandAllowed() { return DiagOn(Diag::XyzAllowBlockCommand); }

// Discards what commands print inside the scope unless capture was already on.
class QuietCommandOutputScope {
 public:
  QuietCommandOutputScope();
  ~QuietCommandOutputScope();
  QuietCommandOutputScope(const QuietCommandOutputScope&) = delete;
  QuietCommandOutputScope& operator=(const QuietCommandOutputScope&) = delete;

 private:
  bool m_wasCapturing;
};
