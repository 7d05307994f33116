/*
 * Picks one of four constant colour tables by a single process-wide mode. The getters return
 * references that stay valid for the whole run, but one fetched before a mode change still points
 * to the earlier variant.
 */
#include "widgets/ThemePalette.h"

namespace {

// Five colours a row, in the order of the palette's fields.
// clang-format off
constexpr ThemeControlPalette kLightControls = {{
    RGB(237, 237, 237), RGB(237, 237, 237), RGB(0, 0, 0),       RGB(150, 150, 150), RGB(255, 255, 255),
    RGB(245, 245, 245), RGB(240, 240, 240), RGB(232, 232, 232), RGB(204, 232, 255), RGB(216, 228, 238),
    RGB(230, 230, 230), RGB(60, 60, 60),    RGB(0, 0, 0),       RGB(150, 150, 150), RGB(230, 230, 230),
    RGB(200, 200, 200), RGB(180, 180, 180), RGB(255, 255, 255),
}};

// Entries are matched by position only: index 4, the field background, is RGB(58, 58, 58) here and
// white in the light table. A missing entry would still compile, shift the later ones and leave
// the last at zero, which is black.
constexpr ThemeControlPalette kDarkControls = {{
    RGB(45, 45, 45),    RGB(45, 45, 45),    RGB(230, 230, 230), RGB(130, 130, 130), RGB(58, 58, 58),
    RGB(52, 52, 52),    RGB(45, 45, 45),    RGB(40, 40, 40),    RGB(70, 110, 150),  RGB(60, 85, 110),
    RGB(62, 62, 62),    RGB(210, 210, 210), RGB(220, 220, 220), RGB(130, 130, 130), RGB(55, 55, 55),
    RGB(85, 85, 85),    RGB(90, 90, 90),    RGB(48, 48, 48),
}};

// An index is five times the row plus the column, both from 0: kThemeRulerBottom, 13, is row 2,
// column 3, RGB(235, 238, 243).
constexpr ThemeAccentPalette kLightAccents = {{
    RGB(237, 237, 237), RGB(237, 237, 237), RGB(160, 170, 185), RGB(210, 215, 225), RGB(40, 120, 230),
    RGB(10, 90, 200),   RGB(50, 200, 50),   RGB(20, 120, 20),   RGB(30, 150, 220),  RGB(0, 180, 0),
    RGB(0, 120, 0),     RGB(237, 237, 237), RGB(237, 237, 237), RGB(235, 238, 243), RGB(50, 50, 50),
    RGB(120, 120, 120), RGB(0, 0, 0),
}};

constexpr ThemeAccentPalette kDarkAccents = {{
    RGB(45, 45, 45),    RGB(45, 45, 45),    RGB(70, 70, 70),    RGB(60, 60, 60),    RGB(40, 120, 230),
    RGB(10, 90, 200),   RGB(50, 200, 50),   RGB(20, 120, 20),   RGB(30, 150, 220),  RGB(0, 180, 0),
    RGB(0, 120, 0),     RGB(55, 55, 55),    RGB(50, 50, 50),    RGB(55, 55, 55),    RGB(220, 220, 220),
    RGB(160, 160, 160), RGB(220, 220, 220),
}};
// clang-format on

}  // namespace

ThemeMode* ThemeModeStorage() {
  static ThemeMode mode = kThemeModeLight;
  return &mode;
}

ThemeMode GetThemeMode() { return *ThemeModeStorage(); }

// Nobody is notified. A page notices the change when PageThemeBrushes::Update next compares modes.
void SetThemeMode(ThemeMode mode) { *ThemeModeStorage() = mode; }

const ThemeControlPalette& GetThemeControlPalette() {
  // Only 1 selects dark, so a stored 2 gives the light table, although PageThemeBrushes still sees
  // 0 and 2 as different modes and remakes its brushes.
  return GetThemeMode() == kThemeModeDark ? kDarkControls : kLightControls;
}

const ThemeAccentPalette& GetThemeAccentPalette() {
  return GetThemeMode() == kThemeModeDark ? kDarkAccents : kLightAccents;
}
