/*
 * Finds the stored audio files when the build names their folder, and writes PCM WAVE files from a
 * function of time. The sizes in the 44-byte header are worked out from the frame count before the
 * first sample, so nothing is patched afterwards. Samples then gather in a block that is written
 * out at 64 KiB.
 */
#pragma once
// The audio test files (tests/data/audio/, made by tools/make_audio_fixtures.sh).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#ifdef VORLANE_TEST_DATA_DIR
inline std::wstring AudioTestFile(const char* name) {
  return (std::filesystem::path(VORLANE_TEST_DATA_DIR) / "audio" / name).wstring();
}
#endif

// A mono PCM WAVE file (8 bits per sample when `eightBit`, else 16) holding
// `frameCount` frames at `rate`, each frame's value -1..1 from `signal(second)`.
// Written as it is made, so long files never sit in memory.

inline bool WriteTestWave(const std::filesystem::path& path, int rate, std::uint64_t frameCount, bool eightBit,
                          const std::function<double(double)>& signal) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::uint32_t bytesPerFrame = eightBit ? 1 : 2;
  const std::uint64_t dataBytes = frameCount * bytesPerFrame;
  if (!out || dataBytes > 0xFFFFFFF0u) return false;
  // WAVE numbers are little-endian; shifting the bytes out gives that order on any host.
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  };
  out.write("RIFF", 4);
  // Counts what follows this field: 36 header bytes and the data. 100 frames of 16 bits give 236.
  u32(static_cast<std::uint32_t>(36 + dataBytes));
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * bytesPerFrame);
  u16(static_cast<std::uint16_t>(bytesPerFrame));
  u16(static_cast<std::uint16_t>(8 * bytesPerFrame));
  out.write("data", 4);
  u32(static_cast<std::uint32_t>(dataBytes));
  std::string block;
  for (std::uint64_t f = 0; f < frameCount; ++f) {
    double v = signal(static_cast<double>(f) / rate);
    v = v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
    if (eightBit) {
      // 8-bit samples are unsigned around 128: -1 gives 1, 0 gives 128 and 1 gives 255.
      block.push_back(static_cast<char>(static_cast<std::uint8_t>(128 + static_cast<int>(v * 127.0))));
    } else {
      // Two's complement, low byte first: -1 becomes -32767, or 0x8001, written as 01 80.
      const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767.0));
      block.push_back(static_cast<char>(s & 0xFF));
      block.push_back(static_cast<char>(s >> 8));
    }
    if (block.size() >= 65536) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return static_cast<bool>(out);
}
