// Audio to Curve driven as a person would: the file edit, In and Out, the
// preview's markers and OK.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio_ui/AudioToSpeedCurveDialog.h"
#include "resources/EmbeddedResources.h"
#include "support/audio_files.h"
#include "support/page_driver.h"
#include "win_ui.h"

namespace {

namespace fs = std::filesystem;

// Writes three small files, opens the dialog as a child of the host window and feeds it edits,
// clicks and mouse messages. Tests that need another default length call Open again.
class AudioToCurveTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The dialog is created from a template resource, so the resources must be registered before
    // Open runs.
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    folder = fs::temp_directory_path() / ("vorlane_atc_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Four seconds: silent, then a tone growing louder.
    WriteTestWave(folder / "grow.wav", 8000, 32000, false,
                  [](double s) { return s < 1 ? 0.0 : 0.2 * (s - 1) * std::sin(2 * M_PI * 200 * s); });
    // 16000 samples at 8000 Hz are two seconds, shorter than the default length of 2.5 s.
    WriteTestWave(folder / "silence.wav", 8000, 16000, false, [](double) { return 0.0; });
    // The path exists and has an audio extension, so the failure comes from decoding and not from
    // the path check.
    std::ofstream(folder / "words.mp3") << "not audio\n";
    Open(2.5);
  }
  void TearDown() override {
    // The window has the host as its parent, so it goes before the base class cleans up. A test
    // may already have lost it, hence the check.
    if (dialog && ::IsWindow(dialog->m_hWnd)) dialog->DestroyWindow();
    WindowTest::TearDown();
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void Open(double defaultLength) {
    // The old window is destroyed while its object still exists; the assignment below then deletes
    // that object.
    if (dialog && ::IsWindow(dialog->m_hWnd)) dialog->DestroyWindow();
    dialog = std::make_unique<CAudioToSpeedCurveDialog>(defaultLength, &host);
    ASSERT_TRUE(dialog->Create(CAudioToSpeedCurveDialog::IDD, &host));
    Drive(dialog.get());
  }
  std::wstring File(const char* name) const { return (folder / name).wstring(); }
  // Sends the message straight to the preview, in its client coordinates, and returns once it is
  // handled. The button flag is set for a press and a move and clear for a release, as Windows
  // reports them.
  void Mouse(UINT message, int x, int y) {
    dialog->Preview().SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }

  fs::path folder;
  std::unique_ptr<CAudioToSpeedCurveDialog> dialog;
};

}  // namespace

TEST_F(AudioToCurveTest, EditNumbersAreWholeOrThreeDecimalsAndReadTheLeadingNumber) {
  struct Case {
    double value;
    const wchar_t* text;
  };
  // A value that differs from a whole number by less than the three decimals can show is written
  // as whole, so 2.0000004 gives 2. NaN gives 0, so the edit still holds a number.
  for (const Case& c : {Case{2, L"2"}, Case{2.0000004, L"2"}, Case{2.5, L"2.500"}, Case{-0.1234, L"-0.123"},
                        Case{NAN, L"0"}})
    EXPECT_EQ(CAudioToSpeedCurveDialog::FormatEditNumber(c.value), c.text) << c.value;
  struct Read {
    const wchar_t* text;
    bool ok;
    double value;
  };
  for (const Read& r : {Read{L"  1.5 s", true, 1.5}, Read{L"", false, 7}, Read{L"abc", false, 7}, Read{L"-2", true, -2}}) {
    // The 7 is a marker: text without a leading number must leave the caller's value untouched.
    double value = 7;
    EXPECT_EQ(CAudioToSpeedCurveDialog::ParseEditNumber(r.text, value), r.ok) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
  }
}

TEST_F(AudioToCurveTest, TheStatusLineFollowsTheFileEdit) {
  EXPECT_EQ(Text(kAtcStatus), L"Please select an audio/video file.");
  EXPECT_EQ(Text(kAtcIn), L"0");
  EXPECT_EQ(Text(kAtcOut), L"2.500");
  struct Case {
    const char* file;
    const wchar_t* statusStart;
    bool keys;
  };
  // The good file comes first and last, which shows that a failure clears the keys and both
  // drawings of the earlier file and that the dialog recovers from it.
  for (const Case& c : {Case{"grow.wav", L"Keys: ", true}, Case{"missing.wav", L"File path does not exist.", false},
                        Case{"words.mp3", L"Decode failed: ", false}, Case{"grow.wav", L"Keys: ", true}}) {
    SCOPED_TRACE(c.file);
    SetText(kAtcFile, File(c.file));
    EXPECT_EQ(Text(kAtcStatus).rfind(c.statusStart, 0), 0u) << Text(kAtcStatus);
    EXPECT_EQ(dialog->ResultKeys().size() >= 2, c.keys);
    EXPECT_EQ(dialog->Preview().HasWaveform(), c.keys);
    EXPECT_EQ(dialog->Preview().HasCurve(), c.keys);
  }
  // Silent up to 1 s, louder after: the keys start at 0 and end loudest.
  EXPECT_DOUBLE_EQ(dialog->ResultOut(), 2.5);
  const std::vector<SpeedCurveKey>& keys = dialog->ResultKeys();
  EXPECT_EQ(keys.front().t, 0.0);
  EXPECT_LT(keys.front().value, 0.01);
  // Key times are fractions of the stretch, not seconds: the last key is at 1 although Out is at
  // 2.5 s.
  EXPECT_EQ(keys.back().t, 1.0);
  EXPECT_GT(keys.back().value, 0.5);
}

TEST_F(AudioToCurveTest, AnUnusableStretchFallsBackToTheDefaultLengthOrTheFile) {
  struct Case {
    double defaultLength;
    const wchar_t* out;
  };
  // Out at 0 lies before In at 1, so both are reset. Out becomes the smaller of the default length
  // and the file's four seconds: 2.5 stays, 10 becomes 4.
  for (const Case& c : {Case{2.5, L"2.500"}, Case{10, L"4"}}) {
    SCOPED_TRACE(c.defaultLength);
    Open(c.defaultLength);
    SetText(kAtcFile, File("grow.wav"));
    SetText(kAtcIn, L"1");
    SetText(kAtcOut, L"0");
    EXPECT_EQ(Text(kAtcIn), L"0");
    EXPECT_EQ(Text(kAtcOut), c.out);
    EXPECT_EQ(dialog->ResultIn(), 0.0);
    EXPECT_GE(dialog->ResultKeys().size(), 2u);
  }
}

TEST_F(AudioToCurveTest, SilenceGivesTwoFlatKeys) {
  SetText(kAtcFile, File("silence.wav"));
  const std::vector<SpeedCurveKey>& keys = dialog->ResultKeys();
  // Two keys are the least a curve can have; silence has no loudest value to scale by and must
  // still give a usable result.
  ASSERT_EQ(keys.size(), 2u);
  for (const SpeedCurveKey& k : keys) {
    EXPECT_EQ(k.value, 0.0);
    EXPECT_EQ(k.inSlope, 0.0);
    EXPECT_EQ(k.mode, 1);
  }
  EXPECT_EQ(keys[1].t, 1.0);
  EXPECT_EQ(Text(kAtcStatus), L"Keys: 2    Value range: 0.000..0.000    Mode: Speed Multiplier");
}

TEST_F(AudioToCurveTest, PreviewMarkersDragAndWriteTheEdits) {
  SetText(kAtcFile, File("grow.wav"));  // 4 s; the stretch is 0..2.5 s
  CAudioCurvePreviewCtrl& preview = dialog->Preview();
  const CRect band = preview.GetPlotRect();
  const int y = (band.top + band.bottom) / 2;
  // Positions go through the control's own scale, so the test holds for whatever width the layout
  // gives the preview.
  const auto x = [&](double t) { return preview.TimeToX(t); };
  // The move carries the new position and the release repeats it, so the end of the drag adds no
  // further change.
  const auto drag = [&](double from, double to) {
    Mouse(WM_LBUTTONDOWN, x(from), y);
    Mouse(WM_MOUSEMOVE, x(to), y);
    Mouse(WM_LBUTTONUP, x(to), y);
  };
  // The file's four seconds span the pixels from 0 to width - 1. A mouse position is a whole
  // pixel, so a dragged time can be off by up to one of these steps; a width of 401 would give
  // 0.01 s.
  const double pixel = 4.0 / (band.Width() - 1);  // seconds per pixel
  drag(0, 1);  // the In marker
  EXPECT_NEAR(preview.GetIn(), 1, pixel);
  EXPECT_NEAR(preview.GetOut(), 2.5, pixel);
  EXPECT_EQ(Text(kAtcIn), CAudioToSpeedCurveDialog::FormatEditNumber(preview.GetIn()));
  EXPECT_NEAR(dialog->ResultIn(), preview.GetIn(), 1e-9);
  // Past Out it stops there; the empty stretch then falls back to 0..2.5.
  drag(1, 3.5);
  EXPECT_EQ(preview.GetIn(), 0.0);
  EXPECT_NEAR(preview.GetOut(), 2.5, 1e-9);
  // A press right of the stretch starts a new one there, the drag extends its Out end.
  drag(3, 3.5);
  EXPECT_NEAR(preview.GetIn(), 3, pixel);
  EXPECT_NEAR(preview.GetOut(), 3.5, pixel);
  EXPECT_EQ(Text(kAtcOut), CAudioToSpeedCurveDialog::FormatEditNumber(preview.GetOut()));
  // Moving the stretch keeps its length and stops at the file's end.
  const double length = preview.GetOut() - preview.GetIn();
  // Grabbed in its middle, the stretch of about 3 to 3.5 s would move by 0.75 s and end near 4.25
  // s. It stops at 4 s, and In must stop with it or the length would change.
  drag(3.25, 4);
  EXPECT_NEAR(preview.GetOut(), 4.0, 1e-9);
  EXPECT_NEAR(preview.GetOut() - preview.GetIn(), length, 1e-9);
  EXPECT_GE(dialog->ResultKeys().size(), 2u);
  // No drag may outlive its release, or the next mouse move would still shift a marker.
  EXPECT_EQ(preview.GetDragMode(), 0);
}

TEST_F(AudioToCurveTest, OkWithoutKeysWarnsAndStaysOpen) {
  // No file has been chosen yet, so there are no keys to hand back.
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
  INT_PTR result = 0;
  EXPECT_FALSE(vorlane::win::DialogEnded(dialog->m_hWnd, &result));
  ASSERT_FALSE(echo.empty());
  EXPECT_NE(echo.back().find(L"Please select a valid audio/video file and set the In/Out time."), std::wstring::npos);
  // The answer has to be queued before the click, because the file prompt asks for it while the
  // click is being handled.
  vorlane::win::QueueUiAnswer(File("grow.wav"));
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kAtcBrowse, BN_CLICKED));
  EXPECT_EQ(dialog->LoadedPath(), File("grow.wav"));
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
  EXPECT_TRUE(vorlane::win::DialogEnded(dialog->m_hWnd, &result));
  EXPECT_EQ(result, IDOK);
}

TEST_F(AudioToCurveTest, ThePreviewShowsTheStretchOverTheWaveformAndTheCurveBelow) {
  SetText(kAtcFile, File("grow.wav"));  // 4 s; the stretch is 0..2.5 s
  // The window is shown before its picture is composed.
  dialog->ShowWindow(SW_SHOW);
  CAudioCurvePreviewCtrl& preview = dialog->Preview();
  const CRect band = preview.GetPlotRect();
  const vorlane::win::WindowPicture picture = vorlane::win::ComposeWindowPicture(preview.m_hWnd);
  // The top byte is masked off so that only the colour takes part in the comparisons.
  const auto pixel = [&](int x, int y) { return picture.Pixel(POINT{x, y}) & 0xFFFFFF; };
  // A lead of 20 over red keeps near-grey pixels from counting as blue.
  const auto blue = [](std::uint32_t c) { return (c & 0xFF) > ((c >> 16) & 0xFF) + 20; };  // 0xRRGGBB
  // The stretch tints the band's top row blue; past its end the row is not.
  EXPECT_TRUE(blue(pixel(preview.TimeToX(1.25), band.top + 1)));
  EXPECT_FALSE(blue(pixel(preview.TimeToX(3.5), band.top + 1)));
  // Past 1 s the tone grows: around 3.5 s its waveform reaches far up from
  // the centre line, around 0.5 s (silence) it does not.
  const auto reach = [&](double t) {
    // Counts, in each of eleven columns around the time, the upper pixels that differ from the
    // column's own top row, and keeps the largest count. Taking the background per column keeps
    // the blue tint from counting as waveform. The scan ends just above the centre line, so
    // silence drawn there gives 0.
    int tallest = 0;
    for (int x = preview.TimeToX(t) - 5; x <= preview.TimeToX(t) + 5; ++x) {
      const std::uint32_t background = pixel(x, band.top + 1);
      int drawn = 0;
      for (int y = band.top; y < (band.top + band.bottom) / 2 - 1; ++y) drawn += pixel(x, y) != background;
      tallest = std::max(tallest, drawn);
    }
    return tallest;
  };
  // At 3.5 s the tone's amplitude is 0.2 * 2.5 = 0.5, so an eighth of the band's height leaves
  // ample room.
  EXPECT_GT(reach(3.5), band.Height() / 8);
  EXPECT_EQ(reach(0.5), 0);
  // The loudness curve, in the accent colour, ends high in the band below.
  CRect client;
  preview.GetClientRect(&client);
  bool curve = false;
  // Looks down one column near the right edge, where the last and loudest key lies, and keeps six
  // pixels away from the area's borders.
  for (int y = band.bottom + 6; y < client.bottom - 6; ++y)
    curve = curve || blue(pixel(client.right - 8, y));
  EXPECT_TRUE(curve);
}
