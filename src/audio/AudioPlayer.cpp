/*
 * Plays a range of an audio file through XAudio2, starting at the frame that matches a timeline
 * position. Play stops the previous sound, makes sure the engine exists, has LoadSegment decode
 * the range to mono floats, and submits them to a source voice. The voice reads directly from the
 * segment's memory, so it must be stopped and drained before the segment is replaced. The engine,
 * the voices and the last segment are kept between plays, so repeating a range needs no new
 * decode.
 */
#include "audio/AudioPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/AudioDecode.h"
#include "win_audio.h"
#include "win_library.h"

namespace {

using XAudio2CreateProc = HRESULT (*)(IXAudio2**, UINT32, UINT32);

constexpr double kRangeTolerance = 1e-6;
// Caps an all-silent segment at 5,760,000 frames at kSilenceRate, however long the requested range
// is.
constexpr double kMaxSilenceSeconds = 120.0;
constexpr int kSilenceRate = 48000;
constexpr unsigned long long kMaxUInt32 = 4294967295ull;

// Found once per process and kept; a failed search is tried again next time.
std::atomic<XAudio2CreateProc> g_xaudio2Create{nullptr};

XAudio2CreateProc LoadXAudio2Library() {
  if (XAudio2CreateProc known = g_xaudio2Create.load()) return known;
  for (const wchar_t* name : {L"xaudio2_9.dll", L"xaudio2_8.dll", L"xaudio2_7.dll"}) {
    HMODULE module = LoadLibraryW(name);
    if (!module) continue;
    if (FARPROC proc = GetProcAddress(module, "XAudio2Create")) {
      // Through the generic function type, as an export table holds it.
      const auto create = reinterpret_cast<XAudio2CreateProc>(reinterpret_cast<void (*)()>(proc));
      // The module stays loaded from here on, because the kept pointer leads into its code.
      g_xaudio2Create.store(create);
      return create;
    }
    FreeLibrary(module);
  }
  return nullptr;
}

}  // namespace

// Zero for negative or non-finite times lets LoadSegment pass differences directly: a gap that
// does not exist adds no silence. Half a second at 48000 Hz gives 24000.
unsigned long long FramesForSeconds(int rate, double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
  const double x = seconds * rate;
  return std::isfinite(x) && x > 0.0 ? static_cast<unsigned long long>(std::llround(x)) : 0;
}

AudioPlayer::~AudioPlayer() { ReleaseVoices(); }

void AudioPlayer::SetMuted(bool value) {
  muted = value;
  ApplyVolume();
}

// Without a source voice this does nothing. EnsureSourceVoice calls it again after creating one,
// so a volume or mute set earlier still takes effect.
void AudioPlayer::ApplyVolume() {
  if (!sourceVoice) return;
  // The manager gives the flag at every sync: the voice is told only of a change.
  const float wanted = muted ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  float current = -1.0f;
  sourceVoice->GetVolume(&current);
  if (current != wanted) sourceVoice->SetVolume(wanted, XAUDIO2_COMMIT_NOW);
}

// The members are set only once both the engine and its mastering voice exist. A failure part-way
// releases the new engine, and the next Play starts over.
bool AudioPlayer::EnsureEngine() {
  if (engine && masteringVoice) return true;
  const XAudio2CreateProc create = LoadXAudio2Library();
  if (!create) return false;
  IXAudio2* made = nullptr;
  if (FAILED(create(&made, 0, XAUDIO2_DEFAULT_PROCESSOR)) || !made) return false;
  IXAudio2MasteringVoice* master = nullptr;
  if (FAILED(made->CreateMasteringVoice(&master, 0, 0, 0, nullptr, nullptr, 6)) || !master) {
    made->Release();
    return false;
  }
  engine = made;
  masteringVoice = master;
  ApplyVolume();
  return true;
}

bool AudioPlayer::EnsureSourceVoice(int rate) {
  if (!engine || rate <= 0) return false;
  if (sourceVoice && voiceSampleRate == rate) return true;
  // A voice's input format is fixed when it is created, so another sample rate needs a new voice.
  if (sourceVoice) {
    sourceVoice->DestroyVoice();
    sourceVoice = nullptr;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  format.nChannels = 1;
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = 32;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = format.nSamplesPerSec * 4;
  format.cbSize = 0;
  IXAudio2SourceVoice* made = nullptr;
  if (FAILED(engine->CreateSourceVoice(&made, &format, 0, 2.0f, nullptr, nullptr, nullptr)) || !made) return false;
  sourceVoice = made;
  voiceSampleRate = rate;
  ApplyVolume();
  return true;
}

bool AudioPlayer::LoadSegment(const std::wstring& path, double a, double b) {
  if (path.empty()) return false;
  if (!std::isfinite(a)) a = 0.0;
  if (!std::isfinite(b)) b = a;
  if (a > b) std::swap(a, b);
  b = std::max(a + 1e-6, b);
  // The comparison uses the ordered range as requested, before it is cut to the file's duration,
  // because that is what gets stored below.
  if (path == cachedPath && std::fabs(a - cachedStart) <= kRangeTolerance &&
      std::fabs(b - cachedEnd) <= kRangeTolerance && !segment.samples.empty() && segment.sampleRate > 0)
    return true;

  double d = 0.0;
  const bool known = GetMediaDuration(path.c_str(), d, nullptr) && std::isfinite(d) && d > 1e-6;
  const double span = std::max(1e-6, b - a);
  // For a 3 s file and a range of -1 to 5, s0 is 0 and s1 is 3, so the segment gets 1 s of
  // silence, 3 s of audio and 2 s of silence. When the duration is unknown only the lower bound
  // can be applied.
  double s0 = known ? std::clamp(a, 0.0, d) : std::max(0.0, a);
  double s1 = known ? std::clamp(b, 0.0, d) : std::max(0.0, b);
  if (s0 > s1) std::swap(s0, s1);

  AudioBuffer loaded;
  if (s1 > s0 + 1e-6) {
    AudioBuffer decoded;
    if (!DecodeAudioSegment(path.c_str(), s0, s1, decoded, nullptr) || decoded.sampleRate <= 0) return false;
    // Silence where the range lies before the file's start or past its end.
    const int r = decoded.sampleRate;
    // Never more than the range: audio past the clip's out-point is not played.
    const unsigned long long lead = FramesForSeconds(r, s0 - a);
    const unsigned long long trail = FramesForSeconds(r, b - s1);
    const std::size_t n = std::min<std::size_t>(decoded.samples.size(), std::max(1ull, FramesForSeconds(r, s1 - s0)));
    const unsigned long long total = lead + n + trail;
    loaded.samples.assign(static_cast<std::size_t>(total), 0.0f);
    std::copy_n(decoded.samples.begin(), n, loaded.samples.begin() + static_cast<std::ptrdiff_t>(lead));
    loaded.sampleRate = r;
    loaded.duration = static_cast<double>(total) / r;
  } else {
    // Nothing of the range lies inside the file, so the segment is silence alone.
    const long long frames = std::max(1LL, std::llround(std::min(span, kMaxSilenceSeconds) * kSilenceRate));
    loaded.samples.assign(static_cast<std::size_t>(frames), 0.0f);
    loaded.sampleRate = kSilenceRate;
    loaded.duration = static_cast<double>(frames) / kSilenceRate;
  }
  // The voice was stopped and flushed by Play before: nothing points into the old samples.
  segment = std::move(loaded);
  // The key is written only after a successful load. A failed decode returns earlier and leaves
  // the old segment with its matching key.
  cachedPath = path;
  cachedStart = a;
  cachedEnd = b;
  return true;
}

// The position in the file is the in-point plus the time elapsed since clipStart. clipLength is
// only checked for being positive; the end comes from the out-point. Since the old sound is
// stopped first, a call that returns false leaves silence.
bool AudioPlayer::Play(const std::wstring& path, double in, double out, double clipStart, double clipLength,
                       double currentTime) {
  StopAndRelease();
  if (!EnsureEngine()) return false;
  if (!std::isfinite(clipLength) || clipLength <= 0.0) return false;
  if (!std::isfinite(in)) in = 0.0;
  if (!std::isfinite(out)) out = 0.0;
  if (in > out) std::swap(in, out);
  if (!std::isfinite(out - in) || out - in <= 0.0) return false;
  if (!LoadSegment(path, in, out)) return false;

  const int rate = segment.sampleRate;
  const unsigned long long frames = segment.samples.size();
  if (rate <= 0 || frames == 0 || frames > kMaxUInt32) return false;
  if (!EnsureSourceVoice(rate)) return false;

  // With in at 10, clipStart at 4 and currentTime at 6, playback begins at 12 s in the file, which
  // is frame 96000 of the segment at 48000 Hz. Times outside the clip are clamped to its ends.
  double p = std::isfinite(currentTime) && std::isfinite(clipStart) ? in + (currentTime - clipStart) : in;
  if (!std::isfinite(p)) p = in;
  p = std::clamp(p, in, out);
  const double offset = std::max(0.0, p - in) * rate;
  unsigned long long startFrame = std::isfinite(offset) ? static_cast<unsigned long long>(std::floor(offset)) : 0;
  // At the out-point the offset reaches the frame count and is pulled back to the last frame. That
  // leaves one frame remaining, so the call returns false instead of starting a sound that is
  // already over.
  startFrame = std::min(startFrame, frames - 1);
  const unsigned long long remaining = frames - startFrame;
  if (remaining <= 1) return false;

  sourceVoice->SetFrequencyRatio(1.0f, XAUDIO2_COMMIT_NOW);
  ApplyVolume();
  // The byte count is the tighter limit: at 4 bytes a frame it allows 1,073,741,823 frames, about
  // 6.2 hours at 48000 Hz.
  const unsigned long long bytes = frames * 4;
  if (bytes > kMaxUInt32) return false;
  XAUDIO2_BUFFER buffer{};
  buffer.Flags = XAUDIO2_END_OF_STREAM;
  buffer.AudioBytes = static_cast<UINT32>(bytes);
  buffer.pAudioData = reinterpret_cast<const BYTE*>(segment.samples.data());
  // The whole segment is submitted and PlayBegin picks the entry point, counted in frames and not
  // in bytes.
  buffer.PlayBegin = static_cast<UINT32>(std::min(startFrame, kMaxUInt32));
  buffer.PlayLength = static_cast<UINT32>(std::min(remaining, kMaxUInt32));
  if (FAILED(sourceVoice->SubmitSourceBuffer(&buffer)) || FAILED(sourceVoice->Start(0, XAUDIO2_COMMIT_NOW))) {
    StopAndRelease();
    return false;
  }
  return true;
}

void AudioPlayer::Stop() {
  if (!sourceVoice) return;
  // Stopping comes first because flushing a running voice leaves the buffer it is playing in the
  // queue.
  sourceVoice->Stop(0, XAUDIO2_COMMIT_NOW);
  sourceVoice->FlushSourceBuffers();
}

// The voice itself is kept for the next Play; what is given up is its hold on the segment's
// samples.
void AudioPlayer::StopAndRelease() {
  Stop();
  if (!sourceVoice) return;
  // The device lets go of a flushed buffer on its own thread: the samples
  // stay until it reports nothing queued (bounded, should a device hang).
  for (int i = 0; i < 200 && IsPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The buffer stays queued, so IsPlaying still returns true while paused.
void AudioPlayer::Pause() {
  if (sourceVoice) sourceVoice->Stop(0, XAUDIO2_COMMIT_NOW);
}

bool AudioPlayer::IsPlaying() const {
  if (!sourceVoice) return false;
  XAUDIO2_VOICE_STATE state;
  sourceVoice->GetState(&state, 0);
  // A queued buffer counts as playing, whether or not the voice is running. The count drops to
  // zero when the segment has played out or a flush has completed.
  return state.BuffersQueued > 0;
}

void AudioPlayer::ReleaseVoices() {
  StopAndRelease();
  // The source voice feeds the mastering voice and both belong to the engine, so they are
  // destroyed in that order. Clearing the pointers makes a repeated call harmless and lets
  // EnsureEngine build everything anew.
  if (sourceVoice) sourceVoice->DestroyVoice();
  if (masteringVoice) masteringVoice->DestroyVoice();
  if (engine) engine->Release();
  sourceVoice = nullptr;
  masteringVoice = nullptr;
  engine = nullptr;
  voiceSampleRate = 0;
}
