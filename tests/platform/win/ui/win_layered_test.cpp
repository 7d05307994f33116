// Layered windows: the picture UpdateLayeredWindow gives them, and how mouse
// input passes through their transparent parts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/win_test_support.h"
#include "win_gdiplus.h"
#include "win_ui.h"

namespace {

// Gives layered popups a picture with per-pixel alpha through UpdateLayeredWindow, then checks the
// pixels shown, the scaling by a constant alpha and which window a click reaches. All the windows
// share ClickProc, which records presses in g_clicked and paints solid green, so a green pixel
// means a window's own painting is on screen. SetUp clears windows, input state and g_clicked
// before it creates the window below. A test then makes a 1 x 1 popup with Popup and hands it a
// Picture through Update, which also places and sizes it.
std::vector<HWND> g_clicked;  // windows that got WM_LBUTTONDOWN, in order

LRESULT CALLBACK ClickProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The press is recorded but not swallowed: it still goes on to DefWindowProcW.
  if (message == WM_LBUTTONDOWN) g_clicked.push_back(hwnd);
  if (message == WM_PAINT) {  // paints green, which a layered picture must hide
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, green);
    DeleteObject(green);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A top-down 32-bit section of w x h in a memory DC; the left half opaque red,
// the right half clear but for a column of half-transparent blue at x = w - 1.
struct Picture {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Picture(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the section top-down, so its first row in memory is the top one, as
    // the positive stride given to GDI+ below expects.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(bitmap, nullptr);
    EXPECT_NE(bits, nullptr);
    // The DC's first bitmap is kept because the destructor has to put it back before it can delete
    // this one.
    old = SelectObject(dc, bitmap);
    // GDI+ draws straight into the section's memory, with no copy, so the fills are what the DC
    // later hands over. PARGB stores premultiplied colour: blue 255 at alpha 128 is stored as blue
    // 128.
    Gdiplus::Bitmap over(w, h, 4 * w, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
    Gdiplus::Graphics g(&over);
    g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
    g.FillRectangle(&red, 0, 0, w / 2, h);
    Gdiplus::SolidBrush blue(Gdiplus::Color(128, 0, 0, 255));
    // With w = 40, red covers x = 0 to 19 and blue only x = 39; columns 20 to 38 are never drawn
    // and stay at alpha 0.
    g.FillRectangle(&blue, w - 1, 0, 1, h);
  }
  ~Picture() {
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

class LayeredWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ClickProc;
    wc.lpszClassName = L"VorlaneLayeredTest";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    g_clicked.clear();
    below = CreateWindowExW(0, L"VorlaneLayeredTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
  }
  void TearDown() override { vorlane::win::DestroyAllWindows(); }

  // The popup is owned by the window below and so stays above it, which the click tests rely on.
  HWND Popup(DWORD exStyle) {
    return CreateWindowExW(WS_EX_LAYERED | exStyle, L"VorlaneLayeredTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1,
                           below, nullptr, nullptr, nullptr);
  }
  static BOOL Update(HWND popup, Picture& picture, POINT pos, SIZE size, BYTE constant) {
    // AC_SRC_ALPHA makes the picture's own alpha count; the constant then multiplies it, and 255
    // leaves it as it is.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, constant, AC_SRC_ALPHA};
    POINT origin{0, 0};
    // The size sets both the new window size and the area read from the picture, starting at its
    // top left corner, so it must fit inside the picture.
    return UpdateLayeredWindow(popup, nullptr, &pos, &size, picture.dc, &origin, 0, &blend, ULW_ALPHA);
  }

  HWND below = nullptr;
};

TEST_F(LayeredWindowTest, ShowsThePremultipliedPictureItWasGivenNotWhatItPaints) {
  HWND popup = Popup(WS_EX_NOACTIVATE);
  Picture picture(40, 20);
  ASSERT_TRUE(Update(popup, picture, POINT{100, 50}, SIZE{40, 20}, 255));
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 20);
  InvalidateRect(popup, nullptr, TRUE);  // its WM_PAINT paints green: not shown
  EXPECT_EQ(vorlane::win::WindowPixel(popup, POINT{3, 3}), 0xFFFF0000u);
  EXPECT_EQ(vorlane::win::WindowPixel(popup, POINT{30, 3}) >> 24, 0u);
  // The pixel reads back as straight colour: the stored blue of 128 at alpha 128 comes out as 255.
  const std::uint32_t blue = vorlane::win::WindowPixel(popup, POINT{39, 3});
  EXPECT_NEAR(static_cast<int>(blue >> 24), 128, 1);
  EXPECT_EQ(blue & 0xFFFFFFu, 0x0000FFu);
  // The window under it keeps its own picture.
  EXPECT_EQ(vorlane::win::WindowPixel(below, POINT{110, 55}), 0xFF00FF00u);
}

TEST_F(LayeredWindowTest, ConstantAlphaScalesEveryPixel) {
  HWND popup = Popup(0);
  Picture picture(40, 20);
  ASSERT_TRUE(Update(popup, picture, POINT{0, 0}, SIZE{40, 20}, 102));
  EXPECT_NEAR(static_cast<int>(vorlane::win::WindowPixel(popup, POINT{3, 3}) >> 24), 102, 1);
  // Both alphas multiply: 128 * 102 / 255 is about 51, while the opaque red above gives 102.
  EXPECT_NEAR(static_cast<int>(vorlane::win::WindowPixel(popup, POINT{39, 3}) >> 24), 51, 1);
}

TEST_F(LayeredWindowTest, MouseInputPassesThroughClearPixelsAndTransparentWindows) {
  HWND popup = Popup(WS_EX_NOACTIVATE);
  Picture picture(40, 20);
  ASSERT_TRUE(Update(popup, picture, POINT{100, 50}, SIZE{40, 20}, 255));
  // The popup starts at (100, 50), so this click is its pixel (5, 5), and the next one is (25, 5),
  // between the red half and the blue column.
  vorlane::win::MouseClick(POINT{105, 55});  // opaque red
  vorlane::win::MouseClick(POINT{125, 55});  // clear
  HWND overlay = Popup(WS_EX_TRANSPARENT | WS_EX_NOACTIVATE);
  ASSERT_TRUE(Update(overlay, picture, POINT{0, 0}, SIZE{40, 20}, 255));
  vorlane::win::MouseClick(POINT{5, 5});  // opaque, but the overlay is click-through
  EXPECT_EQ(g_clicked, (std::vector<HWND>{popup, below, below}));
  // WS_EX_NOACTIVATE keeps the popup from becoming active although it took the first click.
  EXPECT_NE(GetActiveWindow(), popup);
}

TEST_F(LayeredWindowTest, RefusesWindowsThatAreNotLayeredAndPicturesTooSmall) {
  HWND plain = CreateWindowExW(0, L"VorlaneLayeredTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  Picture picture(40, 20);
  EXPECT_FALSE(Update(plain, picture, POINT{0, 0}, SIZE{40, 20}, 255));
  HWND popup = Popup(0);
  // One column wider than the 40-pixel picture is enough for a refusal.
  EXPECT_FALSE(Update(popup, picture, POINT{0, 0}, SIZE{41, 20}, 255));
  // A bottom-up section is not one the stand-in gives.
  BITMAPINFO info{};
  // The positive height of 4 is what makes this section bottom-up.
  info.bmiHeader = BITMAPINFOHEADER{static_cast<DWORD>(sizeof(BITMAPINFOHEADER)), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // Starting from a non-null value shows that the failing call itself clears the pointer.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

}  // namespace
