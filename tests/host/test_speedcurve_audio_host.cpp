// Audio on the speed-curve page in vorlane-host, driven as a user drives it:
// a box keyed at 0 s and 4 s, its clip opened with QX1, a one-second knock
// imported through the file dialog. The strip's waveform shows in the
// editor, the clip plays, mutes and exports; dragging the strip moves, trims
// and slides it, and the curve follows at each release, whatever the user
// does next; Delete Audio removes it. Positions come from the page's layout
// and the editor's own mapping.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioDecode.h"
#include "host_pixels.h"
#include "host_test_util.h"
#include "speedcurve/SpeedCurveView.h"
#include "win_gdiplus.h"
#include "win_wave.h"

namespace vorlane::host::test {
namespace {

// The editor of the page: a 12 px margin, the 34 px strip and 8 px below it,
// then 160 px high; a 560 px wide panel.
struct AudioEditorGeometry {
  SpeedCurvePlotRect plot;
  SpeedCurveView view;
  AudioEditorGeometry() {
    plot = SpeedCurvePlotFromClient(560 - 24, 160);
    plot.left += 12;
    plot.right += 12;
    plot.top += 54;
    plot.bottom += 54;
    view.SetView(0.0, 1.0, 0.0, 1.0);
  }
  // The x of a time in seconds of the 0..4 s range.
  int X(double seconds) const { return view.MapTToX(plot, seconds / 4.0); }
  int MidY() const { return (plot.top + plot.bottom) / 2; }
  std::string At(double seconds, int dy = 0) const { return std::to_string(X(seconds)) + "," + std::to_string(MidY() + dy); }
};

constexpr Rgb kSegmentFill{140, 235, 180};
constexpr Rgb kSegmentWave{0, 110, 55};
constexpr int kGrip = 10;

class AudioShot {
 public:
  explicit AudioShot(const std::string& path) : m_image(std::make_unique<Gdiplus::Bitmap>(Wide(path).c_str())) {}
  bool Ok() const { return m_image->GetLastStatus() == Gdiplus::Ok; }
  Rgb At(int x, int y) const { return PixelOf(*m_image, x, y); }
  // The columns of a row that show the segment band's fill (between the
  // grips, 10 px each): first and last, or -1.
  std::pair<int, int> FillSpan(int y, int x0, int x1) const {
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
      if (At(x, y) == kSegmentFill) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  // How many pixels of column x show the segment's waveform.
  int WaveHeight(int x, int y0, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y) count += At(x, y) == kSegmentWave ? 1 : 0;
    return count;
  }

 private:
  std::unique_ptr<Gdiplus::Bitmap> m_image;
};

double BoxMinXOf(const std::string& listRest) {
  const size_t at = listRest.find("bbox=(");
  return at == std::string::npos ? -1000.0 : std::stod(listRest.substr(at + 6));
}

class SpeedCurveAudioHost : public HostMacroTest {
 protected:
  std::string Panel(const std::string& rest) const { return std::string(kInspectorTabId) + " " + rest; }
  std::string Snap(const std::string& name) const { return "Snapshot " + Panel(dir.File(name + ".png")); }
  std::string Shot(const std::string& name) const { return dir.File(name + ".png"); }
  // A keyed box, its clip's page, and the knock imported on it.
  std::vector<std::string> PageWithAudio() const {
    return {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,0 1,1,1", "K", "TMN_Seek 4", "SelAll Move 0,0,0 10,0,0", "K", "Vorlane", "Wait 300", "QX1",
            std::string("OpenPanel ") + kInspectorTabId, "PanelSize " + Panel("560 700"), "Wait 100",
            "Answer \"" + knock + "\"", "Click " + Panel("3487"), "Wait 100"};
  }
  ScopedEnv temp{"TMPDIR", dir.Path()};
  const std::string knock = std::string(VORLANE_SOURCE_DIR) + "/examples/crate-knock.mp3";
  const AudioEditorGeometry g;
};

}  // namespace

TEST_F(SpeedCurveAudioHost, ImportDrawsTheWaveformPlaysMutesAndExports) {
  const std::string exported = dir.File("knock-out");
  std::vector<std::string> macros = PageWithAudio();
  const std::vector<std::string> rest = {
      "TMN_Seek 2", "List", Snap("imported"),
      "TMN_Transport Seek 0", "TMN_Transport Play", "Wait 200", "TMN_Transport Stop", "AudioLog",
      "Click " + Panel("3488"), "TMN_Transport Seek 0", "TMN_Transport Play", "Wait 100", "TMN_Transport Stop", "AudioLog",
      "Answer \"" + exported + "\"", "Click " + Panel("3489"),
      "Answer Cancel", "Answer \"" + exported + "-2\"", "Click " + Panel("3489"), "Click " + Panel("3489")};
  macros.insert(macros.end(), rest.begin(), rest.end());
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "File dialog \"Open\": " + knock + " -> OK")) << run.out;

  // The knock dies away within its second: after it the box holds near its
  // start instead of running on to the middle of its path.
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 1u) << run.out;
  EXPECT_LT(BoxMinXOf(lists[0]), 0.5) << lists[0];

  // The strip over 0..1 s: the band's fill near its top, the loud start of the
  // waveform tall at its left, the quiet end short at its right.
  const AudioShot shot(Shot("imported"));
  ASSERT_TRUE(shot.Ok());
  const auto [first, last] = shot.FillSpan(g.plot.top + 3, g.plot.left, g.plot.right);
  EXPECT_NEAR(first, g.X(0) + kGrip, 2);
  EXPECT_NEAR(last, g.X(1) - kGrip, 2);
  EXPECT_GT(shot.WaveHeight(g.X(0.1), g.plot.top, g.plot.bottom), 60);
  EXPECT_LT(shot.WaveHeight(g.X(0.9), g.plot.top, g.plot.bottom), 30);

  // Playback: the clip's voice started; muted, its volume is 0.
  EXPECT_TRUE(Has(run.out, "voice 1 buffer from frame 0, 48000 frames")) << run.out;
  EXPECT_TRUE(Has(run.out, "voice 1 start at frame 0")) << run.out;
  EXPECT_EQ(Count(run.out, "voice 1 volume 0.00"), 1u) << run.out;

  // The export decodes back to the clip's second.
  EXPECT_TRUE(Has(run.out, "[TMN] Exported audio: " + exported + ".mp3")) << run.out;
  // Cancel is an answer of its own: the next export is cancelled, the one
  // after it takes the answer queued behind it.
  const size_t cancelled = run.out.find("\": Cancel\n");
  ASSERT_NE(cancelled, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[TMN] Exported audio: " + exported + "-2.mp3", cancelled), std::string::npos) << run.out;
  double seconds = 0;
  ASSERT_TRUE(GetMediaDuration(Wide(exported + ".mp3").c_str(), seconds, nullptr)) << run.out;
  EXPECT_NEAR(seconds, 1.0, 0.1);
}

TEST_F(SpeedCurveAudioHost, DraggingTheStripMovesTrimsAndSlidesItAndDeleteAudioRemovesIt) {
  std::vector<std::string> macros = PageWithAudio();
  const int top = g.plot.top + 3;
  const std::vector<std::string> rest = {
      // Move the body from 0..1 s to 1..2 s: the curve follows at the release.
      "Drag " + Panel(g.At(0.5) + " " + g.At(1.5)), "TMN_Seek 2", "List", "Wait 200", "TMN_Seek 2", "List", Snap("moved"),
      // Resize from the right edge: 1..1.5 s.
      "Drag " + Panel(g.At(2) + " " + g.At(1.5)), "Wait 200", Snap("resized"),
      // Alt on the body slides the file 0.5 s under the strip: its loud start leaves.
      "Drag " + Panel("alt:" + g.At(1.25) + " " + g.At(1.75)), "Wait 200", Snap("slid"),
      // Alt on the right edge trims the file's out point: the strip shortens to 1..1.25 s.
      "Drag " + Panel("alt:" + g.At(1.5) + " " + g.At(1.25)), "Wait 200", Snap("trimmed"),
      "Answer \"Delete Audio\"", "Click " + Panel("right:" + g.At(1.1)), Snap("removed")};
  macros.insert(macros.end(), rest.begin(), rest.end());
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 2u) << run.out;
  EXPECT_NEAR(BoxMinXOf(lists[0]), 2.5, 0.3) << lists[0];  // runs to 1 s, then holds near it
  EXPECT_EQ(lists[1], lists[0]);                            // and no later rebuild changes it

  struct Case {
    const char* shot;
    double from, to;
  };
  for (const Case& c : {Case{"moved", 1, 2}, Case{"resized", 1, 1.5}, Case{"slid", 1, 1.5}, Case{"trimmed", 1, 1.25}}) {
    SCOPED_TRACE(c.shot);
    const AudioShot shot(Shot(c.shot));
    ASSERT_TRUE(shot.Ok());
    const auto [first, last] = shot.FillSpan(top, g.plot.left, g.plot.right);
    EXPECT_NEAR(first, g.X(c.from) + kGrip, 2);
    EXPECT_NEAR(last, g.X(c.to) - kGrip, 2);
  }
  // Slid: the strip's left now shows the file from 0.5 s, far quieter.
  const AudioShot resized(Shot("resized")), slid(Shot("slid"));
  const int column = g.X(1) + kGrip + 4;
  EXPECT_GT(resized.WaveHeight(column, g.plot.top, g.plot.bottom), 60);
  EXPECT_LT(slid.WaveHeight(column, g.plot.top, g.plot.bottom) * 2, resized.WaveHeight(column, g.plot.top, g.plot.bottom));
  // Removed: no strip any more.
  const AudioShot removed(Shot("removed"));
  ASSERT_TRUE(removed.Ok());
  EXPECT_EQ(removed.FillSpan(top, g.plot.left, g.plot.right).first, -1);
}

// Three seconds at 48 kHz, mono, every sample 0.5: a loudness that never
// changes, so the curve is the clip's placement and nothing else.
std::string HalfLoudWave() {
  vorlane::win::WaveAudio wave;
  wave.sampleRate = 48000;
  wave.samples.assign(3 * 48000, 0.5f);
  std::string bytes;
  EXPECT_TRUE(vorlane::win::WriteWave(wave, bytes));
  return bytes;
}

// Two boxes keyed from x 0 at 0 s to x 8 at 4 s, saved; the first row's
// clip opened on the page through the timeline and QX1 and the file
// imported on it (the clip's audio covers 0..3 s), then the strip dragged
// right. What the user does right after the release decides nothing: the
// List at once equals the List once the page has been left alone; picking
// the other clip and then this one again, or Save and Open, keeps the curve
// the drag gave; a pause, a drag back, then Save and Open give the curve as
// imported.
TEST_F(SpeedCurveAudioHost, ACurveFollowsTheStripAtTheReleaseWhateverComesNext) {
  WriteFileBytes(dir.File("half3.wav"), HalfLoudWave());
  const std::string boxes = dir.File("boxes.vdoc");
  const std::vector<std::string> made = {"Box 0,0,0 2,2,2", "Name Crate", "Box 0,10,0 2,12,2", "Name Lid", "SelAll",
                                         "K", "TMN_Seek 4", "SelAll", "Move 0,0,0 8,0,0", "K", "SelNone", "TMN_Seek 0"};
  const std::vector<std::string> page = {"Vorlane", "Click Vorlane1.1.6 207,102", "Wait 200",
                                         "OpenPanel \"Animation Inspector\"", "QX1", "Wait 100",
                                         "Answer %SCRIPTDIR%/half3.wav", "Click \"Animation Inspector\" 3487",
                                         "Wait 200"};
  const std::vector<std::string> listed = {"TMN_Seek 0.5", "List", "TMN_Seek 2", "List"};
  const std::string drag = "Drag \"Animation Inspector\" 200,120 340,120";
  const std::string back = "Drag \"Animation Inspector\" 340,120 200,120";
  const std::string save = "Save %SCRIPTDIR%/saved.vdoc", open = "Open %SCRIPTDIR%/saved.vdoc";
  // The other clip's row picked and opened on the page, then this one's again.
  const std::vector<std::string> other = {"Vorlane", "Click Vorlane1.1.6 207,128", "QX1", "Wait 200",
                                          "Vorlane", "Click Vorlane1.1.6 207,102", "QX1", "Wait 200"};
  const auto run = [&](const std::vector<std::string>& lines, const std::vector<std::string>& args) {
    std::string macro;
    for (const std::string& line : lines) macro += line + "\n";
    WriteFileBytes(dir.File("audio.macro"), macro);
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--script", dir.File("audio.macro")});
    return RunHostProgram(all, dir.Path());
  };
  // The boxes, saved so every run meets the same ids (the rows' order), then
  // the Lists as imported, at once after the drag, and after a pause.
  const HostRun first = run(Joined({made, {"Save " + boxes}, page, listed, {drag}, listed, {"Wait 200"}, listed}), {});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const bool lidFirst = Has(first.out, "QX1: The speed curve of \"Lid\"");
  const std::string named = lidFirst ? "Lid" : "Crate", unnamed = lidFirst ? "Crate" : "Lid";
  const std::vector<std::string> lists = ListRestsNamed(first.out, named);
  ASSERT_EQ(lists.size(), 6u) << first.out;
  const std::vector<std::string> imported(lists.begin(), lists.begin() + 2), dragged(lists.begin() + 4, lists.end());
  EXPECT_NE(dragged, imported) << "the drag changed the curve";
  EXPECT_EQ(std::vector<std::string>(lists.begin() + 2, lists.begin() + 4), dragged) << "listed at once";

  struct Row {
    const char* what;
    std::vector<std::string> after;  // right after the release
    const std::vector<std::string>& expected;
  };
  const Row rows[] = {
      {"the other clip picked at once", Joined({other, listed}), dragged},
      {"saved at once and opened", Joined({{save, open}, listed}), dragged},
      {"dragged back after a pause, saved at once and opened", Joined({{"Wait 200", back, save, open}, listed}),
       imported},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const HostRun got = run(Joined({page, {drag}, row.after}), {"--open", boxes});
    ASSERT_EQ(got.exitCode, 0) << got.out << got.err;
    ASSERT_TRUE(Has(got.out, "QX1: The speed curve of \"" + named + "\"")) << got.out;
    EXPECT_EQ(Count(got.out, "QX1: The speed curve of \"" + unnamed + "\""), row.after == rows[0].after ? 1u : 0u);
    EXPECT_EQ(ListRestsNamed(got.out, named), row.expected) << got.out;
  }
}

}  // namespace vorlane::host::test
