/*
 * Puts a copy of a source object on a bake layer, where its geometry can later be swapped for a
 * mesh under the same id. The layer functions supply the index that DuplicateForBake writes into
 * the copy's attributes. BakeBudgetRefusal is plain arithmetic that touches no document, so it can
 * run before any copy exists. LiveDeformPreviewBakeScope holds a manager setting on for its
 * lifetime.
 */
#include "deform_commands/BakeCopies.h"

#include <memory>

#include "animation/AnimationManager.h"
#include "deform_commands/HistoryBakeShared.h"
#include "rhinoSdk.h"

namespace {

int EnsureTopLevelBakeLayer(CRhinoDoc& doc, const wchar_t* name, const ON_Color& color) {
  // -1 is the value asked for when no layer matches, so index 0 counts as found. A layer found
  // here is returned untouched, colour included.
  const int found = doc.m_layer_table.FindLayerFromName(name, true, -1);
  if (found >= 0) return found;
  ON_Layer layer;
  layer.m_name = name;
  layer.m_color = color;
  layer.m_visible = true;
  return doc.m_layer_table.AddLayer(layer);
}

}  // namespace

ON_wString BakedCopyName(const CRhinoObject& source, const wchar_t* fallback) {
  ON_wString name = source.Attributes().m_name;
  // A source named "Arm" gives "Arm_baked"; the fallback counts only when name and description are
  // both empty, and a null one leaves just "_baked".
  if (name.IsEmpty()) name = source.ShortDescription(false);
  if (name.IsEmpty()) name = fallback ? fallback : L"";
  name += L"_baked";
  return name;
}

int EnsureMorphBakeLayer(CRhinoDoc& doc) {
  return EnsureTopLevelBakeLayer(doc, kMorphBakeLayerName, ON_Color(200, 180, 200));
}

int EnsureHistoryBakeLayer(CRhinoDoc& doc) {
  return EnsureTopLevelBakeLayer(doc, kHistoryBakeLayerName, ON_Color(200, 200, 120));
}

const CRhinoObject* DuplicateForBake(CRhinoDoc& doc, const CRhinoObject& source, int layerIndex,
                                     const wchar_t* sourceIdKey, const wchar_t* fallback) {
  const ON_Geometry* geometry = source.Geometry();
  if (!geometry) return nullptr;
  std::unique_ptr<ON_Geometry> copy(geometry->DuplicateGeometry());
  if (!copy) return nullptr;

  ON_3dmObjectAttributes attributes = source.Attributes();
  attributes.m_uuid = ON_nil_uuid;  // the document gives a fresh id
  attributes.m_layer_index = layerIndex;
  attributes.m_name = BakedCopyName(source, fallback);
  attributes.SetUserString(sourceIdKey, ON_UuidToString(source.Id()).Array());

  if (const ON_Brep* brep = ON_Brep::Cast(copy.get())) return doc.AddBrepObject(*brep, &attributes);
  // Must come before the ON_Surface test: ON_Extrusion derives from ON_Surface, so the later cast
  // would also match and the copy would not be added as an extrusion.
  if (const ON_Extrusion* extrusion = ON_Extrusion::Cast(copy.get()))
    return doc.AddExtrusionObject(*extrusion, &attributes);
  if (const ON_Surface* surface = ON_Surface::Cast(copy.get())) return doc.AddSurfaceObject(*surface, &attributes);
  if (const ON_Curve* curve = ON_Curve::Cast(copy.get())) return doc.AddCurveObject(*curve, &attributes);
  if (const ON_Mesh* mesh = ON_Mesh::Cast(copy.get())) return doc.AddMeshObject(*mesh, &attributes);
  if (ON_SubD::Cast(copy.get())) {
    // The other branches pass a reference and let the unique_ptr free the duplicate; here
    // release() gives up that ownership.
    CRhinoObject* object = CRhinoObject::CreateForGeometry(copy.release(), attributes);
    if (!object) return nullptr;
    const ON_UUID id = object->Id();
    if (!doc.AddObject(object)) return nullptr;  // the document destroyed it
    return doc.LookupObject(id);
  }
  return nullptr;
}

bool ReplaceObjectMesh(CRhinoDoc& doc, const ON_UUID& objectId, const ON_Mesh& mesh) {
  // The copy of a locked captive is locked too; it is still the bake's to replace.
  return doc.ReplaceObject(CRhinoObjRef(objectId), mesh, true);
}

ON_wString BakeBudgetRefusal(std::int64_t sampleCount, std::int64_t sourceCount, std::int64_t vertexCount) {
  ON_wString line;
  // Multiplied as doubles so that large counts cannot overflow std::int64_t. A source count of
  // zero or less counts as one.
  const double samples = static_cast<double>(sampleCount) * static_cast<double>(sourceCount > 0 ? sourceCount : 1);
  const double sampleLimit = static_cast<double>(kMaxBakeSampleCount);
  if (static_cast<double>(sampleCount) > sampleLimit || samples > sampleLimit) {
    line.Format(
        L"[TMN] Bake refused: %.0f samples exceed the limit of %d; shorten the range or lower the frame rate.\n",
        samples, static_cast<int>(kMaxBakeSampleCount));
    return line;
  }
  // vertexCount is already the total over the sources, so sourceCount is left out. Exactly
  // 67108864 offsets still pass.
  const double offsets = static_cast<double>(sampleCount) * static_cast<double>(vertexCount);
  if (offsets > static_cast<double>(kBakeOffsetLimit)) {
    line.Format(L"[TMN] Bake refused: %.0f vertex offsets exceed the limit of %d; bake fewer or lighter targets.\n",
                offsets, static_cast<int>(kBakeOffsetLimit));
  }
  return line;
}

LiveDeformPreviewBakeScope::LiveDeformPreviewBakeScope(AnimationManager* manager, CRhinoDoc* doc) : m_manager(manager) {
  // Returning here leaves m_switchedOn false, so a scope nested in another does not switch the
  // preview off early.
  if (!m_manager || m_manager->IsLiveDeformPreviewEnabled()) return;
  if (doc) {
    // Edited captives go back to their base shapes, so the previews start from them.
    m_manager->BeginManualMorphEvaluation();
    m_manager->RestoreAllStoredGeometry(*doc);
    // Cleared after the restore and before the preview goes on, so that previews cached from the
    // edited shapes are not reused.
    m_manager->ClearLiveDeformPreviewCache();
    m_manager->EndManualMorphEvaluation();
  }
  m_manager->SetLiveDeformPreviewEnabled(true);
  m_switchedOn = true;
}

LiveDeformPreviewBakeScope::~LiveDeformPreviewBakeScope() {
  // The manager is borrowed and must outlive the scope.
  if (m_switchedOn) m_manager->SetLiveDeformPreviewEnabled(false);
}
