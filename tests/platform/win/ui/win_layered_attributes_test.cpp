// Layered windows that paint themselves and show through a key colour and a
// constant alpha (SetLayeredWindowAttributes): a transparent overlay over
// its siblings, as a playhead line over track rows.
#include <gtest/gtest.h>

#include <vector>

#include "win_ui.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
std::vector<HWND> g_pressed;

// Fills the client area with the colour in GWLP_USERDATA; an overlay (user
// data kKey) draws a red line two pixels wide at x = 50.
LRESULT CALLBACK FillProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) g_pressed.push_back(hwnd);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const COLORREF colour = static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    HBRUSH fill = CreateSolidBrush(colour);
    FillRect(dc, &r, fill);
    DeleteObject(fill);
    if (colour == kKey) {
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      RECT line{50, 0, 52, r.bottom};
      FillRect(dc, &line, red);
      DeleteObject(red);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class LayeredAttributesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FillProc;
    wc.lpszClassName = L"VorlaneLayeredFill";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    g_pressed.clear();
    panel = Make(0, WS_POPUP | WS_VISIBLE, nullptr, 200, 200, 200, 100, RGB(255, 255, 255));
    rows = Make(0, WS_CHILD | WS_VISIBLE, panel, 0, 0, 200, 100, RGB(0, 0, 255));
    overlay = Make(WS_EX_LAYERED, WS_CHILD | WS_VISIBLE, panel, 0, 0, 200, 100, kKey);
    SetWindowPos(overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // above the rows
  }
  void TearDown() override { vorlane::win::DestroyAllWindows(); }
  static HWND Make(DWORD exStyle, DWORD style, HWND parent, int x, int y, int w, int h, COLORREF colour) {
    HWND hwnd = CreateWindowExW(exStyle, L"VorlaneLayeredFill", L"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
  }
  std::uint32_t Pixel(int x, int y) const { return vorlane::win::WindowPixel(panel, POINT{x, y}); }
  HWND panel = nullptr, rows = nullptr, overlay = nullptr;
};

TEST_F(LayeredAttributesTest, TheKeyColourShowsTheSiblingsBelowAndLetsTheirClicksThrough) {
  // Without attributes the overlay hides the rows.
  EXPECT_EQ(Pixel(10, 10), 0xFFFF00FFu);
  ASSERT_TRUE(SetLayeredWindowAttributes(overlay, kKey, 0, LWA_COLORKEY));
  EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);  // the rows show through
  EXPECT_EQ(Pixel(50, 10), 0xFFFF0000u);  // the line stays
  EXPECT_EQ(Pixel(52, 10), 0xFF0000FFu);
  vorlane::win::MouseClick(POINT{210, 210});
  vorlane::win::MouseClick(POINT{251, 210});
  EXPECT_EQ(g_pressed, (std::vector<HWND>{rows, overlay}));
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(overlay, &key, &alpha, &flags));
  EXPECT_EQ(key, kKey);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
}

TEST_F(LayeredAttributesTest, ConstantAlphaBlendsTheWindowOverWhatIsBelow) {
  ASSERT_TRUE(SetLayeredWindowAttributes(overlay, kKey, 128, LWA_COLORKEY | LWA_ALPHA));
  const std::uint32_t line = Pixel(50, 10);  // half red over blue
  EXPECT_EQ(line >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((line >> 16) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(line & 0xFF), 127, 2);
  EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);
  // Fully transparent: input passes everywhere.
  ASSERT_TRUE(SetLayeredWindowAttributes(overlay, 0, 0, LWA_ALPHA));
  EXPECT_EQ(Pixel(50, 10), 0xFF0000FFu);
  vorlane::win::MouseClick(POINT{251, 210});
  EXPECT_EQ(g_pressed, (std::vector<HWND>{rows}));
}

TEST_F(LayeredAttributesTest, TheKeyAppliesToTheLayeredWindowsChildrenToo) {
  const HWND marker = Make(0, WS_CHILD | WS_VISIBLE, overlay, 100, 0, 20, 20, kKey);  // key colour with a line at 50: off it
  Make(0, WS_CHILD | WS_VISIBLE, overlay, 150, 0, 20, 20, RGB(0, 255, 0));
  ASSERT_TRUE(SetLayeredWindowAttributes(overlay, kKey, 0, LWA_COLORKEY));
  EXPECT_EQ(Pixel(105, 5), 0xFF0000FFu);
  EXPECT_EQ(Pixel(155, 5), 0xFF00FF00u);
  // A child lying over a point takes the input there, even in the key colour.
  vorlane::win::MouseClick(POINT{305, 205});
  EXPECT_EQ(g_pressed, (std::vector<HWND>{marker}));
}

TEST_F(LayeredAttributesTest, OnlyLayeredWindowsTakeAttributesAndClearingTheStyleForgetsThem) {
  EXPECT_FALSE(SetLayeredWindowAttributes(rows, kKey, 0, LWA_COLORKEY));
  EXPECT_FALSE(GetLayeredWindowAttributes(overlay, nullptr, nullptr, nullptr));  // not called yet
  ASSERT_TRUE(SetLayeredWindowAttributes(overlay, kKey, 0, LWA_COLORKEY));
  // The window now paints itself: a picture of its own is refused.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 200, 100);
  HGDIOBJ old = SelectObject(memory, bitmap);
  POINT origin{0, 0};
  SIZE size{200, 100};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, 0};
  EXPECT_FALSE(UpdateLayeredWindow(overlay, nullptr, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA));
  const LONG_PTR ex = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
  SetWindowLongPtrW(overlay, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
  EXPECT_EQ(Pixel(10, 10), 0xFFFF00FFu);
  SetWindowLongPtrW(overlay, GWL_EXSTYLE, ex);
  EXPECT_FALSE(GetLayeredWindowAttributes(overlay, nullptr, nullptr, nullptr));
  EXPECT_EQ(Pixel(10, 10), 0xFFFF00FFu);
  EXPECT_TRUE(UpdateLayeredWindow(overlay, nullptr, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

}  // namespace
