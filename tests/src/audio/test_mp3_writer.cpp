// MP3 writing: the file holds whole MPEG audio frames, mono at the asked
// rate and 128 kbit/s, as long as the samples; refusals write nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/Mp3Writer.h"

namespace fs = std::filesystem;

namespace {

// The result of walking a file's frame headers. The fields below describe the first frame, and ok
// stays false unless the walk ends exactly at the last byte, so a test checks ok before it trusts
// the rest.
struct Mp3Stream {
  bool ok = false;
  int frames = 0;
  int sampleRate = 0;
  int bitrateKbps = 0;    // of the first frame
  int channelMode = -1;   // 3: mono
  int samplesPerFrame = 0;
  // Ten frames of 1152 samples at 48000 Hz last 0.24 s. The guard keeps a stream without a frame
  // from dividing by zero.
  double Duration() const { return sampleRate > 0 ? static_cast<double>(frames) * samplesPerFrame / sampleRate : 0.0; }
};

// Walks the file frame by frame from its first byte; every byte must belong to a frame.
Mp3Stream ReadMp3Frames(const std::string& bytes) {
  // Rows follow the header's two version bits: 0 is MPEG 2.5, 2 is MPEG-2 and 3 is MPEG-1. Row 1
  // is reserved and refused before the lookup.
  static const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  // The zeros at both ends stand for a free-format and an invalid bitrate. Neither gives a frame
  // length, so a 0 ends the walk.
  static const int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  Mp3Stream s;
  std::size_t at = 0;
  // A header takes four bytes. One to three stray bytes at the end stop the loop short of the
  // size, which leaves ok false.
  while (at + 4 <= bytes.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    // A frame starts with eleven set bits. If the previous length was wrong or other data lies
    // between frames, this is where it shows.
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) return s;
    const int version = (b(1) >> 3) & 3, layer = (b(1) >> 1) & 3;
    const int bitrateIndex = b(2) >> 4, rateIndex = (b(2) >> 2) & 3, padding = (b(2) >> 1) & 1;
    // Layer bits of 1 mean Layer III. Rate index 3 is reserved and would read past the three
    // columns of kRates.
    if (version == 1 || layer != 1 || rateIndex == 3) return s;
    const int rate = kRates[version][rateIndex];
    const int kbps = version == 3 ? kMpeg1[bitrateIndex] : kMpeg2[bitrateIndex];
    if (kbps == 0) return s;
    // The division must truncate, as the format does: 128 kbit/s at 44100 Hz gives 417 bytes, or
    // 418 with the padding byte. MPEG-2 and 2.5 frames hold half the samples, hence half the
    // factor.
    const int length = (version == 3 ? 144000 : 72000) * kbps / rate + padding;
    if (s.frames == 0) {
      s.sampleRate = rate;
      s.bitrateKbps = kbps;
      s.channelMode = b(3) >> 6;
      s.samplesPerFrame = version == 3 ? 1152 : 576;
    } else if (rate != s.sampleRate) {
      return s;
    }
    ++s.frames;
    at += static_cast<std::size_t>(length);
  }
  // A last frame cut short carries the position past the size, so equality also proves that the
  // final frame is whole. The count rules out an empty file.
  s.ok = at == bytes.size() && s.frames > 0;
  return s;
}

// Gives each test an empty folder of its own, named after the process and the test, so that tests
// running side by side don't see each other's files.
class Mp3WriterTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("vorlane_mp3_" + std::to_string(::getpid()) + "_" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier run with the same process number would upset the test that counts
    // the folder's entries.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // A 440 Hz sine with a peak of 0.8, inside full scale unless a test amplifies it. The count is
  // rounded: 0.25 s at 22050 Hz is 5512.5 and becomes 5513 samples.
  static std::vector<float> Tone(int rate, double seconds) {
    std::vector<float> s(static_cast<std::size_t>(std::lround(rate * seconds)));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.8 * std::sin(2 * M_PI * 440.0 * i / rate));
    return s;
  }
  fs::path folder;
};

TEST_F(Mp3WriterTest, FramesAreMonoAtTheRateAnd128KbitsAndLastAsLongAsTheSamples) {
  // The rates cover both frame sizes: 1152 samples from 32000 Hz up, 576 at 22050 and 16000 Hz.
  for (const int rate : {44100, 48000, 32000, 22050, 16000}) {
    for (const double seconds : {0.25, 2.0}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(seconds) + " s");
      const fs::path file = folder / ("tone_" + std::to_string(rate) + ".mp3");
      std::wstring error;
      ASSERT_TRUE(EncodeMp3File(file.wstring(), Tone(rate, seconds), rate, &error)) << file;
      const Mp3Stream s = ReadMp3Frames(Bytes(file));
      ASSERT_TRUE(s.ok);
      EXPECT_EQ(s.sampleRate, rate);
      EXPECT_EQ(s.bitrateKbps, 128);
      EXPECT_EQ(s.channelMode, 3);
      // The encoder adds its delay and pads the last frame: at most a few frames more.
      EXPECT_GE(s.Duration(), seconds);
      // Four frames are about 0.104 s at 44100 Hz and 0.144 s at 16000 Hz.
      EXPECT_LE(s.Duration(), seconds + 4.0 * s.samplesPerFrame / rate);
    }
  }
}

TEST_F(Mp3WriterTest, SamplesOutOfRangeAreClampedAndARateMp3LacksIsRefused) {
  std::vector<float> loud = Tone(8000, 1.0);
  // The peak becomes 8, far beyond full scale, and one sample is not a number; neither may make
  // the encoding fail.
  for (float& v : loud) v *= 10.0f;
  loud[3] = NAN;
  const fs::path file = folder / "loud.mp3";
  std::wstring error;
  ASSERT_TRUE(EncodeMp3File(file.wstring(), loud, 8000, &error));
  const Mp3Stream s = ReadMp3Frames(Bytes(file));
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.channelMode, 3);
  EXPECT_GE(s.Duration(), 1.0);
  // The bound uses the rate found in the file, not the one asked for.
  EXPECT_LE(s.Duration(), 1.0 + 4.0 * s.samplesPerFrame / s.sampleRate);
  // MP3 has no frames at 1000 Hz: the writer refuses it, and the earlier file stays whole.
  const std::string before = Bytes(file);
  EXPECT_FALSE(EncodeMp3File(file.wstring(), loud, 1000, &error));
  // Finding the text at position 0 means the message starts with it; what follows the colon is
  // left open.
  EXPECT_EQ(error.rfind(L"SinkWriter SetInputMediaType failed: ", 0), 0u);
  EXPECT_EQ(Bytes(file), before);
  // One entry means that neither the successful write nor the refused one left a temporary file
  // beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(FloatToPcm16, ClampsRoundsAndKeepsFullScaleSymmetric) {
  struct Case {
    float x;
    std::int16_t expected;
  };
  // Full scale is 32767 on both sides, so -32768 does not occur here. 0.5 scales to 16383.5 and
  // rounds away from zero to 16384, likewise for -0.5. Infinity counts as not finite and gives 0
  // instead of being clamped.
  for (const Case c : {Case{0.0f, 0}, Case{1.0f, 32767}, Case{-1.0f, -32767}, Case{1.5f, 32767}, Case{-2.0f, -32767},
                       Case{NAN, 0}, Case{INFINITY, 0}, Case{0.5f, 16384}, Case{-0.5f, -16384}})
    EXPECT_EQ(FloatToPcm16(c.x), c.expected) << c.x;
}

TEST_F(Mp3WriterTest, RefusalsWriteNothingAndLeaveTheTarget) {
  const fs::path file = folder / "keep.mp3";
  // The three bytes are a marker: if a refusal opened the target for writing, they would be gone.
  std::ofstream(file, std::ios::binary) << "old";
  std::wstring error;
  EXPECT_FALSE(EncodeMp3File(file.wstring(), {}, 44100, &error));
  EXPECT_EQ(error, L"No audio samples to encode.");
  EXPECT_FALSE(EncodeMp3File(file.wstring(), Tone(44100, 0.1), 0, &error));
  EXPECT_FALSE(EncodeMp3File(L"", Tone(44100, 0.1), 44100, &error));
  EXPECT_EQ(error, L"Empty output path.");
  EXPECT_EQ(Bytes(file), "old");
  // The parent folder does not exist, and the writer must not create it on the way to failing.
  EXPECT_FALSE(EncodeMp3File((folder / "missing" / "x.mp3").wstring(), Tone(44100, 0.1), 44100, &error));
  EXPECT_FALSE(fs::exists(folder / "missing"));
  // A folder at the path is refused too.
  EXPECT_FALSE(EncodeMp3File(folder.wstring(), Tone(44100, 0.1), 44100, &error));
  // An existing file is replaced whole.
  ASSERT_TRUE(EncodeMp3File(file.wstring(), Tone(44100, 0.1), 44100, &error));
  // The walk accepts no foreign byte, so remains of the old content would show here.
  EXPECT_TRUE(ReadMp3Frames(Bytes(file)).ok);
}

}  // namespace
