// Writer and readers of the curve text. Numbers go through to_chars and
// from_chars, which do not depend on the locale.
#include "speedcurve/SpeedCurveText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

// ---- characters and tokens ----

// White space as the system classes it in wide text: ASCII blanks and the
// Unicode space separators.
bool IsWideTextSpace(wchar_t c) {
  switch (c) {
    case L' ':
    case L'\t':
    case L'\n':
    case L'\v':
    case L'\f':
    case L'\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // This covers U+2000 to U+200A. A zero-width space (U+200B) is not in the set, so it stays
    // inside its token and makes that token unreadable as a number.
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// Only ASCII blanks count here: in UTF-8 the bytes 0x85 and 0xA0 can be the tail of a longer
// character, as in C3 A0, and must not split it.
bool IsNarrowTextSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Splits a line into at most maxTokens ASCII tokens; false when a token
// holds a character outside ASCII (it cannot be a number).
template <typename Char, typename IsSpace>
std::size_t SplitTokens(std::basic_string_view<Char> line, IsSpace isSpace, std::string* tokens,
                        std::size_t maxTokens) {
  std::size_t count = 0, i = 0;
  // Stops after maxTokens without looking at the rest of the line, so with a limit of 7 a line of
  // nine fields also reports 7 and its last two are ignored.
  while (count < maxTokens) {
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i >= line.size()) break;
    std::string& token = tokens[count];
    token.clear();
    bool ascii = true;
    while (i < line.size() && !isSpace(line[i])) {
      const auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(line[i]));
      if (c > 0x7F) ascii = false;
      token.push_back(static_cast<char>(c & 0x7F));
      ++i;
    }
    // Replacing the whole token is needed because the mask above could turn a foreign character
    // into a digit: U+0131 & 0x7F is 0x31, the character "1".
    if (!ascii) token = "?";  // never a number
    ++count;
  }
  return count;
}

// Accepts a token only when the number uses all of it, so "0.5," fails. from_chars takes no
// leading plus, hence the skip; the check after it stops "+-5" from passing as -5. The words "inf"
// and "nan" do parse, so callers must test for finite values.
bool ParseDouble(const std::string& token, double& out) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return false;
  }
  const auto [end, ec] = std::from_chars(first, last, out, std::chars_format::general);
  return ec == std::errc() && end == last;
}

// Same rules as ParseDouble, for whole numbers: "1.0" is refused because parsing stops at the
// point, and a number too large for int fails too.
bool ParseInt(const std::string& token, int& out) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return false;
  }
  const auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last;
}

template <typename Char>
bool StartsWith(std::basic_string_view<Char> line, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= line.size() || line[i] != static_cast<Char>(prefix[i])) return false;
  return true;
}

// Blank, comment and header lines carry no key.
template <typename Char>
bool IsSkippedLine(std::basic_string_view<Char> line, bool lenient) {
  // Callers pass trimmed lines, so looking at the first character is enough; the empty test must
  // come first because it guards line[0].
  if (line.empty() || line[0] == static_cast<Char>('#') || line[0] == static_cast<Char>(';')) return true;
  if (StartsWith(line, "TMN_") || StartsWith(line, "name=")) return true;
  // The strict reader drops a "type=" line as well, only later, when its first token fails to
  // parse as a number.
  return lenient && StartsWith(line, "type=");
}

// The seven fields of one key line. False when t or value is missing or not
// finite; `rest` is false when any of the five optional fields failed.
struct KeyFields {
  double t = 0, value = 0, inSlope = 0, outSlope = 0, inWeight = 0, outWeight = 0;
  int mode = 0;
  bool rest = false;
};

template <typename Char, typename IsSpace>
bool ReadKeyFields(std::basic_string_view<Char> line, IsSpace isSpace, KeyFields& f) {
  std::string tokens[7];
  const std::size_t count = SplitTokens(line, isSpace, tokens, 7);
  if (count < 2 || !ParseDouble(tokens[0], f.t) || !ParseDouble(tokens[1], f.value)) return false;
  if (!std::isfinite(f.t) || !std::isfinite(f.value)) return false;
  // Parsing stops at the first bad field, so when rest is false some optional fields may already
  // hold values from the line. Read them only after testing rest. "0.5 0.8 2 2 0.3 0.3 x" keeps t
  // and value but loses all five others.
  f.rest = count == 7 && ParseDouble(tokens[2], f.inSlope) && ParseDouble(tokens[3], f.outSlope) &&
           ParseDouble(tokens[4], f.inWeight) && ParseDouble(tokens[5], f.outWeight) && ParseInt(tokens[6], f.mode);
  return true;
}

// Calls onLine for each line (split at line feeds), trimmed by isTrim.
template <typename Char, typename IsTrim, typename OnLine>
void ForEachLine(std::basic_string_view<Char> text, IsTrim isTrim, OnLine onLine) {
  std::size_t start = 0;
  // The <= gives a text that is empty or ends in a line feed one last empty line, which
  // IsSkippedLine drops. onLine cannot end the loop, so the readers use a flag to ignore what
  // follows.
  while (start <= text.size()) {
    std::size_t end = text.find(static_cast<Char>('\n'), start);
    if (end == std::basic_string_view<Char>::npos) end = text.size();
    std::size_t a = start, b = end;
    while (a < b && isTrim(text[a])) ++a;
    while (b > a && isTrim(text[b - 1])) --b;
    onLine(text.substr(a, b - a));
    start = end + 1;
  }
}

double FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
// Unlike FiniteOr, this also limits finite weights: 1.7 becomes 1, while NaN or infinity becomes
// one third.
double Weight01(double w) { return std::isfinite(w) ? std::clamp(w, 0.0, 1.0) : 1.0 / 3.0; }

void AppendNumber(std::wstring& text, double v) {
  char buffer[64];
  // Seventeen digits with sign, point and exponent take at most 24 characters, so the buffer
  // cannot run out and the error code needs no test.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
  text.append(buffer, result.ptr);
}

}  // namespace

// Copies field by field without clamping or checking, as does ToAiCurveKey. A field added to both
// key types must be added to both functions, or it is lost in conversion.
SpeedCurveKey ToSpeedCurveKey(const AiCurveKey& k) {
  SpeedCurveKey s;
  s.t = k.t;
  s.value = k.value;
  s.inSlope = k.inSlope;
  s.outSlope = k.outSlope;
  s.inWeight = k.inWeight;
  s.outWeight = k.outWeight;
  s.mode = k.mode;
  return s;
}

AiCurveKey ToAiCurveKey(const SpeedCurveKey& k) {
  AiCurveKey a;
  a.t = k.t;
  a.value = k.value;
  a.inSlope = k.inSlope;
  a.outSlope = k.outSlope;
  a.inWeight = k.inWeight;
  a.outWeight = k.outWeight;
  a.mode = k.mode;
  return a;
}

bool WriteSpeedCurveText(const std::vector<SpeedCurveKey>& keys, std::wstring& text) {
  text.clear();
  if (keys.size() < 2) return false;
  // Keys without a finite t or value are left out before sorting: a NaN
  // would break the order of the others.
  std::vector<SpeedCurveKey> sorted;
  sorted.reserve(keys.size());
  for (const SpeedCurveKey& k : keys)
    if (std::isfinite(k.t) && std::isfinite(k.value)) sorted.push_back(k);
  SortSpeedCurveKeys(sorted);
  text.append(kSpeedCurveTextHeader).push_back(L'\n');
  text.append(kSpeedCurveTextColumns).push_back(L'\n');
  for (const SpeedCurveKey& k : sorted) {
    // Replaces non-finite slopes and weights, since "nan" or "inf" in the text would parse again
    // on reading. Finite weights and the mode go out unclamped; the readers do the limiting.
    const double fields[6] = {k.t,
                              k.value,
                              FiniteOr(k.inSlope, 1.0),
                              FiniteOr(k.outSlope, 1.0),
                              FiniteOr(k.inWeight, 1.0 / 3.0),
                              FiniteOr(k.outWeight, 1.0 / 3.0)};
    for (double v : fields) {
      AppendNumber(text, v);
      text.push_back(L' ');
    }
    text.append(std::to_wstring(k.mode)).push_back(L'\n');
  }
  return !text.empty();
}

bool ReadSpeedCurveText(const std::wstring& text, std::vector<SpeedCurveKey>& keys, bool* tooManyKeys) {
  keys.clear();
  if (tooManyKeys) *tooManyKeys = false;
  if (text.empty()) return false;
  std::vector<SpeedCurveKey> read;
  bool overBound = false;
  ForEachLine(std::wstring_view(text), IsWideTextSpace, [&](std::wstring_view line) {
    if (overBound || IsSkippedLine(line, false)) return;
    KeyFields f;
    if (!ReadKeyFields(line, IsWideTextSpace, f)) return;
    // The test comes after the line has parsed as a key, so comments and malformed lines do not
    // count towards the bound. 1024 keys pass; the 1025th sets the flag and the whole text is
    // refused.
    if (read.size() >= kMaxSpeedCurveKeyCount) {
      overBound = true;
      return;
    }
    SpeedCurveKey k;
    k.t = f.t;
    k.value = f.value;
    // Without all five optional fields the key keeps the defaults of SpeedCurveKey, never a mix of
    // defaults and values from the line.
    if (f.rest) {
      k.inSlope = FiniteOr(f.inSlope, 1.0);
      k.outSlope = FiniteOr(f.outSlope, 1.0);
      k.inWeight = Weight01(f.inWeight);
      k.outWeight = Weight01(f.outWeight);
      k.mode = std::clamp(f.mode, 0, 2);
    }
    read.push_back(k);
  });
  if (overBound) {
    if (tooManyKeys) *tooManyKeys = true;
    return false;
  }
  if (read.size() < 2) return false;
  // Clamping goes before sorting and merging, so that keys at -0.5 and 0, which both land on 0,
  // are merged below.
  for (SpeedCurveKey& k : read) k.t = std::clamp(k.t, 0.0, 1.0);
  SortSpeedCurveKeys(read);
  std::vector<SpeedCurveKey> kept;
  // Each key is compared with the last one kept, not the last one read. With gap g, keys at 0,
  // 0.6g and 1.2g leave the first and the third.
  for (const SpeedCurveKey& k : read)
    if (kept.empty() || k.t > kept.back().t + kSpeedCurveKeyGap) kept.push_back(k);
  if (kept.size() < 2) return false;
  // Only the two end keys move; nothing is rescaled. Keys at 0.2, 0.5 and 0.8 become 0, 0.5 and 1.
  // The order survives, as the first can only move down and the last only up.
  kept.front().t = 0.0;
  kept.back().t = 1.0;
  keys = std::move(kept);
  return true;
}

bool ParseAiCurveText(const std::string& utf8Text, std::vector<AiCurveKey>& keys, bool* tooManyKeys) {
  keys.clear();
  if (tooManyKeys) *tooManyKeys = false;
  std::vector<AiCurveKey> read;
  bool overBound = false;
  const auto trim = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  ForEachLine(std::string_view(utf8Text), trim, [&](std::string_view line) {
    if (overBound || IsSkippedLine(line, true)) return;
    KeyFields f;
    if (!ReadKeyFields(line, IsNarrowTextSpace, f)) return;
    if (read.size() >= kMaxSpeedCurveKeyCount) {
      overBound = true;
      return;
    }
    AiCurveKey k;
    k.t = std::clamp(f.t, 0.0, 1.0);
    k.value = std::clamp(f.value, 0.0, 1.0);
    if (f.rest) {
      // A slope that is not finite becomes 0 here, where the strict reader uses 1.
      k.inSlope = std::isfinite(f.inSlope) ? std::clamp(f.inSlope, -20.0, 20.0) : 0.0;
      k.outSlope = std::isfinite(f.outSlope) ? std::clamp(f.outSlope, -20.0, 20.0) : 0.0;
      k.inWeight = Weight01(f.inWeight);
      k.outWeight = Weight01(f.outWeight);
      k.mode = std::clamp(f.mode, 0, 2);
    }
    read.push_back(k);
  });
  if (overBound) {
    if (tooManyKeys) *tooManyKeys = true;
    return false;
  }
  // The sort must be stable: keys with equal t stay in text order, which lets the later line win
  // in the merge below.
  std::stable_sort(read.begin(), read.end(), [](const AiCurveKey& a, const AiCurveKey& b) { return a.t < b.t; });
  for (const AiCurveKey& k : read) {
    if (keys.empty() || std::fabs(k.t - keys.back().t) > kSpeedCurveKeyGap)
      keys.push_back(k);
    else
      keys.back() = k;
  }
  // On false, keys may still hold the single key that was read; it is empty when the text was over
  // the bound.
  return keys.size() >= 2;
}
