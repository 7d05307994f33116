#include "keyframe_ui/LayeredPopup.h"

namespace vorlane::commands::ui {
// GDI+ started once per process (shut down at exit when it started).
bool EnsureGdiplus() {
  static const struct Started {
    ULONG_PTR token = 0;
    bool ok = false;
    Started() {
      Gdiplus::GdiplusStartupInput input;
      ok = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }
    ~Started() {
      if (ok) Gdiplus::GdiplusShutdown(token);
    }
  } started;
  return started.ok;
}

// The first of the popups' font families that GDI+ can make, at `pixels`.
std::unique_ptr<Gdiplus::Font> PopupFont(float pixels) {
  for (const wchar_t* family : {L"Microsoft YaHei UI", L"Microsoft YaHei", L"Arial"}) {
    auto font = std::make_unique<Gdiplus::Font>(family, pixels, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    if (font->GetLastStatus() == Gdiplus::Ok) return font;
  }
  return nullptr;
}

// Gives a layered window the picture `draw` paints on a transparent w x h
// canvas (premultiplied ARGB), at the window's current place.
bool RenderLayeredPicture(HWND hwnd, Gdiplus::CompositingMode mode,
                          const std::function<void(Gdiplus::Graphics&, const Gdiplus::RectF&)>& draw) {
  RECT client{}, window{};
  ::GetClientRect(hwnd, &client);
  ::GetWindowRect(hwnd, &window);
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = ::GetDC(nullptr);
  HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  bool ok = false;
  if (dib && bits) {
    const HGDIOBJ old = SelectObject(memory, dib);
    {
      Gdiplus::Bitmap canvas(w, h, 4 * w, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
      Gdiplus::Graphics g(&canvas);
      g.Clear(Gdiplus::Color(0, 0, 0, 0));
      g.SetCompositingMode(mode);
      g.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
      draw(g, Gdiplus::RectF(0, 0, static_cast<float>(w), static_cast<float>(h)));
    }
    POINT position{window.left, window.top}, source{0, 0};
    SIZE size{w, h};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ok = UpdateLayeredWindow(hwnd, screen, &position, &size, memory, &source, 0, &blend, ULW_ALPHA) != FALSE;
    SelectObject(memory, old);
  }
  if (dib) DeleteObject(dib);
  if (memory) DeleteDC(memory);
  if (screen) ::ReleaseDC(nullptr, screen);
  return ok;
}

// The view's client rectangle (its own coordinates); empty without a window.
RECT ViewClientRect(HWND view) {
  RECT r{};
  if (view) ::GetClientRect(view, &r);
  return r;
}

// The popups' owner: the view's root window when that is another window, else the view.
HWND PopupOwner(HWND view) {
  const HWND root = ::GetAncestor(view, GA_ROOT);
  return root && root != view ? root : view;
}
}  // namespace vorlane::commands::ui
