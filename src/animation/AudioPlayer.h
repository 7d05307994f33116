#pragma once
// Decoded audio and the player that plays an audio clip's segment with the
// animation: the least of the audio subsystem that the audio of clips needs,
// over the platform's audio device (XAudio2) and its WAVE decoding. Only
// PCM and float WAVE files decode on this platform. UI thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "on_string.h"

class IXAudio2;
class IXAudio2SourceVoice;

// One channel of decoded audio.
struct AudioBuffer {
  std::vector<float> samples;  // channels averaged, clamped to [-1, 1]
  int sampleRate = 0;          // frames per second; 0 when empty
  double duration = 0.0;       // seconds
};

// Files above this are neither imported nor decoded (64 MiB; exactly 64 MiB is accepted).
inline constexpr std::uint64_t kMaxAudioFileBytes = 67108864;

// Empties the buffer, then decodes the whole file: channels averaged to one,
// clamped to [-1, 1] (NaN gives 0). False with a message ("Empty path.",
// "The file is larger than 64 MiB.", "Not a WAVE file this platform decodes
// (no data chunk).", ...) on failure.
bool DecodeAudioFile(const wchar_t* path, AudioBuffer& buffer, ON_wString* error);
// The same for a file's bytes already in memory.
bool DecodeAudioBytes(const unsigned char* data, std::size_t size, AudioBuffer& buffer, ON_wString* error);

class AudioPlayer {
 public:
  AudioPlayer();
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Stops the voice, then plays the segment [sourceIn, sourceOut] of the file
  // from sourceIn + (currentTime - clipStart), clamped into the segment.
  // Times not finite count as 0; reversed times are swapped. False when the
  // engine cannot be made, clipLength is not a positive finite number, the
  // segment is empty, the file does not decode, fewer than two frames remain
  // or a voice call fails (the voice is then stopped). The decoded segment is
  // kept for the next call with the same path and times (within 1e-6).
  bool Play(const wchar_t* path, double sourceIn, double sourceOut, double clipStart, double clipLength,
            double currentTime);
  // Stops the voice; its queued buffer stays.
  void Pause();
  // Stops the voice and drops its queued buffer.
  void Stop();
  // True while the voice has a buffer not yet played to its end.
  bool IsPlaying() const;
  void SetMuted(bool muted);
  bool IsMuted() const { return m_muted; }
  // The voice's volume when not muted, clamped to [0, 1].
  void SetVolume(float volume);

 private:
  bool EnsureEngine();
  bool EnsureVoice(int sampleRate);
  void ApplyVolume();

  IXAudio2* m_engine = nullptr;
  IXAudio2SourceVoice* m_voice = nullptr;
  int m_voiceRate = 0;
  bool m_muted = false;
  float m_volume = 1.0f;
  // The decoded segment of the last Play.
  ON_wString m_segmentPath;
  double m_segmentIn = 0.0, m_segmentOut = 0.0;
  AudioBuffer m_segment;
};
