#pragma once
// RIFF WAVE files: the part of the system's audio decoding the plug-in uses
// on this platform. PCM of 8, 16, 24 or 32 bits and 32-bit float, any channel
// count from 1 to 32 (WAVE_FORMAT_EXTENSIBLE with a PCM or float subformat
// too). Reading checks every chunk size against the bytes there are; writing
// gives the plain form, which reads back to the same samples.
#include <cstddef>
#include <string>
#include <vector>

namespace vorlane::win {

struct WaveAudio {
  int formatTag = 1;       // 1 PCM, 3 float
  int channels = 1;
  int sampleRate = 0;      // frames per second, 1 to 384000
  int bitsPerSample = 16;  // PCM: 8, 16, 24 or 32; float: 32
  // Interleaved frames. PCM is scaled to [-1, 1) (8-bit: (v - 128) / 128,
  // n-bit signed: v / 2^(n-1)); float samples are kept as stored.
  std::vector<float> samples;
  std::size_t FrameCount() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// False with a reason ("not a RIFF WAVE file", "no fmt chunk", "unsupported
// format 85", "data chunk runs past the end", ...) when the bytes are not a
// WAVE file this reader decodes; `audio` is then empty.
bool ReadWave(const unsigned char* data, std::size_t size, WaveAudio& audio, std::wstring& error);
// The canonical file: "RIFF", "WAVE", a 16-byte fmt chunk, the data chunk.
// PCM samples are rounded to their bit depth and clamped. False for a format,
// rate or channel count ReadWave would refuse.
bool WriteWave(const WaveAudio& audio, std::string& bytes);

}  // namespace vorlane::win
