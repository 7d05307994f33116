#pragma once
// Device contexts, GDI objects and text shaping shared by the sources of
// platform_win (windows, controls, GDI+); not part of its API.
#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "win_gdi.h"

namespace vorlane::win::detail {

struct Window;

struct GdiObject {
  explicit GdiObject(DWORD t) : type(t) {}
  virtual ~GdiObject() = default;
  DWORD type;
  bool stock = false;
  int selectedCount = 0;  // DCs that have it selected
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  LOGPEN pen{};
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  LOGBRUSH brush{};
  bool dcBrush = false;  // DC_BRUSH: the DC's brush colour
};

// A font resolved to an installed face.
struct FontSpec {
  std::string family;  // fontconfig family
  bool bold = false;
  bool italic = false;
  double emPixels = 11;
  bool operator==(const FontSpec&) const = default;
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONTW font{};
  FontSpec spec;
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  ~BitmapObject() override {
    if (surface) cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface = nullptr;  // ARGB32
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION), region(cairo_region_create()) {}
  ~RegionObject() override { cairo_region_destroy(region); }
  cairo_region_t* region;
};

struct DcState {
  PenObject* pen = nullptr;
  BrushObject* brush = nullptr;
  FontObject* font = nullptr;
  BitmapObject* bitmap = nullptr;  // memory DCs
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = TA_LEFT | TA_TOP;
  int stretchMode = COLORONCOLOR;
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT position{0, 0};
  cairo_region_t* clip = nullptr;  // device coordinates; null: none
};

struct DeviceContext {
  HWND window = nullptr;  // a window's DC, else a memory DC
  bool memory = false;
  bool screen = false;  // GetDC(null): a memory DC that ReleaseDC frees
  cairo_region_t* deviceClip = nullptr;  // what a paint DC may touch; null: all
  DcState state;
  std::vector<DcState> saved;
};

DeviceContext* LookupDC(HDC hdc);
// A DC on the window's picture; `clip` (device coordinates, copied) limits it.
HDC CreateWindowDCFor(Window& w, const cairo_region_t* clip);
// Frees a DC made by CreateWindowDCFor or CreateCompatibleDC.
void FreeDC(HDC hdc);
// The surface a DC draws into (null for a window that no longer exists).
cairo_surface_t* TargetSurface(DeviceContext& dc);
// A Cairo context on the DC's surface, clipped as the DC is and translated to
// its logical coordinates; aliased unless `antialias`.
cairo_t* OpenContext(DeviceContext& dc, bool antialias = false);
// The DC's visible area in device coordinates (device clip, user clip and surface).
cairo_region_t* EffectiveClip(DeviceContext& dc);

// Brush handles below 64 are COLOR_* indexes + 1, as Win32 takes them.
bool BrushColor(HBRUSH brush, COLORREF& color);
void SetSourceColor(cairo_t* cr, COLORREF color, double alpha = 1.0);
FontObject* DefaultGuiFont();
FontObject* FontOf(HFONT font);  // null for an unknown handle
FontSpec ResolveFont(const LOGFONTW& font);

// ---- text ----
struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;
  int averageWidth = 0;
  int maxWidth = 0;
  int internalLeading = 0;
};
FontMetrics MetricsOf(const FontSpec& spec);
// Advance width in pixels of a line of text.
double TextWidth(const FontSpec& spec, std::wstring_view text);
// Draws one line with its top-left corner at (x, top) in the current source.
void ShowText(cairo_t* cr, const FontSpec& spec, double x, double top, std::wstring_view text);
// Dialog base units of a font (GDI's average-width rule).
SIZE DialogBaseUnits(const FontSpec& spec);

// ---- icons ----
struct IconObject {
  cairo_surface_t* surface = nullptr;
};
IconObject* LookupIcon(HICON icon);
HICON CreateIconFromSurface(cairo_surface_t* surface);  // takes a reference

}  // namespace vorlane::win::detail
