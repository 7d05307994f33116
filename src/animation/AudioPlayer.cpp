/*
 * Decodes WAVE bytes into one float channel and plays a slice of it through a single XAudio2
 * source voice. Play makes the engine, decodes the file only when the kept segment does not match
 * the request, then makes a voice for the segment's rate and submits the samples. The submitted
 * buffer points straight into m_segment, so the voice is stopped and flushed before that segment
 * is replaced. Mute and volume live in fields that ApplyVolume pushes to the voice, so both can be
 * set before a voice exists.
 */
#include "animation/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "win_audio.h"
#include "win_files.h"
#include "win_wave.h"

namespace {

// In seconds: a segment asked for at 1.0 and again at 1.0000005 is the same one, so rounding does
// not cost another decode.
constexpr double kSegmentTolerance = 1e-6;

bool SameTime(double a, double b) { return std::fabs(a - b) <= kSegmentTolerance; }

}  // namespace

bool DecodeAudioBytes(const unsigned char* data, std::size_t size, AudioBuffer& buffer, ON_wString* error) {
  buffer = AudioBuffer();
  if (size > kMaxAudioFileBytes) {
    if (error) *error = L"The file is larger than 64 MiB.";
    return false;
  }
  vorlane::win::WaveAudio wave;
  std::wstring reason;
  if (!vorlane::win::ReadWave(data, size, wave, reason)) {
    if (error) error->Format(L"Not a WAVE file this platform decodes (%ls).", reason.c_str());
    return false;
  }
  const std::size_t frames = wave.FrameCount();
  const std::size_t channels = static_cast<std::size_t>(wave.channels);
  buffer.samples.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0.0;
    // Samples are interleaved: in a stereo file, frame 3 is made from samples 6 and 7.
    for (std::size_t c = 0; c < channels; ++c) sum += wave.samples[f * channels + c];
    const double mean = sum / static_cast<double>(channels);
    // NaN is tested first because clamp would let it through; an infinite mean ends up at -1 or 1.
    buffer.samples[f] = std::isnan(mean) ? 0.0f : static_cast<float>(std::clamp(mean, -1.0, 1.0));
  }
  buffer.sampleRate = wave.sampleRate;
  buffer.duration = static_cast<double>(frames) / wave.sampleRate;
  return true;
}

bool DecodeAudioFile(const wchar_t* path, AudioBuffer& buffer, ON_wString* error) {
  buffer = AudioBuffer();
  if (!path || !*path) {
    if (error) *error = L"Empty path.";
    return false;
  }
  std::string bytes;
  const vorlane::win::FileReadResult read = vorlane::win::ReadRegularFile(path, kMaxAudioFileBytes, {}, bytes);
  if (!read.Ok()) {
    if (error) {
      switch (read.status) {
        case vorlane::win::FileReadStatus::TooLarge: *error = L"The file is larger than 64 MiB."; break;
        case vorlane::win::FileReadStatus::NotRegular: *error = L"Not a regular file."; break;
        default: *error = L"The file cannot be read."; break;
      }
    }
    return false;
  }
  return DecodeAudioBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), buffer, error);
}

AudioPlayer::AudioPlayer() = default;

// The voice goes before the engine that made it, and both go before the members are destroyed, so
// no voice is left reading m_segment.
AudioPlayer::~AudioPlayer() {
  if (m_voice) m_voice->DestroyVoice();
  if (m_engine) m_engine->Release();
}

bool AudioPlayer::EnsureEngine() {
  if (m_engine) return true;
  return XAudio2Create(&m_engine) == S_OK && m_engine;
}

// A voice's format is fixed when it is made, so another sample rate needs a new voice. m_engine
// must be set: Play calls EnsureEngine first.
bool AudioPlayer::EnsureVoice(int sampleRate) {
  if (m_voice && m_voiceRate == sampleRate) return true;
  if (m_voice) {
    m_voice->DestroyVoice();
    m_voice = nullptr;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  format.nChannels = 1;
  format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
  format.wBitsPerSample = 32;
  // One channel of 4-byte floats: at 48000 frames per second this gives 192000 bytes per second.
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = format.nSamplesPerSec * 4;
  if (m_engine->CreateSourceVoice(&m_voice, &format) != S_OK || !m_voice) {
    m_voice = nullptr;
    return false;
  }
  m_voiceRate = sampleRate;
  ApplyVolume();
  return true;
}

bool AudioPlayer::Play(const wchar_t* path, double sourceIn, double sourceOut, double clipStart, double clipLength,
                       double currentTime) {
  Stop();
  if (!EnsureEngine()) return false;
  if (!std::isfinite(clipLength) || clipLength <= 0.0) return false;
  double in = std::isfinite(sourceIn) ? sourceIn : 0.0;
  double out = std::isfinite(sourceOut) ? sourceOut : 0.0;
  if (in > out) std::swap(in, out);
  // The difference is tested too, since two huge finite times can still overflow when subtracted.
  if (!std::isfinite(out - in) || out - in <= 0.0) return false;

  const ON_wString file(path ? path : L"");
  if (m_segment.samples.empty() || m_segmentPath != file || !SameTime(m_segmentIn, in) || !SameTime(m_segmentOut, out)) {
    AudioBuffer whole;
    // Emptied before the decode, so a failed one leaves nothing that a later call could take for a
    // match.
    m_segment = AudioBuffer();
    m_segmentPath.Empty();
    if (!DecodeAudioFile(file.Array(), whole, nullptr) || whole.sampleRate < 1) return false;
    const double rate = whole.sampleRate;
    const std::size_t count = whole.samples.size();
    // Rounded outwards to keep partly covered frames: at 8000 Hz, 0.00019 s to 0.00051 s is 1.52
    // to 4.08, which keeps frames 1 to 4.
    const std::size_t first = std::min(count, static_cast<std::size_t>(std::max(0.0, std::floor(in * rate))));
    const std::size_t last = std::min(count, static_cast<std::size_t>(std::max(0.0, std::ceil(out * rate))));
    if (last > first) m_segment.samples.assign(whole.samples.begin() + first, whole.samples.begin() + last);
    m_segment.sampleRate = whole.sampleRate;
    m_segment.duration = static_cast<double>(m_segment.samples.size()) / rate;
    m_segmentPath = file;
    m_segmentIn = in;
    m_segmentOut = out;
  }
  const double rate = m_segment.sampleRate;
  // With the clip starting at 10, in = 2 and the time at 11.5, play begins at 3.5 in the file,
  // which is 1.5 s or 66150 frames into a 44100 Hz segment.
  const double from = std::clamp(in + (currentTime - clipStart), in, out);
  const double offset = std::isfinite(from) ? (from - in) * rate : 0.0;
  const std::size_t count = m_segment.samples.size();
  const std::size_t begin = std::min(count, static_cast<std::size_t>(std::max(0.0, std::floor(offset))));
  if (count < 2 || count - begin < 2) return false;
  if (!EnsureVoice(m_segment.sampleRate)) return false;

  XAUDIO2_BUFFER buffer;
  buffer.Flags = XAUDIO2_END_OF_STREAM;
  // The whole segment is submitted and PlayBegin skips to the start frame. XAudio2 does not copy
  // the samples.
  buffer.AudioBytes = static_cast<UINT32>(count * sizeof(float));
  buffer.pAudioData = reinterpret_cast<const BYTE*>(m_segment.samples.data());
  buffer.PlayBegin = static_cast<UINT32>(begin);
  if (m_voice->SubmitSourceBuffer(&buffer) != S_OK || m_voice->Start() != S_OK) {
    Stop();
    return false;
  }
  return true;
}

// The queued buffer still counts, so IsPlaying stays true for a paused voice.
void AudioPlayer::Pause() {
  if (m_voice) m_voice->Stop();
}

void AudioPlayer::Stop() {
  if (!m_voice) return;
  m_voice->Stop();
  // Flushing comes after stopping because a running voice keeps the buffer it is playing.
  m_voice->FlushSourceBuffers();
}

bool AudioPlayer::IsPlaying() const {
  if (!m_voice) return false;
  XAUDIO2_VOICE_STATE state;
  m_voice->GetState(&state);
  return state.BuffersQueued > 0;
}

void AudioPlayer::SetMuted(bool muted) {
  m_muted = muted;
  ApplyVolume();
}

void AudioPlayer::SetVolume(float volume) {
  // A volume that is not finite counts as full volume, not as silence.
  m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
  ApplyVolume();
}

void AudioPlayer::ApplyVolume() {
  if (!m_voice) return;
  const float wanted = m_muted ? 0.0f : m_volume;
  float current = -1.0f;
  m_voice->GetVolume(&current);
  if (current != wanted) m_voice->SetVolume(wanted);
}
