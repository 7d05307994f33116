// GDI over Cairo: objects, device contexts and drawing.
#include "win_gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "win_gdi_internal.h"
#include "win_window_internal.h"

namespace vorlane::win::detail {
namespace {

// Guards membership in the two sets below, not the fields of the objects and DCs in them. A
// pointer obtained from a lookup is used after the lock is gone, so an object must not be deleted
// on one thread while another draws with it.
std::recursive_mutex g_gdiMutex;
std::unordered_set<const void*> g_objects;  // live GDI objects (stock ones included)
std::unordered_set<const void*> g_dcs;

// A handle is the object's own address, and being in the set is what makes it valid. Every creator
// has to pass through here, or the lookups will reject its handle.
template <class T>
T* Register(T* object) {
  std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
  g_objects.insert(object);
  return object;
}

// Membership is tested before the pointer is touched. Null, a deleted object's address or a small
// system-colour brush value therefore gives null and is never dereferenced.
GdiObject* LookupObject(HGDIOBJ handle) {
  std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
  return g_objects.count(handle) ? static_cast<GdiObject*>(handle) : nullptr;
}

// Checks the type tag before the downcast, so passing a pen where a brush is expected gives null
// rather than a misread object.
template <class T>
T* LookupAs(HGDIOBJ handle, DWORD type) {
  GdiObject* object = LookupObject(handle);
  return object && object->type == type ? static_cast<T*>(object) : nullptr;
}

PenObject* MakePen(UINT style, int width, COLORREF color, bool stock) {
  auto* pen = new PenObject;
  pen->pen.lopnStyle = style;
  pen->pen.lopnWidth.x = width;
  pen->pen.lopnColor = color;
  pen->stock = stock;
  return Register(pen);
}

BrushObject* MakeBrush(UINT style, COLORREF color, ULONG_PTR hatch, bool stock) {
  auto* brush = new BrushObject;
  brush->brush.lbStyle = style;
  brush->brush.lbColor = color;
  brush->brush.lbHatch = hatch;
  brush->stock = stock;
  return Register(brush);
}

// The font is resolved once, here. Drawing and measuring use `spec`, while `font` keeps the
// request as it was made for GetObjectW and GetTextFaceW to report.
FontObject* MakeFont(const LOGFONTW& lf, bool stock) {
  auto* font = new FontObject;
  font->font = lf;
  font->spec = ResolveFont(lf);
  font->stock = stock;
  return Register(font);
}

LOGFONTW FaceFont(const wchar_t* face, LONG height, LONG weight) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Copies at most LF_FACESIZE - 1 characters into a zeroed structure, so the last element remains
  // the terminator.
  std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

struct StockObjects {
  // Indexed by the Win32 stock object numbers. Slots not filled below stay null, and
  // GetStockObject passes that null on.
  GdiObject* objects[20] = {};
  BitmapObject* defaultBitmap = nullptr;
  StockObjects() {
    objects[WHITE_BRUSH] = MakeBrush(BS_SOLID, RGB(255, 255, 255), 0, true);
    objects[LTGRAY_BRUSH] = MakeBrush(BS_SOLID, RGB(192, 192, 192), 0, true);
    objects[GRAY_BRUSH] = MakeBrush(BS_SOLID, RGB(128, 128, 128), 0, true);
    objects[DKGRAY_BRUSH] = MakeBrush(BS_SOLID, RGB(64, 64, 64), 0, true);
    objects[BLACK_BRUSH] = MakeBrush(BS_SOLID, RGB(0, 0, 0), 0, true);
    objects[NULL_BRUSH] = MakeBrush(BS_NULL, 0, 0, true);
    objects[WHITE_PEN] = MakePen(PS_SOLID, 1, RGB(255, 255, 255), true);
    objects[BLACK_PEN] = MakePen(PS_SOLID, 1, RGB(0, 0, 0), true);
    objects[NULL_PEN] = MakePen(PS_NULL, 1, 0, true);
    objects[SYSTEM_FONT] = MakeFont(FaceFont(L"System", -13, FW_BOLD), true);
    objects[DEFAULT_GUI_FONT] = MakeFont(FaceFont(L"MS Shell Dlg", -11, FW_NORMAL), true);
    auto* dcBrush = MakeBrush(BS_SOLID, RGB(255, 255, 255), 0, true);
    // This mark makes UseBrush take the colour from the DC instead of the brush. DC_PEN has no
    // such mark: PenColor recognises it by its address.
    dcBrush->dcBrush = true;
    objects[DC_BRUSH] = dcBrush;
    objects[DC_PEN] = MakePen(PS_SOLID, 1, RGB(0, 0, 0), true);
    // The 1x1 picture a memory DC draws on until a real bitmap is selected. A null bitmap in a
    // DcState stands for it.
    defaultBitmap = new BitmapObject;
    defaultBitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    defaultBitmap->stock = true;
    Register(defaultBitmap);
  }
};

// The constructor must not call Stock() itself, directly or through a helper, because re-entering
// the initialisation of a function's static is undefined.
StockObjects& Stock() {
  static StockObjects* stock = new StockObjects;  // lives for the process
  return *stock;
}

// The count records how many DC states hold the object, and DeleteObject refuses while it is above
// zero. Selecting the object that is already in the slot takes one off and adds one back, so the
// count is unchanged.
void Select(GdiObject*& slot, GdiObject* object) {
  if (slot) --slot->selectedCount;
  slot = object;
  if (slot) ++slot->selectedCount;
}

// A PenObject* slot cannot bind to a GdiObject*& parameter, so the pointer goes through a
// base-typed local and is written back afterwards.
template <class T>
void SelectTyped(T*& slot, T* object) {
  GdiObject* base = slot;
  Select(base, object);
  slot = static_cast<T*>(base);
}

// For a fresh state whose slots are null. The bitmap is left null on purpose, which TargetSurface
// reads as the default bitmap.
void InitState(DcState& state) {
  SelectTyped(state.pen, static_cast<PenObject*>(Stock().objects[BLACK_PEN]));
  SelectTyped(state.brush, static_cast<BrushObject*>(Stock().objects[WHITE_BRUSH]));
  SelectTyped(state.font, static_cast<FontObject*>(Stock().objects[DEFAULT_GUI_FONT]));
}

// Must follow a plain copy of a DcState, which duplicates pointers without counting them.
// Otherwise releasing both copies would take two off each count and destroy the same clip region
// twice.
void CopyStateRefs(DcState& state) {
  // A copied state holds its own references to the selected objects and clip.
  if (state.pen) ++state.pen->selectedCount;
  if (state.brush) ++state.brush->selectedCount;
  if (state.font) ++state.font->selectedCount;
  if (state.bitmap) ++state.bitmap->selectedCount;
  if (state.clip) state.clip = cairo_region_copy(state.clip);
}

// Gives back what InitState, CopyStateRefs and later selections took. Every slot ends up null, so
// a second call on the same state changes nothing.
void ReleaseState(DcState& state) {
  SelectTyped(state.pen, static_cast<PenObject*>(nullptr));
  SelectTyped(state.brush, static_cast<BrushObject*>(nullptr));
  SelectTyped(state.font, static_cast<FontObject*>(nullptr));
  SelectTyped(state.bitmap, static_cast<BitmapObject*>(nullptr));
  if (state.clip) cairo_region_destroy(state.clip);
  state.clip = nullptr;
}

// The state is filled before the DC enters the set, so a lookup cannot return a DC without its
// default pen, brush and font.
HDC NewDC(DeviceContext* dc) {
  InitState(dc->state);
  std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
  g_dcs.insert(dc);
  return reinterpret_cast<HDC>(dc);
}

// The mapping is a shift with no scaling. With a viewport origin of (10, 20) and a window origin
// of (3, 0), the logical point (5, 5) becomes (12, 25).
POINT ToDevice(const DeviceContext& dc, int x, int y) {
  return POINT{x + dc.state.viewportOrg.x - dc.state.windowOrg.x, y + dc.state.viewportOrg.y - dc.state.windowOrg.y};
}

// Only the corner is converted, because a shift leaves width and height alone. A rectangle with
// its edges reversed comes out empty.
cairo_rectangle_int_t DeviceRect(const DeviceContext& dc, const RECT& r) {
  const POINT a = ToDevice(dc, r.left, r.top);
  return cairo_rectangle_int_t{a.x, a.y, std::max<int>(0, r.right - r.left), std::max<int>(0, r.bottom - r.top)};
}

// The colour a pen or brush paints in.
COLORREF PenColor(const DeviceContext& dc, const PenObject* pen) {
  return pen == Stock().objects[DC_PEN] ? dc.state.dcPenColor : pen->pen.lopnColor;
}

// Sets the brush as the source of `cr`. False means there is nothing to paint (a null or unknown
// handle, or BS_NULL), and callers then skip the fill. Any style other than null and hatched
// paints as a solid colour.
bool UseBrush(cairo_t* cr, const DeviceContext& dc, HBRUSH handle) {
  COLORREF color = 0;
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  // Win32 lets a system colour index plus one stand in for a brush handle. Such values must be
  // caught before the object lookup, which does not know them.
  if (value > 0 && value < 64) {
    if (!BrushColor(handle, color)) return false;
    SetSourceColor(cr, color);
    return true;
  }
  const auto* brush = LookupAs<BrushObject>(handle, OBJ_BRUSH);
  if (!brush || brush->brush.lbStyle == BS_NULL) return false;
  color = brush->dcBrush ? dc.state.dcBrushColor : brush->brush.lbColor;
  if (brush->brush.lbStyle != BS_HATCHED) {
    SetSourceColor(cr, color);
    return true;
  }
  // An 8x8 hatch tile in the brush colour; the background stays as it is
  // (transparent background mode) or takes the background colour.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* t = cairo_create(tile);
  cairo_set_antialias(t, CAIRO_ANTIALIAS_NONE);
  if (dc.state.bkMode == OPAQUE) {
    SetSourceColor(t, dc.state.bkColor);
    cairo_paint(t);
  }
  SetSourceColor(t, color);
  cairo_set_line_width(t, 1);
  const ULONG_PTR hatch = brush->brush.lbHatch;
  auto line = [t](double x0, double y0, double x1, double y1) {
    cairo_move_to(t, x0, y0);
    cairo_line_to(t, x1, y1);
  };
  // The lines sit at 3.5 because a one-pixel stroke centred there covers exactly pixel row or
  // column 3. The two cross styles draw both of their lines.
  if (hatch == HS_HORIZONTAL || hatch == HS_CROSS) line(0, 3.5, 8, 3.5);
  if (hatch == HS_VERTICAL || hatch == HS_CROSS) line(3.5, 0, 3.5, 8);
  if (hatch == HS_FDIAGONAL || hatch == HS_DIAGCROSS) line(0, 0, 8, 8);
  if (hatch == HS_BDIAGONAL || hatch == HS_DIAGCROSS) line(0, 8, 8, 0);
  cairo_stroke(t);
  cairo_destroy(t);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  // Repeating the tile covers the whole shape. Cairo ties the pattern to the coordinates in force
  // when the source is set, so the hatch lines up with the DC's logical origin and not with each
  // shape's corner.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_set_source(cr, pattern);
  // The context keeps the pattern alive and the pattern keeps the tile alive, so both local
  // references can be dropped here.
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(tile);
  return true;
}

// Applies the DC's raster operation to a context about to draw.
void ApplyRop(cairo_t* cr, const DeviceContext& dc) {
  // A white source under DIFFERENCE yields 1 minus the destination: a channel of 0x20 becomes
  // 0xDF, and drawing the same thing again brings 0x20 back. These branches replace the source, so
  // the function has to run after the pen or brush colour is set.
  if (dc.state.rop2 == R2_NOT || dc.state.rop2 == R2_XORPEN) {
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
  } else if (dc.state.rop2 == R2_BLACK) {
    cairo_set_source_rgb(cr, 0, 0, 0);
  } else if (dc.state.rop2 == R2_WHITE) {
    cairo_set_source_rgb(cr, 1, 1, 1);
  }
}

// Sets colour, width and dashes for a stroke; false means the DC has no visible pen. A width of 0
// counts as 1. Dash lengths are in pixels and do not grow with the pen's width.
bool UsePen(cairo_t* cr, const DeviceContext& dc, double& width) {
  const PenObject* pen = dc.state.pen;
  if (!pen || (pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL) return false;
  width = std::max<LONG>(1, pen->pen.lopnWidth.x);
  SetSourceColor(cr, PenColor(dc, pen));
  cairo_set_line_width(cr, width);
  static const double dash[] = {6, 2};
  static const double dot[] = {1, 1};
  static const double dashDot[] = {6, 2, 1, 2};
  static const double dashDotDot[] = {6, 2, 1, 2, 1, 2};
  switch (pen->pen.lopnStyle & PS_STYLE_MASK) {
    case PS_DASH:
      cairo_set_dash(cr, dash, 2, 0);
      break;
    case PS_DOT:
      cairo_set_dash(cr, dot, 2, 0);
      break;
    case PS_DASHDOT:
      cairo_set_dash(cr, dashDot, 4, 0);
      break;
    case PS_DASHDOTDOT:
      cairo_set_dash(cr, dashDotDot, 6, 0);
      break;
    default:
      break;
  }
  ApplyRop(cr, dc);
  return true;
}

// Fills then outlines the current path of `cr` with the DC's brush and pen.
void FillAndStroke(cairo_t* cr, DeviceContext& dc) {
  // A saved state does not include the path, so the shape survives the restore while the brush's
  // source and operator are dropped. The pen then starts from the plain state.
  cairo_save(cr);
  if (UseBrush(cr, dc, reinterpret_cast<HBRUSH>(dc.state.brush))) {
    ApplyRop(cr, dc);
    // Keeps the path for the stroke below. When there is no visible pen, the path is discarded
    // explicitly so that it cannot leak into a later drawing step on the same context.
    cairo_fill_preserve(cr);
  }
  cairo_restore(cr);
  double width = 1;
  if (UsePen(cr, dc, width))
    cairo_stroke(cr);
  else
    cairo_new_path(cr);
}

// A box path for a shape drawn with the DC's pen: on the pen's centre line.
void ShapeBox(const DeviceContext& dc, int left, int top, int right, int bottom, double& x, double& y, double& w,
              double& h) {
  const PenObject* pen = dc.state.pen;
  const bool nullPen = !pen || (pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL;
  const double penWidth = nullPen ? 1 : std::max<LONG>(1, pen->pen.lopnWidth.x);
  // A stroke reaches half its width to both sides of the path, so moving the path in by that half
  // keeps the outline inside the given box. For a box from 0 to 10, a pen of 3 gives x = 1.5 and w
  // = 7, and the stroke covers 0 to 10.
  const double inset = penWidth / 2;
  // Corners may come in any order; sorting them here spares the path builders negative sizes.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  x = left + inset;
  y = top + inset;
  w = std::max(0.0, right - left - penWidth);
  h = std::max(0.0, bottom - top - penWidth);
  if (nullPen) {
    // Without a pen, GDI fills one pixel less to the right and bottom.
    x = left;
    y = top;
    w = std::max(0, right - left - 1);
    h = std::max(0, bottom - top - 1);
  }
}

// Scales a unit circle to the box. The restore before any stroking matters: the path keeps its
// stretched shape, but the pen is not stretched along with it. An empty box adds no path, so
// nothing is drawn.
void EllipsePath(cairo_t* cr, double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  // A radius is limited to half the side, so opposite corners can meet but not overlap. For a box
  // 10 wide, a radius of 8 becomes 5.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  auto corner = [cr](double cx, double cy, double rx, double ry, double a0, double a1) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
  };
  // Starts without a current point, since cairo_arc would otherwise draw a line to the first
  // corner. Between the corners that same joining line is wanted: it forms the straight sides,
  // clockwise from the top right.
  cairo_new_sub_path(cr);
  corner(x + w - rx, y + ry, rx, ry, -M_PI / 2, 0);
  corner(x + w - rx, y + h - ry, rx, ry, 0, M_PI / 2);
  corner(x + rx, y + h - ry, rx, ry, M_PI / 2, M_PI);
  corner(x + rx, y + ry, rx, ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The flush makes pending Cairo drawing visible in the pixel memory. A point outside the picture
// reads as 0, the same value as a transparent black pixel, so a caller who needs to tell them
// apart checks the bounds first, as GetPixel does.
std::uint32_t ReadPixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint32_t argb = 0;
  std::memcpy(&argb, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
  return argb;
}

COLORREF ToColorRef(std::uint32_t argb) {
  const unsigned a = argb >> 24;
  // Undoes Cairo's premultiplied alpha with rounding. With alpha 128, a stored 64 becomes (64 *
  // 255 + 64) / 128 = 128. Alpha 0 carries no colour and gives black, which also avoids the
  // division by zero.
  auto channel = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
  return RGB(channel((argb >> 16) & 0xFF), channel((argb >> 8) & 0xFF), channel(argb & 0xFF));
}

}  // namespace

// ---- shared helpers ----

DeviceContext* LookupDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
  return g_dcs.count(hdc) ? reinterpret_cast<DeviceContext*>(hdc) : nullptr;
}

// The DC stores the window's handle and not its address, and TargetSurface looks it up at each
// use. The clip is copied, so the caller still owns the region passed in.
HDC CreateWindowDCFor(Window& w, const cairo_region_t* clip) {
  auto* dc = new DeviceContext;
  dc->window = w.handle;
  if (clip) dc->deviceClip = cairo_region_copy(clip);
  HDC hdc = NewDC(dc);
  // A window's DC starts with the window's font, as controls draw with it.
  return hdc;
}

// The handle leaves the set first, so it no longer resolves while the DC is taken apart. The saved
// states are released along with the current one; otherwise the objects they hold would count as
// selected for good and DeleteObject would keep refusing them.
void FreeDC(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return;
  {
    std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
    g_dcs.erase(dc);
  }
  ReleaseState(dc->state);
  for (DcState& s : dc->saved) ReleaseState(s);
  if (dc->deviceClip) cairo_region_destroy(dc->deviceClip);
  delete dc;
}

// The surface is borrowed: the bitmap or window keeps it, and callers must not destroy it. The
// result is null when a window DC's window can no longer be found.
cairo_surface_t* TargetSurface(DeviceContext& dc) {
  if (dc.memory) return dc.state.bitmap ? dc.state.bitmap->surface : Stock().defaultBitmap->surface;
  Window* w = Lookup(dc.window);
  return w ? EnsureSurface(*w) : nullptr;
}

// Where drawing may land, in device coordinates: the picture's bounds, cut by the DC's fixed clip
// and then by the clip the program set. Without a surface the result is empty. The caller must
// destroy the region.
cairo_region_t* EffectiveClip(DeviceContext& dc) {
  cairo_surface_t* surface = TargetSurface(dc);
  cairo_rectangle_int_t all{0, 0, 0, 0};
  if (surface) {
    all.width = cairo_image_surface_get_width(surface);
    all.height = cairo_image_surface_get_height(surface);
  }
  cairo_region_t* region = cairo_region_create_rectangle(&all);
  if (dc.deviceClip) cairo_region_intersect(region, dc.deviceClip);
  if (dc.state.clip) cairo_region_intersect(region, dc.state.clip);
  return region;
}

// Gives a fresh context with the DC's clip and origin applied, or null without a surface. The
// caller destroys it. With an empty clip no rectangles are added, and clipping to that empty path
// blocks all drawing.
cairo_t* OpenContext(DeviceContext& dc, bool antialias) {
  cairo_surface_t* surface = TargetSurface(dc);
  if (!surface) return nullptr;
  cairo_t* cr = cairo_create(surface);
  cairo_region_t* clip = EffectiveClip(dc);
  const int count = cairo_region_num_rectangles(clip);
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  cairo_region_destroy(clip);
  // The shift comes after the clip because the clip rectangles are already in device coordinates.
  // In the other order the clip would move with the origin.
  cairo_translate(cr, dc.state.viewportOrg.x - dc.state.windowOrg.x, dc.state.viewportOrg.y - dc.state.windowOrg.y);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  return cr;
}

// The colour of a brush without reference to a DC, so the DC brush reports its stored colour here
// and a hatched brush the colour of its lines. COLOR_WINDOW + 1 is 6, which is looked up as system
// colour 5.
bool BrushColor(HBRUSH brush, COLORREF& color) {
  const auto value = reinterpret_cast<std::uintptr_t>(brush);
  if (value > 0 && value < 64) {
    color = GetSysColor(static_cast<int>(value) - 1);
    return true;
  }
  const auto* object = LookupAs<BrushObject>(brush, OBJ_BRUSH);
  if (!object || object->brush.lbStyle == BS_NULL) return false;
  color = object->brush.lbColor;
  return true;
}

void SetSourceColor(cairo_t* cr, COLORREF color, double alpha) {
  cairo_set_source_rgba(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0, alpha);
}

FontObject* DefaultGuiFont() { return static_cast<FontObject*>(Stock().objects[DEFAULT_GUI_FONT]); }

FontObject* FontOf(HFONT font) { return LookupAs<FontObject>(font, OBJ_FONT); }

IconObject* LookupIcon(HICON icon) {
  std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
  return g_objects.count(icon) ? reinterpret_cast<IconObject*>(icon) : nullptr;
}

// Takes over the caller's reference to the surface; DestroyIcon drops it. The caller should not
// destroy the surface after this.
HICON CreateIconFromSurface(cairo_surface_t* surface) {
  auto* icon = new IconObject;
  icon->surface = surface;
  std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
  g_objects.insert(icon);
  return reinterpret_cast<HICON>(icon);
}

}  // namespace vorlane::win::detail

using namespace vorlane::win::detail;

// ---- objects ----

HGDIOBJ GetStockObject(int object) {
  // The limit matches the size of the stock array. A number inside it that has no object returns
  // null too.
  if (object < 0 || object >= 20) return nullptr;
  return Stock().objects[object];
}

// Returns the object that was selected before, so the caller can put it back when done. This
// matters for deletion: an object remains undeletable until every DC state has let go of it.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle) {
  DeviceContext* dc = LookupDC(hdc);
  GdiObject* object = LookupObject(handle);
  if (!dc || !object) return nullptr;
  DcState& s = dc->state;
  switch (object->type) {
    case OBJ_PEN: {
      PenObject* old = s.pen;
      SelectTyped(s.pen, static_cast<PenObject*>(object));
      return old;
    }
    case OBJ_BRUSH: {
      BrushObject* old = s.brush;
      SelectTyped(s.brush, static_cast<BrushObject*>(object));
      return old;
    }
    case OBJ_FONT: {
      FontObject* old = s.font;
      SelectTyped(s.font, static_cast<FontObject*>(object));
      return old;
    }
    case OBJ_BITMAP: {
      // A bitmap goes only into a memory DC, because a window DC draws on its window's surface.
      if (!dc->memory) return nullptr;
      BitmapObject* old = s.bitmap ? s.bitmap : Stock().defaultBitmap;
      // The default bitmap is stored as null, in line with the meaning of an empty slot elsewhere.
      // The caller still sees it as an ordinary handle, since `old` replaces null with the real
      // object.
      SelectTyped(s.bitmap, static_cast<BitmapObject*>(object) == Stock().defaultBitmap
                                ? nullptr
                                : static_cast<BitmapObject*>(object));
      return old;
    }
    case OBJ_REGION:
      // For a region the result is a complexity code and not an earlier handle. The DC keeps a
      // copy, so the region is not counted as selected and may be deleted straight away.
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(handle))));
    default:
      return nullptr;
  }
}

// Refuses stock objects and those held by a DC state, saved ones included. A program that deletes
// its pen while it is still selected gets FALSE and the pen lives on.
BOOL DeleteObject(HGDIOBJ handle) {
  GdiObject* object = LookupObject(handle);
  if (!object || object->stock || object->selectedCount > 0) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
    g_objects.erase(object);
  }
  delete object;
  return TRUE;
}

int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
  GdiObject* object = LookupObject(handle);
  if (!object) return 0;
  // A null buffer asks for the size needed. A buffer that is too small gets nothing written and
  // the result is 0, so there are no partial copies.
  auto copy = [&](const void* data, int length) {
    if (!buffer) return length;
    if (size < length) return 0;
    std::memcpy(buffer, data, static_cast<size_t>(length));
    return length;
  };
  switch (object->type) {
    case OBJ_PEN:
      return copy(&static_cast<PenObject*>(object)->pen, sizeof(LOGPEN));
    case OBJ_BRUSH:
      return copy(&static_cast<BrushObject*>(object)->brush, sizeof(LOGBRUSH));
    case OBJ_FONT:
      return copy(&static_cast<FontObject*>(object)->font, sizeof(LOGFONTW));
    case OBJ_BITMAP: {
      // The size and row length come from the surface itself. bmBits stays null, so this call does
      // not give access to the pixels.
      cairo_surface_t* s = static_cast<BitmapObject*>(object)->surface;
      BITMAP bm{};
      bm.bmWidth = cairo_image_surface_get_width(s);
      bm.bmHeight = cairo_image_surface_get_height(s);
      bm.bmWidthBytes = cairo_image_surface_get_stride(s);
      bm.bmPlanes = 1;
      bm.bmBitsPixel = 32;
      return copy(&bm, sizeof(BITMAP));
    }
    default:
      return 0;
  }
}

DWORD GetObjectType(HGDIOBJ handle) {
  // DCs live in a set of their own, so they are looked for there before the handle is tried as a
  // drawing object.
  if (LookupDC(static_cast<HDC>(handle)))
    return LookupDC(static_cast<HDC>(handle))->memory ? OBJ_MEMDC : OBJ_DC;
  GdiObject* object = LookupObject(handle);
  return object ? object->type : 0;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->state.pen;
    case OBJ_BRUSH:
      return dc->state.brush;
    case OBJ_FONT:
      return dc->state.font;
    case OBJ_BITMAP:
      // Shows an empty slot as the default bitmap, the same handle SelectObject would return for
      // it.
      return dc->state.bitmap ? dc->state.bitmap : Stock().defaultBitmap;
    default:
      return nullptr;
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  return reinterpret_cast<HPEN>(MakePen(static_cast<UINT>(style), width, color, false));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) { return reinterpret_cast<HBRUSH>(MakeBrush(BS_SOLID, color, 0, false)); }

// Accepts the range from HS_HORIZONTAL to HS_DIAGCROSS, the styles UseBrush has lines for.
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return reinterpret_cast<HBRUSH>(MakeBrush(BS_HATCHED, color, static_cast<ULONG_PTR>(hatch), false));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  return reinterpret_cast<HBRUSH>(MakeBrush(brush->lbStyle, brush->lbColor, brush->lbHatch, false));
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  return reinterpret_cast<HFONT>(MakeFont(*font, false));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName) {
  // The fields are stored as given and can be read back with GetObjectW, but ResolveFont looks at
  // just the face, height, weight and italic flag. Width, escapement and underline therefore do
  // not change how text is drawn.
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // The structure starts zeroed and one character fewer than the array size is copied, so a long
  // name is cut and still terminated. A null name leaves the face empty, which resolves to the
  // sans family.
  if (faceName) std::wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  // Both sides must lie in 1 to 32767, which also stays within the size Cairo accepts for an
  // image. The DC argument is ignored because every bitmap here is 32-bit.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  auto* bitmap = new BitmapObject;
  bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) {
    delete bitmap;
    return nullptr;
  }
  cairo_t* cr = cairo_create(bitmap->surface);
  // A new Cairo image is fully transparent. Painting it gives opaque black, so the bitmap covers
  // what lies below when it is drawn with alpha.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return reinterpret_cast<HBITMAP>(Register(bitmap));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, width, height);
  // Pixels in another format are not read, and the caller then gets the black bitmap of the
  // requested size.
  if (!bitmap || !bits || planes != 1 || bitsPerPixel != 32) return bitmap;
  // 32-bit rows of BGRA words, top-down, taken as opaque.
  cairo_surface_t* s = reinterpret_cast<BitmapObject*>(bitmap)->surface;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const auto* src = static_cast<const unsigned char*>(bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = 0;
      // The input rows are packed without padding, while the surface's rows are `stride` bytes
      // apart, so the two offsets are worked out separately. In a bitmap 3 wide, pixel (1, 2) is
      // word 2 * 3 + 1 = 7, at byte 28.
      std::memcpy(&v, src + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4, 4);
      v |= 0xFF000000u;
      std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, &v, 4);
    }
  // Tells Cairo that the memory was changed behind its back. It pairs with the flush before the
  // loop, and both are needed around direct writes.
  cairo_surface_mark_dirty(s);
  return bitmap;
}

// ---- device contexts ----

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared before the checks, so the caller finds a null pointer after any failure.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Accepts just uncompressed 32-bit sections with a negative height, which in a DIB means the top
  // row comes first. That is also Cairo's row order, so both sides can share one block of memory.
  // A biHeight of -50 makes a bitmap 50 rows high.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biHeight >= 0)
    return nullptr;
  // Cairo's premultiplied ARGB32 words are the section's BGRA bytes, rows 4 x width apart.
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, h.biWidth, -h.biHeight);
  if (!bitmap) return nullptr;
  cairo_surface_t* s = reinterpret_cast<BitmapObject*>(bitmap)->surface;
  // The program computes pixel addresses itself with rows 4 * width apart, so a surface with
  // padded rows cannot be handed out.
  if (cairo_image_surface_get_stride(s) != 4 * h.biWidth) {
    DeleteObject(bitmap);
    return nullptr;
  }
  cairo_surface_flush(s);
  // Replaces the opaque black from CreateCompatibleBitmap with zero bytes, so a new section starts
  // out fully transparent.
  std::memset(cairo_image_surface_get_data(s), 0, static_cast<size_t>(4) * h.biWidth * -h.biHeight);
  cairo_surface_mark_dirty(s);
  // This is the surface's own memory, not a copy: what the program writes is what later transfers
  // read. The pointer lasts as long as the bitmap does.
  if (bits) *bits = cairo_image_surface_get_data(s);
  return bitmap;
}

// The new DC has no bitmap yet and draws on the shared 1x1 default one. Select a bitmap before
// drawing anything meant to be kept.
HDC CreateCompatibleDC(HDC) {
  auto* dc = new DeviceContext;
  dc->memory = true;
  return NewDC(dc);
}

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  // Accepts just the memory DCs made by CreateCompatibleDC; a window's or the screen's DC is left
  // alone.
  if (!dc || !dc->memory || dc->screen) return FALSE;
  FreeDC(hdc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return 0;
  DcState copy = dc->state;
  // The copy needs its own counts and its own clip region before it goes on the stack. RestoreDC
  // and FreeDC later release each entry separately.
  CopyStateRefs(copy);
  dc->saved.push_back(copy);
  // The result is the new depth, which is also the level number RestoreDC takes: the first save
  // returns 1.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return FALSE;
  const int count = static_cast<int>(dc->saved.size());
  // A negative number counts back from the latest save, and a positive one names a level. With
  // three saves, -1 gives index 2, while 1 gives index 0 and discards the two later ones.
  const int index = savedDC < 0 ? count + savedDC : savedDC - 1;
  if (index < 0 || index >= count) return FALSE;
  ReleaseState(dc->state);
  // The current state takes over the entry's references as they are. So that entry is only dropped
  // by the resize below and must not be released, while the levels above it are released one by
  // one.
  dc->state = dc->saved[static_cast<size_t>(index)];
  for (int i = count - 1; i > index; --i) ReleaseState(dc->saved[static_cast<size_t>(i)]);
  dc->saved.resize(static_cast<size_t>(index));
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      // The display is taken as 96 dots per inch, whatever the DC.
      return 96;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case HORZRES:
    case VERTRES: {
      DeviceContext* dc = LookupDC(hdc);
      cairo_surface_t* s = dc ? TargetSurface(*dc) : nullptr;
      // The resolution is the size of the DC's own picture when it has one. The screen's size is
      // the answer for an unknown DC or one without a surface.
      if (!s) return index == HORZRES ? GetSystemMetrics(SM_CXSCREEN) : GetSystemMetrics(SM_CYSCREEN);
      return index == HORZRES ? cairo_image_surface_get_width(s) : cairo_image_surface_get_height(s);
    }
    default:
      return 0;
  }
}

namespace {

// One body for both origins; the member pointer picks which one changes. The old value is handed
// out before the change, so a caller can restore it later. ToDevice adds the viewport origin and
// subtracts the window origin, so raising the window origin moves drawing left and up.
BOOL SetOrigin(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT previous, bool offset) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return FALSE;
  POINT& origin = dc->state.*field;
  if (previous) *previous = origin;
  if (offset) {
    origin.x += x;
    origin.y += y;
  } else {
    origin = POINT{x, y};
  }
  return TRUE;
}

}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return SetOrigin(hdc, &DcState::viewportOrg, x, y, previous, false);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
  return SetOrigin(hdc, &DcState::viewportOrg, dx, dy, previous, true);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return SetOrigin(hdc, &DcState::windowOrg, x, y, previous, false);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.viewportOrg;
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.windowOrg;
  return TRUE;
}
BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc || !points) return FALSE;
  // The points are converted in place. A count of zero or less converts nothing and still
  // succeeds.
  for (int i = 0; i < count; ++i) points[i] = ToDevice(*dc, points[i].x, points[i].y);
  return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc || !points) return FALSE;
  for (int i = 0; i < count; ++i) {
    // The exact inverse of ToDevice. With a viewport x of 10 and a window x of 3, device 12
    // becomes 12 - (10 - 3) = 5.
    points[i].x -= dc->state.viewportOrg.x - dc->state.windowOrg.x;
    points[i].y -= dc->state.viewportOrg.y - dc->state.windowOrg.y;
  }
  return TRUE;
}

// Each setter returns the previous value so that the caller can restore it, or `failValue` when
// the DC is unknown. The new value is stored unchecked; setters that must reject bad input are
// written out by hand below.
#define VORLANE_DC_SETTER(Name, Type, field, failValue)                                   \
  Type Name(HDC hdc, Type value) {                                                        \
    DeviceContext* dc = LookupDC(hdc);                                                    \
    if (!dc) return failValue;                                                            \
    const Type old = static_cast<Type>(dc->state.field);                                  \
    dc->state.field = value;                                                              \
    return old;                                                                           \
  }
VORLANE_DC_SETTER(SetBkColor, COLORREF, bkColor, CLR_INVALID)
VORLANE_DC_SETTER(SetTextColor, COLORREF, textColor, CLR_INVALID)
VORLANE_DC_SETTER(SetDCBrushColor, COLORREF, dcBrushColor, CLR_INVALID)
VORLANE_DC_SETTER(SetDCPenColor, COLORREF, dcPenColor, CLR_INVALID)
VORLANE_DC_SETTER(SetTextAlign, UINT, textAlign, 0xFFFFFFFF)
VORLANE_DC_SETTER(SetStretchBltMode, int, stretchMode, 0)
#undef VORLANE_DC_SETTER

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = LookupDC(hdc);
  // Rejecting other values keeps bkMode to the two cases the drawing code compares against. The
  // failure value 0 is neither of them.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int old = dc->state.bkMode;
  dc->state.bkMode = mode;
  return old;
}

int SetROP2(HDC hdc, int mode) {
  DeviceContext* dc = LookupDC(hdc);
  // 1 to 16 are the codes from R2_BLACK to R2_WHITE. The mode is stored here and takes effect in
  // ApplyRop, which pen and shape drawing go through; FillRect and text do not use it.
  if (!dc || mode < 1 || mode > 16) return 0;
  const int old = dc->state.rop2;
  dc->state.rop2 = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  return dc ? dc->state.bkMode : 0;
}
COLORREF GetBkColor(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  return dc ? dc->state.bkColor : CLR_INVALID;
}
COLORREF GetTextColor(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  return dc ? dc->state.textColor : CLR_INVALID;
}
int GetROP2(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  return dc ? dc->state.rop2 : 0;
}
UINT GetTextAlign(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  return dc ? dc->state.textAlign : 0xFFFFFFFF;
}

// ---- regions and clipping ----

namespace {

RegionObject* RegionOf(HRGN region) { return LookupAs<RegionObject>(region, OBJ_REGION); }

// Cairo keeps a region as rectangles that do not overlap, so their number alone tells empty,
// simple and complex apart.
int Complexity(const cairo_region_t* region) {
  const int count = cairo_region_num_rectangles(region);
  return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // The object has to be registered before the next line, because SetRectRgn finds it through its
  // handle.
  auto* region = Register(new RegionObject);
  SetRectRgn(reinterpret_cast<HRGN>(region), left, top, right, bottom);
  return reinterpret_cast<HRGN>(region);
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  RegionObject* region = RegionOf(handle);
  if (!region) return FALSE;
  cairo_region_destroy(region->region);
  // Reversed edges are swapped, so (10, 10, 0, 0) describes the same region as (0, 0, 10, 10). The
  // right and bottom edges lie outside the region.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const cairo_rectangle_int_t r{left, top, right - left, bottom - top};
  region->region = cairo_region_create_rectangle(&r);
  return TRUE;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  RegionObject* d = RegionOf(dst);
  RegionObject* ra = RegionOf(a);
  RegionObject* rb = RegionOf(b);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  // The result is built in a fresh copy and stored at the end. So `dst` may be the same region as
  // `a` or `b`, and an unknown mode leaves it as it was.
  cairo_region_t* result = cairo_region_copy(ra->region);
  switch (mode) {
    case RGN_AND:
      cairo_region_intersect(result, rb->region);
      break;
    case RGN_OR:
      cairo_region_union(result, rb->region);
      break;
    case RGN_XOR:
      cairo_region_xor(result, rb->region);
      break;
    case RGN_DIFF:
      cairo_region_subtract(result, rb->region);
      break;
    case RGN_COPY:
      break;
    default:
      cairo_region_destroy(result);
      return ERROR;
  }
  cairo_region_destroy(d->region);
  d->region = result;
  return Complexity(result);
}

int GetRgnBox(HRGN handle, LPRECT rect) {
  RegionObject* region = RegionOf(handle);
  if (!region || !rect) return ERROR;
  cairo_rectangle_int_t r;
  cairo_region_get_extents(region->region, &r);
  // Cairo gives a corner and a size; the RECT needs the far edges, which lie just outside the
  // region.
  SetRect(rect, r.x, r.y, r.x + r.width, r.y + r.height);
  return Complexity(region->region);
}

BOOL PtInRegion(HRGN handle, int x, int y) {
  RegionObject* region = RegionOf(handle);
  return region && cairo_region_contains_point(region->region, x, y);
}

int OffsetRgn(HRGN handle, int dx, int dy) {
  RegionObject* region = RegionOf(handle);
  if (!region) return ERROR;
  cairo_region_translate(region->region, dx, dy);
  return Complexity(region->region);
}

// Replaces the program's clip, and a null handle removes it. The result describes the area that
// can really be drawn on, after the picture's bounds and the DC's own clip are taken into account,
// not the region passed in.
int SelectClipRgn(HDC hdc, HRGN handle) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return ERROR;
  if (dc->state.clip) cairo_region_destroy(dc->state.clip);
  dc->state.clip = nullptr;
  if (handle) {
    RegionObject* region = RegionOf(handle);
    if (!region) return ERROR;
    dc->state.clip = cairo_region_copy(region->region);  // region in device coordinates, as Win32 takes it
  }
  cairo_region_t* effective = EffectiveClip(*dc);
  const int result = Complexity(effective);
  cairo_region_destroy(effective);
  return result;
}

namespace {

// Narrows the clip by a rectangle, or cuts the rectangle out of it. The corners are logical and
// get converted here, unlike the region in SelectClipRgn, which is already in device coordinates.
int ChangeClip(HDC hdc, int left, int top, int right, int bottom, bool intersect) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return ERROR;
  const cairo_rectangle_int_t r = DeviceRect(*dc, RECT{left, top, right, bottom});
  if (!dc->state.clip) {
    // Without a clip there is nothing to cut from, so the whole drawable area becomes the starting
    // region. The DC then owns it.
    cairo_region_t* all = EffectiveClip(*dc);
    dc->state.clip = all;
  }
  if (intersect) {
    cairo_region_intersect_rectangle(dc->state.clip, &r);
  } else {
    cairo_region_subtract_rectangle(dc->state.clip, &r);
  }
  cairo_region_t* effective = EffectiveClip(*dc);
  const int result = Complexity(effective);
  cairo_region_destroy(effective);
  return result;
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return ChangeClip(hdc, left, top, right, bottom, true);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return ChangeClip(hdc, left, top, right, bottom, false);
}

int GetClipBox(HDC hdc, LPRECT rect) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc || !rect) return ERROR;
  cairo_region_t* effective = EffectiveClip(*dc);
  cairo_rectangle_int_t r;
  cairo_region_get_extents(effective, &r);
  const int result = Complexity(effective);
  cairo_region_destroy(effective);
  // The box is computed in device coordinates and shifted back, so the caller gets logical ones
  // that fit the other drawing calls.
  const int dx = dc->state.viewportOrg.x - dc->state.windowOrg.x;
  const int dy = dc->state.viewportOrg.y - dc->state.windowOrg.y;
  SetRect(rect, r.x - dx, r.y - dy, r.x + r.width - dx, r.y + r.height - dy);
  return result;
}

// Copies the program's own clip into `handle`, in device coordinates. 1 means copied, 0 means that
// no clip is set and the region was left alone, and -1 means a bad handle.
int GetClipRgn(HDC hdc, HRGN handle) {
  DeviceContext* dc = LookupDC(hdc);
  RegionObject* region = RegionOf(handle);
  if (!dc || !region) return -1;
  if (!dc->state.clip) return 0;
  cairo_region_destroy(region->region);
  region->region = cairo_region_copy(dc->state.clip);
  return 1;
}

// ---- drawing ----

namespace {

// Runs `draw` on a context of the DC; false when the DC does not exist.
template <class F>
BOOL WithContext(HDC hdc, F&& draw, bool antialias = false) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return FALSE;
  // Each drawing call gets its own context, so sources, clips, operators and transforms set by
  // `draw` end with that call. Lasting state belongs in the DcState.
  cairo_t* cr = OpenContext(*dc, antialias);
  if (!cr) return FALSE;
  draw(cr, *dc);
  cairo_destroy(cr);
  return TRUE;
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return FALSE;
  // The result tells whether a context could be opened. With a null brush nothing is painted, and
  // the call still succeeds.
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& dc) {
    if (!UseBrush(cr, dc, brush)) return;
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
  });
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return FALSE;
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& dc) {
    if (!UseBrush(cr, dc, brush) || rect->right <= rect->left || rect->bottom <= rect->top) return;
    // Under the even-odd rule the area inside both rectangles counts as outside, which leaves a
    // frame one pixel wide. For a 10x10 rectangle that is 100 - 64 = 36 pixels.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_rectangle(cr, rect->left + 1, rect->top + 1, rect->right - rect->left - 2, rect->bottom - rect->top - 2);
    cairo_fill(cr);
  });
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext&) {
    // White under DIFFERENCE turns every channel into its complement, so inverting the same
    // rectangle twice restores the picture.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
  });
}

BOOL FillRgn(HDC hdc, HRGN handle, HBRUSH brush) {
  RegionObject* region = RegionOf(handle);
  if (!region) return FALSE;
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& dc) {
    // The brush is set while the DC's origin still applies, so a hatch lines up with one painted
    // by FillRect. Resetting the matrix first would shift the pattern.
    if (!UseBrush(cr, dc, brush)) return;
    cairo_identity_matrix(cr);  // regions are in device coordinates
    const int count = cairo_region_num_rectangles(region->region);
    for (int i = 0; i < count; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region->region, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_fill(cr);
  });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& dc) {
    double x, y, w, h;
    // The path runs along the middle of the pen. For a box from 0 to 10 and a one-pixel pen it
    // lies at 0.5 to 9.5, so the outline falls on pixels 0 and 9 and the right and bottom edges
    // stay outside.
    ShapeBox(dc, left, top, right, bottom, x, y, w, h);
    cairo_rectangle(cr, x, y, w, h);
    FillAndStroke(cr, dc);
  });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& dc) {
    double x, y, w, h;
    ShapeBox(dc, left, top, right, bottom, x, y, w, h);
    // Win32 gives the full width and height of the corner ellipse, so half of each is the radius.
    RoundRectPath(cr, x, y, w, h, width / 2.0, height / 2.0);
    FillAndStroke(cr, dc);
  });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& dc) {
    double x, y, w, h;
    // The same box as for Rectangle, so an ellipse and a rectangle with equal corners touch the
    // same outermost pixels.
    ShapeBox(dc, left, top, right, bottom, x, y, w, h);
    EllipsePath(cr, x, y, w, h);
    FillAndStroke(cr, dc);
  });
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& dc) {
    // With this rule, areas that the outline crosses twice stay unfilled, such as the middle of a
    // five-pointed star drawn in one stroke.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // The half pixel puts each vertex at the centre of its pixel. A one-pixel stroke then covers
    // that pixel instead of straddling two.
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    cairo_close_path(cr);
    FillAndStroke(cr, dc);
  });
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& dc) {
    double width = 1;
    // The line is left open and unfilled. The DC's current position is neither read nor moved,
    // unlike with LineTo.
    if (!UsePen(cr, dc, width)) return;
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    cairo_stroke(cr);
  });
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.position;
  // The position is kept in logical coordinates, so changing an origin before LineTo moves the
  // start of the line as well.
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return FALSE;
  const POINT from = dc->state.position;
  // The position moves before any drawing and does so even when the pen is null, so the next
  // LineTo starts here in any case.
  dc->state.position = POINT{x, y};
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext& d) {
    double width = 1;
    if (!UsePen(cr, d, width)) return;
    // The last pixel is not drawn, as with GDI.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // A pen of odd width is centred on the middle of a pixel and one of even width on the border
    // between two, so its edges fall on whole pixels. Width 1 at y = 5 runs along 5.5 and covers
    // row 5.
    const double offset = std::fmod(width, 2.0) == 1.0 ? 0.5 : 0.0;
    double x0 = from.x + offset, y0 = from.y + offset, x1 = x + offset, y1 = y + offset;
    if (from.y == y) {
      // Horizontal: the run covers [min, max) of the end points' pixels.
      x0 = from.x;
      // The half-pixel offset is dropped along the line and kept across it. From (2, 5) to (8, 5)
      // the stroke spans x = 2 to 8, which is pixels 2 to 7.
      x1 = x;
    } else if (from.x == x) {
      y0 = from.y;
      y1 = y;
    }
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
  });
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  const BOOL ok = WithContext(hdc, [&](cairo_t* cr, DeviceContext&) {
    SetSourceColor(cr, color);
    // Drawn as a one-pixel fill and not written to memory, so the DC's origin and clip apply as
    // they do for shapes.
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
  });
  return ok ? color : CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return CLR_INVALID;
  cairo_surface_t* s = TargetSurface(*dc);
  if (!s) return CLR_INVALID;
  const POINT p = ToDevice(*dc, x, y);
  // Checked here because ReadPixel answers 0 outside the picture, which would come back as black
  // instead of CLR_INVALID.
  if (p.x < 0 || p.y < 0 || p.x >= cairo_image_surface_get_width(s) || p.y >= cairo_image_surface_get_height(s))
    return CLR_INVALID;
  return ToColorRef(ReadPixel(s, p.x, p.y));
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext&) {
    // A dotted frame that inverts, so drawing it twice removes it.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int x = rect->left; x < rect->right; x += 2) {
      cairo_rectangle(cr, x, rect->top, 1, 1);
      if (rect->bottom - 1 > rect->top) cairo_rectangle(cr, x, rect->bottom - 1, 1, 1);
    }
    // The sides start two rows down, as the top row has already drawn the corner, and stop before
    // the bottom row. For a rectangle 6 wide and 5 high, dots fall at x = 0, 2, 4 in rows 0 and 4,
    // and the sides add row 2.
    for (int y = rect->top + 2; y < rect->bottom - 1; y += 2) {
      cairo_rectangle(cr, rect->left, y, 1, 1);
      if (rect->right - 1 > rect->left) cairo_rectangle(cr, rect->right - 1, y, 1, 1);
    }
    // All dots are gathered into one path and filled once. Filling them one by one would invert a
    // dot twice, and so erase it, wherever two coincide.
    cairo_fill(cr);
  });
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  if (!rect) return FALSE;
  const COLORREF light = GetSysColor(COLOR_3DHIGHLIGHT), shadow = GetSysColor(COLOR_3DSHADOW),
                 dark = GetSysColor(COLOR_3DDKSHADOW), face = GetSysColor(COLOR_3DLIGHT);
  RECT r = *rect;
  // Draws a ring one pixel wide on the requested sides, then moves `r` in on those same sides, so
  // that the next ring lies inside this one. The bottom and right are painted last and take the
  // corners they share with the top and left.
  auto ring = [&](COLORREF topLeft, COLORREF bottomRight) {
    WithContext(hdc, [&](cairo_t* cr, DeviceContext&) {
      SetSourceColor(cr, topLeft);
      if (flags & BF_TOP) cairo_rectangle(cr, r.left, r.top, r.right - r.left, 1);
      if (flags & BF_LEFT) cairo_rectangle(cr, r.left, r.top, 1, r.bottom - r.top);
      cairo_fill(cr);
      SetSourceColor(cr, bottomRight);
      if (flags & BF_BOTTOM) cairo_rectangle(cr, r.left, r.bottom - 1, r.right - r.left, 1);
      if (flags & BF_RIGHT) cairo_rectangle(cr, r.right - 1, r.top, 1, r.bottom - r.top);
      cairo_fill(cr);
    });
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  // The outer rings must come before the inner ones, since each call shrinks `r`. With one outer
  // and one inner style on all four sides, a rectangle from 0 to 20 ends up as 2 to 18, and
  // BF_ADJUST returns that to the caller as the free space.
  if (edge & BDR_RAISEDOUTER) ring(face, dark);
  if (edge & BDR_SUNKENOUTER) ring(shadow, light);
  if (edge & BDR_RAISEDINNER) ring(light, shadow);
  if (edge & BDR_SUNKENINNER) ring(dark, face);
  if (flags & BF_ADJUST) *rect = r;
  return LookupDC(hdc) ? TRUE : FALSE;
}

BOOL GradientFill(HDC hdc, PTRIVERTEX vertices, ULONG vertexCount, LPVOID mesh, ULONG meshCount, ULONG mode) {
  if (!vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
  const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
  return WithContext(hdc, [&](cairo_t* cr, DeviceContext&) {
    for (ULONG i = 0; i < meshCount; ++i) {
      // An entry that names a vertex outside the array is skipped, and the remaining rectangles
      // are still painted.
      if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) continue;
      const TRIVERTEX& a = vertices[rects[i].UpperLeft];
      const TRIVERTEX& b = vertices[rects[i].LowerRight];
      cairo_pattern_t* p = mode == GRADIENT_FILL_RECT_H ? cairo_pattern_create_linear(a.x, 0, b.x, 0)
                                                        : cairo_pattern_create_linear(0, a.y, 0, b.y);
      // Colour channels are 16 bits wide with the 8-bit value in the high byte, so full intensity
      // is 0xFF00 = 65280. A value of 0x8000 gives 32768 / 65280, the same as 128 / 255.
      cairo_pattern_add_color_stop_rgb(p, 0, a.Red / 65280.0, a.Green / 65280.0, a.Blue / 65280.0);
      cairo_pattern_add_color_stop_rgb(p, 1, b.Red / 65280.0, b.Green / 65280.0, b.Blue / 65280.0);
      cairo_set_source(cr, p);
      // The two vertices may be any opposite corners. The gradient still runs from the first to
      // the second, so swapping them reverses the colours but not the area.
      cairo_rectangle(cr, std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    }
  });
}

// ---- bit transfers ----

namespace {

// The shared body of the block transfers. A negative `alpha` asks for a plain copy and 0 or more
// for blending. An empty target area succeeds without looking at the source.
BOOL Transfer(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
              DWORD rop, double alpha) {
  DeviceContext* d = LookupDC(dst);
  if (!d || width == 0 || height == 0) return d ? TRUE : FALSE;
  // These three operations take nothing from a source, so they are handled before `src` is looked
  // up, and `src` may be null.
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
    return WithContext(dst, [&](cairo_t* cr, DeviceContext& dc) {
      if (rop == PATCOPY) {
        if (!UseBrush(cr, dc, reinterpret_cast<HBRUSH>(dc.state.brush))) return;
      } else {
        cairo_set_source_rgb(cr, rop == WHITENESS, rop == WHITENESS, rop == WHITENESS);
      }
      cairo_rectangle(cr, x, y, width, height);
      cairo_fill(cr);
    });
  }
  DeviceContext* s = LookupDC(src);
  if (!s) return FALSE;
  cairo_surface_t* source = TargetSurface(*s);
  cairo_surface_t* target = TargetSurface(*d);
  if (!source || !target) return FALSE;
  // The source position goes through the source DC's own origins; the target's are applied by the
  // context that WithContext opens.
  const POINT sp = ToDevice(*s, srcX, srcY);
  cairo_surface_t* copy = nullptr;
  if (source == target) {
    // Copying within one picture: take the source first.
    copy = cairo_surface_create_similar_image(source, CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(source),
                                              cairo_image_surface_get_height(source));
    cairo_t* c = cairo_create(copy);
    cairo_set_source_surface(c, source, 0, 0);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    cairo_destroy(c);
    source = copy;
  }
  const BOOL ok = WithContext(dst, [&](cairo_t* cr, DeviceContext&) {
    // The paint below covers the whole clip, so the target rectangle has to limit it. The clip is
    // set before the scaling, while coordinates still are those of the target.
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // From here on, one unit is one source pixel. With `width` 20, `srcWidth` 10 and a source x of
    // 4, the scale is 2 and source pixel 5 lands at x + (5 - 4) * 2 = x + 2.
    cairo_scale(cr, static_cast<double>(width) / srcWidth, static_cast<double>(height) / srcHeight);
    cairo_set_source_surface(cr, source, -sp.x, -sp.y);
    const bool stretch = width != srcWidth || height != srcHeight;
    // Smoothing is used just for a real change of size in HALFTONE mode. A copy at equal size, or
    // a stretch in another mode, takes the nearest pixel and leaves colours unmixed.
    cairo_pattern_set_filter(cairo_get_source(cr), stretch && d->state.stretchMode == HALFTONE ? CAIRO_FILTER_BILINEAR
                                                                                                : CAIRO_FILTER_NEAREST);
    if (alpha >= 0) {
      // Blends over the target, using the source's own premultiplied alpha multiplied by the
      // constant one.
      cairo_paint_with_alpha(cr, alpha);
    } else {
      // SOURCE replaces the target's pixels, alpha included. The default operator would let the
      // target show through wherever the source is transparent.
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
    }
  });
  if (copy) cairo_surface_destroy(copy);
  return ok;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  return Transfer(dst, x, y, width, height, src, srcX, srcY, width, height, rop, -1);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  // Transfer divides by the source size to get its scale, so a zero must be stopped here.
  if (srcWidth == 0 || srcHeight == 0) return FALSE;
  return Transfer(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop, -1);
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend) {
  if (srcWidth <= 0 || srcHeight <= 0 || width < 0 || height < 0) return FALSE;
  // The constant is turned into 0 to 1, so 128 gives about 0.5. It cannot be negative, which is
  // what makes Transfer blend and not copy.
  return Transfer(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, SRCCOPY,
                  blend.SourceConstantAlpha / 255.0);
}

// ---- icons ----

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT) {
  IconObject* object = LookupIcon(icon);
  if (!object || !object->surface) return FALSE;
  const int iw = cairo_image_surface_get_width(object->surface);
  const int ih = cairo_image_surface_get_height(object->surface);
  // A size of zero or less means the icon's own size, separately for width and height.
  if (width <= 0) width = iw;
  if (height <= 0) height = ih;
  return WithContext(
      hdc,
      [&](cairo_t* cr, DeviceContext&) {
        cairo_translate(cr, x, y);
        cairo_scale(cr, static_cast<double>(width) / iw, static_cast<double>(height) / ih);
        cairo_set_source_surface(cr, object->surface, 0, 0);
        // Painted over the target with the icon's alpha, so its transparent parts leave the
        // background visible.
        cairo_paint(cr);
      },
      true);
}

BOOL DestroyIcon(HICON icon) {
  IconObject* object = LookupIcon(icon);
  if (!object) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> lock(g_gdiMutex);
    // The handle is made invalid before the surface and the object go, so a later lookup with the
    // same handle finds nothing.
    g_objects.erase(object);
  }
  if (object->surface) cairo_surface_destroy(object->surface);
  delete object;
  return TRUE;
}

// ---- text on a DC ----

namespace {

// The reference points into the font object. It holds while the font stays selected, since
// DeleteObject refuses a selected font.
const FontSpec& SpecOf(const DeviceContext& dc) {
  return dc.state.font ? dc.state.font->spec : DefaultGuiFont()->spec;
}

struct Line {
  std::wstring text;
  int mnemonic = -1;  // index of the underlined character, or -1
};

// Removes '&' prefixes: "&&" gives one '&'.
std::wstring StripPrefixes(std::wstring_view text, int* mnemonic) {
  std::wstring out;
  if (mnemonic) *mnemonic = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    // The index counts in the output, where the marks are gone: "Save && E&xit" gives "Save &
    // Exit" with mnemonic 8, the "x". The first single '&' sets it, later ones are just removed,
    // and so is one at the very end.
    if (text[i] == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        out += L'&';
        ++i;
      } else if (i + 1 < text.size() && mnemonic && *mnemonic < 0) {
        *mnemonic = static_cast<int>(out.size());
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// Drops characters from the end until the text plus "..." fits. If not even the dots fit, the
// result is empty. Each step measures the whole string again, so long texts in narrow boxes cost
// the most.
std::wstring Ellipsize(const FontSpec& spec, const std::wstring& text, double width) {
  if (TextWidth(spec, text) <= width) return text;
  std::wstring cut = text;
  while (!cut.empty()) {
    cut.pop_back();
    if (TextWidth(spec, cut + L"...") <= width) return cut + L"...";
  }
  return TextWidth(spec, L"...") <= width ? L"..." : std::wstring();
}

std::vector<std::wstring> WrapLine(const FontSpec& spec, const std::wstring& line, double width) {
  std::vector<std::wstring> out;
  std::wstring current;
  size_t i = 0;
  while (i < line.size()) {
    size_t j = i;
    while (j < line.size() && line[j] != L' ') ++j;
    while (j < line.size() && line[j] == L' ') ++j;
    // A word keeps the spaces that follow it, so joining the words again gives back the original
    // spacing within a line.
    const std::wstring word = line.substr(i, j - i);
    std::wstring trial = current + word;
    std::wstring trimmed = trial;
    while (!trimmed.empty() && trimmed.back() == L' ') trimmed.pop_back();
    // The spaces at the end are left out of the measurement, so they cannot force a break. If "aa
    // bb" fits but "aa bb cc" does not, the lines are "aa bb" and "cc". A word wider than the box
    // gets a line to itself and is not split, because a break needs a non-empty `current`.
    if (!current.empty() && TextWidth(spec, trimmed) > width) {
      while (!current.empty() && current.back() == L' ') current.pop_back();
      out.push_back(current);
      current = word;
    } else {
      current = trial;
    }
    i = j;
  }
  while (!current.empty() && current.back() == L' ') current.pop_back();
  // Runs for an empty input too, so a blank line in the text still yields one line and keeps its
  // height.
  out.push_back(current);
  return out;
}

void FillTextBackground(cairo_t* cr, const DeviceContext& dc, double x, double y, double w, double h) {
  if (dc.state.bkMode != OPAQUE) return;
  cairo_save(cr);
  SetSourceColor(cr, dc.state.bkColor);
  // Text contexts are antialiased, so fractional edges would come out half blended. Position and
  // size are therefore taken to whole pixels.
  cairo_rectangle(cr, std::floor(x), std::floor(y), std::ceil(w), std::ceil(h));
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

// Works in stages: split the text into lines, wrap them, strip the prefixes, shorten, then either
// measure or draw. The result is the height of all lines together, or 0 on failure. A negative
// length means the text ends at its terminator.
int DrawTextW(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc || !text || !rect) return 0;
  std::wstring all = length < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(length));
  const FontSpec& spec = SpecOf(*dc);
  const FontMetrics metrics = MetricsOf(spec);
  const double boxWidth = rect->right - rect->left;

  std::vector<Line> lines;
  auto addLine = [&](std::wstring_view raw) {
    Line line;
    std::wstring body(raw);
    for (wchar_t& c : body)
      if (c == L'\t') c = L' ';
    line.text = (format & DT_NOPREFIX) ? body : StripPrefixes(body, &line.mnemonic);
    lines.push_back(std::move(line));
  };
  if (format & DT_SINGLELINE) {
    std::wstring flat = all;
    for (wchar_t& c : flat)
      if (c == L'\r' || c == L'\n') c = L' ';
    addLine(flat);
  } else {
    size_t start = 0;
    for (;;) {
      const size_t end = all.find(L'\n', start);
      std::wstring_view piece(all.data() + start, (end == std::wstring::npos ? all.size() : end) - start);
      // Takes off the '\r' of a "\r\n" pair, so "a\r\nb" gives the lines "a" and "b".
      if (!piece.empty() && piece.back() == L'\r') piece.remove_suffix(1);
      if (format & DT_WORDBREAK) {
        for (const std::wstring& wrapped : WrapLine(spec, std::wstring(piece), boxWidth)) addLine(wrapped);
      } else {
        addLine(piece);
      }
      if (end == std::wstring::npos) break;
      start = end + 1;
    }
  }
  // Every line is shortened by itself. The mnemonic index is not adjusted, which is why the
  // underline code below checks it against the shortened length.
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
    for (Line& line : lines) line.text = Ellipsize(spec, line.text, boxWidth);

  const int lineHeight = metrics.height;
  const int totalHeight = lineHeight * static_cast<int>(lines.size());
  // Measures without drawing: left and top stay, while right and bottom move to fit the text. The
  // width rounds up, so 41.3 becomes 42 and the text will not be clipped in the rectangle
  // returned.
  if (format & DT_CALCRECT) {
    double widest = 0;
    for (const Line& line : lines) widest = std::max(widest, TextWidth(spec, line.text));
    rect->right = rect->left + static_cast<LONG>(std::ceil(widest));
    rect->bottom = rect->top + totalHeight;
    return totalHeight;
  }
  double y = rect->top;
  // Vertical placement applies to single-line text; several lines start at the top. With a box 30
  // high and a line height of 19, centring adds (30 - 19) / 2 = 5.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
  }
  cairo_t* cr = OpenContext(*dc, true);
  if (!cr) return 0;
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  for (const Line& line : lines) {
    const double w = TextWidth(spec, line.text);
    double x = rect->left;
    // Rounded down so that centred text starts on a whole pixel: a box of 100 and a text of 41.3
    // give 29, not 29.35.
    if (format & DT_CENTER) x = rect->left + std::floor((boxWidth - w) / 2);
    if (format & DT_RIGHT) x = rect->right - w;
    // The background comes first, then the text, then the underline. In another order an opaque
    // background would cover them.
    FillTextBackground(cr, *dc, x, y, w, lineHeight);
    SetSourceColor(cr, dc->state.textColor);
    ShowText(cr, spec, x, y, line.text);
    if (line.mnemonic >= 0 && !(format & DT_HIDEPREFIX) && static_cast<size_t>(line.mnemonic) < line.text.size()) {
      // The underline starts after the measured width of the text before the mnemonic and is as
      // wide as that one character. It lies one pixel below the baseline.
      const double ux = x + TextWidth(spec, std::wstring_view(line.text).substr(0, static_cast<size_t>(line.mnemonic)));
      const double uw = TextWidth(spec, std::wstring_view(line.text).substr(static_cast<size_t>(line.mnemonic), 1));
      cairo_rectangle(cr, std::floor(ux), y + metrics.ascent + 1, std::ceil(uw), 1);
      cairo_fill(cr);
    }
    y += lineHeight;
  }
  cairo_destroy(cr);
  return totalHeight;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const INT*) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return FALSE;
  cairo_t* cr = OpenContext(*dc, true);
  if (!cr) return FALSE;
  // The rectangle is filled before the clip and the text. With ETO_OPAQUE set, the separate
  // background behind the text is skipped further down.
  if (rect && (options & ETO_OPAQUE)) {
    cairo_save(cr);
    SetSourceColor(cr, dc->state.bkColor);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  if (rect && (options & ETO_CLIPPED)) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  if (text && length > 0) {
    const std::wstring_view line(text, length);
    const FontSpec& spec = SpecOf(*dc);
    const FontMetrics metrics = MetricsOf(spec);
    const double w = TextWidth(spec, line);
    double left = x, top = y;
    const UINT align = dc->state.textAlign;
    // The alignment values share bits: TA_CENTER is 6 and contains TA_RIGHT, which is 2. The full
    // value has to be compared first, or centred text would be taken for right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
      left = x - w / 2;
    else if (align & TA_RIGHT)
      left = x - w;
    // The same overlap: TA_BASELINE is 24 and contains TA_BOTTOM, which is 8. For a baseline at y
    // = 100 and an ascent of 15, the cell starts at 85, which is the top edge ShowText expects.
    if ((align & TA_BASELINE) == TA_BASELINE)
      top = y - metrics.ascent;
    else if (align & TA_BOTTOM)
      top = y - metrics.height;
    if (!(options & ETO_OPAQUE)) FillTextBackground(cr, *dc, left, top, w, metrics.height);
    SetSourceColor(cr, dc->state.textColor);
    ShowText(cr, spec, std::round(left), top, line);
  }
  cairo_destroy(cr);
  return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int length) {
  // A negative length is refused because the cast to UINT below would turn it into a huge count.
  if (!text || length < 0) return FALSE;
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, LPSIZE size) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc || !size || length < 0 || (!text && length > 0)) return FALSE;
  const FontSpec& spec = SpecOf(*dc);
  // A null text with length 0 is allowed and measures as empty, but keeps the line height. The
  // width rounds to the nearest pixel, so 41.3 gives 41 here while DT_CALCRECT gives 42.
  size->cx = static_cast<LONG>(std::lround(TextWidth(spec, std::wstring_view(text ? text : L"", length))));
  size->cy = MetricsOf(spec).height;
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc || !tm) return FALSE;
  const FontSpec& spec = SpecOf(*dc);
  const FontMetrics m = MetricsOf(spec);
  *tm = TEXTMETRICW{};
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internalLeading;
  tm->tmAveCharWidth = m.averageWidth;
  tm->tmMaxCharWidth = m.maxWidth;
  // Reports the weight that is really drawn. The spec knows just bold or not, so a font requested
  // at 600 comes back as 700.
  tm->tmWeight = spec.bold ? FW_BOLD : FW_NORMAL;
  tm->tmItalic = spec.italic;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  tm->tmCharSet = DEFAULT_CHARSET;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  return TRUE;
}

// Gives the face name as it was requested, not the installed family used in its place. A null
// buffer returns the size needed, with the terminator; otherwise the result counts the characters
// copied, without it.
int GetTextFaceW(HDC hdc, int size, LPWSTR name) {
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return 0;
  const wchar_t* face = dc->state.font ? dc->state.font->font.lfFaceName : DefaultGuiFont()->font.lfFaceName;
  const int length = static_cast<int>(std::wcslen(face));
  if (!name) return length + 1;
  if (size <= 0) return 0;
  // Keeps one place for the terminator. A buffer of 5 for "Consolas" receives "Cons" and the
  // result is 4.
  const int n = std::min(length, size - 1);
  std::wmemcpy(name, face, static_cast<size_t>(n));
  name[n] = L'\0';
  return n;
}
