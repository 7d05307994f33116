/*
 * Turns an object's control points into movable grips and keeps which morph control holds which
 * object captive. One shared walk numbers the control points, both for reading grip locations and
 * for writing one back. Moves collect on the grip objects and reach the document when the owner is
 * updated, which swaps in an edited copy of the geometry. Captive entries sit in a map per
 * document; captures and releases change it through undo steps, and a control's cage deforms its
 * captives from the shapes stored there.
 */
#include "rh_grips.h"

#include <map>
#include <memory>
#include <optional>

#include "rh_doc.h"
#include "rh_internal.h"

// ---- grips ----

void CRhinoGripObject::MoveGrip(const ON_3dPoint& location) {
  // An invalid point leaves both the location and the moved flag as they were, so a bad transform
  // result cannot mark the grip as moved.
  if (!location.IsValid()) return;
  m_location = location;
  m_moved = true;
}

// Transforms the current location, not the base point, so successive moves add up.
void CRhinoGripObject::MoveGrip(const ON_Xform& xform) { MoveGrip(xform * m_location); }

bool CRhinoObjectGrips::AnyMoved() const {
  for (const CRhinoGripObject& g : m_grip_list)
    if (g.GripMoved()) return true;
  return false;
}

namespace {

// Visits the control points of a geometry in grip order as homogeneous
// points; the visitor may change them. False for kinds without grips.
template <class Visit>
bool ForEachControlPoint(ON_Geometry& geometry, Visit&& visit) {
  int index = 0;
  if (auto* curve = ON_NurbsCurve::Cast(&geometry)) {
    for (int i = 0; i < curve->CVCount(); ++i) {
      ON_4dPoint p;
      // The point is written back only when the visitor returns true; a reading visitor returns
      // false and leaves the geometry alone.
      if (curve->GetCV(i, p) && visit(index, p)) curve->SetCV(i, p);
      ++index;
    }
    return curve->CVCount() > 0;
  }
  auto surfaceCVs = [&](ON_NurbsSurface& s) {
    for (int i = 0; i < s.CVCount(0); ++i)
      for (int j = 0; j < s.CVCount(1); ++j) {
        // The second direction runs fastest: with 4 by 3 points, (2, 1) has index 2 * 3 + 1 = 7.
        ON_4dPoint p;
        if (s.GetCV(i, j, p) && visit(index, p)) s.SetCV(i, j, p);
        ++index;
      }
  };
  if (auto* surface = ON_NurbsSurface::Cast(&geometry)) {
    surfaceCVs(*surface);
    return index > 0;
  }
  if (auto* brep = ON_Brep::Cast(&geometry)) {
    // The index runs on from face to face: after a first face of 2 by 2 points, the second starts
    // at 4.
    for (ON_NurbsSurface& face : brep->m_F) surfaceCVs(face);
    return index > 0;
  }
  if (auto* mesh = ON_Mesh::Cast(&geometry)) {
    for (ON_3dPoint& v : mesh->m_V) {
      // Mesh vertices carry no weight, so they are visited with weight 1 and x, y, z can be stored
      // back undivided.
      ON_4dPoint p(v.x, v.y, v.z, 1.0);
      if (visit(index, p)) v = ON_3dPoint(p.x, p.y, p.z);
      ++index;
    }
    return index > 0;
  }
  if (auto* subd = ON_SubD::Cast(&geometry)) {
    for (unsigned int id : subd->VertexIds()) {
      ON_3dPoint v;
      if (subd->GetVertexPoint(id, v)) {
        ON_4dPoint p(v.x, v.y, v.z, 1.0);
        if (visit(index, p)) subd->SetVertexPoint(id, ON_3dPoint(p.x, p.y, p.z));
      }
      ++index;
    }
    return index > 0;
  }
  if (auto* control = ON_MorphControl::Cast(&geometry)) {
    ON_NurbsCage& cage = control->m_nurbs_cage;
    for (int i = 0; i < cage.CVCount(0); ++i)
      for (int j = 0; j < cage.CVCount(1); ++j)
        for (int k = 0; k < cage.CVCount(2); ++k) {
          ON_4dPoint p;
          // The cage takes a Euclidean point here, so the visitor's homogeneous result is divided
          // by its weight first; a zero weight cannot be divided and the point is left alone.
          if (cage.GetCV(i, j, k, p) && visit(index, p) && p.w != 0.0) cage.SetCV(i, j, k, ON_3dPoint(p.x / p.w, p.y / p.w, p.z / p.w));
          ++index;
        }
    return index > 0;
  }
  return false;
}

// Homogeneous (2, 4, 6, 2) gives (1, 2, 3). A zero weight has no finite location and gives the
// unset point.
ON_3dPoint Euclidean(const ON_4dPoint& p) { return p.w != 0.0 ? ON_3dPoint(p.x / p.w, p.y / p.w, p.z / p.w) : ON_3dPoint::UnsetPoint; }

}  // namespace

bool RhinoGetGripLocations(const ON_Geometry& geometry, std::vector<ON_3dPoint>& locations) {
  locations.clear();
  // Only read: the visitor never asks for a write.
  return ForEachControlPoint(const_cast<ON_Geometry&>(geometry), [&](int, ON_4dPoint& p) {
    locations.push_back(Euclidean(p));
    return false;
  });
}

bool RhinoSetGripLocation(ON_Geometry& geometry, int index, const ON_3dPoint& location) {
  bool set = false;
  if (!location.IsValid()) return false;
  ForEachControlPoint(geometry, [&](int i, ON_4dPoint& p) {
    if (i != index) return false;
    // Multiplying by the weight is the inverse of Euclidean: location (1, 2, 3) at weight 2 is
    // stored as (2, 4, 6, 2), which reads back as (1, 2, 3).
    p = ON_4dPoint(location.x * p.w, location.y * p.w, location.z * p.w, p.w);
    set = true;
    return true;
  });
  return set;
}

bool CRhinoObject::EnableGrips(bool bGripsOn) const {
  if (!bGripsOn) {
    // Turning grips off also drops moves that were not yet written to the geometry.
    m_grips.reset();
    return true;
  }
  // Grips already on are kept with their pending moves, not rebuilt from the geometry.
  if (m_grips) return true;
  std::vector<ON_3dPoint> locations;
  if (!m_geometry || !RhinoGetGripLocations(*m_geometry, locations)) return false;
  auto grips = std::make_unique<CRhinoObjectGrips>();
  grips->m_grip_list.reserve(locations.size());
  for (size_t i = 0; i < locations.size(); ++i) grips->m_grip_list.emplace_back(this, (int)i, locations[i]);
  m_grips = std::move(grips);
  return true;
}

int CRhinoObject::GetGrips(std::vector<CRhinoGripObject*>& grips) const {
  grips.clear();
  if (!m_grips) return 0;
  // The pointers lead into the object's own grip list, so they dangle once its grips are turned
  // off.
  for (CRhinoGripObject& g : m_grips->m_grip_list) grips.push_back(&g);
  return (int)grips.size();
}

CRhinoObject* RhinoUpdateGripOwner(const CRhinoObject* owner, int, void*) {
  if (!owner || !owner->Document() || owner->IsDeleted() || !owner->Geometry()) return nullptr;
  const CRhinoObjectGrips* grips = owner->Grips();
  if (!grips || !grips->AnyMoved()) return const_cast<CRhinoObject*>(owner);
  // The moves go into a duplicate, so an invalid result can be dropped with the document's object
  // unchanged.
  std::unique_ptr<ON_Geometry> copy(owner->Geometry()->DuplicateGeometry());
  if (!copy) return nullptr;
  for (const CRhinoGripObject& g : grips->m_grip_list)
    if (g.GripMoved()) RhinoSetGripLocation(*copy, g.m_grip_index, g.GripLocation());
  // Runtime data cached for the old control points must go before the validity check and the
  // replacement use the copy.
  copy->DestroyRuntimeCache(true);
  CRhinoDoc* doc = owner->Document();
  // The id is taken before the replacement, because the new object is looked up by it afterwards
  // and the owner pointer may no longer be the live object.
  const ON_UUID id = owner->Id();
  if (!copy->IsValid() || !doc->ReplaceObject(CRhinoObjRef(id), *copy, true)) return nullptr;
  CRhinoObject* replaced = const_cast<CRhinoObject*>(doc->LookupObject(id));
  // Grips are built anew from the replaced geometry, so none is marked as moved and a second
  // update would change nothing.
  if (replaced) replaced->EnableGrips(true);
  return replaced;
}

// ---- captives ----

namespace {
using Captives = std::map<ON_UUID, CRhinoDoc::Impl::Captive, ON_UuidByteLess>;

// The captives of the document the object lives in; null when it is in none.
Captives* CaptivesOf(const CRhinoObject* object) {
  CRhinoDoc* doc = object ? object->Document() : nullptr;
  return doc ? &CRhinoDocImpl::Of(*doc).captives : nullptr;
}

const CRhinoObject* Live(const CRhinoDoc* doc, const ON_UUID& id) {
  const CRhinoObject* o = doc ? doc->LookupObject(id) : nullptr;
  return o && !o->IsDeleted() ? o : nullptr;
}

// A capture or a release in the open undo record: its Undo puts back what
// the control held of the captive before, its Redo what it held after.
struct CaptiveStep : CRhinoUndoStep {
  ON_UUID captiveId = ON_nil_uuid;
  // An empty value means the object was not held, so a first capture has no before and a release
  // has no after.
  std::optional<CRhinoDoc::Impl::Captive> before, after;
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    Captives& captives = CRhinoDocImpl::Of(doc).captives;
    const std::optional<CRhinoDoc::Impl::Captive>& held = bUndo ? before : after;
    if (held)
      captives[captiveId] = *held;
    else
      captives.erase(captiveId);
  }
};

// Changes what the document holds of the captive, in its open undo record.
void SetCaptive(CRhinoDoc& doc, const ON_UUID& captiveId, std::optional<CRhinoDoc::Impl::Captive> held) {
  Captives& captives = CRhinoDocImpl::Of(doc).captives;
  auto step = std::make_unique<CaptiveStep>();
  step->captiveId = captiveId;
  // The earlier entry must be copied before the map changes, and the new one before it is moved
  // into the map; otherwise Undo or Redo would put back the wrong state.
  if (const auto it = captives.find(captiveId); it != captives.end()) step->before = it->second;
  step->after = held;
  if (held)
    captives[captiveId] = std::move(*held);
  else
    captives.erase(captiveId);
  CRhinoDocImpl::Record(doc, std::move(step));
}
}  // namespace

bool RhinoCaptureObject(const CRhinoObject* control, const CRhinoObject* captive) {
  if (!control || !captive || control == captive || !CRhinoMorphControl::Cast(control)) return false;
  CRhinoDoc* doc = control->Document();
  if (!doc || captive->Document() != doc || control->IsDeleted() || captive->IsDeleted()) return false;
  if (ON_UuidCompare(control->Id(), captive->Id()) == 0) return false;
  CRhinoDoc::Impl::Captive held;
  held.control = control->Id();
  // The shape at this moment becomes the source of later deformations. An object without geometry
  // is still recorded, but with no shape, and is then skipped when deforming and when listing
  // records.
  held.original.reset(captive->Geometry() ? captive->Geometry()->DuplicateGeometry() : nullptr);
  // The map is keyed by captive, so capturing an object that another control holds overwrites that
  // entry, and its original becomes the present shape.
  SetCaptive(*doc, captive->Id(), std::move(held));
  return true;
}

std::vector<vorlane::host::CaptiveRecord> vorlane::host::DocumentCaptives(const CRhinoDoc& doc) {
  std::vector<CaptiveRecord> records;
  for (const auto& [captiveId, held] : CRhinoDocImpl::Of(doc).captives) {
    // Entries can outlast their objects in the map, so those whose captive or control is no longer
    // live are filtered out here.
    if (!held.original || !Live(&doc, captiveId) || !CRhinoMorphControl::Cast(Live(&doc, held.control))) continue;
    records.push_back({captiveId, held.control, held.original});
  }
  return records;
}

bool vorlane::host::RestoreCaptive(CRhinoDoc& doc, const ON_UUID& captive, const ON_UUID& control,
                                   std::unique_ptr<ON_Geometry> original) {
  const CRhinoObject* captiveObject = Live(&doc, captive);
  if (!captiveObject || !CRhinoMorphControl::Cast(Live(&doc, control)) || ON_UuidCompare(captive, control) == 0 ||
      !original || !original->IsValid())
    return false;
  Captives& captives = CRhinoDocImpl::Of(doc).captives;
  // An existing entry is never overwritten, unlike in a capture. The checks come before the map is
  // indexed, since indexing would insert an empty entry.
  if (captives.count(captive) > 0) return false;
  // Written straight into the map, not through SetCaptive, so restoring adds no undo step.
  CRhinoDoc::Impl::Captive& held = captives[captive];
  held.control = control;
  held.original = std::move(original);
  return true;
}

bool RhinoReleaseObject(const CRhinoObject* captive) {
  Captives* captives = CaptivesOf(captive);
  if (!captives || captives->count(captive->Id()) == 0) return false;
  SetCaptive(*captive->Document(), captive->Id(), std::nullopt);
  return true;
}

bool RhinoGetCaptiveObjects(const CRhinoObject* control, std::vector<const CRhinoObject*>& captives) {
  captives.clear();
  const Captives* held = CaptivesOf(control);
  if (!held) return false;
  // With captives as keys, finding those of one control takes a scan of the whole map; they come
  // out in id order.
  for (const auto& [captiveId, captive] : *held)
    if (ON_UuidCompare(captive.control, control->Id()) == 0)
      if (const CRhinoObject* o = Live(control->Document(), captiveId)) captives.push_back(o);
  return !captives.empty();
}

const CRhinoObject* RhinoControlObject(const CRhinoObject* captive) {
  const Captives* held = CaptivesOf(captive);
  if (!held) return nullptr;
  const auto it = held->find(captive->Id());
  if (it == held->end()) return nullptr;
  const CRhinoObject* control = Live(captive->Document(), it->second.control);
  // The entry may still name a control that was deleted; the answer is then null although the
  // object is in the map.
  return CRhinoMorphControl::Cast(control) ? control : nullptr;
}

bool RhinoTurnOnCaptiveGrips(const CRhinoObject*, const CRhinoObject*) { return false; }

void RhinoDeformCaptives(CRhinoDoc& doc, const CRhinoObject& control) {
  // Static, so it is shared by all documents: a call made while another is replacing captives
  // returns at once.
  static bool running = false;  // a captive is never a control: no nesting, but be sure
  const CRhinoMorphControl* morphControl = CRhinoMorphControl::Cast(&control);
  if (running || !morphControl || !morphControl->Control()) return;
  ON_CageMorph morph;
  if (!morphControl->Control()->GetCageMorph(morph)) return;
  std::vector<const CRhinoObject*> captives;
  // The captives are collected in a separate list first, so replacing objects below does not
  // disturb a walk over the map.
  RhinoGetCaptiveObjects(&control, captives);
  const Captives& held = CRhinoDocImpl::Of(doc).captives;
  running = true;
  for (const CRhinoObject* captive : captives) {
    const auto found = held.find(captive->Id());
    if (found == held.end() || !found->second.original) continue;
    // The record may go while the captive is replaced: work on a copy.
    const std::shared_ptr<const ON_Geometry> original = found->second.original;
    // Each run starts from the stored original, not from the captive's present shape, so repeated
    // control edits do not pile one deformation on another.
    std::unique_ptr<ON_Geometry> shape(original->DuplicateGeometry());
    if (!shape || !shape->Morph(morph) || !shape->IsValid()) continue;  // the captive keeps its last shape
    doc.ReplaceObject(CRhinoObjRef(captive->Id()), *shape, true);
  }
  running = false;
}
