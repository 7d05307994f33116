#pragma once
// What the watchers, the idle steps and the evaluation pass ask of the
// kinematic constraint engine, which sits beside this library: the shell
// registers the engine's implementation when it loads (ServiceSlot). The
// answers of this class itself are those of a document without constraints.
#include "animation/UuidMaps.h"
#include "common/ServiceSlot.h"
#include "on_uuid.h"
#include "on_xform.h"

class CRhinoDoc;

class ConstraintService {
 public:
  virtual ~ConstraintService() = default;
  // True when the document holds any constraint record (enabled or not).
  virtual bool HasAnyConstraint(const CRhinoDoc& doc) { return false; }
  // An enabled Fixed record holds the object.
  virtual bool IsObjectFixed(const CRhinoDoc& doc, const ON_UUID& objectId) { return false; }
  // An enabled constraint drives the object.
  virtual bool IsObjectOccupied(const CRhinoDoc& doc, const ON_UUID& objectId) { return false; }
  // An enabled constraint places the object from others: a user's move of it
  // is a new bind. An object held only as a lead (a Rivet's or Rail's anchor,
  // a PinJoint's body A or pin marker) is occupied but not placed: its move
  // is an input to the next pass.
  virtual bool IsObjectPlaced(const CRhinoDoc& doc, const ON_UUID& objectId) { return false; }
  virtual bool IsApplySuspended(const CRhinoDoc& doc) { return false; }
  virtual void SetApplySuspended(const CRhinoDoc& doc, bool on) {}
  // Recomputes every record's bind data from the objects' current poses.
  virtual void Rebind(CRhinoDoc& doc) {}
  // A user's edit in the open undo record will change binds (a rebind
  // follows): the record keeps the binds as they stand, which its Undo puts
  // back and its Redo takes again. Nothing without an open record.
  virtual void RecordBindUndo(CRhinoDoc& doc) {}
  // Objects were put back from outside the passes (an undo, a redo): the
  // next pass takes no lead from what changed since the last one, and places
  // every follower from its drivers as they stand.
  virtual void InvalidateApplyCache(const CRhinoDoc& doc) {}
  // An Undo or Redo gave the object back the user's change it stood with on
  // the side it restores (a seek since had dropped it): the next pass takes
  // the change as the user's, as the pass right after it did, and the object
  // leads from where it stands instead of being placed.
  virtual void UserChangeGivenBack(const CRhinoDoc& doc, const ON_UUID& objectId) {}
  // What the passes took of each object's recorded transform, and the same
  // given back: a reading that poses the scene through its times and then
  // stands it as it found it (an export, a bake's sampling) gives back what
  // its passes took, so a user's move no pass led before it still leads the
  // next one (a leader turned by hand carries its followers at the next
  // idle step, as it would have without the reading).
  virtual UuidMap<ON_Xform> TransformsTaken(const CRhinoDoc& doc) { return {}; }
  virtual void GiveBackTransformsTaken(const CRhinoDoc& doc, const UuidMap<ON_Xform>& taken) {}
  // The poses the last pass read (what the next pass compares with to tell
  // what moved; empty: the next pass places every follower afresh), and the
  // same given back: a reading that stands the scene as it found it gives
  // the passes back what the last one before it read, so the next pass finds
  // nothing moved where nothing did, and a follower's hand change over its
  // placement (a Follow's turn) stands as the reading found it.
  virtual UuidMap<ON_Xform> PosesLastRead(const CRhinoDoc& doc) { return {}; }
  virtual void GiveBackPosesLastRead(const CRhinoDoc& doc, const UuidMap<ON_Xform>& poses) {}
  // An object replaced by one of another id keeps its constraints.
  virtual void RemapObjectId(CRhinoDoc& doc, const ON_UUID& oldId, const ON_UUID& newId) {}
  // Erases the document's whole constraint state.
  virtual void ClearDocument(const CRhinoDoc& doc) {}
  // Applies the constraints at an animation time.
  virtual void Apply(CRhinoDoc& doc, double time) {}
};

inline ConstraintService& Constraints() { return ServiceSlot<ConstraintService>::Get(); }
