/*
 * Turns mono samples into a loudness curve measured against its own peak, then softens it and
 * reads it between points. ComputeRmsEnvelope fills the envelope, SmoothEnvelope can rewrite its
 * values, and SampleEnvelope looks up a time. The hop stored by the first is what the other two
 * use to turn seconds into positions.
 */
#include "audio/AudioEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

bool ComputeRmsEnvelope(const std::vector<float>& samples, int sampleRate, double windowSeconds, double hopSeconds,
                        AudioEnvelope& envelope) {
  envelope = AudioEnvelope();
  if (samples.empty() || sampleRate <= 0) return false;
  if (!std::isfinite(windowSeconds) || windowSeconds <= 0.0) windowSeconds = 0.02;
  if (!std::isfinite(hopSeconds) || hopSeconds <= 0.0) hopSeconds = 0.01;
  const double rate = sampleRate;
  const std::size_t n = samples.size();
  const double duration = static_cast<double>(n) / rate;
  if (!std::isfinite(duration) || duration <= 0.0) return false;
  const std::size_t windowSamples = static_cast<std::size_t>(std::max(1LL, std::llround(windowSeconds * rate)));
  // At 48000 Hz the defaults give a 960-sample window and a 480-sample hop. A hop of zero would
  // keep the loop below from ever advancing, hence the floor of one.
  const std::size_t hopSamples = static_cast<std::size_t>(std::max(1LL, std::llround(hopSeconds * rate)));
  const std::size_t half = windowSamples / 2;

  // Prefix sums of squares make every window cost the same whatever its length.
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + static_cast<double>(samples[k]) * samples[k];
  std::vector<float> values;
  values.reserve(n / hopSamples + 2);
  double loudest = 1e-12;
  for (std::size_t p = 0; p < n; p += hopSamples) {
    // With half at 480, position 0 covers samples 0 to 479 and divides by 480, so the cut window
    // does not read as quieter.
    const std::size_t lo = p > half ? p - half : 0;
    const std::size_t hi = std::min(n, p + half);
    const double count = static_cast<double>(std::max<std::size_t>(1, hi > lo ? hi - lo : 0));
    double rms = std::sqrt(std::max(0.0, (prefix[hi] - prefix[lo]) / count));
    if (!std::isfinite(rms)) rms = 0.0;
    float value = static_cast<float>(rms);
    if (!std::isfinite(value)) value = 0.0f;
    values.push_back(value);
    loudest = std::max(loudest, static_cast<double>(value));
  }
  // A peak of 0.25 gives a scale of 4, turning 0.1 into 0.4. Silence leaves loudest at its tiny
  // starting value, so nothing is divided by zero and the values stay 0.
  const double scale = 1.0 / loudest;
  for (float& v : values) v = static_cast<float>(std::clamp(v * scale, 0.0, 1.0));
  envelope.values = std::move(values);
  envelope.hopSeconds = static_cast<double>(hopSamples) / rate;
  envelope.durationSeconds = duration;
  return true;
}

void SmoothEnvelope(AudioEnvelope& envelope, double smoothingSeconds) {
  if (envelope.values.empty() || envelope.hopSeconds <= 0.0 || !std::isfinite(smoothingSeconds) ||
      smoothingSeconds <= 0.0)
    return;
  // Half the smoothing time in hops: 0.04 s over a 0.01 s hop gives 2, so a value is averaged with
  // two neighbours on either side.
  const long long radius = std::llround(smoothingSeconds / envelope.hopSeconds * 0.5);
  if (radius <= 0) return;
  const std::vector<float>& old = envelope.values;
  const long long n = static_cast<long long>(old.size());
  // A running sum over the window keeps the pass linear in the values.
  std::vector<double> prefix(old.size() + 1, 0.0);
  for (long long i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + old[i];
  std::vector<float> smoothed(old.size());
  for (long long i = 0; i < n; ++i) {
    const long long lo = std::max(0LL, i - radius), hi = std::min(n - 1, i + radius);
    smoothed[i] = static_cast<float>((prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1));
  }
  envelope.values = std::move(smoothed);
}

float SampleEnvelope(const AudioEnvelope& envelope, double timeSeconds) {
  if (envelope.values.empty() || envelope.hopSeconds <= 0.0 || !std::isfinite(timeSeconds)) return 0.0f;
  const long long n = static_cast<long long>(envelope.values.size());
  const double t = std::clamp(timeSeconds, 0.0, envelope.durationSeconds);
  const double f = t / envelope.hopSeconds;
  const double i0 = std::floor(f);
  // With a 0.01 s hop, 0.025 s gives f = 2.5, halfway between values 2 and 3. Past the last value
  // both indices stop at n - 1, so that value is held.
  const long long first = static_cast<long long>(std::clamp(i0, 0.0, static_cast<double>(n - 1)));
  const long long second = std::min(n - 1, static_cast<long long>(std::max(0.0, i0)) + 1);
  const double a = envelope.values[static_cast<std::size_t>(first)];
  const double b = envelope.values[static_cast<std::size_t>(second)];
  return static_cast<float>(std::clamp(a + (b - a) * (f - i0), 0.0, 1.0));
}
