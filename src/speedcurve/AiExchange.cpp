/*
 * Builds the JSON request for the AI curve worker, reads its reply into curve variants and maps
 * its status text to a phase. On the way out, editor keys go through AiCurveSamplesFromEditor and
 * ResampleCurveForPrompt, and the samples into BuildAiRequestJson. On the way back,
 * ParseAiWorkerReply yields variants whose keys SanitizeVariantKeys clamps, sorts and thins into
 * editor keys. Nothing here keeps state between calls, and numbers are formatted without the
 * process's locale, since a decimal comma would break the JSON.
 */
#include "speedcurve/AiExchange.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>

#include "common/Localization.h"
#include "speedcurve/SpeedCurveText.h"
#include "speedcurve/AiWorkerRunner.h"
#include "speedcurve/JsonMin.h"

namespace {

// Into 0..1; a value that is not a number becomes 0 (a NaN would otherwise
// pass any clamp and break the sorts and the JSON numbers).
double ExchangeUnit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }
// An infinite weight falls back to a third like a NaN, unlike ExchangeUnit, which clamps an
// infinity to 0 or 1.
double ExchangeWeight(double w) { return std::isfinite(w) ? std::clamp(w, 0.0, 1.0) : 1.0 / 3.0; }

std::string ExchangeUtf8(const std::wstring& text) {
  std::string utf8;
  WideToUtf8(text, utf8);
  return utf8;
}

std::wstring ExchangeWide(const std::string& utf8) {
  std::wstring wide;
  Utf8ToWide(utf8, wide);
  return wide;
}

std::wstring ExchangeText(const char* key, const wchar_t* english) { return std::wstring(Tr(key, english).Array()); }

// A reply's own text, bounded.
std::wstring ReplyText(const std::string& utf8) { return BoundAiText(ExchangeWide(utf8)); }

// A reply curve past the key bound is refused, not cut: a cut curve would
// not be the proposal the worker made.
std::wstring TooManyKeysText() {
  const ON_wString text =
      TrFormat("speedcurve.ai.err.too_many_keys", L"The AI proposal has more than %d keys and was not taken.",
               static_cast<int>(kMaxSpeedCurveKeyCount));
  return std::wstring(text.Array());
}

// Writes its own leading comma, so another member has to precede it in the object. The value is
// escaped but the key is not, so the key must be plain text.
void AppendStringMember(std::string& out, const char* key, const std::wstring& value) {
  out += ",\"";
  out += key;
  out += "\":\"";
  out += EscapeJsonText(ExchangeUtf8(value));
  out += '"';
}

void AppendBoolMember(std::string& out, const char* key, bool value) {
  out += ",\"";
  out += key;
  out += "\":";
  out += value ? "true" : "false";
}

// The six significant digits of v in [1e-4, 1) as printf rounds them (the
// exact binary value, ties to even), and the decimal exponent after rounding.
// Integer arithmetic: v = m * 2^-s with m < 2^53 and s <= 67, times 10^k for
// k <= 10 stays below 2^87.
__extension__ typedef unsigned __int128 ExchangeWideInt;

// Gives digits and exponent of d.ddddd * 10^exponent. For 0.25 the exponent is -1, the scale 10^6
// and the digits 250000.
bool SixDigitsOfFraction(double v, std::uint32_t& digits, int& exponent) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // The leading 1 bit is not stored in a normal double and is put back here; values from 1e-4 up
  // are all normal.
  const ExchangeWideInt mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  // 1075 is the exponent bias 1023 plus the 52 fraction bits. For 0.25 the stored exponent is
  // 1021, so the shift is 54 and 2^52 / 2^54 gives 0.25.
  const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7FF);   // v = mantissa / 2^shift
  exponent = v >= 0.1 ? -1 : v >= 0.01 ? -2 : v >= 0.001 ? -3 : -4;  // checked below
  static constexpr std::uint64_t kPowersOfTen[] = {1000000ull, 10000000ull, 100000000ull, 1000000000ull,
                                                   10000000000ull};
  for (;;) {
    const int power = 5 - exponent;             // 6..10 for a v in [1e-4, 1)
    // This also keeps the index into the five powers of ten within 0..4.
    if (power < 6 || power > 10) return false;  // not such a v
    const ExchangeWideInt scaled = mantissa * kPowersOfTen[power - 6];
    const ExchangeWideInt one = static_cast<ExchangeWideInt>(1) << shift;
    std::uint64_t q = static_cast<std::uint64_t>(scaled >> shift);
    // Fewer than six digits means the scale was too small, seven means it was too large; the
    // exponent moves by one and the scaling is done again from the exact mantissa.
    if (q < 100000) {
      --exponent;  // the guess was high
      continue;
    }
    if (q >= 1000000) {
      ++exponent;
      continue;
    }
    const ExchangeWideInt rest = scaled & (one - 1);
    const ExchangeWideInt half = one >> 1;
    // The bits shifted out decide the rounding. On an exact tie an odd q goes up and an even one
    // stays: 123457 becomes 123458, 123456 is kept.
    if (rest > half || (rest == half && (q & 1))) ++q;
    // Rounding can carry into a seventh digit: 0.9999996 scales to 999999.6, rounds to 1000000 and
    // becomes 100000 with exponent 0, which AppendShortNumber writes as "1".
    if (q == 1000000) {
      q = 100000;
      ++exponent;
    }
    digits = static_cast<std::uint32_t>(q);
    return true;
  }
}

// printf "%g" with precision 6 for a number in 0..1, independent of the
// process's locale. The common case (1e-4 up to 1) is formatted here, the
// rest by to_chars, which is exact but slower.
void AppendShortNumber(std::string& out, double v) {
  if (v == 0.0) {
    out += '0';
    return;
  }
  std::uint32_t digits = 0;
  int exponent = 0;
  if (v >= 1e-4 && v < 1.0 && SixDigitsOfFraction(v, digits, exponent)) {
    if (exponent == 0) {
      out += '1';  // rounded up to 1
      return;
    }
    // The longest text is "0.", three zeros and six digits, 11 characters.
    char text[16];
    int length = 0;
    text[length++] = '0';
    text[length++] = '.';
    // An exponent of -3 puts two zeros after the point: 0.00123 has the digits 123000, and with
    // the trailing zeros dropped it is written "0.00123".
    for (int i = 0; i < -exponent - 1; ++i) text[length++] = '0';
    char six[6];
    for (int i = 5; i >= 0; --i, digits /= 10) six[i] = static_cast<char>('0' + digits % 10);
    int used = 6;
    while (used > 0 && six[used - 1] == '0') --used;
    for (int i = 0; i < used; ++i) text[length++] = six[i];
    out.append(text, static_cast<std::size_t>(length));
    return;
  }
  char buffer[32];
  // Reached for exactly 1 and for values below 1e-4, which come out in exponent form such as
  // "5e-05", a valid JSON number.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
  out.append(buffer, r.ptr);
}

// The "tv" array of a curve member: [t,value] pairs clamped to 0..1.
std::string CurvePairs(const std::vector<AiCurveKey>& samples) {
  std::string out;
  out.reserve(2 + 20 * samples.size());
  out += '[';
  bool first = true;
  for (const AiCurveKey& k : samples) {
    if (!first) out += ',';
    first = false;
    out += '[';
    AppendShortNumber(out, ExchangeUnit(k.t));
    out += ',';
    AppendShortNumber(out, ExchangeUnit(k.value));
    out += ']';
  }
  out += ']';
  return out;
}

void AppendCurveMember(std::string& out, const char* key, const std::string& pairs) {
  out += ",\"";
  out += key;
  out += "\":{\"tv\":";
  out += pairs;
  out += '}';
}

// Compares just t and value, the two fields CurvePairs writes. The test is on bytes, so 0.0 and
// -0.0 count as different, which costs a second formatting but never a wrong curve.
bool SameSamplePlaces(const std::vector<AiCurveKey>& a, const std::vector<AiCurveKey>& b) {
  if (&a == &b) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i].t, &b[i].t, sizeof(double)) != 0 ||
        std::memcmp(&a[i].value, &b[i].value, sizeof(double)) != 0)
      return false;
  return true;
}

std::wstring TrimWide(const std::wstring& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// One turn as the request carries it: trimmed, the role "assistant" or
// "user"; false when nothing of the text remains.
bool ExchangeTurn(const std::wstring& role, const std::wstring& text, std::string& roleUtf8, std::string& textUtf8) {
  const std::wstring trimmedText = TrimWide(text);
  if (trimmedText.empty()) return false;
  // The role is compared trimmed and in lower case, so " Assistant" still counts; whatever else it
  // says is sent as "user".
  std::wstring trimmedRole = TrimWide(role);
  for (wchar_t& c : trimmedRole) c = static_cast<wchar_t>(std::towlower(c));
  roleUtf8 = trimmedRole == L"assistant" ? "assistant" : "user";
  textUtf8 = ExchangeUtf8(trimmedText);
  return !textUtf8.empty();
}

// Keys in order of t, equal ones as they came (a sorted list, the usual
// case, is only checked).
template <class Key>
void StableSortByT(std::vector<Key>& keys) {
  const auto earlier = [](const Key& a, const Key& b) { return a.t < b.t; };
  if (!std::is_sorted(keys.begin(), keys.end(), earlier)) std::stable_sort(keys.begin(), keys.end(), earlier);
}

// Walking in order, a key further than the gap from the last kept one is
// appended; a closer one replaces it. In place. "Further" is the curve
// text reader's test (t > last + gap), so the keys kept here are kept there
// too: a difference just above the gap can round to no more than it.
template <class Key>
void MergeCloseKeys(std::vector<Key>& sorted) {
  // The number kept never passes the read position, so writing in place is sound. Each key is
  // compared with the last kept one, which may itself be a replacement: at 0, 0.6 and 1.2 gaps
  // each key replaces the one before, and just the third remains.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (kept == 0 || sorted[i].t > sorted[kept - 1].t + kSpeedCurveKeyGap)
      sorted[kept++] = sorted[i];
    else
      sorted[kept - 1] = sorted[i];
  }
  sorted.resize(kept);
}

std::wstring VariantTitle(int number) {
  const ON_wString title = TrFormat("speedcurve.ai.variant_title_fmt", L"Variant %d", number);
  return std::wstring(title.Array());
}

}  // namespace

// Takes a null result as well; null and an empty error text both give the general message.
std::wstring AiResultErrorText(const AiWorkerResult* result) {
  if (result && !result->error.empty()) return result->error;
  return ExchangeText("speedcurve.err.unknown", L"Unknown error");
}

// A Generate request asks for three variants and gets 240 seconds, any other kind one variant and
// 180 seconds.
int AiVariantsAskedFor(AiRequestKind kind) { return kind == AiRequestKind::Generate ? 3 : 1; }
DWORD AiTimeLimitMs(AiRequestKind kind) { return kind == AiRequestKind::Generate ? 240000 : 180000; }

std::wstring BoundAiText(std::wstring text) {
  if (text.size() <= kAiTextCharLimit) return text;
  // The note's %d takes an int, so the count is capped before the cast.
  const int fullCount = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  constexpr const wchar_t* kEnglish = L"[The text was cut here: it had %d characters.]";
  std::wstring note = TrFormat("speedcurve.ai.text_cut_fmt", kEnglish, fullCount).Array();
  // A translation too long to leave room for the text speaks English.
  if (note.size() > kAiTextCharLimit / 4) note = ON_wString::FormatToString(kEnglish, fullCount).Array();
  // Text, line break and note together fill the limit exactly, or one less when a pair would be
  // split. So bounding a bounded text again changes nothing. The note's length was checked above,
  // because this unsigned subtraction would wrap if the note outgrew the limit.
  std::size_t keep = kAiTextCharLimit - note.size() - 1;
  // Never half of a UTF-16 pair where wide characters are 16 bits.
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  text += L'\n';
  text += note;
  return text;
}

// Writes the object from front to back. Each later member brings its own comma, so the fixed
// opening members have to stay first. Empty optional parts are left out rather than written empty,
// and either the server's members or the endpoint's are sent, not both.
std::string BuildAiRequestJson(const std::wstring& serverUrl, const std::wstring& userName,
                               const std::wstring& deviceId, bool useOnline, bool useServerProxy,
                               const AiApiSettings& endpoint, const std::wstring& prompt,
                               const std::wstring& revisionText, const std::wstring& assistantText,
                               double durationSeconds, const std::vector<AiCurveKey>& previousCurve,
                               const std::vector<AiCurveKey>& selectedCurve, int variantsCount,
                               const std::vector<AiChatTurn>& chatTurns, const std::wstring& statusPath) {
  std::string out;
  out.reserve(512 + 24 * (previousCurve.size() + selectedCurve.size()) + 64 * chatTurns.size());
  // "%f": six digits after the point. A NaN duration is no duration.
  const double duration = std::isnan(durationSeconds) || durationSeconds < 0.0 ? 0.0 : durationSeconds;
  // Fixed notation of the largest double needs 309 digits before the point and 7 characters after
  // them, which fits. A duration of 1.5 is sent as the string "1.500000".
  char number[400];
  const auto fixed = std::to_chars(number, number + sizeof number, duration, std::chars_format::fixed, 6);
  out += "{\"modeIndex\":0,\"modeName\":\"ai\",\"durationText\":\"";
  out.append(number, fixed.ec == std::errc() ? fixed.ptr : number);
  out += "\",\"nameStem\":\"curve\"";
  AppendStringMember(out, "prompt", prompt);
  if (!revisionText.empty()) AppendStringMember(out, "revisionText", revisionText);
  AppendBoolMember(out, "useOnline", useOnline);
  out += ",\"freeKeys\":true,\"preferLocal\":false,\"variantsCount\":";
  out += std::to_string(std::clamp(variantsCount, 1, 5));
  AppendBoolMember(out, "useServerProxy", useServerProxy);
  if (useServerProxy) {
    AppendStringMember(out, "serverUrl", serverUrl);
    AppendStringMember(out, "username", userName);
    AppendStringMember(out, "deviceId", deviceId);
  } else {
    AppendStringMember(out, "baseUrl", endpoint.base_url.Array());
    AppendStringMember(out, "model", endpoint.model.Array());
    AppendStringMember(out, "apiKey", endpoint.api_key.Array());
  }
  if (!statusPath.empty()) AppendStringMember(out, "statusPath", statusPath);

  // Turns are gathered before anything is written, because blank ones are dropped and the member
  // is left out when none remains.
  std::vector<std::pair<std::string, std::string>> turns;
  const auto add = [&turns](const std::wstring& role, const std::wstring& text) {
    std::string r, t;
    if (ExchangeTurn(role, text, r, t)) turns.emplace_back(std::move(r), std::move(t));
  };
  // A given transcript replaces the conversation that is otherwise put together from prompt,
  // assistant text and revision, in that order. The prompt and revisionText members above are
  // written independently of this choice.
  if (!chatTurns.empty()) {
    for (const AiChatTurn& turn : chatTurns) add(turn.role, turn.text);
  } else {
    add(L"user", prompt);
    if (!assistantText.empty()) add(L"assistant", assistantText);
    if (!revisionText.empty()) add(L"user", revisionText);
  }
  if (!turns.empty()) {
    out += ",\"chatTurns\":[";
    for (std::size_t i = 0; i < turns.size(); ++i) {
      if (i) out += ',';
      out += "{\"role\":\"";
      out += EscapeJsonText(turns[i].first);
      out += "\",\"text\":\"";
      out += EscapeJsonText(turns[i].second);
      out += "\"}";
    }
    out += ']';
  }
  // A revision sends the same samples twice: they are formatted once.
  const std::string previousPairs = previousCurve.empty() ? std::string() : CurvePairs(previousCurve);
  // previousPairs is empty only when previousCurve is. SameSamplePlaces then finds different sizes
  // for a non-empty selection, so the empty string never ends up as a curve's value.
  if (!previousCurve.empty()) AppendCurveMember(out, "prevCurve", previousPairs);
  if (!selectedCurve.empty())
    AppendCurveMember(out, "selectedCurve",
                      SameSamplePlaces(previousCurve, selectedCurve) ? previousPairs : CurvePairs(selectedCurve));
  out += '}';
  return out;
}

// Tries the forms of a reply in turn: a refusal with the worker's message, a list of variants,
// then a single curve at the top level when the list is absent or empty. On failure variants is
// empty and error holds the reason.
bool ParseAiWorkerReply(std::string_view reply, std::vector<AiReplyVariant>& variants, std::wstring& error) {
  variants.clear();
  error.clear();
  bool ok = true;
  JsonFindBool(reply, "ok", ok);
  if (!ok) {
    std::string message;
    // "err" is preferred to "message"; if neither gives a text, the general failure text is used.
    if (!JsonFindString(reply, "err", message)) JsonFindString(reply, "message", message);
    error = ReplyText(message);
    if (error.empty()) error = ExchangeText("speedcurve.ai.local.err.generic", L"Local AI failed");
    return false;
  }
  std::vector<std::string> objects;
  if (!JsonFindObjectArray(reply, "variants", objects) || objects.empty()) {
    std::string curveText;
    if (!JsonFindString(reply, "tmnText", curveText)) {
      error =
          ExchangeText("speedcurve.ai.local.err.no_variants_or_tmntext", L"Local AI did not return variants/tmnText");
      return false;
    }
    std::string analysis;
    // The explanation is optional, so a failed lookup is not an error here; only the curve decides
    // whether the reply is accepted.
    JsonFindString(reply, "aiAnalysis", analysis);
    AiReplyVariant single;
    single.analysis = ReplyText(analysis);
    bool tooManyKeys = false;
    if (!ParseAiCurveText(curveText, single.keys, &tooManyKeys)) {
      error = tooManyKeys ? TooManyKeysText()
                          : ExchangeText("speedcurve.ai.local.err.tmntext_invalid",
                                         L"Local AI returned tmnText but the curve is invalid");
      return false;
    }
    single.name = VariantTitle(1);
    variants.push_back(std::move(single));
    return true;
  }
  constexpr std::size_t kMaxProposals = 3;
  bool refusedForKeys = false;
  for (const std::string& object : objects) {
    // The limit counts accepted variants, not objects read: with five objects and the first two
    // unusable, the other three are all taken.
    if (variants.size() >= kMaxProposals) break;
    std::string name, analysis, curveText;
    JsonFindString(object, "name", name);
    // The explanation may come under any of three names; the first one found wins.
    if (!JsonFindString(object, "aiAnalysis", analysis) && !JsonFindString(object, "analysis_cn", analysis))
      JsonFindString(object, "analysis", analysis);
    if (!JsonFindString(object, "tmnText", curveText)) continue;
    AiReplyVariant variant;
    variant.name = ReplyText(name);
    variant.analysis = ReplyText(analysis);
    bool tooManyKeys = false;
    if (!ParseAiCurveText(curveText, variant.keys, &tooManyKeys)) {
      // Remembered so that, when no variant survives, the user is told about the key limit instead
      // of getting the general text. One oversized curve does not reject the others.
      refusedForKeys = refusedForKeys || tooManyKeys;
      continue;
    }
    // Numbered by accepted variants: if the first object was skipped, an unnamed second one
    // becomes variant 1.
    if (variant.name.empty()) variant.name = VariantTitle(static_cast<int>(variants.size()) + 1);
    variants.push_back(std::move(variant));
  }
  if (variants.empty()) {
    error = refusedForKeys
                ? TooManyKeysText()
                : ExchangeText("speedcurve.ai.local.err.no_valid_curve", L"Local AI did not return a valid curve");
    return false;
  }
  return true;
}

// Takes each stretch between neighbouring keys as a cubic Bezier curve whose handles come from the
// slopes and weights, and samples it densely enough for its share of the whole length. The result
// carries only t and value, in 0..1; slopes, weights and mode stay at their defaults. Fewer than
// two finite keys give an empty result.
std::vector<AiCurveKey> ResampleCurveForPrompt(const std::vector<AiCurveKey>& keys, int budget) {
  std::vector<AiCurveKey> sorted;
  sorted.reserve(keys.size());
  // A key without a finite place cannot be ordered or drawn.
  for (const AiCurveKey& k : keys)
    if (std::isfinite(k.t) && std::isfinite(k.value)) sorted.push_back(k);
  if (sorted.size() < 2) return {};
  StableSortByT(sorted);
  const double n = std::clamp(budget, 16, 256);
  double total = 0.0;
  for (std::size_t i = 1; i < sorted.size(); ++i) total += std::max(0.0, sorted[i].t - sorted[i - 1].t);
  // When all keys share one place every segment is skipped below and the result is empty.
  if (total <= 1e-12) total = 1.0;

  std::vector<AiCurveKey> points;
  // A segment gets at most its share of n plus 4 points, so five more per key covers the sum
  // without reallocation.
  points.reserve(static_cast<std::size_t>(n) + 5 * sorted.size());
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const AiCurveKey& a = sorted[i - 1];
    const AiCurveKey& b = sorted[i];
    const double dt = b.t - a.t;
    if (!(dt > 1e-12)) continue;
    // With a budget of 96, a quarter of the length gets 24 points. A hundredth rounds to 1 and is
    // raised to 4, and a single segment over the whole length is cut from 96 to 64.
    const long m = std::clamp(std::lround(dt / total * n), 4L, 64L);
    double w0 = ExchangeWeight(a.outWeight);
    double w1 = ExchangeWeight(b.inWeight);
    // Handles that overlap would let time run backwards within the segment. Weights 0.8 and 0.6
    // are scaled by about 0.7136 to 0.571 and 0.428, so their sum stays just below 1 and their
    // ratio is kept.
    if (w0 + w1 > 0.999) {
      const double scale = 0.999 / (w0 + w1);
      w0 *= scale;
      w1 *= scale;
    }
    double x1 = a.t + w0 * dt;
    double x2 = b.t - w1 * dt;
    if (x1 > x2) x1 = x2 = (a.t + b.t) / 2.0;
    const double chord = (b.value - a.value) / dt;
    // A slope that is not finite is replaced by the chord's, which puts that handle on the
    // straight line between the two keys.
    const double m0 = std::isfinite(a.outSlope) ? a.outSlope : chord;
    const double m1 = std::isfinite(b.inSlope) ? b.inSlope : chord;
    const double y1 = a.value + m0 * (x1 - a.t);
    const double y2 = b.value - m1 * (b.t - x2);
    // Both coordinates in power form, by Horner's rule: the same cubics as
    // the Bernstein form, with a third of the multiplications per point.
    const double tc1 = 3.0 * (x1 - a.t), tc2 = 3.0 * (x2 - 2.0 * x1 + a.t), tc3 = b.t - a.t + 3.0 * (x1 - x2);
    const double vc1 = 3.0 * (y1 - a.value), vc2 = 3.0 * (y2 - 2.0 * y1 + a.value),
                 vc3 = b.value - a.value + 3.0 * (y1 - y2);
    const double step = 1.0 / static_cast<double>(m - 1);
    for (long j = (i == 1 ? 0 : 1); j < m; ++j) {
      // The segment's last point is its end key exactly.
      const double u = j == m - 1 ? 1.0 : static_cast<double>(j) * step;
      const double t = ExchangeUnit(j == m - 1 ? b.t : a.t + u * (tc1 + u * (tc2 + u * tc3)));
      const double value = ExchangeUnit(j == m - 1 ? b.value : a.value + u * (vc1 + u * (vc2 + u * vc3)));
      // Built in place: a copied temporary stalls on its own half-written store.
      AiCurveKey& p = points.emplace_back();
      p.t = t;
      p.value = value;
    }
  }
  // Clamping can pile several points onto t = 0 or t = 1. The stable sort keeps them in curve
  // order, so the merge leaves the last of them.
  StableSortByT(points);
  MergeCloseKeys(points);
  return points;
}

// Brings the keys into range before sampling. A t or value that is NaN becomes 0 here, so such a
// key is kept rather than filtered out by ResampleCurveForPrompt, and a non-finite slope becomes
// flat, so the chord replacement there does not apply to these keys.
std::vector<AiCurveKey> AiCurveSamplesFromEditor(const std::vector<SpeedCurveKey>& keys) {
  std::vector<AiCurveKey> ranged;
  ranged.reserve(keys.size());
  for (const SpeedCurveKey& k : keys) {
    AiCurveKey a;
    a.t = ExchangeUnit(k.t);
    a.value = ExchangeUnit(k.value);
    a.inSlope = std::isfinite(k.inSlope) ? k.inSlope : 0.0;
    a.outSlope = std::isfinite(k.outSlope) ? k.outSlope : 0.0;
    a.inWeight = ExchangeWeight(k.inWeight);
    a.outWeight = ExchangeWeight(k.outWeight);
    a.mode = std::clamp(k.mode, 0, 2);
    ranged.push_back(a);
  }
  constexpr int kPromptSampleBudget = 96;
  return ResampleCurveForPrompt(ranged, kPromptSampleBudget);
}

// Makes a proposal's keys fit for the editor: slopes are held to -20..20, so 35 becomes 20, and
// the mode to 0..2. An empty input gives an empty result.
std::vector<SpeedCurveKey> SanitizeVariantKeys(const std::vector<AiCurveKey>& keys) {
  std::vector<SpeedCurveKey> out;
  out.reserve(keys.size());
  for (const AiCurveKey& k : keys) {
    SpeedCurveKey s;
    s.t = ExchangeUnit(k.t);
    s.value = ExchangeUnit(k.value);
    s.inSlope = std::isfinite(k.inSlope) ? std::clamp(k.inSlope, -20.0, 20.0) : 0.0;
    s.outSlope = std::isfinite(k.outSlope) ? std::clamp(k.outSlope, -20.0, 20.0) : 0.0;
    s.inWeight = ExchangeWeight(k.inWeight);
    s.outWeight = ExchangeWeight(k.outWeight);
    s.mode = std::clamp(k.mode, 0, 2);
    out.push_back(s);
  }
  // Sorting and merging come after the clamping, because clamping can bring keys together: t = 1.2
  // followed by t = 1.0 both end at 1, and the later one in the list is kept.
  StableSortByT(out);
  MergeCloseKeys(out);
  return out;
}

// ---- the status file ----

namespace {

struct StatusPhaseName {
  AiStatusPhase phase;
  const char* key;
  const wchar_t* english;
};

constexpr StatusPhaseName kStatusPhaseNames[] = {
    {AiStatusPhase::Understand, "speedcurve.ai.thinking.phase.understand", L"Understanding request"},
    {AiStatusPhase::Variants, "speedcurve.ai.thinking.phase.variants", L"Generating variants"},
    {AiStatusPhase::PlanKeys, "speedcurve.ai.thinking.phase.plan_keys", L"Planning key points"},
    {AiStatusPhase::Validate, "speedcurve.ai.thinking.phase.validate", L"Validating curve"},
    {AiStatusPhase::Done, "speedcurve.ai.thinking.phase.done", L"Done"},
    {AiStatusPhase::LocalFallback, "speedcurve.ai.thinking.phase.local_fallback", L"Local fallback"},
    {AiStatusPhase::LocalExpert, "speedcurve.ai.thinking.phase.local_expert", L"Local expert"},
    {AiStatusPhase::Generating, "speedcurve.ai.thinking.phase.generating", L"Generating"},
};

// Returns null for a phase without a row, such as None; the key and the English name are then null
// too, and the display text is empty.
const StatusPhaseName* FindStatusPhaseName(AiStatusPhase phase) {
  for (const StatusPhaseName& p : kStatusPhaseNames)
    if (p.phase == phase) return &p;
  return nullptr;
}

}  // namespace

// Judges by the last line that is not blank, so a text that grows line by line shows its newest
// step: "start", then "variants 2", then an empty line gives Variants.
AiStatusPhase AiStatusPhaseOf(std::string_view text) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line break ends at the text's end; start then moves one past the size,
    // which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty()) last = line;
    start = end + 1;
  }
  if (last.empty()) return AiStatusPhase::None;
  std::string lower(last);
  // Lowers ASCII letters only, enough for the words searched for and independent of the locale.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto has = [&lower](const char* word) { return lower.find(word) != std::string::npos; };
  // The order of the tests decides when a line holds several words: "validate keys" is PlanKeys,
  // as "keys" is tried before "validate". "start" counts only at the beginning of the line.
  if (lower.rfind("start", 0) == 0) return AiStatusPhase::Understand;
  if (has("variants")) return AiStatusPhase::Variants;
  if (has("step1/1") || has("keys")) return AiStatusPhase::PlanKeys;
  if (has("validate")) return AiStatusPhase::Validate;
  if (has("done")) return AiStatusPhase::Done;
  if (has("local fallback")) return AiStatusPhase::LocalFallback;
  if (has("local expert")) return AiStatusPhase::LocalExpert;
  if (has("spec") || has("dsl") || has("render")) return AiStatusPhase::Generating;
  return AiStatusPhase::None;
}

const char* AiStatusPhaseKey(AiStatusPhase phase) {
  const StatusPhaseName* p = FindStatusPhaseName(phase);
  return p ? p->key : nullptr;
}

const wchar_t* AiStatusPhaseEnglish(AiStatusPhase phase) {
  const StatusPhaseName* p = FindStatusPhaseName(phase);
  return p ? p->english : nullptr;
}

std::wstring AiStatusPhaseText(AiStatusPhase phase) {
  const StatusPhaseName* p = FindStatusPhaseName(phase);
  return p ? ExchangeText(p->key, p->english) : std::wstring();
}

// Leaves phase untouched when it returns false, whether the file could not be read or its last
// line names no known step, so a caller can go on showing the phase it had.
bool PollAiStatusPhase(const std::wstring& statusPath, AiStatusPhase& phase) {
  if (statusPath.empty()) return false;
  std::string text;
  if (!ReadWholeFile(statusPath, text, nullptr)) return false;
  const AiStatusPhase found = AiStatusPhaseOf(text);
  if (found == AiStatusPhase::None) return false;
  phase = found;
  return true;
}
