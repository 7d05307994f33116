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
#include <string>
#include <vector>

#include "common/SpeedCurveKey.h"
#include "speedcurve/AiCurveKey.h"

// Header and column comment written before the key lines.
inline constexpr wchar_t kSpeedCurveTextHeader[] = L"TMN_SPEEDCURVE 1";
inline constexpr wchar_t kSpeedCurveTextColumns[] = L"# t value inSlope outSlope inWeight outWeight mode";

// Writes the keys (sorted; keys with a non-finite t or value left out).
// False, with an empty text, for fewer than two keys.
bool WriteSpeedCurveText(const std::vector<SpeedCurveKey>& keys, std::wstring& text);

// The strict reader (clipboard, template files): skips malformed lines,
// clamps t into 0..1, merges keys closer than kSpeedCurveKeyGap (the first
// stays) and pins the ends to t 0 and 1. True when a usable curve (two keys
// or more) was read; on false the keys are not a curve and are discarded.
bool ReadSpeedCurveText(const std::wstring& text, std::vector<SpeedCurveKey>& keys);

// The lenient reader of curve text inside AI replies (UTF-8): clamps values
// into 0..1 and slopes into -20..20, the last of close keys stays, the ends
// stay where they are. True with two keys or more.
bool ParseAiCurveText(const std::string& utf8Text, std::vector<AiCurveKey>& keys);
