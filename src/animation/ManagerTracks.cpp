// The manager's share of track removal (what hangs on a track besides the
// registry's entry) and the clips.
#include <algorithm>
#include <iterator>

#include "animation/AnimationManager.h"
#include "animation/AnimationUndo.h"
#include "animation/AnimationTrack.h"
#include "animation/GD1ChainCopyRecord.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"
#include "on_uuid.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

// Fresh clip ids drawn before CreateClip gives up: a generator that keeps
// repeating ids must not hang the UI thread.
constexpr int kMaxClipIdDraws = 64;

// Deletes the GD1 chain copies a removed path track generated in the active
// document: those it recorded, never a user's copy of one (GD1ChainCopyRecord.h).
void DeleteGD1ChainCopies(const ON_UUID& trackId, const std::vector<ON_UUID>* recorded, StandingRecord& standing) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  std::vector<CRhinoObject*> doomed;
  // Hidden copies too: none may be left behind when its track goes.
  CRhinoObjectIterator it(*doc, CRhinoObjectIterator::undeleted_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  // Matches are gathered first and deleted afterwards, so the document's object list does not
  // change under the iterator.
  for (CRhinoObject* object = it.First(); object; object = it.Next())
    if (!object->IsDeleted() && IsGD1ChainCopyOf(*object, trackId, recorded)) doomed.push_back(object);
  for (CRhinoObject* object : doomed) {
    // The id is copied while the object is still there; after the deletion the pointer must not be
    // read.
    const ON_UUID id = object->Attributes().m_uuid;
    doc->DeleteObject(CRhinoObjRef(object), true, true);
    standing.DropPose(id);
  }
}

// The track's chain copies go, then its copy list.
void ForgetGD1Chain(const ON_UUID& trackId, PlaybackPass& pass) {
  // A track without a recorded list still has the document searched, with null in place of the
  // list. The entry is erased last because the deletion reads the list through a pointer into it.
  const auto listed = pass.GD1ChainCopies().find(trackId);
  DeleteGD1ChainCopies(trackId, listed == pass.GD1ChainCopies().end() ? nullptr : &listed->second, pass.Standing());
  pass.GD1ChainCopies().erase(trackId);
}

}  // namespace

// ---- lookup ----

bool AnimationManager::PrimaryTrackKindIs(const ON_UUID& objectId, int kind) const {
  const AnimationTrack* primary = registry.Primary(objectId);
  return primary && primary->GetKind() == kind;
}

// An unknown track id counts as enabled, so only a track that exists and is switched off gives
// false.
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

// ---- GD1 chain copies ----

bool AnimationManager::GetGD1ChainObjectIds(const ON_UUID& trackId, std::vector<ON_UUID>& ids) const {
  // Cleared before any check, so a false return leaves the list empty rather than holding old ids.
  ids.clear();
  if (ON_UuidIsNil(trackId)) return false;
  const auto it = passState.GD1ChainCopies().find(trackId);
  if (it == passState.GD1ChainCopies().end()) return false;
  ids = it->second;
  return true;
}

// ---- removal ----

bool AnimationManager::RemoveTrackAt(const ON_UUID& objectId, int kind) {
  // Removal goes from the outside in: followers and chain copies are dealt with while the track is
  // still registered, then the track is destroyed, and then what is keyed by its id goes.
  const AnimationTrack* track = registry.Find(objectId, kind);
  if (!track) return false;
  // What the steps below need is taken before the track is destroyed.
  const ON_UUID trackId = track->GetTrackId();
  registry.UnlinkTracksOfMaster(trackId);
  if (kind == TrackType::GD1Clip) {
    ForgetGD1Chain(trackId, passState);
  }
  registry.Erase(objectId, kind);
  sampleCache.Erase(trackId);
  // This entry is keyed by object, not by kind, so the object's remaining tracks lose their last
  // written values too.
  lastWrittenChannelValues.erase(objectId);
  RemoveClipsOfTrack(trackId);
  passState.ForgetTrackPreviews(objectId, kind);
  return true;
}

bool AnimationManager::RemoveTrack(const ON_UUID& objectId, int kind) { return RemoveTrackAt(objectId, kind); }

// Hands the track to the caller, who then owns it. Unlike RemoveTrackAt it leaves the track's
// clips, chain copies and preview entries in place, but followers are still unlinked.
std::unique_ptr<AnimationTrack> AnimationManager::DetachTrack(const ON_UUID& objectId, int kind) {
  AnimationTrack* track = registry.Find(objectId, kind);
  if (!track) return nullptr;
  const ON_UUID trackId = track->GetTrackId();
  registry.UnlinkTracksOfMaster(trackId);
  track->InvalidateAllCaches();
  std::unique_ptr<AnimationTrack> out = registry.Release(objectId, kind);
  sampleCache.Erase(trackId);
  lastWrittenChannelValues.erase(objectId);
  return out;
}

bool AnimationManager::RemoveTrackById(const ON_UUID& trackId) {
  const TrackLocation* found = registry.Locate(trackId);
  if (!found) return false;
  // The location is copied because the removal below alters the registry that the pointer came
  // from.
  const TrackLocation where = *found;
  if (!GetTrack(where.objectId, where.kind)) {
    // A stale index entry: its followers and chain copies still go.
    registry.UnlinkTracksOfMaster(trackId);
    if (where.kind == TrackType::GD1Clip) {
      ForgetGD1Chain(trackId, passState);
    }
    // False here says that no track was removed, even though the leftovers of its id were cleared.
    return false;
  }
  return RemoveTrackAt(where.objectId, where.kind);
}

// Drops what playback has gathered but leaves tracks and clips alone. The clock is reset with the
// caches, so no remainder of a step carries over.
void AnimationManager::ClearRunTimeCaches() {
  // The pass's own caches, then what outlives a pass.
  passState.Clear();
  deferredCopies.Clear();
  sampleCache.Clear();
  externalTransforms.clear();
  externalSince.clear();
  lastWrittenChannelValues.clear();
  clock.Reset();
}

void AnimationManager::ClearAllTracks() {
  if (verbose) RhinoApp().Print(L"Clearing all animation tracks\n");
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // An undo or redo puts the objects where they belong itself: playback is
  // only switched off (capture released, display quality restored) and
  // nothing is reset.
  const bool undoOrRedo = RestoringUndoSnapshot() || (doc && (doc->UndoActive() || doc->RedoActive()));
  if (playing) {
    if (undoOrRedo)
      SwitchPlaybackOff();
    else
      Stop();
  }
  StopAudioPlayback();
  // The reset comes before the registry is emptied, while the manager can still tell which objects
  // its tracks move.
  if (!undoOrRedo) ResetObjectsToRest(true);
  registry.Clear();
  timelineClips.Clear();
  passState.GD1ChainCopies().clear();
  ClearRunTimeCaches();
  // The time goes to zero even if Stop has just set it to a start time other than zero.
  currentTime = 0.0;
  if (verbose) RhinoApp().Print(L"All animation tracks cleared successfully\n");
}

// ---- clips ----

bool AnimationManager::CreateClip(ON_UUID& outClipId, int kind, const ON_UUID& ownerTrackId) {
  // Existing tracks get their clips first, so the id drawn below is checked against those as well.
  // The output id stays nil on every failure.
  EnsureTrackClips();
  outClipId = ON_nil_uuid;
  const ON_UUID id = timelineClips.DrawFreeId(kMaxClipIdDraws);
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
  // The owner's template supplies the colour, but its name is used only when the default name for
  // the clip's kind came out empty.
  if (ON_UuidIsNotNil(ownerTrackId))
    if (const AnimationTrack* owner = GetTrackById(ownerTrackId))
      if (const TrackTemplate* t = FindTrackTemplate(owner->GetKind())) {
        clip.colour = t->colour;
        if (clip.name.IsEmpty() && t->name.IsNotEmpty()) clip.name = t->name;
      }
  timelineClips.Map().emplace(id, std::move(clip));
  outClipId = id;
  return true;
}

// Deleting the last clip of a track can take the track along: that happens when the track lives on
// rotation clips alone. With two such clips, the first deletion finds the other and stops; the
// second removes the track.
bool AnimationManager::DeleteClip(const ON_UUID& clipId) {
  EnsureTrackClips();
  const auto it = timelineClips.Map().find(clipId);
  if (it == timelineClips.Map().end()) return false;
  // The owner is read before the erase, which ends the life of the clip.
  const ON_UUID owner = it->second.ownerTrackId;
  timelineClips.Map().erase(it);
  if (ON_UuidIsNil(owner)) return true;
  for (const auto& [id, clip] : timelineClips.Map())
    if (clip.ownerTrackId == owner) return true;
  const AnimationTrack* track = GetTrackById(owner);
  // A missing track also goes through removal by id, which clears the followers and chain copies
  // of a stale index entry.
  if (!track || track->UsesRotationClipsOnly()) RemoveTrackById(owner);
  return true;
}

// Adding a member that is already present succeeds without a second entry, so false means a nil
// object or an unknown clip.
bool AnimationManager::AddClipMember(const ON_UUID& clipId, const ON_UUID& objectId) {
  EnsureTrackClips();
  if (ON_UuidIsNil(objectId)) return false;
  AnimationClip* clip = FindClip(clipId);
  if (!clip) return false;
  if (std::find(clip->members.begin(), clip->members.end(), objectId) == clip->members.end())
    clip->members.push_back(objectId);
  return true;
}

// Here an absent member gives false, unlike the repeated add above.
bool AnimationManager::RemoveClipMember(const ON_UUID& clipId, const ON_UUID& objectId) {
  EnsureTrackClips();
  AnimationClip* clip = FindClip(clipId);
  if (!clip) return false;
  const auto it = std::find(clip->members.begin(), clip->members.end(), objectId);
  if (it == clip->members.end()) return false;
  clip->members.erase(it);
  return true;
}

// The pointer leads into the clip map and must not be used once that clip is erased.
AnimationClip* AnimationManager::FindClip(const ON_UUID& clipId) {
  EnsureTrackClips();
  const auto it = timelineClips.Map().find(clipId);
  return it == timelineClips.Map().end() ? nullptr : &it->second;
}

const AnimationClip* AnimationManager::FindClipConst(const ON_UUID& clipId) { return FindClip(clipId); }

// Returns copies: changes to them do not reach the timeline, and they stay usable after clips are
// deleted.
std::vector<AnimationClip> AnimationManager::GetAllClips() {
  EnsureTrackClips();
  std::vector<AnimationClip> all;
  all.reserve(timelineClips.Map().size());
  for (const auto& [id, clip] : timelineClips.Map()) all.push_back(clip);
  return all;
}

void AnimationManager::EnsureTrackClips() {
  if (timelineClips.IsEnsured()) return;
  // The flag is set before the work, so a clip method called during the walk returns from here at
  // once instead of starting over.
  timelineClips.SetEnsured(true);
  // The first clip (in clip-map order) each track owns, found once: a walk
  // of every clip per track would cost tracks x clips.
  UuidMap<AnimationClip*> firstOwned;
  for (auto& [id, clip] : timelineClips.Map()) firstOwned.emplace(clip.ownerTrackId, &clip);
  for (const TrackListEntry& e : GetTrackList()) {
    if (ON_UuidIsNil(e.trackId)) continue;
    const auto first = firstOwned.find(e.trackId);
    AnimationClip* owned = first == firstOwned.end() ? nullptr : first->second;
    if (owned) {
      // A track that already owns a clip gets no new one; its object is only added to the first
      // clip's members if it is not there yet.
      if (ON_UuidIsNotNil(e.objectId) &&
          std::find(owned->members.begin(), owned->members.end(), e.objectId) == owned->members.end())
        owned->members.push_back(e.objectId);
      continue;
    }
    // The default clip takes the track's id as its own. If a clip with that id exists under
    // another owner, the track is passed over rather than replacing that clip.
    if (timelineClips.Map().count(e.trackId)) continue;
    AnimationClip clip;
    clip.clipId = e.trackId;
    clip.ownerTrackId = e.trackId;
    // The kind table decides whether the track's default clip is a rotation segment; all other
    // kinds get a keyframe segment.
    const bool segment = TrackKindIs(e.kind, &TrackKindRow::clipSegments);
    clip.kind = segment ? AnimationClip::RotationSegment : AnimationClip::KeyframeSegment;
    const TrackTemplate* t = FindTrackTemplate(e.kind);
    clip.name = t ? t->name : ON_wString(L"Clip");
    if (ON_UuidIsNotNil(e.objectId)) clip.members.push_back(e.objectId);
    timelineClips.Map().emplace(e.trackId, std::move(clip));
  }
}

void AnimationManager::RemoveClipsOfTrack(const ON_UUID& trackId) {
  // Clips without an owner carry a nil owner id, so a nil track id would otherwise erase all of
  // them.
  if (ON_UuidIsNil(trackId)) return;
  // The iterator moves on through the result of the erase, because the erased position can no
  // longer be advanced.
  for (auto it = timelineClips.Map().begin(); it != timelineClips.Map().end();)
    it = it->second.ownerTrackId == trackId ? timelineClips.Map().erase(it) : std::next(it);
}
