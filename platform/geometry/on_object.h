#pragma once
// Run-time class ids, the object base, user data, user strings and the
// attributes every document object carries.
#include <map>
#include <memory>
#include <vector>
#include "on_uuid.h"
#include "on_string.h"
#include "on_point.h"
#include "on_color.h"
#include "on_userstrings.h"

class ON_MeshParameters;

class ON_BinaryArchive;
class ON_Object;
class ON_UserData;
class ON_Xform;
class ON_SpaceMorph;

namespace ON {
enum object_type : unsigned int {
  unknown_object_type = 0,
  point_object = 1,
  pointset_object = 2,
  curve_object = 4,
  surface_object = 8,
  brep_object = 0x10,
  mesh_object = 0x20,
  layer_object = 0x40,
  material_object = 0x80,
  light_object = 0x100,
  annotation_object = 0x200,
  userdata_object = 0x400,
  instance_definition = 0x800,
  instance_reference = 0x1000,
  text_dot = 0x2000,
  grip_object = 0x4000,
  detail_object = 0x8000,
  hatch_object = 0x10000,
  morph_control_object = 0x20000,
  subd_object = 0x40000,
  cage_object = 0x200000,
  phantom_object = 0x400000,
  clipplane_object = 0x800000,
  extrusion_object = 0x40000000,
  any_object = 0xFFFFFFFF
};
enum class archive_mode : unsigned int { unset_archive_mode = 0, read = 1, write = 2, readwrite = 3, read3dm = 4, write3dm = 5 };
enum class object_mode : unsigned char { normal_object = 0, hidden_object = 1, locked_object = 2 };
// The meshes an object keeps for drawing (render) and for measuring (analysis).
enum mesh_type : unsigned int { default_mesh = 0, render_mesh = 1, analysis_mesh = 2, preview_mesh = 3, any_mesh = 4 };
}  // namespace ON

// One per registered class. Registration happens when the static id is
// constructed (at library load) and is undone when it is destroyed, so a
// plug-in library that is unloaded takes its classes with it.
class ON_ClassId {
 public:
  using CreateFunc = ON_Object* (*)();
  ON_ClassId(const char* class_name, const char* base_class_name, CreateFunc create, const char* uuid_text);
  ~ON_ClassId();
  ON_ClassId(const ON_ClassId&) = delete;
  ON_ClassId& operator=(const ON_ClassId&) = delete;

  static const ON_ClassId* ClassId(const char* class_name);
  static const ON_ClassId* ClassId(const ON_UUID& uuid);

  const char* ClassName() const { return m_class_name; }
  const char* BaseClassName() const { return m_base_class_name; }
  const ON_ClassId* BaseClass() const;
  const ON_UUID& Uuid() const { return m_uuid; }
  ON_Object* Create() const { return m_create ? m_create() : nullptr; }
  bool IsDerivedFrom(const ON_ClassId* potential_parent) const;

 private:
  const char* m_class_name;
  const char* m_base_class_name;
  CreateFunc m_create;
  ON_UUID m_uuid;
};

// In the class body: declares the class id, Cast and the virtual ClassId/Duplicate.
// Written with a trailing semicolon, which the final declaration takes.
#define ON_OBJECT_DECLARE(cls)                                   \
 public:                                                         \
  static const ON_ClassId m_##cls##_class_rtti;                  \
  static cls* Cast(ON_Object* p);                                \
  static const cls* Cast(const ON_Object* p);                    \
  const ON_ClassId* ClassId() const override;                    \
  ON_Object* DuplicateObject() const override;                   \
  cls* Duplicate() const;                                        \
                                                                 \
 private:                                                        \
  static_assert(true, #cls)

// In one source file. The class must be default-constructible and copyable.
#define ON_OBJECT_IMPLEMENT(cls, basecls, uuid_text)                                                        \
  static ON_Object* Create_##cls() { return new cls(); }                                                    \
  const ON_ClassId cls::m_##cls##_class_rtti(#cls, #basecls, Create_##cls, uuid_text);                      \
  cls* cls::Cast(ON_Object* p) { return (p && p->IsKindOf(&cls::m_##cls##_class_rtti)) ? static_cast<cls*>(p) : nullptr; } \
  const cls* cls::Cast(const ON_Object* p) { return (p && p->IsKindOf(&cls::m_##cls##_class_rtti)) ? static_cast<const cls*>(p) : nullptr; } \
  const ON_ClassId* cls::ClassId() const { return &cls::m_##cls##_class_rtti; }                             \
  ON_Object* cls::DuplicateObject() const { return new cls(*this); }                                         \
  cls* cls::Duplicate() const { return static_cast<cls*>(DuplicateObject()); }

class ON_Object {
 public:
  ON_Object() = default;
  // Copies duplicate the user data whose copy count is above 0, and the user strings.
  ON_Object(const ON_Object& src);
  ON_Object& operator=(const ON_Object& src);
  virtual ~ON_Object();

  static const ON_ClassId m_ON_Object_class_rtti;
  virtual const ON_ClassId* ClassId() const;
  virtual ON_Object* DuplicateObject() const;
  bool IsKindOf(const ON_ClassId* pClassId) const;

  virtual bool IsValid() const { return true; }
  virtual ON::object_type ObjectType() const { return ON::unknown_object_type; }
  // Serialization of the object's own data (not its user data; the archive's
  // WriteObject/ReadObject carry the class id and the user data around it).
  virtual bool Write(ON_BinaryArchive& archive) const;
  virtual bool Read(ON_BinaryArchive& archive);
  virtual void DestroyRuntimeCache(bool bDelete = true) {}

  // ---- user data: owned by this object, kept in attach order ----
  bool AttachUserData(ON_UserData* pUserData);  // takes ownership; false when its id is nil or already attached
  bool DetachUserData(ON_UserData* pUserData);  // gives ownership back to the caller
  ON_UserData* GetUserData(const ON_UUID& userdata_uuid) const;
  ON_UserData* FirstUserData() const;
  int UserDataCount() const { return (int)m_userdata.size(); }
  ON_UserData* UserDataAt(int i) const;
  void PurgeUserData();
  void CopyUserData(const ON_Object& source);  // appends copies of copyable items this object lacks
  void TransformUserData(const ON_Xform& xform);

  // ---- user strings (key -> value, keys compared case-sensitively) ----
  bool SetUserString(const wchar_t* key, const wchar_t* value);  // null or empty value deletes the key
  bool GetUserString(const wchar_t* key, ON_wString& value) const;
  int UserStringCount() const { return m_user_strings.Count(); }
  // In key order.
  std::vector<std::pair<ON_wString, ON_wString>> GetUserStrings() const;
  bool DeleteUserString(const wchar_t* key) { return SetUserString(key, nullptr); }
  void DeleteAllUserStrings() { m_user_strings.Clear(); }

 private:
  std::vector<std::unique_ptr<ON_UserData>> m_userdata;
  // Empty while the object has no strings, which is most objects: an object
  // (each face of a B-rep among them) then carries one null pointer. Found by
  // the caller's key text as it is (no key string is built). Copies of an
  // object share one block of strings until one of them changes its strings.
  ON_UserStringStore m_user_strings;
  friend class ON_BinaryArchive;
};

// Data a plug-in hangs on an object. Subclasses set m_userdata_uuid (their
// kind) and m_application_uuid (the plug-in), and override Archive, Write,
// Read and GetDescription as needed.
class ON_UserData : public ON_Object {
  ON_OBJECT_DECLARE(ON_UserData);

 public:
  ON_UserData();
  ON_UserData(const ON_UserData& src);
  ON_UserData& operator=(const ON_UserData& src);
  ~ON_UserData() override = default;

  ON::object_type ObjectType() const override { return ON::userdata_object; }
  // True when the data is saved with its owner (default false).
  virtual bool Archive() const { return false; }
  // Called when the owner is transformed; the default accumulates into m_userdata_xform.
  virtual bool Transform(const ON_Xform& xform);
  virtual bool GetDescription(ON_wString& description);
  ON_Object* Owner() const { return m_owner; }

  ON_UUID m_userdata_uuid = ON_nil_uuid;
  ON_UUID m_application_uuid = ON_nil_uuid;
  // 0: not copied with its owner; > 0: copied, and the copy's count is one more.
  unsigned int m_userdata_copycount = 0;
  double m_userdata_xform[4][4];

 private:
  ON_Object* m_owner = nullptr;
  friend class ON_Object;
};

// What every document object carries besides its geometry.
class ON_3dmObjectAttributes : public ON_Object {
  ON_OBJECT_DECLARE(ON_3dmObjectAttributes);

 public:
  ON_3dmObjectAttributes() = default;
  bool Write(ON_BinaryArchive& archive) const override;
  bool Read(ON_BinaryArchive& archive) override;
  void Default() { *this = ON_3dmObjectAttributes(); }

  ON_UUID m_uuid = ON_nil_uuid;
  ON_wString m_name;
  int m_layer_index = 0;
  ON_Color m_color = ON_Color(0);
  bool m_visible = true;
  ON::object_mode m_mode = ON::object_mode::normal_object;
  // Interior iso-curves per surface direction in wireframe pictures (default
  // 1). Kept in memory only: the host's files do not store it.
  int m_wire_density = 1;

  // The object's own render mesh parameters; null when it has none. Kept in
  // memory only, like the wire density.
  const ON_MeshParameters* CustomRenderMeshParameters() const { return m_custom_render_mesh.get(); }
  void SetCustomRenderMeshParameters(const ON_MeshParameters& mp);
  void DeleteCustomRenderMeshParameters() { m_custom_render_mesh.reset(); }

  int GroupCount() const { return (int)m_group.size(); }
  const int* GroupList() const { return m_group.empty() ? nullptr : m_group.data(); }
  const std::vector<int>& Groups() const { return m_group; }
  // Keeps the list sorted and without duplicates; negative indices are ignored.
  void AddToGroup(int group_index);
  void RemoveFromGroup(int group_index);
  void RemoveFromAllGroups() { m_group.clear(); }
  // The highest group index the object belongs to, -1 when it is in no group.
  int TopGroup() const { return m_group.empty() ? -1 : m_group.back(); }
  bool IsInGroup(int group_index) const;
  bool IsInGroups(int group_count, const int* group_list) const;

  ON::object_mode Mode() const { return m_mode; }
  void SetMode(ON::object_mode m) { m_mode = m; }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool b) { m_visible = b; }

 private:
  std::vector<int> m_group;
  std::shared_ptr<const ON_MeshParameters> m_custom_render_mesh;
};

// Geometry: an object with a bounding box that can be transformed.
class ON_Geometry : public ON_Object {
 public:
  ON_Geometry() = default;
  static const ON_ClassId m_ON_Geometry_class_rtti;
  const ON_ClassId* ClassId() const override;
  static ON_Geometry* Cast(ON_Object* p);
  static const ON_Geometry* Cast(const ON_Object* p);

  virtual int Dimension() const { return 3; }
  virtual ON_BoundingBox BoundingBox() const;
  virtual bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const;
  // Geometry classes override this and call ON_Geometry::Transform so user data follows.
  virtual bool Transform(const ON_Xform& xform);
  // Moves the geometry's points (control points, vertices) through the
  // morph, keeping its structure; false for kinds that cannot be morphed.
  virtual bool Morph(const ON_SpaceMorph& morph);
  bool Translate(const ON_3dVector& delta);
  bool Rotate(double angle_radians, const ON_3dVector& axis, const ON_3dPoint& center);
  bool Scale(double scale_factor);
  ON_Geometry* DuplicateGeometry() const { return Cast(DuplicateObject()); }
  // The box of the geometry, of a transformed copy when xform is given
  // (the object itself is not changed), grown into tight_bbox when bGrowBox
  // and that box is valid. False when the result is not a valid box.
  bool GetTightBoundingBox(ON_BoundingBox& tight_bbox, bool bGrowBox = false, const ON_Xform* xform = nullptr) const;

 protected:
  // GetBBox for geometry that knows its own box: copies it out, grown by the
  // given box when bGrowBox and that box is valid; false for an empty result.
  static bool GetBBoxFromBox(const ON_BoundingBox& own, double* boxmin, double* boxmax, bool bGrowBox);
};
