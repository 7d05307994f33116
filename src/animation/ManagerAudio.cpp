// The manager's side of the audio of clips: the clip look-ups and the
// transport's state that the clips' audio is handed.
#include "animation/AnimationManager.h"
#include "audio/AudioPlayer.h"
#include "animation/ClipAudio.h"

bool AnimationManager::SetAudioClipSource(const ON_UUID& clipId, const wchar_t* path, bool import) {
  EnsureTrackClips();
  AnimationClip* clip = FindClip(clipId);
  if (!clip || clip->kind != AnimationClip::AudioSegment) return false;
  clip->audioSourcePath = path ? path : L"";
  if (!import) return true;
  ON_UUID dataId = ON_nil_uuid;
  if (!ImportAudioData(path, &dataId) || ON_UuidIsNil(dataId)) return false;
  // The import may have grown the clip map's neighbours: look the clip up again.
  if (AnimationClip* again = FindClip(clipId)) again->audioDataId = dataId;
  return true;
}

ON_wString AnimationManager::GetAudioClipFilePath(const ON_UUID& clipId) {
  EnsureTrackClips();
  if (ON_UuidIsNil(clipId)) return ON_wString();
  const AnimationClip* clip = FindClip(clipId);
  if (!clip || clip->kind != AnimationClip::AudioSegment) return ON_wString();
  const AnimationClip copy = *clip;
  return audio.ResolveFile(copy);
}

bool AnimationManager::ExportAudioClipMp3(const ON_UUID& clipId, const wchar_t* outputPath) {
  EnsureTrackClips();
  return audio.ExportMp3(timelineClips.Map(), clipId, outputPath);
}

const AnimationClip* AnimationManager::FindActiveAudioClip(double time) {
  EnsureTrackClips();
  return audio.FindActiveClip(timelineClips.Map(), time);
}

void AnimationManager::SyncAudioToPlayback(bool restart) {
  if (!playing) return;
  EnsureTrackClips();
  audio.Sync(timelineClips.Map(), currentTime, restart);
}

void AnimationManager::FollowPlaybackHoldWithAudio() {
  if (audio.EndHoldPause(transport.IsPlaybackHeld())) SyncAudioToPlayback(true);
  if (transport.IsPlaybackHeld()) audio.PauseForHold();
}
