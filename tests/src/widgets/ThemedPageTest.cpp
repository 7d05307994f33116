// The page base: control colours answered by a page's rules, the background
// erased in the theme, the theme taken once per mode and polled on a timer,
// a page without a theme answered as a plain dialog; and the slider-row
// layout of a page's label / trackbar / edit rows, and the flat trackbar parts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "afxwin.h"
#include "resources/EmbeddedResources.h"
#include "widgets/FlatTrackbar.h"
#include "widgets/SliderRowLayout.h"
#include "widgets/ThemePalette.h"
#include "widgets/ThemedPage.h"

using vorlane::win::HostClock;

namespace {

// A template with a name, three edit / trackbar rows and two buttons.
constexpr UINT kTemplate = 2202;
constexpr int kName = 3420;
// The same index in both arrays makes one row, so 3428 belongs to 3434. The ids are not in numeric
// order and must not be sorted on their own.
constexpr int kEdits[] = {3422, 3428, 3423};
constexpr int kSliders[] = {3433, 3434, 3435};

// Differs from the RGB(8, 8, 8) that Ask sets beforehand, so a text colour given by the page can
// be told from one left alone.
constexpr COLORREF kPageText = RGB(1, 2, 3);
constexpr unsigned kPollMs = 300;

using Rule = ControlColourRule;
// Every kind of rule once: nothing, field, background with and without a
// text background, both background modes, text and no text.
const ControlColourRules kRules = {{
    {Rule::kNone, Rule::kNone, 0, true},
    {Rule::kField, Rule::kField, OPAQUE, true},
    {Rule::kNone, Rule::kNone, 0, false},
    {Rule::kBackground, Rule::kNone, TRANSPARENT, true},
    {Rule::kBackground, Rule::kBackground, 0, false},
    {Rule::kField, Rule::kNone, 0, false},
    {Rule::kBackground, Rule::kBackground, TRANSPARENT, true},
}};
// Keeps a pointer to kRules, which has static storage and so outlives the pages built from this
// style.
const PageThemeStyle kStyle{true, &kRules, false, false, false, kPollMs};

// Opens protected members of the page to the tests and counts theme changes, so a test can tell a
// theme taken again from one merely kept.
class CProbePage : public CThemedPage {
 public:
  explicit CProbePage(const PageThemeStyle& style) : CThemedPage(kTemplate, nullptr, style) {}
  int themeChanges = 0;
  using CThemedPage::StartThemePoll;
  using CThemedPage::Theme;

 protected:
  void OnThemeChanged() override {
    ++themeChanges;
    // The base handler still runs, so counting does not replace what a page does on a change.
    CThemedPage::OnThemeChanged();
  }
  COLORREF ControlTextColour(CWnd*) const override { return kPageText; }
};

class CHostWindow : public CWnd {
 public:
  bool Open(int width, int height) {
    return CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
  }
};

// What a control-colour message left on the device context.
struct Answer {
  HBRUSH brush;
  int bkMode;
  COLORREF bkColour, text;
};

// Moves the host clock on and delivers the timer messages that fell due.
void Advance(std::int64_t ms) {
  // The clock has to move before the pump, since only timers already due are delivered.
  HostClock::Advance(ms);
  vorlane::win::PumpMessages();
}

class ThemedPageTest : public testing::Test {
 protected:
  void SetUp() override {
    // With real time off, poll timers fall due only through Advance, which makes the checks one
    // millisecond apart repeatable.
    HostClock::SetRealTime(false);
    vorlane::win::DestroyAllWindows();
    // Registered before a page is opened, as the pages are created from a dialog template.
    vorlane::plugin::RegisterEmbeddedResources();
    SetThemeMode(kThemeModeLight);
    ASSERT_TRUE(host.Open(600, 400));
  }
  void TearDown() override {
    vorlane::win::DestroyAllWindows();
    SetThemeMode(kThemeModeLight);
  }
  void Open(CDialog& page) {
    ASSERT_TRUE(page.Create(kTemplate, &host));
    // The fixed 500 by 300 size keeps the point (495, 5), which the pixel checks read, inside the
    // page near its right edge.
    page.MoveWindow(0, 0, 500, 300, TRUE);
    page.ShowWindow(SW_SHOW);
  }
  // Sends the kind's message from the page's first edit on a DC set to
  // known values, and reads back what the answer left on it.
  static Answer Ask(CWnd& page, UINT kind) {
    const HDC dc = ::GetDC(page.m_hWnd);
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, RGB(9, 9, 9));
    ::SetTextColor(dc, RGB(8, 8, 8));
    // The control colour messages follow one another in the order of the CTLCOLOR kinds, so adding
    // the kind gives the message: CTLCOLOR_EDIT is 1 and yields WM_CTLCOLOREDIT.
    const auto brush =
        reinterpret_cast<HBRUSH>(::SendMessageW(page.m_hWnd, WM_CTLCOLORMSGBOX + kind, reinterpret_cast<WPARAM>(dc),
                                                reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, kEdits[0]))));
    // Read while the DC is still held, since its state cannot be relied on after the release.
    const Answer answer{brush, ::GetBkMode(dc), ::GetBkColor(dc), ::GetTextColor(dc)};
    ::ReleaseDC(page.m_hWnd, dc);
    return answer;
  }
  CHostWindow host;
};

// A plain dialog from the same template is asked the same questions, and its answers are the
// expected ones wherever a rule leaves something alone.
TEST_F(ThemedPageTest, AnswersEachControlKindByItsRule) {
  CProbePage page(kStyle);
  CDialog plain(kTemplate, &host);
  Open(page);
  Open(plain);
  SetThemeMode(kThemeModeDark);
  // Forced, so that the brushes exist and are dark before the first question, without waiting for
  // a poll.
  page.ApplyTheme(true);
  const PageThemeBrushes& theme = page.Theme();
  ASSERT_EQ(theme.Background(), GetThemeControlPalette()[kThemeWindowBackground]);
  for (UINT kind = 0; kind < static_cast<UINT>(kControlColourKindCount); ++kind) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    // The rule table is indexed by the control kind itself, so the order of its entries matters.
    const Rule& rule = kRules.kinds[kind];
    const Answer got = Ask(page, kind);
    const Answer dialog = Ask(plain, kind);
    const HBRUSH brush = rule.brush == Rule::kField        ? theme.FieldBrush()
                         : rule.brush == Rule::kBackground ? theme.BackgroundBrush()
                                                           : dialog.brush;
    EXPECT_EQ(got.brush, brush);
    // Zero in a rule means the mode is left alone. It cannot be mistaken for a real mode, as
    // TRANSPARENT is 1 and OPAQUE is 2.
    EXPECT_EQ(got.bkMode, rule.bkMode != 0 ? rule.bkMode : dialog.bkMode);
    const COLORREF bk = rule.bkColour == Rule::kField        ? theme.Field()
                        : rule.bkColour == Rule::kBackground ? theme.Background()
                                                             : dialog.bkColour;
    EXPECT_EQ(got.bkColour, bk);
    EXPECT_EQ(got.text, rule.text ? kPageText : dialog.text);
  }
}

TEST_F(ThemedPageTest, APageWithoutThemeAnswersAsItsDialogAndErasesAsIt) {
  CProbePage page(kUnthemedPage);
  CDialog plain(kTemplate, &host);
  Open(page);
  Open(plain);
  SetThemeMode(kThemeModeDark);
  // Even a forced update in dark mode must not change how a page without a theme answers.
  page.ApplyTheme(true);
  for (UINT kind = 0; kind < static_cast<UINT>(kControlColourKindCount); ++kind) {
    const Answer got = Ask(page, kind), dialog = Ask(plain, kind);
    EXPECT_EQ(got.brush, dialog.brush) << kind;
    EXPECT_EQ(got.bkColour, dialog.bkColour) << kind;
    EXPECT_EQ(got.text, dialog.text) << kind;
  }
  const POINT inside{495, 5};
  // Compared with the plain dialog at the same point, so no particular background colour is
  // assumed.
  EXPECT_EQ(vorlane::win::WindowPixel(page.m_hWnd, inside), vorlane::win::WindowPixel(plain.m_hWnd, inside));
}

TEST_F(ThemedPageTest, TakesTheThemeOncePerModeOnItsPollAndErasesInIt) {
  CProbePage page(kStyle);
  Open(page);
  page.ApplyTheme(true);
  page.StartThemePoll();
  // The forced update counts as one change, and starting the poll adds none.
  ASSERT_EQ(page.themeChanges, 1);
  const POINT inside{495, 5};
  // A COLORREF keeps red in its low byte while the window pixel has blue there, so the channels
  // are swapped and full alpha is added: RGB(1, 2, 3), stored as 0x00030201, becomes 0xFF010203.
  const auto argb = [](COLORREF c) {
    return 0xFF000000u | (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
  };
  EXPECT_EQ(vorlane::win::WindowPixel(page.m_hWnd, inside), argb(GetThemeControlPalette()[kThemeWindowBackground]));
  page.ApplyTheme(false);  // same mode: nothing to take
  EXPECT_EQ(page.themeChanges, 1);
  SetThemeMode(kThemeModeDark);
  // At 299 ms the 300 ms poll is not yet due, so the page still shows the old mode. The single
  // millisecond that follows makes it due.
  Advance(kPollMs - 1);
  EXPECT_EQ(page.themeChanges, 1);
  EXPECT_EQ(page.AppliedThemeMode(), kThemeModeLight);
  Advance(1);
  EXPECT_EQ(page.themeChanges, 2);
  EXPECT_EQ(page.AppliedThemeMode(), kThemeModeDark);
  EXPECT_EQ(vorlane::win::WindowPixel(page.m_hWnd, inside), argb(GetThemeControlPalette()[kThemeWindowBackground]));
  Advance(kPollMs * 3);  // the mode stays: polls take nothing
  EXPECT_EQ(page.themeChanges, 2);
}

RECT ClientRect(CWnd& page, int id) {
  // A missing control is reported as a failure together with its id.
  CRect r;
  EXPECT_NE(ControlPlace(page, id, r), nullptr) << id;
  return RECT{r.left, r.top, r.right, r.bottom};
}

TEST_F(ThemedPageTest, SliderRowsKeepTopsAndHeightsAndEndAtTheRightMargin) {
  CProbePage page(kUnthemedPage);
  Open(page);
  constexpr int kMargin = 12;
  std::vector<RECT> before;
  for (int i = 0; i < 3; ++i) {
    before.push_back(ClientRect(page, kEdits[i]));
    before.push_back(ClientRect(page, kSliders[i]));
  }
  const RECT nameBefore = ClientRect(page, kName);
  // Each width is laid out over the result of the last, yet compared with the first rectangles, so
  // any drift in tops, heights or edit widths would show. Width 40 is there to reach the clamps.
  for (const int width : {700, 300, 40}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    StretchToRightMargin(page, kName, width, kMargin);
    const RECT name = ClientRect(page, kName);
    EXPECT_EQ(name.left, nameBefore.left);
    EXPECT_EQ(name.top, nameBefore.top);
    EXPECT_EQ(name.bottom - name.top, nameBefore.bottom - nameBefore.top);
    // At width 40 the right end would be 28. A control that starts further right shrinks to zero
    // width instead of getting a negative one.
    EXPECT_EQ(name.right, std::max<LONG>(name.left, width - kMargin));
    for (int i = 0; i < 3; ++i) {
      LayoutSliderRow(page, kSliders[i], kEdits[i], width, kMargin);
      const RECT edit = ClientRect(page, kEdits[i]), slider = ClientRect(page, kSliders[i]);
      // The rectangles were stored in pairs, edit at 2 * i and slider at 2 * i + 1.
      const RECT& editBefore = before[2 * i];
      const RECT& sliderBefore = before[2 * i + 1];
      const LONG editWidth = editBefore.right - editBefore.left;
      EXPECT_EQ(edit.right - edit.left, editWidth);
      // The edit moves without changing its width. At width 40 an edit wider than 28 would start
      // left of the page, so it stops at 0.
      EXPECT_EQ(edit.left, std::max<LONG>(0, width - kMargin - editWidth));
      EXPECT_EQ(edit.top, editBefore.top);
      EXPECT_EQ(edit.bottom, editBefore.bottom);
      EXPECT_EQ(slider.left, sliderBefore.left);
      EXPECT_EQ(slider.top, sliderBefore.top);
      EXPECT_EQ(slider.bottom, sliderBefore.bottom);
      // The slider runs to the right edge of the edit, not to its left edge, and never ends before
      // its own start.
      EXPECT_EQ(slider.right, std::max(slider.left, edit.right));
    }
  }
  // A row without its field is left alone.
  const RECT slider = ClientRect(page, kSliders[0]);
  // No control has id 9999. The width of 900 differs from the last one used, so a layout that went
  // ahead would move the slider's right edge.
  LayoutSliderRow(page, kSliders[0], 9999, 900, kMargin);
  const RECT after = ClientRect(page, kSliders[0]);
  EXPECT_EQ(after.right, slider.right);
}

TEST(FlatTrackbarTest, ChannelFillsToTheThumbCentreAndTheThumbIsRound) {
  const HDC screen = ::GetDC(nullptr);
  const HDC dc = ::CreateCompatibleDC(screen);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 100, 20);
  const HGDIOBJ old = ::SelectObject(dc, bitmap);
  constexpr COLORREF kPaper = RGB(255, 255, 255), kChannel = RGB(10, 10, 10), kFill = RGB(0, 0, 200);
  const RECT all{0, 0, 100, 20};
  const HBRUSH paper = ::CreateSolidBrush(kPaper);
  ::FillRect(dc, &all, paper);
  // Leaves ten pixels of paper on each side, so drawing outside the part shows at x 9 and x 90.
  // The right edge is exclusive, which makes 89 the last channel column.
  const RECT part{10, 0, 90, 20};
  const RECT thumb{36, 2, 44, 18};  // centre 40
  DrawFlatTrackbarChannel(dc, part, kChannel, &thumb, kFill);
  // The channel is two pixels high, rows 9 and 10 in the middle of the 20 pixel part, so rows 8
  // and 11 stay paper. The fill covers columns 10 to 39 and the plain channel starts at the thumb
  // centre, 40.
  EXPECT_EQ(::GetPixel(dc, 10, 9), kFill);
  EXPECT_EQ(::GetPixel(dc, 39, 10), kFill);
  EXPECT_EQ(::GetPixel(dc, 40, 9), kChannel);
  EXPECT_EQ(::GetPixel(dc, 89, 10), kChannel);
  EXPECT_EQ(::GetPixel(dc, 50, 8), kPaper);
  EXPECT_EQ(::GetPixel(dc, 50, 11), kPaper);
  EXPECT_EQ(::GetPixel(dc, 9, 9), kPaper);
  EXPECT_EQ(::GetPixel(dc, 90, 9), kPaper);
  ::FillRect(dc, &all, paper);
  DrawFlatTrackbarChannel(dc, part, kChannel, nullptr, kFill);  // not hot: no fill
  EXPECT_EQ(::GetPixel(dc, 10, 9), kChannel);

  ::FillRect(dc, &all, paper);
  DrawFlatTrackbarThumb(dc, thumb, kFill);  // radius 3 round (40, 10)
  // The round covers columns 37 to 43, three on each side of the centre. The corner (37, 7) is
  // three off both ways, about 4.2 from the centre, and so lies outside the radius.
  EXPECT_EQ(::GetPixel(dc, 40, 10), kFill);
  EXPECT_EQ(::GetPixel(dc, 37, 10), kFill);
  EXPECT_EQ(::GetPixel(dc, 43, 10), kFill);
  EXPECT_EQ(::GetPixel(dc, 40, 13), kFill);
  EXPECT_EQ(::GetPixel(dc, 36, 10), kPaper);
  EXPECT_EQ(::GetPixel(dc, 37, 7), kPaper);  // a corner of the square stays out
  ::SelectObject(dc, old);
  ::DeleteObject(paper);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
}

}  // namespace
