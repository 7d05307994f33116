/*
 * Stores one key of curl channel values on a controller's curl track. The parameter overload
 * converts to channels first and then hands over to the channel overload, which does the checks
 * and the track work.
 */
#include "deform_commands/CurlKeying.h"

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "deform_commands/CurlClip.h"

bool AddCurlKeyframe(AnimationManager& manager, const ON_UUID& controllerId, const CurlChannelMap& channels,
                     double time) {
  if (channels.empty() || ON_UuidIsNil(controllerId)) return false;
  AnimationTrack* track = manager.GetOrCreateTrack(controllerId, TrackType::Curl);
  if (!track) return false;
  AnimationKeyframe key(time, KeyframeType::Custom, ON_3dPoint::Origin);
  key.SetChannelValues(channels);
  key.SetInterpolation(InterpolationType::Linear);
  track->AddKeyframe(key);
  // The duration only grows: a key at 5 stretches a track of length 3 to 5, while one at 2 leaves
  // it at 3.
  if (key.GetTime() > track->GetDuration()) track->SetDuration(key.GetTime());
  EnsureCurlClip(manager, track->GetTrackId(), controllerId);
  return true;
}

bool AddCurlKeyframe(AnimationManager& manager, const ON_UUID& controllerId, const CurlParams& params, double time) {
  CurlChannelMap channels;
  return CurlParamsToChannels(params, channels) && AddCurlKeyframe(manager, controllerId, channels, time);
}
