/*
 * Turns encoded image bytes into shared GDI+ bitmaps and centres them on a canvas of a wanted
 * size. LoadBitmapFromResource finds the bytes in the module and hands them to DecodeBitmap, which
 * reads them through a stream over its own copy; ScaleBitmap works on a decoded image.
 */
#include "widgets/TimelineImages.h"

#include <cstring>

#include "afxwin.h"
#include "widgets/IconButton.h"
#include "resources/EmbeddedResources.h"

std::shared_ptr<Gdiplus::Bitmap> DecodeBitmap(const void* bytes, size_t size) {
  if (!bytes || size == 0 || !EnsureGdiplus()) return nullptr;
  // CreateStreamOnHGlobal needs a movable block; this one must be freed by hand until a stream
  // takes it over.
  const HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy) return nullptr;
  void* target = GlobalLock(copy);
  if (!target) {
    GlobalFree(copy);
    return nullptr;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(copy);
  IStream* stream = nullptr;
  // TRUE makes the stream own the block, so after success its last release frees the copy.
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream)) || !stream) {
    GlobalFree(copy);
    return nullptr;
  }
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream, FALSE));
  stream->Release();
  // FromStream can return an object whose status is an error, so a non-null pointer is not enough.
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  return std::shared_ptr<Gdiplus::Bitmap>(bitmap.release());
}

std::shared_ptr<Gdiplus::Bitmap> LoadBitmapFromResource(UINT resourceId) {
  if (!EnsureGdiplus()) return nullptr;
  const HMODULE module = vorlane::plugin::RegisterEmbeddedResources();
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), RT_RCDATA);
  if (!found) return nullptr;
  const DWORD size = SizeofResource(module, found);
  if (size == 0) return nullptr;
  const HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  return DecodeBitmap(bytes, size);
}

std::shared_ptr<Gdiplus::Bitmap> ScaleBitmap(const std::shared_ptr<Gdiplus::Bitmap>& image, int width, int height) {
  if (!image) return nullptr;
  const int imageWidth = static_cast<int>(image->GetWidth());
  const int imageHeight = static_cast<int>(image->GetHeight());
  if (imageWidth <= 0 || imageHeight <= 0 || width <= 0 || height <= 0) return image;
  if (imageWidth == width && imageHeight == height) return image;
  auto canvas = std::make_shared<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
  if (canvas->GetLastStatus() != Gdiplus::Ok) return image;
  Gdiplus::Graphics graphics(canvas.get());
  graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
  // A 16 wide image on a 24 wide canvas starts at 4, a 32 wide one at -4, losing 4 on each side.
  // Passing the pixel size keeps GDI+ from scaling by the image's resolution.
  graphics.DrawImage(image.get(), (width - imageWidth) / 2, (height - imageHeight) / 2, imageWidth, imageHeight);
  return canvas;
}
