#pragma once
// Audio output: the part of XAudio2 the plug-in's player calls (an engine, one
// source voice per sound, one buffer of float samples at a time), over a
// headless audio device. Nothing is heard: the device plays by the host
// clock (a started voice consumes sampleRate samples per host-clock second,
// reading the submitted memory as it goes, as the real device does)
// and records every call that changes what would be heard, so tests can
// check what was started, where in its buffer, and when it stopped.
#include <cstdint>
#include <string>
#include <vector>

#include "win_types.h"

typedef std::uint32_t UINT32;
typedef std::uint64_t UINT64;

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_IEEE_FLOAT 3

typedef struct tWAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
} WAVEFORMATEX;

#define XAUDIO2_END_OF_STREAM 0x0040
#define XAUDIO2_COMMIT_NOW 0
#define XAUDIO2_DEFAULT_PROCESSOR 0x00000001

struct XAUDIO2_BUFFER {
  UINT32 Flags = 0;
  UINT32 AudioBytes = 0;
  const BYTE* pAudioData = nullptr;  // read by the device until the buffer is played out or flushed
  UINT32 PlayBegin = 0;              // first sample frame to play
  UINT32 PlayLength = 0;             // 0: to the end
  UINT32 LoopBegin = 0;
  UINT32 LoopLength = 0;
  UINT32 LoopCount = 0;
  void* pContext = nullptr;
};

struct XAUDIO2_VOICE_STATE {
  void* pCurrentBufferContext = nullptr;
  UINT32 BuffersQueued = 0;  // buffers not yet played to their end
  UINT64 SamplesPlayed = 0;  // sample frames played since the voice was created
};

// A voice of float (WAVE_FORMAT_IEEE_FLOAT, 32 bits) or 16-bit PCM frames.
class IXAudio2SourceVoice {
 public:
  virtual ~IXAudio2SourceVoice() = default;
  virtual HRESULT Start(UINT32 flags = 0, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
  // Stops without dropping the queued buffers (a later Start goes on).
  virtual HRESULT Stop(UINT32 flags = 0, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
  virtual HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const void* bufferWma = nullptr) = 0;
  virtual HRESULT FlushSourceBuffers() = 0;
  virtual void GetState(XAUDIO2_VOICE_STATE* state, UINT32 flags = 0) = 0;
  virtual HRESULT SetVolume(float volume, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
  virtual void GetVolume(float* volume) = 0;
  // The playback rate relative to the buffer's own (E_INVALIDARG unless positive and finite).
  virtual HRESULT SetFrequencyRatio(float ratio, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
  // Deletes the voice.
  virtual void DestroyVoice() = 0;
};

class IXAudio2MasteringVoice {
 public:
  virtual ~IXAudio2MasteringVoice() = default;
  virtual void DestroyVoice() = 0;
};

class IXAudio2 {
 public:
  virtual ~IXAudio2() = default;
  virtual HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32 flags = 0,
                                    float maxFrequencyRatio = 2.0f, void* callback = nullptr,
                                    const void* sendList = nullptr, const void* effectChain = nullptr) = 0;
  virtual HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 channels = 0, UINT32 sampleRate = 0,
                                       UINT32 flags = 0, LPCWSTR deviceId = nullptr, const void* effectChain = nullptr,
                                       int category = 0) = 0;
  // Deletes the engine when the last reference goes; its voices must be destroyed first.
  virtual ULONG Release() = 0;
};

// E_FAIL while the device is switched off (vorlane::win::SetAudioDeviceAvailable).
// The library "xaudio2_9.dll" exports it (LoadLibraryW, GetProcAddress).
HRESULT XAudio2Create(IXAudio2** engine, UINT32 flags = 0, UINT32 processor = XAUDIO2_DEFAULT_PROCESSOR);

namespace vorlane::win {

// One recorded call on the device.
struct AudioDeviceEvent {
  enum Kind { CreateVoice, Submit, Start, Stop, Flush, Volume, Destroy };
  Kind kind = CreateVoice;
  std::uint64_t clockMs = 0;  // host clock when it happened
  int voice = 0;              // voice number, 1 for the first voice of the process
  std::uint32_t sampleRate = 0;
  std::uint64_t position = 0;  // Submit: PlayBegin; Start/Stop/Flush: sample frame of the buffer reached
  std::uint64_t frames = 0;    // Submit: frames the buffer holds from PlayBegin on
  float volume = 1.0f;         // Volume: the new volume
};

// What the device recorded, oldest first (at most 4096 events: older ones drop out).
std::vector<AudioDeviceEvent> AudioDeviceEvents();
void ClearAudioDeviceEvents();
// One line per event: "<ms> voice <n> start at frame <f> (<rate> Hz)" and so on.
std::wstring DescribeAudioDeviceEvent(const AudioDeviceEvent& event);
// Switches the device off (XAudio2Create fails) or on; on at start.
void SetAudioDeviceAvailable(bool available);

}  // namespace vorlane::win
