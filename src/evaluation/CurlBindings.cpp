/*
 * Deforms the objects bound to curl controllers and previews that deformation while a controller
 * is edited. The document is scanned into two maps, target to ordered controller stack and
 * controller to set of targets, which are rebuilt on demand when marked dirty or when another
 * document is in use. Applying a controller visits its targets; each one takes a copy of its
 * stored undeformed geometry, runs the stack's morphs over it and replaces the document object, so
 * repeated runs start from the same shape. The edit functions run the same stacks over a mesh per
 * target, cached by edit generation, and do not replace the document's geometry.
 */
#include "evaluation/CurlBindings.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/MorphBindings.h"
#include "deform/Curl1SpaceMorph.h"
#include "deform/CurlStorage.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "rhinoSdk.h"

using Tamsorin::Curl1::Curl1SpaceMorph;

namespace {

const CRhinoObject* LiveObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

bool HasMesh(const ON_Mesh& m) { return m.VertexCount() > 0 && m.FaceCount() > 0; }

// The target's undeformed geometry in the form it is curled from. An
// extrusion cannot follow a space morph itself: it is curled as its B-rep
// form, as the host's own deformers turn extrusions into polysurfaces, and
// becomes the extrusion again when nothing curls it.
bool CaptureOriginal(const CRhinoObject& object, StoredGeometry& out) {
  // Everything is gathered in a local record and copied to `out` at the end, so a failure leaves
  // `out` untouched. The stored geometry is a copy of the object's own, because the document
  // object is replaced once it is curled.
  const ON_Geometry* g = object.Geometry();
  if (!g) return false;
  StoredGeometry s;
  if (const ON_Extrusion* extrusion = ON_Extrusion::Cast(g)) {
    // BrepForm hands back a newly allocated B-rep that the caller owns; the shared_ptr takes it
    // over. The extrusion is kept beside it so that DeformCurlTarget can restore it.
    std::shared_ptr<ON_Brep> brep(extrusion->BrepForm());
    if (!brep || !brep->IsValid()) return false;
    s.kind = StoredGeometry::Brep;
    s.brep = brep;
    s.extrusion = std::make_shared<ON_Extrusion>(*extrusion);
  } else if (const ON_Curve* curve = ON_Curve::Cast(g)) {
    auto nurbs = std::make_shared<ON_NurbsCurve>();
    if (!curve->GetNurbForm(*nurbs) || !nurbs->IsValid()) return false;
    s.kind = StoredGeometry::Curve;
    s.curve = nurbs;
  } else if (const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(g)) {
    if (!surface->IsValid()) return false;
    s.kind = StoredGeometry::Surface;
    s.surface = std::make_shared<ON_NurbsSurface>(*surface);
  } else if (const ON_Brep* brep = ON_Brep::Cast(g)) {
    if (!brep->IsValid()) return false;
    s.kind = StoredGeometry::Brep;
    s.brep = std::make_shared<ON_Brep>(*brep);
  } else if (const ON_SubD* subd = ON_SubD::Cast(g)) {
    if (!subd->IsValid()) return false;
    s.kind = StoredGeometry::SubD;
    s.subd = std::make_shared<ON_SubD>(*subd);
  } else if (const ON_Mesh* mesh = ON_Mesh::Cast(g)) {
    auto copy = std::make_shared<ON_Mesh>(*mesh);
    copy->Compact();
    if (!HasMesh(*copy)) return false;
    s.kind = StoredGeometry::Mesh;
    s.mesh = copy;
  } else {
    return false;
  }
  out = s;
  return true;
}

// The mesh a target shows: its own mesh, its B-rep's (a surface's) render
// mesh, or a SubD's control net.
bool BuildDisplayMesh(const ON_Geometry* g, ON_Mesh& out) {
  if (!g) return false;
  if (const ON_Mesh* mesh = ON_Mesh::Cast(g)) {
    out = *mesh;
  } else if (const ON_Brep* brep = ON_Brep::Cast(g)) {
    if (!brep->CreateRenderMesh(out, ON_MeshParameters())) return false;
  } else if (const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(g)) {
    ON_Brep single;
    // A lone surface is wrapped in a one-face B-rep, because the render mesh is made through the
    // B-rep.
    single.m_F.push_back(*surface);
    if (!single.CreateRenderMesh(out, ON_MeshParameters())) return false;
  } else if (const ON_SubD* subd = ON_SubD::Cast(g)) {
    if (!subd->GetControlNetMesh(out)) return false;
  } else {
    return false;
  }
  out.Compact();
  return HasMesh(out);
}

const StoredGeometry* EnsureOriginal(AnimationManager& manager, const CRhinoObject& target) {
  // The first call for a target must come before it is curled, since whatever the document then
  // shows becomes its original. The result points into the manager's store and is not a copy.
  const ON_UUID id = target.Id();
  // An extrusion in the document is not curled (a curled one is a B-rep): it
  // is the original itself, also where the record read from a file kept only
  // its B-rep form.
  if (const auto it = manager.Originals().Geometry().find(id); it != manager.Originals().Geometry().end())
    if (it->second.extrusion || !ON_Extrusion::Cast(target.Geometry())) return &it->second;
  StoredGeometry captured;
  if (!CaptureOriginal(target, captured)) return nullptr;
  ON_Mesh display;
  // A missing display mesh is not a failure: a curve has none and can still be curled, it only
  // gets no edit preview from here.
  if (BuildDisplayMesh(target.Geometry(), display)) manager.Originals().DisplayMeshes()[id] = display;
  manager.Originals().Set(id, captured);
  return &manager.Originals().Geometry().at(id);
}

// The stack's order is kept, because the morphs run one after another and a different order gives
// a different shape. Entries that are nil, the target itself, deleted, no longer controllers or
// without readable parameters are skipped, so an empty result means the target goes back to its
// original.
std::vector<Curl1SpaceMorph> StackDeformers(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId) {
  std::vector<Curl1SpaceMorph> morphs;
  const auto it = manager.Curl().targetStacks.find(targetId);
  if (it == manager.Curl().targetStacks.end()) return morphs;
  for (const ON_UUID& id : it->second) {
    if (ON_UuidIsNil(id) || ON_UuidCompare(id, targetId) == 0) continue;
    const CRhinoObject* controller = LiveObject(doc, id);
    CurlParams params;
    if (!controller || !IsCurlController(controller) || !ReadCurlParamsFromObject(controller, params)) continue;
    morphs.emplace_back(params);
  }
  return morphs;
}

std::unique_ptr<ON_Geometry> OriginalGeometry(const StoredGeometry& g) {
  switch (g.kind) {
    case StoredGeometry::Curve: return g.curve ? std::make_unique<ON_NurbsCurve>(*g.curve) : nullptr;
    case StoredGeometry::Surface: return g.surface ? std::make_unique<ON_NurbsSurface>(*g.surface) : nullptr;
    case StoredGeometry::Brep: return g.brep ? std::make_unique<ON_Brep>(*g.brep) : nullptr;
    case StoredGeometry::SubD: return g.subd ? std::make_unique<ON_SubD>(*g.subd) : nullptr;
    default: return g.mesh ? std::make_unique<ON_Mesh>(*g.mesh) : nullptr;
  }
}

}  // namespace

// ---- bindings ----

void RebuildCurlBindings(AnimationManager& manager, CRhinoDoc& doc) {
  // Both maps come from one scan and are cleared together, so they cannot disagree. Proxies are
  // passed over and get no stack of their own.
  CurlBindingState& state = manager.Curl();
  state.controllerTargets.clear();
  state.targetStacks.clear();
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted() || IsProxyObject(doc, *object)) continue;
    const std::vector<ON_UUID> kept = BoundCurlControllers(doc, *object);
    if (kept.empty() || ON_UuidIsNil(object->Id())) continue;
    state.targetStacks[object->Id()] = kept;
    // A target that names itself stays in its own stack but is not entered as a controller's
    // target; StackDeformers skips it there.
    for (const ON_UUID& id : kept)
      if (ON_UuidCompare(id, object->Id()) != 0) state.controllerTargets[id].insert(object->Id());
  }
  state.dirty = false;
  state.document = doc.RuntimeSerialNumber();
}

void EnsureCurlBindings(AnimationManager& manager, CRhinoDoc& doc) {
  // The serial number matters because the state belongs to the manager: without it, bindings
  // scanned from one document would be used for another.
  const CurlBindingState& state = manager.Curl();
  if (state.dirty || state.document != doc.RuntimeSerialNumber()) RebuildCurlBindings(manager, doc);
}

void RefreshCurlController(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId) {
  if (ON_UuidIsNil(controllerId)) return;
  // Invalidating first forces a fresh scan, so a change to the bindings themselves is picked up.
  // ApplyCurlController does without it and scans only when the maps are already out of date.
  manager.InvalidateCurlBindings();
  EnsureCurlBindings(manager, doc);
  ApplyCurlTargetsOf(manager, doc, controllerId);
}

void ApplyCurlController(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId) {
  if (ON_UuidIsNil(controllerId)) return;
  EnsureCurlBindings(manager, doc);
  ApplyCurlTargetsOf(manager, doc, controllerId);
}

// Reads the maps as they are; the two callers above bring them up to date first. A controller with
// no targets does nothing.
void ApplyCurlTargetsOf(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId) {
  if (ON_UuidIsNil(controllerId)) return;
  const auto it = manager.Curl().controllerTargets.find(controllerId);
  if (it == manager.Curl().controllerTargets.end()) return;
  const UuidSet targets = it->second;  // a copy: deforming may rebuild the maps
  for (const ON_UUID& id : targets)
    if (!ON_UuidIsNil(id) && ON_UuidCompare(id, controllerId) != 0) DeformCurlTarget(manager, doc, id);
}

bool ApplyCurlToTarget(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId) {
  if (ON_UuidIsNil(targetId)) return false;
  EnsureCurlBindings(manager, doc);
  return DeformCurlTarget(manager, doc, targetId);
}

bool DeformCurlTarget(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId) {
  if (ON_UuidIsNil(targetId)) return false;
  EnsureCurlBindings(manager, doc);
  const auto stack = manager.Curl().targetStacks.find(targetId);
  const bool hasStack = stack != manager.Curl().targetStacks.end() && !stack->second.empty();
  const CRhinoObject* target = LiveObject(doc, targetId);
  if (!target) return false;
  const bool stored = manager.Originals().Geometry().count(targetId) != 0;
  // A target without a stack is still processed when it has a stored original, which is how an
  // object returns to its undeformed shape after its controllers are unbound.
  if (!hasStack && !stored) return false;  // nothing to restore or curl
  const std::vector<Curl1SpaceMorph> morphs = StackDeformers(manager, doc, targetId);
  // A target not curled yet that every controller leaves as it is stays
  // untouched, in its own form (an extrusion is curled as its polysurface).
  if (!stored && target->Geometry()) {
    const ON_BoundingBox box = target->Geometry()->BoundingBox();
    // all_of is true for an empty list, so a target whose controllers have all become unusable
    // also counts as done here. Returning before EnsureOriginal means no original is recorded for
    // it.
    if (std::all_of(morphs.begin(), morphs.end(), [&box](const Curl1SpaceMorph& m) { return m.IsIdentity(box); }))
      return true;
  }
  const StoredGeometry* original = EnsureOriginal(manager, *target);
  if (!original) return false;
  // The morphs work on a private copy, so a failure in any of the steps below leaves both the
  // stored original and the document object as they were.
  std::unique_ptr<ON_Geometry> work = OriginalGeometry(*original);
  if (!work) return false;
  bool curled = false;
  for (const Curl1SpaceMorph& morph : morphs) {
    // The box is taken again for each morph, because an earlier one may have moved the geometry
    // into the reach of the next. With two controllers of which only the second acts, the first is
    // skipped and `curled` is still set.
    if (morph.IsIdentity(work->BoundingBox())) continue;
    if (!work->Morph(morph)) return false;
    curled = true;
  }
  // Nothing acted on the B-rep form, so the kept extrusion takes its place and the object does not
  // stay a polysurface.
  if (!curled && original->extrusion) work = std::make_unique<ON_Extrusion>(*original->extrusion);
  // A mesh is accepted on having vertices and faces, every other form on its own IsValid; a result
  // that fails ends here, before the document is touched.
  if (ON_Mesh* mesh = ON_Mesh::Cast(work.get())) {
    if (!HasMesh(*mesh)) return false;
    // The curled mesh keeps the original's texture mapping.
    if (original->mesh) CopyMeshTextureData(*mesh, *original->mesh);
  } else if (!work->IsValid()) {
    return false;
  }
  return ReplaceObjectGeometry(&manager, doc, targetId, *work);
}

// ---- interactive edit ----

void BeginCurlEdit(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId) {
  if (ON_UuidIsNil(controllerId)) return;
  EnsureCurlBindings(manager, doc);
  CurlBindingState& state = manager.Curl();
  state.editActive = true;
  state.editController = controllerId;
  // A new edit drops every cached base and preview, so the base meshes are derived afresh from the
  // originals.
  state.editedTargets.clear();
  state.editPreviews.clear();
  if (const auto it = state.controllerTargets.find(controllerId); it != state.controllerTargets.end())
    state.editedTargets = it->second;
  // Moves the generation on so that each preview is curled at its next request. With the counter
  // at 5, a new entry at 0 is curled and stamped 5, a second request returns it as it is, and the
  // next update, to 6, has it curled again.
  ++state.editGeneration;
}

void UpdateCurlEdit(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId) {
  if (ON_UuidIsNil(controllerId)) return;
  EnsureCurlBindings(manager, doc);
  CurlBindingState& state = manager.Curl();
  // An update for a controller that is not the one being edited starts a new edit, so callers need
  // not begin one explicitly.
  if (!state.editActive || ON_UuidCompare(state.editController, controllerId) != 0)
    return BeginCurlEdit(manager, doc, controllerId);
  const auto it = state.controllerTargets.find(controllerId);
  // The targets are read again because the bindings may have been rebuilt since the last step.
  // `editPreviews` is kept, which saves meshing the originals on every drag step.
  state.editedTargets = it == state.controllerTargets.end() ? UuidSet() : it->second;
  ++state.editGeneration;
}

bool EnsureCurlEditBaseMesh(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId,
                            CurlEditPreviewEntry& entry) {
  if (entry.baseReady && HasMesh(entry.base)) return true;
  const CRhinoObject* target = LiveObject(doc, targetId);
  if (!target) return false;
  const StoredGeometry* original = EnsureOriginal(manager, *target);
  if (!original) return false;
  ON_Mesh base;
  bool found = false;
  // The undeformed original is tried first, since the preview applies the whole stack itself and a
  // mesh that is already curled would be curled twice. SubDs and curves have no branch here and go
  // on to the stored display mesh.
  if (original->kind == StoredGeometry::Mesh && original->mesh && HasMesh(*original->mesh)) {
    base = *original->mesh;
    found = true;
  } else if (original->kind == StoredGeometry::Brep && original->brep && original->brep->IsValid()) {
    found = BuildDisplayMesh(original->brep.get(), base);
  } else if (original->kind == StoredGeometry::Surface && original->surface && original->surface->IsValid()) {
    found = BuildDisplayMesh(original->surface.get(), base);
  }
  if (!found) {
    const auto display = manager.Originals().DisplayMeshes().find(targetId);
    if (display != manager.Originals().DisplayMeshes().end() && HasMesh(display->second)) {
      base = display->second;
      found = true;
    }
  }
  if (!found && BuildDisplayMesh(target->Geometry(), base)) {
    manager.Originals().DisplayMeshes()[targetId] = base;
    found = true;
  }
  if (!found) return false;
  base.Compact();
  entry.base = base;
  entry.preview = base;
  entry.baseReady = HasMesh(base);
  // Zero marks an entry whose preview is still the plain base, so that it does not pass for the
  // current generation.
  entry.generation = 0;
  return entry.baseReady;
}

const ON_Mesh* GetCurlEditPreviewMesh(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId) {
  CurlBindingState& state = manager.Curl();
  if (!state.editActive || ON_UuidIsNil(targetId)) return nullptr;
  EnsureCurlBindings(manager, doc);
  if (!state.editedTargets.count(targetId)) return nullptr;
  // The returned mesh lives in this map: callers do not own it, and the pointer is good only until
  // the previews are cleared by the next BeginCurlEdit.
  CurlEditPreviewEntry& entry = state.editPreviews[targetId];
  if (!EnsureCurlEditBaseMesh(manager, doc, targetId, entry)) return nullptr;
  if (entry.generation == state.editGeneration) return &entry.preview;
  if (!HasMesh(entry.base)) return nullptr;
  // The loop below writes the preview by the base's vertex indices, so the two must have the same
  // counts.
  if (entry.preview.VertexCount() != entry.base.VertexCount() || entry.preview.FaceCount() != entry.base.FaceCount())
    entry.preview = entry.base;
  const std::vector<Curl1SpaceMorph> morphs = StackDeformers(manager, doc, targetId);
  for (int i = 0; i < entry.base.VertexCount(); ++i) {
    // Mesh vertices are stored in single precision on the host: the preview keeps that form.
    ON_3dPoint p(static_cast<float>(entry.base.m_V[i].x), static_cast<float>(entry.base.m_V[i].y),
                 static_cast<float>(entry.base.m_V[i].z));
    // Each step starts from the base vertex and not from the last preview, so a long drag does not
    // add up curls or rounding.
    for (const Curl1SpaceMorph& morph : morphs) p = morph.MorphPoint(p);
    entry.preview.m_V[i] = ON_3dPoint(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  }
  // Shading takes the vertex normals; face normals of the base would be
  // wrong on the curled shape, and remaking them would cost a drag step as
  // much again, so the preview has none.
  entry.preview.m_FN.clear();
  // A mesh exactly at the limit still gets new normals; above it the step is skipped and the
  // preview keeps the vertex normals it already holds.
  if (entry.preview.FaceCount() >= 1 && entry.preview.FaceCount() <= kCurlPreviewNormalFaceLimit)
    entry.preview.ComputeVertexNormals();
  entry.generation = state.editGeneration;
  return &entry.preview;
}

// ---- the evaluator's entry ----

bool EvaluationEngine::ApplyCurlToTarget(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId) {
  // The leading :: is needed: inside the class the plain name finds this member first, which would
  // then call itself without end.
  return ::ApplyCurlToTarget(manager, doc, targetId);
}
