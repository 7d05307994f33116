#pragma once
// MP3 writing of audio samples, over LAME. Only Mp3Writer.cpp sees LAME's
// header; the library links it privately.
#include <vector>

#include "on_string.h"

// Writes mono samples (clamped, rounded to 16 bits) as an MP3 file of one
// channel at the rate, 128 kbit/s constant (a rate MP3 has no frames for is
// resampled to the nearest one it has). False with the reason, the target
// untouched, for an empty path or sample list, a rate below 1, an encoder
// failure or a file that cannot be replaced.
bool EncodeMp3File(const wchar_t* path, const std::vector<float>& samples, int sampleRate, ON_wString* error);
