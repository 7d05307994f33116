// Audio of clips in vorlane-host: a clip's audio follows Play, Pause, Seek,
// Resume and Stop (checked in the audio device's record), plays from its
// stored bytes after save, reopen and the source file gone, files of every
// rate share the one 48 kHz voice, a clip whose file is gone says so once,
// and a network path named by a clip is never opened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "win_gdiplus.h"
#include "win_wave.h"

namespace vorlane::host::test {
namespace {

// Three seconds of a tone at 8000 Hz, mono 16-bit.
std::string ToneWave() {
  vorlane::win::WaveAudio wave;
  wave.sampleRate = 8000;
  wave.samples.resize(24000);
  for (std::size_t i = 0; i < wave.samples.size(); ++i) wave.samples[i] = (i % 20 < 10) ? 0.25f : -0.25f;
  std::string bytes;
  EXPECT_TRUE(vorlane::win::WriteWave(wave, bytes));
  return bytes;
}

// An audio clip's band on its track's timeline strip.
constexpr Rgb kAudioBand{150, 205, 215};

struct AudioLine {
  long long ms;
  std::string what;  // after "voice <n> "
};

// The "Audio: <ms> voice <n> ..." lines of a run, in order.
std::vector<AudioLine> AudioLines(const std::string& out) {
  std::vector<AudioLine> lines;
  const std::regex line(R"(Audio: (\d+) voice \d+ ([^\n]*))");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    lines.push_back({std::stoll((*it)[1]), (*it)[2]});
  return lines;
}

std::vector<std::string> Whats(const std::vector<AudioLine>& lines) {
  std::vector<std::string> whats;
  for (const AudioLine& l : lines) whats.push_back(l.what);
  return whats;
}

class ClipAudioHost : public HostMacroTest {
 protected:
  HostRun Run(const std::string& macro, const std::vector<std::string>& extra = {}) {
    WriteFileBytes(dir.File("audio.macro"), macro);
    std::vector<std::string> args = extra;
    args.insert(args.end(), {"--script", dir.File("audio.macro")});
    return RunHostProgram(args);
  }
  ScopedEnv temp{"TMPDIR", dir.Path()};
};

TEST_F(ClipAudioHost, AudioFollowsTheTransportAndSurvivesSaveAndReopenFromItsStoredBytes) {
  const std::string wav = dir.File("tone.wav"), doc = dir.File("scene.vdoc");
  WriteFileBytes(wav, ToneWave());
  // The clip covers 0.5 s to 2.5 s of the timeline and plays the file from 0 s.
  const HostRun run = Run("Point 0,0,0\n"
                          "TMN_AudioClip \"" + wav + "\" 0.5 2 0 Embed\n"
                          "TMN_Transport Seek 0.5\n"
                          "TMN_Transport Play\n"
                          "Wait 1000\n"
                          "TMN_Transport Pause\n"
                          "TMN_Transport Seek 1.5\n"
                          "TMN_Transport Resume\n"
                          "Wait 200\n"
                          "TMN_Transport Seek 2\n"
                          "TMN_Transport Stop\n"
                          "AudioLog\n"
                          "Save " + doc + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\" embedded."), std::string::npos) << run.out;
  const std::vector<AudioLine> lines = AudioLines(run.out);
  const std::vector<std::string> whats = Whats(lines);
  // Started at the clip's start, from the clip's first frame; paused
  // in place; Resume at 1.5 s starts 1 s (48000 frames, decoded at 48 kHz)
  // into the clip; the seek to 2 s while playing 1.5 s in; Stop stops and flushes.
  const std::vector<std::string> submits = {"buffer from frame 0, 96000 frames", "buffer from frame 48000, 48000 frames",
                                            "buffer from frame 72000, 24000 frames"};
  size_t at = 0;
  for (const std::string& submit : submits) {
    auto found = std::find(whats.begin() + static_cast<long>(at), whats.end(), submit);
    ASSERT_NE(found, whats.end()) << submit << "\n" << run.out;
    at = static_cast<size_t>(found - whats.begin());
    ASSERT_LT(at + 1, whats.size());
    EXPECT_EQ(whats[at + 1], "start at frame " + submit.substr(18, submit.find(',') - 18)) << run.out;
  }
  ASSERT_GE(whats.size(), 2u);
  EXPECT_EQ(whats[whats.size() - 2].rfind("stop at frame ", 0), 0u) << run.out;
  EXPECT_EQ(whats.back().rfind("flush at frame ", 0), 0u) << run.out;
  // The pause stopped the voice where the host clock had brought it, without a flush.
  const auto firstStart = std::find(whats.begin(), whats.end(), "start at frame 0");
  ASSERT_NE(firstStart, whats.end());
  const size_t s = static_cast<size_t>(firstStart - whats.begin());
  ASSERT_LT(s + 1, lines.size());
  ASSERT_EQ(lines[s + 1].what.rfind("stop at frame ", 0), 0u) << run.out;
  EXPECT_EQ(std::stoll(lines[s + 1].what.substr(14)), (lines[s + 1].ms - lines[s].ms) * 48);
  EXPECT_GT(lines[s + 1].ms, lines[s].ms);
  ASSERT_LT(s + 2, whats.size());
  EXPECT_NE(whats[s + 2].rfind("flush", 0), 0u);

  // Reopened without the source file: the stored bytes play from a side file.
  std::filesystem::remove(wav);
  const HostRun again = Run("SelAll\nTMN_Transport ActiveTrack\nTMN_Transport Seek 1\nTMN_Transport Play\nWait 100\n"
                            "TMN_Transport Stop\nAudioLog\n",
                            {"--open", doc});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  const std::vector<std::string> replayed = Whats(AudioLines(again.out));
  // Played from 1 s, half a second (24000 frames) into the clip.
  EXPECT_NE(std::find(replayed.begin(), replayed.end(), "start at frame 24000"), replayed.end()) << again.out;
  bool sideFile = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path() + "/Tamsorin")) {
    const std::string name = entry.path().filename().string();
    sideFile = sideFile || (name.rfind("audio_", 0) == 0 && entry.path().extension() == ".wav" &&
                            std::filesystem::file_size(entry.path()) == ToneWave().size());
  }
  EXPECT_TRUE(sideFile);
}

// A clip on a box keyed with K, with the timeline open: heard when played
// from the start, from inside the clip and with the box's track made active
// by command, and still heard after a save and an open, without a stop and
// a flush at every frame before the clip begins.
TEST_F(ClipAudioHost, AClipOnAKeyedBoxIsHeardWithTheTimelineOpen) {
  const std::string wav = dir.File("tone.wav"), doc = dir.File("keyed.vdoc");
  WriteFileBytes(wav, ToneWave());
  const std::string scene = "Box 0,0,0 1,1,1\nName Box\nK\nTMN_Seek 2\nMove 0,0,0 2,0,0\nK\nSelNone\n";
  const std::string clip = "TMN_AudioClip @Box \"" + wav + "\" 0.5 1 0 Embed\n";
  const struct {
    const char* name;
    std::string before;  // what comes between the clip and the play
    const char* start;   // the voice's first start
  } rows[] = {
      {"timeline opened after the clip, played from 0", "Vorlane\nTMN_Transport Seek 0\n", "start at frame 0"},
      {"timeline opened first, played from 0.5 s", "TMN_Transport Seek 0.5\n", "start at frame 0"},
      {"the box's track made active, played from 1 s", "Vorlane\nSelNone\nTMN_Transport ActiveTrack @Box\nTMN_Transport Seek 1\n",
       "start at frame 24000"},
  };
  for (const auto& row : rows) {
    const bool timelineFirst = row.before.rfind("TMN_Transport Seek 0.5", 0) == 0;
    const std::string picture = dir.File("timeline.png");
    const HostRun run = Run(scene + (timelineFirst ? "Vorlane\n" : "") + clip + row.before +
                            "TMN_Transport Play\nWait 800\nTMN_Transport Stop\nAudioLog\nVorlane\nSnapshot " +
                            kTimelineTabId + " " + picture + "\nSave " + doc +
                            "\nOpen " + doc + "\nTMN_Transport Seek 0\nTMN_Transport Play\nWait 700\n"
                            "TMN_Transport Stop\nAudioLog\n");
    ASSERT_EQ(run.exitCode, 0) << row.name << "\n" << run.out << run.err;
    const size_t reopened = run.out.find("Command: Open");
    ASSERT_NE(reopened, std::string::npos) << run.out;
    const std::vector<std::string> first = Whats(AudioLines(run.out.substr(0, reopened)));
    ASSERT_FALSE(first.empty()) << row.name << ": nothing heard\n" << run.out;
    EXPECT_EQ(*std::find_if(first.begin(), first.end(), [](const std::string& w) { return w.rfind("start", 0) == 0; }),
              row.start)
        << row.name << "\n" << run.out;
    // The clip is drawn on the box's row: a band from 0.5 s to 1.5 s (the
    // ruler shows 0 to 4 s from x 207, 42 pixels a second).
    int left = -1, right = -1, bandPixels = 0;
    {
      Gdiplus::Bitmap image(Wide(picture).c_str());
      for (int y = 0; y < static_cast<int>(image.GetHeight()); ++y)
        for (int x = 0; x < static_cast<int>(image.GetWidth()); ++x)
          if (PixelOf(image, x, y) == kAudioBand) {
            ++bandPixels;
            left = left < 0 ? x : std::min(left, x);
            right = std::max(right, x);
          }
    }
    EXPECT_GT(bandPixels, 300) << row.name;
    EXPECT_NEAR(left, 228, 2) << row.name;
    EXPECT_NEAR(right, 269, 2) << row.name;
    // After the open the voice made before waits, silent, for the clip to
    // begin at 0.5 s: the open stops it once and the play once before it
    // starts, not at each of the fifteen frames in between.
    const std::vector<std::string> second = Whats(AudioLines(run.out.substr(reopened)));
    const auto buffer = std::find_if(second.begin(), second.end(),
                                     [](const std::string& w) { return w.rfind("buffer from frame 0,", 0) == 0; });
    ASSERT_NE(buffer, second.end()) << row.name << ": nothing heard after the open\n" << run.out;
    ASSERT_NE(buffer + 1, second.end());
    EXPECT_EQ(buffer[1], "start at frame 0") << row.name << "\n" << run.out;
    const auto stops = std::count_if(second.begin(), buffer, [](const std::string& w) { return w.rfind("stop", 0) == 0; });
    EXPECT_LE(stops, 2) << row.name << "\n" << run.out;
  }
}

// Every offered format binds and plays: a 48000 Hz voice started at the
// frame of the current time.
TEST_F(ClipAudioHost, EveryOfferedFormatPlaysAt48kHzFromTheCurrentTimesFrame) {
  for (const char* name : {"tone.mp3", "tone.m4a", "tone.aac", "tone.wma", "tone.wav"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(VORLANE_TEST_DATA_DIR) + "/audio/" + name;
    // The clip covers 0 s to 0.4 s of the timeline; play starts from the
    // current time, 0.2 s: frame 9600 at 48 kHz.
    const HostRun run = Run("Point 0,0,0\n"
                            "TMN_AudioClip \"" + file + "\" 0 0.4 0 Link\n"
                            "TMN_Transport Seek 0.2\n"
                            "TMN_Transport Play\n"
                            "Wait 500\n"
                            "TMN_Transport Stop\n"
                            "AudioLog\n");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("created (48000 Hz)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("buffer from frame 9600, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("start at frame 9600"), std::string::npos) << run.out;
  }
}

// Every segment is decoded at 48 kHz, whatever the file's own rate: clips
// of files at other rates, played one after the other, share the one voice
// (it is re-created only for a segment of another rate).
TEST_F(ClipAudioHost, FilesOfEveryRatePlayThroughTheOne48kHzVoice) {
  const std::string low = dir.File("low.wav");
  WriteFileBytes(low, ToneWave());
  const struct {
    std::string file;
    int fileRate;
  } sources[] = {{low, 8000},
                 {std::string(VORLANE_TEST_DATA_DIR) + "/audio/tone.wav", 22050},
                 {std::string(VORLANE_TEST_DATA_DIR) + "/audio/tone.mp3", 44100},
                 {std::string(VORLANE_TEST_DATA_DIR) + "/audio/tone.m4a", 44100}};
  // Each clip plays its file's first 0.1 s (4800 frames at 48 kHz); the
  // clips follow one another from 0 s.
  std::string macro = "Point 0,0,0\n";
  double start = 0.0;
  for (const auto& source : sources) {
    macro += "TMN_AudioClip \"" + source.file + "\" " + std::to_string(start) + " 0.1 0 Link\n";
    start += 0.1;
  }
  const HostRun run = Run(macro + "TMN_Transport Seek 0\nTMN_Transport Play\nWait 600\nTMN_Transport Stop\nAudioLog\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<std::string> whats = Whats(AudioLines(run.out));
  EXPECT_EQ(std::count(whats.begin(), whats.end(), "created (48000 Hz)"), 1) << run.out;
  EXPECT_EQ(std::count_if(whats.begin(), whats.end(), [](const std::string& w) { return w.rfind("created", 0) == 0; }), 1)
      << run.out;
  // One buffer per clip, reaching the end of its 4800 frames (a tick may
  // enter a clip a little after its start).
  std::size_t buffers = 0;
  for (const std::string& what : whats) {
    unsigned long long from = 0, frames = 0;
    if (std::sscanf(what.c_str(), "buffer from frame %llu, %llu frames", &from, &frames) != 2) continue;
    ++buffers;
    EXPECT_EQ(from + frames, 4800u) << what;
  }
  EXPECT_EQ(buffers, std::size(sources)) << run.out;
  EXPECT_EQ(std::count(whats.begin(), whats.end(), "destroyed"), 0) << run.out;
}

// A linked file that is not there leaves the clip silent and says so once,
// however often playback passes over it.
TEST_F(ClipAudioHost, AClipWhoseFileIsGoneSaysSoOnceAndStaysSilent) {
  const std::string gone = dir.File("gone.wav");
  const HostRun run = Run("Point 0,0,0\n"
                          "TMN_AudioClip \"" + gone + "\" 0 2 0 Link\n"
                          "TMN_Transport Play\nWait 300\nTMN_Transport Stop\n"
                          "TMN_Transport Play\nWait 300\nTMN_Transport Pause\nTMN_Transport Resume\nWait 100\n"
                          "TMN_Transport Stop\nAudioLog\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string message = "[TMN] Audio: \"" + gone + "\" cannot be found; the clip stays silent.\n";
  const std::size_t first = run.out.find(message);
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(message, first + 1), std::string::npos) << run.out;
  const std::vector<std::string> whats = Whats(AudioLines(run.out));
  EXPECT_EQ(std::count_if(whats.begin(), whats.end(), [](const std::string& w) { return w.rfind("start", 0) == 0; }), 0)
      << run.out;
}

TEST_F(ClipAudioHost, BadSourcesGiveAClearMessageAndNoSound) {
  const std::string text = dir.File("notes.wav"), empty = dir.File("empty.wav");
  WriteFileBytes(text, "these are words, not sound");
  WriteFileBytes(empty, "");
  const HostRun run = Run("Point 0,0,0\n"
                          "TMN_AudioClip \"" + text + "\" 0 2 0 Embed\n"
                          "TMN_AudioClip \"" + empty + "\" 0 2 0 Embed\n"
                          "Point 5,5,5\n"
                          "TMN_AudioClip //fileserver/share/song.wav 0 2 0 Link\n"
                          "TMN_Transport Play\nWait 100\nTMN_Transport Stop\nAudioLog\n");
  EXPECT_EQ(run.exitCode, 1);  // the two imports failed
  EXPECT_NE(run.out.find("[TMN] Audio import: \"" + text + "\" is not an audio file."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[TMN] Audio import: \"" + empty + "\" is empty."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[TMN] Audio: \"//fileserver/share/song.wav\" is a network or device path and is not opened; "
                         "the clip stays silent."),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Audio: nothing."), std::string::npos) << run.out;
}

// Link takes a file that is missing here (it may live on another machine),
// but refuses what could never play, and every clip refuses times that are
// not finite, negative or beyond 24 hours. A refused clip, linked or
// embedded, leaves neither a clip nor a track behind.
TEST_F(ClipAudioHost, RefusedClipsSayWhyAndLeaveNothingBehind) {
  const std::string wav = dir.File("tone.wav"), fifo = dir.File("pipe.wav"), text = dir.File("notes.wav");
  WriteFileBytes(wav, ToneWave());
  WriteFileBytes(text, "these are words, not sound");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string answers;
    std::string message;
  } rows[] = {
      {"\"\" 0 2 0 Link", "[TMN] Audio clip: no file name."},
      {"\"" + dir.Path() + "\" 0 2 0 Link", "[TMN] Audio clip: \"" + dir.Path() + "\" is not a regular file."},
      {"\"" + fifo + "\" 0 2 0 Link", "[TMN] Audio clip: \"" + fifo + "\" is not a regular file."},
      {"/dev/null 0 2 0 Link", "[TMN] Audio clip: \"/dev/null\" is not a regular file."},
      {"\"" + wav + "\" 1e308 2 0 Link", "[TMN] Audio clip: the timeline start must be at least 0 and at most 86400 seconds."},
      {"\"" + wav + "\" 0 1e308 0 Embed", "[TMN] Audio clip: the length must be above 0 and at most 86400 seconds."},
      {"\"" + wav + "\" 0 2 86400.5 Link", "[TMN] Audio clip: the source in must be at least 0 and at most 86400 seconds."},
      {"\"" + text + "\" 0 2 0 Embed", "[TMN] Audio import: \"" + text + "\" is not an audio file."},
  };
  std::string macro = "Point 0,0,0\n";
  for (const auto& row : rows) macro += "SelAll TMN_AudioClip " + row.answers + "\n";
  const HostRun run = Run(macro + "SelAll TMN_DumpKeys\n");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  for (const auto& row : rows) EXPECT_NE(run.out.find(row.message + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("No animation tracks found for the selected object."), std::string::npos) << run.out;
  const HostRun missing = Run("Point 0,0,0\nTMN_AudioClip \"" + dir.File("elsewhere.wav") + "\" 86400 0.5 0 Link\n");
  EXPECT_EQ(missing.exitCode, 0) << missing.out;
  EXPECT_NE(missing.out.find("elsewhere.wav\" linked."), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace vorlane::host::test
