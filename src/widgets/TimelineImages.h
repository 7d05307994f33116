#pragma once
// Icon images of the panels: PNG images stored as RT_RCDATA resources of the
// plug-in, decoded into shared GDI+ bitmaps.
#include <cstddef>
#include <memory>

#include "win_types.h"

namespace Gdiplus {
class Bitmap;
}

// The RT_RCDATA resource with that numeric id in the plug-in's own module,
// decoded; null when GDI+ does not run, the resource is missing or empty, or
// it does not decode.
std::shared_ptr<Gdiplus::Bitmap> LoadBitmapFromResource(UINT resourceId);
// Decodes image bytes in memory (PNG, JPEG and the other GDI+ formats); empty
// when there are none, GDI+ does not run or decoding fails.
std::shared_ptr<Gdiplus::Bitmap> DecodeBitmap(const void* bytes, size_t size);

// A transparent width x height canvas with the image drawn centred at its own
// size (never resampled; a larger image is cropped evenly). Null gives null;
// the image itself comes back when a size is not above 0, the sizes already
// match, or the canvas cannot be made.
std::shared_ptr<Gdiplus::Bitmap> ScaleBitmap(const std::shared_ptr<Gdiplus::Bitmap>& image, int width, int height);
