// The manager's side of the track sample cache and of track edits: the
// samples the consumers of a pass share, what the tracks it owns ask of it,
// and the invalidation that drops a track's cached samples and the
// per-object state of the objects it drives.
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/MorphBindings.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

// ---- the sample cache ----

const TrackSample* AnimationManager::GetTrackSample(const AnimationTrack& track, double time) {
  return sampleCache.Sample(track, time, EvaluationContext(RhinoApp().ActiveDoc()));
}

bool AnimationManager::GetCachedQuaternionSample(const AnimationTrack& track, double time, QuaternionKeyframe& sample) {
  return GetCachedQuaternionSample(EvaluationContext(RhinoApp().ActiveDoc()), track, time, sample);
}

bool AnimationManager::GetCachedQuaternionSample(const TrackContext& context, const AnimationTrack& track, double time,
                                                 QuaternionKeyframe& sample) {
  // The buckets share one evaluation among the consumers of a pass; outside
  // a pass (inspectors, commands, export probes) the track answers exactly.
  TrackSampleCache* samples = context.PassSamples();
  if (!samples) return track.GetQuaternionSampleAtTime(context, time, sample);
  const TrackSample* s = samples->Sample(track, time, context);
  if (!s || !s->hasTrs) return false;
  sample = s->trs;
  sample.time = time;
  return true;
}

// ---- what the owned tracks ask ----

double AnimationManager::FrameRateForTracks() const { return frameRate; }
double AnimationManager::StartTimeForTracks() const { return startTime; }
double AnimationManager::EndTimeForTracks() const { return endTime; }
void AnimationManager::TrackTimesChanged(const ON_UUID& trackId, double t0, double t1) {
  InvalidateTrackCaches(trackId, t0, t1);
}
void AnimationManager::TrackChanged(const ON_UUID& trackId) { InvalidateAllTrackCaches(trackId); }

// ---- track edits ----

void AnimationManager::InvalidateTrackCaches(const ON_UUID& trackId, double t0, double t1) {
  sampleCache.Drop(trackId, t0, t1);
  if (bz1PreviewMode != 0) passState.BumpPreviewGeneration();
  EraseStateOfTrackObjects(trackId, false, true);
}

void AnimationManager::InvalidateAllTrackCaches(const ON_UUID& trackId) {
  sampleCache.DropAll(trackId);
  if (bz1PreviewMode != 0) passState.BumpPreviewGeneration();
  EraseStateOfTrackObjects(trackId, true, false);
}

void AnimationManager::EraseStateOfTrackObjects(const ON_UUID& trackId, bool keepObjectLastFrames,
                                                bool withChainCopies) {
  if (registry.IsTearingDown()) return;
  const TrackLocation* found = registry.Locate(trackId);
  if (!found) return;
  const TrackLocation where = *found;
  const ON_UUID objectId = where.objectId;
  passState.EraseObject(objectId, keepObjectLastFrames);
  const AnimationTrack* track = GetTrack(objectId, where.kind);
  if (track && track->DrivesTopGroup()) {
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
      const CRhinoObject* object = doc->LookupObject(objectId);
      const int group = object ? object->Attributes().TopGroup() : -1;
      std::vector<const CRhinoObject*> members;
      if (group >= 0 && group < doc->m_group_table.GroupCount() && !doc->m_group_table[group].IsDeleted())
        doc->m_group_table.GroupMembers(group, members);
      for (const CRhinoObject* member : members) {
        if (!member || member->IsDeleted() || IsMorphProxyObject(*doc, *member)) continue;
        if (member->Attributes().TopGroup() != group || member->Id() == objectId || ON_UuidIsNil(member->Id()))
          continue;
        passState.EraseObject(member->Id(), false);
      }
    }
  }
  if (withChainCopies && where.kind == TrackType::GD1Clip) {
    const auto chain = passState.GD1ChainCopies().find(trackId);
    if (chain != passState.GD1ChainCopies().end())
      for (const ON_UUID& copy : chain->second)
        if (!ON_UuidIsNil(copy)) passState.EraseObject(copy, false);
  }
}
