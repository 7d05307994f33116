/*
 * Decodes RIFF WAVE bytes into interleaved float samples and encodes them back. Reading walks the
 * chunks in file order, takes the format from the fmt chunk and stops at the first data chunk,
 * which it decodes with that format. Writing applies the same limits on format, rate and channels,
 * then emits a 44-byte header and the samples. Multi-byte values are assembled and split byte by
 * byte, so neither direction depends on the machine's byte order or alignment.
 */
#include "win_wave.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorlane::win {
namespace {

constexpr int kMaxChannels = 32;
constexpr int kMaxSampleRate = 384000;
constexpr int kFormatPcm = 1;
constexpr int kFormatFloat = 3;
constexpr int kFormatExtensible = 0xFFFE;

std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Clears the audio as well as setting the reason, so callers can return its result directly from
// any point of the parse.
bool Fail(std::wstring& error, const wchar_t* text, WaveAudio& audio) {
  error = text;
  audio = WaveAudio();
  return false;
}

bool SupportedBits(int tag, int bits) {
  return tag == kFormatFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// Expects a tag and bit depth that SupportedBits has accepted; the default case therefore means
// 32-bit PCM.
float DecodeSample(const unsigned char* p, int tag, int bits) {
  if (tag == kFormatFloat) {
    float f;
    // The bits are copied rather than converted, so the stored float value is kept, including
    // values outside [-1, 1].
    const std::uint32_t u = U32(p);
    std::memcpy(&f, &u, 4);
    return f;
  }
  switch (bits) {
    // 8-bit WAVE samples are unsigned with silence at 128: byte 0 gives -1.0 and byte 255 gives
    // 0.9921875.
    case 8: return static_cast<float>((static_cast<int>(p[0]) - 128) / 128.0);
    case 16: return static_cast<float>(static_cast<std::int16_t>(U16(p)) / 32768.0);
    case 24: {
      std::int32_t v = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16);
      // Extends the sign of the 24-bit value: bytes FF FF FF read as 16777215, and subtracting
      // 16777216 gives -1.
      if (v & 0x800000) v -= 0x1000000;
      return static_cast<float>(v / 8388608.0);
    }
    default: return static_cast<float>(static_cast<std::int32_t>(U32(p)) / 2147483648.0);
  }
}

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Rounds to the nearest step of an n-bit signed range, clamped; NaN gives 0.
std::int64_t Quantize(float f, double scale, std::int64_t lo, std::int64_t hi) {
  if (std::isnan(f)) return 0;
  // Works in double, which holds the limits of the 32-bit range exactly. At 16 bits, 1.0 scales to
  // 32768 and is clamped to 32767.
  const double v = std::nearbyint(static_cast<double>(f) * scale);
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(v);
}

}  // namespace

bool ReadWave(const unsigned char* data, std::size_t size, WaveAudio& audio, std::wstring& error) {
  audio = WaveAudio();
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return Fail(error, L"not a RIFF WAVE file", audio);
  bool haveFormat = false;
  int tag = 0, channels = 0, bits = 0, blockAlign = 0;
  std::uint32_t rate = 0;
  std::size_t at = 12;
  // The position never passes size, so the unsigned subtraction cannot wrap. Fewer than 8 bytes
  // cannot hold a chunk header and end the walk.
  while (size - at >= 8) {
    const unsigned char* chunk = data + at;
    const std::uint32_t chunkSize = U32(chunk + 4);
    const std::size_t left = size - at - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields below reach 16 bytes into the chunk body, so both the declared size and the
      // bytes present must cover them.
      if (chunkSize < 16 || chunkSize > left) return Fail(error, L"fmt chunk is short", audio);
      tag = U16(chunk + 8);
      channels = U16(chunk + 10);
      rate = U32(chunk + 12);
      blockAlign = U16(chunk + 20);
      bits = U16(chunk + 22);
      if (tag == kFormatExtensible) {
        // The subformat GUID's first two bytes are the format tag.
        if (chunkSize < 40) return Fail(error, L"fmt chunk is short", audio);
        // The subformat starts 24 bytes into the chunk body, after the 8-byte chunk header; from
        // here on the file is treated as plain PCM or float.
        tag = U16(chunk + 8 + 24);
      }
      if (tag != kFormatPcm && tag != kFormatFloat) {
        error = L"unsupported format " + std::to_wstring(tag);
        audio = WaveAudio();
        return false;
      }
      if (channels < 1 || channels > kMaxChannels) return Fail(error, L"unsupported channel count", audio);
      if (rate < 1 || rate > static_cast<std::uint32_t>(kMaxSampleRate))
        return Fail(error, L"unsupported sample rate", audio);
      if (!SupportedBits(tag, bits)) return Fail(error, L"unsupported sample size", audio);
      // 16-bit stereo must give 2 * 2 = 4. With channels and bits already checked, this also makes
      // blockAlign nonzero for the division in the data chunk.
      if (blockAlign != channels * (bits / 8)) return Fail(error, L"block size does not match the format", audio);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, L"no fmt chunk before the data", audio);
      if (chunkSize > left) return Fail(error, L"data chunk runs past the end", audio);
      // A partial frame at the end is dropped: 10 bytes with a block size of 4 give 2 frames, and
      // the last 2 bytes are ignored.
      const std::size_t frames = chunkSize / static_cast<std::size_t>(blockAlign);
      const int bytesPerSample = bits / 8;
      audio.formatTag = tag;
      audio.channels = channels;
      audio.sampleRate = static_cast<int>(rate);
      audio.bitsPerSample = bits;
      audio.samples.resize(frames * static_cast<std::size_t>(channels));
      const unsigned char* p = chunk + 8;
      for (float& s : audio.samples) {
        s = DecodeSample(p, tag, bits);
        p += bytesPerSample;
      }
      error.clear();
      return true;
    }
    // Chunks are padded to even sizes; a last chunk may lack its pad byte.
    const std::size_t step = static_cast<std::size_t>(chunkSize) + (chunkSize & 1u);
    // A chunk that reaches past the end, or lacks only its pad byte, leaves nothing to look for
    // after it. Otherwise a 5-byte chunk takes 6 bytes and the position moves by 14 with its
    // header.
    if (step > left) break;
    at += 8 + step;
  }
  return Fail(error, haveFormat ? L"no data chunk" : L"no fmt chunk", audio);
}

bool WriteWave(const WaveAudio& audio, std::string& bytes) {
  bytes.clear();
  const int tag = audio.formatTag, bits = audio.bitsPerSample, channels = audio.channels;
  // The channel range is tested before the remainder, so the division never sees zero channels.
  // The samples must make up whole frames.
  if ((tag != kFormatPcm && tag != kFormatFloat) || !SupportedBits(tag, bits) || channels < 1 ||
      channels > kMaxChannels || audio.sampleRate < 1 || audio.sampleRate > kMaxSampleRate ||
      audio.samples.size() % static_cast<std::size_t>(channels) != 0)
    return false;
  const std::size_t bytesPerSample = static_cast<std::size_t>(bits / 8);
  const std::size_t dataBytes = audio.samples.size() * bytesPerSample;
  // Keeps the RIFF size, which adds 36 and a possible pad byte to the data size, within 32 bits.
  if (dataBytes > 0xFFFFFFFFu - 44) return false;
  const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels) * static_cast<std::uint32_t>(bytesPerSample);
  bytes.reserve(44 + dataBytes + 1);
  bytes += "RIFF";
  // Counts everything after this field, pad byte included. Three 8-bit mono samples give 36 + 3 +
  // 1 = 40 in a file of 48 bytes.
  Put32(bytes, static_cast<std::uint32_t>(36 + dataBytes + (dataBytes & 1u)));
  bytes += "WAVEfmt ";
  Put32(bytes, 16);
  Put16(bytes, static_cast<std::uint16_t>(tag));
  Put16(bytes, static_cast<std::uint16_t>(channels));
  Put32(bytes, static_cast<std::uint32_t>(audio.sampleRate));
  // Bytes per second; at the highest rate, 32 channels and 32 bits this is 384000 * 128 =
  // 49152000, which fits.
  Put32(bytes, static_cast<std::uint32_t>(audio.sampleRate) * blockAlign);
  Put16(bytes, static_cast<std::uint16_t>(blockAlign));
  Put16(bytes, static_cast<std::uint16_t>(bits));
  bytes += "data";
  Put32(bytes, static_cast<std::uint32_t>(dataBytes));
  for (const float s : audio.samples) {
    if (tag == kFormatFloat) {
      std::uint32_t u;
      std::memcpy(&u, &s, 4);
      Put32(bytes, u);
      continue;
    }
    switch (bits) {
      // Shifts the signed step back to unsigned: -1.0 gives 0, 0.0 gives 128 and 1.0 gives 255.
      case 8: bytes.push_back(static_cast<char>(Quantize(s, 128.0, -128, 127) + 128)); break;
      case 16: Put16(bytes, static_cast<std::uint16_t>(Quantize(s, 32768.0, -32768, 32767))); break;
      case 24: {
        // The unsigned conversion keeps the two's complement bits, so the low three bytes are the
        // sample: -1 is written as FF FF FF.
        const std::uint32_t v = static_cast<std::uint32_t>(Quantize(s, 8388608.0, -8388608, 8388607));
        for (int i = 0; i < 3; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        break;
      }
      default:
        Put32(bytes, static_cast<std::uint32_t>(Quantize(s, 2147483648.0, -2147483648LL, 2147483647LL)));
        break;
    }
  }
  // The pad byte is left out of the data chunk's own size, as the reader expects.
  if (dataBytes & 1u) bytes.push_back('\0');
  return true;
}

}  // namespace vorlane::win
