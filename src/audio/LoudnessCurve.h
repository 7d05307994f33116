#pragma once
// Loudness as a curve: the common steps by which a stretch of audio becomes
// speed-curve keys. The loudness (a smoothed RMS envelope) is read at a fixed
// number of points across the stretch, the polyline through them is thinned
// with Douglas-Peucker, and each kept point gets a slope from its neighbours.
// Pure computations on the caller's thread.
#include <vector>

#include "audio/AudioEnvelope.h"
#include "common/SpeedCurveKey.h"

// The envelope every loudness curve is built from.
inline constexpr double kLoudnessWindowSeconds = 0.02;
inline constexpr double kLoudnessHopSeconds = 0.01;
inline constexpr double kLoudnessSmoothingSeconds = 0.03;
// Points read across the stretch, at x_i = i / (count - 1).
inline constexpr int kLoudnessSampleCount = 512;
// Largest vertical distance (normalised loudness) a dropped point may have
// from the thinned polyline.
inline constexpr double kLoudnessTolerance = 0.01;
// Key slopes are kept within +-this.
inline constexpr double kLoudnessSlopeLimit = 10.0;

// The x positions i / (count - 1) of the loudness samples.
std::vector<double> LoudnessSamplePositions(int count = kLoudnessSampleCount);

// Douglas-Peucker over the polyline (x[i], y[i]): the indices kept, ascending,
// the first and the last always among them. A span splits at the first point
// of largest vertical distance from its chord when that distance exceeds the
// tolerance; a span of no width or without inner points does not split.
// Empty for an empty polyline; x and y must be equally long.
std::vector<int> SimplifyLoudnessSamples(const std::vector<double>& x, const std::vector<double>& y,
                                         double tolerance = kLoudnessTolerance);

// The slope at sample k from its two neighbours (k itself at an end): 0 for a
// span of no width or a result not finite, else clamped to the slope limit.
double LoudnessSlopeAt(const std::vector<double>& x, const std::vector<double>& y, int k);

// The loudness of [in, out] seconds of a smoothed envelope as a curve whose
// value is the loudness itself (a speed multiplier): the samples, the keys at
// the kept samples (t = x, slopes from neighbours, mode Aligned), and the
// smallest and largest sample.
struct LoudnessKeys {
  std::vector<double> samples;
  std::vector<SpeedCurveKey> keys;
  double lowest = 1.0;
  double highest = 0.0;
};
LoudnessKeys BuildLoudnessKeys(const AudioEnvelope& smoothed, double in, double out);

// The smallest and largest value of each of binCount equal runs of samples
// (a run holds at least one sample); empty lists for no samples.
void ComputeWaveformBins(const std::vector<float>& samples, int binCount, std::vector<float>& lowest,
                         std::vector<float>& highest);
