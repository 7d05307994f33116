#pragma once
// What the watchers and the idle steps ask of the simulations: the live
// rigid push, whose drivers shove their bodies aside when the user moves
// them. The shell registers the simulations' implementation when it loads
// (ServiceSlot); the answers of this class itself are those of a document
// without a rigid-push setup.
#include "common/ServiceSlot.h"
#include "on_uuid.h"

class CRhinoDoc;
class CRhinoObject;

class SimulationService {
 public:
  virtual ~SimulationService() = default;
  virtual bool IsRigidPushDriver(const CRhinoObject& object) { return false; }
  // Pushes the driver's bodies out of its way, with the default parameters.
  virtual void ApplyRigidPushForDriver(CRhinoDoc& doc, const ON_UUID& driverId) {}
};

inline SimulationService& Simulations() { return ServiceSlot<SimulationService>::Get(); }
