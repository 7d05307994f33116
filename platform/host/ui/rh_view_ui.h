#pragma once
// Painting views: a display canvas over a GDI+ bitmap, a view's picture as an
// image, a PNG file or one pixel.
#include <memory>
#include <string>

#include "rhinoSdk.h"
#include "win_gdiplus.h"

// Paints with GDI+ (Cairo) on a bitmap, without antialiasing, so that every
// drawn pixel has the colour it was drawn with.
class CRhinoGdiplusCanvas : public CRhinoDisplayCanvas {
 public:
  explicit CRhinoGdiplusCanvas(Gdiplus::Bitmap& bitmap);
  void Clear(const ON_Color& color) override;
  void StrokePolyline(const ON_2dPoint* points, int count, bool closed, const ON_Color& color, double thickness,
                      unsigned int pattern) override;
  void FillPolygon(const ON_2dPoint* points, int count, const ON_Color& color) override;
  void DrawText(const wchar_t* text, const ON_2dPoint& at, const ON_Color& color, int height, bool centred) override;

 private:
  Gdiplus::Graphics m_graphics;
};

namespace vorlane::host {
// The view's picture of the document (null: an empty scene) at its port size.
std::unique_ptr<Gdiplus::Bitmap> RenderViewImage(CRhinoView& view, CRhinoDoc* doc);
bool SaveViewImage(CRhinoView& view, CRhinoDoc* doc, const std::wstring& path, std::wstring& error);
// The colour of one pixel of the view's picture; false outside the port.
bool ViewPixel(CRhinoView& view, CRhinoDoc* doc, int x, int y, ON_Color& color);
}  // namespace vorlane::host
