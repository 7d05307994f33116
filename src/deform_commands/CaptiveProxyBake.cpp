// BakeCaptiveProxy's work after the pick: candidates, sample times, the
// captives' rest shapes, the proxies with their tracks and clips, and the
// sampling loop that keys them.
#include "deform_commands/CaptiveProxyBake.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/MorphBindings.h"
#include "common/Localization.h"
#include "common/MadeObjectMark.h"
#include "common/ProxyLink.h"
#include "common/TransformMath.h"
#include "evaluation/ProxyLayer.h"
#include "rhinoSdk.h"
#include "common/TimelinePanelService.h"

namespace {

constexpr double kProxyDefaultFrameRate = 30.0;

using ProxyCandidateMap = std::map<ON_UUID, const CRhinoObject*, ON_UuidByteLess>;

// One captive ready to bake: what it is deformed by, its shape at rest and
// that shape deformed by the cage at time 0 (the proxy's own geometry).
struct PreparedProxy {
  ON_UUID sourceId = ON_nil_uuid;
  ON_UUID controlId = ON_nil_uuid;
  ON_3dmObjectAttributes attributes;
  ProxyShape rest;
  ProxyShape atZero;
};

// One proxy made: its track is borrowed from the manager.
struct CaptiveProxyEntry {
  ON_UUID sourceId = ON_nil_uuid;
  ON_UUID proxyId = ON_nil_uuid;
  ON_UUID controlId = ON_nil_uuid;
  AnimationTrack* track = nullptr;
  int payloadKind = kProxyMeshOffsets;
  const ProxyShape* rest = nullptr;
};

const CRhinoObject* ProxyLiveObject(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

const CRhinoObject* ProxyLiveControl(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = ProxyLiveObject(doc, id);
  return CRhinoMorphControl::Cast(object) ? object : nullptr;
}

// The control the host reports for the candidate, else the picked one.
ON_UUID ProxyControlOf(const CRhinoObject& candidate, const ON_UUID& pickedControl) {
  if (const CRhinoObject* holder = RhinoControlObject(&candidate); holder && ON_UuidIsNotNil(holder->Id()))
    return holder->Id();
  return pickedControl;
}

// The registry is a cache of the document that undo does not replay: this
// event keeps it in step when the bake's proxies are taken back or redone,
// giving each source the proxy it had before the bake.
class CProxyRegistrationUndo : public CRhinoUndoEventHandler {
 public:
  struct Link {
    ON_UUID source, previous, proxy;
  };
  explicit CProxyRegistrationUndo(std::vector<Link> links) : m_links(std::move(links)) {}
  void Undo(const CRhinoCommand*, CRhinoDoc& doc, bool bUndo, unsigned int) override {
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager) return;
    for (const Link& link : m_links) {
      if (!bUndo) {
        manager->RegisterProxy(link.source, link.proxy);
        // The proxy of an earlier bake may have been shown since the undo.
        manager->HideReplacedProxies(doc);
      } else if (manager->GetProxyForSource(link.source) == link.proxy) {
        if (ON_UuidIsNil(link.previous))
          manager->UnregisterProxy(link.source);
        else
          manager->RegisterProxy(link.source, link.previous);
      }
    }
  }
  int Size() const override { return static_cast<int>(m_links.size() * sizeof(Link)); }

 private:
  std::vector<Link> m_links;
};

// ---- candidates ----

ProxyCandidateMap CollectProxyCandidates(const std::vector<const CRhinoObject*>& picked, ON_UUID& pickedControl) {
  ProxyCandidateMap candidates;
  pickedControl = ON_nil_uuid;
  for (const CRhinoObject* object : picked) {
    if (!object) continue;
    if (CRhinoMorphControl::Cast(object)) {
      if (ON_UuidIsNil(pickedControl)) pickedControl = object->Id();
      std::vector<const CRhinoObject*> captives;
      RhinoGetCaptiveObjects(object, captives);
      for (const CRhinoObject* captive : captives)
        if (captive && ON_UuidIsNotNil(captive->Id())) candidates.emplace(captive->Id(), captive);
    } else if (ON_UuidIsNotNil(object->Id())) {
      candidates.emplace(object->Id(), object);
    }
  }
  return candidates;
}

// The proxy's attributes: the source's, without its user data and strings
// (bindings and base-point strings belong to the source), on the proxy
// layer, named after it and linked to it. Its id is chosen here so that it
// carries its mark from the start (common/ProxyLink.h).
ON_3dmObjectAttributes ProxyAttributesOf(const CRhinoObject& source, int layerIndex) {
  ON_3dmObjectAttributes attributes = source.Attributes();
  attributes.PurgeUserData();
  attributes.DeleteAllUserStrings();
  attributes.m_uuid = ON_CreateUuid();
  WriteMadeMark(attributes, attributes.m_uuid);
  attributes.m_layer_index = layerIndex;
  attributes.m_name = MakeProxyName(source, L"Proxy");
  attributes.SetUserString(kProxySourceIdKey, ON_UuidToString(source.Id()).Array());
  return attributes;
}

// ---- the document side ----

const CRhinoObject* AddProxyObject(CRhinoDoc& doc, const ProxyShape& shape, const ON_3dmObjectAttributes& attributes) {
  switch (shape.kind) {
    case kProxyCurveSnapshot: return doc.AddCurveObject(shape.curve, &attributes);
    case kProxySurfaceSnapshot: return doc.AddSurfaceObject(shape.surface, &attributes);
    case kProxyBrepSnapshot: return doc.AddBrepObject(shape.brep, &attributes);
    case kProxySubDSnapshot: {
      auto* object = new CRhinoSubDObject(attributes);
      object->SetSubD(new ON_SubD(shape.subd));
      if (!doc.AddObject(object, false, false)) {
        delete object;
        return nullptr;
      }
      return object;
    }
    default: return doc.AddMeshObject(shape.mesh, &attributes);
  }
}

// A key of the payload at t: a snapshot (Step) or vertex offsets (Linear).
AnimationKeyframe ProxySnapshotKey(double t, const ProxyShape& shape) {
  AnimationKeyframe key(t, shape.kind == kProxyCurveSnapshot ? KeyframeType::Curve : KeyframeType::Custom,
                        ON_3dPoint::Origin);
  key.SetInterpolation(InterpolationType::Step);
  switch (shape.kind) {
    case kProxyCurveSnapshot: key.SetCurveSnapshot(shape.curve); break;
    case kProxySurfaceSnapshot: key.SetSurfaceSnapshot(shape.surface); break;
    case kProxyBrepSnapshot: key.SetBrepSnapshot(shape.brep); break;
    case kProxySubDSnapshot: key.SetSubDSnapshot(shape.subd); break;
    default: break;
  }
  return key;
}

AnimationKeyframe ProxyOffsetKey(double t, std::vector<ON_3dVector>&& offsets) {
  AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint::Origin);
  key.SetInterpolation(InterpolationType::Linear);
  key.SetVertexOffsets(std::move(offsets));
  return key;
}

// The track holds the shape at 0 as its rest snapshot and its first key.
void SeedProxyTrack(AnimationTrack& track, const ProxyShape& atZero) {
  switch (atZero.kind) {
    case kProxyCurveSnapshot: track.SetCurveSnapshot(atZero.curve); break;
    case kProxySurfaceSnapshot: track.SetSurfaceSnapshot(atZero.surface); break;
    case kProxyBrepSnapshot: track.SetBrepSnapshot(atZero.brep); break;
    case kProxySubDSnapshot: track.SetSubDSnapshot(atZero.subd); break;
    default: track.SetMeshSnapshot(atZero.mesh); break;
  }
  if (atZero.kind == kProxyMeshOffsets)
    track.AddKeyframe(ProxyOffsetKey(
        0.0, std::vector<ON_3dVector>(static_cast<size_t>(atZero.mesh.VertexCount()), ON_3dVector(0, 0, 0))));
  else
    track.AddKeyframe(ProxySnapshotKey(0.0, atZero));
}

// Keys one entry at t with its rest shape deformed by the morph; a shape
// that fails adds no key.
void KeyProxyEntry(const CaptiveProxyEntry& entry, double t, const ON_SpaceMorph& morph) {
  if (entry.payloadKind == kProxyMeshOffsets) {
    const ON_Mesh* base = entry.track->GetMeshSnapshot();
    std::vector<ON_3dVector> offsets;
    if (base && MorphedVertexOffsets(entry.rest->mesh, *base, morph, offsets))
      entry.track->AddKeyframe(ProxyOffsetKey(t, std::move(offsets)));
    return;
  }
  ProxyShape morphed;
  if (MorphProxyShape(*entry.rest, morph, morphed)) entry.track->AddKeyframe(ProxySnapshotKey(t, morphed));
}

// A proxy may show nothing: its track disabled, fewer than two keys, or
// neither a deformation nor a curve animation.
bool IsSuspectProxyEntry(const CaptiveProxyEntry& entry) {
  const AnimationTrack& track = *entry.track;
  return !track.IsEnabled() || track.Keyframes().size() < 2 || (!track.HasDeformation() && !track.HasCurveAnimation());
}

// Disables the entries' tracks (a pass must not play half-made keys) and
// enables them again however the sampling ends.
class ProxyTracksHeld {
 public:
  explicit ProxyTracksHeld(const std::vector<CaptiveProxyEntry>& entries) : m_entries(entries) {
    for (const CaptiveProxyEntry& entry : m_entries) entry.track->SetEnabled(false);
  }
  ~ProxyTracksHeld() {
    for (const CaptiveProxyEntry& entry : m_entries) entry.track->SetEnabled(true);
  }
  ProxyTracksHeld(const ProxyTracksHeld&) = delete;
  ProxyTracksHeld& operator=(const ProxyTracksHeld&) = delete;

 private:
  const std::vector<CaptiveProxyEntry>& m_entries;
};

// ---- the bake inside the scope ----

// The candidates with a live control and a shape, read at rest.
std::vector<PreparedProxy> ReadProxySources(CRhinoDoc& doc, const ProxyCandidateMap& candidates,
                                            const ON_UUID& pickedControl) {
  std::vector<PreparedProxy> prepared;
  for (const auto& [id, picked] : candidates) {
    const CRhinoObject* source = ProxyLiveObject(doc, id);
    if (!source) continue;
    PreparedProxy proxy;
    proxy.sourceId = id;
    proxy.controlId = ProxyControlOf(*source, pickedControl);
    if (!ProxyLiveControl(doc, proxy.controlId) || !ReadProxyShape(*source, proxy.rest)) continue;
    proxy.attributes = ProxyAttributesOf(*source, -1);
    prepared.push_back(std::move(proxy));
  }
  return prepared;
}

// Each rest shape deformed by its control's cage as it stands now (time 0),
// one cage morph per control; a candidate whose cage gives no morph or
// whose shape does not survive it is dropped.
void DeformProxiesAtZero(CRhinoDoc& doc, std::vector<PreparedProxy>& prepared) {
  std::map<ON_UUID, std::unique_ptr<ON_CageMorph>, ON_UuidByteLess> morphs;  // null: the control gives none
  std::vector<PreparedProxy> kept;
  for (PreparedProxy& proxy : prepared) {
    auto [slot, fresh] = morphs.try_emplace(proxy.controlId);
    if (fresh) {
      auto morph = std::make_unique<ON_CageMorph>();
      const CRhinoObject* control = ProxyLiveControl(doc, proxy.controlId);
      if (control && GetControlCageMorph(*control, *morph)) slot->second = std::move(morph);
    }
    if (slot->second && MorphProxyShape(proxy.rest, *slot->second, proxy.atZero)) kept.push_back(std::move(proxy));
  }
  prepared = std::move(kept);
}

// The track's clip: the one the timeline already made for it, else a new
// one (a second clip of the same track would show the bake twice).
ON_UUID ProxyClipOf(AnimationManager& manager, const ON_UUID& trackId) {
  manager.EnsureTrackClips();
  for (const auto& [id, clip] : manager.Clips())
    if (clip.ownerTrackId == trackId) return id;
  ON_UUID clipId = ON_nil_uuid;
  return manager.CreateClip(clipId, AnimationClip::KeyframeSegment, trackId) ? clipId : ON_nil_uuid;
}

// Adds each proxy with its track and clip; the entries made.
std::vector<CaptiveProxyEntry> AddProxies(CRhinoDoc& doc, AnimationManager& manager,
                                          std::vector<PreparedProxy>& prepared, int layerIndex, double bakeEnd,
                                          const ON_wString& clipName, ProxyBakeReport& report) {
  std::vector<CaptiveProxyEntry> entries;
  std::vector<CProxyRegistrationUndo::Link> registrations;
  for (PreparedProxy& proxy : prepared) {
    proxy.attributes.m_layer_index = layerIndex;
    const CRhinoObject* added = AddProxyObject(doc, proxy.atZero, proxy.attributes);
    if (!added || ON_UuidIsNil(added->Id())) continue;
    const ON_UUID proxyId = added->Id();
    if (ON_UuidCompare(proxyId, proxy.attributes.m_uuid) != 0) {  // the document chose another id
      ON_3dmObjectAttributes marked = added->Attributes();
      WriteMadeMark(marked, proxyId);
      doc.ModifyObjectAttributes(CRhinoObjRef(proxyId), marked, true);
    }
    report.proxies.push_back(proxyId);
    doc.HideObject(CRhinoObjRef(proxyId), manager.IsProxyCacheEnabled());
    AnimationTrack* track = manager.GetOrCreateTrack(proxyId, TrackType::Keyframe);
    if (!track) continue;
    track->SetDuration(bakeEnd);
    SeedProxyTrack(*track, proxy.atZero);
    const ON_UUID clipId = ProxyClipOf(manager, track->GetTrackId());
    if (ON_UuidIsNotNil(clipId)) {
      manager.AddClipMember(clipId, proxyId);
      if (AnimationClip* clip = manager.FindClip(clipId)) clip->name = clipName;
    }
    registrations.push_back({proxy.sourceId, manager.GetProxyForSource(proxy.sourceId), proxyId});
    manager.RegisterProxy(proxy.sourceId, proxyId);
    entries.push_back({proxy.sourceId, proxyId, proxy.controlId, track, proxy.rest.kind, &proxy.rest});
  }
  if (!registrations.empty() && doc.UndoRecordingIsActive()) {
    auto* event = new CProxyRegistrationUndo(std::move(registrations));
    if (!doc.AddCustomUndoEvent(event)) delete event;
  }
  return entries;
}

// Seeks to every sample time after 0 and keys each entry from its
// control's cage there, one cage morph per control and time.
void SampleProxies(CRhinoDoc& doc, AnimationManager& manager, const std::vector<double>& times,
                   const std::vector<CaptiveProxyEntry>& entries, ProxyBakeReport& report) {
  std::map<ON_UUID, std::vector<const CaptiveProxyEntry*>, ON_UuidByteLess> byControl;
  for (const CaptiveProxyEntry& entry : entries) byControl[entry.controlId].push_back(&entry);
  ProxyTracksHeld held(entries);
  for (const double t : times) {
    if (t <= kProxySampleTimeTolerance) continue;
    manager.Seek(t);
    ++report.frameCount;
    for (const auto& [controlId, group] : byControl) {
      const CRhinoObject* control = ProxyLiveControl(doc, controlId);
      ON_CageMorph morph;
      if (!control || !GetControlCageMorph(*control, morph)) continue;
      ++report.cageMorphCount;
      for (const CaptiveProxyEntry* entry : group)
        if (ProxyLiveObject(doc, entry->sourceId)) KeyProxyEntry(*entry, t, morph);
    }
  }
}

void PrintProxyBakeSummary(CRhinoDoc& doc, const std::vector<CaptiveProxyEntry>& entries, double fps,
                           ProxyBakeReport& report) {
  for (const CaptiveProxyEntry& entry : entries)
    if (entry.track->HasDeformation()) ++report.bakedCount;
  RhinoApp().Print(L"BakeCaptiveProxy: baked %d proxy object(s), %d frame(s) at %.3g fps.\n", report.bakedCount,
                   report.frameCount, fps);
  RhinoApp().Print(
      L"BakeCaptiveProxy: proxies are hidden by default; scrub/play the timeline to view cached animation.\n");
  int suspects = 0;
  for (const CaptiveProxyEntry& entry : entries) {
    if (!IsSuspectProxyEntry(entry)) continue;
    ++suspects;
    const CRhinoObject* proxy = ProxyLiveObject(doc, entry.proxyId);
    const ON_wString name = proxy ? proxy->Attributes().m_name : ON_wString(L"(proxy)");
    RhinoApp().Print(L"BakeCaptiveProxy: Warning: %ls mode=%ls keys=%d enabled=%d payload=%d\n", name.Array(),
                     PayloadKindName(entry.payloadKind), static_cast<int>(entry.track->Keyframes().size()),
                     entry.track->IsEnabled() ? 1 : 0, entry.track->HasDeformation() ? 1 : 0);
  }
  if (suspects > 0)
    RhinoApp().Print(
        L"BakeCaptiveProxy: %d proxy object(s) may show no visible animation; check sampling/controller evaluation.\n",
        suspects);
}

ProxyBakeReport BakeInsideScope(CRhinoDoc& doc, AnimationManager& manager, const ProxyCandidateMap& candidates,
                                const ON_UUID& pickedControl, double bakeEnd, double fps) {
  ProxyBakeReport report;
  bool anyControl = false;
  for (const auto& [id, candidate] : candidates)
    if (const CRhinoObject* source = ProxyLiveObject(doc, id);
        source && ON_UuidIsNotNil(ProxyControlOf(*source, pickedControl)))
      anyControl = true;
  if (!anyControl) {
    RhinoApp().Print(L"BakeCaptiveProxy: No morph controller found for the selected objects.\n");
    RhinoApp().Print(
        L"Tip: select the morph control itself, or select objects that were captured by a morph control.\n");
    return report;
  }
  // The rest shapes are read at rest, before the seek: the host deforms its
  // captives with their cage, so after a seek they would be deformed twice.
  std::vector<PreparedProxy> prepared = ReadProxySources(doc, candidates, pickedControl);
  manager.Seek(0.0);
  DeformProxiesAtZero(doc, prepared);

  std::vector<double> times;
  const bool timesFit = BuildProxySampleTimes(bakeEnd, fps, manager.CollectKeyTimes(), times);
  std::uint64_t pointsPerSample = 0;
  for (const PreparedProxy& proxy : prepared) pointsPerSample += proxy.rest.PointCount();
  if (!timesFit || (!times.empty() && pointsPerSample > kMaxProxyBakeKeyPoints / times.size())) {
    RhinoApp().Print(
        L"BakeCaptiveProxy: too much to bake: %.0f sample(s) of %llu point(s); at most %d samples and %llu keys x points. "
        L"Shorten the animation or lower the frame rate.\n",
        timesFit ? static_cast<double>(times.size()) : std::floor(bakeEnd * fps) + 1.0,
        static_cast<unsigned long long>(pointsPerSample), static_cast<int>(kMaxProxyBakeSamples),
        static_cast<unsigned long long>(kMaxProxyBakeKeyPoints));
    report.result = CRhinoCommand::failure;
    return report;
  }
  if (prepared.empty()) {
    RhinoApp().Print(L"No valid captive objects could be baked.\n");
    report.result = CRhinoCommand::failure;
    return report;
  }
  const int layerIndex = EnsureProxyLayer(doc);
  if (layerIndex < 0) {
    RhinoApp().Print(L"Failed to create/find proxy layer.\n");
    report.result = CRhinoCommand::failure;
    return report;
  }
  const ON_wString clipName = TrFormat(L"cmd.bake_proxy.clip_name_fmt", L"Proxy Bake (%.0f fps)", fps);
  const std::vector<CaptiveProxyEntry> entries =
      AddProxies(doc, manager, prepared, layerIndex, bakeEnd, clipName, report);
  if (entries.empty()) {
    RhinoApp().Print(L"No valid captive objects could be baked.\n");
    report.result = CRhinoCommand::failure;
    return report;
  }
  SampleProxies(doc, manager, times, entries, report);
  PrintProxyBakeSummary(doc, entries, fps, report);
  report.result = CRhinoCommand::success;
  return report;
}

}  // namespace

// ---- the computing half ----

const wchar_t* PayloadKindName(int kind) {
  switch (kind) {
    case kProxyCurveSnapshot: return L"CurveSnapshot";
    case kProxySurfaceSnapshot: return L"SurfaceSnapshot";
    case kProxyBrepSnapshot: return L"BrepSnapshot";
    case kProxySubDSnapshot: return L"SubDSnapshot";
    default: return L"MeshOffsets";
  }
}

int ClassifyProxyPayload(const CRhinoObject& object) {
  if (CRhinoCurveObject::Cast(&object)) return kProxyCurveSnapshot;
  if (CRhinoSurfaceObject::Cast(&object)) return kProxySurfaceSnapshot;
  if (CRhinoBrepObject::Cast(&object)) return kProxyBrepSnapshot;
  if (CRhinoSubDObject::Cast(&object)) return kProxySubDSnapshot;
  return kProxyMeshOffsets;
}

double ProxyBakeFrameRate(double fps) { return std::isfinite(fps) && fps > 0.0 ? fps : kProxyDefaultFrameRate; }

bool BuildProxySampleTimes(double end, double fps, const std::vector<double>& keyTimes, std::vector<double>& times) {
  times.clear();
  fps = ProxyBakeFrameRate(fps);
  if (!std::isfinite(end) || end <= 0.0) return false;
  // Grid times alone: floor(end * fps) + 1 of them, plus the end.
  const double gridCount = std::floor(end * fps) + 2.0;
  if (!(gridCount <= static_cast<double>(kMaxProxyBakeSamples) + 1.0)) return false;
  std::vector<double> all;
  for (std::int64_t i = 0;; ++i) {
    const double t = static_cast<double>(i) / fps;
    if (!(t < end + kProxySampleTimeTolerance)) break;
    all.push_back(std::clamp(t, 0.0, end));
  }
  all.push_back(end);
  for (const double t : keyTimes)
    if (std::isfinite(t) && t >= -kProxySampleTimeTolerance && t <= end + kProxySampleTimeTolerance)
      all.push_back(std::clamp(t, 0.0, end));
  std::sort(all.begin(), all.end());
  for (const double t : all)
    if (times.empty() || t - times.back() > kProxySampleTimeTolerance) times.push_back(t);
  if (times.empty() || std::fabs(times.front()) > kProxySampleTimeTolerance) times.insert(times.begin(), 0.0);
  if (times.size() > kMaxProxyBakeSamples) {
    times.clear();
    return false;
  }
  return true;
}

std::uint64_t ProxyShape::PointCount() const {
  switch (kind) {
    case kProxyCurveSnapshot: return static_cast<std::uint64_t>(std::max(0, curve.CVCount()));
    case kProxySurfaceSnapshot: return static_cast<std::uint64_t>(std::max(0, surface.CVCount()));
    case kProxyBrepSnapshot: {
      std::uint64_t count = 0;
      for (int i = 0; i < brep.FaceCount(); ++i)
        if (const ON_NurbsSurface* face = brep.Face(i))
          count += static_cast<std::uint64_t>(std::max(0, face->CVCount()));
      return count;
    }
    case kProxySubDSnapshot: return static_cast<std::uint64_t>(subd.VertexCount());
    default: return static_cast<std::uint64_t>(mesh.VertexCount());
  }
}

bool ReadProxyShape(const CRhinoObject& source, ProxyShape& shape) {
  shape = ProxyShape();
  shape.kind = ClassifyProxyPayload(source);
  switch (shape.kind) {
    case kProxyCurveSnapshot: return GetCurveObjectNurbsForm(CRhinoCurveObject::Cast(&source), shape.curve);
    case kProxySurfaceSnapshot: {
      const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(source.Geometry());
      if (!surface || !surface->IsValid()) return false;
      shape.surface = *surface;
      return true;
    }
    case kProxyBrepSnapshot: {
      const ON_Brep* brep = ON_Brep::Cast(source.Geometry());
      if (!brep || !brep->IsValid()) return false;
      shape.brep = *brep;
      return true;
    }
    case kProxySubDSnapshot: {
      const ON_SubD* subd = ON_SubD::Cast(source.Geometry());
      return subd && CopySubD(*subd, shape.subd);
    }
    default: {
      if (const ON_Mesh* own = ON_Mesh::Cast(source.Geometry())) {
        shape.mesh = *own;
        shape.mesh.Compact();
        return shape.mesh.VertexCount() > 0 && shape.mesh.FaceCount() > 0;
      }
      return BuildObjectRenderMesh(source, shape.mesh);
    }
  }
}

bool MorphProxyShape(const ProxyShape& rest, const ON_SpaceMorph& morph, ProxyShape& out) {
  out = ProxyShape();
  out.kind = rest.kind;
  switch (rest.kind) {
    case kProxyCurveSnapshot:
      out.curve = rest.curve;
      if (!out.curve.Morph(morph) || !out.curve.IsValid()) return false;
      out.curve.PurgeUserData();
      return true;
    case kProxySurfaceSnapshot:
      out.surface = rest.surface;
      if (!out.surface.Morph(morph) || !out.surface.IsValid()) return false;
      out.surface.PurgeUserData();
      return true;
    case kProxyBrepSnapshot:
      out.brep = rest.brep;
      if (!out.brep.IsValid() || !out.brep.Morph(morph) || !out.brep.IsValid()) return false;
      out.brep.PurgeUserData();
      return true;
    case kProxySubDSnapshot:
      if (!CopySubD(rest.subd, out.subd) || !out.subd.Morph(morph) || !out.subd.IsValid()) return false;
      out.subd.PurgeUserData();
      return true;
    default:
      out.mesh = rest.mesh;
      if (!out.mesh.Morph(morph) || out.mesh.VertexCount() == 0 || out.mesh.FaceCount() == 0) return false;
      out.mesh.PurgeUserData();
      return true;
  }
}

bool MorphedVertexOffsets(const ON_Mesh& rest, const ON_Mesh& base, const ON_SpaceMorph& morph,
                          std::vector<ON_3dVector>& offsets) {
  const int count = rest.VertexCount();
  if (count == 0 || count != base.VertexCount()) return false;
  offsets.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    offsets[static_cast<size_t>(i)] =
        morph.MorphPoint(rest.m_V[static_cast<size_t>(i)]) - base.m_V[static_cast<size_t>(i)];
  return true;
}

// ---- the scope ----

ProxyBakeScope::ProxyBakeScope(AnimationManager* manager) : m_playback(manager), m_manager(manager) {
  if (!m_manager) return;
  m_manager->ResetObjectsToRest();
  m_manager->BeginManualMorphEvaluation();
}

ProxyBakeScope::~ProxyBakeScope() {
  if (m_manager) m_manager->EndManualMorphEvaluation();
}

// ---- the bake ----

ProxyBakeReport BakeCaptiveProxies(CRhinoDoc& doc, AnimationManager& manager,
                                   const std::vector<const CRhinoObject*>& picked) {
  ON_UUID pickedControl = ON_nil_uuid;
  const ProxyCandidateMap candidates = CollectProxyCandidates(picked, pickedControl);
  ProxyBakeReport report;
  if (candidates.empty()) {
    if (ON_UuidIsNotNil(pickedControl)) {
      RhinoApp().Print(L"No captive objects found on the selected morph control.\n");
      RhinoApp().Print(L"Tip: select the objects being deformed (captives) and run BakeCaptiveProxy again,\n");
      RhinoApp().Print(L"or recapture objects to this control in Rhino.\n");
    } else {
      RhinoApp().Print(L"No valid objects selected.\n");
    }
    return report;
  }
  const double bakeEnd = manager.GetEndTime() > 0.0 ? manager.GetEndTime() : 0.0;
  if (!(bakeEnd > 0.0)) {
    RhinoApp().Print(L"Animation duration is 0. Nothing to bake.\n");
    return report;
  }
  const double fps = ProxyBakeFrameRate(manager.GetFrameRate());
  // The undo step brackets the scope, so that it holds the transport as the
  // command found it and gives it back so.
  AnimationUndoScope undo(&doc, &manager, L"BakeCaptiveProxy", ON_nil_uuid);
  {
    // The sources and the proxies that stood in for them before, as found:
    // a bake that adds a proxy changes them of its own (the new proxy stands in).
    std::vector<ON_UUID> standIns;
    for (const auto& [id, candidate] : candidates) {
      standIns.push_back(id);
      if (const ON_UUID before = manager.GetProxyForSource(id); ON_UuidIsNotNil(before)) standIns.push_back(before);
    }
    ProxyBakeScope scope(&manager);
    report = BakeInsideScope(doc, manager, candidates, pickedControl, bakeEnd, fps);
    if (!report.proxies.empty())
      for (const ON_UUID& id : standIns) scope.Leave(id);
  }
  if (report.result == CRhinoCommand::success && !manager.IsProxyCacheEnabled()) {
    // The seek back showed them (with the proxy cache off the passes show
    // registered proxies); they are left hidden until the timeline plays.
    for (const ON_UUID& proxy : report.proxies) doc.HideObject(CRhinoObjRef(proxy));
  }
  undo.Commit();
  if (report.result == CRhinoCommand::success) {
    TimelinePanel().RefreshTimeline();
    doc.Redraw();
  }
  return report;
}
