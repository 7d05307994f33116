// MP3 writing of the audio of clips, over the LAME encoder: one channel,
// 128 kbit/s constant bit rate, no tag frames, from 16-bit samples. The
// encoded bytes reach the file through the one safe replacement of a user's
// file (a temporary file renamed over the target).
#include "audio/Mp3Writer.h"

#include <lame.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "win_files.h"

namespace {

struct LameDeleter {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

short ToPcm16(float sample) {
  const double v = std::isfinite(sample) ? std::clamp(static_cast<double>(sample), -1.0, 1.0) : 0.0;
  return static_cast<short>(std::lround(v * 32767.0));
}

bool Fail(ON_wString* error, const wchar_t* reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

bool EncodeMp3File(const wchar_t* path, const std::vector<float>& samples, int sampleRate, ON_wString* error) {
  if (!path || !*path) return Fail(error, L"Empty path.");
  if (sampleRate < 1) return Fail(error, L"The sample rate is not positive.");
  if (samples.empty()) return Fail(error, L"There are no samples to write.");
  // lame_encode_buffer takes an int count: longer input is written in pieces.
  std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
  if (!lame) return Fail(error, L"The MP3 encoder could not be started.");
  lame_set_num_channels(lame.get(), 1);
  lame_set_mode(lame.get(), MONO);
  lame_set_in_samplerate(lame.get(), sampleRate);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), 128);
  lame_set_bWriteVbrTag(lame.get(), 0);
  if (lame_init_params(lame.get()) < 0) return Fail(error, L"The MP3 encoder refused the sample rate.");

  constexpr std::size_t kChunk = 1 << 16;
  std::vector<short> pcm(kChunk);
  std::vector<unsigned char> piece(kChunk + kChunk / 4 + 7200);
  std::vector<unsigned char> bytes;
  for (std::size_t at = 0; at < samples.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, samples.size() - at);
    for (std::size_t i = 0; i < n; ++i) pcm[i] = ToPcm16(samples[at + i]);
    const int written = lame_encode_buffer(lame.get(), pcm.data(), pcm.data(), static_cast<int>(n), piece.data(), static_cast<int>(piece.size()));
    if (written < 0) return Fail(error, L"The MP3 encoder failed.");
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + written);
  }
  const int flushed = lame_encode_flush(lame.get(), piece.data(), static_cast<int>(piece.size()));
  if (flushed < 0) return Fail(error, L"The MP3 encoder failed.");
  bytes.insert(bytes.end(), piece.begin(), piece.begin() + flushed);
  if (!vorlane::win::ReplaceFileBytes(path, bytes.data(), bytes.size())) return Fail(error, L"The MP3 file could not be written.");
  return true;
}
