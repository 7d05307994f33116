// The manager's track registry, track links and clips.
#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "on_uuid.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

bool UuidByteLess(const ON_UUID& a, const ON_UUID& b) { return ON_UuidByteLess()(a, b); }

// Fresh clip ids drawn before CreateClip gives up: a generator that keeps
// repeating ids must not hang the UI thread.
constexpr int kMaxClipIdDraws = 64;

// Deletes the GD1 chain copies a removed path track generated in the active document.
void DeleteGD1ChainCopies(const ON_UUID& trackId, UuidMap<AppliedPose>& poses) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  const ON_wString idText = ON_UuidToString(trackId);
  std::vector<CRhinoObject*> doomed;
  // Hidden copies too: none may be left behind when its track goes.
  CRhinoObjectIterator it(*doc, CRhinoObjectIterator::undeleted_objects, CRhinoObjectIterator::active_and_reference_objects);
  for (CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted()) continue;
    ON_wString value;
    if (object->Attributes().GetUserString(L"Tamsorin.GD1.TrackId", value) && value.CompareNoCase(idText) == 0)
      doomed.push_back(object);
  }
  for (CRhinoObject* object : doomed) {
    const ON_UUID id = object->Attributes().m_uuid;
    doc->DeleteObject(CRhinoObjRef(object), true, true);
    poses.erase(id);
  }
}

}  // namespace

// ---- lookup ----

AnimationTrack* AnimationManager::GetTrack(const ON_UUID& objectId, int kind) const {
  const auto object = tracks.find(objectId);
  if (object == tracks.end()) return nullptr;
  const auto track = object->second.find(kind);
  return track == object->second.end() ? nullptr : track->second.get();
}

AnimationTrack* AnimationManager::GetTrackById(const ON_UUID& trackId) const {
  if (ON_UuidIsNil(trackId)) return nullptr;
  const auto it = trackIndex.find(trackId);
  return it == trackIndex.end() ? nullptr : GetTrack(it->second.objectId, it->second.kind);
}

std::vector<AnimationManager::TrackListEntry> AnimationManager::GetTrackList() const {
  struct Ranked {
    int priority;
    TrackListEntry entry;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(trackIndex.size());
  for (const auto& [objectId, kinds] : tracks)
    for (const auto& [kind, track] : kinds)
      if (!track->UsesRotationClipsOnly()) ranked.push_back({TemplatePriority(kind), {track->GetTrackId(), objectId, kind, track.get()}});
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    if (UuidByteLess(a.entry.objectId, b.entry.objectId)) return true;
    if (UuidByteLess(b.entry.objectId, a.entry.objectId)) return false;
    return UuidByteLess(a.entry.trackId, b.entry.trackId);
  });
  std::vector<TrackListEntry> list;
  list.reserve(ranked.size());
  for (const Ranked& r : ranked) list.push_back(r.entry);
  return list;
}

AnimationTrack* AnimationManager::SelectPrimaryTrack(const KindMap& kinds) const {
  AnimationTrack* best[3] = {nullptr, nullptr, nullptr};
  int bestPriority[3] = {INT_MIN, INT_MIN, INT_MIN};
  for (const auto& [kind, track] : kinds) {
    const int priority = TemplatePriority(kind);
    const bool candidate[3] = {true, track->IsEnabled(), track->IsEnabled() && !track->UsesRotationClipsOnly()};
    for (int i = 0; i < 3; ++i)
      if (candidate[i] && priority > bestPriority[i]) {
        best[i] = track.get();
        bestPriority[i] = priority;
      }
  }
  return best[2] ? best[2] : (best[1] ? best[1] : best[0]);
}

AnimationTrack* AnimationManager::GetPrimaryTrack(const ON_UUID& objectId) const {
  const auto it = tracks.find(objectId);
  return it == tracks.end() ? nullptr : SelectPrimaryTrack(it->second);
}

bool AnimationManager::PrimaryTrackKindIs(const ON_UUID& objectId, int kind) const {
  const AnimationTrack* primary = GetPrimaryTrack(objectId);
  return primary && primary->GetKind() == kind;
}

std::vector<double> AnimationManager::CollectKeyTimes() const {
  // Each track's times are one run, sorted, exact repeats dropped; the runs
  // are merged pairwise, dropping repeats at every merge, so tracks keyed on
  // the same frames cost little more than one. Dropping exact repeats never
  // changes which times the 1e-8 rule below keeps.
  std::vector<std::vector<double>> runs;
  for (const TrackListEntry& e : GetTrackList()) {
    std::vector<double> run;
    if (e.kind == TrackType::Keyframe || e.kind == TrackType::BZ1Position || e.kind == TrackType::YD1Position) {
      for (const AnimationKeyframe& k : e.track->Keyframes())
        if (k.GetKeyType() != KeyframeType::Rotation && std::isfinite(k.GetTime())) run.push_back(k.GetTime());
    } else if (e.kind == TrackType::QuaternionKey) {
      for (const QuaternionKeyframe& k : e.track->QuaternionKeys())
        if (std::isfinite(k.time)) run.push_back(k.time);
    }
    if (!std::is_sorted(run.begin(), run.end())) std::sort(run.begin(), run.end());
    run.erase(std::unique(run.begin(), run.end()), run.end());
    if (!run.empty()) runs.push_back(std::move(run));
  }
  while (runs.size() > 1) {
    std::vector<std::vector<double>> merged;
    merged.reserve((runs.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
      std::vector<double> both;
      both.reserve(runs[i].size() + runs[i + 1].size());
      std::set_union(runs[i].begin(), runs[i].end(), runs[i + 1].begin(), runs[i + 1].end(), std::back_inserter(both));
      merged.push_back(std::move(both));
    }
    if (runs.size() % 2 != 0) merged.push_back(std::move(runs.back()));
    runs.swap(merged);
  }
  std::vector<double> distinct;
  if (runs.empty()) return distinct;
  for (double t : runs.front())
    if (distinct.empty() || t - distinct.back() > 1e-8) distinct.push_back(t);
  return distinct;
}

bool AnimationManager::IsTrackEnabled(const ON_UUID& trackId) const {
  const AnimationTrack* track = GetTrackById(trackId);
  return track ? track->IsEnabled() : true;
}

bool AnimationManager::SetTrackEnabled(const ON_UUID& trackId, bool enabled) {
  AnimationTrack* track = GetTrackById(trackId);
  if (!track) return false;
  track->SetEnabled(enabled);
  return true;
}

bool AnimationManager::GetGD1ChainObjectIds(const ON_UUID& trackId, std::vector<ON_UUID>& ids) const {
  ids.clear();
  if (ON_UuidIsNil(trackId)) return false;
  const auto it = gd1ChainObjects.find(trackId);
  if (it == gd1ChainObjects.end()) return false;
  ids = it->second;
  return true;
}

// ---- creation ----

AnimationTrack* AnimationManager::GetOrCreateTrack(const ON_UUID& objectId, int kind) {
  if (ON_UuidIsNil(objectId)) return nullptr;
  if (AnimationTrack* existing = GetTrack(objectId, kind)) {
    if (kind == TrackType::HistoryTransform) existing->SetHistoryDriven(true);
    return existing;
  }
  const TrackTemplate* t = FindTrackTemplate(kind);
  auto track = std::make_unique<AnimationTrack>(objectId, t ? t->defaultCategory : 3);
  track->SetOwner(this);
  track->SetKind(kind);
  track->SetClipsEnabled(t ? t->clipsEnabled != 0 : false);
  track->SetHistoryDriven(kind == TrackType::HistoryTransform);
  AnimationTrack* raw = track.get();
  tracks[objectId][kind] = std::move(track);
  IndexTrack(raw);
  return raw;
}

AnimationTrack* AnimationManager::GetOrCreateKeyframeTrack(const ON_UUID& objectId) { return GetOrCreateTrack(objectId, TrackType::Keyframe); }

bool AnimationManager::AddTrack(const ON_UUID& objectId, AnimationTrack* track) {
  if (!track) return false;
  std::unique_ptr<AnimationTrack> owned(track);
  owned->SetOwner(this);
  owned->SetObjectId(objectId);
  KindMap& kinds = tracks[objectId];
  auto it = kinds.find(owned->GetKind());
  if (it != kinds.end()) {
    UnindexTrack(it->second->GetTrackId());
    it->second = std::move(owned);
  } else {
    it = kinds.emplace(track->GetKind(), std::move(owned)).first;
  }
  IndexTrack(it->second.get());
  return true;
}

void AnimationManager::IndexTrack(const AnimationTrack* track) {
  if (!track) return;
  trackIndex[track->GetTrackId()] = {track->GetObjectId(), track->GetKind()};
}

void AnimationManager::UnindexTrack(const ON_UUID& trackId) { trackIndex.erase(trackId); }

// ---- removal ----

bool AnimationManager::RemoveTrackAt(const ON_UUID& objectId, int kind) {
  auto object = tracks.find(objectId);
  if (object == tracks.end()) return false;
  auto found = object->second.find(kind);
  if (found == object->second.end()) return false;
  // What the steps below need is taken before the track is destroyed.
  const ON_UUID trackId = found->second->GetTrackId();
  UnlinkTracksOfMaster(trackId);
  if (kind == TrackType::GD1Clip) {
    DeleteGD1ChainCopies(trackId, lastPoses);
    gd1ChainObjects.erase(trackId);
  }
  object->second.erase(found);
  if (object->second.empty()) tracks.erase(object);
  UnindexTrack(trackId);
  sampleCache.Erase(trackId);
  lastWrittenChannelValues.erase(objectId);
  RemoveClipsOfTrack(trackId);
  if (kind == TrackType::BZ1Position) {
    bz1Poses.erase(objectId);
    bz1ReferencePoints.erase(objectId);
    bz1PreviewMeshes.erase(objectId);
  } else if (kind == TrackType::YD1Position) {
    yd1Poses.erase(objectId);
    yd1ReferencePoints.erase(objectId);
  }
  return true;
}

bool AnimationManager::RemoveTrack(const ON_UUID& objectId, int kind) { return RemoveTrackAt(objectId, kind); }

bool AnimationManager::RemoveTrackById(const ON_UUID& trackId) {
  const auto it = trackIndex.find(trackId);
  if (it == trackIndex.end()) return false;
  const TrackLocation where = it->second;
  if (!GetTrack(where.objectId, where.kind)) {
    // A stale index entry: its followers and chain copies still go.
    UnlinkTracksOfMaster(trackId);
    if (where.kind == TrackType::GD1Clip) {
      DeleteGD1ChainCopies(trackId, lastPoses);
      gd1ChainObjects.erase(trackId);
    }
    return false;
  }
  return RemoveTrackAt(where.objectId, where.kind);
}

void AnimationManager::ClearRunTimeCaches() {
  // The pass's own caches, then what outlives a pass.
  ClearPassCaches();
  sampleCache.Clear();
  publishedPoses.clear();
  externalTransforms.clear();
  lastWrittenChannelValues.clear();
  lastAppliedTime = -1.0;
  lastClockTime = 0.0;
  clockAccumulator = 0.0;
}

void AnimationManager::ClearAllTracks() {
  if (verbose) RhinoApp().Print(L"Clearing all animation tracks\n");
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // An undo or redo puts the objects where they belong itself: playback is
  // only switched off (capture released, display quality restored) and
  // nothing is reset.
  const bool undoOrRedo = doc && (doc->UndoActive() || doc->RedoActive());
  if (playing) {
    if (undoOrRedo)
      SwitchPlaybackOff();
    else
      Stop();
  }
  StopAudioPlayback();
  if (!undoOrRedo) ResetObjectsToRest(true);
  {
    // The tracks tell the manager to drop their caches as they are destroyed;
    // the registry they would look themselves up in is going at the same time.
    registryTearingDown = true;
    UuidMap<KindMap> going;
    going.swap(tracks);
    trackIndex.clear();
    going.clear();
    registryTearingDown = false;
  }
  clips.clear();
  clipsEnsured = false;
  gd1ChainObjects.clear();
  ClearRunTimeCaches();
  currentTime = 0.0;
  if (verbose) RhinoApp().Print(L"All animation tracks cleared successfully\n");
}

// ---- track links ----

ON_UUID AnimationManager::ResolveLinkMaster(const ON_UUID& trackId) const {
  if (ON_UuidIsNil(trackId)) return ON_nil_uuid;
  ON_UUID current = trackId;
  UuidSet visited{current};
  const AnimationTrack* track = GetTrackById(current);
  while (track && track->IsLinked()) {
    const ON_UUID next = track->GetLinkMasterId();
    if (ON_UuidIsNil(next) || next == current || visited.count(next)) break;
    visited.insert(next);
    current = next;
    track = GetTrackById(current);
  }
  return current;
}

int AnimationManager::CountLinkedTracks(const ON_UUID& masterId) const {
  if (ON_UuidIsNil(masterId)) return 0;
  int count = 0;
  for (const TrackListEntry& e : GetTrackList())
    if (ResolveLinkMaster(e.trackId) == masterId) ++count;
  if (count == 0 && GetTrackById(masterId)) return 1;
  return count;
}

std::vector<ON_UUID> AnimationManager::GetLinkedTracks(const ON_UUID& masterId) const {
  std::vector<ON_UUID> ids;
  if (ON_UuidIsNil(masterId)) return ids;
  for (const TrackListEntry& e : GetTrackList())
    if (e.trackId != masterId && ResolveLinkMaster(e.trackId) == masterId) ids.push_back(e.trackId);
  return ids;
}

bool AnimationManager::LinkTracks(const ON_UUID& masterId, const std::vector<ON_UUID>& targets) {
  if (ON_UuidIsNil(masterId) || targets.empty()) return false;
  AnimationTrack* master = GetTrackById(masterId);
  if (!master || !master->IsKeyframeDriven() || master->IsLinked()) return false;
  const std::vector<TrackListEntry> list = GetTrackList();
  auto mastersOthers = [&](const ON_UUID& id) {
    for (const TrackListEntry& e : list)
      if (e.track->GetLinkMasterId() == id) return true;
    return false;
  };
  bool changed = false;
  for (const ON_UUID& id : targets) {
    if (ON_UuidIsNil(id) || id == masterId) continue;
    AnimationTrack* target = GetTrackById(id);
    if (!target || !target->IsKeyframeDriven() || target->GetKind() != master->GetKind() || target->GetCategory() != master->GetCategory())
      continue;
    if (!target->IsLinked() && mastersOthers(id)) continue;
    if (target->GetLinkMasterId() != masterId) {
      target->SetLinkMasterId(masterId);
      changed = true;
    }
  }
  if (changed) SyncLinkedSpeedCurves(masterId);
  return changed;
}

bool AnimationManager::UnlinkTracks(const std::vector<ON_UUID>& trackIds) {
  bool changed = false;
  for (const ON_UUID& id : trackIds) {
    AnimationTrack* track = GetTrackById(id);
    if (track && track->IsLinked()) {
      track->ClearLinkMasterId();
      changed = true;
    }
  }
  return changed;
}

bool AnimationManager::UnlinkTracksOfMaster(const ON_UUID& masterId) {
  if (ON_UuidIsNil(masterId)) return false;
  bool changed = false;
  for (const TrackListEntry& e : GetTrackList())
    if (e.track->GetLinkMasterId() == masterId) {
      e.track->ClearLinkMasterId();
      changed = true;
    }
  return changed;
}

void AnimationManager::SyncLinkedSpeedCurves(const ON_UUID& masterId) {
  if (ON_UuidIsNil(masterId)) return;
  const AnimationTrack* master = GetTrackById(masterId);
  if (!master || !master->IsKeyframeDriven()) return;
  const int mode = master->GetSpeedCurveMode();
  const std::vector<SpeedCurveKey> keys = master->SpeedCurveKeys();
  for (const ON_UUID& id : GetLinkedTracks(masterId)) {
    AnimationTrack* follower = GetTrackById(id);
    if (!follower || !follower->IsKeyframeDriven()) continue;
    follower->SetSpeedCurveMode(mode);
    follower->SetSpeedCurveKeys(keys);
    follower->MarkDirty();
  }
}

// ---- clips ----

bool AnimationManager::CreateClip(ON_UUID& outClipId, int kind, const ON_UUID& ownerTrackId) {
  EnsureTrackClips();
  outClipId = ON_nil_uuid;
  ON_UUID id = ON_nil_uuid;
  for (int draw = 0; draw < kMaxClipIdDraws; ++draw) {
    ON_UUID candidate = ON_nil_uuid;
    if (clipIdSource)
      candidate = clipIdSource();
    else
      ON_CreateUuid(candidate);
    if (ON_UuidIsNotNil(candidate) && !clips.count(candidate)) {
      id = candidate;
      break;
    }
  }
  if (ON_UuidIsNil(id)) {
    RhinoApp().Print(L"[TMN] CreateClip: no free clip id after %d draws.\n", kMaxClipIdDraws);
    return false;
  }
  AnimationClip clip;
  clip.clipId = id;
  clip.kind = kind;
  clip.ownerTrackId = ownerTrackId;
  if (kind == AnimationClip::RotationSegment)
    clip.name = Tr("clip.default.rotation", L"Rotation Segment");
  else if (kind == AnimationClip::AudioSegment)
    clip.name = Tr("clip.default.audio", L"Audio Segment");
  else
    clip.name = Tr("clip.default.keyframe", L"Keyframe Segment");
  if (ON_UuidIsNotNil(ownerTrackId))
    if (const AnimationTrack* owner = GetTrackById(ownerTrackId))
      if (const TrackTemplate* t = FindTrackTemplate(owner->GetKind())) {
        clip.colour = t->colour;
        if (clip.name.IsEmpty() && t->name.IsNotEmpty()) clip.name = t->name;
      }
  clips.emplace(id, std::move(clip));
  outClipId = id;
  return true;
}

bool AnimationManager::DeleteClip(const ON_UUID& clipId) {
  EnsureTrackClips();
  const auto it = clips.find(clipId);
  if (it == clips.end()) return false;
  const ON_UUID owner = it->second.ownerTrackId;
  clips.erase(it);
  if (ON_UuidIsNil(owner)) return true;
  for (const auto& [id, clip] : clips)
    if (clip.ownerTrackId == owner) return true;
  const AnimationTrack* track = GetTrackById(owner);
  if (!track || track->UsesRotationClipsOnly()) RemoveTrackById(owner);
  return true;
}

bool AnimationManager::AddClipMember(const ON_UUID& clipId, const ON_UUID& objectId) {
  EnsureTrackClips();
  if (ON_UuidIsNil(objectId)) return false;
  AnimationClip* clip = FindClip(clipId);
  if (!clip) return false;
  if (std::find(clip->members.begin(), clip->members.end(), objectId) == clip->members.end()) clip->members.push_back(objectId);
  return true;
}

bool AnimationManager::RemoveClipMember(const ON_UUID& clipId, const ON_UUID& objectId) {
  EnsureTrackClips();
  AnimationClip* clip = FindClip(clipId);
  if (!clip) return false;
  const auto it = std::find(clip->members.begin(), clip->members.end(), objectId);
  if (it == clip->members.end()) return false;
  clip->members.erase(it);
  return true;
}

AnimationClip* AnimationManager::FindClip(const ON_UUID& clipId) {
  EnsureTrackClips();
  const auto it = clips.find(clipId);
  return it == clips.end() ? nullptr : &it->second;
}

const AnimationClip* AnimationManager::FindClipConst(const ON_UUID& clipId) { return FindClip(clipId); }

std::vector<AnimationClip> AnimationManager::GetAllClips() {
  EnsureTrackClips();
  std::vector<AnimationClip> all;
  all.reserve(clips.size());
  for (const auto& [id, clip] : clips) all.push_back(clip);
  return all;
}

void AnimationManager::EnsureTrackClips() {
  if (clipsEnsured) return;
  clipsEnsured = true;
  // The first clip (in clip-map order) each track owns, found once: a walk
  // of every clip per track would cost tracks x clips.
  UuidMap<AnimationClip*> firstOwned;
  for (auto& [id, clip] : clips) firstOwned.emplace(clip.ownerTrackId, &clip);
  for (const TrackListEntry& e : GetTrackList()) {
    if (ON_UuidIsNil(e.trackId)) continue;
    const auto first = firstOwned.find(e.trackId);
    AnimationClip* owned = first == firstOwned.end() ? nullptr : first->second;
    if (owned) {
      if (ON_UuidIsNotNil(e.objectId) && std::find(owned->members.begin(), owned->members.end(), e.objectId) == owned->members.end())
        owned->members.push_back(e.objectId);
      continue;
    }
    if (clips.count(e.trackId)) continue;
    AnimationClip clip;
    clip.clipId = e.trackId;
    clip.ownerTrackId = e.trackId;
    const bool segment = e.kind == TrackType::XZ1Clip || e.kind == TrackType::GD1Clip || e.kind == TrackType::GD2Clip;
    clip.kind = segment ? AnimationClip::RotationSegment : AnimationClip::KeyframeSegment;
    const TrackTemplate* t = FindTrackTemplate(e.kind);
    clip.name = t ? t->name : ON_wString(L"Clip");
    if (ON_UuidIsNotNil(e.objectId)) clip.members.push_back(e.objectId);
    clips.emplace(e.trackId, std::move(clip));
  }
}

void AnimationManager::RemoveClipsOfTrack(const ON_UUID& trackId) {
  if (ON_UuidIsNil(trackId)) return;
  for (auto it = clips.begin(); it != clips.end();)
    it = it->second.ownerTrackId == trackId ? clips.erase(it) : std::next(it);
}
