// The track sample cache of the evaluation pass and the invalidation that
// drops cached samples and per-object state after a track edit.
#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackLog.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {
// The record is for diagnostics; long recordings keep only the latest entries.
constexpr size_t kMaxInvalidations = 4096;
constexpr double kSampleTolerance = 1e-5;

bool IsProxyLike(CRhinoDoc& doc, const CRhinoObject& object) {
  const int layer = object.Attributes().m_layer_index;
  if (layer >= 0 && layer < doc.m_layer_table.LayerCount()) {
    ON_wString name = doc.m_layer_table[layer].Name();
    if (name.CompareNoCase(L"TMN_Proxy") == 0) return true;
  }
  ON_wString name = object.Attributes().m_name;
  name.MakeLower();
  const int n = name.Length();
  return n >= 6 && ON_wString(name.Array() + n - 6) == L"_proxy";
}
}  // namespace

double AnimationManager::SampleTimeKey(double t) {
  const double s = 1.0 / kSampleTolerance;
  return std::round(t * s) / s;
}

const TrackSample* AnimationManager::GetTrackSample(const AnimationTrack& track, double time) {
  std::unique_ptr<SampleBuckets>& record = sampleCache[track.GetTrackId()];
  if (!record) record = std::make_unique<SampleBuckets>();
  SampleBuckets& c = *record;
  const double key = SampleTimeKey(time);
  // Newest first: the consumers of a pass ask again for the time just built.
  if (std::isnan(key)) {
    for (size_t i = c.count; i-- > 0;)
      if (std::isnan(c.keys[i])) return &c.bodies[c.bodyOf[i]].sample;
  } else {
    for (size_t i = c.count; i-- > 0;)
      if (c.keys[i] == key) return &c.bodies[c.bodyOf[i]].sample;
  }
  if (track.GetKind() == TrackType::GD2Clip) c.Drop(true, 0.0, 0.0);
  // The sample dropped is the one built longest ago. Playback builds one
  // sample per track at every tick, so a full record rebuilds its oldest body
  // in place (emptied, its arrays kept); no other body is touched.
  std::uint8_t body = 0;
  if (c.count >= kMaxSamplesPerTrack) {
    body = c.bodyOf[0];
    for (size_t i = 1; i < c.count; ++i) {
      c.keys[i - 1] = c.keys[i];
      c.bodyOf[i - 1] = c.bodyOf[i];
    }
    --c.count;
  } else {
    unsigned used = 0;
    for (size_t i = 0; i < c.count; ++i) used |= 1u << c.bodyOf[i];
    while (used & (1u << body)) ++body;
  }
  c.keys[c.count] = key;
  c.bodyOf[c.count] = body;
  ++c.count;
  TrackSample& s = c.bodies[body].sample;
  s.hasTrs = false;
  s.trs = QuaternionKeyframe();
  if (c.extras[body]) {
    s.hasDeformation = s.hasGrips = s.gripsFromSnapshot = false;
    s.vertexOffsets.clear();
    s.channelValues.clear();
    s.componentDeltas.clear();
    s.surface = nullptr;
    s.brep = nullptr;
    s.subd = nullptr;
    s.grips.clear();
  }
  s.time = time;
  s.hasTrs = track.GetQuaternionSampleAtTime(time, s.trs);
  if (s.hasTrs) s.trs.time = time;
  // A track without deformation keys leaves the outputs as emptied above.
  const bool noKeys = track.LacksDeformationKeys();
  const bool deforms = !noKeys || TrackLogEnabled();
  if (deforms)
    s.hasDeformation = track.EvaluateDeformationAtTime(time, s.vertexOffsets, s.channelValues, s.componentDeltas, s.surface, s.brep, s.subd);
  // Without keyframes only a grip snapshot animates the control points.
  const bool grips = noKeys ? track.HasInitialGripSnapshot() : track.UsesControlPointAnimation();
  if (grips) {
    s.hasGrips = track.EvaluateGripOffsetsAtTime(time, s.grips);
    if (!s.hasGrips) {
      s.grips.clear();
      s.hasGrips = s.gripsFromSnapshot = track.GetGripSnapshot(s.grips);
    }
  }
  c.extras[body] = deforms || grips;
  return &s;
}

bool AnimationManager::GetCachedQuaternionSample(const AnimationTrack& track, double time, QuaternionKeyframe& sample) {
  // The buckets share one evaluation among the consumers of a pass; outside
  // a pass (inspectors, commands, export probes) the track answers exactly.
  if (!IsApplyingTransforms()) return track.GetQuaternionSampleAtTime(time, sample);
  const TrackSample* s = GetTrackSample(track, time);
  if (!s || !s->hasTrs) return false;
  sample = s->trs;
  sample.time = time;
  return true;
}

size_t AnimationManager::CachedSampleCount(const ON_UUID& trackId) const {
  const std::unique_ptr<SampleBuckets>* record = sampleCache.Find(trackId);
  return record && *record ? (*record)->count : 0;
}

void AnimationManager::SampleBuckets::Drop(bool all, double from, double to) {
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (all || (keys[i] >= from && keys[i] <= to)) {
      bodies[bodyOf[i]].sample = TrackSample();
      extras[bodyOf[i]] = false;
      continue;
    }
    keys[kept] = keys[i];
    bodyOf[kept] = bodyOf[i];
    ++kept;
  }
  count = static_cast<std::uint8_t>(kept);
}

// The pose record stays: it says how far the pass moved the object from rest,
// which a track edit does not change, so the next pass continues from it and
// the reset still brings the object back.
void AnimationManager::ErasePerObjectState(const ON_UUID& objectId, bool keepLastFrames) {
  bz1Poses.erase(objectId);
  bz1ReferencePoints.erase(objectId);
  bz1PreviewMeshes.erase(objectId);
  yd1Poses.erase(objectId);
  yd1ReferencePoints.erase(objectId);
  controllerFrames.erase(objectId);
  if (!keepLastFrames) {
    memberFrames.erase(objectId);
    restFrames.erase(objectId);
  }
  deformedObjects.erase(objectId);
  appliedFrames.erase(objectId);
  frameDeformedObjects.erase(objectId);
}

void AnimationManager::ClearPassCaches() {
  ++bz1PreviewGeneration;  // what the preview conduit cached belongs to the passes just forgotten
  lastPoses.clear();
  deferredCopies.Clear();
  bz1Poses.clear();
  bz1ReferencePoints.clear();
  bz1PreviewMeshes.clear();
  bz1PublishedPoses.clear();
  yd1Poses.clear();
  yd1ReferencePoints.clear();
  yd1PublishedPoses.clear();
  memberOffsets.clear();
  controllerFrames.clear();
  memberFrames.clear();
  restFrames.clear();
  deformedObjects.clear();
  appliedFrames.clear();
  frameDeformedObjects.clear();
  lastAppliedTime = -1.0;
}

void AnimationManager::InvalidateTrackCaches(const ON_UUID& trackId, double t0, double t1) {
  if (invalidations.size() >= kMaxInvalidations) invalidations.erase(invalidations.begin(), invalidations.begin() + kMaxInvalidations / 2);
  const bool allTimes = !ON_IsValid(t0) || !ON_IsValid(t1);
  double lo = t0, hi = t1;
  if (hi < lo) std::swap(lo, hi);
  invalidations.push_back({trackId, lo, hi, false});
  if (bz1PreviewMode != 0) ++bz1PreviewGeneration;
  if (std::unique_ptr<SampleBuckets>* record = sampleCache.Find(trackId); record && *record) {
    // Both ends included: a key on the widened bound may differ from it in the last bit.
    const double from = lo - kSampleTolerance - 1e-12, to = hi + kSampleTolerance + 1e-12;
    (*record)->Drop(allTimes, from, to);
  }
  EraseStateOfTrackObjects(trackId, false, true);
}

void AnimationManager::InvalidateAllTrackCaches(const ON_UUID& trackId) {
  if (invalidations.size() >= kMaxInvalidations) invalidations.erase(invalidations.begin(), invalidations.begin() + kMaxInvalidations / 2);
  invalidations.push_back({trackId, 0.0, 0.0, true});
  if (bz1PreviewMode != 0) ++bz1PreviewGeneration;
  if (std::unique_ptr<SampleBuckets>* record = sampleCache.Find(trackId); record && *record) (*record)->Drop(true, 0.0, 0.0);
  EraseStateOfTrackObjects(trackId, true, false);
}

// The per-object state of the track's object (its last frames kept when
// asked), of the members its group controller drives, and of its GD1 chain
// copies when asked.
void AnimationManager::EraseStateOfTrackObjects(const ON_UUID& trackId, bool keepObjectLastFrames, bool withChainCopies) {
  if (registry.IsTearingDown()) return;
  const auto where = registry.Index().find(trackId);
  if (where == registry.Index().end()) return;
  const ON_UUID objectId = where->second.objectId;
  ErasePerObjectState(objectId, keepObjectLastFrames);
  const AnimationTrack* track = GetTrack(objectId, where->second.kind);
  if (track && track->DrivesTopGroup()) {
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
      const CRhinoObject* object = doc->LookupObject(objectId);
      const int group = object ? object->Attributes().TopGroup() : -1;
      std::vector<const CRhinoObject*> members;
      if (group >= 0 && group < doc->m_group_table.GroupCount() && !doc->m_group_table[group].IsDeleted())
        doc->m_group_table.GroupMembers(group, members);
      for (const CRhinoObject* member : members) {
        if (!member || member->IsDeleted() || IsProxyLike(*doc, *member)) continue;
        if (member->Attributes().TopGroup() != group || member->Id() == objectId || ON_UuidIsNil(member->Id())) continue;
        ErasePerObjectState(member->Id(), false);
      }
    }
  }
  if (withChainCopies && where->second.kind == TrackType::GD1Clip) {
    const auto chain = gd1ChainObjects.find(trackId);
    if (chain != gd1ChainObjects.end())
      for (const ON_UUID& copy : chain->second)
        if (!ON_UuidIsNil(copy)) ErasePerObjectState(copy, false);
  }
}
