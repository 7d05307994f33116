// GDI+ over Cairo.
#include "win_gdiplus.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "win_files.h"
#include "win_gdi_internal.h"
#include "win_image.h"
#include "win_internal.h"

namespace Gdiplus {
namespace {

// Cairo takes straight, not premultiplied, components from 0 to 1, so each byte is divided by 255:
// an alpha of 128 becomes about 0.502. Only the source of the context changes, which is why
// callers set it after cairo_save or on a context of their own.
void SetColor(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
}

// Starts at 1 so that the first token is not zero, and is atomic so that threads starting up at
// the same time get different tokens.
std::atomic<ULONG_PTR> g_nextToken{1};

// Guards every constructor that takes a width and height from its caller: zero, negative and
// oversized sides are refused before Cairo sees them.
bool ValidSize(INT width, INT height) {
  return width > 0 && height > 0 && width <= vorlane::win::detail::kMaxImageSide &&
         height <= vorlane::win::detail::kMaxImageSide;
}

}  // namespace

// Startup sets nothing up: it checks the arguments and hands out a number. A null input is
// accepted, while an input that is given must ask for version 1 or 2. The token is written last,
// so a refused call leaves the caller's token as it was.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token) return InvalidParameter;
  if (input && input->GdiplusVersion != 1 && input->GdiplusVersion != 2) return UnsupportedGdiplusVersion;
  if (output) *output = GdiplusStartupOutput{};
  *token = g_nextToken++;
  return Ok;
}

// Nothing is released here, because GdiplusStartup acquires nothing; the token is not looked at.
void GdiplusShutdown(ULONG_PTR) {}

// ---- brushes and pens ----

Status SolidBrush::GetColor(Color* color) const {
  if (!color) return InvalidParameter;
  *color = m_color;
  return Ok;
}

Status SolidBrush::SetColor(const Color& color) {
  m_color = color;
  return Ok;
}

// The namespace has to be spelled out: inside this class the plain name finds the member SetColor,
// which hides the helper that takes a Cairo context.
void SolidBrush::Apply(_cairo* cr) const { Gdiplus::SetColor(cr, m_color); }

LinearGradientBrush::LinearGradientBrush(const PointF& a, const PointF& b, const Color& colorA, const Color& colorB)
    : m_a(a), m_b(b), m_colorA(colorA), m_colorB(colorB) {}

LinearGradientBrush::LinearGradientBrush(const Point& a, const Point& b, const Color& colorA, const Color& colorB)
    : m_a(static_cast<REAL>(a.X), static_cast<REAL>(a.Y)),
      m_b(static_cast<REAL>(b.X), static_cast<REAL>(b.Y)),
      m_colorA(colorA),
      m_colorB(colorB) {}

// Turns the rectangle and the mode into the two end points of the gradient's axis. For the
// rectangle at (10, 20), 100 wide and 50 high, the forward diagonal runs from (10, 20) to (110,
// 70) and the backward one from (110, 20) to (10, 70).
LinearGradientBrush::LinearGradientBrush(const RectF& r, const Color& colorA, const Color& colorB,
                                         LinearGradientMode mode)
    : m_colorA(colorA), m_colorB(colorB) {
  m_a = PointF(r.X, r.Y);
  switch (mode) {
    case LinearGradientModeHorizontal:
      m_b = PointF(r.X + r.Width, r.Y);
      break;
    case LinearGradientModeVertical:
      m_b = PointF(r.X, r.Y + r.Height);
      break;
    case LinearGradientModeForwardDiagonal:
      m_b = PointF(r.X + r.Width, r.Y + r.Height);
      break;
    // The one mode that also moves the start point, from the top-left corner set above to the
    // top-right one.
    case LinearGradientModeBackwardDiagonal:
      m_a = PointF(r.X + r.Width, r.Y);
      m_b = PointF(r.X, r.Y + r.Height);
      break;
  }
  // An empty or negative rectangle is reported through the status only; the end points and colours
  // have been stored by then.
  if (r.Width <= 0 || r.Height <= 0) m_status = InvalidParameter;
}

LinearGradientBrush::LinearGradientBrush(const Rect& r, const Color& colorA, const Color& colorB,
                                         LinearGradientMode mode)
    : LinearGradientBrush(RectF(static_cast<REAL>(r.X), static_cast<REAL>(r.Y), static_cast<REAL>(r.Width),
                                static_cast<REAL>(r.Height)),
                          colorA, colorB, mode) {}

// Builds a new Cairo pattern on each call from the stored points and colours, so the brush itself
// holds no Cairo object and can be applied to more than one context.
void LinearGradientBrush::Apply(_cairo* cr) const {
  cairo_pattern_t* p = cairo_pattern_create_linear(m_a.X, m_a.Y, m_b.X, m_b.Y);
  auto stop = [p](double at, const Color& c) {
    cairo_pattern_add_color_stop_rgba(p, at, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
  };
  stop(0, m_colorA);
  stop(1, m_colorB);
  // Beyond its two ends the gradient runs back and forth instead of stopping: a point at 1.25 of
  // the axis gets the colour found at 0.75.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT);
  cairo_set_source(cr, p);
  // cairo_set_source has taken its own reference, so this drops only the one from the creation and
  // the pattern lives on as the context's source.
  cairo_pattern_destroy(p);
}

Status Pen::SetColor(const Color& color) {
  m_color = color;
  // Apply prefers the brush to the colour, so a pen made from a brush would go on drawing with it
  // if it were not dropped here.
  m_brush = nullptr;
  return Ok;
}
Status Pen::GetColor(Color* color) const {
  if (!color) return InvalidParameter;
  *color = m_color;
  return Ok;
}
Status Pen::SetWidth(REAL width) {
  m_width = width;
  return Ok;
}
Status Pen::SetDashStyle(DashStyle style) {
  m_dash = style;
  return Ok;
}
// A Cairo stroke has one cap style for both ends, so the start and end caps share one field and
// the latest call decides: a round start cap followed by a flat end cap gives flat ends.
Status Pen::SetStartCap(LineCap cap) {
  m_cap = cap;
  return Ok;
}
Status Pen::SetEndCap(LineCap cap) {
  m_cap = cap;
  return Ok;
}
// Only the start cap is kept, since one field serves both ends; the end cap and the dash cap are
// ignored.
Status Pen::SetLineCap(LineCap start, LineCap, int) {
  m_cap = start;
  return Ok;
}
Status Pen::SetLineJoin(LineJoin join) {
  m_join = join;
  return Ok;
}

// Loads the pen's whole state into the context: source, width, cap, join and dashes. StrokeShape
// calls it between Begin and End, so none of it reaches the next shape.
void Pen::Apply(_cairo* cr) const {
  if (m_brush)
    m_brush->Apply(cr);
  else
    Gdiplus::SetColor(cr, m_color);
  // Widths below 1 are raised to 1, so a pen of width 0 still draws a line. The width is in user
  // units, so a ScaleTransform scales the line as well.
  const double width = std::max(1.0f, m_width);
  cairo_set_line_width(cr, width);
  // Cap styles other than round and square fall back to a butt end, which stops exactly at the end
  // point.
  cairo_set_line_cap(cr, m_cap == LineCapRound ? CAIRO_LINE_CAP_ROUND
                         : m_cap == LineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                  : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, m_join == LineJoinRound ? CAIRO_LINE_JOIN_ROUND
                          : m_join == LineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                    : CAIRO_LINE_JOIN_MITER);
  // The patterns alternate lengths drawn and skipped, in multiples of the pen width, so they keep
  // their look when the pen grows: with a width of 2, a dash is 6 drawn and 2 skipped. Cairo
  // copies the array, so these locals need not outlive the call.
  const double dash[] = {3 * width, width};
  const double dot[] = {width, width};
  const double dashDot[] = {3 * width, width, width, width};
  const double dashDotDot[] = {3 * width, width, width, width, width, width};
  switch (m_dash) {
    case DashStyleDash:
      cairo_set_dash(cr, dash, 2, 0);
      break;
    case DashStyleDot:
      cairo_set_dash(cr, dot, 2, 0);
      break;
    case DashStyleDashDot:
      cairo_set_dash(cr, dashDot, 4, 0);
      break;
    case DashStyleDashDotDot:
      cairo_set_dash(cr, dashDotDot, 6, 0);
      break;
    default:
      // An empty pattern turns dashing off, for solid pens and for styles not listed above.
      cairo_set_dash(cr, nullptr, 0, 0);
      break;
  }
}

// ---- images ----

Image::~Image() {
  // Drops the image's own reference. A Graphics drawing into the image holds another through its
  // Cairo context, so the surface stays until that Graphics is gone too.
  if (m_surface) cairo_surface_destroy(m_surface);
}

// An image that failed to load has no surface and reports a size of 0 x 0; the same holds for the
// height.
UINT Image::GetWidth() const { return m_surface ? static_cast<UINT>(cairo_image_surface_get_width(m_surface)) : 0; }
UINT Image::GetHeight() const { return m_surface ? static_cast<UINT>(cairo_image_surface_get_height(m_surface)) : 0; }

// Shared end of the stream and file constructors. The format is chosen by looking at the bytes,
// not at a file name: what is not recognised as JPEG is tried as PNG, and a decoder that returns
// null gives UnknownImageFormat.
void Bitmap::Decode(const unsigned char* data, std::size_t size) {
  m_surface = vorlane::win::detail::IsJpeg(data, size) ? vorlane::win::detail::DecodeJpeg(data, size)
                                                       : vorlane::win::detail::DecodePng(data, size);
  m_status = m_surface ? Ok : UnknownImageFormat;
}

Bitmap::Bitmap(IStream* stream, BOOL) {
  if (!stream) {
    m_status = InvalidParameter;
    return;
  }
  // The rest of the stream, read in pieces; a stream larger than the image
  // limits allow cannot hold a usable image.
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  // 256 MiB. The test comes after each piece is added, so at most one piece of 64 KiB beyond the
  // limit is held before the constructor gives up.
  constexpr std::size_t kMaxStreamBytes = std::size_t{256} << 20;
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
    // Reaching the end of a stream is not a failure: IStream may answer S_FALSE, which FAILED lets
    // pass. The loop therefore ends on the byte count and not on this result.
    if (FAILED(hr)) {
      m_status = Win32Error;
      return;
    }
    // The count is whatever the stream's implementation reports. Without this bound a count above
    // the buffer's size would make the insert read past the chunk.
    if (read > sizeof chunk) read = sizeof chunk;
    bytes.insert(bytes.end(), chunk, chunk + read);
    if (bytes.size() > kMaxStreamBytes) {
      m_status = OutOfMemory;
      return;
    }
    // A piece that is not full, an empty one included, is taken as the end of the stream. A stream
    // of exactly 65536 bytes needs a second read, which returns 0.
    if (read < sizeof chunk) break;
  }
  Decode(bytes.data(), bytes.size());
}

Bitmap::Bitmap(const WCHAR* fileName, BOOL) {
  if (!fileName) {
    m_status = InvalidParameter;
    return;
  }
  std::string bytes;
  // The same 256 MiB limit as for streams, applied while the file is read.
  const vorlane::win::FileReadResult read = vorlane::win::ReadRegularFile(fileName, std::size_t{256} << 20, {}, bytes);
  if (!read.Ok()) {
    // Too large and failed reads keep a status of their own; any other failure to get at the file
    // is reported as FileNotFound.
    m_status = read.status == vorlane::win::FileReadStatus::TooLarge ? OutOfMemory
               : read.status == vorlane::win::FileReadStatus::ReadFailed ? Win32Error
                                                                        : FileNotFound;
    return;
  }
  Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The requested pixel format is ignored: the bitmap is stored as premultiplied 32-bit ARGB
// whatever the caller asks for. Cairo clears a new image surface, so the bitmap starts fully
// transparent.
Bitmap::Bitmap(INT width, INT height, PixelFormat) {
  if (!ValidSize(width, height)) {
    m_status = InvalidParameter;
    return;
  }
  m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports failure through an error surface, not a null pointer. It is replaced by null
  // here because the other methods test m_surface only for null.
  if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_status = OutOfMemory;
  }
}

// The Graphics gives only a hint about the target in GDI+; it is not used here, and the bitmap is
// the same as one made from the sizes alone.
Bitmap::Bitmap(INT width, INT height, Graphics*) : Bitmap(width, height, PixelFormat32bppARGB) {}

// Wraps the caller's memory without copying it, so drawing lands directly in scan0. That is why
// the layout must be just what Cairo uses: premultiplied 32-bit pixels, rows top-down and 4 x
// width bytes apart, such as a stride of 400 for a width of 100. A negative stride, meaning rows
// stored bottom-up, is refused.
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
  if (!ValidSize(width, height) || !scan0 || format != PixelFormat32bppPARGB || stride != 4 * width ||
      stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) {
    m_status = InvalidParameter;
    return;
  }
  // Cairo does not take ownership of the memory: the caller must keep scan0 alive while this
  // bitmap or a Graphics on it exists, and free it afterwards.
  m_surface = cairo_image_surface_create_for_data(scan0, CAIRO_FORMAT_ARGB32, width, height, stride);
  if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_status = OutOfMemory;
  }
}

// Makes an independent copy, so the caller may change or delete the HBITMAP afterwards.
Bitmap::Bitmap(HBITMAP bitmap, void*) {
  auto* object = reinterpret_cast<vorlane::win::detail::BitmapObject*>(bitmap);
  BITMAP info{};
  // This check has to come before object is dereferenced: the cast above proves nothing about the
  // handle, and GetObjectW also supplies the size of the copy.
  if (!bitmap || GetObjectW(bitmap, sizeof info, &info) == 0) {
    m_status = InvalidParameter;
    return;
  }
  m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, info.bmWidth, info.bmHeight);
  cairo_t* cr = cairo_create(m_surface);
  cairo_set_source_surface(cr, object->surface, 0, 0);
  // SOURCE copies the pixels with their alpha as they are, instead of blending them onto the new
  // surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// These two return an object even when loading fails; the caller owns it and has to look at its
// status.
Bitmap* Bitmap::FromStream(IStream* stream, BOOL icm) { return new Bitmap(stream, icm); }
Bitmap* Bitmap::FromFile(const WCHAR* fileName, BOOL icm) { return new Bitmap(fileName, icm); }

// Reads the stored premultiplied pixel and converts it back to straight colour.
Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  if (!m_surface) return WrongState;
  if (!color || x < 0 || y < 0 || x >= static_cast<INT>(GetWidth()) || y >= static_cast<INT>(GetHeight()))
    return InvalidParameter;
  // Drawing that Cairo still holds back must reach the memory before the pixels are read directly.
  cairo_surface_flush(m_surface);
  std::uint32_t argb = 0;
  std::memcpy(&argb, cairo_image_surface_get_data(m_surface) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(m_surface) + x * 4, 4);
  const unsigned a = argb >> 24;
  // Divides by the alpha, rounding to nearest: with alpha 128 a stored 64 becomes (64 * 255 + 64)
  // / 128 = 128. Alpha 0 gives 0 instead of a division by zero, and the bound of 255 covers a
  // stored channel larger than its alpha, which memory supplied by a caller can contain.
  auto un = [a](unsigned c) { return static_cast<BYTE>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)); };
  *color = Color(static_cast<BYTE>(a), un((argb >> 16) & 0xFF), un((argb >> 8) & 0xFF), un(argb & 0xFF));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (!m_surface) return WrongState;
  if (x < 0 || y < 0 || x >= static_cast<INT>(GetWidth()) || y >= static_cast<INT>(GetHeight())) return InvalidParameter;
  cairo_surface_flush(m_surface);
  const unsigned a = color.GetA();
  // Premultiplies with rounding, the counterpart of GetPixel: a channel of 128 at alpha 128 is
  // stored as (16384 + 127) / 255 = 64, which GetPixel turns back into 128. At low alpha,
  // different colours share a stored value, and at alpha 0 the colour is lost.
  auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
  const std::uint32_t argb = (a << 24) | (pre(color.GetR()) << 16) | (pre(color.GetG()) << 8) | pre(color.GetB());
  std::memcpy(cairo_image_surface_get_data(m_surface) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(m_surface) + x * 4, &argb, 4);
  // Tells Cairo that the memory changed behind its back, so that it does not go on using anything
  // cached from the old pixels.
  cairo_surface_mark_dirty(m_surface);
  return Ok;
}

// Flattens the image onto a background colour in a new GDI bitmap. The result is set to null
// first, so a caller never finds a stale handle after a later failure; on success the caller owns
// the handle and frees it with DeleteObject.
Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* bitmap) const {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!m_surface) return WrongState;
  HBITMAP result = CreateCompatibleBitmap(nullptr, static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
  if (!result) return OutOfMemory;
  auto* object = reinterpret_cast<vorlane::win::detail::BitmapObject*>(result);
  cairo_t* cr = cairo_create(object->surface);
  SetColor(cr, background);
  // The background is laid down with SOURCE, so it replaces the new bitmap's initial pixels, alpha
  // included. The image must then go on with OVER: with SOURCE its transparent parts would wipe
  // out the background again.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr, m_surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  *bitmap = result;
  return Ok;
}

// Copies a part of the image into a new bitmap that the caller owns. It returns an object in
// failure cases too, with the reason in its status.
Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format) const {
  auto* copy = new Bitmap(width, height, format);
  if (!m_surface || copy->m_status != Ok) {
    // A status set by the constructor, such as a bad size, is kept; WrongState is used only when
    // the copy is fine and this image has no surface.
    if (copy->m_status == Ok) copy->m_status = WrongState;
    return copy;
  }
  cairo_t* cr = cairo_create(copy->m_surface);
  // The negative offset puts source pixel (x, y) at the copy's (0, 0). Where the requested area
  // reaches beyond the image the copy stays transparent: 10 x 10 pixels from (5, 5) of an 8 x 8
  // image fill only the top-left 3 x 3.
  cairo_set_source_surface(cr, m_surface, -x, -y);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

// ---- paths ----

void GraphicsPath::LineToOrMove(REAL x, REAL y) {
  // The first point of a figure becomes a Move and later points become Lines, which is how
  // separate pieces join into one figure. Adding the line (0,0)-(10,0) and then (20,0)-(20,10)
  // yields Move, Line, a connecting Line to (20,0), and Line.
  if (!m_figureOpen) {
    m_segments.push_back(Segment{Segment::Move, {x, y, 0, 0, 0, 0}});
    m_figureOpen = true;
  } else {
    m_segments.push_back(Segment{Segment::Line, {x, y, 0, 0, 0, 0}});
  }
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  LineToOrMove(x1, y1);
  m_segments.push_back(Segment{Segment::Line, {x2, y2, 0, 0, 0, 0}});
  return Ok;
}

// Continues an open figure, so the first point may be joined to what came before. A single point
// is allowed and adds just that one Move or Line.
Status GraphicsPath::AddLines(const PointF* points, INT count) {
  if (!points || count < 1) return InvalidParameter;
  for (INT i = 0; i < count; ++i) LineToOrMove(points[i].X, points[i].Y);
  return Ok;
}

// The angles are in degrees, measured from the positive x axis and, as y grows downwards,
// clockwise on the screen. They are applied to a unit circle which the two radii then stretch to
// the box. An open figure is joined to the start of the arc by a line.
Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle) {
  if (width <= 0 || height <= 0) return InvalidParameter;
  // Cubic pieces of at most 90 degrees on the ellipse in the box.
  const double cx = x + width / 2.0, cy = y + height / 2.0, rx = width / 2.0, ry = height / 2.0;
  // More than a full turn in either direction is cut to one turn.
  const double sweep = std::clamp(static_cast<double>(sweepAngle), -360.0, 360.0);
  // A sweep of 100 degrees gives 2 pieces of 50, a full turn 4 pieces of 90. The minimum of 1
  // keeps the division in the next step valid for a sweep of 0.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / 90.0)));
  const double step = sweep / pieces * M_PI / 180.0;
  double a = startAngle * M_PI / 180.0;
  LineToOrMove(static_cast<REAL>(cx + rx * std::cos(a)), static_cast<REAL>(cy + ry * std::sin(a)));
  // The length of the control arms, relative to the radius, that makes a cubic follow a circular
  // arc closely: about 0.5523 for a piece of 90 degrees. With a negative sweep both step and k are
  // negative, so the arms point the other way round.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double b = a + step;
    // The control points lie on the tangents at the two ends of the piece, forwards from a and
    // backwards from b, so neighbouring pieces meet without a corner.
    const double x1 = cx + rx * (std::cos(a) - k * std::sin(a)), y1 = cy + ry * (std::sin(a) + k * std::cos(a));
    const double x2 = cx + rx * (std::cos(b) + k * std::sin(b)), y2 = cy + ry * (std::sin(b) - k * std::cos(b));
    m_segments.push_back(Segment{Segment::Curve,
                                 {static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2),
                                  static_cast<REAL>(y2), static_cast<REAL>(cx + rx * std::cos(b)),
                                  static_cast<REAL>(cy + ry * std::sin(b))}});
    a = b;
  }
  return Ok;
}

Status GraphicsPath::AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4) {
  LineToOrMove(x1, y1);
  m_segments.push_back(Segment{Segment::Curve, {x2, y2, x3, y3, x4, y4}});
  return Ok;
}

// Starts a figure of its own, so that no line runs from an open figure to the rectangle, and
// leaves none open behind it. The fourth side comes from closing the figure, which also gives the
// last corner a proper join.
Status GraphicsPath::AddRectangle(const RectF& r) {
  StartFigure();
  LineToOrMove(r.X, r.Y);
  LineToOrMove(r.X + r.Width, r.Y);
  LineToOrMove(r.X + r.Width, r.Y + r.Height);
  LineToOrMove(r.X, r.Y + r.Height);
  return CloseFigure();
}

Status GraphicsPath::AddRectangle(const Rect& r) {
  return AddRectangle(RectF(static_cast<REAL>(r.X), static_cast<REAL>(r.Y), static_cast<REAL>(r.Width),
                            static_cast<REAL>(r.Height)));
}

// For an empty box AddArc adds nothing and no figure is open, so CloseFigure adds nothing either
// and the path stays as it was apart from the new figure start.
Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height) {
  StartFigure();
  const Status s = AddArc(x, y, width, height, 0, 360);
  CloseFigure();
  return s;
}

// Needs at least three points; the edge from the last one back to the first comes from CloseFigure
// and must not be supplied.
Status GraphicsPath::AddPolygon(const PointF* points, INT count) {
  if (!points || count < 3) return InvalidParameter;
  StartFigure();
  for (INT i = 0; i < count; ++i) LineToOrMove(points[i].X, points[i].Y);
  return CloseFigure();
}

Status GraphicsPath::AddPolygon(const Point* points, INT count) {
  if (!points || count < 3) return InvalidParameter;
  std::vector<PointF> f;
  for (INT i = 0; i < count; ++i) f.emplace_back(static_cast<REAL>(points[i].X), static_cast<REAL>(points[i].Y));
  return AddPolygon(f.data(), count);
}

// Adds no segment: it only makes the next point a Move. The figure before it stays unclosed, so a
// stroke leaves its ends open.
Status GraphicsPath::StartFigure() {
  m_figureOpen = false;
  return Ok;
}

Status GraphicsPath::CloseFigure() {
  // Recorded only for a figure that has points, so closing twice or closing an empty path adds
  // nothing. The next point then begins a new figure.
  if (m_figureOpen) m_segments.push_back(Segment{Segment::Close, {0, 0, 0, 0, 0, 0}});
  m_figureOpen = false;
  return Ok;
}

Status GraphicsPath::CloseAllFigures() { return CloseFigure(); }

Status GraphicsPath::Reset() {
  m_segments.clear();
  m_figureOpen = false;
  return Ok;
}

Status GraphicsPath::SetFillMode(FillMode mode) {
  m_fillMode = mode;
  return Ok;
}

// Repeats the recorded segments on a context, in whatever coordinates are current there. The path
// keeps no Cairo object, so one path can be filled and stroked on several contexts.
void GraphicsPath::Replay(_cairo* cr) const {
  for (const Segment& s : m_segments) {
    switch (s.kind) {
      case Segment::Move:
        cairo_move_to(cr, s.p[0], s.p[1]);
        break;
      case Segment::Line:
        cairo_line_to(cr, s.p[0], s.p[1]);
        break;
      case Segment::Curve:
        cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]);
        break;
      case Segment::Close:
        cairo_close_path(cr);
        break;
    }
  }
  // With the even-odd rule a rectangle added inside another one becomes a hole; with winding both
  // are filled, as AddRectangle runs the same way round for each. StrokeShape's drawing is not
  // affected by the rule.
  cairo_set_fill_rule(cr, m_fillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

// ---- text ----

FontFamily::FontFamily(const WCHAR* name, void*) : m_name(name ? name : L"") {}

// The buffer must hold LF_FACESIZE (32) characters: longer names are cut to 31 and the terminator
// is always written.
Status FontFamily::GetFamilyName(WCHAR* name, WORD) const {
  if (!name) return InvalidParameter;
  const size_t n = std::min<size_t>(m_name.size(), LF_FACESIZE - 1);
  std::wmemcpy(name, m_name.data(), n);
  name[n] = L'\0';
  return Ok;
}

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit, void*)
    : m_family(familyName ? familyName : L""), m_size(emSize), m_style(style), m_unit(unit) {
  // Written as a negation so that a size that is not a number is refused along with zero and
  // negative ones.
  if (!(emSize > 0) || m_family.empty()) m_status = InvalidParameter;
}

// A null family is passed on as a null name, which the other constructor turns into an empty
// family and InvalidParameter.
Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : Font(family ? family->Name().c_str() : nullptr, emSize, style, unit) {}

Font::Font(HDC hdc, HFONT font) : m_size(0), m_style(FontStyleRegular), m_unit(UnitPixel) {
  // Without a font of its own the call takes the one selected in the DC.
  if (!font) font = static_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT));
  LOGFONTW lf{};
  if (!font || GetObjectW(font, sizeof lf, &lf) == 0) {
    m_status = InvalidParameter;
    return;
  }
  m_family = lf.lfFaceName;
  // A negative height is an em in pixels, so -16 gives a size of 16; 0 stands for the default em
  // of 11.
  m_size = static_cast<REAL>(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight > 0 ? lf.lfHeight : 11);
  // Weights from 600 up count as bold, since the style has one bold flag and no scale of weights.
  if (lf.lfWeight >= FW_SEMIBOLD) m_style |= FontStyleBold;
  if (lf.lfItalic) m_style |= FontStyleItalic;
}

// The bridge from GDI+ fonts to the GDI text code: DrawString and MeasureString both pass its
// result to ResolveFont, so they work with the same face and size. Units are converted at 96 dpi:
// 12 points are 16 pixels, and 10 points are 13.33, rounded to 13. Units not listed are taken as
// pixels.
LOGFONTW Font::ToLogFont() const {
  LOGFONTW lf{};
  double pixels = m_size;
  switch (m_unit) {
    case UnitPoint:
      pixels = m_size * 96.0 / 72.0;
      break;
    case UnitInch:
      pixels = m_size * 96.0;
      break;
    case UnitMillimeter:
      pixels = m_size * 96.0 / 25.4;
      break;
    case UnitDocument:
      pixels = m_size * 96.0 / 300.0;
      break;
    default:
      break;
  }
  // The minus sign marks the height as an em and not a cell height. The minimum of 1 matters
  // because a size that rounds to 0 would otherwise select the default em of 11 pixels.
  lf.lfHeight = -static_cast<LONG>(std::max(1L, std::lround(pixels)));
  lf.lfWeight = (m_style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (m_style & FontStyleItalic) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Copies at most 31 characters; the structure was zeroed above, so the name stays terminated
  // when it is cut.
  std::wcsncpy(lf.lfFaceName, m_family.c_str(), LF_FACESIZE - 1);
  return lf;
}

// One shared object, built on first use and kept until the process ends; the caller must not
// delete it.
const StringFormat* StringFormat::GenericDefault() {
  static const StringFormat format;
  return &format;
}

const StringFormat* StringFormat::GenericTypographic() {
  static const StringFormat format(StringFormatFlagsNoClip);
  return &format;
}

// ---- graphics ----

Graphics::Graphics(HDC hdc) {
  // The context is opened with antialiasing allowed, as Begin picks the mode for each shape. An
  // unknown DC leaves the context null, and the drawing methods then return the InvalidParameter
  // stored here.
  vorlane::win::detail::DeviceContext* dc = vorlane::win::detail::LookupDC(hdc);
  m_cr = dc ? vorlane::win::detail::OpenContext(*dc, true) : nullptr;
  if (!m_cr) m_status = InvalidParameter;
}

Graphics::Graphics(Image* image) {
  if (!image || !image->Surface()) {
    m_status = InvalidParameter;
    return;
  }
  // The context takes its own reference to the surface, so the drawing target stays valid even if
  // the image is deleted first.
  m_cr = cairo_create(image->Surface());
}

Graphics::~Graphics() {
  if (m_cr) {
    // Brings pending drawing into the pixels while the surface is certain to exist: destroying the
    // context may drop the last reference to it.
    cairo_surface_flush(cairo_get_target(m_cr));
    cairo_destroy(m_cr);
  }
}

// Opens a drawing operation. The saved state lets the caller set source, line style, clip, filter
// and transform freely, and the matching End takes them all back. For strokes the half-pixel shift
// makes a 1-pixel line at y = 10 cover row 10 exactly, from 10 to 11, instead of half of rows 9
// and 10.
void Graphics::Begin(bool forStroke, bool antialiasText) {
  cairo_save(m_cr);
  const bool smooth = m_smoothing == SmoothingModeAntiAlias || m_smoothing == SmoothingModeHighQuality ||
                      m_smoothing == SmoothingModeAntiAlias8x8;
  cairo_set_antialias(m_cr, smooth || antialiasText ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // In copy mode the source replaces the target together with its alpha, so a half-transparent
  // brush leaves half-transparent pixels instead of a blend.
  cairo_set_operator(m_cr, m_compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  // Pixel centres sit on integer coordinates unless the offset mode shifts them.
  if (forStroke && m_pixelOffset != PixelOffsetModeHalf && m_pixelOffset != PixelOffsetModeHighQuality)
    cairo_translate(m_cr, 0.5, 0.5);
}

void Graphics::End() {
  // Cairo's current path is not part of the saved state, so what is left of it has to be dropped
  // separately or it would become part of the next shape.
  cairo_new_path(m_cr);
  cairo_restore(m_cr);
}

// The setters only store the value; Begin and DrawImageScaled read it at the next drawing call. It
// is stored even without a context, in which case the constructor's error is returned.
#define VORLANE_GDIPLUS_SETTER(Name, Type, member) \
  Status Graphics::Name(Type value) {              \
    member = value;                                \
    return m_cr ? Ok : m_status;                   \
  }
VORLANE_GDIPLUS_SETTER(SetInterpolationMode, InterpolationMode, m_interpolation)
VORLANE_GDIPLUS_SETTER(SetSmoothingMode, SmoothingMode, m_smoothing)
VORLANE_GDIPLUS_SETTER(SetCompositingMode, CompositingMode, m_compositing)
VORLANE_GDIPLUS_SETTER(SetPixelOffsetMode, PixelOffsetMode, m_pixelOffset)
#undef VORLANE_GDIPLUS_SETTER

Status Graphics::SetCompositingQuality(CompositingQuality) { return m_cr ? Ok : m_status; }
// The hint is accepted and has no effect: DrawString asks Begin for antialiasing in any case.
Status Graphics::SetTextRenderingHint(TextRenderingHint) { return m_cr ? Ok : m_status; }
// Coordinates are used as pixels throughout, so units that would need a conversion are refused
// instead of being silently misread.
Status Graphics::SetPageUnit(Unit unit) { return unit == UnitPixel || unit == UnitDisplay ? Ok : NotImplemented; }

Status Graphics::Clear(const Color& color) {
  if (!m_cr) return m_status;
  cairo_save(m_cr);
  // With SOURCE the colour replaces what is there, so clearing with a transparent colour really
  // empties the surface, whatever the compositing mode. The paint stays within the current clip.
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  SetColor(m_cr, color);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
  return Ok;
}

// All DrawImage overloads end here. Maps the source rectangle onto the target rectangle, with a
// filter taken from the interpolation mode and, for strong reductions, an intermediate copy.
Status Graphics::DrawImageScaled(Image* image, double x, double y, double width, double height, double srcX,
                                 double srcY, double srcWidth, double srcHeight) {
  if (!m_cr) return m_status;
  if (!image || !image->Surface()) return InvalidParameter;
  // Nothing to draw counts as success. It also keeps zero out of the scale factors below, where it
  // would cause a division by zero or a matrix that puts the Cairo context into a lasting error
  // state. A negative target size passes and mirrors the image.
  if (width == 0 || height == 0 || srcWidth <= 0 || srcHeight <= 0) return Ok;
  cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
  switch (m_interpolation) {
    case InterpolationModeNearestNeighbor:
      filter = CAIRO_FILTER_NEAREST;
      break;
    case InterpolationModeHighQuality:
    case InterpolationModeHighQualityBicubic:
    case InterpolationModeBicubic:
      filter = CAIRO_FILTER_BEST;
      break;
    default:
      break;
  }
  // A high-quality reduction to less than half goes through a box-filtered
  // copy at twice the drawn size: the final filter's kernel then spans a few
  // pixels of that copy instead of the whole reduction (a photo drawn into a
  // small area would otherwise cost a wide convolution for every pixel).
  cairo_surface_t* source = image->Surface();
  cairo_surface_t* reduced = nullptr;
  // Both sides must shrink to less than half. A photo of 4000 x 3000 drawn at 200 x 150 goes
  // through a copy of 400 x 300, which the final step then halves.
  if (filter == CAIRO_FILTER_BEST && std::abs(width) * 2 < srcWidth && std::abs(height) * 2 < srcHeight) {
    const int reducedWidth = std::max(1, static_cast<int>(std::ceil(std::abs(width) * 2)));
    const int reducedHeight = std::max(1, static_cast<int>(std::ceil(std::abs(height) * 2)));
    reduced = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, reducedWidth, reducedHeight);
    if (cairo_surface_status(reduced) == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = cairo_create(reduced);
      cairo_scale(cr, reducedWidth / srcWidth, reducedHeight / srcHeight);
      cairo_set_source_surface(cr, source, -srcX, -srcY);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      // Repeats the edge pixels outwards, so that the filter does not mix transparency into the
      // border of the copy.
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_destroy(cr);
      // From here on the copy stands in for the image, so the source rectangle must describe the
      // whole copy. If the copy could not be created, none of this runs and the original is drawn
      // directly.
      source = reduced;
      srcX = 0;
      srcY = 0;
      srcWidth = reducedWidth;
      srcHeight = reducedHeight;
    }
  }
  Begin(false);
  // The clip is set in target coordinates, so it has to come before the translation and scaling.
  // It is also what limits the paint below, since a padded source has no outer edge.
  cairo_rectangle(m_cr, x, y, width, height);
  cairo_clip(m_cr);
  cairo_translate(m_cr, x, y);
  cairo_scale(m_cr, width / srcWidth, height / srcHeight);
  // The offset is in source pixels, because the scale is already in force: source point (srcX,
  // srcY) lands on the target's corner.
  cairo_set_source_surface(m_cr, source, -srcX, -srcY);
  // Unscaled at whole pixels, every filter gives the pixels as they are.
  const bool exact = width == srcWidth && height == srcHeight && x == std::floor(x) && y == std::floor(y) &&
                     srcX == std::floor(srcX) && srcY == std::floor(srcY);
  cairo_pattern_set_filter(cairo_get_source(m_cr), exact ? CAIRO_FILTER_NEAREST : filter);
  cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
  cairo_paint(m_cr);
  End();
  // End has already removed the pattern from the context's source, so this releases the
  // intermediate copy. Cairo accepts the error surface of a failed creation here as well.
  if (reduced) cairo_surface_destroy(reduced);
  return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  // Tested here and not left to DrawImageScaled, because the image's size is read for the
  // arguments of that call.
  if (!image) return InvalidParameter;
  return DrawImageScaled(image, x, y, image->GetWidth(), image->GetHeight(), 0, 0, image->GetWidth(), image->GetHeight());
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  if (!image) return InvalidParameter;
  return DrawImageScaled(image, x, y, image->GetWidth(), image->GetHeight(), 0, 0, image->GetWidth(), image->GetHeight());
}
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (!image) return InvalidParameter;
  return DrawImageScaled(image, x, y, width, height, 0, 0, image->GetWidth(), image->GetHeight());
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
  if (!image) return InvalidParameter;
  return DrawImageScaled(image, x, y, width, height, 0, 0, image->GetWidth(), image->GetHeight());
}
Status Graphics::DrawImage(Image* image, const Rect& d) { return DrawImage(image, d.X, d.Y, d.Width, d.Height); }
Status Graphics::DrawImage(Image* image, const RectF& d) { return DrawImage(image, d.X, d.Y, d.Width, d.Height); }
// The source rectangle is taken in image pixels; the unit, the image attributes and the callback
// are ignored.
Status Graphics::DrawImage(Image* image, const Rect& d, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit,
                           const void*, void*, void*) {
  return DrawImageScaled(image, d.X, d.Y, d.Width, d.Height, srcX, srcY, srcWidth, srcHeight);
}
Status Graphics::DrawImage(Image* image, const RectF& d, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight, Unit,
                           const void*, void*, void*) {
  return DrawImageScaled(image, d.X, d.Y, d.Width, d.Height, srcX, srcY, srcWidth, srcHeight);
}

// Common frame of the fills: the callback only adds a path, and may set the fill rule, since End
// undoes it. There is no half-pixel shift, so a rectangle at 0 that is 10 wide covers columns 0 to
// 9.
template <class AddPath>
Status Graphics::FillShape(const Brush* brush, AddPath&& addPath) {
  if (!m_cr) return m_status;
  if (!brush) return InvalidParameter;
  Begin(false);
  brush->Apply(m_cr);
  addPath(m_cr);
  cairo_fill(m_cr);
  End();
  return Ok;
}

// Common frame of the outlines. With the default offset mode and a pen of width 1, a rectangle at
// 0 that is 10 wide covers columns 0 to 10, one more than the same rectangle filled.
template <class AddPath>
Status Graphics::StrokeShape(const Pen* pen, AddPath&& addPath) {
  if (!m_cr) return m_status;
  if (!pen) return InvalidParameter;
  Begin(true);
  pen->Apply(m_cr);
  addPath(m_cr);
  cairo_stroke(m_cr);
  End();
  return Ok;
}

namespace {

// Reads the first point without a test, so count must be at least 1; the callers refuse fewer than
// 2 or 3 points beforehand.
void PolylinePath(cairo_t* cr, const PointF* points, INT count, bool close) {
  cairo_move_to(cr, points[0].X, points[0].Y);
  for (INT i = 1; i < count; ++i) cairo_line_to(cr, points[i].X, points[i].Y);
  if (close) cairo_close_path(cr);
}

}  // namespace

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  return FillShape(brush, [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); });
}
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  return FillRectangle(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
  return StrokeShape(pen, [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); });
}
Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
  return DrawRectangle(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}

namespace {

// Scales a unit circle to the box. An empty box adds no path, so the fill or stroke that follows
// draws nothing and still reports Ok.
void EllipsePath(cairo_t* cr, double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  // Without a new sub-path Cairo would draw a line from the current point to the start of the arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The path keeps its shape once it is built, while the pen must not be stretched: restoring
  // before the stroke gives the outline the same width all round.
  cairo_restore(cr);
}

}  // namespace

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  return FillShape(brush, [&](cairo_t* cr) { EllipsePath(cr, x, y, width, height); });
}
Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
  return FillEllipse(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}
Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
  return StrokeShape(pen, [&](cairo_t* cr) { EllipsePath(cr, x, y, width, height); });
}
Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height) {
  return DrawEllipse(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  return StrokeShape(pen, [&](cairo_t* cr) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
  });
}
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
  return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}

namespace {

// Converts integer points for the floating-point overloads, which do the checking; null points or
// a count that is not positive give an empty list.
template <class P>
std::vector<PointF> ToF(const P* points, INT count) {
  std::vector<PointF> out;
  for (INT i = 0; points && i < count; ++i) out.emplace_back(static_cast<REAL>(points[i].X), static_cast<REAL>(points[i].Y));
  return out;
}

}  // namespace

Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count) {
  // The error of a Graphics that was never usable takes precedence over the one for bad arguments.
  if (!points || count < 2) return m_cr ? InvalidParameter : m_status;
  return StrokeShape(pen, [&](cairo_t* cr) { PolylinePath(cr, points, count, false); });
}
Status Graphics::DrawLines(const Pen* pen, const Point* points, INT count) {
  const std::vector<PointF> f = ToF(points, count);
  return DrawLines(pen, f.data(), count);
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode) {
  if (!points || count < 3) return m_cr ? InvalidParameter : m_status;
  return FillShape(brush, [&](cairo_t* cr) {
    // Set inside the callback, after Begin has saved the state, so the rule holds for this polygon
    // only.
    cairo_set_fill_rule(cr, mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    PolylinePath(cr, points, count, true);
  });
}
Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode) {
  const std::vector<PointF> f = ToF(points, count);
  return FillPolygon(brush, f.data(), count, mode);
}
Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count) {
  // Two points are enough for an outline, which runs there and back, while a fill needs three.
  if (!points || count < 2) return m_cr ? InvalidParameter : m_status;
  return StrokeShape(pen, [&](cairo_t* cr) { PolylinePath(cr, points, count, true); });
}
Status Graphics::DrawPolygon(const Pen* pen, const Point* points, INT count) {
  const std::vector<PointF> f = ToF(points, count);
  return DrawPolygon(pen, f.data(), count);
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
  if (!path) return m_cr ? InvalidParameter : m_status;
  // Replay also sets the path's own fill rule, so none is passed here.
  return FillShape(brush, [&](cairo_t* cr) { path->Replay(cr); });
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
  if (!path) return m_cr ? InvalidParameter : m_status;
  return StrokeShape(pen, [&](cairo_t* cr) { path->Replay(cr); });
}

namespace {

// A negative length means that the text ends at its terminator. Otherwise exactly that many
// characters are read, so the caller must have them all.
std::wstring TextOf(const WCHAR* text, INT length) {
  if (!text) return {};
  return length < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(length));
}

// Splits at line feeds and drops a carriage return before each. The result has at least one entry,
// even for empty text, and a final line feed adds an empty line: "a\r\nb\n" gives "a", "b" and "".
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\n', start);
    std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

// Draws the lines one below the other, each aligned by itself; lines are not wrapped to the
// layout's width. A missing format means near alignment both ways.
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
  if (!m_cr) return m_status;
  if (!text || !font || !brush || font->GetLastStatus() != Ok) return InvalidParameter;
  const vorlane::win::detail::FontSpec spec = vorlane::win::detail::ResolveFont(font->ToLogFont());
  const vorlane::win::detail::FontMetrics metrics = vorlane::win::detail::MetricsOf(spec);
  const std::vector<std::wstring> lines = Lines(TextOf(text, length));
  const double total = metrics.height * static_cast<double>(lines.size());
  const StringAlignment align = format ? format->GetAlignment() : StringAlignmentNear;
  const StringAlignment lineAlign = format ? format->GetLineAlignment() : StringAlignmentNear;
  // Clipping needs a real layout box. The overloads that take a point pass a box of size 0, which
  // turns off both clipping and alignment, so the text simply starts at that point.
  const bool clip = layout.Width > 0 && layout.Height > 0 && !(format && (format->GetFormatFlags() & StringFormatFlagsNoClip));
  Begin(false, true);
  brush->Apply(m_cr);
  // Done after Begin, so that End removes this clip and the caller's own clip comes back.
  if (clip) {
    cairo_rectangle(m_cr, layout.X, layout.Y, layout.Width, layout.Height);
    cairo_clip(m_cr);
  }
  double y = layout.Y;
  // Two lines of height 15 centred in a box 100 high start (100 - 30) / 2 = 35 below its top. Text
  // taller than the box gets a negative offset and sticks out evenly at both ends.
  if (layout.Height > 0 && lineAlign == StringAlignmentCenter) y += (layout.Height - total) / 2;
  if (layout.Height > 0 && lineAlign == StringAlignmentFar) y += layout.Height - total;
  for (const std::wstring& line : lines) {
    const double w = vorlane::win::detail::TextWidth(spec, line);
    double x = layout.X;
    if (layout.Width > 0 && align == StringAlignmentCenter) x += (layout.Width - w) / 2;
    if (layout.Width > 0 && align == StringAlignmentFar) x += layout.Width - w;
    vorlane::win::detail::ShowText(m_cr, spec, x, y, line);
    y += metrics.height;
  }
  End();
  return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush) {
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

// Uses the same line splitting, font resolution and widths as DrawString, so the result matches
// what would be drawn. It needs no Cairo context and therefore works on a Graphics that failed to
// open.
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat*, RectF* bounds, INT* fitted, INT* linesFilled) const {
  if (!text || !font || !bounds || font->GetLastStatus() != Ok) return InvalidParameter;
  const vorlane::win::detail::FontSpec spec = vorlane::win::detail::ResolveFont(font->ToLogFont());
  const std::wstring all = TextOf(text, length);
  const std::vector<std::wstring> lines = Lines(all);
  double widest = 0;
  for (const std::wstring& line : lines) widest = std::max(widest, vorlane::win::detail::TextWidth(spec, line));
  *bounds = RectF(layout.X, layout.Y, static_cast<REAL>(widest),
                  static_cast<REAL>(vorlane::win::detail::MetricsOf(spec).height * static_cast<double>(lines.size())));
  // The size of the layout does not limit the measurement, so the whole text counts as fitted,
  // line breaks included.
  if (fitted) *fitted = static_cast<INT>(all.size());
  if (linesFilled) *linesFilled = static_cast<INT>(lines.size());
  return Ok;
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               RectF* bounds) const {
  return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, bounds);
}

Status Graphics::SetClip(const RectF& r) {
  if (!m_cr) return m_status;
  // cairo_clip can only shrink the clip. Without the reset, a second call would leave the
  // intersection of both rectangles instead of the new one.
  cairo_reset_clip(m_cr);
  cairo_rectangle(m_cr, r.X, r.Y, r.Width, r.Height);
  cairo_clip(m_cr);
  return Ok;
}
Status Graphics::SetClip(const Rect& r) {
  return SetClip(RectF(static_cast<REAL>(r.X), static_cast<REAL>(r.Y), static_cast<REAL>(r.Width), static_cast<REAL>(r.Height)));
}
Status Graphics::ResetClip() {
  if (!m_cr) return m_status;
  cairo_reset_clip(m_cr);
  return Ok;
}
Status Graphics::TranslateTransform(REAL dx, REAL dy) {
  if (!m_cr) return m_status;
  // A new transform acts on coordinates before the ones already set, so the order of calls
  // matters: after a translation by 10 and a scaling by 2, x = 5 lands at 20; in the opposite
  // order it lands at 30.
  cairo_translate(m_cr, dx, dy);
  return Ok;
}
Status Graphics::ScaleTransform(REAL sx, REAL sy) {
  if (!m_cr) return m_status;
  // A scale of 0 cannot be inverted and would put the Cairo context into an error state in which
  // all further drawing fails.
  if (sx == 0 || sy == 0) return InvalidParameter;
  cairo_scale(m_cr, sx, sy);
  return Ok;
}
Status Graphics::RotateTransform(REAL degrees) {
  if (!m_cr) return m_status;
  // Cairo wants radians; as y grows downwards, a positive angle turns clockwise on the screen.
  cairo_rotate(m_cr, degrees * M_PI / 180.0);
  return Ok;
}
Status Graphics::ResetTransform() {
  if (!m_cr) return m_status;
  cairo_identity_matrix(m_cr);
  return Ok;
}
// The returned state is the depth of the saved stack, counted from 1. That leaves 0 for a Graphics
// without a context, and Restore refuses it.
GraphicsState Graphics::Save() {
  if (!m_cr) return 0;
  cairo_save(m_cr);
  m_saved.push_back(static_cast<int>(m_saved.size()) + 1);
  return static_cast<GraphicsState>(m_saved.size());
}
Status Graphics::Restore(GraphicsState state) {
  if (!m_cr) return m_status;
  if (state == 0 || state > m_saved.size()) return InvalidParameter;
  // Also undoes the saves nested inside the wanted one: after three saves, restoring state 2 pops
  // 3 and 2 and leaves 1. Each pop matches one cairo_save, which holds because Begin and End are
  // balanced in between; one restore too many would put the context into an error state.
  while (m_saved.size() >= state) {
    cairo_restore(m_cr);
    m_saved.pop_back();
  }
  return Ok;
}

}  // namespace Gdiplus

namespace vorlane::win {
namespace {
// Cairo calls this repeatedly with pieces of the encoded file; closure is the string that collects
// them.
cairo_status_t AppendPngBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// Encodes the whole image in memory before the file is touched, so an encoding failure leaves an
// existing file alone. On failure the reason is in error; on success error is not changed.
bool SaveImagePng(const Gdiplus::Image& image, const std::wstring& path, std::wstring& error) {
  if (!image.Surface()) {
    error = L"no image";
    return false;
  }
  const std::string native = detail::NativePath(path.c_str());
  if (native.empty()) {
    error = L"no file name";
    return false;
  }
  std::string png;
  cairo_surface_flush(image.Surface());
  const cairo_status_t status = cairo_surface_write_to_png_stream(image.Surface(), AppendPngBytes, &png);
  if (status != CAIRO_STATUS_SUCCESS) {
    const char* why = cairo_status_to_string(status);
    // The message is plain char text, widened one byte at a time into the wide string.
    error.assign(why, why + std::strlen(why));
    return false;
  }
  // A result other than 0 is an errno value, which is what strerror expects.
  if (const int writeError = ReplaceFileBytes(native, png.data(), png.size())) {
    const char* why = std::strerror(writeError);
    error.assign(why, why + std::strlen(why));
    return false;
  }
  return true;
}
}  // namespace vorlane::win
