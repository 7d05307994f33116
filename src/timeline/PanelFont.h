#pragma once
// The timeline's language font: the face for a UI language and the height
// for a screen's dpi, as plain rules.
#include "on_string.h"

namespace timeline {

// "Malgun Gothic" for Korean, "Yu Gothic UI" for Japanese, "Segoe UI" for
// Russian, English, French and German (codes compared ignoring case); null
// for any other language, which keeps the dialog font's face.
const wchar_t* PanelFontFace(const ON_wString& languageCode);
// The LOGFONT height: -max(10, 12 px scaled from 96 dpi); a dpi below 1 counts as 1.
int PanelFontHeight(int dpi);

}  // namespace timeline
