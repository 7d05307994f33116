#pragma once
// Block (instance) definitions and their placed instances. A definition
// holds copies of its geometry in its own coordinates; an instance object's
// geometry is an ON_InstanceRef naming the definition with the placement
// transform, and its box is the definition's box in that placement.
#include <memory>
#include <vector>
#include "opennurbs.h"
#include "rh_object.h"

class CRhinoDoc;

class CRhinoInstanceDefinition {
 public:
  const ON_wString& Name() const { return m_name; }
  ON_UUID Id() const { return m_id; }
  int Index() const { return m_index; }
  bool IsDeleted() const { return m_deleted; }
  int ObjectCount() const { return (int)m_geometry.size(); }
  const ON_Geometry* Geometry(int index) const;
  // The union of its geometry's boxes.
  ON_BoundingBox BoundingBox() const;

 private:
  friend class CRhinoInstanceDefinitionTable;
  friend struct CRhinoDocImpl;
  ON_wString m_name;
  ON_UUID m_id = ON_nil_uuid;
  int m_index = -1;
  bool m_deleted = false;
  std::vector<std::shared_ptr<const ON_Geometry>> m_geometry;
};

class CRhinoInstanceDefinitionTable {
 public:
  int InstanceDefinitionCount() const { return (int)m_definitions.size(); }
  // An empty definition for an index out of range.
  const CRhinoInstanceDefinition& operator[](int index) const;
  // Adds a definition holding copies of the geometry (a nil id gets a fresh
  // one); the index, or -1 for an empty or used name, a used id, no geometry,
  // geometry that is not valid, or an instance of a definition the table does
  // not hold (a nested block names one that exists already, so blocks cannot
  // contain themselves).
  int AddInstanceDefinition(const wchar_t* name, const std::vector<const ON_Geometry*>& geometry,
                            const ON_UUID& id = ON_nil_uuid);
  // The same, taking the geometry as it is (a reader's objects keep their
  // user data exactly as read; a copy would count one more copy of it).
  int AddInstanceDefinition(const wchar_t* name, std::vector<std::unique_ptr<ON_Geometry>> geometry,
                            const ON_UUID& id = ON_nil_uuid);
  // Case-insensitive name, or the id; -1 when not found.
  int FindInstanceDefinition(const wchar_t* name) const;
  int FindInstanceDefinition(const ON_UUID& id) const;

 private:
  friend class CRhinoDoc;
  friend struct CRhinoDocImpl;
  CRhinoDoc* m_doc = nullptr;
  std::vector<CRhinoInstanceDefinition> m_definitions;
};

// One piece of an exploded instance: a copy of a definition's object, in no
// document and in definition coordinates, and the transform that places it
// in the world.
struct CRhinoInstanceObjectPiece {
  std::shared_ptr<const CRhinoObject> m_object;
  ON_Xform m_xform = ON_Xform::IdentityTransformation;
};

namespace vorlane::host {
// The tight box of a definition's pieces placed by xform, nested blocks
// opened (at most CRhinoInstanceObject::kMaxNestedInstanceDepth levels);
// invalid when the document has no such definition.
ON_BoundingBox PlacedDefinitionBox(const CRhinoDoc& doc, const ON_UUID& definition_id, const ON_Xform& xform);
// Sets the box a reference stores to the box of its placed definition: the
// box it carries through a transform is turned by its corners and grows at
// every turn. The document calls it for each reference it adds or replaces,
// so the stored box is a function of the placement alone. Other geometry
// and a reference without a definition here are left as they are.
void FitInstanceBox(const CRhinoDoc& doc, ON_Geometry& geometry);
}  // namespace vorlane::host

class CRhinoInstanceObject : public CRhinoObject {
 public:
  CRhinoInstanceObject(ON_InstanceRef* reference, const ON_3dmObjectAttributes& a) : CRhinoObject(reference, a) {}
  const ON_InstanceRef& InstanceRef() const { return *static_cast<const ON_InstanceRef*>(Geometry()); }
  static const CRhinoInstanceObject* Cast(const CRhinoObject* object) { return dynamic_cast<const CRhinoInstanceObject*>(object); }
  // Definition coordinates to world coordinates.
  ON_Xform InstanceXform() const { return InstanceRef().m_xform; }
  // The definition in the object's document; null when it has none.
  const CRhinoInstanceDefinition* InstanceDefinition() const;
  // Appends the pieces of the definition in its order. With
  // bExplodeNestedInstances a nested block is replaced by its own pieces,
  // their transforms composed with its placement (at most
  // kMaxNestedInstanceDepth levels deep); without it a nested block is one
  // piece. False, with nothing appended, when the instance has no definition.
  static constexpr int kMaxNestedInstanceDepth = 16;
  bool Explode(std::vector<CRhinoInstanceObjectPiece>& pieces, bool bExplodeNestedInstances) const;
  const wchar_t* ShortDescription(bool bPlural) const override { return bPlural ? L"block instances" : L"block instance"; }
  // The box of the definition's pieces in the present placement, as the
  // host measures an instance: the reference's own box is carried through
  // every transform by its corners, so it grows with each turn and would make
  // the box depend on the moves behind a placement. Invalid when the
  // definition is missing.
  ON_BoundingBox PlacedBoundingBox() const;

 private:
  mutable ON_Xform m_boxXform = ON_Xform::Unset;
  mutable ON_BoundingBox m_placedBox;
};
