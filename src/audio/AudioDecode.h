#pragma once
// Reading audio files: their duration, their audio decoded to mono float
// samples (whole or a time segment), and their waveform as a number of bars.
// These are the only readers of audio files; each call opens its own reader
// on the path and releases everything before it returns, so they may run on
// any thread at once. Failures give false and, when `error` is not null, a
// text ("Empty path.", "Duration unavailable.", "ReadSample failed: " and the
// code's text, ...).
#include <atomic>
#include <string>
#include <vector>

#include "audio/AudioBuffer.h"
#include "win_types.h"

// Whole-file decodes stop with "Audio is longer than one hour." past this.
inline constexpr double kMaxDecodedAudioSeconds = 3600.0;

// The duration the container gives, in seconds (> 0, finite); 0 on failure.
bool GetMediaDuration(const wchar_t* path, double& seconds, std::wstring* error);
// The whole file, channels averaged to one and clamped to [-1, 1] (a NaN mean
// gives 0), at the rate the reader delivers (48000 Hz). The duration is the
// container's when it gives one, else frames / rate. Empty on failure.
bool DecodeAudioFile(const wchar_t* path, AudioBuffer& buffer, std::wstring* error);
// The audio between start and end seconds (reversed ends are swapped, a
// negative start is 0), decoded from the frame at the start time on: frames
// the reader's seek delivers before the start are dropped. It may run past
// the end by up to one decoded block (at most one second); its duration is
// frames / rate. Empty on failure.
bool DecodeAudioSegment(const wchar_t* path, double start, double end, AudioBuffer& buffer, std::wstring* error);
// barCount values in [0, 1]: the square root of the largest absolute mono
// value of the frames falling into each bar, the frames spread over the
// container's duration. The samples are folded into the bars as they are
// read, never held. On a read failure part-way the bars gathered so far stay
// (without the square root); every earlier failure leaves `bars` empty.
// A `stop` flag that turns true ends the reading early: false with "Stopped."
// and empty bars.
bool ComputeWaveformPeaks(const wchar_t* path, int barCount, std::vector<float>& bars, std::wstring* error,
                          const std::atomic<bool>* stop = nullptr);

// The system's text for a failure code, else "HRESULT 0x%08X".
std::wstring FormatHresultText(HRESULT code);
// Starts the media platform once per process.
void EnsureMediaFoundationStarted();

// Joins the calling thread to the multithreaded COM apartment for its lifetime.
class ComApartmentScope {
 public:
  ComApartmentScope();
  ~ComApartmentScope();
  ComApartmentScope(const ComApartmentScope&) = delete;
  ComApartmentScope& operator=(const ComApartmentScope&) = delete;

 private:
  bool m_joined = false;
};
