/*
 * Declares the drawing layer: colours and geometry as small values, brushes, pens, fonts and paths
 * as holders of settings, and a Graphics that draws with them on a device context or an image.
 * Nothing but Graphics offers draw calls; it takes the other objects by pointer on each call.
 * Brush::Apply and Pen::Apply hand their settings to a Cairo context, and GraphicsPath::Replay
 * feeds its recorded segments into one. Errors travel as Status values: calls return them, and
 * since constructors cannot, Image, Font and Graphics keep one to be read with GetLastStatus after
 * construction.
 */
#pragma once
// GDI+: the Gdiplus namespace subset the panels use, drawn with Cairo.
// Bitmaps are 32-bit ARGB. Images decode from PNG bytes only; any other
// content gives a failed status (UnknownImageFormat), never a crash.
// Coordinates follow GDI+: with the default pixel offset mode a 1-pixel pen
// on integer coordinates covers whole pixels; smoothing is off by default.
// Drawing works without GdiplusStartup, which only hands out a token.
#include <cstdint>
#include <string>
#include <vector>

#include "win_gdi.h"
#include "win_resource.h"

// Forward declarations of Cairo's own struct tags, so that including this header does not pull in
// cairo.h. They must stay at global scope: inside the namespace they would name new, unrelated
// types and the pointers would no longer match Cairo's functions.
struct _cairo;
struct _cairo_surface;
struct _cairo_pattern;

namespace Gdiplus {

typedef float REAL;
// Unsigned 32 bits, which Color relies on: shifting an alpha of 128 or more left by 24 sets the
// top bit, and shifting back right must bring in zeros.
typedef DWORD ARGB;
typedef INT PixelFormat;
typedef UINT GraphicsState;

// Ok is 0 and every failure is nonzero, so a Status can be tested directly as a condition, where
// true means failure. The numbers follow GDI+ and must keep their values for code that stores or
// prints them.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20
};

#define PixelFormat24bppRGB 0x00021808
#define PixelFormat32bppRGB 0x00022009
#define PixelFormat32bppARGB 0x0026200A
// Premultiplied: each colour byte is already scaled by alpha. Half-transparent red is 0x80FF0000
// in plain ARGB but 0x80800000 here, since 255 x 128 / 255 = 128.
#define PixelFormat32bppPARGB 0x000E200B

// The member defaults make a plain local variable ready to pass to GdiplusStartup, with no fields
// to fill in first.
struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// ---- values ----
class Color {
 public:
  Color() : m_argb(0xFF000000) {}
  Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
  // Being implicit lets a constant such as Color::Red go straight to a const Color& parameter. A
  // COLORREF is a DWORD too, so it also converts without complaint, but with the wrong layout:
  // RGB(255, 0, 0) is 0x000000FF, which reads here as blue with alpha 0. Use SetFromCOLORREF for
  // those.
  Color(ARGB argb) : m_argb(argb) {}  // NOLINT: implicit as in GDI+
  BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(m_argb); }
  BYTE GetAlpha() const { return GetA(); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetBlue() const { return GetB(); }
  ARGB GetValue() const { return m_argb; }
  void SetValue(ARGB argb) { m_argb = argb; }
  // COLORREF keeps red in the low byte and has no alpha, so the channels are taken out one by one
  // and alpha becomes 255.
  void SetFromCOLORREF(COLORREF rgb) { m_argb = MakeARGB(255, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)); }
  // Alpha is dropped, not blended: 0x80FF0000 gives the same result as opaque red, and a round
  // trip through COLORREF comes back opaque.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // Each byte is widened to ARGB before its shift; left as a BYTE it would promote to signed
    // int, and a large alpha shifted by 24 would not fit.
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }
  // The fixed underlying type lets these convert to Color without a cast. Transparent is white
  // with alpha 0, so ToCOLORREF on it yields white, and Green is the half-strength 0x008000.
  enum : ARGB { Black = 0xFF000000, White = 0xFFFFFFFF, Transparent = 0x00FFFFFF, Red = 0xFFFF0000, Green = 0xFF008000, Blue = 0xFF0000FF };

 private:
  ARGB m_argb;
};

struct Point {
  Point() : X(0), Y(0) {}
  Point(INT x, INT y) : X(x), Y(y) {}
  INT X, Y;
};
struct PointF {
  PointF() : X(0), Y(0) {}
  PointF(REAL x, REAL y) : X(x), Y(y) {}
  REAL X, Y;
};
struct Size {
  Size() : Width(0), Height(0) {}
  Size(INT w, INT h) : Width(w), Height(h) {}
  INT Width, Height;
};
struct SizeF {
  SizeF() : Width(0), Height(0) {}
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
  REAL Width, Height;
};
// Stored as a corner and a size, unlike the Win32 RECT with its two corners. GetRight and
// GetBottom are exclusive: X = 10 with Width = 5 gives a right of 15 and covers columns 10 to 14.
// A negative size is kept as given. There is no conversion between Rect and RectF, so the argument
// type alone decides which overload runs.
struct Rect {
  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
  INT X, Y, Width, Height;
};
struct RectF {
  RectF() : X(0), Y(0), Width(0), Height(0) {}
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
  REAL X, Y, Width, Height;
};

enum Unit { UnitWorld, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter };
enum FillMode { FillModeAlternate, FillModeWinding };
enum QualityMode { QualityModeInvalid = -1, QualityModeDefault = 0, QualityModeLow = 1, QualityModeHigh = 2 };
enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7
};
enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
  // Shares the value 4 with SmoothingModeAntiAlias, so a switch can have a case for one of the two
  // names but not both.
  SmoothingModeAntiAlias8x4 = 4,
  SmoothingModeAntiAlias8x8 = 5
};
enum CompositingMode { CompositingModeSourceOver, CompositingModeSourceCopy };
enum CompositingQuality {
  CompositingQualityInvalid = -1,
  CompositingQualityDefault = 0,
  CompositingQualityHighSpeed = 1,
  CompositingQualityHighQuality = 2,
  CompositingQualityGammaCorrected = 3,
  CompositingQualityAssumeLinear = 4
};
enum PixelOffsetMode {
  PixelOffsetModeInvalid = -1,
  PixelOffsetModeDefault = 0,
  PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4
};
enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit,
  TextRenderingHintSingleBitPerPixel,
  TextRenderingHintAntiAliasGridFit,
  TextRenderingHintAntiAlias,
  TextRenderingHintClearTypeGridFit
};
enum LinearGradientMode {
  LinearGradientModeHorizontal,
  LinearGradientModeVertical,
  LinearGradientModeForwardDiagonal,
  LinearGradientModeBackwardDiagonal
};
enum DashStyle { DashStyleSolid, DashStyleDash, DashStyleDot, DashStyleDashDot, DashStyleDashDotDot, DashStyleCustom };
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };
// Bit flags: bold italic is 1 | 2 = 3, and bold with underline is 5. Font takes the style as an
// INT so that such combinations, which have no enumerator, pass without a cast.
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringTrimming {
  StringTrimmingNone = 0,
  StringTrimmingCharacter = 1,
  StringTrimmingWord = 2,
  StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4,
  StringTrimmingEllipsisPath = 5
};
// Masks to be combined with |, which is why StringFormat takes and stores them as an INT.
enum StringFormatFlags { StringFormatFlagsNoWrap = 0x00001000, StringFormatFlagsNoClip = 0x00004000 };

// ---- brushes and pens ----
class Brush {
 public:
  virtual ~Brush() = default;
  Status GetLastStatus() const { return m_status; }
  // Sets the brush as the source of a Cairo context (internal).
  virtual void Apply(_cairo* cr) const = 0;

 protected:
  Status m_status = Ok;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) : m_color(color) {}
  Status GetColor(Color* color) const;
  Status SetColor(const Color& color);
  void Apply(_cairo* cr) const override;

 private:
  Color m_color;
};

// Keeps just two end points and two colours. The rectangle constructors therefore have to turn the
// rectangle and mode into a pair of points up front; neither is remembered, so a gradient for a
// resized area needs a new brush.
class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const PointF& a, const PointF& b, const Color& colorA, const Color& colorB);
  LinearGradientBrush(const Point& a, const Point& b, const Color& colorA, const Color& colorB);
  LinearGradientBrush(const RectF& rect, const Color& colorA, const Color& colorB, LinearGradientMode mode);
  LinearGradientBrush(const Rect& rect, const Color& colorA, const Color& colorB, LinearGradientMode mode);
  void Apply(_cairo* cr) const override;

 private:
  PointF m_a, m_b;
  Color m_colorA, m_colorB;
};

// A stroke made from either a colour or a brush. A non-null m_brush marks the brush form, in which
// m_color simply stays at its default of opaque black.
class Pen {
 public:
  explicit Pen(const Color& color, REAL width = 1.0f) : m_color(color), m_width(width) {}
  // The brush is kept by pointer, not copied, so it must outlive the pen and every copy of the
  // pen. A temporary brush in this argument would leave the pointer dangling once the statement
  // ends.
  explicit Pen(const Brush* brush, REAL width = 1.0f) : m_brush(brush), m_width(width) {}
  Status SetColor(const Color& color);
  Status GetColor(Color* color) const;
  Status SetWidth(REAL width);
  REAL GetWidth() const { return m_width; }
  Status SetDashStyle(DashStyle style);
  DashStyle GetDashStyle() const { return m_dash; }
  Status SetStartCap(LineCap cap);
  Status SetEndCap(LineCap cap);
  Status SetLineCap(LineCap start, LineCap end, int dashCap);
  Status SetLineJoin(LineJoin join);
  // Constant, because a pen records no failures; the result of a setter is in its own return
  // value.
  Status GetLastStatus() const { return Ok; }
  // Sets the pen as the stroke of a Cairo context (internal).
  void Apply(_cairo* cr) const;

 private:
  Color m_color;
  const Brush* m_brush = nullptr;
  REAL m_width;
  DashStyle m_dash = DashStyleSolid;
  // A single cap for both ends, as in Cairo, whose context has one line cap setting. A pen cannot
  // hold a flat start and a round end at once.
  LineCap m_cap = LineCapFlat;
  LineJoin m_join = LineJoinMiter;
};

// ---- images ----
class Graphics;

// Base of Bitmap, created only through derived classes since the constructor is protected. Copying
// is deleted because two objects would otherwise hold the same raw surface pointer.
class Image {
 public:
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  UINT GetWidth() const;
  UINT GetHeight() const;
  // Reports the same format for each image, whatever format was asked for or decoded, so it cannot
  // be used to learn about the source.
  PixelFormat GetPixelFormat() const { return PixelFormat32bppARGB; }
  Status GetLastStatus() const { return m_status; }
  // The Cairo picture of the image (internal); null when the image failed.
  _cairo_surface* Surface() const { return m_surface; }

 protected:
  Image() = default;
  _cairo_surface* m_surface = nullptr;
  Status m_status = Ok;
};

class Bitmap : public Image {
 public:
  // Decodes PNG or JPEG bytes read from the stream's current position to its end.
  explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  explicit Bitmap(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
  // A transparent bitmap; InvalidParameter for a size not above 0 or beyond 16384.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  Bitmap(INT width, INT height, Graphics* target);
  // A bitmap over caller-owned pixels (kept, not copied): PixelFormat32bppPARGB
  // rows `stride` bytes apart, as a DIB section gives them; InvalidParameter
  // for another format or a stride that is not 4 x width.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  // A copy of a GDI bitmap's pixels, taken as opaque.
  Bitmap(HBITMAP bitmap, void* palette);
  // Comes back as a raw pointer, so nothing frees it at the end of a scope. Check GetLastStatus as
  // well as the pointer before use.
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
  Status GetPixel(INT x, INT y, Color* color) const;
  Status SetPixel(INT x, INT y, const Color& color);
  // A GDI bitmap of the image over the background colour.
  Status GetHBITMAP(const Color& background, HBITMAP* bitmap) const;
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) const;

 private:
  // Returns nothing; the outcome shows in the inherited m_surface and m_status.
  void Decode(const unsigned char* data, std::size_t size);
};

// ---- paths ----
class GraphicsPath {
 public:
  explicit GraphicsPath(FillMode mode = FillModeAlternate) : m_fillMode(mode) {}
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
  // Overloads in INT and REAL sit side by side throughout. Four ints or four floats match exactly,
  // but a mix such as (0, 0.5f, 10, 10) is ambiguous and does not compile; cast the arguments to
  // one type.
  Status AddLine(INT x1, INT y1, INT x2, INT y2) {
    return AddLine(static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
  }
  Status AddLines(const PointF* points, INT count);
  Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
  // Only the box is converted; the angles are REAL in all the AddArc overloads and pass through
  // unchanged.
  Status AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
    return AddArc(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height),
                  startAngle, sweepAngle);
  }
  Status AddArc(const RectF& r, REAL startAngle, REAL sweepAngle) {
    return AddArc(r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle);
  }
  Status AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
  Status AddRectangle(const RectF& rect);
  Status AddRectangle(const Rect& rect);
  Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
  Status AddEllipse(const RectF& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
  Status AddPolygon(const PointF* points, INT count);
  Status AddPolygon(const Point* points, INT count);
  Status StartFigure();
  Status CloseFigure();
  Status CloseAllFigures();
  Status Reset();
  Status SetFillMode(FillMode mode);
  FillMode GetFillMode() const { return m_fillMode; }
  Status GetLastStatus() const { return Ok; }
  // Replays the path into a Cairo context (internal).
  void Replay(_cairo* cr) const;

  // One recorded step. Six numbers make room for the three points of a curve, two controls and an
  // end; a move or line needs two numbers and a close none. A Segment declared without an
  // initialiser has undefined contents in p, while brace initialisation zeroes what is not given.
  struct Segment {
    enum Kind { Move, Line, Curve, Close } kind;
    REAL p[6];
  };

 private:
  void LineToOrMove(REAL x, REAL y);
  std::vector<Segment> m_segments;
  // In GDI+ a piece added to an open figure is joined to its end by a straight line, while the
  // first piece of a figure starts with a move. This flag carries that difference from one call to
  // the next, so code that adds or closes segments must keep it in step with m_segments.
  bool m_figureOpen = false;
  FillMode m_fillMode;
};

// ---- text ----
class FontFamily {
 public:
  explicit FontFamily(const WCHAR* name, void* collection = nullptr);
  Status GetFamilyName(WCHAR* name, WORD language = 0) const;
  Status GetLastStatus() const { return Ok; }
  // A reference into this object; copy the string if it must outlast the family.
  const std::wstring& Name() const { return m_name; }

 private:
  std::wstring m_name;
};

// Keeps the family name as its own string plus size, style and unit, so it holds no pointer back
// to a FontFamily or an HFONT.
class Font {
 public:
  Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint, void* collection = nullptr);
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(HDC hdc, HFONT font);
  Status GetLastStatus() const { return m_status; }
  // The size is in the font's own unit, so read it together with GetUnit: 12 means points by
  // default, but pixels with UnitPixel.
  REAL GetSize() const { return m_size; }
  INT GetStyle() const { return m_style; }
  Unit GetUnit() const { return m_unit; }
  // The font as GDI describes it, at 96 dpi (internal).
  LOGFONTW ToLogFont() const;

 private:
  std::wstring m_family;
  REAL m_size;
  INT m_style;
  Unit m_unit;
  Status m_status = Ok;
};

// Layout settings for text. m_align places text along the line and m_lineAlign places the lines
// within the layout rectangle. The setters store what they get without checking and return Ok.
class StringFormat {
 public:
  explicit StringFormat(INT flags = 0, WORD language = 0) : m_flags(flags) {}
  Status SetAlignment(StringAlignment a) {
    m_align = a;
    return Ok;
  }
  Status SetLineAlignment(StringAlignment a) {
    m_lineAlign = a;
    return Ok;
  }
  Status SetFormatFlags(INT flags) {
    // Replaces the whole set, so to add a flag, combine it with GetFormatFlags first; no wrap plus
    // no clip is 0x5000.
    m_flags = flags;
    return Ok;
  }
  Status SetTrimming(StringTrimming t) {
    m_trimming = t;
    return Ok;
  }
  StringAlignment GetAlignment() const { return m_align; }
  StringAlignment GetLineAlignment() const { return m_lineAlign; }
  INT GetFormatFlags() const { return m_flags; }
  StringTrimming GetTrimming() const { return m_trimming; }
  // The const result rules out the setters; copy the object into a local StringFormat to change
  // it.
  static const StringFormat* GenericDefault();
  static const StringFormat* GenericTypographic();

 private:
  INT m_flags;
  StringAlignment m_align = StringAlignmentNear;
  StringAlignment m_lineAlign = StringAlignmentNear;
  StringTrimming m_trimming = StringTrimmingCharacter;
};

// ---- drawing ----
class Graphics {
 public:
  explicit Graphics(HDC hdc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  // The caller owns the result and must delete it. Failure does not show as a null pointer, so
  // check GetLastStatus.
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  // Reading the status does not clear it.
  Status GetLastStatus() const { return m_status; }

  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode() const { return m_interpolation; }
  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const { return m_smoothing; }
  Status SetCompositingMode(CompositingMode mode);
  CompositingMode GetCompositingMode() const { return m_compositing; }
  Status SetCompositingQuality(CompositingQuality quality);
  Status SetPixelOffsetMode(PixelOffsetMode mode);
  PixelOffsetMode GetPixelOffsetMode() const { return m_pixelOffset; }
  Status SetTextRenderingHint(TextRenderingHint hint);
  Status SetPageUnit(Unit unit);

  Status Clear(const Color& color);
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, REAL x, REAL y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
  Status DrawImage(Image* image, const Rect& dest);
  Status DrawImage(Image* image, const RectF& dest);
  Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit,
                   const void* attributes = nullptr, void* callback = nullptr, void* callbackData = nullptr);
  Status DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight, Unit unit,
                   const void* attributes = nullptr, void* callback = nullptr, void* callbackData = nullptr);

  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  // The members of Rect are INT and so reach the INT overload, while RectF reaches the REAL one.
  // The other Rect and RectF shortcuts below work the same way.
  Status FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
  Status FillRectangle(const Brush* brush, const RectF& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
  // An outline reaches one pixel further than a fill of the same size. With a 1-pixel pen, (0, 0,
  // 10, 5) marks columns 0 to 10 and rows 0 to 5, whereas FillRectangle covers 0 to 9 and 0 to 4.
  // Pass width - 1 and height - 1 to keep a border inside its box.
  Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
  Status DrawRectangle(const Pen* pen, const RectF& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
  Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillEllipse(const Brush* brush, const RectF& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
  Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawEllipse(const Pen* pen, const RectF& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, const Point& a, const Point& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
  Status DrawLine(const Pen* pen, const PointF& a, const PointF& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
  Status DrawLines(const Pen* pen, const PointF* points, INT count);
  Status DrawLines(const Pen* pen, const Point* points, INT count);
  Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode = FillModeAlternate);
  Status FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode = FillModeAlternate);
  Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
  Status DrawPolygon(const Pen* pen, const Point* points, INT count);
  // Takes no fill mode, unlike FillPolygon, because the path carries its own.
  Status FillPath(const Brush* brush, const GraphicsPath* path);
  Status DrawPath(const Pen* pen, const GraphicsPath* path);

  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                    const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                    const Brush* brush);
  // The last two results are optional: null means the caller does not want them, so they must be
  // tested before being written.
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                       RectF* bounds, INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* bounds) const;

  Status SetClip(const Rect& rect);
  Status SetClip(const RectF& rect);
  Status ResetClip();
  // As in GDI+ and Cairo, a new transform applies before those already set. After
  // TranslateTransform(10, 0) and then ScaleTransform(2, 2), the point (1, 1) is first scaled to
  // (2, 2) and then moved to (12, 2); the opposite order of calls gives (22, 2).
  Status TranslateTransform(REAL dx, REAL dy);
  Status ScaleTransform(REAL sx, REAL sy);
  Status RotateTransform(REAL degrees);
  Status ResetTransform();
  // The state is a plain number with no destructor, so an early return between Save and Restore
  // leaves the changed clip or transform in place.
  GraphicsState Save();
  Status Restore(GraphicsState state);

 private:
  // Strokes are told apart from fills because Cairo centres a stroke on its path: a 1-pixel line
  // at y = 5 would span 4.5 to 5.5 and touch two rows. Moved by half a pixel it spans 5 to 6 and
  // fills one row, while a filled rectangle on integer edges already meets the pixel grid.
  void Begin(bool forStroke, bool antialiasText = false);
  void End();
  // Fills or strokes the path that addPath builds, with the brush or pen.
  template <class AddPath> Status FillShape(const Brush* brush, AddPath&& addPath);
  template <class AddPath> Status StrokeShape(const Pen* pen, AddPath&& addPath);
  // Works in double because it represents every INT and every REAL exactly, whereas a REAL loses
  // whole numbers above 16,777,216.
  Status DrawImageScaled(Image* image, double x, double y, double width, double height, double srcX, double srcY,
                         double srcWidth, double srcHeight);

  _cairo* m_cr = nullptr;
  Status m_status = Ok;
  // The starting modes are concrete values, so the getters of a new Graphics return Bilinear or
  // None and not the Default enumerators. Code that compares with a Default value will not match.
  InterpolationMode m_interpolation = InterpolationModeBilinear;
  SmoothingMode m_smoothing = SmoothingModeNone;
  CompositingMode m_compositing = CompositingModeSourceOver;
  PixelOffsetMode m_pixelOffset = PixelOffsetModeNone;
  std::vector<int> m_saved;
};

}  // namespace Gdiplus

namespace vorlane::win {
// Writes the image as a PNG file through ReplaceFileBytes (a failed write
// leaves the file that was there); error says why on failure.
bool SaveImagePng(const Gdiplus::Image& image, const std::wstring& path, std::wstring& error);
}  // namespace vorlane::win
