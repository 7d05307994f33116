// libFuzzer target: audio files from outside (files bound to clips, the side
// files of the audio bytes documents carry) through the decoders. The bytes
// are written to a file, which is decoded whole, as a segment and as
// waveform bars. The promise checked: an accepted file gives finite mono
// samples in [-1, 1] at a positive rate, with the container's duration when
// it gives one, else frames / rate (segments: always frames / rate); a
// failure gives a reason and an empty buffer; the decoded samples written as
// a float WAVE file decode back equal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "audio/AudioDecode.h"
#include "fuzz_profile.h"
#include "win_text.h"
#include "win_wave.h"

namespace {

std::wstring WriteInput(const char* name, const void* data, std::size_t size) {
  static const std::string folder = MakePrivateProfile("audio");
  const std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) __builtin_trap();
  return vorlane::win::FromUtf8(path);
}

void CheckDecoded(bool ok, const AudioBuffer& buffer, const std::wstring& error) {
  if (!ok) {
    if (error.empty() || !buffer.samples.empty() || buffer.sampleRate != 0) __builtin_trap();
    return;
  }
  if (buffer.sampleRate <= 0 || buffer.samples.empty() || !std::isfinite(buffer.duration) || buffer.duration <= 0.0)
    __builtin_trap();
  for (const float s : buffer.samples)
    if (!(s >= -1.0f && s <= 1.0f)) __builtin_trap();
}

double FramesOverRate(const AudioBuffer& buffer) {
  return static_cast<double>(buffer.samples.size()) / buffer.sampleRate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{1} << 18)) return 0;
  const std::wstring path = WriteInput("input", data, size);

  AudioBuffer whole;
  std::wstring error;
  const bool decoded = DecodeAudioFile(path.c_str(), whole, &error);
  CheckDecoded(decoded, whole, error);
  double container = 0.0;
  const bool hasDuration = GetMediaDuration(path.c_str(), container, nullptr);
  if (decoded) {
    const double expected = hasDuration ? container : FramesOverRate(whole);
    if (whole.duration != expected) __builtin_trap();
  }

  AudioBuffer segment;
  error.clear();
  const bool cut = DecodeAudioSegment(path.c_str(), 0.01, 0.2, segment, &error);
  CheckDecoded(cut, segment, error);
  if (cut && segment.duration != FramesOverRate(segment)) __builtin_trap();

  std::vector<float> bars;
  error.clear();
  if (ComputeWaveformPeaks(path.c_str(), 16, bars, &error)) {
    if (bars.size() != 16) __builtin_trap();
    for (const float b : bars)
      if (!(b >= 0.0f && b <= 1.0f)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }

  if (decoded) {
    vorlane::win::WaveAudio wave;
    wave.formatTag = 3;
    wave.bitsPerSample = 32;
    wave.channels = 1;
    wave.sampleRate = whole.sampleRate;
    wave.samples = whole.samples;
    std::string bytes;
    if (!vorlane::win::WriteWave(wave, bytes)) __builtin_trap();
    const std::wstring again = WriteInput("again.wav", bytes.data(), bytes.size());
    AudioBuffer back;
    if (!DecodeAudioFile(again.c_str(), back, nullptr) || back.sampleRate != whole.sampleRate ||
        back.samples.size() != whole.samples.size() ||
        std::memcmp(back.samples.data(), whole.samples.data(), whole.samples.size() * sizeof(float)) != 0)
      __builtin_trap();
  }
  return 0;
}
