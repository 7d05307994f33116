// libFuzzer target: image bytes from outside (announcement pictures in PNG
// or JPEG, icon resources) decoded through GDI+ from a memory stream. Any
// bytes must give either a failed status or a bitmap within the size limits
// whose pixels can be read and, copied unscaled onto a canvas, come out as
// they were read; never a crash.
#include <cstddef>
#include <cstdint>

#include "win_ui.h"
#include "win_gdiplus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{1} << 20)) return 0;
  IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
  if (!stream) return 0;
  Gdiplus::Bitmap bitmap(stream);
  stream->Release();
  if (bitmap.GetLastStatus() != Gdiplus::Ok) {
    if (bitmap.GetWidth() != 0 || bitmap.GetHeight() != 0) __builtin_trap();
    return 0;
  }
  const UINT w = bitmap.GetWidth(), h = bitmap.GetHeight();
  if (w == 0 || h == 0 || w > 16384 || h > 16384) __builtin_trap();
  Gdiplus::Color c;
  if (bitmap.GetPixel(static_cast<INT>(w - 1), static_cast<INT>(h - 1), &c) != Gdiplus::Ok) __builtin_trap();
  // Copied unscaled, the picture keeps its pixels.
  {
    Gdiplus::Bitmap copy(static_cast<INT>(w), static_cast<INT>(h));
    Gdiplus::Graphics cg(&copy);
    cg.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    if (cg.DrawImage(&bitmap, 0, 0) != Gdiplus::Ok) __builtin_trap();
    const INT xs[] = {0, static_cast<INT>(w / 2), static_cast<INT>(w - 1)};
    const INT ys[] = {0, static_cast<INT>(h / 2), static_cast<INT>(h - 1)};
    for (INT x : xs)
      for (INT y : ys) {
        Gdiplus::Color original, copied;
        bitmap.GetPixel(x, y, &original);
        copy.GetPixel(x, y, &copied);
        if (original.GetValue() != copied.GetValue()) __builtin_trap();
      }
  }
  // Drawn scaled into a small canvas, as an icon button draws it.
  Gdiplus::Bitmap canvas(16, 16);
  Gdiplus::Graphics g(&canvas);
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  if (g.DrawImage(&bitmap, 0, 0, 16, 16) != Gdiplus::Ok) __builtin_trap();
  return 0;
}
