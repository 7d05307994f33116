#pragma once
// The loudness of mono audio over time: root-mean-square values, one per
// hop, scaled so that the loudest is 1; smoothed and read at any time.
// Pure computations on the caller's thread.
#include <vector>

struct AudioEnvelope {
  std::vector<float> values;     // one per hop, each in [0, 1]; value i is the audio around i * hopSeconds
  double hopSeconds = 0.0;       // time between values
  double durationSeconds = 0.0;  // length of the analysed audio
};

// The RMS over a window centred on every hop position (cut at the ends of
// the audio and divided by the samples it holds). A window or hop that is
// not a positive number becomes 0.02 s or 0.01 s; both are rounded to whole
// samples, and hopSeconds holds the hop used. False, with the empty
// envelope, when there are no samples or the rate is not positive.
bool ComputeRmsEnvelope(const std::vector<float>& samples, int sampleRate, double windowSeconds, double hopSeconds,
                        AudioEnvelope& envelope);
// Replaces every value by the mean of the values within smoothingSeconds / 2
// of it (fewer at the ends); nothing for an empty envelope or a smoothing
// time that is not positive or rounds to no neighbour.
void SmoothEnvelope(AudioEnvelope& envelope, double smoothingSeconds);
// The value at a time (clamped to the envelope's span) by linear
// interpolation, in [0, 1]; 0 for an empty envelope or a time not finite.
float SampleEnvelope(const AudioEnvelope& envelope, double timeSeconds);
