/*
 * Undoes and redoes the adding of animation tracks by moving the tracks and their clips between
 * the animation manager and the undo event. The event keeps the list of added tracks for its whole
 * life, while the removed ones are held only between an undo and its redo.
 */
#include "animation/AddedTracksUndo.h"

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/DocumentGeneration.h"
#include "common/TimelinePanelService.h"

CAddedTracksUndoEvent::CAddedTracksUndoEvent(const wchar_t* label, std::vector<AddedTrack> tracks)
    : m_tracks(std::move(tracks)) {
  m_description = label ? label : L"";
}

// Defined here, where AnimationTrack is a complete type, because the held unique_ptrs need that to
// delete their tracks.
CAddedTracksUndoEvent::~CAddedTracksUndoEvent() = default;

void CAddedTracksUndoEvent::Undo(const CRhinoCommand*, CRhinoDoc&, bool bUndo, unsigned int) {
  try {
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager) return;
    UuidMap<AnimationClip>& clips = manager->ClipSet().Map();
    // Clips and tracks come and go: the pages bound to them bind again.
    AdvanceDocumentGeneration();
    if (bUndo) {
      for (const AddedTrack& added : m_tracks) {
        const AnimationTrack* track = manager->GetTrack(added.objectId, added.kind);
        if (!track) continue;
        Held held{added.objectId, nullptr, {}};
        // Clips refer to their track by this id, so it is read while the track is still in the
        // manager.
        const ON_UUID trackId = track->GetTrackId();
        for (auto it = clips.begin(); it != clips.end();) {
          if (it->second.ownerTrackId == trackId) {
            held.clips.push_back(it->second);
            it = clips.erase(it);
          } else {
            ++it;
          }
        }
        held.track = manager->DetachTrack(added.objectId, added.kind);
        if (held.track) m_held.push_back(std::move(held));
      }
    } else {
      for (Held& held : m_held) {
        // The manager takes a raw pointer, so the event gives up its ownership here; clips return
        // only with their track, under their old ids.
        if (!manager->AddTrack(held.objectId, held.track.release())) continue;
        for (const AnimationClip& clip : held.clips) clips[clip.clipId] = clip;
      }
      m_held.clear();
    }
    TimelinePanel().RefreshTimeline();
    // The objects the tracks put back write are posed once the record is replayed.
    if (!bUndo) NoteUndoStepPutTracksBack();
  } catch (...) {
    // Nothing may escape into the host's undo machinery.
  }
}

bool RecordAddedTracksUndo(CRhinoDoc& doc, const wchar_t* label, std::vector<AddedTrack> tracks) {
  if (tracks.empty()) return false;
  // Zero means a record was already open, and its opener must close it. The second check below
  // finds out whether recording really started.
  const unsigned int record = doc.UndoRecordingIsActive() ? 0 : doc.BeginUndoRecordEx(label);
  bool added = false;
  if (doc.UndoRecordingIsActive()) {
    auto* event = new CAddedTracksUndoEvent(label, std::move(tracks));
    added = doc.AddCustomUndoEvent(event);
    // The event is deleted here only if the document did not accept it.
    if (!added) delete event;
  }
  if (record != 0) doc.EndUndoRecord(record);
  return added;
}
