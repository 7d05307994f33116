// Fonts and text: Windows face names resolved to installed fonts, metrics,
// and text drawn glyph run by glyph run with a fallback face for characters
// the chosen face lacks.
#include <algorithm>
#include <cmath>
#include <cwctype>
#include <vector>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include <fontconfig/fontconfig.h>

#include "win_gdi_internal.h"
#include "win_text.h"

namespace vorlane::win::detail {
namespace {

// FamilyFor picks one of these names for each requested face, and Layout names kEastAsianFamily a
// second time for its fallback, so the scaled-font cache is keyed by a small, fixed set of
// families.
constexpr const char* kSansFamily = "DejaVu Sans";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";
constexpr const char* kSerifFamily = "DejaVu Serif";
// Holds the CJK characters; also the fallback for any character another face lacks.
constexpr const char* kEastAsianFamily = "WenQuanYi Micro Hei";

// Whole-name match that ignores case. The length test comes first, so the character loop cannot
// run past the end of `name`, and "Courier" does not match "Courier New".
bool FaceIs(const std::wstring& face, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names) {
    if (face.size() != std::wcslen(name)) continue;
    bool same = true;
    for (size_t i = 0; i < face.size() && same; ++i) same = std::towlower(face[i]) == std::towlower(name[i]);
    if (same) return true;
  }
  return false;
}

// A face in none of the lists gets the sans family. That covers an empty name too, and the
// "System" and "MS Shell Dlg" names the stock fonts ask for.
std::string FamilyFor(const std::wstring& face) {
  if (FaceIs(face, {L"Consolas", L"Courier New", L"Courier", L"Lucida Console", L"Cascadia Mono", L"DejaVu Sans Mono"}))
    return kMonoFamily;
  if (FaceIs(face, {L"Times New Roman", L"Georgia", L"Cambria", L"DejaVu Serif"})) return kSerifFamily;
  if (FaceIs(face, {L"Microsoft YaHei", L"Microsoft YaHei UI", L"SimSun", L"SimHei", L"NSimSun", L"DengXian",
                    L"Microsoft JhengHei", L"PMingLiU", L"MingLiU", L"Malgun Gothic", L"Gulim", L"Dotum",
                    L"Yu Gothic", L"Yu Gothic UI", L"Meiryo", L"Meiryo UI", L"MS Gothic", L"MS UI Gothic",
                    L"WenQuanYi Micro Hei"}))
    return kEastAsianFamily;
  return kSansFamily;
}

using FontKey = std::tuple<std::string, bool, bool, double>;

// A plain holder: copying it takes no reference on the Cairo font. The cache entry owns that
// reference until ReleaseTextResources drops it.
struct ScaledFont {
  cairo_scaled_font_t* font = nullptr;
  double ascent = 0;
  double descent = 0;
};

// Guards everything in Caches(). The helpers in this namespace take no lock themselves, so each
// entry point must hold it first. It is recursive because ShowText calls MetricsOf while already
// holding it.
std::recursive_mutex g_fontMutex;

// What text drawing keeps for the process: the scaled fonts (a UI uses a
// handful), what each face has a glyph for, and the metrics of each font.
struct FontCaches {
  cairo_font_options_t* options = nullptr;
  std::map<FontKey, ScaledFont> scaled;
  // Keyed by the font's address, so entries have meaning only while that font is alive. Clear this
  // map whenever scaled fonts are destroyed.
  std::map<std::pair<cairo_scaled_font_t*, char32_t>, bool> hasGlyph;
  std::map<FontKey, FontMetrics> metrics;
  // ReleaseTextResources has returned fontconfig to its state before first use.
  bool released = false;
};

FontCaches& Caches() {
  static FontCaches caches;
  return caches;
}

// Built on first use, and again after ReleaseTextResources has set the pointer to null. Hinted
// metrics make Cairo round advances to whole pixels, and grey antialiasing keeps coloured fringes
// out of the text.
cairo_font_options_t* Options() {
  FontCaches& caches = Caches();
  if (!caches.options) {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    caches.options = o;
  }
  return caches.options;
}

// Finds or creates the font for one family, style and exact pixel size. The returned reference
// stays good while other fonts are added, since std::map does not move its nodes, but it dies when
// ReleaseTextResources clears the map.
const ScaledFont& Scaled(const std::string& family, bool bold, bool italic, double size) {
  std::map<FontKey, ScaledFont>& cache = Caches().scaled;
  const FontKey key(family, bold, italic, size);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // After a release, fontconfig has to be started again before Cairo looks a face up. Clearing the
  // flag also makes the next ReleaseTextResources do its work again.
  if (Caches().released) {
    FcInit();
    Caches().released = false;
  }
  cairo_font_face_t* face = cairo_toy_font_face_create(family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                                       bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t matrix, identity;
  // The font matrix alone carries the size and the device matrix stays the identity. Size 16 thus
  // maps the one-unit em to 16 pixels, and the extents read below are already in pixels.
  cairo_matrix_init_scale(&matrix, size, size);
  cairo_matrix_init_identity(&identity);
  ScaledFont scaled;
  scaled.font = cairo_scaled_font_create(face, &matrix, &identity, Options());
  // The scaled font keeps its own reference to the face, so this one can go at once.
  cairo_font_face_destroy(face);
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(scaled.font, &extents);
  scaled.ascent = extents.ascent;
  scaled.descent = extents.descent;
  return cache.emplace(key, scaled).first->second;
}

std::string Utf8Of(char32_t c) {
  std::wstring w(1, static_cast<wchar_t>(c));
  return ToUtf8(w);
}

// Whether the face draws the character with a glyph of its own.
bool HasGlyph(const ScaledFont& font, char32_t c) {
  auto& cache = Caches().hasGlyph;
  const auto key = std::make_pair(font.font, c);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const std::string utf8 = Utf8Of(c);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  bool has = false;
  if (cairo_scaled_font_text_to_glyphs(font.font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
    // Glyph index 0 is a font's "missing character" glyph, so a successful conversion alone does
    // not prove that the face has the character.
    has = count > 0 && glyphs[0].index != 0;
    cairo_glyph_free(glyphs);
  }
  // A failed conversion is remembered as false as well, so the character is not tried again for
  // this font until the caches are cleared.
  cache.emplace(key, has);
  return has;
}

// Glyphs of one line that share a face. Their x positions count from the start of the line, not of
// the run, so ShowText draws the runs one after another without adding offsets.
struct Run {
  const ScaledFont* font;
  std::vector<cairo_glyph_t> glyphs;
};

// Lays a line out from x = 0 on the baseline y = 0; returns the advance.
double Layout(const FontSpec& spec, std::wstring_view text, std::vector<Run>* runs) {
  const ScaledFont& primary = Scaled(spec.family, spec.bold, spec.italic, spec.emPixels);
  const ScaledFont& fallback = Scaled(kEastAsianFamily, spec.bold, spec.italic, spec.emPixels);
  double x = 0;
  size_t i = 0;
  while (i < text.size()) {
    auto faceOf = [&](wchar_t c) -> const ScaledFont* {
      // ASCII stays with the chosen face without a lookup. A character that neither face holds
      // also goes back to the chosen face, which then shows its own missing-character glyph.
      if (c < 0x80 || HasGlyph(primary, static_cast<char32_t>(c))) return &primary;
      return HasGlyph(fallback, static_cast<char32_t>(c)) ? &fallback : &primary;
    };
    const ScaledFont* face = faceOf(text[i]);
    size_t j = i + 1;
    while (j < text.size() && faceOf(text[j]) == face) ++j;
    // Control characters become spaces one for one, so a tab or line break that reaches this point
    // takes the width of a space.
    std::wstring piece(text.substr(i, j - i));
    for (wchar_t& c : piece)
      if (c < 0x20) c = L' ';
    const std::string utf8 = ToUtf8(piece);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(face->font, x, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
      cairo_text_extents_t extents;
      // The advance is measured from the run's first glyph, not from the line start, which is why
      // it is added to x. The new x then places the next run directly after this one.
      cairo_scaled_font_glyph_extents(face->font, glyphs, count, &extents);
      if (runs) runs->push_back(Run{face, std::vector<cairo_glyph_t>(glyphs, glyphs + count)});
      x += extents.x_advance;
      cairo_glyph_free(glyphs);
    }
    i = j;
  }
  return x;
}

}  // namespace

// Turns a LOGFONT into a family, style and em size. A negative lfHeight is the em size itself, a
// positive one is the height of the whole character cell, and zero selects 11 pixels.
FontSpec ResolveFont(const LOGFONTW& font) {
  FontSpec spec;
  // The bounded length keeps the read inside the array when the name fills it without a
  // terminator.
  const std::wstring face(font.lfFaceName, wcsnlen(font.lfFaceName, LF_FACESIZE));
  spec.family = FamilyFor(face);
  spec.bold = font.lfWeight >= FW_SEMIBOLD;
  spec.italic = font.lfItalic != 0;
  if (font.lfHeight < 0) {
    spec.emPixels = -static_cast<double>(font.lfHeight);
  } else if (font.lfHeight > 0) {
    std::lock_guard<std::recursive_mutex> lock(g_fontMutex);
    // Measures the face at size 100 to learn how much taller its cell is than its em. If ascent
    // plus descent come to 125, the ratio is 1.25 and an lfHeight of 20 gives an em of 16 pixels.
    const ScaledFont& unit = Scaled(spec.family, spec.bold, spec.italic, 100);
    const double cell = (unit.ascent + unit.descent) / 100;
    spec.emPixels = cell > 0 ? font.lfHeight / cell : font.lfHeight;
  } else {
    spec.emPixels = 11;
  }
  spec.emPixels = std::clamp(spec.emPixels, 1.0, 2000.0);
  return spec;
}

FontMetrics MetricsOf(const FontSpec& spec) {
  std::lock_guard<std::recursive_mutex> lock(g_fontMutex);
  std::map<FontKey, FontMetrics>& cache = Caches().metrics;
  const FontKey key(spec.family, spec.bold, spec.italic, spec.emPixels);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const ScaledFont& font = Scaled(spec.family, spec.bold, spec.italic, spec.emPixels);
  FontMetrics m;
  // Both parts round up so that no glyph row is cut off. An ascent of 14.2 and a descent of 3.9
  // give 15 + 4 = 19, and with an em of 16 the internal leading is 3.
  m.ascent = static_cast<int>(std::ceil(font.ascent));
  m.descent = static_cast<int>(std::ceil(font.descent));
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - static_cast<int>(std::lround(spec.emPixels)));
  // The widths of "x" and "W" stand for the average and the widest character. Layout is called
  // directly because the lock is already held.
  m.averageWidth = static_cast<int>(std::lround(Layout(spec, L"x", nullptr)));
  m.maxWidth = static_cast<int>(std::lround(Layout(spec, L"W", nullptr)));
  cache.emplace(key, m);
  return m;
}

// The width is left unrounded. Callers choose the rounding that suits them, so that small errors
// do not add up across pieces of a line.
double TextWidth(const FontSpec& spec, std::wstring_view text) {
  std::lock_guard<std::recursive_mutex> lock(g_fontMutex);
  return Layout(spec, text, nullptr);
}

// Draws in whatever source `cr` has, so the caller sets the colour first. `top` is the top of the
// text cell; the baseline lies one rounded ascent below it, the same ascent that callers get from
// MetricsOf.
void ShowText(cairo_t* cr, const FontSpec& spec, double x, double top, std::wstring_view text) {
  std::lock_guard<std::recursive_mutex> lock(g_fontMutex);
  std::vector<Run> runs;
  Layout(spec, text, &runs);
  const double baseline = top + MetricsOf(spec).ascent;
  cairo_save(cr);
  cairo_translate(cr, x, baseline);
  for (const Run& run : runs) {
    cairo_set_scaled_font(cr, run.font->font);
    cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
  }
  cairo_restore(cr);
}

SIZE DialogBaseUnits(const FontSpec& spec) {
  const double width = TextWidth(spec, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  SIZE units;
  // The average width of the 52 letters, rounded to the nearest pixel with integer steps. A width
  // of 312 gives 312 / 26 = 12, then (12 + 1) / 2 = 6.
  units.cx = static_cast<LONG>((static_cast<long>(std::lround(width)) / 26 + 1) / 2);
  units.cy = MetricsOf(spec).height;
  return units;
}

}  // namespace vorlane::win::detail

namespace vorlane::win {

// Empties the text caches and shuts down the font libraries' own. FontSpec holds names and sizes
// rather than Cairo pointers, so existing font objects stay usable: the next Scaled call starts
// fontconfig again and refills the caches. A second call in a row does nothing.
void ReleaseTextResources() {
  using namespace detail;
  std::lock_guard<std::recursive_mutex> lock(g_fontMutex);
  FontCaches& caches = Caches();
  if (caches.released) return;
  for (auto& entry : caches.scaled) cairo_scaled_font_destroy(entry.second.font);
  caches.scaled.clear();
  // Keyed by the fonts just destroyed, whose addresses new fonts may take.
  caches.hasGlyph.clear();
  caches.metrics.clear();
  if (caches.options) cairo_font_options_destroy(caches.options);
  caches.options = nullptr;
  // Cairo's font maps and glyph caches hold the faces and fontconfig's
  // patterns; they are empty of fonts in use now, as no cairo_t keeps a font
  // past ShowText (its save and restore).
  cairo_debug_reset_static_data();
  FcFini();
  caches.released = true;
}

}  // namespace vorlane::win
