/*
 * Two stateless rules choose the font: an exact language code picks the face, and the dpi gives a
 * negative height.
 */
#include "timeline/PanelFont.h"

#include <algorithm>

namespace timeline {

const wchar_t* PanelFontFace(const ON_wString& languageCode) {
  ON_wString code = languageCode;
  code.MakeLower();
  if (code == L"ko") return L"Malgun Gothic";
  if (code == L"ja") return L"Yu Gothic UI";
  if (code == L"ru" || code == L"en" || code == L"fr" || code == L"de") return L"Segoe UI";
  return nullptr;
}

int PanelFontHeight(int dpi) {
  // At 144 dpi 1776 / 96 gives 18, so -18 is returned; at 72 dpi 9 is raised to 10.
  const long long scaled = (12LL * std::max(1, dpi) + 48) / 96;  // rounded as MulDiv rounds
  return -static_cast<int>(std::max<long long>(10, std::min<long long>(scaled, 1 << 20)));
}

}  // namespace timeline
