#pragma once
// The XYZ tools tell the animation engine, which they do not link, that they
// wrote an object's base point or axes as such: the engine's standing record
// then knows why the object's two stored copies of its frame may disagree (a
// tool's edit, not a hand change that carried one copy). The shell registers
// the engine's answer at load (ServiceSlot); until then a note goes nowhere.
#include "common/ServiceSlot.h"
#include "on_uuid.h"

class CRhinoDoc;

class FrameEditService {
 public:
  virtual ~FrameEditService() = default;
  virtual void NoteFrameEdit(const CRhinoDoc& doc, const ON_UUID& objectId) {}
};

inline FrameEditService& FrameEdits() { return ServiceSlot<FrameEditService>::Get(); }
