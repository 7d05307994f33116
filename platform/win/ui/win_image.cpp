#include "win_image.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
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

// libjpeg reports a fatal fault through error_exit, which must not return:
// it jumps back to the decoder, which frees everything and fails.
struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

}  // namespace

bool IsJpeg(const unsigned char* data, std::size_t size) {
  return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

cairo_surface_t* DecodeJpeg(const unsigned char* data, std::size_t size) {
  if (!IsJpeg(data, size) || size > 0xFFFFFFFFu) return nullptr;
  // Only objects without destructors live between setjmp and a jump: the
  // row buffer belongs to libjpeg's pool, freed with the decompressor.
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegFail;
  error.base.output_message = JpegQuiet;
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  const long long width = info.image_width;
  const long long height = info.image_height;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // Grey, YCbCr and RGB pictures come out as RGB; CMYK ones fail here.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(info.output_width),
                                       static_cast<int>(info.output_height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    jpeg_destroy_decompress(&info);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * 3, 1);
  while (info.output_scanline < info.output_height) {
    const JDIMENSION line = info.output_scanline;
    if (jpeg_read_scanlines(&info, row, 1) != 1) break;
    auto* out = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(line) * static_cast<std::size_t>(stride));
    const unsigned char* in = row[0];
    for (JDIMENSION x = 0; x < info.output_width; ++x, in += 3)
      out[x] = 0xFF000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
  }
  cairo_surface_mark_dirty(surface);
  // A picture cut short decodes as far as it goes, the rest grey, as the
  // host's decoder shows it; only a fatal fault fails.
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
  return surface;
}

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
