#pragma once
// PNG and JPEG decoding shared by resources, icons and GDI+; not part of the API.
#include <cairo.h>

#include <cstddef>

namespace vorlane::win::detail {

// Largest image side and pixel count accepted from outside bytes.
inline constexpr int kMaxImageSide = 16384;
inline constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

// Decodes PNG bytes into a new ARGB32 surface (premultiplied, as Cairo keeps
// it), or null when the bytes are not a PNG file, declare a size beyond the
// limits above, or fail to decode.
cairo_surface_t* DecodePng(const unsigned char* data, std::size_t size);

// Whether the bytes start as a JPEG file does (FF D8 FF).
bool IsJpeg(const unsigned char* data, std::size_t size);
// Decodes baseline or progressive JPEG bytes (grey, YCbCr or RGB) into a new
// opaque ARGB32 surface, or null when the bytes are no JPEG file, declare a
// size beyond the limits above, or fail to decode.
cairo_surface_t* DecodeJpeg(const unsigned char* data, std::size_t size);

}  // namespace vorlane::win::detail
