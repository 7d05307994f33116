// The player: it plays a file's range from the frame of the current time on
// the headless device, keeps the decoded range for a restart, pads with
// silence outside the file, and lets go of a buffer before replacing it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/AudioPlayer.h"
#include "win_audio.h"
#include "win_clock.h"

#include "support/audio_files.h"

namespace fs = std::filesystem;
using vorlane::win::AudioDeviceEvent;

namespace {

class AudioPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    vorlane::win::HostClock::SetRealTime(false);
    vorlane::win::SetAudioDeviceAvailable(true);
    vorlane::win::ClearAudioDeviceEvents();
  }
  void TearDown() override { vorlane::win::SetAudioDeviceAvailable(true); }
  static std::vector<AudioDeviceEvent> Events(AudioDeviceEvent::Kind kind) {
    std::vector<AudioDeviceEvent> out;
    for (const AudioDeviceEvent& e : vorlane::win::AudioDeviceEvents())
      if (e.kind == kind) out.push_back(e);
    return out;
  }
};

}  // namespace

TEST(FramesForSeconds, RoundsHalvesAwayAndRefusesWhatIsNotPositive) {
  EXPECT_EQ(FramesForSeconds(48000, 0.5), 24000u);
  EXPECT_EQ(FramesForSeconds(2, 0.25), 1u);  // 0.5 rounds away from zero
  EXPECT_EQ(FramesForSeconds(48000, -1.0), 0u);
  EXPECT_EQ(FramesForSeconds(48000, NAN), 0u);
  EXPECT_EQ(FramesForSeconds(48000, INFINITY), 0u);
}

TEST_F(AudioPlayerTest, PlaysFromTheFrameOfTheCurrentTimeAndRefusesWhatCannotPlay) {
  AudioPlayer player;
  const std::wstring tone = AudioTestFile("tone.m4a");
  // Clip at 10 s on the timeline, source [0.1, 0.4]; the time 10.1 s is 0.1 s into it.
  ASSERT_TRUE(player.Play(tone, 0.1, 0.4, 10.0, 0.3, 10.1));
  const auto submits = Events(AudioDeviceEvent::Submit);
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_EQ(submits[0].sampleRate, 48000u);
  EXPECT_NEAR(static_cast<double>(submits[0].position), 4800.0, 1.0);
  EXPECT_EQ(submits[0].position + submits[0].frames, 14400u);
  EXPECT_TRUE(player.IsPlaying());
  player.Pause();
  EXPECT_TRUE(player.IsPlaying());  // a paused voice keeps its buffer
  player.Stop();
  EXPECT_FALSE(player.IsPlaying());

  // A time before the clip plays from the in-point; one at its end leaves nothing.
  ASSERT_TRUE(player.Play(tone, 0.1, 0.4, 10.0, 0.3, 5.0));
  EXPECT_EQ(Events(AudioDeviceEvent::Submit).back().position, 0u);
  EXPECT_FALSE(player.Play(tone, 0.1, 0.4, 10.0, 0.3, 10.3));
  EXPECT_FALSE(player.IsPlaying());  // the earlier playback was stopped
  for (const double length : {0.0, -1.0, static_cast<double>(NAN)}) EXPECT_FALSE(player.Play(tone, 0.1, 0.4, 10.0, length, 10.1));
  EXPECT_FALSE(player.Play(tone, 0.2, 0.2, 10.0, 0.3, 10.1));
  EXPECT_FALSE(player.Play(L"", 0.1, 0.4, 10.0, 0.3, 10.1));

  // The buffer plays out by the host clock.
  ASSERT_TRUE(player.Play(tone, 0.1, 0.4, 10.0, 0.3, 10.1));
  vorlane::win::HostClock::Advance(250);
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(AudioPlayerTest, KeepsTheDecodedRangeAndPadsWithSilenceOutsideTheFile) {
  const fs::path copy = fs::temp_directory_path() / ("vorlane_player_" + std::to_string(::getpid()) + ".mp3");
  fs::copy_file(AudioTestFile("tone.mp3"), copy, fs::copy_options::overwrite_existing);
  AudioPlayer player;
  ASSERT_TRUE(player.Play(copy.wstring(), 0.1, 0.3, 0.0, 0.2, 0.0));
  // The same range again (within 1e-6 s) needs no decoding: the file may be gone.
  fs::remove(copy);
  EXPECT_TRUE(player.Play(copy.wstring(), 0.1 + 1e-7, 0.3, 0.0, 0.2, 0.05));
  EXPECT_FALSE(player.Play(copy.wstring(), 0.1, 0.31, 0.0, 0.2, 0.05));

  // Half a second before the file's start is silence ahead of its first sample.
  const std::wstring tone = AudioTestFile("tone.mp3");
  ASSERT_TRUE(player.Play(tone, -0.5, 0.1, 0.0, 0.6, 0.0));
  // (the decoded tenth of a second may end up to one MP3 frame early)
  EXPECT_NEAR(static_cast<double>(Events(AudioDeviceEvent::Submit).back().frames), 28800.0, 1254.0);
  // A range wholly past the known end is silence as long as the range, at most 120 s.
  ASSERT_TRUE(player.Play(tone, 50.0, 52.0, 0.0, 2.0, 0.0));
  EXPECT_EQ(Events(AudioDeviceEvent::Submit).back().frames, 96000u);
  ASSERT_TRUE(player.Play(tone, 50.0, 500.0, 0.0, 450.0, 0.0));
  EXPECT_EQ(Events(AudioDeviceEvent::Submit).back().frames, 120u * 48000u);
}

TEST_F(AudioPlayerTest, ANewLoadAfterAFlushNeverLeavesTheDeviceReadingFreedSamples) {
  AudioPlayer player;
  ASSERT_TRUE(player.Play(AudioTestFile("tone.wav"), 0.0, 0.1, 0.0, 0.1, 0.0));
  vorlane::win::HostClock::Advance(20);
  ASSERT_TRUE(player.IsPlaying());
  // Another file replaces the samples the queued buffer pointed into; the
  // device reads on as time passes (under the address sanitizer a read of
  // the old samples would fail here).
  ASSERT_TRUE(player.Play(AudioTestFile("tone.m4a"), 0.0, 0.4, 0.0, 0.4, 0.0));
  for (int i = 0; i < 5; ++i) {
    vorlane::win::HostClock::Advance(30);
    EXPECT_TRUE(player.IsPlaying());
  }
  EXPECT_EQ(Events(AudioDeviceEvent::Flush).size(), 1u);
}

TEST_F(AudioPlayerTest, WithoutTheDeviceNothingPlaysAndMutingReachesTheVoice) {
  vorlane::win::SetAudioDeviceAvailable(false);
  AudioPlayer silent;
  EXPECT_FALSE(silent.Play(AudioTestFile("tone.wav"), 0.0, 0.1, 0.0, 0.1, 0.0));
  EXPECT_FALSE(silent.IsPlaying());
  silent.Pause();
  silent.Stop();
  vorlane::win::SetAudioDeviceAvailable(true);
  // Muted before the first play, the voice starts at gain 0; unmuting restores 1.
  silent.SetMuted(true);
  ASSERT_TRUE(silent.Play(AudioTestFile("tone.wav"), 0.0, 0.1, 0.0, 0.1, 0.0));
  EXPECT_EQ(Events(AudioDeviceEvent::Volume).back().volume, 0.0f);
  silent.SetMuted(false);
  EXPECT_EQ(Events(AudioDeviceEvent::Volume).back().volume, 1.0f);
}
