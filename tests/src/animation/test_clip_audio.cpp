// The audio of clips: the path rules for what documents name, import limits,
// finding a playable file (source or side file), and the player following
// the transport, checked through the platform's audio device record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "audio/AudioDecode.h"
#include "audio/AudioPlayer.h"
#include "animation/ClipAudio.h"
#include "rh_app.h"
#include "win_audio.h"
#include "win_clock.h"
#include "win_wave.h"

namespace fs = std::filesystem;
using vorlane::win::AudioDeviceEvent;

namespace {

// ---- path rules ----

TEST(ClipAudioPaths, SideFileExtensionsAreADotAndOneToEightLettersOrDigits) {
  struct Row {
    const wchar_t* stored;
    const wchar_t* used;
  };
  // Eight characters after the dot pass and nine do not. A missing dot is added and the letter
  // case is kept; an extension that breaks the rule is replaced whole by ".bin", not trimmed.
  for (const Row& row : {Row{L".wav", L".wav"}, Row{L"mp3", L".mp3"}, Row{L".M4A", L".M4A"},
                         Row{L".abcdefgh", L".abcdefgh"}, Row{L".abcdefghi", L".bin"}, Row{L"", L".bin"},
                         Row{L".", L".bin"}, Row{L"./../x", L".bin"}, Row{L".w\\av", L".bin"}, Row{L".w/av", L".bin"},
                         Row{L".wa v", L".bin"}, Row{L".wav\n", L".bin"}, Row{L".wäv", L".bin"},
                         Row{L"..wav", L".bin"}, Row{L".wav:x", L".bin"}, Row{nullptr, L".bin"}})
    EXPECT_EQ(SafeAudioSideFileExtension(row.stored), ON_wString(row.used)) << (row.stored ? ON_wString(row.stored).ToUtf8() : "null");
}

TEST(ClipAudioPaths, SideFilesAreNamedByTheIdInsideTheFolder) {
  const ON_UUID id = ON_UuidFromString(L"01234567-89AB-CDEF-0123-456789ABCDEF");
  // The folder already ends in a separator, so the expected path joins the name directly and a
  // doubled separator would fail.
  const ON_wString folder(L"/tmp/Tamsorin\\");
  const ON_wString expected = folder + L"audio_" + ON_UuidToString(id);
  EXPECT_EQ(AudioSideFilePath(folder, id, L".wav"), expected + L".wav");
  EXPECT_EQ(AudioSideFilePath(folder, id, L"/../../etc/passwd"), expected + L".bin");
  // Without a folder there is no path at all, rather than a bare file name that would land in the
  // working directory.
  EXPECT_EQ(AudioSideFilePath(ON_wString(), id, L".wav"), ON_wString());
}

TEST(ClipAudioPaths, NetworkAndDevicePathsAreRecognised) {
  struct Row {
    const wchar_t* path;
    bool unsafe;
  };
  // The rows come in near pairs: "/dev" against "/device", "con.wav" against "console.wav", "com1"
  // against "com10". A reserved name counts with an extension or after a drive letter too, while a
  // single leading backslash is an ordinary rooted path.
  for (const Row& row :
       {Row{L"\\\\server\\share\\a.wav", true}, Row{L"//server/share/a.wav", true}, Row{L"\\/server/a.wav", true},
        Row{L"\\\\?\\C:\\a.wav", true}, Row{L"\\\\.\\pipe\\x", true}, Row{L"/dev/zero", true}, Row{L"/dev", true},
        Row{L"/proc/self/mem", true}, Row{L"/SYS/x", true}, Row{L"C:\\music\\NUL", true}, Row{L"con.wav", true},
        Row{L"C:\\x\\com1.mp3", true}, Row{L"lpt9", true}, Row{L"C:NUL", true}, Row{L"/home/a/a.wav", false},
        Row{L"C:\\music\\a.wav", false}, Row{L"\\music\\a.wav", false}, Row{L"/device/a.wav", false},
        Row{L"console.wav", false}, Row{L"com10.wav", false}, Row{L"", false}, Row{nullptr, false}})
    EXPECT_EQ(IsNetworkOrDevicePath(row.path), row.unsafe) << (row.path ? ON_wString(row.path).ToUtf8() : "null");
}

TEST(ClipAudioPaths, ExtensionsTimesAndAudioHeaders) {
  EXPECT_EQ(AudioFileExtension(L"C:\\a.b\\song.MP3"), ON_wString(L".MP3"));
  EXPECT_EQ(AudioFileExtension(L"/a.b/song"), ON_wString());
  // The result is cut to 16 characters: the dot and the first 15 of the 20 digits.
  EXPECT_EQ(AudioFileExtension(L"x.12345678901234567890"), ON_wString(L".123456789012345"));
  EXPECT_TRUE(TimesDiffer(1.0, 1.0 + 2e-6, 1e-6));
  EXPECT_FALSE(TimesDiffer(1.0, 1.0 + 5e-7, 1e-6));
  // One time that is not finite differs from a finite one, but two such times count as equal, so
  // the comparison settles instead of reporting a change each time.
  EXPECT_TRUE(TimesDiffer(1.0, NAN, 1e-6));
  EXPECT_FALSE(TimesDiffer(NAN, INFINITY, 1e-6));
  struct Row {
    std::string bytes;
    bool audio;
  };
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the strings, which a plain literal would end at. The
  // "ftyp" text is a literal of its own because its f would otherwise be read as a further digit
  // of \x20. RIFF alone is not enough: the form type after the size must be WAVE.
  for (const Row& row : {Row{"RIFF\x10\0\0\0WAVEfmt "s, true}, Row{"RIFF\x10\0\0\0AVI LIST"s, false},
                         Row{"ID3\x04"s, true}, Row{"\xFF\xFB\x90\x00"s, true}, Row{"\xFF\xFF\xFF\xFF"s, false},
                         Row{"OggS\0"s, true}, Row{"fLaC"s, true}, Row{"\0\0\0\x20" "ftypM4A "s, true},
                         Row{"FORM\0\0\0\0AIFF"s, true}, Row{"%PDF-1.7"s, false}, Row{""s, false}})
    EXPECT_EQ(LooksLikeAudioFile(reinterpret_cast<const unsigned char*>(row.bytes.data()), row.bytes.size()), row.audio);
}

// ---- a manager with audio clips ----

std::string WaveBytes(int sampleRate, int frames) {
  vorlane::win::WaveAudio wave;
  wave.sampleRate = sampleRate;
  wave.samples.resize(static_cast<std::size_t>(frames));
  // The phase grows by 0.05 per frame, so at 1000 Hz the tone is 0.5 sin(50 t). The MP3 round trip
  // computes its expected values from this formula and has to change with it.
  for (int i = 0; i < frames; ++i) wave.samples[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(i * 0.05) * 0.5);
  std::string bytes;
  EXPECT_TRUE(vorlane::win::WriteWave(wave, bytes));
  return bytes;
}

// Gives each test a manager with one active keyframe track and one audio clip that has no file
// bound yet. Clock, audio device, temporary folder and command line are process-wide, so SetUp
// puts them in a known state.
class ClipAudioTest : public testing::Test {
 protected:
  void SetUp() override {
    // With real time off the clock moves by Advance, so positions and event counts do not depend
    // on the machine's speed.
    vorlane::win::HostClock::SetRealTime(false);
    vorlane::win::SetAudioDeviceAvailable(true);
    // Process id and test name keep parallel runs apart, and the folder is emptied first in case
    // an aborted run left files behind.
    folder = fs::temp_directory_path() /
             ("vorlane_clip_audio_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "tmp");
    const char* old = std::getenv("TMPDIR");
    // A flag is kept beside the value because an unset TMPDIR and an empty one are different
    // states to restore.
    if (old) oldTmp = old, hadTmp = true;
    ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    // The lambda captures this, so TearDown has to remove the sink before the fixture is
    // destroyed.
    RhinoApp().SetCommandLineSink([this](const std::wstring& s) { out += s; });
    wav = Write("song.wav", WaveBytes(1000, 3000));  // three seconds at 1000 Hz
    track = manager.GetOrCreateTrack(ON_UuidFromString(L"11111111-0000-0000-0000-000000000001"), TrackType::Keyframe);
    ASSERT_NE(track, nullptr);
    // On the timeline the clip covers 1 s to 3 s and plays 0.5 s to 2.5 s of its source. The
    // positions expected in the tests follow from these numbers.
    clip = AddClip(track->GetTrackId(), 1.0, 2.0, 0.5);
    manager.SetActiveTrackId(track->GetTrackId());
    // Cleared last, so the events a test counts are its own.
    vorlane::win::ClearAudioDeviceEvents();
  }
  void TearDown() override {
    // Playing captures the command line; stopping gives it back to the next test.
    if (manager.IsPlaying()) manager.Stop();
    RhinoApp().SetCommandLineSink(nullptr);
    if (hadTmp)
      ::setenv("TMPDIR", oldTmp.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    fs::remove_all(folder);
  }
  ON_wString Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // path is returned.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return ON_wString((folder / name).wstring().c_str());
  }
  // The out-point is set to in plus length, so source and timeline run at the same rate: start 1,
  // length 2, in 0.5 gives an out-point of 2.5. It may lie beyond the end of the file, which the
  // silence test uses.
  ON_UUID AddClip(const ON_UUID& trackId, double start, double length, double in) {
    ON_UUID id;
    EXPECT_TRUE(manager.CreateClip(id, AnimationClip::AudioSegment, trackId));
    AnimationClip* c = manager.FindClip(id);
    c->timelineStart = start;
    c->length = length;
    c->sourceIn = in;
    c->sourceOut = in + length;
    return id;
  }
  // The folder under TMPDIR where side files are expected; the tests add the backslash and the
  // file name themselves.
  ON_wString SideFolder() const { return ON_wString((folder / "tmp" / "Tamsorin").wstring().c_str()); }
  // Picks one kind out of the device's record since it was last cleared, keeping the order, so
  // back() is the latest event of that kind.
  std::vector<AudioDeviceEvent> Events(AudioDeviceEvent::Kind kind) {
    std::vector<AudioDeviceEvent> found;
    for (const AudioDeviceEvent& e : vorlane::win::AudioDeviceEvents())
      if (e.kind == kind) found.push_back(e);
    return found;
  }
  // Moves the clock and then ticks once. The order matters: the tick has to see the new time.
  void Advance(int ms) {
    vorlane::win::HostClock::Advance(ms);
    manager.Tick();
  }

  fs::path folder;
  std::string oldTmp;
  bool hadTmp = false;
  std::wstring out;
  AnimationManager manager;
  // Owned by the manager; valid as long as the manager keeps the track.
  AnimationTrack* track = nullptr;
  ON_UUID clip = ON_nil_uuid;
  ON_wString wav;
};

TEST_F(ClipAudioTest, ImportRefusesEmptyHugeAndNonAudioFilesWithAMessage) {
  struct Row {
    std::string name;
    std::string bytes;
    std::uintmax_t size;  // when the file is grown sparse to a size
    const wchar_t* message;
  };
  const std::string riff = WaveBytes(1000, 10);
  ClipAudio audio;  // the component alone: no clips, no transport
  const Row rows[] = {
      {"empty.wav", "", 0, L"is empty."},
      {"text.wav", "just some words", 0, L"is not an audio file."},
      {"huge.wav", riff, kMaxAudioFileBytes + 1, L"is larger than 64 MiB."},
  };
  for (const Row& row : rows) {
    out.clear();
    const ON_wString path = Write(row.name, row.bytes);
    if (row.size) fs::resize_file(folder / row.name, row.size);
    // Starts out as a real id, so the nil check below proves that a refused import resets it.
    ON_UUID id = ON_UuidFromString(L"22222222-0000-0000-0000-000000000002");
    EXPECT_FALSE(audio.Import(path.Array(), &id)) << row.name;
    EXPECT_TRUE(ON_UuidIsNil(id));
    EXPECT_EQ(out, L"[TMN] Audio import: \"" + std::wstring(path.Array()) + L"\" " + row.message + L"\n");
  }
  out.clear();
  // This path never reaches an end when read, so it must be refused before its content is loaded.
  // The id argument is left out here, which Import allows.
  EXPECT_FALSE(audio.Import(L"/dev/zero"));
  EXPECT_EQ(out, L"[TMN] Audio import: \"/dev/zero\" is not a regular file.\n");
  EXPECT_TRUE(audio.Embedded().empty());

  // Exactly 64 MiB is taken.
  const ON_wString limit = Write("limit.wav", riff);
  // Grown without writing the bytes. The header stays valid, so size is all that sets this file
  // apart from the one that was refused.
  fs::resize_file(folder / "limit.wav", kMaxAudioFileBytes);
  ON_UUID id;
  EXPECT_TRUE(audio.Import(limit.Array(), &id));
  ASSERT_EQ(audio.Embedded().count(id), 1u);
  EXPECT_EQ(audio.Embedded().at(id).bytes.size(), kMaxAudioFileBytes);
  EXPECT_EQ(audio.Embedded().at(id).extension, ON_wString(L".wav"));
}

// The component fed with the clips and the time, without a transport.
TEST_F(ClipAudioTest, SyncFollowsTheTimeItIsGivenAndAHoldPausesOnce) {
  // The last argument is false: the path is bound but no bytes are stored in the manager, and the
  // separate component below has to play from the file.
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), false));
  ClipAudio audio;
  // The player is created on demand; a component that has played nothing has none, so callers have
  // to expect null.
  EXPECT_EQ(audio.Player(), nullptr);
  audio.Sync(manager.Clips(), 1.5, false);  // no active track: nothing plays
  EXPECT_TRUE(Events(AudioDeviceEvent::Start).empty());
  audio.SetActiveTrackId(track->GetTrackId());
  EXPECT_EQ(audio.FindActiveClip(manager.Clips(), 1.5)->clipId, clip);
  audio.Sync(manager.Clips(), 1.5, false);
  ASSERT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);
  ASSERT_EQ(Events(AudioDeviceEvent::Submit).size(), 1u);
  // The position counts from the start of the clip's segment, not of the file: (1.5 - 1.0) * 48000
  // = 24000, where counting from the file's start would give 48000.
  EXPECT_EQ(Events(AudioDeviceEvent::Submit)[0].position, 24000u);  // 0.5 s at 48 kHz
  audio.Sync(manager.Clips(), 1.6, false);  // forwards: the voice is left alone
  EXPECT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);

  EXPECT_FALSE(audio.EndHoldPause(false));  // no hold yet
  audio.PauseForHold();
  audio.PauseForHold();
  EXPECT_EQ(Events(AudioDeviceEvent::Stop).size(), 1u);
  // The argument says whether the hold is still on. True comes back once, on the first call after
  // the hold has ended, and that is the caller's cue to start the voice again.
  EXPECT_FALSE(audio.EndHoldPause(true));  // still held
  EXPECT_TRUE(audio.EndHoldPause(false));
  EXPECT_FALSE(audio.EndHoldPause(false));  // told once

  audio.Sync(manager.Clips(), 3.5, false);  // past the clip: stopped and flushed
  EXPECT_EQ(Events(AudioDeviceEvent::Flush).size(), 1u);
  EXPECT_FALSE(audio.Player()->IsPlaying());
}

TEST_F(ClipAudioTest, SetAudioClipSourceSaysWhetherTheImportItWasAskedForWorked) {
  ON_UUID keyClip;
  ASSERT_TRUE(manager.CreateClip(keyClip, AnimationClip::KeyframeSegment, track->GetTrackId()));
  // Refused for the clip's type before anything is touched: neither the path nor the stored audio
  // changes.
  EXPECT_FALSE(manager.SetAudioClipSource(keyClip, wav.Array(), true));
  EXPECT_TRUE(manager.FindClip(keyClip)->audioSourcePath.IsEmpty());
  EXPECT_TRUE(manager.Audio().Embedded().empty());

  EXPECT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), false));
  EXPECT_TRUE(ON_UuidIsNil(manager.FindClip(clip)->audioDataId));
  EXPECT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), true));
  const ON_UUID stored = manager.FindClip(clip)->audioDataId;
  ASSERT_EQ(manager.Audio().Embedded().count(stored), 1u);

  const ON_wString text = Write("notes.wav", "not audio at all");
  // A failed import is reported as false although the new path has been bound. The clip keeps the
  // id of the bytes stored earlier, so path and stored audio may belong to different files.
  EXPECT_FALSE(manager.SetAudioClipSource(clip, text.Array(), true));
  EXPECT_EQ(manager.FindClip(clip)->audioSourcePath, text);  // bound, not stored
  EXPECT_EQ(manager.FindClip(clip)->audioDataId, stored);
}

TEST_F(ClipAudioTest, AMovedSourcePlaysFromItsSideFileInsideTheFolder) {
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), true));
  // While the source exists it is used directly, even though its bytes are stored too.
  EXPECT_EQ(manager.GetAudioClipFilePath(clip), wav);
  // Taking the source away leaves the stored bytes as the one way to play, and asking for the path
  // is what writes them out to the side file.
  fs::remove(folder / "song.wav");
  const ON_UUID id = manager.FindClip(clip)->audioDataId;
  const ON_wString side = manager.GetAudioClipFilePath(clip);
  EXPECT_EQ(side, SideFolder() + L"\\audio_" + ON_UuidToString(id) + L".wav");
  EXPECT_EQ(fs::file_size(folder / "tmp" / "Tamsorin" / ("audio_" + ON_UuidToString(id).ToUtf8() + ".wav")),
            manager.Audio().Embedded().at(id).bytes.size());

  // A stored extension that would leave the folder gives ".bin".
  EmbeddedAudioData hostile = manager.Audio().Embedded().at(id);
  // A new id gives a new side file name, so the file written above cannot satisfy the check.
  hostile.dataId = ON_UuidFromString(L"33333333-0000-0000-0000-000000000003");
  hostile.extension = L"/../../escaped";
  // Puts the entry in directly, without Import and its checks, so the extension rule has to hold
  // when the path is built.
  manager.Audio().SetEmbedded(hostile);
  manager.FindClip(clip)->audioDataId = hostile.dataId;
  EXPECT_EQ(manager.GetAudioClipFilePath(clip),
            SideFolder() + L"\\audio_" + ON_UuidToString(hostile.dataId) + L".bin");
  // Joined as it stands, the extension would climb from the side file's name through "Tamsorin"
  // into "tmp"; that place and the one above it are both checked.
  EXPECT_FALSE(fs::exists(folder / "escaped"));
  EXPECT_FALSE(fs::exists(folder / "tmp" / "escaped"));
}

TEST_F(ClipAudioTest, ALinkPlantedAtTheSideFileNameIsNeverWrittenThrough) {
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), true));
  fs::remove(folder / "song.wav");
  const ON_UUID id = manager.FindClip(clip)->audioDataId;
  // The folder is made beforehand so that the link is already waiting when the side file is first
  // written.
  fs::create_directories(folder / "tmp" / "Tamsorin");
  const fs::path victim = folder / "victim.txt";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, folder / "tmp" / "Tamsorin" / ("audio_" + ON_UuidToString(id).ToUtf8() + ".wav"));
  EXPECT_EQ(manager.GetAudioClipFilePath(clip), ON_wString());
  // The target still holds the four bytes of "keep"; writing through the link would have replaced
  // them with the song.
  EXPECT_EQ(fs::file_size(victim), 4u);
  EXPECT_NE(out.find(L"is a link or not a plain file"), std::wstring::npos);
}

TEST_F(ClipAudioTest, ASideFileFolderThatIsALinkOrAnotherUsersIsNotUsed) {
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), true));
  fs::remove(folder / "song.wav");
  fs::create_directories(folder / "elsewhere");
  // Here the folder itself is the link, so a check of the side file's own name would not notice
  // it.
  fs::create_directory_symlink(folder / "elsewhere", folder / "tmp" / "Tamsorin");
  EXPECT_EQ(manager.GetAudioClipFilePath(clip), ON_wString());
  EXPECT_TRUE(fs::is_empty(folder / "elsewhere"));
  EXPECT_NE(out.find(L"is not the user's own plain folder"), std::wstring::npos);
  if (::geteuid() != 0) return;  // only root can give a folder to another user
  // Removes the link and leaves its target, so that a real folder can take its place.
  fs::remove(folder / "tmp" / "Tamsorin");
  fs::create_directory(folder / "tmp" / "Tamsorin");
  ASSERT_EQ(::chown((folder / "tmp" / "Tamsorin").c_str(), 65534, 65534), 0);
  EXPECT_EQ(manager.GetAudioClipFilePath(clip), ON_wString());
  EXPECT_TRUE(fs::is_empty(folder / "tmp" / "Tamsorin"));
}

TEST_F(ClipAudioTest, ANetworkSourceIsNeverOpenedTheStoredBytesServeInstead) {
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), true));
  AnimationClip* c = manager.FindClip(clip);
  // Written straight into the clip, so no import runs on this path; the refusal has to come when
  // the playable file is looked up.
  c->audioSourcePath = L"\\\\fileserver\\share\\song.wav";
  const ON_wString side = manager.GetAudioClipFilePath(clip);
  EXPECT_TRUE(side.Array() == std::wstring(SideFolder().Array()) + L"\\audio_" + ON_UuidToString(c->audioDataId).Array() + L".wav");
  // Falling back to the stored bytes gives no message, since the clip still plays.
  EXPECT_EQ(out, L"");
  // Without stored bytes the clip is silent, and says why once.
  c->audioDataId = ON_nil_uuid;
  c->audioSourcePath = L"//fileserver/share/song.wav";
  // Asked for twice, as playback would do again and again; the text expected below holds a single
  // message.
  EXPECT_EQ(manager.GetAudioClipFilePath(clip), ON_wString());
  EXPECT_EQ(manager.GetAudioClipFilePath(clip), ON_wString());
  EXPECT_EQ(out, L"[TMN] Audio: \"//fileserver/share/song.wav\" is a network or device path and is not opened; the clip "
                 L"stays silent.\n");
}

TEST_F(ClipAudioTest, PlaybackStartsPausesSeeksAndStopsTheVoiceInStep) {
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), false));
  // Before the clip (it starts at 1 s) nothing plays.
  manager.Play();
  EXPECT_TRUE(Events(AudioDeviceEvent::Start).empty());
  // Source time is in-point plus time into the clip: 0.5 + (1.5 - 1.0) = 1 s. The buffer holds the
  // segment alone, so the device position is 24000 and 96000 - 24000 = 72000 frames remain.
  ASSERT_TRUE(manager.Seek(1.5));  // source 0.5 + 0.5 s: 0.5 s into the segment, decoded at 48 kHz
  std::vector<AudioDeviceEvent> submits = Events(AudioDeviceEvent::Submit);
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_EQ(submits[0].sampleRate, 48000u);
  EXPECT_EQ(submits[0].position, 24000u);
  EXPECT_EQ(submits[0].frames, 72000u);  // the segment [0.5, 2.5] holds 96000 frames
  EXPECT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);

  // Ticks that move forwards leave the voice alone.
  for (int i = 0; i < 10; ++i) Advance(33);
  EXPECT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);

  // Pause stops without dropping the buffer; Resume starts again where time stands.
  ASSERT_TRUE(manager.Pause());
  EXPECT_EQ(Events(AudioDeviceEvent::Stop).size(), 1u);
  EXPECT_TRUE(Events(AudioDeviceEvent::Flush).empty());
  const double pausedAt = manager.GetCurrentTime();
  // Cleared so that the one submit found next can come from Resume alone.
  vorlane::win::ClearAudioDeviceEvents();
  manager.Resume();
  submits = Events(AudioDeviceEvent::Submit);
  ASSERT_EQ(submits.size(), 1u);
  // The clip starts at 1 s, hence the subtraction; 48 frames allow for 1 ms of rounding.
  EXPECT_NEAR(static_cast<double>(submits[0].position), (pausedAt - 1.0) * 48000, 48.0);

  // Muting sets the voice's volume to 0.
  manager.SetAudioMuted(true);
  ASSERT_FALSE(Events(AudioDeviceEvent::Volume).empty());
  EXPECT_EQ(Events(AudioDeviceEvent::Volume).back().volume, 0.0f);

  // Stop stops and flushes.
  vorlane::win::ClearAudioDeviceEvents();
  ASSERT_TRUE(manager.Stop());
  EXPECT_EQ(Events(AudioDeviceEvent::Stop).size(), 1u);
  EXPECT_EQ(Events(AudioDeviceEvent::Flush).size(), 1u);
  EXPECT_FALSE(manager.Audio().Player()->IsPlaying());
}

TEST_F(ClipAudioTest, AUserTransformHoldPausesTheVoiceAndTheFirstTickAfterItRestartsIt) {
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), false));
  manager.Play();
  manager.Seek(1.2);
  ASSERT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);
  vorlane::win::ClearAudioDeviceEvents();
  // From here Tick keeps the animation time still although the clock goes on, and the voice has to
  // stop with it.
  manager.BeginPlaybackHold();
  Advance(33);  // held: the voice stops in place, time stands
  const double heldAt = manager.GetCurrentTime();
  EXPECT_EQ(Events(AudioDeviceEvent::Stop).size(), 1u);
  EXPECT_TRUE(Events(AudioDeviceEvent::Flush).empty());
  Advance(100);
  EXPECT_EQ(Events(AudioDeviceEvent::Stop).size(), 1u);  // paused once
  EXPECT_EQ(manager.GetCurrentTime(), heldAt);
  // The clock moves without a tick, so the hold is ended before the next tick looks at the time.
  vorlane::win::HostClock::Advance(300);
  manager.EndPlaybackHoldIfIdle();
  manager.Tick();  // the hold is over: started again where time stands
  const std::vector<AudioDeviceEvent> submits = Events(AudioDeviceEvent::Submit);
  ASSERT_EQ(submits.size(), 1u);
  // The 300 ms and the earlier 100 ms spent in the hold are not counted as playback: the voice
  // continues from the held time.
  EXPECT_NEAR(static_cast<double>(submits[0].position), (heldAt - 1.0) * 48000, 48.0);
  EXPECT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);
}

TEST_F(ClipAudioTest, ExportSaysWhyItWritesNothingAndWritesTheBoundClip) {
  ON_UUID keyClip;
  ASSERT_TRUE(manager.CreateClip(keyClip, AnimationClip::KeyframeSegment, track->GetTrackId()));
  const std::wstring mp3 = (folder / "out.mp3").wstring();
  // The three refusals run in the order of the messages expected below, which are compared as one
  // text, so a reordered or extra message fails too.
  EXPECT_FALSE(manager.ExportAudioClipMp3(clip, mp3.c_str()));  // nothing bound yet
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), false));
  EXPECT_FALSE(manager.ExportAudioClipMp3(keyClip, mp3.c_str()));
  EXPECT_FALSE(manager.ExportAudioClipMp3(clip, L""));
  EXPECT_FALSE(fs::exists(folder / "out.mp3"));
  EXPECT_EQ(out, L"[TMN] Audio export: the clip has no playable file.\n"
                 L"[TMN] Audio export: not an audio clip.\n"
                 L"[TMN] Audio export: no clip or no output file.\n");
  // The bound clip is written: MP3 frames from the first byte (no ID3 tag).
  ASSERT_TRUE(manager.ExportAudioClipMp3(clip, mp3.c_str())) << std::string(out.begin(), out.end());
  std::ifstream in(folder / "out.mp3", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0);
}

TEST_F(ClipAudioTest, AnMp3ExportDecodesBackToTheClipWithinOneFrame) {
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), false));
  const std::wstring mp3 = (folder / "round.mp3").wstring();
  ASSERT_TRUE(manager.ExportAudioClipMp3(clip, mp3.c_str())) << std::string(out.begin(), out.end());
  AudioBuffer back;
  ASSERT_TRUE(DecodeAudioFile(mp3.c_str(), back, nullptr));
  ASSERT_EQ(back.sampleRate, 48000);  // the rate the source decodes to
  // 1152 samples per frame at 48 kHz are 24 ms, the most by which whole frames may make the result
  // longer or shorter.
  const double frame = 1152.0 / back.sampleRate;
  const AnimationClip* exported = manager.FindClip(clip);
  EXPECT_NEAR(back.duration, exported->length, frame);
  EXPECT_NEAR(static_cast<double>(back.samples.size()) / back.sampleRate, exported->length, frame);
  // The encoder's delay is not kept: each value lies where the source's does
  // (the song is 0.5 sin(50 s) from its source in-point on).
  double squared = 0.0;
  // Leaves out 0.1 s at each end of the 96000 samples, so the edges do not count in the error.
  const std::size_t from = 4800, to = std::min<std::size_t>(back.samples.size(), 91200);
  for (std::size_t k = from; k < to; ++k) {
    // Sample 4800, for example, lies 0.1 s into the clip and so at 0.6 s of the source, where the
    // tone is 0.5 sin(30).
    const double s = exported->sourceIn + static_cast<double>(k) / back.sampleRate;
    const double d = back.samples[k] - 0.5 * std::sin(50.0 * s);
    squared += d * d;
  }
  // The tone's own RMS is about 0.35. A shift of one frame, 24 ms, would turn it by 1.2 radians
  // and give an error of about 0.4, so this bound catches a delay left in as well as wrong values.
  EXPECT_LT(std::sqrt(squared / static_cast<double>(to - from)), 0.02);
}

TEST_F(ClipAudioTest, TheEarlierOfTwoOverlappingClipsPlaysAndOnlyOnTheActiveTrack) {
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), false));
  // Covers 1.2 s to 2.2 s, inside the fixture clip's 1 s to 3 s, so both lie under 1.3 s and the
  // earlier start decides.
  const ON_UUID later = AddClip(track->GetTrackId(), 1.2, 1.0, 2.0);
  ASSERT_TRUE(manager.SetAudioClipSource(later, wav.Array(), false));
  const AnimationClip* found = manager.FindActiveAudioClip(1.3);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->clipId, clip);
  // The start belongs to the clip and the end does not, so of two clips that touch exactly one is
  // found at the seam. A time that is not a number finds none.
  EXPECT_EQ(manager.FindActiveAudioClip(0.99), nullptr);
  EXPECT_EQ(manager.FindActiveAudioClip(3.0), nullptr);  // the end is outside
  EXPECT_EQ(manager.FindActiveAudioClip(NAN), nullptr);
  manager.SetActiveTrackId(ON_nil_uuid);
  EXPECT_EQ(manager.FindActiveAudioClip(1.3), nullptr);
  manager.Play();
  manager.Seek(1.3);
  EXPECT_TRUE(Events(AudioDeviceEvent::Start).empty());
}

TEST_F(ClipAudioTest, LoopingBackToTheStartRestartsTheAudio) {
  // This clip replaces the fixture's in the test: it starts at 0 s, so the voice starts with Play
  // itself.
  clip = AddClip(track->GetTrackId(), 0.0, 3.0, 0.0);
  ASSERT_TRUE(manager.SetAudioClipSource(clip, wav.Array(), false));
  manager.SetLooping(true);
  manager.SetEndTime(1.0);
  manager.Play();
  ASSERT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);
  // 40 ticks of 33 ms make 1.32 s, enough to pass the 1 s end once.
  for (int i = 0; i < 40; ++i) Advance(33);  // past the end: wraps
  const std::vector<AudioDeviceEvent> submits = Events(AudioDeviceEvent::Submit);
  ASSERT_GE(submits.size(), 2u);
  // 300 frames are 6.25 ms, less than a single tick, so the restart belongs to the wrap and not to
  // some later tick.
  EXPECT_LT(submits.back().position, 300u);  // started again near the clip's beginning
}

TEST_F(ClipAudioTest, AClipThatCannotPlayIsSilentAndNotRetriedEveryTick) {
  // The file holds 3 s; this clip's source starts at 2.9 s, so 0.1 s of it plays.
  const ON_UUID shortClip = AddClip(track->GetTrackId(), 0.0, 2.0, 2.9);
  ASSERT_TRUE(manager.SetAudioClipSource(shortClip, wav.Array(), false));
  manager.Play();
  ASSERT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);
  // 330 ms of ticks run past the 100 ms of audio while the time is still inside the clip, which is
  // where a retry could happen.
  for (int i = 0; i < 10; ++i) Advance(33);  // played out; one start that finds nothing left
  vorlane::win::ClearAudioDeviceEvents();
  for (int i = 0; i < 10; ++i) Advance(33);
  // After the audio has run out, a device event of whatever kind counts as a retry.
  for (const AudioDeviceEvent& e : vorlane::win::AudioDeviceEvents())
    ADD_FAILURE() << "retried: " << ON_wString(vorlane::win::DescribeAudioDeviceEvent(e).c_str()).ToUtf8();
  // A file that does not decode stays silent too; a seek tries again.
  const ON_wString broken = Write("broken.wav", "RIFF");
  // Four bytes with the right first letters but no wave behind them. Binding without storing
  // succeeds because the file is not decoded here.
  ASSERT_TRUE(manager.SetAudioClipSource(shortClip, broken.Array(), false));
  manager.Seek(0.2);
  for (int i = 0; i < 5; ++i) Advance(33);
  EXPECT_TRUE(Events(AudioDeviceEvent::Start).empty());
  ASSERT_TRUE(manager.SetAudioClipSource(shortClip, wav.Array(), false));
  manager.Seek(0.0);
  // No events were cleared since the silent ticks, so this one start is the first of the whole
  // stretch and comes from the seek.
  EXPECT_EQ(Events(AudioDeviceEvent::Start).size(), 1u);
}

}  // namespace

namespace {

// Calls the sampling function directly on a hand-made buffer, without clips, files or an encoder.
TEST(ClipAudioExport, SamplesCoverTheTimelineLengthFromTheSourceInWithSilenceAfterTheOut) {
  AudioBuffer decoded;
  // At 4 Hz one sample lasts 0.25 s, so times turn into sample positions by hand: 0.25 s is sample
  // 1 and 1.5 s is sample 6.
  decoded.sampleRate = 4;
  decoded.samples = {0.0f, 0.4f, 0.8f, 0.4f, 0.0f, -0.4f, -0.8f, -0.4f};  // 2 s
  struct Row {
    // In and out are source times; length is timeline time and alone sets how many samples come
    // back.
    double in, out, length;
    std::vector<float> expected;
  };
  const Row rows[] = {
      // From 0.25 s (sample 1) for 1 s.
      {0.25, 1.25, 1.0, {0.4f, 0.8f, 0.4f, 0.0f}},
      // The source ends at 0.5 s: silence after it.
      {0.0, 0.5, 1.0, {0.0f, 0.4f, 0.8f, 0.0f}},
      // Past the end of the audio: silence.
      {1.5, 3.0, 1.0, {-0.8f, -0.4f, 0.0f, 0.0f}},
      // Between samples: interpolated.
      {0.125, 2.0, 0.5, {0.2f, 0.6f}},
      // A length shorter than one sample still gives one.
      {0.0, 1.0, 0.01, {0.0f}},
  };
  // In the second row the sample lying exactly on the out-point, 0.8 at 0.5 s, is still taken and
  // silence begins after it. In the fourth, 0.125 s is position 0.5, halfway between 0.0 and 0.4,
  // which gives 0.2; the next, at 1.5, gives 0.6. In the last, 0.01 * 4 = 0.04 samples is raised
  // to one.
  for (const Row& row : rows) {
    const std::vector<float> got = AudioClipExportSamples(decoded, row.in, row.out, row.length);
    // The sizes have to match before the loop, which indexes the expected values by the result's
    // length.
    ASSERT_EQ(got.size(), row.expected.size()) << row.in;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], row.expected[i], 1e-6) << row.in << " #" << i;
  }
  // Fifteen minutes are cut at ten.
  EXPECT_EQ(AudioClipExportSamples(decoded, 0.0, 900.0, 900.0).size(), static_cast<std::size_t>(600 * 4));
  // Without decoded audio the result is empty; the minimum of one sample does not apply.
  EXPECT_TRUE(AudioClipExportSamples(AudioBuffer(), 0.0, 1.0, 1.0).empty());
}

}  // namespace
