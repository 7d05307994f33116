#pragma once
// Document objects. A CRhinoObject owns its geometry and attributes; the
// document owns the objects (also deleted ones, which stay findable by id
// until the document goes away, so undo can bring them back).
#include <memory>
#include <vector>
#include "opennurbs.h"

class CRhinoDoc;
class CRhinoHistoryRecord;
class CRhinoGripObject;
class CRhinoObjectGrips;
struct CRhinoObjectSlot;

using CRhinoObjectAttributes = ON_3dmObjectAttributes;

class CRhinoObject {
 public:
  virtual ~CRhinoObject();
  CRhinoObject(const CRhinoObject&) = delete;
  CRhinoObject& operator=(const CRhinoObject&) = delete;

  // The object's id: its attributes' m_uuid.
  ON_UUID ModelObjectId() const { return m_attributes.m_uuid; }
  ON_UUID Id() const { return m_attributes.m_uuid; }
  // Unique for the life of the process; a replaced or transformed object gets a new one.
  unsigned int RuntimeSerialNumber() const { return m_runtime_sn; }
  CRhinoDoc* Document() const { return m_doc; }

  const CRhinoObjectAttributes& Attributes() const { return m_attributes; }
  const ON_Geometry* Geometry() const { return m_geometry.get(); }
  ON::object_type ObjectType() const;
  ON_BoundingBox BoundingBox() const;
  // "point", "curve", "surface", "polysurface", "mesh", ... (plural when asked).
  virtual const wchar_t* ShortDescription(bool bPlural) const;

  bool IsDeleted() const { return m_deleted; }
  bool IsSelected() const { return m_selected; }  // 0 or 1 here (no sub-object selection)
  // Selects or unselects; selecting fails for deleted, hidden or locked objects
  // and objects outside a document. Raises the selection events when the state
  // changes. Returns 1 when the object is selected afterwards, else 0.
  int Select(bool bSelect = true, bool bSynchronize = true) const;
  bool IsHidden() const { return m_attributes.m_mode == ON::object_mode::hidden_object || !m_attributes.m_visible; }
  bool IsLocked() const { return m_attributes.m_mode == ON::object_mode::locked_object; }
  bool IsVisible() const { return !IsHidden(); }
  bool IsReference() const { return false; }
  bool IsNormal() const { return m_attributes.m_mode == ON::object_mode::normal_object; }

  // A copy that is not in any document (new runtime serial number, same id and attributes).
  CRhinoObject* DuplicateRhinoObject() const;
  // The construction-history record that made the object; null when none.
  const CRhinoHistoryRecord* HistoryRecord() const;

  // ---- meshes ----
  // The meshes the object keeps of the type (render or analysis; any_mesh:
  // render when there are some, else analysis), appended to meshes; the
  // count appended. A mesh object's own mesh stands for every type. The
  // pointers live until the object's meshes are made again or it dies.
  int GetMeshes(ON::mesh_type mesh_type, ON_SimpleArray<const ON_Mesh*>& meshes) const;
  // Meshes the geometry (surfaces, polysurfaces, extrusions; a SubD through
  // its control net) with the parameters and keeps the result as the type's
  // meshes; the count kept (0 for geometry that has no mesh form).
  // An object whose attributes carry custom render mesh parameters with
  // their custom settings enabled is meshed with those, unless bIgnoreCustom.
  int CreateMeshes(ON::mesh_type mesh_type, const ON_MeshParameters& mp, bool bIgnoreCustom = false) const;
  void DestroyMeshes(ON::mesh_type mesh_type = ON::any_mesh) const;

  // The transform the host shows the object with while a command drags it;
  // no command drags objects in this host: always false, xform the identity.
  bool GetDynamicTransform(ON_Xform& xform) const;

  // ---- grips (rh_grips.h) ----
  // Grips stand on the geometry's control points: curve and surface CVs,
  // the CVs of each B-rep face in turn, SubD vertices, mesh vertices and the
  // cage points of a morph control. They live with this version of the
  // object: a replaced object starts with its grips off.
  bool GripsOn() const { return m_grips != nullptr; }
  // Switching on builds the grips at the current control points; false when
  // the geometry has none (the grips stay off).
  bool EnableGrips(bool bGripsOn) const;
  // The grips in control-point order; their count (0 while off).
  int GetGrips(std::vector<CRhinoGripObject*>& grips) const;
  CRhinoObjectGrips* Grips() const { return m_grips.get(); }

 protected:
  CRhinoObject(ON_Geometry* geometry, const ON_3dmObjectAttributes& attributes);
  // Takes the geometry (owned) in place of the object's; only for an object
  // outside any document (a replay's replacement), else false and the
  // geometry is deleted.
  bool SetGeometry(ON_Geometry* geometry);

 private:
  friend class CRhinoDoc;
  friend struct CRhinoDocImpl;
  // What a pass asks of every object first (its geometry's type, whether it
  // is deleted or selected) sits together at the front, apart from the
  // geometry: a scene of thousands of objects reads these from memory.
  std::unique_ptr<ON_Geometry> m_geometry;
  ON::object_type m_type;  // the geometry's, kept with the geometry
  unsigned int m_runtime_sn = 0;
  bool m_deleted = false;
  bool m_selected = false;
  CRhinoDoc* m_doc = nullptr;
  // The document's record of the object's id that holds this version; null
  // outside a document.
  CRhinoObjectSlot* m_slot = nullptr;
  CRhinoObjectAttributes m_attributes;
  mutable std::unique_ptr<CRhinoObjectGrips> m_grips;
  // Derived from the geometry, never saved; dropped when the geometry changes.
  mutable std::unique_ptr<ON_Mesh> m_render_mesh;
  mutable std::unique_ptr<ON_Mesh> m_analysis_mesh;

 public:
  // Creates the right CRhino*Object subclass for the geometry (takes ownership).
  static CRhinoObject* CreateForGeometry(ON_Geometry* geometry, const ON_3dmObjectAttributes& attributes);
};

class CRhinoPointObject : public CRhinoObject {
 public:
  CRhinoPointObject(ON_Point* point, const ON_3dmObjectAttributes& a) : CRhinoObject(point, a) {}
  const ON_Point& Point() const { return *static_cast<const ON_Point*>(Geometry()); }
  const wchar_t* ShortDescription(bool bPlural) const override { return bPlural ? L"points" : L"point"; }
};
class CRhinoCurveObject : public CRhinoObject {
 public:
  static const CRhinoCurveObject* Cast(const CRhinoObject* object) { return dynamic_cast<const CRhinoCurveObject*>(object); }
  CRhinoCurveObject(ON_Curve* curve, const ON_3dmObjectAttributes& a) : CRhinoObject(curve, a) {}
  const ON_Curve* Curve() const { return static_cast<const ON_Curve*>(Geometry()); }
  bool SetCurve(ON_Curve* curve) { return SetGeometry(curve); }
  const wchar_t* ShortDescription(bool bPlural) const override { return bPlural ? L"curves" : L"curve"; }
};
class CRhinoSurfaceObject : public CRhinoObject {
 public:
  static const CRhinoSurfaceObject* Cast(const CRhinoObject* object) { return dynamic_cast<const CRhinoSurfaceObject*>(object); }
  CRhinoSurfaceObject(ON_Surface* srf, const ON_3dmObjectAttributes& a) : CRhinoObject(srf, a) {}
  const ON_Surface* Surface() const { return static_cast<const ON_Surface*>(Geometry()); }
  bool SetSurface(ON_Surface* surface) { return SetGeometry(surface); }
  const wchar_t* ShortDescription(bool bPlural) const override { return bPlural ? L"surfaces" : L"surface"; }
};
class CRhinoBrepObject : public CRhinoObject {
 public:
  static const CRhinoBrepObject* Cast(const CRhinoObject* object) { return dynamic_cast<const CRhinoBrepObject*>(object); }
  CRhinoBrepObject(ON_Brep* brep, const ON_3dmObjectAttributes& a) : CRhinoObject(brep, a) {}
  const ON_Brep* Brep() const { return static_cast<const ON_Brep*>(Geometry()); }
  bool SetBrep(ON_Brep* brep) { return SetGeometry(brep); }
  const wchar_t* ShortDescription(bool bPlural) const override { return bPlural ? L"polysurfaces" : L"polysurface"; }
};
// A morph control: the cage that deforms its captive objects (rh_grips.h).
class CRhinoMorphControl : public CRhinoObject {
 public:
  CRhinoMorphControl(ON_MorphControl* control, const ON_3dmObjectAttributes& a) : CRhinoObject(control, a) {}
  static const CRhinoMorphControl* Cast(const CRhinoObject* object) { return dynamic_cast<const CRhinoMorphControl*>(object); }
  const ON_MorphControl* Control() const { return ON_MorphControl::Cast(Geometry()); }
  const wchar_t* ShortDescription(bool bPlural) const override { return bPlural ? L"morph controls" : L"morph control"; }
};
class CRhinoMeshObject : public CRhinoObject {
 public:
  CRhinoMeshObject(ON_Mesh* mesh, const ON_3dmObjectAttributes& a) : CRhinoObject(mesh, a) {}
  const ON_Mesh* Mesh() const { return static_cast<const ON_Mesh*>(Geometry()); }
  bool SetMesh(ON_Mesh* mesh) { return SetGeometry(mesh); }
  const wchar_t* ShortDescription(bool bPlural) const override { return bPlural ? L"meshes" : L"mesh"; }
};
// A SubD object. Made from attributes alone, it gets its SubD through
// SetSubD before the document adds it (AddObject).
class CRhinoSubDObject : public CRhinoObject {
 public:
  static const CRhinoSubDObject* Cast(const CRhinoObject* object) { return dynamic_cast<const CRhinoSubDObject*>(object); }
  explicit CRhinoSubDObject(const ON_3dmObjectAttributes& a = ON_3dmObjectAttributes()) : CRhinoObject(nullptr, a) {}
  CRhinoSubDObject(ON_SubD* subd, const ON_3dmObjectAttributes& a) : CRhinoObject(subd, a) {}
  const ON_SubD* SubD() const { return ON_SubD::Cast(Geometry()); }
  // Takes the SubD (owned); false, deleting it, for an object already in a document.
  bool SetSubD(ON_SubD* subd) { return SetGeometry(subd); }
};
class CRhinoExtrusionObject : public CRhinoObject {
 public:
  CRhinoExtrusionObject(ON_Extrusion* extrusion, const ON_3dmObjectAttributes& a) : CRhinoObject(extrusion, a) {}
  const ON_Extrusion* Extrusion() const { return static_cast<const ON_Extrusion*>(Geometry()); }
  bool SetExtrusion(ON_Extrusion* extrusion) { return SetGeometry(extrusion); }
  const wchar_t* ShortDescription(bool bPlural) const override { return bPlural ? L"extrusions" : L"extrusion"; }
};

// A reference to a document object, resolved by id at each use.
//
// Grips are not document objects in the stand-in: a grip reference names
// its owner (Object() and ObjectUuid() give the owner) and the grip's index;
// GripObject() finds the grip on the owner's current version, null when the
// owner is gone, its points are off or the index is out of range.
class CRhinoObjRef {
 public:
  CRhinoObjRef() = default;
  CRhinoObjRef(const CRhinoObject* object);
  CRhinoObjRef(const ON_UUID& id) : m_id(id) {}
  // A reference to grip `index` of the owner.
  CRhinoObjRef(const CRhinoObject* owner, int gripIndex);
  const CRhinoObject* Object() const;
  ON_UUID ObjectUuid() const { return m_id; }
  bool IsGrip() const { return m_grip_index >= 0; }
  CRhinoGripObject* GripObject() const;
  const ON_Geometry* Geometry() const;
  const ON_Curve* Curve() const;
  const ON_Surface* Surface() const;
  const ON_Brep* Brep() const;
  const ON_Mesh* Mesh() const;
  const ON_Point* Point() const;

 private:
  ON_UUID m_id = ON_nil_uuid;
  CRhinoDoc* m_doc = nullptr;
  int m_grip_index = -1;
};

// Walks a document's objects in the order they were added.
class CRhinoObjectIterator {
 public:
  enum object_state { normal_objects = 1, locked_objects = 2, hidden_objects = 4, idef_objects = 8, deleted_objects = 16,
                      normal_or_locked_objects = 3, undeleted_objects = 7, all_objects = 0xFFFFFFFF };
  enum object_category { active_objects = 1, reference_objects = 2, active_and_reference_objects = 3 };
  CRhinoObjectIterator(object_state s = normal_or_locked_objects, object_category c = active_and_reference_objects);
  CRhinoObjectIterator(CRhinoDoc& doc, object_state s = normal_or_locked_objects, object_category c = active_and_reference_objects);
  CRhinoObject* First();
  CRhinoObject* Next();
  void EnableSelectedFilter(bool b = true);   // only selected objects
  void EnableVisibleFilter(bool b = true);    // only visible objects
  void SetObjectFilter(unsigned int geometry_type_filter);  // ON::object_type bits; 0 = any
  void IncludeLights(bool = true) {}
  void IncludeGrips(bool = true) {}
  void IncludePhantoms(bool = true) {}

 private:
  bool Accept(const CRhinoObject* o) const;
  CRhinoDoc* m_doc;  // the active document when none is given
  unsigned int m_state;
  unsigned int m_category;
  bool m_selected_only = false;
  bool m_visible_only = false;
  unsigned int m_filter = 0;
  size_t m_index = 0;
  std::vector<ON_UUID> m_snapshot;  // ids taken at First(), so edits while iterating are safe
};
