// Document objects, object references and the object iterator.
#include "rh_object.h"

#include "rh_app.h"
#include "rh_doc.h"
#include "rh_history.h"
#include "rh_instance.h"
#include "rh_grips.h"
#include "rh_internal.h"

namespace {

// Geometry of a kind without its own object class (SubD, extrusions, ...).
class CRhinoGenericObject : public CRhinoObject {
 public:
  CRhinoGenericObject(ON_Geometry* g, const ON_3dmObjectAttributes& a) : CRhinoObject(g, a) {}
};

bool LayerAllowsSelection(const CRhinoObject& o) {
  CRhinoDoc* doc = o.Document();
  if (!doc) return false;
  const int index = o.Attributes().m_layer_index;
  // An index outside the layer table does not block selection, so an object with a bad layer can
  // still be picked and repaired.
  if (index < 0 || index >= doc->m_layer_table.LayerCount()) return true;
  const ON_Layer& layer = doc->m_layer_table[index];
  return layer.m_visible && !layer.m_locked;
}

// The mesh form of geometry that has one: each face of a surface, B-rep or
// extrusion at the parameters' grid; a SubD's control net.
bool MeshObjectGeometry(const ON_Geometry& g, const ON_MeshParameters& mp, ON_Mesh& out) {
  // Emptied first, so the counts tested at the end belong to this geometry alone.
  out.Destroy();
  if (const ON_Brep* brep = ON_Brep::Cast(&g)) {
    if (!brep->CreateRenderMesh(out, mp)) return false;
  } else if (const ON_Extrusion* extrusion = ON_Extrusion::Cast(&g)) {
    ON_Brep form;
    if (!extrusion->BrepForm(&form) || !form.CreateRenderMesh(out, mp)) return false;
  } else if (const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(&g)) {
    // Wrapped as a one-face B-rep so that surfaces go through the same mesher as B-reps.
    ON_Brep single;
    single.AddFace(*surface);
    if (!single.CreateRenderMesh(out, mp)) return false;
  } else if (const ON_SubD* subd = ON_SubD::Cast(&g)) {
    if (!subd->GetControlNetMesh(out)) return false;
  } else {
    return false;
  }
  out.Compact();
  // A mesh with vertices but no faces counts as a failure, and CreateMeshes then stores nothing.
  return out.VertexCount() > 0 && out.FaceCount() > 0;
}

}  // namespace

// ---- CRhinoObject ----

CRhinoObject::CRhinoObject(ON_Geometry* geometry, const ON_3dmObjectAttributes& attributes)
    : m_geometry(geometry),
      m_type(geometry ? geometry->ObjectType() : ON::unknown_object_type),
      m_runtime_sn(vorlane::host::detail::NextObjectSerialNumber()),
      m_attributes(attributes) {}

CRhinoObject::~CRhinoObject() = default;

// Cached by the constructor and renewed by SetGeometry, so it can be read without touching the
// geometry; an object without geometry reports unknown_object_type.
ON::object_type CRhinoObject::ObjectType() const { return m_type; }

ON_BoundingBox CRhinoObject::BoundingBox() const {
  if (m_type == ON::instance_reference)
    if (const CRhinoInstanceObject* instance = CRhinoInstanceObject::Cast(this)) {
      // An instance reference gets the box of its placed content; if that box is not valid, the
      // geometry's own box is used below.
      const ON_BoundingBox placed = instance->PlacedBoundingBox();
      if (placed.IsValid()) return placed;
    }
  return m_geometry ? m_geometry->BoundingBox() : ON_BoundingBox();
}

const wchar_t* CRhinoObject::ShortDescription(bool bPlural) const { return bPlural ? L"objects" : L"object"; }

// Returns 1 only when the object ends up selected, including when it already was; deselecting
// returns 0 just as a refusal does.
int CRhinoObject::Select(bool bSelect, bool) const {
  CRhinoObject& self = const_cast<CRhinoObject&>(*this);
  if (!m_doc || !vorlane::host::detail::IsLiveDoc(m_doc)) return 0;
  // Deselecting skips the state checks below, so an object that was hidden, locked or deleted
  // while selected can still leave the selection.
  if (!bSelect) {
    CRhinoDocImpl::SetSelected(*m_doc, self, false);
    return 0;
  }
  const CRhinoObjectSlot* slot = CRhinoDocImpl::SlotOf(*m_doc, Id());
  // Versions of an object share its id, so the slot's current version is compared with this one: a
  // displaced version kept for undo must not become selected.
  if (!slot || slot->current != this || m_deleted || IsHidden() || IsLocked() || !LayerAllowsSelection(*this)) return 0;
  CRhinoDocImpl::SetSelected(*m_doc, self, true);
  return 1;
}

// The copy belongs to the caller and to no document. It gets its own runtime serial number and the
// same attributes, but not the render or analysis meshes, which have to be created again.
CRhinoObject* CRhinoObject::DuplicateRhinoObject() const {
  ON_Geometry* g = m_geometry ? m_geometry->DuplicateGeometry() : nullptr;
  return g ? CreateForGeometry(g, m_attributes) : nullptr;
}

CRhinoObject* CRhinoObject::CreateForGeometry(ON_Geometry* geometry, const ON_3dmObjectAttributes& attributes) {
  if (!geometry) return nullptr;
  // The library's own classes by their exact class first: a cast walks the
  // class registry by name, and every transform creates an object.
  const ON_ClassId* id = geometry->ClassId();
  // The static_cast is sound because the class id matches exactly; classes derived from these five
  // fail the test and reach the casts below.
  if (id == &ON_Brep::m_ON_Brep_class_rtti) return new CRhinoBrepObject(static_cast<ON_Brep*>(geometry), attributes);
  if (id == &ON_Mesh::m_ON_Mesh_class_rtti) return new CRhinoMeshObject(static_cast<ON_Mesh*>(geometry), attributes);
  if (id == &ON_Point::m_ON_Point_class_rtti) return new CRhinoPointObject(static_cast<ON_Point*>(geometry), attributes);
  if (id == &ON_NurbsCurve::m_ON_NurbsCurve_class_rtti)
    return new CRhinoCurveObject(static_cast<ON_NurbsCurve*>(geometry), attributes);
  if (id == &ON_NurbsSurface::m_ON_NurbsSurface_class_rtti)
    return new CRhinoSurfaceObject(static_cast<ON_NurbsSurface*>(geometry), attributes);
  if (ON_Point* p = ON_Point::Cast(geometry)) return new CRhinoPointObject(p, attributes);
  if (ON_Curve* c = ON_Curve::Cast(geometry)) return new CRhinoCurveObject(c, attributes);
  // Must come before the ON_Surface test: in openNURBS an extrusion derives from ON_Surface and
  // would otherwise become a plain surface object.
  if (ON_Extrusion* e = ON_Extrusion::Cast(geometry)) return new CRhinoExtrusionObject(e, attributes);
  if (ON_InstanceRef* r = ON_InstanceRef::Cast(geometry)) return new CRhinoInstanceObject(r, attributes);
  if (ON_Brep* b = ON_Brep::Cast(geometry)) return new CRhinoBrepObject(b, attributes);
  if (ON_Surface* s = ON_Surface::Cast(geometry)) return new CRhinoSurfaceObject(s, attributes);
  if (ON_Mesh* m = ON_Mesh::Cast(geometry)) return new CRhinoMeshObject(m, attributes);
  if (ON_MorphControl* c = ON_MorphControl::Cast(geometry)) return new CRhinoMorphControl(c, attributes);
  if (ON_SubD* d = ON_SubD::Cast(geometry)) return new CRhinoSubDObject(d, attributes);
  // The fallback means geometry that is not null yields an object whatever its class.
  return new CRhinoGenericObject(geometry, attributes);
}

const CRhinoHistoryRecord* CRhinoObject::HistoryRecord() const {
  if (!m_doc || !vorlane::host::detail::IsLiveDoc(m_doc)) return nullptr;
  // Looked up by id, so a version made by a replace finds the same record as the one before it.
  return m_doc->HistoryRecordTable().RecordOfDescendant(Id());
}

int CRhinoObject::GetMeshes(ON::mesh_type mesh_type, ON_SimpleArray<const ON_Mesh*>& meshes) const {
  // A mesh object answers with its own geometry whatever type is asked for. The pointers appended
  // here stay the object's property, and the list is added to, not cleared.
  if (const ON_Mesh* own = ON_Mesh::Cast(m_geometry.get())) {
    meshes.Append(own);
    return 1;
  }
  const ON_Mesh* kept = nullptr;
  switch (mesh_type) {
    case ON::render_mesh: kept = m_render_mesh.get(); break;
    case ON::analysis_mesh: kept = m_analysis_mesh.get(); break;
    // Prefers the render mesh and takes the analysis mesh only when there is none.
    case ON::any_mesh: kept = m_render_mesh ? m_render_mesh.get() : m_analysis_mesh.get(); break;
    default: break;
  }
  if (!kept) return 0;
  meshes.Append(kept);
  return 1;
}

int CRhinoObject::CreateMeshes(ON::mesh_type mesh_type, const ON_MeshParameters& mp, bool bIgnoreCustom) const {
  if (ON_Mesh::Cast(m_geometry.get())) return 1;
  // The object's own parameters win over mp only for a render mesh, only when they are enabled,
  // and only if the caller did not ask to ignore them.
  const ON_MeshParameters* custom = m_attributes.CustomRenderMeshParameters();
  const ON_MeshParameters& used =
      !bIgnoreCustom && mesh_type == ON::render_mesh && custom && custom->CustomSettingsEnabled() ? *custom : mp;
  std::unique_ptr<ON_Mesh>* slot = mesh_type == ON::render_mesh     ? &m_render_mesh
                                   : mesh_type == ON::analysis_mesh ? &m_analysis_mesh
                                                                    : nullptr;
  // Other mesh types, any_mesh among them, have no place to be stored, so the call creates nothing
  // for them.
  if (!slot || !m_geometry) return 0;
  auto mesh = std::make_unique<ON_Mesh>();
  if (!MeshObjectGeometry(*m_geometry, used, *mesh)) {
    // A failed attempt also drops the earlier mesh, so GetMeshes does not go on returning one made
    // with other parameters.
    slot->reset();
    return 0;
  }
  *slot = std::move(mesh);
  return 1;
}

bool CRhinoObject::GetDynamicTransform(ON_Xform& xform) const {
  // Set even though the answer is false, so a caller that ignores the result still has a usable
  // matrix.
  xform = ON_Xform::IdentityTransformation;
  return false;
}

// Frees the kept meshes, so pointers obtained from GetMeshes for these types must not be used
// afterwards.
void CRhinoObject::DestroyMeshes(ON::mesh_type mesh_type) const {
  if (mesh_type == ON::render_mesh || mesh_type == ON::any_mesh || mesh_type == ON::default_mesh) m_render_mesh.reset();
  if (mesh_type == ON::analysis_mesh || mesh_type == ON::any_mesh || mesh_type == ON::default_mesh) m_analysis_mesh.reset();
}

bool CRhinoObject::SetGeometry(ON_Geometry* geometry) {
  // Takes ownership even when it refuses: the geometry is deleted and the caller must not use it
  // again. An object in a document is refused, because there a change of geometry goes through
  // Replace as a new version that undo can refer to.
  if (m_doc || !geometry) {
    delete geometry;
    return false;
  }
  // The kept meshes were made from the old geometry and would no longer match.
  DestroyMeshes();
  m_geometry.reset(geometry);
  m_type = geometry->ObjectType();
  return true;
}

// ---- CRhinoObjRef ----

CRhinoObjRef::CRhinoObjRef(const CRhinoObject* object)
    : m_id(object ? object->Id() : ON_nil_uuid), m_doc(object ? object->Document() : nullptr) {}

const CRhinoObject* CRhinoObjRef::Object() const {
  if (ON_UuidIsNil(m_id)) return nullptr;
  // A reference bound to a document never searches others: once that document is closed it yields
  // null, even if another one holds the same id.
  if (m_doc) return vorlane::host::detail::IsLiveDoc(m_doc) ? m_doc->LookupObject(m_id) : nullptr;
  // Without a document the active one is asked first, so an id present in several open documents
  // resolves to the active one's object.
  if (CRhinoDoc* active = RhinoApp().ActiveDoc())
    if (const CRhinoObject* o = active->LookupObject(m_id)) return o;
  for (CRhinoDoc* doc : vorlane::host::detail::LiveDocs())
    if (const CRhinoObject* o = doc->LookupObject(m_id)) return o;
  return nullptr;
}

CRhinoObjRef::CRhinoObjRef(const CRhinoObject* owner, int gripIndex) : CRhinoObjRef(owner) {
  // Every unusable input becomes -1, which GripObject reads as no grip. The upper bound is left to
  // GripObject, since the number of grips can change after the reference is made.
  m_grip_index = owner && gripIndex >= 0 ? gripIndex : -1;
}

CRhinoGripObject* CRhinoObjRef::GripObject() const {
  if (m_grip_index < 0) return nullptr;
  const CRhinoObject* owner = Object();
  if (!owner || owner->IsDeleted()) return nullptr;
  std::vector<CRhinoGripObject*> grips;
  // Valid indices end one below the count: with 4 grips, index 3 is the last and 4 gives null.
  if (m_grip_index >= owner->GetGrips(grips)) return nullptr;
  return grips[(size_t)m_grip_index];
}

const ON_Geometry* CRhinoObjRef::Geometry() const {
  // Unlike GripObject this does not test for deletion. The pointer belongs to the object and
  // should be fetched again after a change to it.
  const CRhinoObject* o = Object();
  return o ? o->Geometry() : nullptr;
}
const ON_Curve* CRhinoObjRef::Curve() const { return ON_Curve::Cast(Geometry()); }
// Goes by the geometry's class: a B-rep is not an ON_Surface, so this is null for one even if it
// has a single face.
const ON_Surface* CRhinoObjRef::Surface() const { return ON_Surface::Cast(Geometry()); }
const ON_Brep* CRhinoObjRef::Brep() const { return ON_Brep::Cast(Geometry()); }
const ON_Mesh* CRhinoObjRef::Mesh() const { return ON_Mesh::Cast(Geometry()); }
const ON_Point* CRhinoObjRef::Point() const { return ON_Point::Cast(Geometry()); }

// ---- CRhinoObjectIterator ----

CRhinoObjectIterator::CRhinoObjectIterator(object_state s, object_category c)
    : m_doc(RhinoApp().ActiveDoc()), m_state((unsigned int)s), m_category((unsigned int)c) {}

CRhinoObjectIterator::CRhinoObjectIterator(CRhinoDoc& doc, object_state s, object_category c)
    : m_doc(&doc), m_state((unsigned int)s), m_category((unsigned int)c) {}

void CRhinoObjectIterator::EnableSelectedFilter(bool b) { m_selected_only = b; }
void CRhinoObjectIterator::EnableVisibleFilter(bool b) { m_visible_only = b; }
// Zero lets each geometry type pass. Like the other filters it is read by Accept during Next, so a
// change applies from the next step on.
void CRhinoObjectIterator::SetObjectFilter(unsigned int geometry_type_filter) { m_filter = geometry_type_filter; }

CRhinoObject* CRhinoObjectIterator::First() {
  m_snapshot.clear();
  m_index = 0;
  if (!m_doc || !vorlane::host::detail::IsLiveDoc(m_doc)) return nullptr;
  // Ids are stored rather than pointers, so the loop's body may add, replace or delete objects:
  // added ones are not visited, and a replaced one turns up as its current version.
  for (const auto& slot : CRhinoDocImpl::Of(*m_doc).slots) m_snapshot.push_back(slot->id);
  return Next();
}

CRhinoObject* CRhinoObjectIterator::Next() {
  // Checked on each step because the loop's body may close the document.
  if (!m_doc || !vorlane::host::detail::IsLiveDoc(m_doc)) return nullptr;
  while (m_index < m_snapshot.size()) {
    CRhinoObject* current = CRhinoDocImpl::CurrentOf(*m_doc, m_snapshot[m_index++]);
    if (current && Accept(current)) return current;
  }
  return nullptr;
}

// An object counts under one state only, with deleted before hidden before locked. One that is
// both hidden and locked is therefore not found by an iterator asking for locked objects alone.
bool CRhinoObjectIterator::Accept(const CRhinoObject* o) const {
  unsigned int bit = normal_objects;
  if (o->IsDeleted())
    bit = deleted_objects;
  else if (o->IsHidden())
    bit = hidden_objects;
  else if (o->IsLocked())
    bit = locked_objects;
  if ((m_state & bit) == 0) return false;
  if ((m_category & active_objects) == 0) return false;  // every object here is an active one
  if (m_selected_only && !o->IsSelected()) return false;
  if (m_visible_only && !o->IsVisible()) return false;
  // Object types are bit flags, so a filter can join several: with curve and mesh bits set, an
  // object passes if its type shares either bit.
  if (m_filter != 0 && ((unsigned int)o->ObjectType() & m_filter) == 0) return false;
  return true;
}
