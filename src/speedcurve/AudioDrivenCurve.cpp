// The audio-driven speed curve.
#include "speedcurve/AudioDrivenCurve.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioDecode.h"
#include "audio/LoudnessCurve.h"

namespace {

// Only the time is clamped here; the caller answers for the value. Both sides share one slope, so
// the curve passes through the key without a corner.
SpeedCurveKey AudioCurveKey(double t, double value, double slope) {
  SpeedCurveKey key;
  key.t = std::clamp(t, 0.0, 1.0);
  key.value = value;
  key.inSlope = key.outSlope = slope;
  key.inWeight = key.outWeight = 1.0 / 3.0;
  key.mode = static_cast<int>(SpeedCurveHandleMode::Aligned);
  return key;
}

}  // namespace

bool ComputeAudioCurveDecodeWindow(const AudioCurveClip& clip, double audioDuration, AudioCurveDecodeWindow& window) {
  double in = std::isfinite(clip.sourceIn) ? clip.sourceIn : 0.0;
  // An end that is not finite collapses onto the start, which makes the range empty and the result
  // false. The ordered range is stored in the window even then.
  double out = std::isfinite(clip.sourceOut) ? clip.sourceOut : in;
  if (in > out) std::swap(in, out);
  window.in = in;
  window.out = out;
  if (out <= in + 1e-6) return false;
  const double a = std::max(0.0, in);
  const double b = std::max(a, out);
  // With a source range of 2 to 5 and a duration of 5.02, the stretch is 1.94 to 5.02: the end,
  // 5.06, is cut at the file's end. A range that lies wholly past the duration leaves the end
  // below the start and fails the last test.
  window.start = std::max(0.0, a - kAudioCurveDecodeMargin);
  window.end = b + kAudioCurveDecodeMargin;
  if (audioDuration > 1e-6) window.end = std::min(window.end, audioDuration);
  return window.end > window.start + 1e-6;
}

std::vector<SpeedCurveKey> AudioDrivenKeys(const AudioEnvelope& smoothed, const AudioCurveDecodeWindow& window,
                                           const AudioCurveClip& clip, double audioDuration, double rangeStart,
                                           double rangeEnd) {
  const double r0 = rangeStart, r1 = rangeEnd;
  double start = std::isfinite(clip.timelineStart) ? clip.timelineStart : r0;
  double length = std::max(1e-6, clip.timelineLength);
  // An infinite length covers the page range. A NaN length has already become 1e-6, since its
  // comparison inside max is false.
  if (std::isinf(clip.timelineLength)) length = std::max(1e-6, r1 - r0);
  const double width = std::max(1e-6, r1 - r0);
  start = std::clamp(start, r0, std::max(r0, r1));
  // On a page of 0 to 10, a clip at 8 with length 5 is cut to 2.
  length = std::max(1e-6, std::min(r1, start + length) - start);
  const auto normal = [&](double seconds) { return (seconds - r0) / width; };

  const std::vector<double> x = LoudnessSamplePositions();
  std::vector<double> y(x.size(), 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // One second on the timeline reads one second of the file. Positions outside the source range
    // or past a known duration stay at 0, which counts as silence. The envelope begins at
    // window.start, so a time of 2.5 with a start of 1.94 is looked up at 0.56.
    const double tau = window.in + x[i] * length;
    const bool inFile = audioDuration <= 1e-6 || tau <= audioDuration;
    double v = 0.0;
    if (tau >= 0.0 && tau <= window.out + 1e-9 && inFile) v = SampleEnvelope(smoothed, tau - window.start);
    y[i] = std::clamp(v, 0.0, 1.0);
  }
  const std::vector<int> kept = SimplifyLoudnessSamples(x, y);

  std::vector<SpeedCurveKey> keys;
  keys.reserve(kept.size() + 4);
  keys.push_back(AudioCurveKey(0.0, 0.0, 1.0));
  keys.push_back(AudioCurveKey(normal(start), normal(start), 1.0));
  for (int k : kept) {
    const double xk = x[static_cast<std::size_t>(k)];
    if (!(xk > 1e-9 && xk < 0.999999999)) continue;  // the end samples make no keys
    // On a page of 0 to 10 with start 2 and length 4, a sample at 0.5 with loudness 0.25 gives
    // time 0.4 and value 0.3. Both axes are scaled by the same factor, so the slope needs no
    // conversion.
    keys.push_back(AudioCurveKey(normal(start + xk * length), normal(start + y[static_cast<std::size_t>(k)] * length),
                                 LoudnessSlopeAt(x, y, k)));
  }
  // The last loudness fixes the hold. In the same example a final 0.25 gives 0.3 from time 0.6 to
  // 1, flat because both keys have slope 0. A result that is not finite falls back to the clip's
  // end.
  double held = start + y.back() * length;
  if (!std::isfinite(held)) held = start + length;
  double heldValue = normal(held);
  if (!std::isfinite(heldValue)) heldValue = normal(start + length);
  heldValue = std::clamp(heldValue, 0.0, 1.0);
  keys.push_back(AudioCurveKey(normal(start + length), heldValue, 0.0));
  keys.push_back(AudioCurveKey(1.0, heldValue, 0.0));

  // The sort must be stable: keys at equal times keep the order they were added in, and the merge
  // below lets the later one win.
  std::stable_sort(keys.begin(), keys.end(), [](const SpeedCurveKey& a, const SpeedCurveKey& b) { return a.t < b.t; });
  std::vector<SpeedCurveKey> merged;
  merged.reserve(keys.size());
  for (const SpeedCurveKey& key : keys) {
    if (!merged.empty() && std::fabs(key.t - merged.back().t) <= kSpeedCurveKeyGap)
      merged.back() = key;
    else
      merged.push_back(key);
  }
  return merged;
}

std::vector<float> SegmentWaveformBins(const AudioBuffer& decoded, double decodedStart, double in, double out) {
  std::vector<float> bins(kSegmentWaveformBins, 0.0f);
  if (decoded.sampleRate > 0 && !decoded.samples.empty()) {
    const double span = std::max(1e-6, out - in);
    const double rate = decoded.sampleRate;
    const double last = kSegmentWaveformBins - 1;
    for (std::size_t j = 0; j < decoded.samples.size(); ++j) {
      const double tau = decodedStart + static_cast<double>(j) / rate;
      if (tau < in || tau > out) continue;
      // The fraction is scaled by 8191, so only a sample at the very end reaches the last bin. For
      // a range of 0 to 4, time 1 gives 2047.75 and lands in bin 2047.
      const auto k = static_cast<std::size_t>(std::floor(std::clamp((tau - in) / span, 0.0, 1.0) * last));
      const float v = std::clamp(std::fabs(decoded.samples[j]), 0.0f, 1.0f);
      if (v > bins[k]) bins[k] = v;  // a NaN sample never wins
    }
  }
  // The square root lifts quiet parts: 0.04 becomes 0.2, while 1 stays 1.
  for (float& bin : bins) bin = std::sqrt(std::clamp(bin, 0.0f, 1.0f));
  return bins;
}

AudioCurveBuild BuildAudioDrivenCurve(const wchar_t* path, const AudioCurveClip& clip, double rangeStart,
                                      double rangeEnd, double knownDuration) {
  AudioCurveBuild build;
  double duration = knownDuration;
  // Written as a negated comparison so that NaN asks the file too. A duration that is still
  // negative or not finite afterwards becomes 0, which the later stages take as unknown.
  if (!(knownDuration >= 0.0)) GetMediaDuration(path, duration, nullptr);
  build.audioDuration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
  AudioCurveDecodeWindow window;
  if (!ComputeAudioCurveDecodeWindow(clip, build.audioDuration, window)) return build;
  AudioBuffer decoded;
  if (!DecodeAudioSegment(path, window.start, window.end, decoded, nullptr)) return build;
  AudioEnvelope envelope;
  if (!ComputeRmsEnvelope(decoded.samples, decoded.sampleRate, kLoudnessWindowSeconds, kLoudnessHopSeconds, envelope))
    return build;
  SmoothEnvelope(envelope, kLoudnessSmoothingSeconds);
  build.segmentWaveform = SegmentWaveformBins(decoded, window.start, window.in, window.out);
  build.hasSegmentWaveform = true;
  build.keys = AudioDrivenKeys(envelope, window, clip, build.audioDuration, rangeStart, rangeEnd);
  build.hasKeys = true;
  return build;
}
