// The page's audio: import through the file dialog, the audio-driven curve,
// the placement setters, the waveform worker, mute, export, removal and a
// drag of the editor's audio strip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "audio/AudioDecode.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "support/audio_files.h"
#include "support/page_driver.h"
#include "win_clock.h"
#include "win_ui.h"

namespace {

namespace fs = std::filesystem;
const ON_UUID kAudioPageObject = ON_UuidFromString(L"5C0E0000-0000-0000-0000-0000000000A1");

// Opens the page on one track of a 4 s animation, with two generated wave files in a folder named
// after the process id so that parallel runs don't collide. Tests import through the real button
// and then read the page, the clip and the track's curve.
class AudioPageTest : public WindowTest {
 protected:
  AudioPageTest() : WindowTest(560, 700) {}
  void SetUp() override {
    WindowTest::SetUp();
    // MFC looks up dialog resources through this handle, so it is set before OpenPage creates the
    // page.
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    folder = fs::temp_directory_path() / ("vorlane_audio_page_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Three seconds: a quiet first second, then loud.
    ASSERT_TRUE(WriteTestWave(folder / "three.wav", 8000, 24000, false,
                              [](double s) { return (s < 1 ? 0.05 : 0.6) * std::sin(2 * M_PI * 200 * s); }));
    // 80000 samples at 8000 per second are 10 s, longer than the 4 s animation, so importing this
    // file has to cut it.
    ASSERT_TRUE(WriteTestWave(folder / "ten.wav", 8000, 80000, false,
                              [](double s) { return 0.5 * std::sin(2 * M_PI * 300 * s); }));
    manager.SetEndTime(4.0);
    track = manager.GetOrCreateTrack(kAudioPageObject, TrackType::QuaternionKey);
    OpenPage(page);
    page->SetTarget(&manager, track->GetTrackId());
  }
  void TearDown() override {
    // A test may already have closed the page itself, so the window is destroyed only if it still
    // exists.
    if (::IsWindow(page->m_hWnd)) page->DestroyWindow();
    WindowTest::TearDown();
    // The overload taking an error code does not throw, so a file that cannot be deleted does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::wstring File(const char* name) const { return (folder / name).wstring(); }
  void Import(const std::wstring& path) {
    // The answer has to be queued before the click, because the click opens the file dialog that
    // consumes it.
    vorlane::win::QueueUiAnswer(path);
    Click(kScImportAudio);
  }
  // Lets the waveform worker finish and its message arrive.
  static void FinishWaveform() {
    // Waiting comes first: the worker's message must be in the queue before pumping can deliver
    // it.
    ASSERT_TRUE(vorlane::win::WaitForBackgroundWork(20000));
    vorlane::win::PumpMessages();
  }
  static void Advance(int ms) {
    vorlane::win::HostClock::Advance(ms);
    vorlane::win::PumpMessages();
  }
  // Looks the clip up by id on each call and dereferences the result, so use it only while audio
  // is bound.
  const AnimationClip& Clip() { return *manager.FindClipConst(page->GetAudioClipId()); }

  fs::path folder;
  AnimationManager manager;
  AnimationTrack* track = nullptr;
  std::unique_ptr<CSpeedCurveInspectorDialog> page;
};

}  // namespace

TEST_F(AudioPageTest, ImportBindsOneClipOverTheFileOrTheRangeAndDrivesTheCurve) {
  struct Case {
    const char* file;
    double out;
  };
  ON_UUID first = ON_nil_uuid;
  int imports = 0;
  // The second import runs with the first clip still bound. The clip ends at the shorter of file
  // and animation: 3 s for the first file, 4 s for the 10 s one.
  for (const Case& c : {Case{"three.wav", 3.0}, Case{"ten.wav", 4.0}}) {
    SCOPED_TRACE(c.file);
    ++imports;
    Import(File(c.file));
    ASSERT_TRUE(page->HasBoundAudio());
    if (ON_UuidIsNil(first)) first = page->GetAudioClipId();
    EXPECT_EQ(page->GetAudioClipId(), first);  // importing again reuses the clip
    EXPECT_EQ(Clip().ownerTrackId, track->GetTrackId());
    EXPECT_EQ(Clip().sourceIn, 0.0);
    EXPECT_NEAR(Clip().sourceOut, c.out, 1e-3);
    EXPECT_EQ(Clip().timelineStart, 0.0);
    EXPECT_NEAR(Clip().length, c.out, 1e-3);
    EXPECT_TRUE(ON_UuidIsNotNil(Clip().audioDataId));  // the bytes travel in the document
    // Exactly one rebuild per import, so the count matches the number of files imported so far.
    EXPECT_EQ(page->GetAudioCurveRebuildCount(), imports);
  }
  // The loudness drives the remapped time (mode 0): the last import's steady
  // tone over the whole range runs the animation through to its end.
  EXPECT_EQ(track->GetSpeedCurveMode(), 0);
  const std::vector<SpeedCurveKey>& keys = track->SpeedCurveKeys();
  ASSERT_GE(keys.size(), 2u);
  EXPECT_NEAR(keys.back().t, 4.0, 1e-9);
  EXPECT_GT(keys.back().value, 3.5);
  EXPECT_EQ(manager.Audio().ActiveTrackId(), track->GetTrackId());
}

TEST_F(AudioPageTest, ARefusedOrCancelledImportChangesNothing) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the import reads it.
  std::ofstream(folder / "text.mp3") << "only words, no audio\n";
  // The returned text is dropped so that the search below sees only what the import printed.
  RhinoApp().TakeCommandLineHistory();
  const std::vector<SpeedCurveKey> before = track->SpeedCurveKeys();
  Import(File("text.mp3"));
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"[TMN] Audio decode failed: "), std::wstring::npos);
  Import(L"Cancel");
  Import(File("missing.wav"));  // refused by the dialog, which is then cancelled
  EXPECT_FALSE(page->HasBoundAudio());
  // Goes through all clips, since a clip created but not bound would not show in HasBoundAudio.
  for (const AnimationClip& c : manager.GetAllClips()) EXPECT_NE(c.GetKind(), AnimationClip::AudioSegment);
  EXPECT_EQ(track->SpeedCurveKeys().size(), before.size());
}

TEST_F(AudioPageTest, PlacementSettersKeepTheRangeOrderedAndNeverEmpty) {
  Import(File("three.wav"));
  ASSERT_TRUE(page->HasBoundAudio());
  struct Case {
    const char* name;
    bool range;  // SetAudioSourceRange(a, b), else SetAudioPlacement(a, b)
    double a, b;
    double start, length, in, out;
  };
  const double nan = std::nan("");
  // The cases run in order on the same clip and build on each other: the placement of no length
  // expects in at 0 only because the range before it, not finite, reset it from 2 to 0.
  const Case cases[] = {
      {"range reversed", true, 5, 2, 0, 3, 2, 5},
      {"range empty", true, 2, 2, 0, 1e-6, 2, 2 + 1e-6},
      {"range not finite", true, nan, nan, 0, 1e-6, 0, 1e-6},
      {"placement of no length", false, 1, 0, 1, 1e-6, 0, 1e-6},
      {"placement moves and sets out from in", false, 0.5, 2, 0.5, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setters return true even when they had to correct the values; a length of zero becomes
    // 1e-6.
    ASSERT_TRUE(c.range ? page->SetAudioSourceRange(c.a, c.b) : page->SetAudioPlacement(c.a, c.b));
    double start = 0, length = 0, in = 0, out = 0;
    ASSERT_TRUE(page->GetAudioPlacement(start, length, in, out));
    // The tolerance is far below the minimum length of 1e-6, so a length of 0 would not pass for
    // it.
    EXPECT_NEAR(start, c.start, 1e-12);
    EXPECT_NEAR(length, c.length, 1e-12);
    EXPECT_NEAR(in, c.in, 1e-12);
    EXPECT_NEAR(out, c.out, 1e-12);
  }
}

TEST_F(AudioPageTest, TheWaveformComesFromAWorkerOnceAndAClosedPageReclaimsIt) {
  Import(File("three.wav"));
  // The result arrives as a message, so the request stays pending until messages are pumped, even
  // if the worker is already done.
  ASSERT_TRUE(page->WaveformRequest().IsPending());
  // An unchanged token shows that no new request was started, both while one is pending and once
  // its peaks are cached.
  const std::uint64_t token = page->WaveformRequest().Token();
  page->ReloadFromTarget();  // pending: no second request
  EXPECT_EQ(page->WaveformRequest().Token(), token);
  FinishWaveform();
  EXPECT_FALSE(page->WaveformRequest().IsPending());
  ASSERT_EQ(page->WaveformRequest().Peaks().size(), static_cast<std::size_t>(kSourceWaveformBars));
  EXPECT_EQ(page->Editor().SourceWaveform(), page->WaveformRequest().Peaks());
  page->ReloadFromTarget();  // the same file: cached
  EXPECT_FALSE(page->WaveformRequest().IsPending());
  EXPECT_EQ(page->WaveformRequest().Token(), token);

  // A new file asks again; the page closes with the result queued or on its way.
  Import(File("ten.wav"));
  ASSERT_TRUE(page->WaveformRequest().IsPending());
  // Waits without pumping, so the worker's result is still undelivered when the window goes away.
  ASSERT_TRUE(vorlane::win::WaitForBackgroundWork(20000));
  page->DestroyWindow();
  vorlane::win::PumpMessages();
  // The page object outlives its window because the fixture still owns it, so its request state
  // can be read here.
  EXPECT_FALSE(page->WaveformRequest().IsPending());
}

TEST_F(AudioPageTest, MuteExportAndRemoveWorkOnTheBoundClip) {
  Click(kScMuteAudio);  // nothing bound: nothing happens
  EXPECT_FALSE(manager.IsAudioMuted());
  Import(File("three.wav"));
  auto* mute = dynamic_cast<CAddKeyButton*>(page->GetDlgItem(kScMuteAudio));
  ASSERT_NE(mute, nullptr);
  for (const bool muted : {true, false}) {
    Click(kScMuteAudio);
    EXPECT_EQ(manager.IsAudioMuted(), muted);
    EXPECT_EQ(mute->IsChecked(), muted);
    // The tooltip names what the next click will do, not the current state.
    EXPECT_EQ(std::wstring(mute->GetTooltipText().GetString()), muted ? L"Unmute" : L"Mute");
  }

  // The name has no extension; the export adds .mp3, as the path read below shows.
  vorlane::win::QueueUiAnswer(File("out"));
  Click(kScExportAudio);
  double seconds = 0;
  ASSERT_TRUE(GetMediaDuration(File("out.mp3").c_str(), seconds, nullptr));
  // MP3 stores whole frames and encoders pad the ends, so the length is only roughly that of the
  // source.
  EXPECT_NEAR(seconds, 3.0, 0.1);

  // The peaks must have arrived before the removal; otherwise their being empty afterwards would
  // prove nothing.
  FinishWaveform();
  // Kept because the page no longer knows the clip once it is removed.
  const ON_UUID id = page->GetAudioClipId();
  EXPECT_TRUE(page->RemoveAudio());
  EXPECT_EQ(manager.FindClipConst(id), nullptr);
  EXPECT_FALSE(page->HasBoundAudio());
  EXPECT_TRUE(page->WaveformRequest().Peaks().empty());
  EXPECT_FALSE(page->RemoveAudio());
}

TEST_F(AudioPageTest, DraggingTheStripMovesItAndRebuildsTheCurveOnceAtTheRelease) {
  Import(File("three.wav"));
  FinishWaveform();
  const int rebuilds = page->GetAudioCurveRebuildCount();
  CSpeedCurveEditorCtrl& editor = page->Editor();
  const SpeedCurvePlotRect plot = editor.GetPlotRect();
  ASSERT_FALSE(plot.IsEmpty());
  // The strip covers 0..3 s of the 4 s range; press in its middle, move 1/8 of the plot right.
  const int x = plot.left + plot.Width() * 3 / 8, y = (plot.top + plot.bottom) / 2, dx = plot.Width() / 8;
  editor.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ASSERT_TRUE(editor.IsDraggingAudio());
  for (int step = 1; step <= 4; ++step) editor.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx * step / 4, y));
  editor.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x + dx, y));
  EXPECT_NEAR(Clip().timelineStart, 0.5, 0.02);
  EXPECT_NEAR(Clip().length, 3.0, 1e-9);
  // Checked before the clock moves, so a rebuild put off to a timer would be missing here.
  EXPECT_EQ(page->GetAudioCurveRebuildCount(), rebuilds + 1);  // at the release, not after a pause
  // Moves the clock on by 400 ms, giving a delayed second rebuild the chance to show up in the
  // count.
  Advance(400);
  EXPECT_EQ(page->GetAudioCurveRebuildCount(), rebuilds + 1);  // and once
  // The curve now starts where the strip does: identity up to 0.5 s.
  EXPECT_NEAR(EvaluateSpeedCurve(track->SpeedCurveKeys(), 0.25), 0.25, 1e-6);
}
