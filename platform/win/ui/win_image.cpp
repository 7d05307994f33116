#include "win_image.h"

#include <cstdint>
#include <cstring>

namespace vorlane::win::detail {
namespace {

struct Reader {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

cairo_status_t Read(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (length > r->size - r->position) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->position, length);
  r->position += length;
  return CAIRO_STATUS_SUCCESS;
}

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

cairo_surface_t* DecodePng(const unsigned char* data, std::size_t size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Signature, then the IHDR chunk: length 13, type, width, height.
  if (!data || size < 8 + 8 + 13 + 4 || std::memcmp(data, kSignature, 8) != 0) return nullptr;
  if (BigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return nullptr;
  const std::uint32_t width = BigEndian32(data + 16);
  const std::uint32_t height = BigEndian32(data + 20);
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(kMaxImageSide) ||
      height > static_cast<std::uint32_t>(kMaxImageSide) ||
      static_cast<long long>(width) * static_cast<long long>(height) > kMaxImagePixels)
    return nullptr;
  Reader reader{data, size, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(Read, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    // Opaque images come back as RGB24: bring every image to one format.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                       cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    surface = argb;
  }
  return surface;
}

}  // namespace vorlane::win::detail
