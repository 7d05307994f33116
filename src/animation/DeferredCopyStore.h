#pragma once
// The inverse user transforms kept for objects a group controller drives
// that the user moved anyway: held until the next pass or reset applies
// them (the evaluation library's ApplyDeferredCopyTransforms) or a key
// written for the object makes them moot.
#include "animation/UuidMaps.h"
#include "common/XYZFrame.h"
#include "on_uuid.h"
#include "on_xform.h"

class CRhinoDoc;

// Inverse user transforms deferred for an object a group controller drives.
struct DeferredCopyTransform {
  ON_Xform inverse = ON_Xform::IdentityTransformation;
  bool valid = false;
  XYZFrame frame;
  bool hasFrame = false;
  double time = 0.0;
};

class DeferredCopyStore {
 public:
  // Keeps the inverse of a user transform (right-multiplied onto an earlier
  // one) stamped with the time, and the first valid frame from before it;
  // nil ids and transforms that are not valid, the identity within 2^-32 or
  // not invertible are ignored.
  void Record(const ON_UUID& objectId, const ON_Xform& xform, const XYZFrame* frameBefore, double time);
  // Nil ids are ignored.
  void Drop(const ON_UUID& objectId);
  // Every live member of a live group.
  void DropGroup(CRhinoDoc& doc, int groupIndex);
  void Clear() { m_records.clear(); }
  // By object id; the pass takes records out one by one as it applies them.
  UuidMap<DeferredCopyTransform>& Records() { return m_records; }
  const UuidMap<DeferredCopyTransform>& Records() const { return m_records; }

 private:
  UuidMap<DeferredCopyTransform> m_records;
};
