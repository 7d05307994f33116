#pragma once
// What the watchers, the idle steps and the keyframe commands ask of the
// deformation tools: which objects are morph controls or Curl controllers,
// the clean-up of control stacks after a controller is deleted, and the
// construction-history switches. The shell registers their
// implementation when it loads (ServiceSlot); the answers of this class
// itself are "no".
#include "common/ServiceSlot.h"
#include "on_uuid.h"

class CRhinoDoc;
class CRhinoObject;

class DeformToolService {
 public:
  virtual ~DeformToolService() = default;
  virtual bool IsMorphControl(const CRhinoObject& object) { return false; }
  // A hidden point that drives the Curl deformer.
  virtual bool IsCurlController(const CRhinoObject& object) { return false; }
  // The controller curls the object: it was bound to it, not only named by
  // the stack a user's copy of its target inherited.
  virtual bool CurlsTarget(const CRhinoObject& controller, const ON_UUID& targetId) { return false; }
  // Takes every entry naming the controller out of the target's control
  // stack; false, nothing written, when the stack does not name it.
  virtual bool RemoveFromControlStack(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& controllerId) {
    return false;
  }
  // History recording is on, or set to record the next command.
  virtual bool IsHistoryRecording(const CRhinoDoc& doc) { return false; }
  // The object carries a construction-history record.
  virtual bool HasHistoryRecord(const CRhinoObject& object) { return false; }
};

inline DeformToolService& DeformTools() { return ServiceSlot<DeformToolService>::Get(); }
