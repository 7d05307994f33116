/*
 * Holds the manager's own state: the transport range, the channel callbacks with a memory of what
 * was last written, and the user's unkeyed moves. A recorded move is stored with the pass id of
 * the pose it follows, and each read compares that id with the standing record, so a later pose
 * ends the move without anyone erasing it. Construction links the manager to the tracks, and
 * destruction undoes that link before the tracks go.
 */
#include "animation/AnimationManager.h"

#include <cmath>
#include <utility>

#include "animation/TrackLog.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

void SetTrackAnimationManager(AnimationManager* manager) {
  tracklink::manager = manager;
  // A null manager also switches the log off.
  SetTrackLogEnabled(manager && manager->IsVerbose());
}

void AnimationManager::SetVerbose(bool on) {
  verbose = on;
  // The track log is shared by the process, so a manager that is not the linked one only remembers
  // its setting.
  if (GetTrackAnimationManager() == this) SetTrackLogEnabled(on);
}

const wchar_t* PlaybackDisplayQualityName(int quality) {
  switch (quality) {
    case PlaybackQualityOff: return L"OFF";
    case PlaybackQualityGentle: return L"GENTLE";
    case PlaybackQualityAggressive: return L"AGGRESSIVE";
    default: return L"UNKNOWN";
  }
}

// ---- construction ----

AnimationManager::AnimationManager() {
  registry.SetOwner(this);
  SetTrackAnimationManager(this);
  InitTrackTemplates();
}

AnimationManager::~AnimationManager() {
  StopAudioPlayback();
  // Another manager may have taken the link since; its link must stay.
  if (GetTrackAnimationManager() == this) SetTrackAnimationManager(nullptr);
  timelineClips.Clear();
  // The tracks die owned by nobody: the manager they would report to is going.
  registry.SetOwner(nullptr);
  registry.Clear();
  passState.Clear();
  externalTransforms.clear();
  externalSince.clear();
  lastWrittenChannelValues.clear();
}

// ---- transport ----

void AnimationManager::SetFrameRate(double fps) { frameRate = (std::isfinite(fps) && fps > 0.0) ? fps : 30.0; }

void AnimationManager::SetStartTime(double t) {
  if (!std::isfinite(t) || t < 0.0) t = 0.0;
  // An unchanged start returns before the end and the current time are touched.
  if (std::fabs(t - startTime) < 1e-9) return;
  startTime = t;
  // The end is raised before the current time is clamped, so the clamp sees an ordered range. With
  // a range of 0 to 4 and time 1, a start of 6 moves the end and the time to 6.
  if (!std::isfinite(endTime) || endTime < startTime) endTime = startTime;
  if (!std::isfinite(currentTime) || currentTime < startTime) currentTime = startTime;
  if (currentTime > endTime) currentTime = endTime;
}

void AnimationManager::SetEndTime(double t) {
  endTime = (std::isfinite(t) && t >= 0.0) ? t : 0.0;
  if (endTime < startTime) endTime = startTime;
  if (!std::isfinite(currentTime) || currentTime < startTime) currentTime = startTime;
  if (currentTime > endTime) currentTime = endTime;
}

// ---- channel values ----

void AnimationManager::SetChannelValueCallbacks(ReadChannelsCallback& read, WriteChannelsCallback& write) {
  readChannelValues = std::move(read);
  writeChannelValues = std::move(write);
  // A moved-from std::function is left in an unspecified state, so both arguments are emptied
  // explicitly.
  read = nullptr;
  write = nullptr;
}

bool AnimationManager::ReadChannelValues(const CRhinoObject* object, ChannelMap& values) const {
  values.clear();
  if (!object || !readChannelValues) return false;
  return readChannelValues(object, values);
}

bool AnimationManager::WriteChannelValues(CRhinoDoc* doc, const ON_UUID& objectId, const ChannelMap& values) {
  if (!doc || !writeChannelValues) return false;
  const auto it = lastWrittenChannelValues.find(objectId);
  // The comparison is exact, on ids and doubles: any difference, however small, leads to a write.
  if (it != lastWrittenChannelValues.end() && it->second == values) {
    // Equal to what was written last; still so unless someone else (a
    // widget drag, a page, a command) has written the object since.
    ChannelMap current;
    const CRhinoObject* object = doc->LookupObject(objectId);
    // An object that is gone or cannot be read back counts as up to date. Only one that reads back
    // different falls through and is written again.
    if (!object || object->IsDeleted() || !ReadChannelValues(object, current) || current == values) return true;
  }
  // The memory changes only after a successful write, so a failed one is tried again on the next
  // call.
  if (!writeChannelValues(doc, objectId, values)) return false;
  if (values.empty())
    lastWrittenChannelValues.erase(objectId);
  else
    lastWrittenChannelValues[objectId] = values;
  return true;
}

// ---- recorded user transforms ----

bool AnimationManager::ExternalTransformHolds(const ON_UUID& objectId) const {
  const auto since = externalSince.find(objectId);
  // Equality is required, with 0 standing for no recorded pass: a move recorded after pass 7 stops
  // holding once pass 8 poses the object.
  return passState.Standing().PosePass(objectId) == (since == externalSince.end() ? 0 : since->second);
}

void AnimationManager::SetAppliedTransform(const ON_UUID& objectId, const ON_Xform& xform) {
  externalTransforms[objectId] = xform;
  externalSince[objectId] = passState.Standing().PosePass(objectId);
}

bool AnimationManager::GetAppliedTransform(const ON_UUID& objectId, ON_Xform& xform) const {
  const auto it = externalTransforms.find(objectId);
  // An expired move reads as the identity, but its entry stays in the map until it is taken or
  // replaced.
  if (it == externalTransforms.end() || !ExternalTransformHolds(objectId)) {
    xform = ON_Xform::IdentityTransformation;
    return false;
  }
  xform = it->second;
  return true;
}

bool AnimationManager::TakeAppliedTransform(const ON_UUID& objectId, ON_Xform& xform) {
  // Read before the erasing below, which also clears out an expired entry that this call reports
  // as not found.
  const bool found = GetAppliedTransform(objectId, xform);
  externalTransforms.erase(objectId);
  externalSince.erase(objectId);
  // What takes the recorded move answers the user's change: it is in a key
  // now (or dropped by the command that took it).
  passState.Standing().TakeUserChange(objectId);
  return found;
}

bool AnimationManager::GetLastPose(const ON_UUID& objectId, AppliedPose& pose) const {
  const auto it = passState.AppliedPoses().find(objectId);
  // On failure pose keeps whatever the caller had in it, unlike GetAppliedTransform, which resets
  // its output.
  if (it == passState.AppliedPoses().end()) return false;
  pose = it->second;
  return true;
}
