#pragma once
// What the watchers, the idle steps and the keyframe commands ask of the
// deformation tools: which objects are morph controls or Curl controllers,
// and the construction-history switches. The shell registers their
// implementation when it loads (ServiceSlot); the answers of this class
// itself are "no".
#include "common/ServiceSlot.h"

class CRhinoDoc;
class CRhinoObject;

class DeformToolService {
 public:
  virtual ~DeformToolService() = default;
  virtual bool IsMorphControl(const CRhinoObject& object) { return false; }
  // A hidden point that drives the Curl deformer.
  virtual bool IsCurlController(const CRhinoObject& object) { return false; }
  // History recording is on, or set to record the next command.
  virtual bool IsHistoryRecording(const CRhinoDoc& doc) { return false; }
  // The object carries a construction-history record.
  virtual bool HasHistoryRecord(const CRhinoObject& object) { return false; }
};

inline DeformToolService& DeformTools() { return ServiceSlot<DeformToolService>::Get(); }
