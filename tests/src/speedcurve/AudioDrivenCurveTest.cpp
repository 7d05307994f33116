// The audio-driven speed curve: the decoded stretch around the source range,
// the keys built from a loudness envelope on the page range, and the whole
// rebuild from a file (one that decodes, one that does not, a two-hour one).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "audio/AudioDecode.h"
#include "speedcurve/AudioDrivenCurve.h"
#include "speedcurve_test_keys.h"
#include "support/audio_files.h"

namespace {

namespace fs = std::filesystem;
using speedcurve_test::kInf;
using speedcurve_test::kNaN;

AudioCurveClip ClipOf(double in, double out, double start, double length) { return {in, out, start, length}; }

// An envelope of `seconds` at 10 ms hops whose value at time s is f(s).
AudioEnvelope AudioEnvelopeOf(double seconds, double (*f)(double)) {
  AudioEnvelope e;
  e.hopSeconds = 0.01;
  e.durationSeconds = seconds;
  const int count = static_cast<int>(std::lround(seconds / e.hopSeconds)) + 1;
  for (int i = 0; i < count; ++i) e.values.push_back(static_cast<float>(f(i * e.hopSeconds)));
  return e;
}

struct ExpectedKey {
  double t, value, slope;
};

void ExpectKeys(const std::vector<SpeedCurveKey>& keys, const std::vector<ExpectedKey>& expected) {
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(keys[i].t, expected[i].t, 1e-9);
    EXPECT_NEAR(keys[i].value, expected[i].value, 1e-9);
    EXPECT_NEAR(keys[i].inSlope, expected[i].slope, 1e-9);
    EXPECT_EQ(keys[i].inSlope, keys[i].outSlope);
    EXPECT_DOUBLE_EQ(keys[i].inWeight, 1.0 / 3.0);
    EXPECT_EQ(keys[i].mode, 1);
  }
}

class AudioCurveScratch {
 public:
  AudioCurveScratch() : m_path(fs::temp_directory_path() / ("vorlane_acurve_" + std::to_string(::getpid()))) {
    fs::create_directories(m_path);
  }
  ~AudioCurveScratch() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  fs::path operator/(const char* name) const { return m_path / name; }

 private:
  fs::path m_path;
};

}  // namespace

TEST(AudioDrivenCurve, TheDecodedStretchSurroundsTheSourceRange) {
  struct Case {
    const char* name;
    AudioCurveClip clip;
    double duration;
    bool ok;
    double in, out, start, end;
  };
  const Case cases[] = {
      {"margins on both sides", ClipOf(1, 2, 0, 1), 10, true, 1, 2, 0.94, 2.06},
      {"in at 0: no margin before the file", ClipOf(0, 2, 0, 2), 10, true, 0, 2, 0, 2.06},
      {"out at the file's end: cut there", ClipOf(1, 3, 0, 2), 3, true, 1, 3, 0.94, 3},
      {"no known duration: not cut", ClipOf(1, 3, 0, 2), 0, true, 1, 3, 0.94, 3.06},
      {"reversed range swapped", ClipOf(2, 1, 0, 1), 10, true, 1, 2, 0.94, 2.06},
      {"in not finite: 0", ClipOf(kNaN, 1, 0, 1), 10, true, 0, 1, 0, 1.06},
      {"out not finite: empty", ClipOf(1, kNaN, 0, 1), 10, false, 1, 1, 0, 0},
      {"empty range", ClipOf(1, 1 + 5e-7, 0, 1), 10, false, 1, 1 + 5e-7, 0, 0},
      {"range wholly past the file's end", ClipOf(12, 13, 0, 1), 10, false, 12, 13, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioCurveDecodeWindow w;
    ASSERT_EQ(ComputeAudioCurveDecodeWindow(c.clip, c.duration, w), c.ok);
    EXPECT_DOUBLE_EQ(w.in, c.in);
    EXPECT_DOUBLE_EQ(w.out, c.out);
    if (!c.ok) continue;
    EXPECT_NEAR(w.start, c.start, 1e-12);
    EXPECT_NEAR(w.end, c.end, 1e-12);
  }
}

TEST(AudioDrivenCurve, KeysRunWithTheLoudnessInsideTheClipAndHoldAfterIt) {
  const AudioEnvelope silent = AudioEnvelopeOf(6, [](double) { return 0.0; });
  const AudioEnvelope ramp = AudioEnvelopeOf(2, [](double s) { return s / 2; });  // loudness = x across 0..2 s
  struct Case {
    const char* name;
    const AudioEnvelope* envelope;
    AudioCurveClip clip;
    std::vector<ExpectedKey> keys;
  };
  // The page range is 0..4 s throughout.
  const Case cases[] = {
      {"silence: runs to the clip's start and stays", &silent, ClipOf(0, 2, 1, 2),
       {{0, 0, 1}, {0.25, 0.25, 1}, {0.75, 0.25, 0}, {1, 0.25, 0}}},
      {"clip at the range start: the first two keys merge", &silent, ClipOf(0, 2, 0, 2),
       {{0, 0, 1}, {0.5, 0, 0}, {1, 0, 0}}},
      {"clip past the range end: cut at its end, the last two merge", &silent, ClipOf(0, 2, 3, 2),
       {{0, 0, 1}, {0.75, 0.75, 1}, {1, 0.75, 0}}},
      {"clip before the range start: moved to it", &silent, ClipOf(0, 2, -1, 2), {{0, 0, 1}, {0.5, 0, 0}, {1, 0, 0}}},
      {"loudness rising evenly: one straight run", &ramp, ClipOf(0, 2, 1, 2),
       {{0, 0, 1}, {0.25, 0.25, 1}, {0.75, 0.75, 0}, {1, 0.75, 0}}},
      {"infinite length: the page range's length, cut", &silent, ClipOf(0, 2, 1, kInf),
       {{0, 0, 1}, {0.25, 0.25, 1}, {1, 0.25, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioCurveDecodeWindow w;
    ComputeAudioCurveDecodeWindow(c.clip, 0, w);
    w.start = 0;  // the test envelopes start at file time 0
    ExpectKeys(AudioDrivenKeys(*c.envelope, w, c.clip, 0, 0, 4), c.keys);
  }
}

TEST(AudioDrivenCurve, PastTheOutPointOrTheFilesEndTheLoudnessIsZero) {
  const AudioEnvelope loud = AudioEnvelopeOf(6, [](double) { return 1.0; });
  struct Case {
    const char* name;
    AudioCurveClip clip;
    double duration;
  };
  // The clip's timeline span is twice what the file gives it: loud in its
  // first half, silent in its second; so the hold after it is at its start.
  const Case cases[] = {
      {"longer than the source range", ClipOf(0, 1, 1, 2), 10},
      {"running past the file's end", ClipOf(0, 2, 1, 2), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioCurveDecodeWindow w;
    ComputeAudioCurveDecodeWindow(c.clip, c.duration, w);
    w.start = 0;
    const std::vector<SpeedCurveKey> keys = AudioDrivenKeys(loud, w, c.clip, c.duration, 0, 4);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_NEAR(keys.back().value, 0.25, 1e-9);
    // While loud the remapped time stands at the clip's end (3 s), then drops.
    double loudest = 0;
    for (const SpeedCurveKey& k : keys)
      if (k.t > 0.25 && k.t < 0.5) loudest = std::max(loudest, k.value);
    EXPECT_NEAR(loudest, 0.75, 1e-9);
    for (const SpeedCurveKey& k : keys) {
      if (k.t > 0.51 && k.t < 0.75) {
        EXPECT_NEAR(k.value, 0.25, 1e-9) << k.t;
      }
    }
  }
}

TEST(AudioDrivenCurve, ARebuildFromAFileFollowsItsLoudness) {
  AudioCurveScratch dir;
  // One second of silence, then one second of a 0.5 sine.
  const fs::path wave = dir / "half.wav";
  ASSERT_TRUE(WriteTestWave(wave, 8000, 16000, false,
                            [](double s) { return s < 1.0 ? 0.0 : 0.5 * std::sin(2 * M_PI * 220 * s); }));
  const AudioCurveBuild build = BuildAudioDrivenCurve(wave.wstring().c_str(), ClipOf(0, 2, 0, 2), 0, 4);
  EXPECT_NEAR(build.audioDuration, 2.0, 1e-3);
  ASSERT_TRUE(build.hasKeys);
  ASSERT_TRUE(build.hasSegmentWaveform);
  ASSERT_EQ(build.segmentWaveform.size(), static_cast<std::size_t>(kSegmentWaveformBins));
  EXPECT_EQ(build.segmentWaveform[kSegmentWaveformBins / 4], 0.0f);
  const float loudPeak = *std::max_element(build.segmentWaveform.begin() + 3 * kSegmentWaveformBins / 4,
                                           build.segmentWaveform.begin() + 3 * kSegmentWaveformBins / 4 + 400);
  EXPECT_NEAR(loudPeak, std::sqrt(0.5), 0.02);
  // Silent: the remapped time stays at the clip's start; loud: it reaches the
  // clip's end (2 s, 0.5 of the page) and holds there.
  for (const SpeedCurveKey& k : build.keys) {
    if (k.t < 0.22) {
      EXPECT_LT(k.value, 0.01) << k.t;
    }
  }
  EXPECT_NEAR(build.keys.back().t, 1.0, 1e-12);
  EXPECT_NEAR(build.keys.back().value, 0.5, 0.02);
  EXPECT_LT(build.keys.size(), 40u);  // a step needs few keys
  // A duration the caller already read is taken as the file's: past it, silence.
  const AudioCurveBuild told = BuildAudioDrivenCurve(wave.wstring().c_str(), ClipOf(0, 2, 0, 2), 0, 4, 1.0);
  EXPECT_EQ(told.audioDuration, 1.0);
  ASSERT_TRUE(told.hasKeys);
  EXPECT_NEAR(told.keys.back().value, 0.0, 0.01);

  const fs::path text = dir / "text.mp3";
  std::ofstream(text) << "not audio at all\n";
  const AudioCurveBuild failed = BuildAudioDrivenCurve(text.wstring().c_str(), ClipOf(0, 2, 0, 2), 0, 4);
  EXPECT_EQ(failed.audioDuration, 0.0);
  EXPECT_FALSE(failed.hasKeys);
  EXPECT_FALSE(failed.hasSegmentWaveform);
}

TEST(AudioDrivenCurve, ATwoHourFileBuildsItsCurveAndWaveformButIsNotDecodedWhole) {
  AudioCurveScratch dir;
  // Two hours at 1 kHz, 8 bits: silent but for a loud tenth minute.
  const fs::path wave = dir / "long.wav";
  const std::uint64_t frames = 2ull * 3600 * 1000;
  ASSERT_TRUE(WriteTestWave(wave, 1000, frames, true,
                            [](double s) { return s >= 540 && s < 600 ? 0.8 * std::sin(2 * M_PI * 100 * s) : 0.0; }));
  AudioBuffer whole;
  std::wstring error;
  EXPECT_FALSE(DecodeAudioFile(wave.wstring().c_str(), whole, &error));
  EXPECT_EQ(error, L"Audio is longer than one hour.");

  const AudioCurveBuild build = BuildAudioDrivenCurve(wave.wstring().c_str(), ClipOf(570, 630, 0, 60), 0, 60);
  EXPECT_NEAR(build.audioDuration, 7200.0, 0.01);
  ASSERT_TRUE(build.hasKeys);
  EXPECT_NEAR(build.keys.back().value, 0.0, 0.02);  // silent at the end: back at the start

  std::vector<float> bars;
  ASSERT_TRUE(ComputeWaveformPeaks(wave.wstring().c_str(), 720, bars, &error));
  ASSERT_EQ(bars.size(), 720u);
  EXPECT_GT(bars[55], 0.8f);  // the loud minute: bars 54..59
  EXPECT_EQ(bars[100], 0.0f);
}
