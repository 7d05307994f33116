// Block definitions and instance objects.
#include "rh_instance.h"

#include "rh_doc.h"
#include "rh_internal.h"

namespace {

// Adding a definition is undone by taking it off the end of the table.
struct DefinitionAddStep : CRhinoUndoStep {
  // The copy lets a redo put the definition back after an undo has taken it out of the table.
  // Copying is cheap: the geometry is held by shared pointers to const objects, so the step and
  // the table share it.
  int index;
  CRhinoInstanceDefinition definition;
  DefinitionAddStep(int i, const CRhinoInstanceDefinition& d) : index(i), definition(d) {}
  // Undo makes the definition absent and redo makes it present again, hence the negated flag.
  void Apply(CRhinoDoc& doc, bool bUndo) override { CRhinoDocImpl::SetDefinitionPresent(doc, index, definition, !bUndo); }
};

// Appends the pieces of one definition placed by xform; nested blocks of the
// same document are opened while depth allows.
void AppendDefinitionPieces(const CRhinoDoc& doc, const CRhinoInstanceDefinition& definition, const ON_Xform& xform,
                            bool nested, int depth, std::vector<CRhinoInstanceObjectPiece>& pieces) {
  for (int i = 0; i < definition.ObjectCount(); ++i) {
    const ON_Geometry* g = definition.Geometry(i);
    if (!g) continue;
    const ON_InstanceRef* ref = ON_InstanceRef::Cast(g);
    // A reference found at the depth limit is not opened but falls through and becomes one piece,
    // as it does when nested is false.
    if (ref && nested && depth < CRhinoInstanceObject::kMaxNestedInstanceDepth) {
      const CRhinoInstanceDefinitionTable& table = doc.InstanceDefinitionTable();
      const int index = table.FindInstanceDefinition(ref->m_instance_definition_uuid);
      // The nested placement acts first, then the outer one. With a nested block moved 2 along x
      // inside a block moved 10, a point at x = 1 goes to 3 and then to 13. A reference whose
      // definition is not found adds no piece.
      if (index >= 0) AppendDefinitionPieces(doc, table[index], xform * ref->m_xform, nested, depth + 1, pieces);
      continue;
    }
    ON_3dmObjectAttributes attributes;
    // A definition stores geometry without attributes, so each piece starts from default
    // attributes and gets a fresh id.
    attributes.m_uuid = ON_CreateUuid();
    CRhinoInstanceObjectPiece piece;
    piece.m_object.reset(CRhinoObject::CreateForGeometry(g->DuplicateGeometry(), attributes));
    // The geometry stays untransformed. For a reference kept as one piece this is only the outer
    // placement; its own transform is still inside the geometry.
    piece.m_xform = xform;
    pieces.push_back(std::move(piece));
  }
}

// Walks nested definitions as AppendDefinitionPieces does, but always opens them and makes no
// copies. The box only grows, so one box gathers the pieces of every level; a definition that is
// not found leaves it unchanged.
void GrowByPlacedDefinition(const CRhinoDoc& doc, const ON_UUID& definition_id, const ON_Xform& xform, int depth,
                            ON_BoundingBox& box) {
  const CRhinoInstanceDefinitionTable& table = doc.InstanceDefinitionTable();
  const int index = table.FindInstanceDefinition(definition_id);
  if (index < 0) return;
  const CRhinoInstanceDefinition& definition = table[index];
  for (int i = 0; i < definition.ObjectCount(); ++i) {
    const ON_Geometry* g = definition.Geometry(i);
    if (!g) continue;
    const ON_InstanceRef* ref = ON_InstanceRef::Cast(g);
    if (ref && depth < CRhinoInstanceObject::kMaxNestedInstanceDepth)
      GrowByPlacedDefinition(doc, ref->m_instance_definition_uuid, xform * ref->m_xform, depth + 1, box);
    else
      g->GetTightBoundingBox(box, true, &xform);
  }
}

}  // namespace

ON_BoundingBox vorlane::host::PlacedDefinitionBox(const CRhinoDoc& doc, const ON_UUID& definition_id,
                                                  const ON_Xform& xform) {
  ON_BoundingBox box;
  // Depth starts at 1, as in Explode, so the box and the exploded pieces stop opening blocks at
  // the same level.
  GrowByPlacedDefinition(doc, definition_id, xform, 1, box);
  return box;
}

void vorlane::host::FitInstanceBox(const CRhinoDoc& doc, ON_Geometry& geometry) {
  ON_InstanceRef* reference = ON_InstanceRef::Cast(&geometry);
  if (!reference) return;
  const ON_BoundingBox box = PlacedDefinitionBox(doc, reference->m_instance_definition_uuid, reference->m_xform);
  // An invalid result means nothing could be measured, so the reference keeps the box it had.
  if (box.IsValid()) reference->m_bbox = box;
}

const ON_Geometry* CRhinoInstanceDefinition::Geometry(int index) const {
  return index >= 0 && index < ObjectCount() ? m_geometry[(size_t)index].get() : nullptr;
}

ON_BoundingBox CRhinoInstanceDefinition::BoundingBox() const {
  ON_BoundingBox box;
  for (const auto& g : m_geometry) {
    const ON_BoundingBox b = g->BoundingBox();
    if (!b.IsValid()) continue;
    // The first valid box replaces the empty one; later ones are merged into it.
    if (box.IsValid())
      box.Union(b);
    else
      box = b;
  }
  return box;
}

const CRhinoInstanceDefinition& CRhinoInstanceDefinitionTable::operator[](int index) const {
  // One shared empty definition, with index -1 and no objects, gives the returned reference
  // something to refer to for a bad index.
  static const CRhinoInstanceDefinition none;
  return index >= 0 && index < InstanceDefinitionCount() ? m_definitions[(size_t)index] : none;
}

int CRhinoInstanceDefinitionTable::AddInstanceDefinition(const wchar_t* name,
                                                         const std::vector<const ON_Geometry*>& geometry,
                                                         const ON_UUID& id) {
  std::vector<std::unique_ptr<ON_Geometry>> copies;
  for (const ON_Geometry* g : geometry) {
    if (!g) return -1;
    copies.emplace_back(g->DuplicateGeometry());
  }
  return AddInstanceDefinition(name, std::move(copies), id);
}

int CRhinoInstanceDefinitionTable::AddInstanceDefinition(const wchar_t* name,
                                                         std::vector<std::unique_ptr<ON_Geometry>> geometry,
                                                         const ON_UUID& id) {
  // Every check comes before the push_back below, so a refused call leaves the table unchanged.
  // The geometry is passed by value, so a refusal destroys whatever was moved in.
  if (!name || !*name || FindInstanceDefinition(name) >= 0 || geometry.empty()) return -1;
  if (!ON_UuidIsNil(id) && FindInstanceDefinition(id) >= 0) return -1;
  CRhinoInstanceDefinition definition;
  definition.m_name = name;
  definition.m_id = ON_UuidIsNil(id) ? ON_CreateUuid() : id;
  // The new entry goes at the end, so its index is the count before the append: 3 when the table
  // holds three.
  definition.m_index = InstanceDefinitionCount();
  for (std::unique_ptr<ON_Geometry>& g : geometry) {
    if (!g || !g->IsValid()) return -1;
    // The new definition is not in the table yet, so a reference to its own id is refused here
    // too.
    if (const ON_InstanceRef* nested = ON_InstanceRef::Cast(g.get());
        nested && FindInstanceDefinition(nested->m_instance_definition_uuid) < 0)
      return -1;
    definition.m_geometry.emplace_back(std::move(g));
  }
  if (!definition.BoundingBox().IsValid()) return -1;
  m_definitions.push_back(definition);
  // A table without a document has no undo record to write to and no modified state to set.
  if (m_doc) {
    CRhinoDocImpl::SetModified(*m_doc);
    CRhinoDocImpl::Record(*m_doc, std::make_unique<DefinitionAddStep>(definition.m_index, definition));
  }
  return definition.m_index;
}

int CRhinoInstanceDefinitionTable::FindInstanceDefinition(const wchar_t* name) const {
  if (!name) return -1;
  for (const CRhinoInstanceDefinition& d : m_definitions)
    if (!d.m_deleted && d.m_name.CompareNoCase(name) == 0) return d.m_index;
  return -1;
}

int CRhinoInstanceDefinitionTable::FindInstanceDefinition(const ON_UUID& id) const {
  if (ON_UuidIsNil(id)) return -1;
  // Entries marked deleted are skipped, so their names and ids can be used again.
  for (const CRhinoInstanceDefinition& d : m_definitions)
    if (!d.m_deleted && d.m_id == id) return d.m_index;
  return -1;
}

const CRhinoInstanceDefinition* CRhinoInstanceObject::InstanceDefinition() const {
  CRhinoDoc* doc = Document();
  if (!doc) return nullptr;
  const int index = doc->InstanceDefinitionTable().FindInstanceDefinition(InstanceRef().m_instance_definition_uuid);
  // The pointer leads into the table's vector, so it must not be kept across the adding of a
  // definition, which may move the entries.
  return index >= 0 ? &doc->InstanceDefinitionTable()[index] : nullptr;
}

bool CRhinoInstanceObject::Explode(std::vector<CRhinoInstanceObjectPiece>& pieces, bool bExplodeNestedInstances) const {
  const CRhinoInstanceDefinition* definition = InstanceDefinition();
  if (!definition || definition->IsDeleted()) return false;
  AppendDefinitionPieces(*Document(), *definition, InstanceXform(), bExplodeNestedInstances, 1, pieces);
  return true;
}

ON_BoundingBox CRhinoInstanceObject::PlacedBoundingBox() const {
  const ON_Xform placement = InstanceXform();
  // A replaced or transformed object is a new object, and definitions do not
  // change in place: the placement alone says whether the box is current.
  if (m_placedBox.IsValid() && placement == m_boxXform) return m_placedBox;
  const ON_BoundingBox box =
      Document() ? vorlane::host::PlacedDefinitionBox(*Document(), InstanceRef().m_instance_definition_uuid, placement)
                 : ON_BoundingBox();
  // An invalid box is stored too, but the validity test above makes the next call measure again,
  // so a definition that appears later is picked up.
  m_placedBox = box;
  m_boxXform = placement;
  return box;
}
