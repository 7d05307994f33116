#pragma once
// What the idle steps and the evaluation pass ask of the JX mechanism engine,
// which sits beside this library: the shell registers the engine's
// implementation when it loads (ServiceSlot). The answers of this class
// itself are those of a document without mechanisms.
#include "common/ServiceSlot.h"

class CRhinoDoc;
struct ON_UUID;

class MechanismService {
 public:
  virtual ~MechanismService() = default;
  // True when the document holds any JX record (enabled or not).
  virtual bool HasAnyConstraint(const CRhinoDoc& doc) { return false; }
  // True when an enabled record names the object (a body, marker, rail or fixed object).
  virtual bool IsObjectConstrained(const CRhinoDoc& doc, const ON_UUID& id) { return false; }
  // A user's move of a body in the open undo record will change the
  // arrangement at rest: the record keeps it as it stands, which its Undo
  // puts back and its Redo takes again. Nothing without an open record.
  virtual void RecordRestUndo(CRhinoDoc& doc) {}
  // An Undo or Redo brought a body back, or it or an edit's pose gave one
  // back a change of the user's the mechanism had answered when the user
  // made it: the next Apply solves the present time from the arrangement at
  // rest. Nothing without that arrangement.
  virtual void SolveFromRestNext(CRhinoDoc& doc) {}
  // Solves and applies the mechanisms at an animation time, after the
  // constraints; true when the solve moved an object.
  virtual bool Apply(CRhinoDoc& doc, double time) { return false; }
};

inline MechanismService& Mechanisms() { return ServiceSlot<MechanismService>::Get(); }

// Places the objects the two engines place at an animation time: the
// kinematic constraints, then the mechanisms that build on them (a body a
// constraint places is held by the solve), then the constraints again where
// the solve moved a body, so a follower of a mechanism body stands where its
// leader stands at the time. Placed before the solve, it followed the body
// as the solve of the time before had left it, one pass behind: where a
// follower stood hung on whether a pass or an idle step came after, and an
// Undo that seeks back left it where the stale pass had put it.
void ApplyConstraintEngines(CRhinoDoc& doc, double time);
