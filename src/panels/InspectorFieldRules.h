#pragma once
// Rules shared by the GD1 and XZ1 inspector pages that need no window:
// reading a typed field, remembering what a reload wrote into each field so
// that a commit touches only what the user changed, and the colour shift of
// pressed and hovered buttons.
#include <map>

#include "on_string.h"
#include "win_user.h"

namespace inspectors {

// A length, radius or ratio counts as positive only above this (2^-32).
inline constexpr double kPositiveEpsilon = 2.3283064365386963e-10;

// The text trimmed at both ends and read as a double up to its first
// character that is not part of a number (trailing text is ignored). False,
// value untouched, for an empty text or one that starts with no number.
// "nan" and "inf" read as such: each caller decides what a non-finite value
// becomes.
bool ParseDoubleField(const ON_wString& text, double& value);

// The text trimmed and read as a decimal integer: an optional sign and the
// digits that follow, saturated at the int range; a text without a leading
// number gives 0. False, value untouched, only for an empty text.
bool ParseIntField(const ON_wString& text, int& value);

// "%.6g" and "%.10g" in the C locale; -0 is written as 0. A value that is
// not finite (only a document can hold one) is the empty text, never "inf"
// or "nan": an empty field keeps the stored value when it is left.
ON_wString FormatSixDigits(double value);
ON_wString FormatTenDigits(double value);

// What the last reload wrote into each field, by control id. A field whose
// text still equals it was not edited; a field that a reload never wrote, or
// that a slider or trackbar rewrote (Forget), counts as changed.
class FieldTextMemo {
 public:
  void Remember(int controlId, const ON_wString& text) { m_written[controlId] = text; }
  void Forget(int controlId) { m_written.erase(controlId); }
  void Clear() { m_written.clear(); }
  bool Changed(int controlId, const ON_wString& text) const;

 private:
  std::map<int, ON_wString> m_written;
};

// delta added to each of red, green and blue, each kept within 0..255.
COLORREF ShiftColor(COLORREF colour, int delta);

// The position a scroll request gives, clamped into [0, maximum]: line steps
// of 40 pixels, pages of the bar's page (120 when it is 0), the thumb's
// tracking position, top and bottom; other codes keep the position.
int ScrollRequestPosition(int code, int position, int page, int trackPosition, int maximum);
// The position after wheel delta (whole notches of 120 move 40 pixels each,
// up for a positive delta), clamped into [0, maximum].
int WheelScrollPosition(int delta, int position, int maximum);
// The width in pixels a label of the page needs for its text in its own font
// (two more than the text's extent); 0 without the label or without text.
int LabelTextWidth(HWND page, int labelId);

}  // namespace inspectors
