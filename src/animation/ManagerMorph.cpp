// The manager's side of the morph controls: the entry points that find the
// active document, the pass and the manual-evaluation counter, and the
// stored originals a control's captives are deformed from.
#include "animation/AnimationManager.h"
#include "animation/MorphBindings.h"
#include "animation/StandingRecord.h"
#include "rh_app.h"
#include "rh_doc.h"

// ---- bindings ----

void AnimationManager::UnbindMorphTargets(const ON_UUID& controlId, const std::vector<ON_UUID>& targets) {
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) morph.Unbind(*doc, controlId, targets);
}

bool AnimationManager::GetMorphControlOfCaptive(const ON_UUID& captiveId, ON_UUID& controlId) {
  controlId = ON_nil_uuid;
  if (ON_UuidIsNil(captiveId)) return false;
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) morph.Ensure(*doc);
  return morph.ControlOf(captiveId, controlId);
}

std::vector<ON_UUID> AnimationManager::GetMorphCaptives(const ON_UUID& controlId) {
  if (ON_UuidIsNil(controlId)) return {};
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) morph.Ensure(*doc);
  return morph.CaptivesOf(controlId);
}

// ---- applying a control ----

void AnimationManager::ApplyMorphControl(CRhinoDoc& doc, const CRhinoObject* control, int mode) {
  if (IsManualMorphEvaluationActive() || !control) return;
  MorphApplyContext context;
  context.inPass = IsApplyingTransforms();
  context.pass = passState.PassCounter();
  context.proxies = &proxies;
  context.tracks = &registry;
  context.originals = &storedOriginals.Geometry();
  context.originalMeshes = &storedOriginals.DisplayMeshes();
  // A captive the pass shapes stands at the animation's pose: a hand change
  // after it is a change over that pose (the export gives it back, a Save
  // stores it), as for any other shape the pass gives.
  std::vector<ON_UUID> shaped;
  if (context.inPass) context.shaped = &shaped;
  morph.Apply(doc, *control, mode, context);
  for (const ON_UUID& id : shaped) passState.Standing().NoteShapePose(id);
}

void AnimationManager::RestoreAllStoredGeometry(CRhinoDoc& doc) {
  for (const auto& [id, original] : storedOriginals.Geometry()) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (!ON_UuidIsNil(id) && object && !object->IsDeleted()) WriteStoredGeometry(doc, id, original);
  }
}

void AnimationManager::ClearStoredGeometry() { storedOriginals.Clear(); }

// ---- live deform preview ----

void AnimationManager::SetLiveDeformPreviewEnabled(bool on) {
  if (!morph.SetPreviewEnabled(on)) return;
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    morph.Ensure(*doc);
    if (!suppressRedraw) doc->Redraw();
  }
}

namespace {
template <class T, class Eval>
const T* LivePreview(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& captiveId, Eval&& eval) {
  if (!manager.IsLiveDeformPreviewEnabled() || ON_UuidIsNil(captiveId)) return nullptr;
  manager.EnsureMorphBindings(doc);
  ON_UUID control;
  if (!manager.GetMorphControlOfCaptive(captiveId, control)) return nullptr;
  return eval(control);
}
}  // namespace

const ON_Mesh* AnimationManager::GetLiveDeformPreviewMesh(CRhinoDoc& doc, const ON_UUID& captiveId) {
  return LivePreview<ON_Mesh>(*this, doc, captiveId,
                              [&](const ON_UUID& c) { return EvaluateLiveDeformPreviewMesh(doc, captiveId, c); });
}
const ON_NurbsCurve* AnimationManager::GetLiveDeformPreviewCurve(CRhinoDoc& doc, const ON_UUID& captiveId) {
  return LivePreview<ON_NurbsCurve>(
      *this, doc, captiveId, [&](const ON_UUID& c) { return EvaluateLiveDeformPreviewCurve(doc, captiveId, c); });
}
const ON_NurbsSurface* AnimationManager::GetLiveDeformPreviewSurface(CRhinoDoc& doc, const ON_UUID& captiveId) {
  return LivePreview<ON_NurbsSurface>(
      *this, doc, captiveId, [&](const ON_UUID& c) { return EvaluateLiveDeformPreviewSurface(doc, captiveId, c); });
}
const ON_Brep* AnimationManager::GetLiveDeformPreviewBrep(CRhinoDoc& doc, const ON_UUID& captiveId) {
  return LivePreview<ON_Brep>(*this, doc, captiveId,
                              [&](const ON_UUID& c) { return EvaluateLiveDeformPreviewBrep(doc, captiveId, c); });
}

// ---- frame indices of the shape stage ----
