#pragma once
// CRhinoDoc: the object table, layers, groups, selection, user strings,
// undo and the document's flags. Every change goes through the document so
// that it can be undone and the event watchers hear of it.
#include <map>
#include <memory>
#include <vector>
#include "opennurbs.h"
#include "rh_history.h"
#include "rh_instance.h"
#include "rh_object.h"

class CRhinoCommand;
class CRhinoDoc;

// ---- layers and groups ----
class ON_Layer {
 public:
  ON_wString m_name;
  ON_UUID m_id = ON_nil_uuid;
  ON_Color m_color = ON_Color(0);
  bool m_visible = true;
  bool m_locked = false;
  // A deleted layer keeps its index (objects name layers by index) but is
  // found by no name and holds no objects.
  bool m_deleted = false;
  // The id of the parent layer; nil for a top-level layer.
  ON_UUID m_parent_layer_id = ON_nil_uuid;
  const ON_wString& Name() const { return m_name; }
  bool SetName(const wchar_t* name) {
    m_name = name ? name : L"";
    return true;
  }
  ON_UUID Id() const { return m_id; }
  ON_UUID ParentLayerId() const { return m_parent_layer_id; }
  bool SetParentId(const ON_UUID& parent_id) {
    m_parent_layer_id = parent_id;
    return true;
  }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool bVisible) { m_visible = bVisible; }
  bool IsDeleted() const { return m_deleted; }
  // Layer user strings: an empty or null value removes the key; false for an empty key.
  bool SetUserString(const wchar_t* key, const wchar_t* value);
  bool GetUserString(const wchar_t* key, ON_wString& value) const;
  // In key order.
  std::vector<std::pair<ON_wString, ON_wString>> GetUserStrings() const;

 private:
  std::map<std::wstring, std::wstring, std::less<>> m_user_strings;  // found by a key text without a copy
};
using CRhinoLayer = ON_Layer;

// Layer names are unique among the live children of one parent (compared
// without case), not document-wide: two parents may each have a "Frame_000".
class CRhinoLayerTable {
 public:
  int LayerCount() const { return (int)m_layers.size(); }
  const CRhinoLayer& operator[](int index) const;
  // Adds a layer (a nil id gets a fresh one); returns its index, -1 for an
  // empty name, a parent that is the layer itself or a name a live sibling has.
  int AddLayer(const ON_Layer& layer);
  // Index of the live layer with that full path ("Parent::Child", names
  // compared without case; a single name is a top-level layer), or
  // not_found_return_value.
  int FindLayerFromFullPathName(const wchar_t* full_path, int not_found_return_value = -1) const;
  // Index of the layer with that id, or not_found_return_value (also for a nil id).
  int FindLayerFromId(const ON_UUID& id, int not_found_return_value = -1) const;
  // Index of the top-level layer with that name (without case); deleted
  // layers are found too unless ignored.
  int FindLayerFromName(const wchar_t* name, bool bIgnoreDeleted = true, int not_found_return_value = -1) const;
  int CurrentLayerIndex() const { return m_current; }
  bool SetCurrentLayerIndex(int index);
  // Replaces the layer at the index (its id stays when the copy's is nil);
  // false for an empty name, the layer as its own parent or a name a live
  // sibling under the new parent has.
  bool ModifyLayer(const ON_Layer& layer, int index);
  // Deletes an empty layer: false for the current layer, a deleted one, one
  // that holds an object (hidden ones too) or a live child layer.
  bool DeleteLayer(int index, bool bQuiet = true);

 private:
  friend class CRhinoDoc;
  friend struct CRhinoDocImpl;
  // Live layers by (parent id, name without case): a fast form of m_layers,
  // kept in step by the table's own changes and rebuilt on the first lookup
  // after an undo step changed the layers.
  int FindChild(const ON_UUID& parent_id, const ON_wString& name) const;
  // Keeps a valid index in step with one layer (added to it or taken out).
  void IndexChild(int index, bool add) const;
  bool SiblingNameTaken(const ON_Layer& layer, int except_index) const;
  CRhinoDoc* m_doc = nullptr;
  std::vector<ON_Layer> m_layers;
  int m_current = 0;
  mutable std::map<std::pair<ON_UUID, std::wstring>, int> m_child_index;
  mutable bool m_child_index_valid = false;
};

class CRhinoGroup {
 public:
  ON_wString m_name;
  ON_UUID m_id = ON_nil_uuid;
  int m_index = -1;
  bool m_deleted = false;
  const ON_wString& Name() const { return m_name; }
  int Index() const { return m_index; }
  bool IsDeleted() const { return m_deleted; }
};

class CRhinoGroupTable {
 public:
  int GroupCount() const { return (int)m_groups.size(); }
  const CRhinoGroup& operator[](int index) const;
  // Adds a group (an empty name gets "Group01", "Group02", ...) and puts the
  // objects in it; returns the group index or -1. Names are the live groups'
  // alone: a deleted group's name is free again. Undo takes the group off the
  // end of the table, so the table is as it was before; Redo puts it back at
  // the same index.
  int AddGroup(const wchar_t* name = nullptr, const std::vector<ON_UUID>& object_ids = {});
  // Adds a group as stored: its name and whether it is deleted (the index and
  // a fresh id are the table's). A deleted group keeps its name even when a
  // live group has it too; -1 for a live group whose name another live group
  // has. A live group's empty name is made as above.
  int AddGroup(const CRhinoGroup& group);
  bool AddToGroup(int group_index, const CRhinoObject* object);
  // Removes every member from the group and marks it deleted.
  bool DeleteGroup(int group_index);
  // Takes the group's name from `group` (index and id stay); false for an
  // index out of range, a deleted group, an empty name or a name another
  // live group has. Undoable. Quiet or not, nothing is printed here.
  bool ModifyGroup(const CRhinoGroup& group, int group_index, bool bQuiet = false);
  int FindGroup(const wchar_t* name) const;
  // The objects of the document that are members of the group.
  int GroupMembers(int group_index, std::vector<const CRhinoObject*>& members) const;

 private:
  friend class CRhinoDoc;
  friend struct CRhinoDocImpl;
  CRhinoDoc* m_doc = nullptr;
  std::vector<CRhinoGroup> m_groups;
};

// ---- undo ----
// Custom undo data a plug-in adds to the current undo record.
class CRhinoUndoEventHandler {
 public:
  virtual ~CRhinoUndoEventHandler() = default;
  // bUndo true for undo, false for redo.
  virtual void Undo(const CRhinoCommand* cmd, CRhinoDoc& doc, bool bUndo, unsigned int undo_event_sn) = 0;
  virtual int Size() const { return 0; }
  ON_wString m_description;
};

class CRhinoFileWriteOptions {
 public:
  bool m_bSaveAs = false;
  bool m_bExport = false;
  int m_archive_version = 70;
};
class CRhinoFileReadOptions {
 public:
  bool m_bOpen = true;
  bool m_bImport = false;
};

// The document's settings that objects read when they make meshes.
class CRhinoDocProperties {
 public:
  // What render meshes are made with (ON_MeshParameters::DefaultMesh until
  // set). Not saved with the document here.
  const ON_MeshParameters& RenderMeshParameters() const { return m_render_mesh_parameters; }
  void SetRenderMeshParameters(const ON_MeshParameters& mp) { m_render_mesh_parameters = mp; }

 private:
  ON_MeshParameters m_render_mesh_parameters = ON_MeshParameters::DefaultMesh;
};

class CRhinoDoc {
 public:
  CRhinoDoc();   // becomes the active document when there is none
  ~CRhinoDoc();  // raises the close-document event
  CRhinoDoc(const CRhinoDoc&) = delete;
  CRhinoDoc& operator=(const CRhinoDoc&) = delete;

  unsigned int RuntimeSerialNumber() const { return m_runtime_sn; }
  static CRhinoDoc* FromRuntimeSerialNumber(unsigned int sn);
  ON_UUID DocumentId() const { return m_doc_id; }
  const ON_wString& GetPathName() const { return m_path; }
  void SetPathName(const wchar_t* path) { m_path = path; }

  // ---- objects ----
  // Adds geometry (copied) with attributes; a nil or duplicate id gets a fresh one.
  CRhinoPointObject* AddPointObject(const ON_3dPoint& point, const ON_3dmObjectAttributes* attributes = nullptr);
  CRhinoCurveObject* AddCurveObject(const ON_Curve& curve, const ON_3dmObjectAttributes* attributes = nullptr);
  CRhinoSurfaceObject* AddSurfaceObject(const ON_Surface& surface, const ON_3dmObjectAttributes* attributes = nullptr);
  CRhinoBrepObject* AddBrepObject(const ON_Brep& brep, const ON_3dmObjectAttributes* attributes = nullptr);
  CRhinoMeshObject* AddMeshObject(const ON_Mesh& mesh, const ON_3dmObjectAttributes* attributes = nullptr);
  CRhinoExtrusionObject* AddExtrusionObject(const ON_Extrusion& extrusion, const ON_3dmObjectAttributes* attributes = nullptr);
  // An instance of the definition at idef_index placed by xform; null for a
  // deleted or missing definition or a transform that is not invertible.
  CRhinoInstanceObject* AddInstanceObject(int idef_index, const ON_Xform& xform,
                                          const ON_3dmObjectAttributes* attributes = nullptr);
  // Takes ownership of an object made with CRhinoObject::CreateForGeometry (or DuplicateRhinoObject).
  // A layer the document does not have becomes the current layer, and a
  // group it does not have (or that is deleted) is left out.
  bool AddObject(CRhinoObject* object, bool bReference = false, bool bInstanceDefinition = false);

  // Finds objects by id or runtime serial number, deleted ones included.
  const CRhinoObject* LookupObject(const ON_UUID& id) const;
  const CRhinoObject* LookupObjectByRuntimeSerialNumber(unsigned int sn) const;
  // Objects that are not deleted, in table order.
  std::vector<const CRhinoObject*> Objects(bool bIncludeDeleted = false) const;
  int ObjectCount(bool bIncludeDeleted = false) const;

  bool DeleteObject(const CRhinoObjRef& ref, bool bQuiet = true, bool bIgnoreModes = false);
  bool UndeleteObject(const CRhinoObject* object);
  // Replaces the geometry, keeping id and attributes (the object gets a new runtime serial number).
  // The replaced version becomes a deleted record kept while an undo record
  // needs it; otherwise it is destroyed at the next idle pass (or
  // ReleaseReplacedObjects).
  bool ReplaceObject(const CRhinoObjRef& ref, const ON_Geometry& geometry, bool bIgnoreModes = false);
  // The same with an object made by CRhinoObject::CreateForGeometry, whose
  // geometry and attributes are taken over without a copy (the id stays the
  // replaced object's). The document owns new_object in every case.
  bool ReplaceObject(const CRhinoObjRef& ref, CRhinoObject* new_object, bool bIgnoreModes = false);
  // Transforms an object, keeping its id when bDeleteOriginal; with
  // bDeleteOriginal false a transformed copy with a new id is added.
  // Raises the transform events. Returns the new object or null.
  CRhinoObject* TransformObject(const CRhinoObjRef& ref, const ON_Xform& xform, bool bDeleteOriginal = true,
                                bool bIgnoreModes = false, bool bAddNewObjectToDoc = true);
  // Transforms several objects as one operation (one transform event).
  int TransformObjects(const std::vector<ON_UUID>& ids, const ON_Xform& xform, bool bDeleteOriginal = true);
  // Adds a copy of the object morphed by the morph, with the object's
  // attributes and a new id, and returns it; the object is deleted too only
  // when bDeleteOriginal. Null, changing nothing, when the object is not a
  // live object here, is locked or hidden (unless bIgnoreModes) or its
  // geometry does not morph to something valid.
  CRhinoObject* MorphObject(const CRhinoObject* object, const ON_SpaceMorph& morph, bool bDeleteOriginal = false,
                            bool bIgnoreModes = false);
  // Gives the live object the attributes in place (undoable, the attribute
  // event raised); false for a layer or a group the document does not have
  // (or that is deleted). Its Undo and Redo reach the object as it stands
  // and the version the change was made in, which an earlier step may put
  // back: a change undone never returns with that version.
  bool ModifyObjectAttributes(const CRhinoObjRef& ref, const ON_3dmObjectAttributes& new_attributes, bool bQuiet = false);
  // An object's mode (undoable, attribute events raised): a hidden object is
  // not drawn, picked or selected; a locked one is drawn but not picked or
  // selected, and commands leave it alone unless they ignore modes. Hiding or
  // locking drops the object from the selection. Show and Unlock set the
  // normal mode; each is false only for an object that is not live here.
  bool HideObject(const CRhinoObjRef& ref, bool bIgnoreLayerMode = false);
  bool ShowObject(const CRhinoObjRef& ref, bool bIgnoreLayerMode = false);
  bool LockObject(const CRhinoObjRef& ref, bool bIgnoreLayerMode = false);
  bool UnlockObject(const CRhinoObjRef& ref, bool bIgnoreLayerMode = false);

  // ---- selection ----
  int UnselectAll(bool bIgnorePersistentSelections = false);
  std::vector<const CRhinoObject*> SelectedObjects() const;

  // ---- tables ----
  CRhinoLayerTable m_layer_table;
  CRhinoGroupTable m_group_table;
  CRhinoInstanceDefinitionTable m_instance_definition_table;
  CRhinoHistoryRecordTable m_history_record_table;
  CRhinoLayerTable& LayerTable() { return m_layer_table; }
  CRhinoGroupTable& GroupTable() { return m_group_table; }
  CRhinoInstanceDefinitionTable& InstanceDefinitionTable() { return m_instance_definition_table; }
  const CRhinoInstanceDefinitionTable& InstanceDefinitionTable() const { return m_instance_definition_table; }
  CRhinoHistoryRecordTable& HistoryRecordTable() { return m_history_record_table; }
  const CRhinoHistoryRecordTable& HistoryRecordTable() const { return m_history_record_table; }
  CRhinoHistoryManager& HistoryManager() { return m_history_manager; }

  // ---- document user strings ----
  bool SetDocTextString(const wchar_t* key, const wchar_t* value);  // null/empty value deletes
  bool GetDocTextString(const wchar_t* key, ON_wString& value) const;
  int DocTextStringCount() const { return (int)m_user_strings.size(); }
  std::vector<std::pair<ON_wString, ON_wString>> GetDocTextStrings() const;

  // ---- flags ----
  void SetModifiedFlag(bool b = true) { m_modified = b; }
  bool IsModified() const { return m_modified; }
  // Asks the views to redraw; counted so tests can see it.
  void Redraw();
  unsigned int RedrawCount() const { return m_redraw_count; }
  CRhinoDocProperties& Properties() { return m_properties; }
  const CRhinoDocProperties& Properties() const { return m_properties; }
  double AbsoluteTolerance() const { return m_abs_tol; }
  void SetAbsoluteTolerance(double t) { if (t > 0 && ON_IsValid(t)) m_abs_tol = t; }
  double AngleToleranceRadians() const { return ON_PI / 180.0; }
  // The length unit of the model's coordinates (metres unless set).
  ON::LengthUnitSystem ModelUnits() const { return m_unit_system.UnitSystem(); }
  const ON_UnitSystem& ModelUnitSystem() const { return m_unit_system; }
  void SetModelUnitSystem(const ON_UnitSystem& units) { m_unit_system = units; }

  // ---- undo ----
  // Opens an undo record; returns its serial number (0 when one is already
  // open: the open record collects the changes). Commands open one each.
  // Ending a record without changes drops it; ending one with changes clears redo.
  unsigned int BeginUndoRecordEx(const wchar_t* description);
  bool EndUndoRecord(unsigned int undo_record_sn);
  bool UndoRecordingIsActive() const;
  // Turns recording of document changes on or off (returns the previous state).
  bool EnableUndoRecording(bool bEnable = true);
  bool UndoRecordingEnabled() const;
  // Adds a custom event to the open record (takes ownership); false when no
  // record is open or recording is off, and then the caller keeps ownership.
  bool AddCustomUndoEvent(CRhinoUndoEventHandler* handler);
  unsigned int CurrentUndoRecordSerialNumber() const;
  bool Undo();
  bool Redo();
  // True while Undo (or Redo) replays its record: what runs from the
  // replayed events can tell a restore from a user's change.
  bool UndoActive() const;
  bool RedoActive() const;
  int UndoRecordCount() const;
  // The description of the record the next Undo replays; empty when there is none.
  ON_wString NextUndoRecordDescription() const;
  // The serial number of the record the next Undo (Redo) replays; 0 when there is none.
  unsigned int NextUndoRecordSerialNumber() const;
  unsigned int NextRedoRecordSerialNumber() const;
  int RedoRecordCount() const;
  void ClearUndoRecords();

  // ---- host side ----
  // Empties the document (objects, layers but the default, groups, block
  // definitions, history records, user strings, undo).
  void Clear();
  struct Impl;
  Impl& Internal() { return *m_impl; }

 private:
  friend class CRhinoObject;
  friend class CRhinoGroupTable;
  friend class CRhinoLayerTable;
  friend struct CRhinoDocImpl;
  CRhinoHistoryManager m_history_manager;
  std::unique_ptr<Impl> m_impl;
  unsigned int m_runtime_sn;
  ON_UUID m_doc_id;
  ON_wString m_path;
  std::map<std::wstring, std::wstring> m_user_strings;
  bool m_modified = false;
  unsigned int m_redraw_count = 0;
  double m_abs_tol = 0.001;
  ON_UnitSystem m_unit_system;
  CRhinoDocProperties m_properties;
};

namespace vorlane::host {
// Destroys now, instead of at the next idle pass, the versions of objects
// the document replaced or deleted that no undo record keeps; up to a bound
// they stay as spare storage for the next moves' new versions, as after an
// idle pass. The
// document keeps such versions until its idle pass so that an operation may
// go on reading an object it has just replaced. An operation that replaces
// objects again and again without reaching an idle pass (a bake that seeks
// at every sample) calls this between its steps, at a point where it holds
// no pointer to an object, so that its memory does not grow with every step.
void ReleaseReplacedObjects(CRhinoDoc& doc);

// Whether released versions are kept for reuse. Not under AddressSanitizer,
// where an object pointer kept past the idle pass must reach freed memory.
bool KeepsSpareVersions();
}  // namespace vorlane::host
