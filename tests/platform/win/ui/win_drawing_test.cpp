// GDI and GDI+ drawing into memory bitmaps, images from resources, menus and
// message boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/win_test_support.h"
#include "win_ui.h"
#include "win_gdiplus.h"

namespace {

// A memory DC with a white w x h bitmap selected.
class Canvas {
 public:
  // Members are built in declaration order, so the DC exists before the bitmap. SelectObject hands
  // back the bitmap that was in the DC, and m_old keeps it for the destructor.
  Canvas(int w, int h) : m_dc(CreateCompatibleDC(nullptr)), m_bitmap(CreateCompatibleBitmap(nullptr, w, h)) {
    m_old = SelectObject(m_dc, m_bitmap);
    RECT all{0, 0, w, h};
    // Row shows white as '.', so the bitmap has to start white for untouched pixels to read as
    // dots.
    FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    // The old bitmap goes back first: a bitmap still selected into a DC cannot be deleted.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  // A copy would own the same DC and bitmap, and both destructors would delete them.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return m_dc; }
  HBITMAP bitmap() const { return m_bitmap; }
  // One character per pixel of a row: '#' where it is `ink`, '.' where white, '?' otherwise.
  std::string Row(int y, int x0, int x1, COLORREF ink) const {
    std::string s;
    // x1 is left out, so Row(1, 0, 8, kRed) gives eight characters, for columns 0 to 7.
    for (int x = x0; x < x1; ++x) {
      const COLORREF c = GetPixel(m_dc, x, y);
      // A pixel outside the bitmap reads as CLR_INVALID, so it shows as '?' and not as white.
      s += c == ink ? '#' : c == RGB(255, 255, 255) ? '.' : '?';
    }
    return s;
  }

 private:
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

constexpr COLORREF kRed = RGB(255, 0, 0);

TEST(GdiTest, ShapesCoverThePixelsGdiCovers) {
  Canvas c(12, 8);
  const HBRUSH red = CreateSolidBrush(kRed);
  const RECT r{2, 1, 6, 3};
  // The right and bottom edges stay outside: {2, 1, 6, 3} covers columns 2 to 5 and rows 1 to 2.
  FillRect(c.dc(), &r, red);
  EXPECT_EQ(c.Row(0, 0, 8, kRed), "........");
  EXPECT_EQ(c.Row(1, 0, 8, kRed), "..####..");
  EXPECT_EQ(c.Row(2, 0, 8, kRed), "..####..");
  EXPECT_EQ(c.Row(3, 0, 8, kRed), "........");

  // A line leaves out its last pixel.
  const HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  SelectObject(c.dc(), pen);
  // LineTo starts at the current position set here. From 1 to 7 it paints columns 1 to 6, six
  // pixels.
  MoveToEx(c.dc(), 1, 5, nullptr);
  LineTo(c.dc(), 7, 5);
  EXPECT_EQ(c.Row(5, 0, 9, kRed), ".######..");
  MoveToEx(c.dc(), 9, 1, nullptr);
  LineTo(c.dc(), 9, 4);
  // One column read at rows 0, 1, 3 and 4. The line from y = 1 to 4 covers rows 1 to 3, so the two
  // middle samples are red and the outer ones white.
  EXPECT_EQ(c.Row(0, 9, 10, kRed) + c.Row(1, 9, 10, kRed) + c.Row(3, 9, 10, kRed) + c.Row(4, 9, 10, kRed), ".##.");

  // A rectangle outlines with the pen and fills inside with the brush.
  Canvas d(8, 6);
  SelectObject(d.dc(), pen);
  SelectObject(d.dc(), GetStockObject(BLACK_BRUSH));
  // Right and bottom are left out here as well: the outline runs over columns 1 to 5 and rows 1 to
  // 4, which makes row 4 its lower edge.
  Rectangle(d.dc(), 1, 1, 6, 5);
  EXPECT_EQ(d.Row(1, 0, 7, kRed), ".#####.");
  // The black inside is neither ink nor white, hence the three '?'.
  EXPECT_EQ(d.Row(2, 0, 7, kRed), ".#???#.");
  EXPECT_EQ(d.Row(4, 0, 7, kRed), ".#####.");
  EXPECT_EQ(GetPixel(d.dc(), 3, 2), RGB(0, 0, 0));
  // The pen is selected into both DCs, so both must let go of it before it can be deleted.
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  SelectObject(d.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  DeleteObject(red);
}

TEST(GdiTest, ObjectsSelectedIntoADcCannotBeDeleted) {
  Canvas c(4, 4);
  const HBRUSH brush = CreateSolidBrush(kRed);
  const HGDIOBJ old = SelectObject(c.dc(), brush);
  // The refused delete must leave the brush whole, because the same handle is deleted with success
  // once the old brush is back in the DC.
  EXPECT_FALSE(DeleteObject(brush));
  SelectObject(c.dc(), old);
  EXPECT_TRUE(DeleteObject(brush));
  // The handle no longer names an object, so a second delete has to fail instead of touching
  // something else.
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(GetStockObject(WHITE_BRUSH)));
}

TEST(GdiTest, ViewportOriginClipAndBitBlt) {
  Canvas source(10, 10);
  Canvas target(10, 10);
  const HBRUSH red = CreateSolidBrush(kRed);
  // Draw in logical coordinates shifted by the viewport origin.
  SetViewportOrgEx(source.dc(), -2, -2, nullptr);
  // With the origin at -2, logical 4 to 6 lands on device 2 to 4, so the red square covers columns
  // and rows 2 and 3.
  const RECT r{4, 4, 6, 6};
  FillRect(source.dc(), &r, red);
  // GetPixel and BitBlt take logical coordinates too, so the origin must be zero again before the
  // picture is read or copied.
  SetViewportOrgEx(source.dc(), 0, 0, nullptr);
  EXPECT_EQ(source.Row(2, 0, 6, kRed), "..##..");
  // Clipped copy: only the clip box reaches the target.
  IntersectClipRect(target.dc(), 0, 0, 3, 10);
  // The call asks for all ten columns, but the clip keeps columns 0 to 2. Of the red columns 2 and
  // 3 only column 2 arrives.
  BitBlt(target.dc(), 0, 0, 10, 10, source.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(target.Row(2, 0, 6, kRed), "..#...");
  RECT box;
  EXPECT_EQ(GetClipBox(target.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 3);
  // SaveDC / RestoreDC bring the clip back.
  Canvas third(10, 10);
  const int saved = SaveDC(third.dc());
  ExcludeClipRect(third.dc(), 0, 0, 10, 5);
  // The fill covers rows 4 and 5, and the clip shuts out rows 0 to 4, so this pass can reach row 5
  // alone. Red in row 4 can only come from the second fill, after the clip has been restored.
  FillRect(third.dc(), &r, red);
  RestoreDC(third.dc(), saved);
  FillRect(third.dc(), &r, red);
  EXPECT_EQ(third.Row(4, 0, 7, kRed), "....##.");
  DeleteObject(red);
}

TEST(GdiTest, TextMeasuresAndDrawsWithInstalledFonts) {
  Canvas c(200, 40);
  // A negative height asks for a character height of 16, without the internal leading; a positive
  // one would mean the whole cell.
  const HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
  SelectObject(c.dc(), font);
  SIZE one{}, two{};
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), L"Play", 4, &one));
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), L"PlayPlay", 8, &two));
  EXPECT_GT(one.cx, 0);
  // Doubling the text must double the width exactly, so neither kerning between "y" and "P" nor
  // rounding per string may show.
  EXPECT_EQ(two.cx, 2 * one.cx);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc(), &tm);
  EXPECT_EQ(one.cy, tm.tmHeight);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  // DT_CALCRECT measures what DrawText would draw.
  RECT calc{0, 0, 0, 0};
  // The rectangle starts empty, so the right and bottom checked below come from the measured text
  // alone. Nothing is painted.
  DrawTextW(c.dc(), L"Play", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, one.cx);
  EXPECT_EQ(calc.bottom, tm.tmHeight);
  // Chinese text comes from the East Asian face: it has width and ink.
  SIZE cjk{};
  GetTextExtentPoint32W(c.dc(), L"\u65f6\u95f4\u8f74", 3, &cjk);
  // Twelve pixels for each of the three characters is only a lower bound, which leaves room for
  // different installed faces.
  EXPECT_GE(cjk.cx, 3 * 12);
  SetTextColor(c.dc(), kRed);
  // With a transparent background only the glyphs change pixels, so each pixel counted below is
  // ink.
  SetBkMode(c.dc(), TRANSPARENT);
  RECT box{0, 0, 200, 40};
  DrawTextW(c.dc(), L"\u65f6\u95f4\u8f74", -1, &box, DT_LEFT | DT_TOP | DT_SINGLELINE);
  // Anything that is not white counts, not just pure red, because smoothed glyph edges are blends
  // of both.
  int inked = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < cjk.cx; ++x)
      if (GetPixel(c.dc(), x, y) != RGB(255, 255, 255)) ++inked;
  EXPECT_GT(inked, 40);
  // An ellipsis cuts what does not fit.
  RECT narrow{0, 0, one.cx, 20};
  const std::wstring longText = L"PlayPlayPlay";
  std::vector<wchar_t> buffer(longText.begin(), longText.end());
  // The length is passed as -1, so DrawTextW looks for a terminating zero, which the copied range
  // does not include.
  buffer.push_back(0);
  // DT_CALCRECT overwrites its rectangle. The copy keeps narrow as the limit to compare with.
  RECT measure = narrow;
  DrawTextW(c.dc(), buffer.data(), -1, &measure, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(measure.right, narrow.right);
  // Canvas puts back only its bitmap, so the font must be swapped out here before it is deleted.
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  DeleteObject(font);
}

TEST(GdiTest, MulDivRoundsHalfAwayFromZero) {
  struct Row {
    int a, b, c, expected;
  };
  // 5 * 3 / 2 is 7.5 and gives 8, and -7.5 gives -8; 3.5 gives 4 and 1.5 gives 2. A zero divisor
  // and a result that does not fit in 32 bits both give -1.
  for (const Row& r : {Row{5, 3, 2, 8}, Row{-5, 3, 2, -8}, Row{7, 1, 2, 4}, Row{6, 1, 4, 2}, Row{9, 96, 72, 12},
                       Row{1, 1, 0, -1}, Row{0x7FFFFFFF, 2, 1, -1}})
    EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.expected) << r.a << "*" << r.b << "/" << r.c;
}

// ---- GDI+ and resources ----

// A 2x1 PNG: opaque red, then blue at half alpha.
const unsigned char kTwoPixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
    0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x42, 0x0d, 0x00, 0x0f, 0x7a, 0x03,
    0x7e, 0x77, 0xe9, 0x7f, 0x97, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The way the panels load an icon: resource bytes into movable global memory,
// a stream on it, a bitmap from the stream.
std::unique_ptr<Gdiplus::Bitmap> LoadFromResource(HMODULE module, int id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
  // A null result means that the resource is missing or empty, or that no stream could be made.
  // Bytes that do not decode still give a bitmap, so callers must check GetLastStatus as well.
  if (!found) return nullptr;
  const DWORD size = SizeofResource(module, found);
  const void* data = LockResource(LoadResource(module, found));
  if (!data || size == 0) return nullptr;
  // CreateStreamOnHGlobal needs a movable block, and such a block is a handle: GlobalLock turns it
  // into a pointer for the copy. The resource's own memory belongs to the module and cannot be
  // handed over.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // TRUE makes the created stream the owner of the block, which it frees with its last reference.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) return nullptr;
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(stream);
  // This drops only the local reference; the bitmap holds its own for as long as it needs the
  // stream.
  stream->Release();
  return bitmap;
}

TEST(GdiplusTest, PngResourceDecodesWithItsPixels) {
  const HMODULE self = GetModuleHandleW(nullptr);
  // The bytes are registered under the running module, where FindResourceW then finds them by type
  // and id.
  ASSERT_TRUE(vorlane::win::RegisterResource(self, RT_RCDATA, MAKEINTRESOURCEW(204), kTwoPixelPng, sizeof kTwoPixelPng));
  auto bitmap = LoadFromResource(self, 204);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(bitmap->GetWidth(), 2u);
  EXPECT_EQ(bitmap->GetHeight(), 1u);
  Gdiplus::Color a, b;
  bitmap->GetPixel(0, 0, &a);
  bitmap->GetPixel(1, 0, &b);
  // The value is laid out as ARGB. Alpha 0x80 leaves the blue at full 0xFF in the second pixel, so
  // the colours are not premultiplied.
  EXPECT_EQ(a.GetValue(), 0xFFFF0000u);
  EXPECT_EQ(b.GetValue(), 0x800000FFu);
  // The width is 2, so x = 2 is the first column outside.
  EXPECT_EQ(bitmap->GetPixel(2, 0, &a), Gdiplus::InvalidParameter);
  EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(205), RT_RCDATA), nullptr);
  // Type and id must both match: 204 exists, but not as a dialog.
  EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(204), RT_DIALOG), nullptr);
}

TEST(GdiplusTest, BytesThatDoNotDecodeGiveAFailedStatus) {
  std::vector<std::vector<unsigned char>> bad;
  bad.push_back({});                                                         // empty
  bad.push_back({'G', 'I', 'F', '8', '9', 'a', 0, 0});                       // another format
  bad.emplace_back(kTwoPixelPng, kTwoPixelPng + 40);                         // cut inside the data
  std::vector<unsigned char> huge(kTwoPixelPng, kTwoPixelPng + sizeof kTwoPixelPng);
  // Offset 16 comes after the 8-byte signature and the first chunk's length and type. It is the
  // top byte of the big-endian width, so 2 becomes 0x7F000002.
  huge[16] = 0x7F;  // width 2^31-ish: refused before decoding
  bad.push_back(huge);
  std::vector<unsigned char> corrupt(kTwoPixelPng, kTwoPixelPng + sizeof kTwoPixelPng);
  corrupt[45] ^= 0xFF;  // compressed data damaged
  bad.push_back(corrupt);
  for (size_t i = 0; i < bad.size(); ++i) {
    IStream* stream = SHCreateMemStream(bad[i].data(), static_cast<UINT>(bad[i].size()));
    ASSERT_NE(stream, nullptr);
    Gdiplus::Bitmap bitmap(stream);
    stream->Release();
    // The five kinds of bad input share one status, and the width stays 0 for callers that look
    // only at the size.
    EXPECT_EQ(bitmap.GetLastStatus(), Gdiplus::UnknownImageFormat) << "case " << i;
    EXPECT_EQ(bitmap.GetWidth(), 0u);
    // A Graphics on a failed bitmap must report the error itself and not draw.
    Gdiplus::Graphics g(&bitmap);
    EXPECT_EQ(g.GetLastStatus(), Gdiplus::InvalidParameter);
  }
}

TEST(GdiplusTest, DrawImageCentredOnATransparentCanvas) {
  IStream* stream = SHCreateMemStream(kTwoPixelPng, sizeof kTwoPixelPng);
  Gdiplus::Bitmap icon(stream);
  stream->Release();
  Gdiplus::Bitmap canvas(4, 3, PixelFormat32bppARGB);
  {
    // The inner block ends the Graphics before the canvas is read, so all its drawing is done by
    // then.
    Gdiplus::Graphics g(&canvas);
    // Over fully transparent pixels the half-transparent blue keeps its value; over an opaque
    // background it would be blended.
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    // A 2x1 icon in 4x3 is centred at (1, 1). It is drawn at its own size, so even bicubic
    // interpolation must give back the exact pixels.
    EXPECT_EQ(g.DrawImage(&icon, 1, 1, 2, 1), Gdiplus::Ok);
  }
  Gdiplus::Color c;
  canvas.GetPixel(1, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
  canvas.GetPixel(2, 1, &c);
  EXPECT_EQ(c.GetValue(), 0x800000FFu);
  canvas.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetA(), 0);
  EXPECT_EQ(Gdiplus::Bitmap(0, 5).GetLastStatus(), Gdiplus::InvalidParameter);
}

TEST(GdiplusTest, GraphicsOnADcDrawsIntoIt) {
  Canvas c(10, 10);
  {
    Gdiplus::Graphics g(c.dc());
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, 255, 0, 0));
    // GDI+ takes a width and height where GDI takes edges: from 2 with width 3 it covers columns 2
    // to 4.
    g.FillRectangle(&brush, 2, 2, 3, 3);
  }
  EXPECT_EQ(c.Row(3, 0, 7, kRed), "..###..");
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  EXPECT_NE(token, 0u);
  Gdiplus::GdiplusShutdown(token);
}

// ---- menus and message boxes ----

class AnswerTest : public testing::Test {
 protected:
  // Answers left in the queue by an earlier test would answer this test's first menu or box.
  void SetUp() override {
    vorlane::win::ClearUiAnswers();
    vorlane::win::SetUiEchoSink([this](const std::wstring& line) { echo.push_back(line); });
  }
  // The sink holds a pointer to this fixture, so it must be gone before the fixture is.
  void TearDown() override { vorlane::win::SetUiEchoSink(nullptr); }
  std::vector<std::wstring> echo;
};

TEST_F(AnswerTest, PopupMenuReturnsTheQueuedItem) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  // The '&' and the part after the tab are not in the echoed label, which is plain "Copy".
  AppendMenuW(menu, MF_STRING, 1, L"&Copy\tCtrl+C");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 2, L"Paste");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(sub, MF_STRING, 4, L"Align");
  // With MF_POPUP the id argument carries the submenu's handle, and from then on the parent menu
  // owns the submenu.
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More");
  struct Row {
    const wchar_t* answer;
    BOOL result;
    const wchar_t* echoed;
  };
  // An answer can be a label in another letter case, a label inside the submenu, or an id in
  // digits: "4" picks Align. The greyed Paste and an empty queue both return 0, and only the
  // echoed line tells them apart.
  for (const Row& row : {Row{L"copy", 1, L"Menu: Copy | Paste | More > -> Copy"},
                         Row{L"Align", 4, L"Menu: Copy | Paste | More > -> Align"},
                         Row{L"4", 4, L"Menu: Copy | Paste | More > -> Align"},
                         Row{L"Paste", 0, L"Menu: Copy | Paste | More > -> (no item \"Paste\")"},
                         Row{nullptr, 0, L"Menu: Copy | Paste | More > -> (dismissed)"}}) {
    echo.clear();
    if (row.answer) vorlane::win::QueueUiAnswer(row.answer);
    // TPM_RETURNCMD makes the call return the chosen id, so 0 stands for no choice.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, nullptr, nullptr), row.result);
    EXPECT_EQ(echo, std::vector<std::wstring>{row.echoed});
  }
  // Copy, Paste, the separator and More; Align belongs to the submenu and is not counted.
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  // Looking up by command id goes down into submenus, so asking the parent checks Align. The
  // return value is the state before the change.
  EXPECT_EQ(CheckMenuItem(menu, 4, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(sub, 0, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(sub));  // destroyed with its parent
}

TEST_F(AnswerTest, MessageBoxAnswersItsButtonsElseTheDefault) {
  struct Row {
    UINT type;
    const wchar_t* answer;
    int result;
  };
  // An answer that names no button of the box falls back to the default: "Yes" on OK/Cancel gives
  // IDOK. Such an answer must still be used up, since a "Yes" left at the front of the queue would
  // turn the later IDCANCEL into IDYES. "2" picks a button by its id.
  for (const Row& row : {Row{MB_YESNO, L"no", IDNO}, Row{MB_YESNO, nullptr, IDYES},
                         Row{MB_YESNO | MB_DEFBUTTON2, nullptr, IDNO}, Row{MB_OKCANCEL, L"Yes", IDOK},
                         Row{MB_OK, L"Cancel", IDOK}, Row{MB_YESNOCANCEL, L"2", IDCANCEL},
                         Row{MB_RETRYCANCEL | MB_ICONWARNING, L"retry", IDRETRY}}) {
    if (row.answer) vorlane::win::QueueUiAnswer(row.answer);
    EXPECT_EQ(MessageBoxW(nullptr, L"Delete keys?", L"Timeline", row.type), row.result)
        << std::hex << row.type << " " << (row.answer ? vorlane::win::ToUtf8(row.answer) : "-");
  }
  EXPECT_EQ(echo.front(), L"Message box \"Timeline\": Delete keys? -> No");
}

}  // namespace

TEST(GdiplusTest, ABitmapFromAFifoFailsWithoutWaiting) {
  vorlane::win::test::ScratchFolder folder;
  // It starts as Ok so that a lambda that never ran cannot pass for the expected failure.
  Gdiplus::Status status = Gdiplus::Ok;
  // Opening a FIFO for reading normally waits for a writer, and none is opened here, so the
  // constructor has to give up on the path without such a wait.
  EXPECT_TRUE(vorlane::win::test::ReturnsWithoutWaitingOnFifo(folder.Path() / "pipe.png", [&] {
    Gdiplus::Bitmap bitmap(folder.Wide("pipe.png").c_str());
    status = bitmap.GetLastStatus();
  }));
  EXPECT_EQ(status, Gdiplus::FileNotFound);
}
