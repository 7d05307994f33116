#pragma once
// The player of the audio clip under the current time: one segment of one
// file at a time, decoded to mono float samples, handed to XAudio2 as one
// buffer and started at the frame of the current time. XAudio2 is loaded at
// run time on the first Play; without it every Play returns false and the
// animation plays silently. UI thread only.
#include <string>

#include "audio/AudioBuffer.h"

class IXAudio2;
class IXAudio2MasteringVoice;
class IXAudio2SourceVoice;

// Frames in a duration at a rate, rounded to the nearest (halves away from
// zero); 0 for a duration or result that is not a positive finite number.
unsigned long long FramesForSeconds(int rate, double seconds);

class AudioPlayer {
 public:
  AudioPlayer() = default;
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  void SetMuted(bool muted);
  // Stops what plays, then plays the file's range [sourceIn, sourceOut] from
  // the frame of sourceIn + (currentTime - clipStart), clamped into the
  // range. The decoded range is kept for the next Play of the same path and
  // range (ends within 1e-6 s); a range reaching before the file's start or
  // past its known end is padded with silence, one wholly outside it is
  // silence (at most 120 s). True only when the voice was started: false
  // without XAudio2, for a clip length that is not a positive number, an
  // empty range, a file that does not decode, or fewer than two frames left.
  bool Play(const std::wstring& path, double sourceIn, double sourceOut, double clipStart, double clipLength,
            double currentTime);
  // Stops the voice and drops its queued buffer.
  void Stop();
  // Stops the voice; its buffer stays queued.
  void Pause();
  // True while the voice has a queued buffer (a paused voice too).
  bool IsPlaying() const;

 private:
  bool EnsureEngine();
  bool EnsureSourceVoice(int rate);
  bool LoadSegment(const std::wstring& path, double start, double end);
  void ApplyVolume();
  void ReleaseVoices();
  // Stops, flushes and waits until the device has let go of the buffer, so
  // the samples it points into may be replaced.
  void StopAndRelease();

  bool muted = false;
  float volume = 1.0f;
  std::wstring cachedPath;
  double cachedStart = 0.0;
  double cachedEnd = 0.0;
  AudioBuffer segment;
  IXAudio2* engine = nullptr;
  IXAudio2MasteringVoice* masteringVoice = nullptr;
  IXAudio2SourceVoice* sourceVoice = nullptr;
  int voiceSampleRate = 0;
};
