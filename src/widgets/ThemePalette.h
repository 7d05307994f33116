#pragma once
// The two colour records every panel paints from, in a light and a dark
// variant, and the process-wide theme mode that picks the variant.
//
// Panels never keep a palette across a theme change: they ask for the palette
// of the current mode each time they paint, build brushes or re-apply their
// theme. Only the timeline writes the mode (from its own settings file and its
// theme button). UI thread only.
#include <cstdint>

#include "win_user.h"

// 1 means dark; every other value means light. 0 (light) when the plug-in loads.
using ThemeMode = std::int32_t;
inline constexpr ThemeMode kThemeModeLight = 0;
inline constexpr ThemeMode kThemeModeDark = 1;

// Indices into ThemeControlPalette. Callers that pick by state use the pairs
// (text, disabled text), (selected row, selected disabled row) and
// (row text, disabled row text); enabled list rows alternate even/odd from
// kThemeFieldBackground, disabled rows from kThemeRowEvenDisabled.
enum ThemeControlColor : int {
  kThemeWindowBackground = 0,  // dialog and panel client areas, control backgrounds, tooltip background
  kThemeButtonFace = 1,        // owner-drawn buttons and button strips
  kThemeText = 2,              // enabled controls and tooltips
  kThemeDisabledText = 3,
  kThemeFieldBackground = 4,  // edits and lists; even rows of enabled items
  kThemeRowOdd = 5,           // odd rows of enabled items
  kThemeRowEvenDisabled = 6,
  kThemeRowOddDisabled = 7,  // also the fill of a switched-off toggle button
  kThemeRowSelected = 8,
  kThemeRowSelectedDisabled = 9,
  kThemeSecondaryLabelBackground = 10,  // secondary labels of the timeline's track list
  kThemeSecondaryLabelText = 11,
  kThemeRowText = 12,
  kThemeRowTextDisabled = 13,
  kThemeInsetBackground = 14,
  kThemeInsetOutline = 15,
  kThemeBorder = 16,  // borders, separators, outline of a switched-off toggle button
  kThemeControlSpare = 17,
  kThemeControlColorCount = 18
};

// Indices into ThemeAccentPalette. Colours 4 to 10 are the same in both
// variants. A switched-on toggle button uses kThemeAccentGreen (fill) and
// kThemeAccentDarkGreen (outline) with white text.
enum ThemeAccentColor : int {
  kThemeRulerTop = 0,  // ruler gradient, top
  kThemeAccentSpare1 = 1,
  kThemeRangeLine = 2,   // range boundary and grid lines
  kThemeOutOfRange = 3,  // out-of-range hatching; background of strips
  kThemeAccentBlue = 4,
  kThemeAccentDarkBlue = 5,
  kThemeAccentGreen = 6,
  kThemeAccentDarkGreen = 7,
  kThemeAccentSpare8 = 8,
  kThemeKeyframeMark = 9,
  kThemeAccentSpare10 = 10,
  kThemeAccentSpare11 = 11,
  kThemeAccentSpare12 = 12,
  kThemeRulerBottom = 13,  // ruler gradient, bottom
  kThemeRulerMajorTick = 14,
  kThemeRulerMinorTick = 15,
  kThemeRulerText = 16,
  kThemeAccentColorCount = 17
};

// A fixed record of Windows colour values (COLORREF, red in the low byte).
struct ThemeControlPalette {
  COLORREF colors[kThemeControlColorCount];
  COLORREF operator[](int index) const { return colors[index]; }
};

struct ThemeAccentPalette {
  COLORREF colors[kThemeAccentColorCount];
  COLORREF operator[](int index) const { return colors[index]; }
};

// The address of the one ThemeMode value of the process.
ThemeMode* ThemeModeStorage();
ThemeMode GetThemeMode();
// Stores the mode as given; any value but 1 reads as light.
void SetThemeMode(ThemeMode mode);

// The dark record when the mode is 1, else the light one.
const ThemeControlPalette& GetThemeControlPalette();
const ThemeAccentPalette& GetThemeAccentPalette();
