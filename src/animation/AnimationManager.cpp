#include "animation/AnimationManager.h"

#include "animation/AudioPlayer.h"
#include "animation/ClipAudio.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackLog.h"
#include "common/Localization.h"
#include "common/TransformMath.h"
#include "on_brep.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "rh_app.h"
#include "win_api.h"

void SetTrackAnimationManager(AnimationManager* manager) {
  tracklink::manager = manager;
  SetTrackLogEnabled(manager && manager->IsVerbose());
}

void AnimationManager::SetVerbose(bool on) {
  verbose = on;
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

bool StoredGeometry::IsValid() const {
  switch (kind) {
    case Curve: return curve && curve->IsValid();
    case Surface: return surface && surface->IsValid();
    case Brep: return brep && brep->IsValid();
    case SubD: return subd && subd->IsValid();
    default: return mesh && mesh->VertexCount() > 0 && mesh->FaceCount() > 0;
  }
}

// ---- construction ----

AnimationManager::AnimationManager() {
  SetTrackAnimationManager(this);
  InitTrackTemplates();
}

AnimationManager::~AnimationManager() {
  StopAudioPlayback();
  if (GetTrackAnimationManager() == this) SetTrackAnimationManager(nullptr);
  clips.clear();
  clipsEnsured = false;
  // The tracks die owned by nobody: the registry they would report to is going.
  for (auto& [objectId, kinds] : tracks)
    for (auto& [kind, track] : kinds) track->SetOwner(nullptr);
  tracks.clear();
  trackIndex.clear();
  lastPoses.clear();
  memberOffsets.clear();
  externalTransforms.clear();
  lastWrittenChannelValues.clear();
  appliedFrames.clear();
  embeddedAudio.clear();
  extractedAudioFiles.clear();
}

void AnimationManager::InitTrackTemplates() {
  struct Row {
    int kind, category, r, g, b, clips;
    const char* key;
    const wchar_t* english;
    int priority;
  };
  static const Row rows[] = {
      {TrackType::XZ1Clip, 1, 0, 122, 204, 1, "track.template.xz1", L"Rotation", 50},
      {TrackType::GD1Clip, 1, 50, 200, 50, 1, "track.template.gd1", L"Orbit Chain:", 45},
      {TrackType::GD2Clip, 1, 0, 160, 180, 1, nullptr, L"GD2", 46},
      {TrackType::Keyframe, 3, 0, 180, 0, 0, "track.template.keyframe", L"Keyframe Track", 100},
      {TrackType::QuaternionKey, 3, 156, 89, 209, 0, "track.template.quaternion", L"Quaternion Track", 110},
      {TrackType::HistoryTransform, 3, 170, 230, 170, 0, "track.template.history", L"Construction History", 120},
      {TrackType::BZ1Position, 0, 0, 122, 204, 0, "track.template.bz1", L"BZ1 Position Track", 40},
      {TrackType::YD1Position, 0, 0, 122, 204, 0, "track.template.yd1", L"Move Track", 42},
      {TrackType::GravitySim, 3, 255, 149, 0, 1, "track.template.gravity", L"Gravity Impact", 115},
      {TrackType::Curl, 3, 255, 149, 0, 0, "track.template.curl1", L"Curl", 90},
  };
  trackTemplates.clear();
  for (const Row& row : rows) {
    TrackTemplate t;
    t.kind = row.kind;
    t.defaultCategory = row.category;
    t.colour = ON_Color(row.r, row.g, row.b);
    t.clipsEnabled = row.clips;
    t.name = row.key ? Tr(row.key, row.english) : ON_wString(row.english);
    t.priority = row.priority;
    trackTemplates.push_back(t);
  }
}

const TrackTemplate* AnimationManager::FindTrackTemplate(int kind) const {
  for (const TrackTemplate& t : trackTemplates)
    if (t.kind == kind) return &t;
  return nullptr;
}

int AnimationManager::TemplatePriority(int kind) const {
  const TrackTemplate* t = FindTrackTemplate(kind);
  return t ? t->priority : 0;
}

// ---- transport ----

void AnimationManager::SetFrameRate(double fps) { frameRate = (std::isfinite(fps) && fps > 0.0) ? fps : 30.0; }

void AnimationManager::SetStartTime(double t) {
  if (!std::isfinite(t) || t < 0.0) t = 0.0;
  if (std::fabs(t - startTime) < 1e-9) return;
  startTime = t;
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
  if (it != lastWrittenChannelValues.end() && it->second == values) return true;
  if (!writeChannelValues(doc, objectId, values)) return false;
  if (values.empty())
    lastWrittenChannelValues.erase(objectId);
  else
    lastWrittenChannelValues[objectId] = values;
  return true;
}

// ---- recorded user transforms ----

bool AnimationManager::GetAppliedTransform(const ON_UUID& objectId, ON_Xform& xform) const {
  const auto it = externalTransforms.find(objectId);
  if (it == externalTransforms.end()) {
    xform = ON_Xform::IdentityTransformation;
    return false;
  }
  xform = it->second;
  return true;
}

bool AnimationManager::TakeAppliedTransform(const ON_UUID& objectId, ON_Xform& xform) {
  const bool found = GetAppliedTransform(objectId, xform);
  externalTransforms.erase(objectId);
  return found;
}

bool AnimationManager::GetLastPose(const ON_UUID& objectId, AppliedPose& pose) const {
  const auto it = lastPoses.find(objectId);
  if (it == lastPoses.end()) return false;
  pose = it->second;
  return true;
}

// ---- embedded audio and stored originals ----

void AnimationManager::SetEmbeddedAudio(const EmbeddedAudioData& data) {
  if (ON_UuidIsNil(data.dataId)) return;
  embeddedAudio[data.dataId] = data;
  extractedAudioFiles.erase(data.dataId);
}

void AnimationManager::SetStoredOriginal(const ON_UUID& objectId, const StoredGeometry& geometry) {
  if (ON_UuidIsNil(objectId) || !geometry.IsValid()) return;
  storedOriginals[objectId] = geometry;
}
