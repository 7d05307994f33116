// Reading audio files: every offered format decodes to its known signal, a
// segment starts at its asked time, the waveform bars follow the loudness,
// and damaged or hostile files fail with a reason and an empty buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/AudioDecode.h"

#include "support/audio_files.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "vorlane_audio_XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  std::wstring Write(const char* name, const std::string& bytes) const {
    std::ofstream(m_path / name, std::ios::binary) << bytes;
    return (m_path / name).wstring();
  }
  fs::path Path() const { return m_path; }

 private:
  fs::path m_path;
};

// RMS and zero-crossing frequency of the samples between two times.
struct Tone {
  double rms = 0.0;
  double frequency = 0.0;
};
Tone Measure(const AudioBuffer& b, double from, double to) {
  const std::size_t first = static_cast<std::size_t>(from * b.sampleRate);
  const std::size_t last = std::min(b.samples.size(), static_cast<std::size_t>(to * b.sampleRate));
  double sum = 0.0;
  int crossings = 0;
  for (std::size_t i = first; i < last; ++i) {
    sum += static_cast<double>(b.samples[i]) * b.samples[i];
    if (i > first && (b.samples[i - 1] < 0.0f) != (b.samples[i] < 0.0f)) ++crossings;
  }
  const double seconds = static_cast<double>(last - first) / b.sampleRate;
  return {std::sqrt(sum / static_cast<double>(last - first)), crossings / 2.0 / seconds};
}

}  // namespace

TEST(AudioDecode, EveryOfferedFormatDecodesToItsKnownSignal) {
  struct Case {
    const char* file;
    double seconds;
  };
  for (const Case& c : {Case{"tone.wav", 0.1}, Case{"tone.mp3", 0.5}, Case{"tone.m4a", 0.5}, Case{"tone.aac", 0.5},
                        Case{"tone.wma", 0.5}}) {
    SCOPED_TRACE(c.file);
    AudioBuffer audio;
    std::wstring error;
    ASSERT_TRUE(DecodeAudioFile(AudioTestFile(c.file).c_str(), audio, &error)) << std::string(error.begin(), error.end());
    EXPECT_EQ(audio.sampleRate, 48000);
    // Codecs pad to whole frames (and raw AAC has no container duration).
    EXPECT_NEAR(audio.duration, c.seconds, 0.06);
    EXPECT_GE(static_cast<double>(audio.samples.size()) / 48000.0, c.seconds - 0.05);
    const Tone tone = Measure(audio, 0.03, c.seconds - 0.03);
    EXPECT_NEAR(tone.rms, 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_NEAR(tone.frequency, 440.0, 12.0);
  }
}

TEST(AudioDecode, ASeekLandsWithinOneFrameOfTheAskedTime) {
  // A rising sweep matches itself at one lag only. The codec's frame at
  // 44100 Hz bounds the lag; the whole decode and the segment share their time 0.
  struct Case {
    const char* file;
    int frameSamples;
  };
  for (const Case& c : {Case{"sweep.mp3", 1152}, Case{"sweep.wma", 2048}}) {
    SCOPED_TRACE(c.file);
    AudioBuffer whole, part;
    const std::wstring sweep = AudioTestFile(c.file);
    ASSERT_TRUE(DecodeAudioFile(sweep.c_str(), whole, nullptr));
    ASSERT_TRUE(DecodeAudioSegment(sweep.c_str(), 0.5, 0.7, part, nullptr));
    EXPECT_EQ(part.duration, static_cast<double>(part.samples.size()) / part.sampleRate);
    EXPECT_NEAR(part.duration, 0.2, 0.001);  // cut at its end, within the last block
    // The decoder needs a frame or two after a seek to refill its bit
    // reservoir: the comparison starts 0.05 s into the segment.
    const int skip = 2400, at = 24000 + skip, window = 2400, reach = 3000;
    ASSERT_GE(part.samples.size(), static_cast<std::size_t>(skip + window));
    ASSERT_GE(whole.samples.size(), static_cast<std::size_t>(at + reach + window));
    int best = reach + 1;
    double bestError = 1e300;
    for (int lag = -reach; lag <= reach; ++lag) {
      double e = 0.0;
      for (int i = 0; i < window; ++i) {
        const double d =
            part.samples[static_cast<std::size_t>(skip + i)] - whole.samples[static_cast<std::size_t>(at + lag + i)];
        e += d * d;
      }
      if (e < bestError) bestError = e, best = lag;
    }
    EXPECT_LE(std::abs(best), c.frameSamples * 48000 / 44100);
    EXPECT_LT(bestError / window, 1e-3);
  }
}

TEST(AudioDecode, SegmentRangesAreSanitised) {
  const std::wstring tone = AudioTestFile("tone.mp3");
  AudioBuffer a;
  std::wstring error;
  EXPECT_FALSE(DecodeAudioSegment(tone.c_str(), 0.2, 0.2 + 1e-7, a, &error));
  EXPECT_EQ(error, L"Invalid segment range.");
  // Reversed ends are swapped; a negative start reads from 0; a segment past
  // the end stops with the stream.
  ASSERT_TRUE(DecodeAudioSegment(tone.c_str(), 0.3, 0.1, a, nullptr));
  EXPECT_NEAR(a.duration, 0.2, 0.03);
  ASSERT_TRUE(DecodeAudioSegment(tone.c_str(), -1.0, 0.1, a, nullptr));
  EXPECT_NEAR(a.duration, 0.1, 0.03);
  ASSERT_TRUE(DecodeAudioSegment(tone.c_str(), 0.4, 5.0, a, nullptr));
  EXPECT_LT(a.duration, 0.2);
}

TEST(AudioDecode, DurationAndPeaksFollowTheFile) {
  double seconds = 0.0;
  std::wstring error;
  EXPECT_TRUE(GetMediaDuration(AudioTestFile("tone.m4a").c_str(), seconds, &error));
  EXPECT_NEAR(seconds, 0.5, 0.03);
  EXPECT_FALSE(GetMediaDuration(L"", seconds, &error));
  EXPECT_EQ(error, L"Empty path.");
  EXPECT_EQ(seconds, 0.0);

  std::vector<float> bars;
  ASSERT_TRUE(ComputeWaveformPeaks(AudioTestFile("sweep.mp3").c_str(), 8, bars, nullptr));
  ASSERT_EQ(bars.size(), 8u);
  // A sine of amplitude 0.5 peaks at sqrt(0.5) in every bar.
  for (std::size_t i = 1; i + 1 < bars.size(); ++i) EXPECT_NEAR(bars[i], std::sqrt(0.5), 0.03) << i;
  ASSERT_TRUE(ComputeWaveformPeaks(AudioTestFile("sweep.mp3").c_str(), 1, bars, nullptr));
  EXPECT_NEAR(bars[0], std::sqrt(0.5), 0.03);
  EXPECT_FALSE(ComputeWaveformPeaks(AudioTestFile("sweep.mp3").c_str(), 0, bars, &error));
  EXPECT_EQ(error, L"Invalid barCount.");
  EXPECT_TRUE(bars.empty());
}

TEST(AudioDecode, DamagedAndHostileFilesFailWithAReasonAndAnEmptyBuffer) {
  ScratchFolder scratch;
  const std::string mp3 = ReadBytes(AudioTestFile("tone.mp3"));
  const std::string m4a = ReadBytes(AudioTestFile("tone.m4a"));
  const std::string wav = ReadBytes(AudioTestFile("tone.wav"));
  std::string hugeData = wav;
  const std::size_t data = hugeData.find("data");
  ASSERT_NE(data, std::string::npos);
  hugeData.replace(data + 4, 4, "\xFF\xFF\xFF\xFF");
  std::string absurdRate = wav;  // 600 MHz: the resampler's tables would take hundreds of megabytes
  const std::size_t fmt = absurdRate.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  absurdRate.replace(fmt + 12, 4, std::string("\x00\x46\xC3\x23", 4));
  std::string absurdTable = m4a;
  const std::size_t stsz = absurdTable.find("stsz");
  ASSERT_NE(stsz, std::string::npos);
  absurdTable.replace(stsz + 12, 4, "\x7F\xFF\xFF\xF0");
  ASSERT_EQ(::mkfifo((scratch.Path() / "pipe.mp3").c_str(), 0600), 0);
  fs::create_directory(scratch.Path() / "folder.mp3");

  struct Case {
    const char* name;
    std::wstring path;
    bool fails = true;
  };
  const Case cases[] = {
      {"truncated MP3 header", scratch.Write("short.mp3", mp3.substr(0, 3))},
      {"truncated M4A header", scratch.Write("short.m4a", m4a.substr(0, 40))},
      {"truncated WAV header", scratch.Write("short.wav", wav.substr(0, 30))},
      {"WAV whose data chunk claims 4 GiB", scratch.Write("huge.wav", hugeData), false},
      {"MP4 with an absurd sample table", scratch.Write("absurd.m4a", absurdTable)},
      {"WAV claiming 600 MHz", scratch.Write("fast.wav", absurdRate)},
      {"text named .mp3", scratch.Write("text.mp3", "This is not audio at all, only words.\n")},
      {"zero bytes", scratch.Write("empty.mp3", "")},
      {"folder", (scratch.Path() / "folder.mp3").wstring()},
      {"FIFO", (scratch.Path() / "pipe.mp3").wstring()},
      {"URL", L"http://127.0.0.1:9/tone.mp3"},
      {"missing", (scratch.Path() / "gone.mp3").wstring()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioBuffer audio;
    audio.samples.assign(3, 0.5f);
    std::wstring error;
    if (!c.fails) {
      // The samples there decode, and the duration is what they last, not the claim.
      ASSERT_TRUE(DecodeAudioFile(c.path.c_str(), audio, &error));
      EXPECT_NEAR(audio.duration, 0.1, 0.01);
      EXPECT_EQ(audio.samples.size(), 4800u);
      continue;
    }
    EXPECT_FALSE(DecodeAudioFile(c.path.c_str(), audio, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(audio.samples.empty());
    EXPECT_EQ(audio.sampleRate, 0);
    if (!c.fails) continue;
    error.clear();
    EXPECT_FALSE(DecodeAudioSegment(c.path.c_str(), 0.0, 0.1, audio, &error));
    EXPECT_FALSE(error.empty());
    std::vector<float> bars;
    EXPECT_FALSE(ComputeWaveformPeaks(c.path.c_str(), 4, bars, &error));
  }
  AudioBuffer audio;
  std::wstring error;
  EXPECT_FALSE(DecodeAudioFile(L"", audio, &error));
  EXPECT_EQ(error, L"Empty path.");
}

TEST(AudioDecode, AFailureCodeWithoutTextIsShownInHexadecimal) {
  EXPECT_EQ(FormatHresultText(static_cast<HRESULT>(0x8123ABCDu)), L"HRESULT 0x8123ABCD");
}
