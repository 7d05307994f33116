#pragma once
// MP3 writing of mono samples through the media platform's sink writer: one
// channel at the samples' rate, 128 kbit/s.
#include <cstdint>
#include <string>
#include <vector>

// Writes the samples (each through FloatToPcm16) as an MP3 file, fed to the
// writer in chunks of about a second. The file is written beside the target
// under a temporary name and renamed over it once finalised, so a failure
// leaves the earlier file as it was and no partial one. False with the
// reason in `error` (set to empty first) for an empty path ("Empty output
// path."), no samples or a rate below 1 ("No audio samples to encode."), a
// rate MP3 lacks ("SinkWriter SetInputMediaType failed: ..."), or a file
// that cannot be written.
bool EncodeMp3File(const std::wstring& outputPath, const std::vector<float>& samples, int sampleRate,
                   std::wstring* error);
// Non-finite gives 0; clamped to [-1, 1], scaled by 32767 and rounded
// (halves away from zero): full scale is symmetric, -32768 is never produced.
std::int16_t FloatToPcm16(float x);
