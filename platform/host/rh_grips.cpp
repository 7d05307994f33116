#include "rh_grips.h"

#include <map>
#include <memory>

#include "rh_doc.h"

// ---- grips ----

void CRhinoGripObject::MoveGrip(const ON_3dPoint& location) {
  if (!location.IsValid()) return;
  m_location = location;
  m_moved = true;
}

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
      if (curve->GetCV(i, p) && visit(index, p)) curve->SetCV(i, p);
      ++index;
    }
    return curve->CVCount() > 0;
  }
  auto surfaceCVs = [&](ON_NurbsSurface& s) {
    for (int i = 0; i < s.CVCount(0); ++i)
      for (int j = 0; j < s.CVCount(1); ++j) {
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
    for (ON_NurbsSurface& face : brep->m_F) surfaceCVs(face);
    return index > 0;
  }
  if (auto* mesh = ON_Mesh::Cast(&geometry)) {
    for (ON_3dPoint& v : mesh->m_V) {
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
          if (cage.GetCV(i, j, k, p) && visit(index, p) && p.w != 0.0) cage.SetCV(i, j, k, ON_3dPoint(p.x / p.w, p.y / p.w, p.z / p.w));
          ++index;
        }
    return index > 0;
  }
  return false;
}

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
    p = ON_4dPoint(location.x * p.w, location.y * p.w, location.z * p.w, p.w);
    set = true;
    return true;
  });
  return set;
}

bool CRhinoObject::EnableGrips(bool bGripsOn) const {
  if (!bGripsOn) {
    m_grips.reset();
    return true;
  }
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
  for (CRhinoGripObject& g : m_grips->m_grip_list) grips.push_back(&g);
  return (int)grips.size();
}

CRhinoObject* RhinoUpdateGripOwner(const CRhinoObject* owner, int, void*) {
  if (!owner || !owner->Document() || owner->IsDeleted() || !owner->Geometry()) return nullptr;
  const CRhinoObjectGrips* grips = owner->Grips();
  if (!grips || !grips->AnyMoved()) return const_cast<CRhinoObject*>(owner);
  std::unique_ptr<ON_Geometry> copy(owner->Geometry()->DuplicateGeometry());
  if (!copy) return nullptr;
  for (const CRhinoGripObject& g : grips->m_grip_list)
    if (g.GripMoved()) RhinoSetGripLocation(*copy, g.m_grip_index, g.GripLocation());
  copy->DestroyRuntimeCache(true);
  CRhinoDoc* doc = owner->Document();
  const ON_UUID id = owner->Id();
  if (!copy->IsValid() || !doc->ReplaceObject(CRhinoObjRef(id), *copy, true)) return nullptr;
  CRhinoObject* replaced = const_cast<CRhinoObject*>(doc->LookupObject(id));
  if (replaced) replaced->EnableGrips(true);
  return replaced;
}

// ---- captives ----

namespace {
// Document runtime serial number -> captive id -> control id.
std::map<unsigned int, std::map<ON_UUID, ON_UUID, ON_UuidByteLess>>& Captures() {
  static std::map<unsigned int, std::map<ON_UUID, ON_UUID, ON_UuidByteLess>> captures;
  return captures;
}

const CRhinoObject* Live(const CRhinoDoc* doc, const ON_UUID& id) {
  const CRhinoObject* o = doc ? doc->LookupObject(id) : nullptr;
  return o && !o->IsDeleted() ? o : nullptr;
}

// Document runtime serial number -> captive id -> its shape when captured,
// which every later shape of the control deforms afresh.
std::map<unsigned int, std::map<ON_UUID, std::shared_ptr<const ON_Geometry>, ON_UuidByteLess>>& CaptiveOriginals() {
  static std::map<unsigned int, std::map<ON_UUID, std::shared_ptr<const ON_Geometry>, ON_UuidByteLess>> originals;
  return originals;
}
}  // namespace

bool RhinoCaptureObject(const CRhinoObject* control, const CRhinoObject* captive) {
  if (!control || !captive || control == captive || !CRhinoMorphControl::Cast(control)) return false;
  CRhinoDoc* doc = control->Document();
  if (!doc || captive->Document() != doc || control->IsDeleted() || captive->IsDeleted()) return false;
  if (ON_UuidCompare(control->Id(), captive->Id()) == 0) return false;
  Captures()[doc->RuntimeSerialNumber()][captive->Id()] = control->Id();
  if (captive->Geometry())
    CaptiveOriginals()[doc->RuntimeSerialNumber()][captive->Id()] = std::shared_ptr<const ON_Geometry>(captive->Geometry()->DuplicateGeometry());
  return true;
}

bool RhinoReleaseObject(const CRhinoObject* captive) {
  if (!captive || !captive->Document()) return false;
  const unsigned int sn = captive->Document()->RuntimeSerialNumber();
  if (auto originals = CaptiveOriginals().find(sn); originals != CaptiveOriginals().end()) originals->second.erase(captive->Id());
  auto doc = Captures().find(sn);
  return doc != Captures().end() && doc->second.erase(captive->Id()) > 0;
}

bool RhinoGetCaptiveObjects(const CRhinoObject* control, std::vector<const CRhinoObject*>& captives) {
  captives.clear();
  if (!control || !control->Document()) return false;
  const CRhinoDoc* doc = control->Document();
  const auto found = Captures().find(doc->RuntimeSerialNumber());
  if (found == Captures().end()) return false;
  for (const auto& [captiveId, controlId] : found->second)
    if (ON_UuidCompare(controlId, control->Id()) == 0)
      if (const CRhinoObject* o = Live(doc, captiveId)) captives.push_back(o);
  return !captives.empty();
}

const CRhinoObject* RhinoControlObject(const CRhinoObject* captive) {
  if (!captive || !captive->Document()) return nullptr;
  const CRhinoDoc* doc = captive->Document();
  const auto found = Captures().find(doc->RuntimeSerialNumber());
  if (found == Captures().end()) return nullptr;
  const auto it = found->second.find(captive->Id());
  if (it == found->second.end()) return nullptr;
  const CRhinoObject* control = Live(doc, it->second);
  return CRhinoMorphControl::Cast(control) ? control : nullptr;
}

bool RhinoTurnOnCaptiveGrips(const CRhinoObject*, const CRhinoObject*) { return false; }

void RhinoDeformCaptives(CRhinoDoc& doc, const CRhinoObject& control) {
  static bool running = false;  // a captive is never a control: no nesting, but be sure
  const CRhinoMorphControl* morphControl = CRhinoMorphControl::Cast(&control);
  if (running || !morphControl || !morphControl->Control()) return;
  ON_CageMorph morph;
  if (!morphControl->Control()->GetCageMorph(morph)) return;
  const auto originals = CaptiveOriginals().find(doc.RuntimeSerialNumber());
  if (originals == CaptiveOriginals().end()) return;
  std::vector<const CRhinoObject*> captives;
  RhinoGetCaptiveObjects(&control, captives);
  running = true;
  for (const CRhinoObject* captive : captives) {
    const auto original = originals->second.find(captive->Id());
    if (original == originals->second.end() || !original->second) continue;
    std::unique_ptr<ON_Geometry> shape(original->second->DuplicateGeometry());
    if (!shape || !shape->Morph(morph) || !shape->IsValid()) continue;  // the captive keeps its last shape
    doc.ReplaceObject(CRhinoObjRef(captive->Id()), *shape, true);
  }
  running = false;
}
