// The editing operations and queries of the mechanism state. Every edit
// closes the same way: orientation, the four-bar's canonical order, the
// topology, and an emptied pose cache so that the next Apply solves again.
// The poses an edit binds may make a base point for an object that has
// none; the queries read stored frames only. A removal that changed the records
// leaves them as it found them in the open undo record.
#include <algorithm>
#include <cmath>
#include <utility>

#include "mechanisms/JXConstraints.h"
#include "mechanisms/JXGeometry.h"
#include "mechanisms/JXSolver.h"
#include "mechanisms/JXTopology.h"
#include "mechanisms/JXTrace.h"
#include "rhinoSdk.h"

using namespace vorlane::mechanisms;

namespace {

// Fallback direction for the axes below: each starts as world Z before UnitOf gets to write a
// normalised one, so a pin side or a rail has a direction from the start.
const ON_3dVector kEditWorldZ(0, 0, 1);

// For edits only. The bind read may give an object a base point, which drawing or listing must not
// do.
bool ReadUsableBindPose(CRhinoDoc& doc, const ON_UUID& id, ON_Xform& pose) {
  return ReadJXPose(doc, id, pose, PoseRead::Bind) && IsUsablePose(pose);
}

bool ReadUsableStoredPose(CRhinoDoc& doc, const ON_UUID& id, ON_Xform& pose) {
  return ReadJXPose(doc, id, pose, PoseRead::Stored) && IsUsablePose(pose);
}

ON_3dVector UnitZOf(const ON_Xform& pose) {
  ON_3dVector z = kEditWorldZ;
  UnitOf(XformAxis(pose, 2), z);
  return z;
}

// The world marker point and axis o, z as one side of a pin on a body of pose `pose`.
bool SideOnBody(CRhinoDoc& doc, const ON_UUID& body, const ON_Xform& pose, const ON_3dPoint& o, const ON_3dVector& z,
                JXPinSide& side) {
  // ON_Xform::Invert works in place, so a copy is inverted; the pose itself is still needed for
  // the reference point below.
  ON_Xform inverse = pose;
  if (!inverse.Invert()) return false;
  side.localPoint = inverse * o;
  side.localAxis = kEditWorldZ;
  // The axis is the difference of two mapped points, so the body's translation cancels and only
  // its turn remains. With an unturned body at (10,0,0), o at (12,0,0) and z up, localPoint is
  // (2,0,0), o + z maps to (2,0,1) and the local axis is (0,0,1).
  UnitOf(inverse * (o + z) - side.localPoint, side.localAxis);
  side.referencePoint = PinReferencePoint(doc, body, pose, side.localPoint, side.localAxis);
  return true;
}

void PrintOrientLine(int flipped, const wchar_t* what) {
  if (flipped > 0) RhinoApp().Print(L"[JXOrient] auto-flipped %d pin direction(s) after %ls.\n", flipped, what);
}

bool Names(const ON_UUID& a, const ON_UUID& id) { return ON_UuidCompare(a, id) == 0; }

// A nil id matches nothing, even when the list holds one, so a record with an unset body or marker
// is not swept up by a stray nil.
bool AnyOf(const std::vector<ON_UUID>& ids, const ON_UUID& id) {
  return ON_UuidIsNotNil(id) && std::any_of(ids.begin(), ids.end(), [&](const ON_UUID& x) { return Names(x, id); });
}

// Erases the records the predicate picks and returns how many went. remove_if keeps the survivors
// in their order, which the pins need because their list order carries meaning (creation or
// canonical four-bar order). Pointers into the list are invalid afterwards.
template <class Record>
int RemoveWhere(std::vector<Record>& list, const std::vector<ON_UUID>& ids,
                bool (*names)(const Record&, const std::vector<ON_UUID>&)) {
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Record& r) { return names(r, ids); }), list.end());
  return static_cast<int>(before - list.size());
}

bool FixedNames(const JXFixedConstraint& r, const std::vector<ON_UUID>& ids) { return AnyOf(ids, r.objectId); }
bool PinNames(const JXPinConstraint& r, const std::vector<ON_UUID>& ids) {
  return AnyOf(ids, r.bodyA) || AnyOf(ids, r.bodyB) || AnyOf(ids, r.marker);
}
bool SliderNames(const JXSliderConstraint& r, const std::vector<ON_UUID>& ids) {
  return AnyOf(ids, r.bodyId) || AnyOf(ids, r.railId);
}

// Serves both the list entry and the diagnostic row, which share these field names. A diagnostic's
// two errors keep their default of 0 until they are measured.
template <class Entry>
Entry EntryOf(const ON_UUID& id, JXConstraintType type, bool enabled, const ON_UUID& a, const ON_UUID& b,
              const ON_UUID& marker) {
  Entry e;
  e.id = id;
  e.type = type;
  e.enabled = enabled;
  e.a = a;
  e.b = b;
  e.marker = marker;
  return e;
}

// Every record as list entries: fixed first, then pins, then sliders.
template <class Entry>
std::vector<Entry> Entries(const JXConstraintState& s) {
  // GetDiagnostics walks this result by position, so the order of the three loops, and the fact
  // that disabled records are included, must match its own loops.
  std::vector<Entry> out;
  for (const JXFixedConstraint& f : s.fixed)
    out.push_back(EntryOf<Entry>(f.id, JXConstraintType::Fixed, f.enabled, f.objectId, ON_nil_uuid, ON_nil_uuid));
  for (const JXPinConstraint& p : s.pins)
    out.push_back(EntryOf<Entry>(p.id, JXConstraintType::Pin, p.enabled, p.bodyA, p.bodyB, p.marker));
  for (const JXSliderConstraint& r : s.sliders)
    out.push_back(EntryOf<Entry>(r.id, JXConstraintType::Slider, r.enabled, r.bodyId, r.railId, ON_nil_uuid));
  return out;
}

// Returns -1 for a missing or deleted object or an invalid box, because 0 is a genuine diagonal (a
// single point). Callers therefore test for >= 0.
double BoxDiagonal(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted()) return -1;
  const ON_BoundingBox box = object->BoundingBox();
  return box.IsValid() ? box.Diagonal().Length() : -1;
}

}  // namespace

// An object has at most one fixed record made here: fixing it again updates that record. Every
// check that can refuse comes before the state is created, so a refused call leaves a document
// without state as it was.
bool JXConstraints::AddFixed(CRhinoDoc& doc, const ON_UUID& objectId, ON_wString& error) {
  error.Empty();
  if (ON_UuidIsNil(objectId)) {
    error = L"Invalid object id.";
    return false;
  }
  ON_Xform pose;
  if (!ReadUsableBindPose(doc, objectId, pose)) {
    error = L"Object has no valid XYZ pose.";
    return false;
  }
  JXConstraintState& state = GetOrCreateState(doc);
  const wchar_t* what = L"JXGD1 update";
  if (JXFixedConstraint* existing = state.FindFixedByObject(objectId)) {
    // Fixing again re-enables the record and moves the held pose to where the object stands now;
    // the record keeps its id.
    existing->enabled = true;
    existing->bindXform = pose;
  } else {
    ON_UUID other;
    // This only warns: the record is added all the same, and the user may go on with two fixed
    // objects on one pin chain.
    if (FindFixedReachableByPins(state, objectId, other))
      RhinoApp().Print(
          L"[JXGD1] Warning: target is pin-connected to another fixed object (%ls). Mechanism may become "
          L"over-constrained.\n",
          static_cast<const wchar_t*>(FormatUuid(other)));
    JXFixedConstraint record;
    record.id = ON_CreateUuid();
    record.objectId = objectId;
    record.bindXform = pose;
    state.fixed.push_back(record);
    what = L"JXGD1 add";
  }
  ResetPinOrientationForObject(state, objectId);
  PrintOrientLine(AutoOrientPins(state, objectId), what);
  state.CanonicalizeFourBarPins();
  // A fix adds or moves no pin end, so the topology is not marked dirty here; the refresh rebuilds
  // only if it already was dirty or the slot tolerance changed.
  state.RefreshTopology(doc.AbsoluteTolerance());
  SolveAtNextApply(doc, state);
  doc.SetModifiedFlag(true);
  return true;
}

// A pair of bodies has one pin here, whichever order they are named in: a second call for the same
// two re-binds the existing pin to the given marker and the current poses.
bool JXConstraints::AddPin(CRhinoDoc& doc, const ON_UUID& bodyA, const ON_UUID& bodyB, const ON_UUID& marker,
                           ON_wString& error) {
  error.Empty();
  if (ON_UuidIsNil(bodyA) || ON_UuidIsNil(bodyB) || ON_UuidIsNil(marker)) {
    error = L"Invalid object id.";
    return false;
  }
  if (Names(bodyA, bodyB) || Names(bodyA, marker) || Names(bodyB, marker)) {
    error = L"Pin requires three different objects.";
    return false;
  }
  ON_Xform pa, pb, pm;
  if (!ReadUsableBindPose(doc, bodyA, pa) || !ReadUsableBindPose(doc, bodyB, pb) ||
      !ReadUsableBindPose(doc, marker, pm)) {
    error = L"Body/marker has no valid XYZ pose.";
    return false;
  }
  // Both sides are measured from the same world point and axis, so they coincide when the pin is
  // made. With unturned bodies at (0,0,0) and (10,0,0) and the marker at (4,0,0), the local points
  // are (4,0,0) and (-6,0,0), and both map back to (4,0,0).
  const ON_3dPoint o = PoseOrigin(pm);
  const ON_3dVector z = UnitZOf(pm);
  JXPinSide sideA, sideB;
  if (!SideOnBody(doc, bodyA, pa, o, z, sideA) || !SideOnBody(doc, bodyB, pb, o, z, sideB)) {
    error = L"Failed to invert bind pose.";
    return false;
  }
  // The slot check reads the pin list, so the state is created before it. A refusal after this
  // point can leave an empty state but changes no record.
  JXConstraintState& state = GetOrCreateState(doc);
  const double t = TopologyTolerance(doc.AbsoluteTolerance());
  JXPinConstraint* existing = state.FindPinByBodies(bodyA, bodyB);
  // Both ends are tested before anything is written, so a collision at either one leaves the
  // existing pin untouched.
  if (PinSlotCollides(t, state, marker, doc, bodyA, sideA.localPoint, bodyB, pm, existing) ||
      PinSlotCollides(t, state, marker, doc, bodyB, sideB.localPoint, bodyA, pm, existing)) {
    error = L"Pin endpoint slot collides with another pin (marker mismatch).";
    return false;
  }
  // The id is kept because the canonical ordering below may rearrange the list, after which
  // `existing` may point at a different pin. From then on it serves only as a sign that this was
  // an update.
  ON_UUID pinId;
  const wchar_t* what = L"JXCX1 update";
  if (existing) {
    existing->enabled = true;
    existing->marker = marker;
    // The stored pin keeps its own body order. If it holds (A, B) and the call names (B, A), the
    // side computed for the caller's first body belongs to the stored sideB, so the two are
    // exchanged.
    const bool sameOrder = Names(existing->bodyA, bodyA);
    existing->sideA = sameOrder ? sideA : sideB;
    existing->sideB = sameOrder ? sideB : sideA;
    // An orientation settled for the old points and axes says nothing about the new ones.
    existing->ClearOrientation();
    pinId = existing->id;
  } else {
    JXPinConstraint pin;
    pin.id = pinId = ON_CreateUuid();
    pin.bodyA = bodyA;
    pin.bodyB = bodyB;
    pin.marker = marker;
    pin.sideA = sideA;
    pin.sideB = sideB;
    state.pins.push_back(pin);
    what = L"JXCX1 add";
  }
  PrintOrientLine(AutoOrientPins(state, ON_nil_uuid), what);
  state.CanonicalizeFourBarPins();
  // Slots depend on the sides' local points, which this edit has just set, so a rebuild is forced
  // even at an unchanged tolerance.
  state.MarkTopologyDirty();
  state.RefreshTopology(doc.AbsoluteTolerance());
  if (const JXPinConstraint* pin = state.FindPinById(pinId)) LogPinTopology(state, *pin);
  SolveAtNextApply(doc, state);
  // This text accompanies a success: callers must judge by the return value, not by whether the
  // text is empty.
  if (existing) error = L"updated-pair";
  doc.SetModifiedFlag(true);
  return true;
}

// A body has one slider here: a second call for the same body replaces its rail, twist setting and
// binding but keeps the record's id.
bool JXConstraints::AddSlider(CRhinoDoc& doc, const ON_UUID& bodyId, const ON_UUID& railId, bool lockTwist,
                              ON_wString& error) {
  error.Empty();
  if (ON_UuidIsNil(bodyId) || ON_UuidIsNil(railId)) {
    error = L"Invalid object id.";
    return false;
  }
  if (Names(bodyId, railId)) {
    error = L"Slider body and rail marker must be different objects.";
    return false;
  }
  ON_Xform pb, pr;
  if (!ReadUsableBindPose(doc, bodyId, pb) || !ReadUsableBindPose(doc, railId, pr)) {
    error = L"Body/rail has no valid XYZ pose.";
    return false;
  }
  // A pin side is borrowed to carry the rail's origin and Z axis into the body's frame; its three
  // values are copied into the slider below.
  JXPinSide side;
  if (!SideOnBody(doc, bodyId, pb, PoseOrigin(pr), UnitZOf(pr), side)) {
    error = L"Failed to invert slider pose.";
    return false;
  }
  JXConstraintState& state = GetOrCreateState(doc);
  JXSliderConstraint* slider = state.FindSliderByBody(bodyId);
  if (!slider) {
    state.sliders.emplace_back();
    // The pointer is taken after the append, since growing the vector may move its elements.
    slider = &state.sliders.back();
    slider->id = ON_CreateUuid();
    slider->bodyId = bodyId;
  }
  slider->enabled = true;
  slider->railId = railId;
  slider->lockTwist = lockTwist;
  slider->localPoint = side.localPoint;
  slider->localAxis = side.localAxis;
  slider->referencePoint = side.referencePoint;
  // Sliders have no slots or roles, so no pin orientation or topology work is needed before the
  // solve.
  SolveAtNextApply(doc, state);
  doc.SetModifiedFlag(true);
  return true;
}

bool JXConstraints::RemoveForObjects(CRhinoDoc& doc, const std::vector<ON_UUID>& ids, int& removedFixed,
                                     int& removedPins, int& removedSliders) {
  removedFixed = removedPins = removedSliders = 0;
  if (std::none_of(ids.begin(), ids.end(), [](const ON_UUID& id) { return ON_UuidIsNotNil(id); })) return false;
  JXConstraintState* state = FindState(doc);
  if (!state) return false;
  // Copied before anything is erased, because only the counts afterwards tell whether the undo
  // record needs it.
  RecordLists before = TakeRecordLists(doc);
  removedFixed = RemoveWhere(state->fixed, ids, &FixedNames);
  removedPins = RemoveWhere(state->pins, ids, &PinNames);
  removedSliders = RemoveWhere(state->sliders, ids, &SliderNames);
  // Removing a pin can change the roles of those that stay: where two ends met at a slot, the one
  // left goes from Double to Normal.
  if (removedPins > 0) {
    state->MarkTopologyDirty();
    state->RefreshTopology(doc.AbsoluteTolerance());
  }
  const bool any = removedFixed + removedPins + removedSliders > 0;
  if (any) {
    RecordListsUndo(doc, std::move(before));
    SolveAtNextApply(doc, *state);
    doc.SetModifiedFlag(true);
  }
  return any;
}

void JXConstraints::ListConstraints(const CRhinoDoc& doc, std::vector<JXConstraintInfo>& out) {
  out.clear();
  if (const JXConstraintState* state = States().Find(doc)) out = Entries<JXConstraintInfo>(*state);
}

bool JXConstraints::HasAnyConstraint(const CRhinoDoc& doc) {
  const JXConstraintState* state = States().Find(doc);
  return state && (!state->fixed.empty() || !state->pins.empty() || !state->sliders.empty());
}

bool JXConstraints::IsObjectConstrained(const CRhinoDoc& doc, const ON_UUID& id) {
  const JXConstraintState* state = States().Find(doc);
  // Nil is turned away first, since it would otherwise match a record whose id is unset.
  if (!state || ON_UuidIsNil(id)) return false;
  for (const JXFixedConstraint& f : state->fixed)
    if (f.enabled && Names(f.objectId, id)) return true;
  for (const JXPinConstraint& p : state->pins)
    if (p.enabled && (Names(p.bodyA, id) || Names(p.bodyB, id) || Names(p.marker, id))) return true;
  for (const JXSliderConstraint& s : state->sliders)
    if (s.enabled && (Names(s.bodyId, id) || Names(s.railId, id))) return true;
  return false;
}

void JXConstraints::BuildConduitLines(CRhinoDoc& doc, std::vector<JXConstraintLine>& out) {
  out.clear();
  JXConstraintState* state = FindState(doc);
  if (!state) return;
  // The colours below depend on the derived pin roles, so these must be current before drawing.
  state->RefreshTopology(doc.AbsoluteTolerance());
  const auto line = [&out](const ON_3dPoint& from, const ON_3dPoint& to, ON_Color colour, bool forward, int style) {
    JXConstraintLine l;
    l.from = from;
    l.to = to;
    l.colour = colour;
    l.forward = forward;
    l.style = style;
    out.push_back(l);
  };
  for (const JXPinConstraint& pin : state->pins) {
    if (!pin.enabled) continue;
    ON_3dPoint a, m, b;
    // A pin is drawn whole or not at all: one unreadable point drops both of its lines.
    if (!ReadObjectPosePoint(doc, pin.bodyA, a) || !ReadObjectPosePoint(doc, pin.marker, m) ||
        !ReadObjectPosePoint(doc, pin.bodyB, b))
      continue;
    // Roles belong to a side, but a shared slot on either side recolours both lines. With roles
    // Double and Normal, hub is true and multi false, so both lines take (255, 160, 40).
    const bool hub = pin.roleA != JXPinSideRole::Normal || pin.roleB != JXPinSideRole::Normal;
    const bool multi = pin.roleA == JXPinSideRole::Multi || pin.roleB == JXPinSideRole::Multi;
    const ON_Color hubColour = multi ? ON_Color(255, 120, 35) : ON_Color(255, 160, 40);
    line(a, m, hub ? hubColour : ON_Color(40, 210, 95), true, 0);
    line(m, b, hub ? hubColour : ON_Color(255, 80, 185), true, 0);
  }
  const ON_Color sliderColour(70, 145, 255);
  for (const JXSliderConstraint& s : state->sliders) {
    if (!s.enabled) continue;
    ON_Xform bodyPose, railPose;
    if (!ReadUsableStoredPose(doc, s.bodyId, bodyPose) || !ReadUsableStoredPose(doc, s.railId, railPose)) continue;
    const ON_3dPoint body = PoseOrigin(bodyPose), rail = PoseOrigin(railPose);
    if (!body.IsValid() || !rail.IsValid()) continue;
    line(rail, body, sliderColour, true, 0);
    const ON_3dVector d = UnitZOf(railPose);
    // This is a half length, the largest of several candidates. At a distance of 10, with box
    // diagonals of 20 for the body and 40 for the rail, they are 6, 9, 11 and 14, so the axis line
    // is 28 long.
    double h = std::max(6.0, 0.9 * body.DistanceTo(rail));
    if (const double bodyBox = BoxDiagonal(doc, s.bodyId); bodyBox >= 0) h = std::max(h, 0.55 * bodyBox);
    if (const double railBox = BoxDiagonal(doc, s.railId); railBox >= 0) h = std::max(h, 0.35 * railBox);
    // An infinite size would give an axis line with unusable ends, so a fixed length replaces it.
    if (!std::isfinite(h) || h <= 2.3283064365386963e-10) h = 8.0;
    // The line runs in the rail's direction but is centred on the body's origin, so it shows the
    // way the body can travel from where it is.
    line(body - d * h, body + d * h, sliderColour, false, 1);
  }
}

// Measures the stored poses against the records and moves nothing. A row that is disabled or
// cannot be measured keeps errors of 0, so 0 alone does not prove that a constraint holds.
void JXConstraints::GetDiagnostics(CRhinoDoc& doc, std::vector<JXConstraintDiagnostic>& out) {
  out.clear();
  const JXConstraintState* state = FindState(doc);
  if (!state) return;
  out = Entries<JXConstraintDiagnostic>(*state);
  size_t row = 0;
  for (const JXFixedConstraint& f : state->fixed) {
    // The row advances before any continue; otherwise a skipped record would shift every later
    // result onto the wrong entry. With two fixed records and three pins, the first slider is row
    // 5.
    JXConstraintDiagnostic& d = out[row++];
    ON_Xform p;
    if (!f.enabled || !IsUsablePose(f.bindXform) || !ReadUsableStoredPose(doc, f.objectId, p)) continue;
    d.positionError = PoseOrigin(p).DistanceTo(PoseOrigin(f.bindXform));
    // Only the Z axes are compared, so an object turned about its own Z shows no angle error.
    d.angleError = LineAngle(XformAxis(p, 2), XformAxis(f.bindXform, 2));
  }
  for (const JXPinConstraint& pin : state->pins) {
    JXConstraintDiagnostic& d = out[row++];
    ON_Xform pa, pb;
    if (!pin.enabled || !ReadUsableStoredPose(doc, pin.bodyA, pa) || !ReadUsableStoredPose(doc, pin.bodyB, pb))
      continue;
    // The gap lies between the two world points that should coincide. If a body bound at local
    // (-6,0,0) moves from x = 10 to x = 11, its point lands at x = 5 while the other stays at 4,
    // giving an error of 1.
    if (pin.sideA.localPoint.IsValid() && pin.sideB.localPoint.IsValid())
      d.positionError = (pa * pin.sideA.localPoint).DistanceTo(pb * pin.sideB.localPoint);
    // Turning about the shared axis is the pin's freedom and adds nothing here; only a tilt
    // between the two axes counts.
    d.angleError = LineAngle(pa * pin.sideA.localAxis, pb * pin.sideB.localAxis);
  }
  for (const JXSliderConstraint& s : state->sliders) {
    JXConstraintDiagnostic& d = out[row++];
    ON_Xform pb, pr;
    if (!s.enabled || !ReadUsableStoredPose(doc, s.bodyId, pb) || !ReadUsableStoredPose(doc, s.railId, pr)) continue;
    const ON_3dVector railAxis = UnitZOf(pr);
    const ON_3dPoint w = pb * s.localPoint;
    // Only the distance square to the rail counts, as sliding along it is allowed. For a rail
    // through the origin along Z and a point at (3,4,7), the projection is (0,0,7) and the error
    // 5.
    if (w.IsValid()) d.positionError = w.DistanceTo(ProjectPointOnLine(w, PoseOrigin(pr), railAxis));
    // With the twist locked no angle is measured, and the row's angle stays 0.
    if (!s.lockTwist) d.angleError = LineAngle(railAxis, pb * s.localAxis);
  }
}
