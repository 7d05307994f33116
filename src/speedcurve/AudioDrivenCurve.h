#pragma once
// The audio-driven speed curve: inside an audio clip's span on the timeline
// the remapped time runs from the clip's start towards its end as the sound
// gets louder and falls back as it gets quieter; before the clip the
// animation runs unchanged, after it the animation holds where the audio left
// it. Keys come out normalised to the page range [R0, R1], in mode 0 (the
// value is the remapped time). Only the clip's source range (plus a small
// margin) is decoded. Runs on the caller's thread.
#include <vector>

#include "audio/AudioBuffer.h"
#include "audio/AudioEnvelope.h"
#include "common/SpeedCurveKey.h"

// Seconds decoded on each side of the source range.
inline constexpr double kAudioCurveDecodeMargin = 0.06;
// Bins of the segment waveform the editor draws over the source range.
inline constexpr int kSegmentWaveformBins = 8192;

// The audio fields of a clip, in seconds.
struct AudioCurveClip {
  double sourceIn = 0.0;   // file time where the clip's audio begins
  double sourceOut = 0.0;  // file time where it ends
  double timelineStart = 0.0;
  double timelineLength = 0.0;
};

// What part of the file to decode: the source range [in, out] (ordered, in
// and out made finite) and the decoded stretch [start, end] around it.
struct AudioCurveDecodeWindow {
  double in = 0.0, out = 0.0;
  double start = 0.0, end = 0.0;
};

// False when the source range is empty (out <= in + 1e-6) or the decoded
// stretch is (it is cut at the file's duration when that is known, > 1e-6).
bool ComputeAudioCurveDecodeWindow(const AudioCurveClip& clip, double audioDuration, AudioCurveDecodeWindow& window);

// The keys from a smoothed envelope whose time 0 is file time window.start:
// the identity up to the clip's start, the loudness samples (thinned) over
// its span (cut at R1), then a hold. Merged keys: within 1e-6 in t, the
// later wins.
std::vector<SpeedCurveKey> AudioDrivenKeys(const AudioEnvelope& smoothed, const AudioCurveDecodeWindow& window,
                                           const AudioCurveClip& clip, double audioDuration, double rangeStart,
                                           double rangeEnd);

// The largest |value| per bin over the source range [in, out] of audio
// decoded from file time decodedStart, each bin then its square root; 8192
// zeros when there is nothing to read.
std::vector<float> SegmentWaveformBins(const AudioBuffer& decoded, double decodedStart, double in, double out);

// Everything the page needs from one rebuild. The stages that ran leave their
// results even when a later one failed.
struct AudioCurveBuild {
  double audioDuration = 0.0;  // always set: 0 when the file gives none
  bool hasSegmentWaveform = false;
  std::vector<float> segmentWaveform;
  bool hasKeys = false;  // false: the track stays as it was
  std::vector<SpeedCurveKey> keys;
};

// Duration, decode window, decode, envelope, segment waveform and keys for
// the clip's audio at `path` on a page range [rangeStart, rangeEnd].
// `knownDuration`: the file's duration in seconds when the caller read it
// already (opening a file to ask costs as much as decoding 10 s of it);
// negative asks the file.
AudioCurveBuild BuildAudioDrivenCurve(const wchar_t* path, const AudioCurveClip& clip, double rangeStart,
                                      double rangeEnd, double knownDuration = -1.0);
