// Morph-control bindings, the application of a control to its captives, the
// stored originals and the live deform preview.
#include <cmath>
#include <set>
#include <string>

#include "animation/AnimationTrack.h"
#include "animation/MorphBindings.h"
#include "animation/PlaybackScopes.h"
#include "rhinoSdk.h"

namespace {

const CRhinoObject* Live(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* o = doc.LookupObject(id);
  return o && !o->IsDeleted() ? o : nullptr;
}

bool ReplaceGeometry(CRhinoDoc& doc, const ON_UUID& id, const ON_Geometry& geometry) {
  if (!Live(doc, id)) return false;
  InternalTransformScope internal(GetTrackAnimationManager());
  return doc.ReplaceObject(CRhinoObjRef(id), geometry, true);
}

void Bind(UuidMap<UuidSet>& captives, UuidMap<ON_UUID>& controlOf, const ON_UUID& captive, const ON_UUID& control) {
  if (ON_UuidIsNil(captive) || ON_UuidIsNil(control) || ON_UuidCompare(captive, control) == 0) return;
  controlOf[captive] = control;
  captives[control].insert(captive);
}

bool ReadBindingString(const CRhinoObject& object, ON_wString& text) {
  if (!object.Attributes().GetUserString(kMorphBindingKey, text)) return false;
  text.TrimLeftAndRight();
  return !text.IsEmpty();
}

bool SameMorphTime(double a, double b) { return a >= 0 && std::fabs(a - b) <= TimeTolerance(true); }

}  // namespace

// ---- helpers ----

std::uint32_t MorphControlCrc(const CRhinoObject* control) {
  const CRhinoMorphControl* c = CRhinoMorphControl::Cast(control);
  const ON_MorphControl* m = c ? c->Control() : nullptr;
  return m ? m->DataCRC(0) : 0;
}

bool IsMorphProxyObject(const CRhinoDoc& doc, const CRhinoObject& object) {
  const int layer = object.Attributes().m_layer_index;
  if (layer >= 0 && layer < doc.m_layer_table.LayerCount() && doc.m_layer_table[layer].Name().CompareNoCase(L"TMN_Proxy") == 0) return true;
  ON_wString name = object.Attributes().m_name;
  name.MakeLower();
  const int n = name.Length();
  return n >= 6 && ON_wString(name.Array() + n - 6) == L"_proxy";
}

bool CaptureObjectGeometry(const CRhinoObject& object, StoredGeometry& out) {
  const ON_Geometry* g = object.Geometry();
  if (!g) return false;
  const double tol = object.Document() ? object.Document()->AbsoluteTolerance() : 0.0;
  StoredGeometry r;
  if (const ON_Curve* curve = ON_Curve::Cast(g)) {
    auto nurbs = std::make_shared<ON_NurbsCurve>();
    if (!curve->GetNurbForm(*nurbs, tol) || !nurbs->IsValid()) return false;
    r.kind = StoredGeometry::Curve;
    r.curve = nurbs;
  } else if (const ON_Brep* brep = ON_Brep::Cast(g)) {
    if (!brep->IsValid()) return false;
    r.kind = StoredGeometry::Brep;
    r.brep = std::make_shared<ON_Brep>(*brep);
  } else if (const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(g)) {
    // The stand-in's surfaces are NURBS already.
    if (!surface->IsValid()) return false;
    r.kind = StoredGeometry::Surface;
    r.surface = std::make_shared<ON_NurbsSurface>(*surface);
  } else if (const ON_SubD* subd = ON_SubD::Cast(g)) {
    if (!subd->IsValid()) return false;
    r.kind = StoredGeometry::SubD;
    r.subd = std::make_shared<ON_SubD>(*subd);
  } else if (const ON_Mesh* mesh = ON_Mesh::Cast(g)) {
    auto copy = std::make_shared<ON_Mesh>(*mesh);
    copy->Compact();
    if (copy->VertexCount() == 0 || copy->FaceCount() == 0) return false;
    r.kind = StoredGeometry::Mesh;
    r.mesh = copy;
  } else {
    return false;
  }
  out = r;
  return true;
}

bool IsStoredGeometryValid(const StoredGeometry& record) { return record.IsValid(); }

bool ApplyMorphToStoredGeometry(CRhinoDoc& doc, const ON_UUID& objectId, const StoredGeometry& original, const ON_SpaceMorph& morph) {
  if (ON_UuidIsNil(objectId) || !original.IsValid()) return false;
  std::unique_ptr<ON_Geometry> copy;
  switch (original.kind) {
    case StoredGeometry::Curve: copy = std::make_unique<ON_NurbsCurve>(*original.curve); break;
    case StoredGeometry::Surface: copy = std::make_unique<ON_NurbsSurface>(*original.surface); break;
    case StoredGeometry::Brep: copy = std::make_unique<ON_Brep>(*original.brep); break;
    case StoredGeometry::SubD: copy = std::make_unique<ON_SubD>(*original.subd); break;
    default: {
      auto mesh = std::make_unique<ON_Mesh>(*original.mesh);
      copy = std::move(mesh);
    }
  }
  if (!copy->Morph(morph) || !copy->IsValid()) return false;
  if (auto* mesh = ON_Mesh::Cast(copy.get())) CopyMeshTextureData(*mesh, *original.mesh);
  return ReplaceGeometry(doc, objectId, *copy);
}

bool WriteStoredGeometry(CRhinoDoc& doc, const ON_UUID& objectId, const StoredGeometry& original) {
  if (!original.IsValid()) return false;
  switch (original.kind) {
    case StoredGeometry::Curve: return ReplaceGeometry(doc, objectId, *original.curve);
    case StoredGeometry::Surface: return ReplaceGeometry(doc, objectId, *original.surface);
    case StoredGeometry::Brep: return ReplaceGeometry(doc, objectId, *original.brep);
    case StoredGeometry::SubD: return ReplaceGeometry(doc, objectId, *original.subd);
    default: return ReplaceGeometry(doc, objectId, *original.mesh);
  }
}

bool BuildObjectRenderMesh(const CRhinoObject& object, ON_Mesh& out) {
  const ON_Geometry* g = object.Geometry();
  ON_Mesh mesh;
  ON_MeshParameters mp;
  mp.m_grid_count = 4;
  if (const ON_Mesh* m = ON_Mesh::Cast(g)) {
    mesh = *m;
  } else if (const ON_Brep* brep = ON_Brep::Cast(g)) {
    if (!brep->CreateRenderMesh(mesh, mp)) return false;
  } else if (const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(g)) {
    ON_Brep single;
    single.AddFace(*surface);
    if (!single.CreateRenderMesh(mesh, mp)) return false;
  } else {
    return false;
  }
  mesh.Compact();
  if (mesh.VertexCount() == 0 || mesh.FaceCount() == 0) return false;
  out = std::move(mesh);
  return true;
}

void CopyMeshTextureData(ON_Mesh& target, const ON_Mesh& source) {
  if (source.VertexCount() == 0 || source.VertexCount() != target.VertexCount()) return;
  if (source.HasTextureCoordinates()) {
    target.m_T = source.m_T;
    target.m_Ttag = source.m_Ttag;
  }
  if (source.HasSurfaceParameters()) target.m_S = source.m_S;
  target.m_TC = source.m_TC;
}

bool GetControlCageMorph(const CRhinoObject& control, ON_CageMorph& out) {
  const CRhinoMorphControl* c = CRhinoMorphControl::Cast(&control);
  const ON_MorphControl* m = c ? c->Control() : nullptr;
  if (!m || !m->GetCageMorph(out)) return false;
  if (control.Document()) out.SetTolerance(control.Document()->AbsoluteTolerance());
  out.SetPreserveStructure(true);
  out.SetQuickPreview(false);
  return true;
}

// ---- bindings ----

MorphPreviewCache& AnimationManager::MorphPreviews() {
  if (!morphPreviews) morphPreviews = std::make_shared<MorphPreviewCache>();
  return *morphPreviews;
}

void AnimationManager::RebuildMorphBindings(CRhinoDoc& doc) {
  UuidMap<UuidSet> rhinoCaptives, stringCaptives;
  UuidMap<ON_UUID> rhinoControlOf, stringControlOf;
  UuidSet controlsWithRhinoCaptives;
  const std::vector<const CRhinoObject*> objects = doc.Objects();
  for (const CRhinoObject* o : objects) {
    if (!CRhinoMorphControl::Cast(o) || ON_UuidIsNil(o->Id())) continue;
    std::vector<const CRhinoObject*> captives;
    RhinoGetCaptiveObjects(o, captives);
    for (const CRhinoObject* c : captives) {
      if (!c || c->IsDeleted() || IsMorphProxyObject(doc, *c) || ON_UuidIsNil(c->Id()) || ON_UuidCompare(c->Id(), o->Id()) == 0) continue;
      Bind(rhinoCaptives, rhinoControlOf, c->Id(), o->Id());
      controlsWithRhinoCaptives.insert(o->Id());
    }
  }
  MorphPreviewCache& cache = MorphPreviews();
  for (const CRhinoObject* o : objects) {
    if (IsMorphProxyObject(doc, *o)) continue;
    ON_wString text;
    if (!ReadBindingString(*o, text)) continue;
    const ON_UUID controlId = ON_UuidFromString(text.Array());
    const CRhinoObject* control = Live(doc, controlId);
    if (!CRhinoMorphControl::Cast(control) || ON_UuidIsNil(o->Id()) || ON_UuidCompare(o->Id(), controlId) == 0) {
      // Told once per document, object and text; the string stays as the user left it.
      const std::wstring key = std::to_wstring(doc.RuntimeSerialNumber()) + L"|" + ON_UuidToString(o->Id()).str() + L"|" + text.str();
      if (cache.reportedBindings.insert(key).second) {
        ScopedCommandPrintRelease release;
        RhinoApp().Print(L"Morph binding of %ls names \"%ls\", which is not a morph control of this document; the binding is kept but not used.\n",
                         ON_UuidToString(o->Id()).Array(), text.Array());
      }
      continue;
    }
    if (controlsWithRhinoCaptives.count(controlId) && RhinoControlObject(o) != control) continue;
    Bind(stringCaptives, stringControlOf, o->Id(), controlId);
  }
  for (const auto& [captive, control] : stringControlOf)
    if (!rhinoControlOf.count(captive)) Bind(rhinoCaptives, rhinoControlOf, captive, control);
  morphCaptives = std::move(rhinoCaptives);
  morphControlOfCaptive = std::move(rhinoControlOf);
  morphBindingsDirty = false;
  morphBindingsDocSerial = doc.RuntimeSerialNumber();
  ClearLiveDeformPreviewCache();
}

void AnimationManager::EnsureMorphBindings(CRhinoDoc& doc) {
  if (morphBindingsDirty || morphBindingsDocSerial != doc.RuntimeSerialNumber()) RebuildMorphBindings(doc);
}

bool AnimationManager::BindMorphTargets(CRhinoDoc& doc, const ON_UUID& controlId, const std::vector<ON_UUID>& targets) {
  if (ON_UuidIsNil(controlId) || targets.empty()) return false;
  EnsureMorphBindings(doc);
  MorphPreviews().previewActive.erase(controlId);
  if (!CRhinoMorphControl::Cast(Live(doc, controlId))) return false;
  bool any = false;
  for (const ON_UUID& id : targets) {
    const CRhinoObject* target = Live(doc, id);
    if (!target || ON_UuidCompare(id, controlId) == 0) continue;
    ON_3dmObjectAttributes attributes = target->Attributes();
    attributes.SetUserString(kMorphBindingKey, ON_UuidToString(controlId).Array());
    if (!doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes)) continue;
    const auto previous = morphControlOfCaptive.find(id);
    if (previous != morphControlOfCaptive.end() && ON_UuidCompare(previous->second, controlId) != 0) {
      auto set = morphCaptives.find(previous->second);
      if (set != morphCaptives.end()) {
        set->second.erase(id);
        if (set->second.empty()) morphCaptives.erase(set);
      }
    }
    morphControlOfCaptive[id] = controlId;
    morphCaptives[controlId].insert(id);
    MorphPreviewCache& cache = MorphPreviews();
    cache.meshes.erase(id);
    cache.geometry.erase(id);
    if (const CRhinoObject* fresh = Live(doc, id)) {
      EnsureLivePreviewBaseMesh(doc, *fresh, cache.meshes[id]);
      EnsureLivePreviewBaseGeometry(doc, *fresh, cache.geometry[id]);
    }
    any = true;
  }
  if (any) {
    morphBindingsDirty = false;
    morphBindingsDocSerial = doc.RuntimeSerialNumber();
    doc.Redraw();
  }
  return any;
}

void AnimationManager::UnbindMorphTargets(const ON_UUID& controlId, const std::vector<ON_UUID>& targets) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  EnsureMorphBindings(*doc);
  for (const ON_UUID& id : targets) {
    const auto bound = morphControlOfCaptive.find(id);
    if (ON_UuidIsNil(id) || bound == morphControlOfCaptive.end()) continue;
    const ON_UUID control = bound->second;
    if (!ON_UuidIsNil(controlId) && ON_UuidCompare(controlId, control) != 0) continue;
    const CRhinoObject* target = Live(*doc, id);
    if (!target) continue;
    ON_3dmObjectAttributes attributes = target->Attributes();
    attributes.DeleteUserString(kMorphBindingKey);
    if (!doc->ModifyObjectAttributes(CRhinoObjRef(id), attributes)) continue;
    ForgetMorphCaptive(id);
    morphControlOfCaptive.erase(id);
    auto set = morphCaptives.find(control);
    if (set != morphCaptives.end()) {
      set->second.erase(id);
      if (set->second.empty()) morphCaptives.erase(set);
    }
    MorphPreviews().previewActive.erase(control);
  }
  doc->Redraw();
}

bool AnimationManager::GetMorphControlOfCaptive(const ON_UUID& captiveId, ON_UUID& controlId) {
  controlId = ON_nil_uuid;
  if (ON_UuidIsNil(captiveId)) return false;
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) EnsureMorphBindings(*doc);
  const auto it = morphControlOfCaptive.find(captiveId);
  if (it == morphControlOfCaptive.end()) return false;
  controlId = it->second;
  return !ON_UuidIsNil(controlId);
}

std::vector<ON_UUID> AnimationManager::GetMorphCaptives(const ON_UUID& controlId) {
  if (ON_UuidIsNil(controlId)) return {};
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) EnsureMorphBindings(*doc);
  const auto it = morphCaptives.find(controlId);
  return it == morphCaptives.end() ? std::vector<ON_UUID>{} : std::vector<ON_UUID>(it->second.begin(), it->second.end());
}

bool AnimationManager::HasMorphCaptives(const ON_UUID& controlId) { return !GetMorphCaptives(controlId).empty(); }

bool AnimationManager::HasActivePrimaryTrack(const ON_UUID& objectId) const {
  const auto it = tracks.find(objectId);
  if (it == tracks.end()) return false;
  const AnimationTrack* t = SelectPrimaryTrack(it->second);
  return t && t->IsEnabled() && !t->UsesRotationClipsOnly();
}

// ---- applying a control ----

void AnimationManager::ApplyMorphControl(CRhinoDoc& doc, const CRhinoObject* control, int mode) {
  if (IsManualMorphEvaluationActive() || !control) return;
  const ON_UUID controlId = control->Id();
  const bool inPass = IsApplyingTransforms();
  const std::uint32_t crc = MorphControlCrc(control);
  const std::uint8_t modeByte = static_cast<std::uint8_t>(mode & 0xFF);
  if (inPass) {
    const auto rec = morphApplyStamps.find(controlId);
    if (rec != morphApplyStamps.end() && rec->second.pass == passCounter && rec->second.mode == modeByte && rec->second.controlCrc == crc) return;
  }
  UuidSet rhinoCaptives, candidates;
  std::vector<const CRhinoObject*> held;
  RhinoGetCaptiveObjects(control, held);
  for (const CRhinoObject* c : held)
    if (c && !ON_UuidIsNil(c->Id()) && ON_UuidCompare(c->Id(), controlId) != 0) {
      rhinoCaptives.insert(c->Id());
      candidates.insert(c->Id());
    }
  EnsureMorphBindings(doc);
  if (const auto bound = morphCaptives.find(controlId); bound != morphCaptives.end())
    for (const ON_UUID& id : bound->second)
      if (!ON_UuidIsNil(id) && ON_UuidCompare(id, controlId) != 0) candidates.insert(id);
  if (candidates.empty()) return;
  ON_CageMorph morph;
  if (mode != 0 && GetControlCageMorph(*control, morph)) {
    for (const ON_UUID& id : candidates) {
      const CRhinoObject* object = Live(doc, id);
      if (!object) continue;
      ON_UUID targetId = id;
      bool viaProxy = false;
      if (proxyCacheActive) {
        const auto proxy = proxyOfSource.find(id);
        if (proxy != proxyOfSource.end()) {
          const CRhinoObject* p = Live(doc, proxy->second);
          if (!p || p->IsHidden()) continue;
          targetId = proxy->second;
          viaProxy = true;
        }
      }
      if (!viaProxy && rhinoCaptives.count(id)) continue;  // the host refreshes its own captives
      const CRhinoObject* target = Live(doc, targetId);
      if (!target || (!viaProxy && IsMorphProxyObject(doc, *target))) continue;
      if (HasActivePrimaryTrack(id)) continue;
      auto stored = storedOriginals.find(targetId);
      if (stored == storedOriginals.end()) {
        StoredGeometry captured;
        if (!CaptureObjectGeometry(*target, captured)) continue;
        stored = storedOriginals.emplace(targetId, captured).first;
        ON_Mesh display;
        if (BuildObjectRenderMesh(*target, display)) storedOriginalMeshes[targetId] = std::move(display);
      }
      ApplyMorphToStoredGeometry(doc, targetId, stored->second, morph);
    }
  }
  if (inPass && !ON_UuidIsNil(controlId)) morphApplyStamps[controlId] = {passCounter, crc, modeByte};
}

void AnimationManager::RestoreAllStoredGeometry(CRhinoDoc& doc) {
  for (const auto& [id, original] : storedOriginals)
    if (Live(doc, id)) WriteStoredGeometry(doc, id, original);
}

void AnimationManager::ClearStoredGeometry() {
  storedOriginals.clear();
  storedOriginalMeshes.clear();
}

// ---- live deform preview ----

void AnimationManager::SetLiveDeformPreviewEnabled(bool on) {
  if (liveDeformPreview == on) return;
  liveDeformPreview = on;
  if (!on) ClearLiveDeformPreviewCache();
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    EnsureMorphBindings(*doc);
    if (!suppressRedraw) doc->Redraw();
  }
}

void AnimationManager::ClearLiveDeformPreviewCache() {
  MorphPreviewCache& cache = MorphPreviews();
  cache.previewActive.clear();
  cache.meshes.clear();
  cache.geometry.clear();
  cache.controlMorphs.clear();
}

void AnimationManager::ForgetMorphCaptive(const ON_UUID& captiveId) {
  if (ON_UuidIsNil(captiveId)) return;
  MorphPreviewCache& cache = MorphPreviews();
  if (const auto it = morphControlOfCaptive.find(captiveId); it != morphControlOfCaptive.end()) cache.previewActive.erase(it->second);
  cache.meshes.erase(captiveId);
  cache.geometry.erase(captiveId);
}

bool AnimationManager::IsLiveDeformPreviewActiveFor(CRhinoDoc& doc, const ON_UUID& controlId) {
  if (!liveDeformPreview || ON_UuidIsNil(controlId)) return false;
  MorphPreviewCache& cache = MorphPreviews();
  if (const auto it = cache.previewActive.find(controlId); it != cache.previewActive.end()) return it->second;
  EnsureMorphBindings(doc);
  const auto set = morphCaptives.find(controlId);
  bool answer = set != morphCaptives.end() && !set->second.empty();
  if (answer)
    for (const ON_UUID& id : set->second) {
      const CRhinoObject* captive = Live(doc, id);
      if (!captive || ON_UuidCompare(id, controlId) == 0) continue;
      LivePreviewMeshEntry& mesh = cache.meshes[id];
      if (EnsureLivePreviewBaseMesh(doc, *captive, mesh) && mesh.baseReady) continue;
      if (EnsureLivePreviewBaseGeometry(doc, *captive, cache.geometry[id])) continue;
      answer = false;
      break;
    }
  cache.previewActive[controlId] = answer;
  return answer;
}

bool AnimationManager::EnsureLivePreviewBaseMesh(CRhinoDoc&, const CRhinoObject& captive, LivePreviewMeshEntry& entry) {
  if (entry.baseReady && entry.base.VertexCount() > 0 && entry.base.FaceCount() > 0) return true;
  ON_Mesh base;
  if (!BuildObjectRenderMesh(captive, base)) return false;
  entry.base = std::move(base);
  entry.preview = entry.base;
  entry.time = -1.0;
  entry.baseReady = entry.base.VertexCount() > 0 && entry.base.FaceCount() > 0;
  return entry.baseReady;
}

bool AnimationManager::EnsureLivePreviewBaseGeometry(CRhinoDoc&, const CRhinoObject& captive, LivePreviewGeometryEntry& entry) {
  if (entry.ready && IsStoredGeometryValid(entry.base)) return true;
  StoredGeometry captured;
  if (!CaptureObjectGeometry(captive, captured) || !IsStoredGeometryValid(captured)) return false;
  entry.base = captured;
  entry.time = -1.0;
  entry.ready = true;
  entry.previewBrep.reset();
  entry.previewCurve = ON_NurbsCurve();
  entry.previewSurface = ON_NurbsSurface();
  return true;
}

const ON_CageMorph* AnimationManager::GetCachedControlMorph(CRhinoDoc& doc, const ON_UUID& controlId) {
  if (ON_UuidIsNil(controlId)) return nullptr;
  ControlMorphEntry& entry = MorphPreviews().controlMorphs[controlId];
  const CRhinoObject* control = Live(doc, controlId);
  if (!CRhinoMorphControl::Cast(control)) return nullptr;
  const std::uint32_t crc = MorphControlCrc(control);
  if (entry.valid && SameMorphTime(entry.time, currentTime) && entry.controlCrc == crc) return &entry.morph;
  ON_CageMorph morph;
  if (!GetControlCageMorph(*control, morph)) return nullptr;
  entry.morph = morph;
  entry.time = currentTime;
  entry.controlCrc = crc;
  entry.valid = true;
  return &entry.morph;
}

const ON_Mesh* AnimationManager::EvaluateLiveDeformPreviewMesh(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId) {
  const CRhinoObject* captive = Live(doc, captiveId);
  if (!captive || ON_UuidIsNil(controlId)) return nullptr;
  MorphPreviewCache& cache = MorphPreviews();
  LivePreviewMeshEntry& entry = cache.meshes[captiveId];
  if (!EnsureLivePreviewBaseMesh(doc, *captive, entry)) return nullptr;
  const ON_CageMorph* morph = GetCachedControlMorph(doc, controlId);
  if (!morph) return nullptr;
  const ControlMorphEntry& c = cache.controlMorphs[controlId];
  const std::uint32_t version = c.valid ? c.controlCrc : 0;
  if (SameMorphTime(entry.time, currentTime) && entry.controlCrc == version && entry.preview.VertexCount() > 0 && entry.preview.FaceCount() > 0)
    return &entry.preview;
  ON_Mesh preview = entry.base;
  if (!preview.Morph(*morph) || preview.VertexCount() == 0 || preview.FaceCount() == 0) return nullptr;
  CopyMeshTextureData(preview, entry.base);
  entry.preview = std::move(preview);
  entry.time = currentTime;
  entry.controlCrc = version;
  ++cache.previewBuildCount;
  return &entry.preview;
}

namespace {
// The curve, surface and B-rep previews share every step but the member they fill.
template <class Fill>
bool EvaluateGeometryPreview(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId, int kind,
                             Fill&& fill, LivePreviewGeometryEntry*& out) {
  out = nullptr;
  const CRhinoObject* captive = doc.LookupObject(captiveId);
  if (ON_UuidIsNil(captiveId) || ON_UuidIsNil(controlId) || !captive || captive->IsDeleted()) return false;
  MorphPreviewCache& cache = manager.MorphPreviews();
  LivePreviewGeometryEntry& entry = cache.geometry[captiveId];
  if (!manager.EnsureLivePreviewBaseGeometry(doc, *captive, entry) || entry.base.kind != kind) return false;
  const ON_CageMorph* morph = manager.GetCachedControlMorph(doc, controlId);
  if (!morph) return false;
  const ControlMorphEntry& c = cache.controlMorphs[controlId];
  const std::uint32_t version = c.valid ? c.controlCrc : 0;
  out = &entry;
  if (SameMorphTime(entry.time, manager.GetCurrentTime()) && entry.controlCrc == version && fill(entry, nullptr)) return true;
  if (!fill(entry, morph)) {
    out = nullptr;
    return false;
  }
  entry.time = manager.GetCurrentTime();
  entry.controlCrc = version;
  ++cache.previewBuildCount;
  return true;
}
}  // namespace

const ON_NurbsCurve* AnimationManager::EvaluateLiveDeformPreviewCurve(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId) {
  LivePreviewGeometryEntry* e = nullptr;
  const bool ok = EvaluateGeometryPreview(*this, doc, captiveId, controlId, StoredGeometry::Curve, [](LivePreviewGeometryEntry& x, const ON_SpaceMorph* m) {
    if (!m) return x.previewCurve.IsValid();
    ON_NurbsCurve c = *x.base.curve;
    if (!c.IsValid() || !c.Morph(*m) || !c.IsValid()) return false;
    x.previewCurve = c;
    return true;
  }, e);
  return ok && e ? &e->previewCurve : nullptr;
}

const ON_NurbsSurface* AnimationManager::EvaluateLiveDeformPreviewSurface(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId) {
  LivePreviewGeometryEntry* e = nullptr;
  const bool ok = EvaluateGeometryPreview(*this, doc, captiveId, controlId, StoredGeometry::Surface, [](LivePreviewGeometryEntry& x, const ON_SpaceMorph* m) {
    if (!m) return x.previewSurface.IsValid();
    ON_NurbsSurface s = *x.base.surface;
    if (!s.IsValid() || !s.Morph(*m) || !s.IsValid()) return false;
    x.previewSurface = s;
    return true;
  }, e);
  return ok && e ? &e->previewSurface : nullptr;
}

const ON_Brep* AnimationManager::EvaluateLiveDeformPreviewBrep(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId) {
  LivePreviewGeometryEntry* e = nullptr;
  const bool ok = EvaluateGeometryPreview(*this, doc, captiveId, controlId, StoredGeometry::Brep, [](LivePreviewGeometryEntry& x, const ON_SpaceMorph* m) {
    if (!m) return x.previewBrep && x.previewBrep->IsValid();
    auto b = std::make_shared<ON_Brep>(*x.base.brep);
    if (!b->IsValid() || !b->Morph(*m) || !b->IsValid()) return false;
    x.previewBrep = b;
    return true;
  }, e);
  return ok && e ? e->previewBrep.get() : nullptr;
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
  return LivePreview<ON_Mesh>(*this, doc, captiveId, [&](const ON_UUID& c) { return EvaluateLiveDeformPreviewMesh(doc, captiveId, c); });
}
const ON_NurbsCurve* AnimationManager::GetLiveDeformPreviewCurve(CRhinoDoc& doc, const ON_UUID& captiveId) {
  return LivePreview<ON_NurbsCurve>(*this, doc, captiveId, [&](const ON_UUID& c) { return EvaluateLiveDeformPreviewCurve(doc, captiveId, c); });
}
const ON_NurbsSurface* AnimationManager::GetLiveDeformPreviewSurface(CRhinoDoc& doc, const ON_UUID& captiveId) {
  return LivePreview<ON_NurbsSurface>(*this, doc, captiveId, [&](const ON_UUID& c) { return EvaluateLiveDeformPreviewSurface(doc, captiveId, c); });
}
const ON_Brep* AnimationManager::GetLiveDeformPreviewBrep(CRhinoDoc& doc, const ON_UUID& captiveId) {
  return LivePreview<ON_Brep>(*this, doc, captiveId, [&](const ON_UUID& c) { return EvaluateLiveDeformPreviewBrep(doc, captiveId, c); });
}

// ---- frame indices of the shape stage ----

std::int64_t AnimationManager::TimeToFrameIndex(double t) const {
  return static_cast<std::int64_t>(std::floor(t * std::fmax(1.0, frameRate) + 1e-9));
}

bool AnimationManager::IsFrameAlreadyApplied(const ON_UUID& objectId, std::int64_t frameIndex) const {
  const auto it = appliedFrames.find(objectId);
  return it != appliedFrames.end() && it->second == frameIndex;
}
