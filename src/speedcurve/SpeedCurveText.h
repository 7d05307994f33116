#pragma once
// The curve text: the one textual form of a speed curve (clipboard,
// template files, AI replies). Keys are normalised (t in 0..1).
//
//   TMN_SPEEDCURVE 1
//   # t value inSlope outSlope inWeight outWeight mode
//   0 0 1 1 0.33333333333333331 0.33333333333333331 1
//   ...
//
// Lines end in a line feed; numbers are written with 17 significant digits,
// so every finite double reads back to the same value.
#include <cstddef>
#include <string>
#include <vector>

#include "common/SpeedCurveKey.h"
#include "speedcurve/AiCurveKey.h"

// Header and column comment written before the key lines.
inline constexpr wchar_t kSpeedCurveTextHeader[] = L"TMN_SPEEDCURVE 1";
inline constexpr wchar_t kSpeedCurveTextColumns[] = L"# t value inSlope outSlope inWeight outWeight mode";

// The most key lines a curve read from outside text (the clipboard, a
// template file, an AI reply) may hold. Every repaint of the graph editor
// draws every key, so a curve of tens of thousands stalls the page; curves
// made by hand have tens of keys and an audio-driven curve a few hundred at
// most. A text with more key lines than this is refused as a whole (its
// reader stops at the first line past the bound and says why).
inline constexpr std::size_t kMaxSpeedCurveKeyCount = 1024;

// Writes the keys (sorted; keys with a non-finite t or value left out).
// False, with an empty text, for fewer than two keys.
bool WriteSpeedCurveText(const std::vector<SpeedCurveKey>& keys, std::wstring& text);

// The strict reader (clipboard, template files): skips malformed lines,
// clamps t into 0..1, merges keys closer than kSpeedCurveKeyGap (the first
// stays) and pins the ends to t 0 and 1. True when a usable curve (two keys
// or more) was read; on false the keys are not a curve and are discarded.
// A text of more than kMaxSpeedCurveKeyCount key lines is refused, with
// `tooManyKeys` (when given) set.
bool ReadSpeedCurveText(const std::wstring& text, std::vector<SpeedCurveKey>& keys, bool* tooManyKeys = nullptr);

// The lenient reader of curve text inside AI replies (UTF-8): clamps values
// into 0..1 and slopes into -20..20, the last of close keys stays, the ends
// stay where they are. True with two keys or more. More than
// kMaxSpeedCurveKeyCount key lines are refused as the strict reader does.
bool ParseAiCurveText(const std::string& utf8Text, std::vector<AiCurveKey>& keys, bool* tooManyKeys = nullptr);
