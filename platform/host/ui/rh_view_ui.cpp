#include "rh_view_ui.h"

#include <vector>

namespace {
Gdiplus::Color ToGdiplus(const ON_Color& c) {
  return Gdiplus::Color(255, static_cast<BYTE>(c.Red()), static_cast<BYTE>(c.Green()), static_cast<BYTE>(c.Blue()));
}

std::vector<Gdiplus::PointF> ToPoints(const ON_2dPoint* points, int count) {
  std::vector<Gdiplus::PointF> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    out.emplace_back(static_cast<Gdiplus::REAL>(points[i].x), static_cast<Gdiplus::REAL>(points[i].y));
  return out;
}
}  // namespace

CRhinoGdiplusCanvas::CRhinoGdiplusCanvas(Gdiplus::Bitmap& bitmap) : m_graphics(&bitmap) {
  m_graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
}

void CRhinoGdiplusCanvas::Clear(const ON_Color& color) { m_graphics.Clear(ToGdiplus(color)); }

void CRhinoGdiplusCanvas::StrokePolyline(const ON_2dPoint* points, int count, bool closed, const ON_Color& color,
                                         double thickness, unsigned int pattern) {
  if (!points || count < 2) return;
  Gdiplus::Pen pen(ToGdiplus(color), static_cast<Gdiplus::REAL>(thickness));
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
  Gdiplus::Font font(L"DejaVu Sans", static_cast<Gdiplus::REAL>(height > 0 ? height : 12), Gdiplus::FontStyleRegular,
                     Gdiplus::UnitPixel);
  Gdiplus::SolidBrush brush(ToGdiplus(color));
  Gdiplus::StringFormat format;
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
  if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  {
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

bool ViewPixel(CRhinoView& view, CRhinoDoc* doc, int x, int y, ON_Color& color) {
  const std::unique_ptr<Gdiplus::Bitmap> image = RenderViewImage(view, doc);
  Gdiplus::Color c;
  if (!image || image->GetPixel(x, y, &c) != Gdiplus::Ok) return false;
  color = ON_Color(c.GetR(), c.GetG(), c.GetB());
  return true;
}

}  // namespace vorlane::host
