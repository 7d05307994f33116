/*
 * Simulates an XAudio2 device without sound: a voice works out its frame from the host clock
 * whenever it is asked, and calls that change playback go into one process-wide log. XAudio2Create
 * hands out an engine, the engine creates numbered voices, and a voice takes a buffer through
 * SubmitSourceBuffer and moves on only while started. The log, voice counter and availability flag
 * share a mutex; a voice's own fields have none, so calls on one voice must not overlap.
 */
#include "win_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "win_clock.h"
#include "win_library.h"
#include <cwchar>

namespace {

constexpr std::size_t kMaxEvents = 4096;

struct DeviceState {
  std::mutex mutex;
  std::deque<vorlane::win::AudioDeviceEvent> events;
  bool available = true;
  int voiceCount = 0;
};

// Allocated on first use and never deleted, so it is ready for other static initialisers and still
// valid for voices destroyed during process exit.
DeviceState& Device() {
  static auto* state = new DeviceState;
  return *state;
}

std::uint64_t NowMs() { return static_cast<std::uint64_t>(vorlane::win::HostClock::Now()); }

void Record(vorlane::win::AudioDeviceEvent event) {
  DeviceState& d = Device();
  std::lock_guard<std::mutex> lock(d.mutex);
  // Stamping inside the lock keeps the log in clock order across threads. The clock's mutex nests
  // inside this one, so clock code must not call back into the device.
  event.clockMs = NowMs();
  d.events.push_back(event);
  while (d.events.size() > kMaxEvents) d.events.pop_front();
}

// A voice plays one buffer at a time; the samples themselves are never needed,
// only how many frames there are and where playing reached.
class SourceVoice final : public IXAudio2SourceVoice {
 public:
  SourceVoice(int number, const WAVEFORMATEX& format) : m_number(number), m_format(format) {}

  HRESULT Start(UINT32, UINT32) override {
    // A second Start while running is logged but leaves the anchor alone: m_position is not kept
    // current while the voice runs, so anchoring again would throw playback back to it.
    if (!m_started) {
      m_started = true;
      m_startedAtMs = NowMs();
      m_positionAtStart = m_position;
    }
    Log(vorlane::win::AudioDeviceEvent::Start, Position());
    return S_OK;
  }
  HRESULT Stop(UINT32, UINT32) override {
    // Must come before m_started is cleared, because Position then returns the stored m_position
    // instead of working it out from the clock.
    m_position = Position();
    m_started = false;
    Log(vorlane::win::AudioDeviceEvent::Stop, m_position);
    return S_OK;
  }
  HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const void*) override {
    if (!buffer || (buffer->AudioBytes > 0 && !buffer->pAudioData)) return E_INVALIDARG;
    const std::uint64_t frameBytes = std::max<std::uint64_t>(1, m_format.nBlockAlign);
    // A trailing partial frame is dropped. 1000 bytes at 8 bytes a frame give 125 frames;
    // PlayBegin 25 with PlayLength 0 then plays frames 25 to 124, 100 in all.
    const std::uint64_t frames = buffer->AudioBytes / frameBytes;
    if (buffer->PlayBegin > frames) return E_INVALIDARG;
    std::uint64_t end = frames;
    if (buffer->PlayLength > 0) {
      // Added in 64 bits, since a large PlayLength could wrap a 32-bit sum and pass the check.
      if (static_cast<std::uint64_t>(buffer->PlayBegin) + buffer->PlayLength > frames) return E_INVALIDARG;
      end = buffer->PlayBegin + buffer->PlayLength;
    }
    // One buffer at a time is all the player queues; a new one replaces a played one.
    m_position = Position();
    // A buffer counts as queued until its end is reached, even on a stopped voice; the caller has
    // to let it play out or flush it first.
    if (m_hasBuffer && m_position < m_end) return E_FAIL;
    m_samplesPlayedBefore += m_hasBuffer ? m_end - m_begin : 0;
    m_hasBuffer = true;
    m_data = buffer->pAudioData;
    m_consumed = buffer->PlayBegin;
    m_begin = buffer->PlayBegin;
    m_end = end;
    m_position = m_begin;
    m_positionAtStart = m_begin;
    // Anchored now, so a voice that is already started plays the new buffer from its first frame
    // and idle time since the last one is not counted.
    m_startedAtMs = NowMs();
    vorlane::win::AudioDeviceEvent e;
    e.kind = vorlane::win::AudioDeviceEvent::Submit;
    e.voice = m_number;
    e.sampleRate = m_format.nSamplesPerSec;
    e.position = m_begin;
    e.frames = m_end - m_begin;
    Record(e);
    return S_OK;
  }
  HRESULT FlushSourceBuffers() override {
    // Taken before the fields are reset, so that the memory is read up to this moment and the log
    // shows where playing was cut. m_started stays as it is: a running voice plays the next
    // submitted buffer at once.
    const std::uint64_t at = Position();
    m_data = nullptr;
    if (m_hasBuffer) m_samplesPlayedBefore += at - m_begin;
    m_hasBuffer = false;
    m_begin = m_end = m_position = m_positionAtStart = 0;
    Log(vorlane::win::AudioDeviceEvent::Flush, at);
    return S_OK;
  }
  void GetState(XAUDIO2_VOICE_STATE* state, UINT32) override {
    if (!state) return;
    const std::uint64_t at = Position();
    state->pCurrentBufferContext = nullptr;
    state->BuffersQueued = (m_hasBuffer && at < m_end) ? 1 : 0;
    // With 100 frames from earlier buffers and the current one at frame 65 after beginning at 25,
    // this gives 140.
    state->SamplesPlayed = m_samplesPlayedBefore + (m_hasBuffer ? at - m_begin : 0);
  }
  HRESULT SetVolume(float volume, UINT32) override {
    if (!std::isfinite(volume)) return E_INVALIDARG;
    m_volume = volume;
    vorlane::win::AudioDeviceEvent e;
    e.kind = vorlane::win::AudioDeviceEvent::Volume;
    e.voice = m_number;
    e.sampleRate = m_format.nSamplesPerSec;
    e.volume = volume;
    Record(e);
    return S_OK;
  }
  void GetVolume(float* volume) override {
    if (volume) *volume = m_volume;
  }
  HRESULT SetFrequencyRatio(float ratio, UINT32) override {
    return std::isfinite(ratio) && ratio > 0.0f ? S_OK : E_INVALIDARG;
  }
  void DestroyVoice() override {
    // Position may still read the queued memory here, so the caller must keep that memory until
    // this returns.
    Log(vorlane::win::AudioDeviceEvent::Destroy, Position());
    delete this;
  }

 private:
  // The frame of the buffer reached now: a started voice moves on with the host clock.
  // Reads the frames played since the last call, as a device mixing them
  // would: the submitted memory must stay valid while the buffer is queued.
  std::uint64_t Position() {
    if (!m_hasBuffer) return 0;
    if (!m_started) return m_position;
    const std::uint64_t elapsedMs = NowMs() - m_startedAtMs;
    // Computed from the anchor each time, so rounding does not add up: at 44100 Hz, 1 ms gives 44
    // frames and 10 ms gives 441, not 440.
    const std::uint64_t played = elapsedMs * m_format.nSamplesPerSec / 1000;
    const std::uint64_t at = std::min(m_end, m_positionAtStart + played);
    if (m_data) {
      const std::uint64_t frameBytes = std::max<std::uint64_t>(1, m_format.nBlockAlign);
      unsigned char mixed = 0;
      // Touches one byte per frame, going on from where the last call left off, so a frame is read
      // once however often the position is asked for.
      for (std::uint64_t f = m_consumed; f < at; ++f) mixed ^= m_data[f * frameBytes];
      m_mixed ^= mixed;
      m_consumed = std::max(m_consumed, at);
      // m_hasBuffer stays set, so the finished buffer still counts in GetState and at the next
      // submit.
      if (at >= m_end) m_data = nullptr;  // played out: the device lets go
    }
    return at;
  }
  void Log(vorlane::win::AudioDeviceEvent::Kind kind, std::uint64_t position) {
    vorlane::win::AudioDeviceEvent e;
    e.kind = kind;
    e.voice = m_number;
    e.sampleRate = m_format.nSamplesPerSec;
    e.position = position;
    e.volume = m_volume;
    Record(e);
  }

  int m_number;
  WAVEFORMATEX m_format;
  bool m_hasBuffer = false;
  bool m_started = false;
  std::uint64_t m_begin = 0, m_end = 0;
  std::uint64_t m_position = 0;         // where a stopped voice stands
  std::uint64_t m_positionAtStart = 0;  // where the running voice started
  std::uint64_t m_startedAtMs = 0;
  std::uint64_t m_samplesPlayedBefore = 0;
  float m_volume = 1.0f;
  const BYTE* m_data = nullptr;   // the queued buffer's memory, while the device reads it
  std::uint64_t m_consumed = 0;   // frames of it read so far
  unsigned char m_mixed = 0;       // what the reading gave; keeps the reads
};

class MasteringVoice final : public IXAudio2MasteringVoice {
 public:
  void DestroyVoice() override { delete this; }
};

class Engine final : public IXAudio2 {
 public:
  HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32, float, void*, const void*,
                            const void*) override {
    if (!voice) return E_INVALIDARG;
    *voice = nullptr;
    if (!format || format->nChannels == 0 || format->nSamplesPerSec == 0 || format->nSamplesPerSec > 384000 ||
        format->nBlockAlign == 0 ||
        (format->wFormatTag != WAVE_FORMAT_IEEE_FLOAT && format->wFormatTag != WAVE_FORMAT_PCM))
      return E_INVALIDARG;
    int number = 0;
    {
      DeviceState& d = Device();
      std::lock_guard<std::mutex> lock(d.mutex);
      // Numbers start at 1 and are used up only by accepted formats. The lock ends with this block
      // because Record takes the same non-recursive mutex and would deadlock.
      number = ++d.voiceCount;
    }
    *voice = new SourceVoice(number, *format);
    vorlane::win::AudioDeviceEvent e;
    e.kind = vorlane::win::AudioDeviceEvent::CreateVoice;
    e.voice = number;
    e.sampleRate = format->nSamplesPerSec;
    Record(e);
    return S_OK;
  }
  HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32, UINT32, UINT32, LPCWSTR, const void*,
                               int) override {
    if (!voice) return E_INVALIDARG;
    *voice = new MasteringVoice;
    return S_OK;
  }
  ULONG Release() override {
    // The engine keeps no list of its voices, so they are not deleted with it.
    delete this;
    return 0;
  }
};

}  // namespace

HRESULT XAudio2Create(IXAudio2** engine, UINT32, UINT32) {
  if (!engine) return E_INVALIDARG;
  *engine = nullptr;
  {
    DeviceState& d = Device();
    std::lock_guard<std::mutex> lock(d.mutex);
    // Checked only here: switching the device off leaves existing engines and voices working.
    if (!d.available) return E_FAIL;
  }
  *engine = new Engine;
  return S_OK;
}

namespace {

// The engine is reached as on the host: through the library that exports it.
[[maybe_unused]] const bool g_xaudio2Registered =
    (vorlane::win::RegisterSystemLibrary(
         L"xaudio2_9.dll",
         {{"XAudio2Create", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(
                               static_cast<HRESULT (*)(IXAudio2**, UINT32, UINT32)>(&XAudio2Create)))}}),
     true);

}  // namespace

namespace vorlane::win {

std::vector<AudioDeviceEvent> AudioDeviceEvents() {
  DeviceState& d = Device();
  std::lock_guard<std::mutex> lock(d.mutex);
  return std::vector<AudioDeviceEvent>(d.events.begin(), d.events.end());
}

void ClearAudioDeviceEvents() {
  DeviceState& d = Device();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.events.clear();
}

void SetAudioDeviceAvailable(bool available) {
  DeviceState& d = Device();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.available = available;
}

std::wstring DescribeAudioDeviceEvent(const AudioDeviceEvent& e) {
  wchar_t line[160];
  // Widened to match %llu, as std::uint64_t is unsigned long on some platforms.
  const unsigned long long ms = e.clockMs, position = e.position, frames = e.frames;
  switch (e.kind) {
    case AudioDeviceEvent::CreateVoice:
      std::swprintf(line, 160, L"%llu voice %d created (%u Hz)", ms, e.voice, e.sampleRate);
      break;
    case AudioDeviceEvent::Submit:
      std::swprintf(line, 160, L"%llu voice %d buffer from frame %llu, %llu frames", ms, e.voice, position, frames);
      break;
    case AudioDeviceEvent::Start:
      std::swprintf(line, 160, L"%llu voice %d start at frame %llu", ms, e.voice, position);
      break;
    case AudioDeviceEvent::Stop:
      std::swprintf(line, 160, L"%llu voice %d stop at frame %llu", ms, e.voice, position);
      break;
    case AudioDeviceEvent::Flush:
      std::swprintf(line, 160, L"%llu voice %d flush at frame %llu", ms, e.voice, position);
      break;
    case AudioDeviceEvent::Volume:
      std::swprintf(line, 160, L"%llu voice %d volume %.2f", ms, e.voice, static_cast<double>(e.volume));
      break;
    case AudioDeviceEvent::Destroy:
      std::swprintf(line, 160, L"%llu voice %d destroyed", ms, e.voice);
      break;
  }
  return line;
}

}  // namespace vorlane::win
