/*
 * Holds the small rules inspector pages share for reading numbers from text, formatting them,
 * spotting edited fields, shifting colours and computing scroll positions. Apart from the label
 * measurement at the end, the functions work only on their arguments or on the remembered texts
 * and touch no window.
 */
#include "panels/InspectorFieldRules.h"

#include <climits>
#include <cmath>
#include <cwchar>

#include "win_controls.h"
#include "win_gdi.h"

namespace inspectors {

namespace {
ON_wString TrimmedFieldText(const ON_wString& text) {
  ON_wString trimmed = text;
  trimmed.TrimLeftAndRight();
  return trimmed;
}
}  // namespace

// Reads the leading number and ignores what follows it, so "12.5 mm" gives 12.5. On empty text or
// text without a leading number it returns false and leaves value untouched.
bool ParseDoubleField(const ON_wString& text, double& value) {
  const ON_wString trimmed = TrimmedFieldText(text);
  if (trimmed.Length() == 0) return false;
  const wchar_t* start = trimmed.Array();
  wchar_t* end = nullptr;
  const double parsed = std::wcstod(start, &end);
  if (end == start) return false;
  value = parsed;
  return true;
}

bool ParseIntField(const ON_wString& text, int& value) {
  const ON_wString trimmed = TrimmedFieldText(text);
  if (trimmed.Length() == 0) return false;
  const wchar_t* p = trimmed.Array();
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = (*p++ == L'-');
  long long magnitude = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    magnitude = magnitude * 10 + (*p - L'0');
    // Capping after each digit keeps long input from overflowing. The cap is one above INT_MAX so
    // that INT_MIN can be reached: "-3000000000" gives -2147483648, and "3000000000" gives
    // 2147483647.
    if (magnitude > (long long)INT_MAX + 1) magnitude = (long long)INT_MAX + 1;
  }
  const long long signedValue = negative ? -magnitude : magnitude;
  value = signedValue > INT_MAX ? INT_MAX : (int)signedValue;
  return true;
}

ON_wString FormatSixDigits(double value) {
  ON_wString text;
  // Negative zero equals 0.0 and is replaced by it, so "-0" is not shown. Infinities and NaN give
  // empty text.
  if (std::isfinite(value)) text.Format(L"%.6g", value == 0.0 ? 0.0 : value);
  return text;
}

ON_wString FormatTenDigits(double value) {
  ON_wString text;
  if (std::isfinite(value)) text.Format(L"%.10g", value == 0.0 ? 0.0 : value);
  return text;
}

bool FieldTextMemo::Changed(int controlId, const ON_wString& text) const {
  const auto it = m_written.find(controlId);
  // A control that was never remembered counts as changed.
  return it == m_written.end() || it->second != text;
}

COLORREF ShiftColor(COLORREF colour, int delta) {
  auto channel = [delta](int v) {
    const int shifted = v + delta;
    // Clamped because RGB keeps only the low byte, so 250 + 12 would wrap to 6.
    return shifted < 0 ? 0 : (shifted > 255 ? 255 : shifted);
  };
  return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

namespace {
constexpr int kScrollLine = 40;
constexpr int kScrollPageFallback = 120;
constexpr int kWheelNotch = 120;

int ClampScroll(long long position, int maximum) {
  if (position < 0) return 0;
  return position > maximum ? maximum : (int)position;
}
}  // namespace

// At position 100 with page 0, a page down asks for 220; with a maximum of 180 the result is 180.
// Unknown codes keep the position, still clamped.
int ScrollRequestPosition(int code, int position, int page, int trackPosition, int maximum) {
  if (maximum < 0) maximum = 0;
  const int step = page == 0 ? kScrollPageFallback : page;
  long long next = position;
  switch (code) {
    case SB_LINEUP: next = (long long)position - kScrollLine; break;
    case SB_LINEDOWN: next = (long long)position + kScrollLine; break;
    case SB_PAGEUP: next = (long long)position - step; break;
    case SB_PAGEDOWN: next = (long long)position + step; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = trackPosition; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = maximum; break;
    default: break;
  }
  return ClampScroll(next, maximum);
}

int WheelScrollPosition(int delta, int position, int maximum) {
  if (maximum < 0) maximum = 0;
  // Whole notches only; a delta of -240 is -2 notches and scrolls 80 down.
  const int notches = delta / kWheelNotch;
  return ClampScroll((long long)position - (long long)notches * kScrollLine, maximum);
}

int LabelTextWidth(HWND page, int labelId) {
  const HWND label = ::GetDlgItem(page, labelId);
  if (!label) return 0;
  wchar_t text[64] = {};
  const int length = ::GetWindowTextW(label, text, 64);
  if (length <= 0) return 0;
  HDC dc = ::GetDC(page);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc, text, length, &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(page, dc);
  // Two extra pixels beyond the measured text; a missing or empty label returns 0 without them.
  return static_cast<int>(size.cx) + 2;
}

}  // namespace inspectors
