/*
 * Gives views their child windows and paints a view's picture into a GDI+ bitmap. A static
 * initialiser hands the window maker to CRhinoView, which places each view in the main window.
 * Pictures take a separate path that needs none of those windows: a display pipeline draws one
 * frame through the canvas into a new bitmap sized to the view's port. Saving a PNG and reading a
 * pixel both start from such a fresh frame, so nothing is cached between calls.
 */
#include "rh_view_ui.h"

#include <algorithm>
#include <vector>

#include "rh_ui.h"

namespace {
// Alpha is fixed at 255, so everything is painted opaque and any alpha in the source colour is
// dropped.
Gdiplus::Color ToGdiplus(const ON_Color& c) {
  return Gdiplus::Color(255, static_cast<BYTE>(c.Red()), static_cast<BYTE>(c.Green()), static_cast<BYTE>(c.Blue()));
}

// The count must not be negative, because the cast would turn it into a huge reserve; the callers
// check it first.
std::vector<Gdiplus::PointF> ToPoints(const ON_2dPoint* points, int count) {
  std::vector<Gdiplus::PointF> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    out.emplace_back(static_cast<Gdiplus::REAL>(points[i].x), static_cast<Gdiplus::REAL>(points[i].y));
  return out;
}

// A view's window takes no mouse input of its own (the host hands view clicks
// to the mouse callbacks) and paints nothing: it gives the view a place on the
// screen, a client rectangle and a root window for the popups over it.
LRESULT CALLBACK ViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Hit testing then goes on to the window beneath in the same thread.
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The standard views lie in a 2 x 2 grid from (40, 40) of the main window's client area.
HWND MakeViewWindow(CRhinoView& view, HWND current) {
  // A live window is kept, so repeated calls create no duplicates; a stale handle falls through to
  // a new window.
  if (current && ::IsWindow(current)) return current;
  // Runs once per process, since registering the same class name twice fails; a failed result is
  // kept too.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ViewWindowProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"VorlaneHostView";
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  const std::vector<CRhinoView*> views = vorlane::host::StandardViews();
  // Slots fill row by row: slot 3 lands at x = 40 + 1 * 400 = 440 and y = 40 + 1 * 300 = 340. A
  // view not in the list gets the index after the last one.
  const auto slot = static_cast<int>(std::find(views.begin(), views.end(), &view) - views.begin());
  const ON_Viewport& vp = view.ActiveViewport().VP();
  return CreateWindowExW(0, L"VorlaneHostView", view.ActiveViewport().Name().Array(), WS_CHILD | WS_VISIBLE,
                         40 + (slot % 2) * 400, 40 + (slot / 2) * 300, vp.ScreenPortWidth(), vp.ScreenPortHeight(),
                         vorlane::host::MainWindow(), nullptr, nullptr, nullptr);
}

// The comma expression exists for its call; the value true only gives the constant something to
// hold.
[[maybe_unused]] const bool g_viewWindowsInstalled = (CRhinoView::SetWindowMaker(MakeViewWindow), true);

}  // namespace

// The graphics object draws straight into the caller's bitmap, which must outlive the canvas.
CRhinoGdiplusCanvas::CRhinoGdiplusCanvas(Gdiplus::Bitmap& bitmap) : m_graphics(&bitmap) {
  m_graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
}

void CRhinoGdiplusCanvas::Clear(const ON_Color& color) { m_graphics.Clear(ToGdiplus(color)); }

void CRhinoGdiplusCanvas::StrokePolyline(const ON_2dPoint* points, int count, bool closed, const ON_Color& color,
                                         double thickness, unsigned int pattern) {
  if (!points || count < 2) return;
  Gdiplus::Pen pen(ToGdiplus(color), static_cast<Gdiplus::REAL>(thickness));
  // Any pattern other than all bits set gives the same stock dash; its bits are not read further.
  if (pattern != 0xFFFFFFFF) pen.SetDashStyle(Gdiplus::DashStyleDash);
  const std::vector<Gdiplus::PointF> pts = ToPoints(points, count);
  if (closed)
    m_graphics.DrawPolygon(&pen, pts.data(), count);
  else
    m_graphics.DrawLines(&pen, pts.data(), count);
}

void CRhinoGdiplusCanvas::FillPolygon(const ON_2dPoint* points, int count, const ON_Color& color) {
  if (!points || count < 3) return;
  Gdiplus::SolidBrush brush(ToGdiplus(color));
  const std::vector<Gdiplus::PointF> pts = ToPoints(points, count);
  m_graphics.FillPolygon(&brush, pts.data(), count);
}

void CRhinoGdiplusCanvas::DrawText(const wchar_t* text, const ON_2dPoint& at, const ON_Color& color, int height,
                                   bool centred) {
  if (!text) return;
  // UnitPixel makes the height a pixel size; zero or less falls back to 12.
  Gdiplus::Font font(L"DejaVu Sans", static_cast<Gdiplus::REAL>(height > 0 ? height : 12), Gdiplus::FontStyleRegular,
                     Gdiplus::UnitPixel);
  Gdiplus::SolidBrush brush(ToGdiplus(color));
  Gdiplus::StringFormat format;
  // Centred text has its middle at the point in both directions; otherwise the point is its top
  // left corner.
  if (centred) {
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  }
  m_graphics.DrawString(text, -1, &font,
                        Gdiplus::PointF(static_cast<Gdiplus::REAL>(at.x), static_cast<Gdiplus::REAL>(at.y)), &format,
                        &brush);
}

namespace vorlane::host {

std::unique_ptr<Gdiplus::Bitmap> RenderViewImage(CRhinoView& view, CRhinoDoc* doc) {
  const ON_Viewport& vp = view.ActiveViewport().VP();
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(vp.ScreenPortWidth(), vp.ScreenPortHeight());
  // GDI+ constructors report failure through the status, not by throwing.
  if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  {
    // The inner scope ends the pipeline and the canvas before the bitmap is handed out.
    CRhinoGdiplusCanvas canvas(*bitmap);
    CRhinoDisplayPipeline pipeline(view.ActiveViewport(), doc, &canvas);
    pipeline.DrawFrame();
  }
  return bitmap;
}

bool SaveViewImage(CRhinoView& view, CRhinoDoc* doc, const std::wstring& path, std::wstring& error) {
  const std::unique_ptr<Gdiplus::Bitmap> image = RenderViewImage(view, doc);
  if (!image) {
    error = L"the view cannot be drawn";
    return false;
  }
  return vorlane::win::SaveImagePng(*image, path, error);
}

// Each call draws a whole frame, so reading many pixels is cheaper from one RenderViewImage. On
// failure the colour is left unchanged.
bool ViewPixel(CRhinoView& view, CRhinoDoc* doc, int x, int y, ON_Color& color) {
  const std::unique_ptr<Gdiplus::Bitmap> image = RenderViewImage(view, doc);
  Gdiplus::Color c;
  if (!image || image->GetPixel(x, y, &c) != Gdiplus::Ok) return false;
  color = ON_Color(c.GetR(), c.GetG(), c.GetB());
  return true;
}

}  // namespace vorlane::host
