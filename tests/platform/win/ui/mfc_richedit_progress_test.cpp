// CRichEditCtrl keeps its text as styled runs and paints them in their
// colours; CProgressCtrl keeps its position in range and runs a marquee.
#include <gtest/gtest.h>

#include <vector>

#include "afxwin.h"

namespace {

// Checks CRichEditCtrl and CProgressCtrl as children of a plain host window, by the state they
// report and by the pixels they paint. The rich edit tests set a format, insert text, then read
// the runs back with GetRichEditRuns and look for the colours in a composed picture. The wrapping
// test measures how many pixel rows the text covers, and the progress test moves the host clock by
// hand to see the marquee move. Each test creates its own controls, and the fixture destroys all
// windows before and after.
class RichEditProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    vorlane::win::DestroyAllWindows();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
  }
  void TearDown() override { vorlane::win::DestroyAllWindows(); }
  CWnd host;
};

// The mask names bold even when it is false, so the format actively turns bold off instead of
// leaving the previous setting in place.
CHARFORMAT2W Colour(COLORREF c, bool bold = false) {
  CHARFORMAT2W f;
  f.dwMask = CFM_COLOR | CFM_BOLD;
  f.crTextColor = c;
  f.dwEffects = bold ? CFE_BOLD : 0;
  return f;
}

TEST_F(RichEditProgressTest, RichEditKeepsStyledRunsAndPaintsThem) {
  CRichEditCtrl chat;
  ASSERT_TRUE(AfxInitRichEdit2());
  ASSERT_TRUE(chat.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect(0, 0, 300, 120), &host, 46007));
  CHARFORMAT2W red = Colour(RGB(200, 0, 0), true), blue = Colour(RGB(0, 0, 220));
  PARAFORMAT2 right;
  right.dwMask = PFM_ALIGNMENT;
  right.wAlignment = PFA_RIGHT;
  chat.SetSel(-1, -1);
  // With nothing selected, the format applies to the text inserted next, so it must be set before
  // ReplaceSel.
  chat.SetSelectionCharFormat(red);
  chat.ReplaceSel(L"You\n");
  chat.SetSelectionCharFormat(blue);
  // The newline has already closed the first paragraph, so right alignment reaches only the second
  // and the first run stays left-aligned.
  chat.SetParaFormat(right);
  chat.ReplaceSel(L"MMMMMMMM");
  chat.ReplaceSel(L"MM");  // same format: one run

  const std::vector<RichEditRun> runs = GetRichEditRuns(chat.m_hWnd);
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ(L"You\n", runs[0].text);
  EXPECT_EQ(RGB(200, 0, 0), runs[0].color);
  EXPECT_TRUE(runs[0].bold);
  EXPECT_EQ(PFA_LEFT, runs[0].alignment);
  EXPECT_EQ(L"MMMMMMMMMM", runs[1].text);
  EXPECT_EQ(PFA_RIGHT, runs[1].alignment);
  EXPECT_FALSE(runs[1].autoColor);
  // Four characters for the first line, its newline counted as one, plus ten for the second.
  EXPECT_EQ(14, chat.GetTextLength());

  // The right-aligned line ends at the right edge in blue; nothing blue on its left.
  // Text is anti-aliased: a pixel counts as red or blue when that channel dominates.
  const vorlane::win::WindowPicture picture = vorlane::win::ComposeWindowPicture(chat.m_hWnd);
  // Channel 0 is red, 1 green and 2 blue; the other two are found modulo 3. RGB(0, 0, 220) passes
  // for channel 2, while white fails because its other channels are also high.
  const auto tint = [&](int x, int y, int channel) {
    const std::uint32_t p = picture.Pixel(POINT{x, y});
    const int c[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    return c[channel] > 120 && c[(channel + 1) % 3] < 90 && c[(channel + 2) % 3] < 90;
  };
  const auto blueAt = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (tint(x, y, 2)) return true;
    return false;
  };
  // Zero doubles as "not found yet", so the scan stops at the first row below the top one that has
  // a red pixel.
  int line = 0;
  for (int y = 0; y < 60 && !line; ++y)
    for (int x = 0; x < 60 && !line; ++x)
      if (tint(x, y, 0)) line = y;
  ASSERT_GT(line, 0) << "the first line shows in red";
  // The search starts 8 rows below the top of the red text to reach the second line, and covers
  // only the right-hand 100 pixels.
  EXPECT_TRUE(blueAt(200, 300, line + 8, line + 40));
  EXPECT_FALSE(blueAt(0, 100, 0, 120));

  chat.SetWindowText(L"fresh");
  ASSERT_EQ(1u, GetRichEditRuns(chat.m_hWnd).size());
  EXPECT_EQ(L"fresh", GetRichEditRuns(chat.m_hWnd)[0].text);
}

TEST_F(RichEditProgressTest, BackgroundColourAndIndentsHoldUntilChangedAndPaint) {
  CRichEditCtrl chat;
  ASSERT_TRUE(chat.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 300, 120), &host, 46007));
  CHARFORMAT2W bubble;
  bubble.dwMask = CFM_COLOR | CFM_BACKCOLOR;
  bubble.crTextColor = RGB(42, 106, 220);
  bubble.crBackColor = RGB(0, 200, 0);
  PARAFORMAT2 indented;
  indented.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT;
  // Indents are in twips, 15 to a pixel at 96 dpi: 1200 / 15 = 80, and the right indent of 240 is
  // 16 pixels.
  indented.dxStartIndent = 1200;  // 80 px
  indented.dxRightIndent = 240;
  chat.SetParaFormat(indented);
  chat.SetSelectionCharFormat(bubble);
  chat.ReplaceSel(L" MMMM \r\n");
  CHARFORMAT2W colourOnly;
  // The mask leaves out CFM_BACKCOLOR, so the current background is not touched.
  colourOnly.dwMask = CFM_COLOR;
  chat.SetSelectionCharFormat(colourOnly);
  chat.ReplaceSel(L"kept\r\n");  // the background carries on, as on Windows
  CHARFORMAT2W automatic;
  automatic.dwMask = CFM_COLOR | CFM_BACKCOLOR;
  // With CFM_BACKCOLOR in the mask, this effect drops the explicit background and returns to the
  // automatic one.
  automatic.dwEffects = CFE_AUTOBACKCOLOR;
  chat.SetSelectionCharFormat(automatic);
  chat.ReplaceSel(L"plain");
  const std::vector<RichEditRun> runs = GetRichEditRuns(chat.m_hWnd);
  ASSERT_EQ(3u, runs.size());
  EXPECT_TRUE(runs[0].hasBackColor);
  EXPECT_TRUE(runs[1].hasBackColor);
  EXPECT_FALSE(runs[2].hasBackColor);
  // The paragraph format was set once, before any text, and each new paragraph inherits it.
  EXPECT_EQ(1200, runs[2].startIndent);
  // The green band starts at the start indent, not before.
  const auto green = [&](int x, int y) {
    const std::uint32_t p = vorlane::win::WindowPixel(chat.m_hWnd, POINT{x, y});
    // The band colour (0, 200, 0) passes, but the text colour (42, 106, 220) fails on both green
    // and blue, so glyph pixels do not count.
    return ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) < 60 && (p & 0xFF) < 60;
  };
  // Four pixels past the 80-pixel indent, where the line opens with a blank; x = 60 is 20 pixels
  // before the indent.
  EXPECT_TRUE(green(84, 6));
  EXPECT_FALSE(green(60, 6));
}

TEST_F(RichEditProgressTest, ProgressKeepsItsRangeAndRunsAMarqueeOnTheHostClock) {
  CProgressCtrl bar, plain;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH | PBS_MARQUEE, CRect(0, 0, 200, 14), &host, 46001));
  ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(0, 20, 200, 34), &host, 46099));
  bar.SetRange32(0, 100);
  bar.SetPos(150);
  EXPECT_EQ(100, bar.GetPos());
  // The PBS_MARQUEE style alone does not start the animation; SetMarquee has to switch it on.
  EXPECT_FALSE(IsProgressMarqueeRunning(bar.m_hWnd));
  bar.SetMarquee(TRUE, 30);
  plain.SetMarquee(TRUE, 30);
  EXPECT_TRUE(IsProgressMarqueeRunning(bar.m_hWnd));
  EXPECT_FALSE(IsProgressMarqueeRunning(plain.m_hWnd));  // without PBS_MARQUEE the position shows

  // The marquee block moves as the host clock advances.
  const auto blockLeft = [&] {
    // Forces a repaint, so the picture shows the block where the clock now puts it.
    bar.Invalidate();
    const vorlane::win::WindowPicture picture = vorlane::win::ComposeWindowPicture(bar.m_hWnd);
    // The rightmost pixel of the middle row serves as background, and the first pixel that differs
    // is the block's left edge. A row of one colour gives -1.
    for (int x = 0; x < 200; ++x)
      if ((picture.Pixel(POINT{x, 7}) & 0xFFFFFF) != (picture.Pixel(POINT{199, 7}) & 0xFFFFFF)) return x;
    return -1;
  };
  vorlane::win::HostClock::Advance(300);
  const int first = blockLeft();
  vorlane::win::HostClock::Advance(300);
  const int second = blockLeft();
  // Also fails if no block is seen either time, since both results would then be -1.
  EXPECT_NE(first, second);
  bar.SetMarquee(FALSE, 0);
  EXPECT_FALSE(IsProgressMarqueeRunning(bar.m_hWnd));
}


// A multiline rich edit without horizontal scrolling wraps a paragraph wider
// than itself at blanks, each line inside it, as Windows draws it; with
// ES_AUTOHSCROLL the paragraph stays one line.
TEST_F(RichEditProgressTest, AMultilineRichEditWrapsUnlessItScrollsSideways) {
  ASSERT_TRUE(AfxInitRichEdit2());
  const wchar_t* text = L"words that run on well past the right edge of a narrow chat box";
  for (const bool scrolls : {false, true}) {
    CRichEditCtrl chat;
    ASSERT_TRUE(chat.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | (scrolls ? ES_AUTOHSCROLL : 0),
                            CRect(0, 0, 120, 120), &host, 46007));
    chat.SetWindowText(text);
    RECT client;
    chat.GetClientRect(&client);
    int textWidth = 0, lineHeight = 0;
    {
      // CClientDC releases its device context in its destructor, so the block hands it back before
      // the window is composed.
      CClientDC dc(&chat);
      textWidth = static_cast<int>(dc.GetTextExtent(CString(text)).cx);
      lineHeight = static_cast<int>(dc.GetTextExtent(CString(L"Ag")).cy);
    }
    // Text that fitted on one line would look the same with and without wrapping.
    ASSERT_GT(textWidth, client.right);
    int firstRow = -1, lastRow = -1;
    const vorlane::win::WindowPicture picture = vorlane::win::ComposeWindowPicture(chat.m_hWnd);
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) {
        const std::uint32_t p = picture.Pixel(POINT{x, y});
        // Only pixels dark in all three channels count as text, which leaves out the faint edges
        // of anti-aliased glyphs.
        if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128) {
          if (firstRow < 0) firstRow = y;
          lastRow = y;
        }
      }
    ASSERT_GE(firstRow, 0) << scrolls;
    // Division rounded up gives the fewest lines the text can fill: a width of 300 in 120 gives
    // (300 + 119) / 120 = 3. Breaking at blanks can only add lines, so the wrapped case is checked
    // as a minimum.
    const int lines = (textWidth + client.right - 1) / client.right;
    if (scrolls)
      EXPECT_LT(lastRow - firstRow, lineHeight);
    else
      EXPECT_GE(lastRow - firstRow, (lines - 1) * lineHeight);
    chat.DestroyWindow();
  }
}

}  // namespace
