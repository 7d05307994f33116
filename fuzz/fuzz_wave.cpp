// libFuzzer target: audio files from outside (files bound to clips, the side
// files of the audio bytes documents carry) through the WAVE reader and the
// player's decoding. The promise checked: what the reader accepts, the writer
// writes, and that file reads back to the same samples, bit for bit; the
// decoder's mono samples are finite and within [-1, 1].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "animation/AudioPlayer.h"
#include "win_wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{1} << 20)) return 0;
  vorlane::win::WaveAudio first;
  std::wstring error;
  const bool read = vorlane::win::ReadWave(data, size, first, error);
  if (!read) {
    if (error.empty() || !first.samples.empty()) __builtin_trap();
  } else {
    std::string written;
    if (!vorlane::win::WriteWave(first, written)) __builtin_trap();
    vorlane::win::WaveAudio second;
    if (!vorlane::win::ReadWave(reinterpret_cast<const unsigned char*>(written.data()), written.size(), second, error))
      __builtin_trap();
    if (second.formatTag != first.formatTag || second.channels != first.channels ||
        second.sampleRate != first.sampleRate || second.bitsPerSample != first.bitsPerSample ||
        second.samples.size() != first.samples.size() ||
        (!first.samples.empty() &&
         std::memcmp(second.samples.data(), first.samples.data(), first.samples.size() * sizeof(float)) != 0))
      __builtin_trap();
  }
  AudioBuffer mono;
  ON_wString reason;
  const bool decoded = DecodeAudioBytes(data, size, mono, &reason);
  if (decoded != read) __builtin_trap();
  if (decoded) {
    if (mono.sampleRate != first.sampleRate || mono.samples.size() != first.FrameCount()) __builtin_trap();
    for (const float s : mono.samples)
      if (!(s >= -1.0f && s <= 1.0f)) __builtin_trap();
  } else if (reason.IsEmpty() || !mono.samples.empty()) {
    __builtin_trap();
  }
  return 0;
}
