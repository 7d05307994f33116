// The loudness envelope: RMS per hop scaled to a loudest 1, its smoothing
// and its reading at any time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/AudioEnvelope.h"

TEST(AudioEnvelope, HalfASecondAtTheDefaultWindowAndHop) {
  std::vector<float> samples(24000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(0.3 * std::sin(i * 0.05));
  AudioEnvelope e;
  ASSERT_TRUE(ComputeRmsEnvelope(samples, 48000, NAN, -1.0, e));
  EXPECT_EQ(e.values.size(), 50u);
  EXPECT_DOUBLE_EQ(e.hopSeconds, 0.01);
  EXPECT_DOUBLE_EQ(e.durationSeconds, 0.5);
  float loudest = 0.0f;
  for (const float v : e.values) loudest = std::max(loudest, v);
  EXPECT_FLOAT_EQ(loudest, 1.0f);
}

TEST(AudioEnvelope, SilenceConstantsAndSingleSampleWindows) {
  AudioEnvelope e;
  ASSERT_TRUE(ComputeRmsEnvelope(std::vector<float>(4800, 0.0f), 48000, 0.02, 0.01, e));
  for (const float v : e.values) EXPECT_EQ(v, 0.0f);
  // A constant is 1 everywhere, the cut windows at the ends included.
  ASSERT_TRUE(ComputeRmsEnvelope(std::vector<float>(4800, -0.25f), 48000, 0.02, 0.01, e));
  for (const float v : e.values) EXPECT_FLOAT_EQ(v, 1.0f);
  // A window of one sample holds no sample on either side of its centre.
  ASSERT_TRUE(ComputeRmsEnvelope(std::vector<float>(480, 0.5f), 48000, 1.0 / 48000, 0.001, e));
  for (const float v : e.values) EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(ComputeRmsEnvelope({}, 48000, 0.02, 0.01, e));
  EXPECT_FALSE(ComputeRmsEnvelope({0.5f}, 0, 0.02, 0.01, e));
  EXPECT_TRUE(e.values.empty());
  EXPECT_EQ(e.hopSeconds, 0.0);
}

TEST(AudioEnvelope, SmoothingAveragesOverARadiusThatShrinksAtTheEnds) {
  AudioEnvelope e;
  e.values = {1, 0, 0, 0, 0, 0, 1};
  e.hopSeconds = 0.01;
  e.durationSeconds = 0.07;
  SmoothEnvelope(e, 0.03);  // radius 2: five values, three at the ends
  const std::vector<float> expected = {1.0f / 3, 1.0f / 4, 1.0f / 5, 0.0f, 1.0f / 5, 1.0f / 4, 1.0f / 3};
  ASSERT_EQ(e.values.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(e.values[i], expected[i]) << i;
  const std::vector<float> before = e.values;
  SmoothEnvelope(e, 0.004);  // rounds to radius 0
  SmoothEnvelope(e, NAN);
  EXPECT_EQ(e.values, before);
}

TEST(AudioEnvelope, SamplingInterpolatesAndClampsToTheSpan) {
  AudioEnvelope e;
  e.values = {0.2f, 0.6f, 1.0f};
  e.hopSeconds = 0.01;
  e.durationSeconds = 0.015;
  struct Case {
    double t;
    float expected;
  };
  for (const Case c : {Case{-1.0, 0.2f}, Case{0.0, 0.2f}, Case{0.005, 0.4f}, Case{0.012, 0.68f}, Case{9.0, 0.8f},
                       Case{NAN, 0.0f}})
    EXPECT_NEAR(SampleEnvelope(e, c.t), c.expected, 1e-6) << c.t;
  EXPECT_EQ(SampleEnvelope(AudioEnvelope(), 0.0), 0.0f);
}
