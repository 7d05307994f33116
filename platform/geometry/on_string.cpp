/*
 * Converts text between wide strings, UTF-8, UTF-16 and file name bytes, and implements the
 * searching, comparing, editing and formatting of ON_wString on top. A wide character holds one
 * whole code point, so the encoders go through ScalarOf to replace values that are not valid
 * scalars. UTF-8 and file names share one decoder, which differs only in how it reports malformed
 * bytes. Comparisons share CompareFolded, and the formatting calls all end in FormatVargs.
 * Positions and lengths are given as int, with -1 for not found.
 */
#include "on_string.h"

#include <locale.h>
#include <wctype.h>

#include <cwctype>

#include "on_format.h"

const ON_wString ON_wString::EmptyString;

// ---- encodings ----

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A wchar_t holding anything but a Unicode scalar value becomes U+FFFD.
char32_t ScalarOf(wchar_t w) {
  // Widened first, so that a negative wchar_t is seen as negative and not as a huge unsigned
  // value.
  const long long v = (long long)w;
  if (v < 0 || v > 0x10FFFF || IsSurrogate((char32_t)v)) return kReplacement;
  return (char32_t)v;
}

// Expects a scalar value, as ScalarOf returns. The lead byte carries the length and the top bits,
// and each following byte carries six more.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | (c >> 6));
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example U+20AC gives E2, then 82, then AC.
    out += (char)(0xE0 | (c >> 12));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xF0 | (c >> 18));
    out += (char)(0x80 | ((c >> 12) & 0x3F));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Well-formed sequences per the Unicode table of valid UTF-8 byte sequences;
// each maximal ill-formed subpart becomes one U+FFFD.
namespace {
// escapeBytes: each byte of an ill-formed part becomes U+DC80..U+DCFF (a lone
// low surrogate, which no well-formed UTF-8 decodes to) instead of U+FFFD.
std::wstring DecodeUtf8(std::string_view utf8, bool escapeBytes) {
  std::wstring out;
  // Each decoded character uses up at least one byte, so the byte count is an upper bound.
  out.reserve(utf8.size());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b0 = (unsigned char)utf8[i];
    if (b0 < 0x80) {
      out += (wchar_t)b0;
      ++i;
      continue;
    }
    int length = 0;
    // The second byte's range narrows for four lead bytes: after E0 and F0 a low value would be an
    // overlong form, after ED a high one would be a surrogate, and after F4 a high one would pass
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    char32_t c = 0;
    // C0 and C1 could only start overlong forms, so they fall to the last branch with stray
    // continuation bytes and F5 to FF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
      c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      c = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      c = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      // b0 is at least 0x80 here, so the escape lies in U+DC80 to U+DCFF.
      out += escapeBytes ? (wchar_t)(0xDC00 + b0) : (wchar_t)kReplacement;
      ++i;
      continue;
    }
    // j stops at the first byte that does not fit. In E2 82 41 it stops at 41, so E2 82 becomes
    // one U+FFFD, or U+DCE2 U+DC82 when escaping, and 41 is then decoded as A.
    size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < length; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const unsigned char b = (unsigned char)utf8[j];
      const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (b < min || b > max) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    if (ok)
      out += (wchar_t)c;
    else if (escapeBytes)
      for (size_t k = i; k < j; ++k) out += (wchar_t)(0xDC00 + (unsigned char)utf8[k]);
    else
      out += (wchar_t)kReplacement;
    i = j;  // an ill-formed sequence resumes at the offending byte
  }
  return out;
}
}  // namespace

std::wstring ON_Utf8ToWide(std::string_view utf8) { return DecodeUtf8(utf8, false); }

std::wstring ON_FileNameToWide(std::string_view bytes) { return DecodeUtf8(bytes, true); }

std::string ON_WideToFileName(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    // Undoes the escape made by ON_FileNameToWide: U+DCE2 turns back into byte E2. Other
    // surrogates go through ScalarOf and become U+FFFD.
    if (w >= 0xDC80 && w <= 0xDCFF)
      out += (char)(unsigned char)(w - 0xDC00);
    else
      AppendUtf8(out, ScalarOf(w));
  }
  return out;
}

std::size_t ON_WideToUtf8Length(std::wstring_view wide) {
  std::size_t bytes = 0;
  for (wchar_t w : wide) {
    const char32_t c = ScalarOf(w);
    // These limits must match AppendUtf8. A replaced character counts three bytes, the length of
    // U+FFFD.
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return bytes;
}

std::string ON_WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  // ASCII runs go over without the per-character encoder.
  std::size_t i = 0;
  while (i < wide.size()) {
    // wchar_t can be signed, so the test against 0 keeps negative values out of the ASCII run.
    if (wide[i] >= 0 && wide[i] < 0x80) {
      const std::size_t start = out.size();
      std::size_t end = i;
      while (end < wide.size() && wide[end] >= 0 && wide[end] < 0x80) ++end;
      // Grown once for the whole run and then filled in place; the copy loop also moves i to the
      // end of the run.
      out.resize(start + (end - i));
      for (char* p = out.data() + start; i < end; ++i) *p++ = (char)wide[i];
      continue;
    }
    AppendUtf8(out, ScalarOf(wide[i++]));
  }
  return out;
}

std::u16string ON_WideToUtf16(std::wstring_view wide, ON_LoneSurrogates lone) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    // Tested on the raw value, because ScalarOf would already have replaced the surrogate.
    if (lone == ON_LoneSurrogates::Keep && IsSurrogate((char32_t)w)) {
      out += (char16_t)w;
      continue;
    }
    const char32_t c = ScalarOf(w);
    if (c < 0x10000) {
      out += (char16_t)c;
    } else {
      // The 20 bits left after subtracting 0x10000 are split in half. For U+1F600, v is 0xF600,
      // giving D83D and DE00.
      const char32_t v = c - 0x10000;
      out += (char16_t)(0xD800 | (v >> 10));
      out += (char16_t)(0xDC00 | (v & 0x3FF));
    }
  }
  return out;
}

std::wstring ON_Utf16ToWide(std::u16string_view utf16, ON_LoneSurrogates lone) {
  std::wstring out;
  out.reserve(utf16.size());
  const size_t n = utf16.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = utf16[i];
    // The bounds test comes before the look ahead, so a high surrogate at the very end counts as
    // lone.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      out += (wchar_t)(0x10000 + (((char32_t)u - 0xD800) << 10) + ((char32_t)utf16[i + 1] - 0xDC00));
      // The low half was used up with the high one. D83D DE00 gives U+1F600 as one character.
      ++i;
    } else if (IsSurrogate(u)) {
      out += (wchar_t)(lone == ON_LoneSurrogates::Keep ? (char32_t)u : kReplacement);
    } else {
      out += (wchar_t)u;
    }
  }
  return out;
}

// ---- ON_wString ----

ON_wString::ON_wString(const char* utf8) : m_s(utf8 ? ON_Utf8ToWide(utf8) : std::wstring()) {}
ON_wString::ON_wString(const ON_String& utf8) : m_s(ON_Utf8ToWide(utf8.str())) {}

std::string ON_wString::ToUtf8() const { return ON_WideToUtf8(m_s); }

ON_String::ON_String(const wchar_t* w) : m_s(w ? ON_WideToUtf8(w) : std::string()) {}

namespace {

// Blanks trimmed when no character set is given.
constexpr const wchar_t* kDefaultTrimSet = L" \t\r\n\v\f";

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares character by character after folding, and the first difference decides. The left side
// ends at its size, the right one at its terminating nul.
template <class Fold>
int CompareFolded(const std::wstring& a, const wchar_t* b, Fold fold) {
  if (!b) b = L"";
  size_t i = 0;
  for (;; ++i) {
    const wchar_t ca = i < a.size() ? a[i] : 0;
    const wchar_t cb = b[i];
    if (i >= a.size() || cb == 0) {
      // Compare lengths once either string ends.
      if (i >= a.size() && cb == 0) return 0;
      // The string that ends first is the smaller: "ab" against "abc" gives -1.
      return i >= a.size() ? -1 : 1;
    }
    // Subtracted in 64 bits, so that the difference cannot overflow and flip its sign.
    const long long fa = (long long)fold(ca), fb = (long long)fold(cb);
    if (fa != fb) return Sign(fa - fb);
  }
}

// Case mapping from C.UTF-8 so that it covers all of Unicode and does not depend
// on the process locale (the plain C locale maps ASCII only).
locale_t CaseLocale() {
  // Created on first use and kept for the life of the process. It is null where the system lacks
  // C.UTF-8, and Lower and Upper then follow the process locale.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  return locale;
}

wchar_t Lower(wchar_t c) {
  const locale_t l = CaseLocale();
  return (wchar_t)(l ? towlower_l((wint_t)c, l) : std::towlower((wint_t)c));
}

wchar_t Upper(wchar_t c) {
  const locale_t l = CaseLocale();
  return (wchar_t)(l ? towupper_l((wint_t)c, l) : std::towupper((wint_t)c));
}

}  // namespace

int ON_wString::Compare(const wchar_t* s) const {
  return CompareFolded(m_s, s, [](wchar_t c) { return c; });
}

int ON_wString::CompareNoCase(const wchar_t* s) const { return CompareFolded(m_s, s, Lower); }

bool ON_wString::EqualOrdinal(const wchar_t* s, bool ignoreCase) const {
  return (ignoreCase ? CompareNoCase(s) : Compare(s)) == 0;
}

int ON_wString::Find(wchar_t c) const {
  const size_t at = m_s.find(c);
  return at == std::wstring::npos ? -1 : (int)at;
}

int ON_wString::Find(const wchar_t* s) const { return Find(s, 0); }

int ON_wString::Find(const wchar_t* s, int start) const {
  // An empty token is not found anywhere, unlike in std::wstring, which would match it at start.
  if (!s || !*s || start < 0 || (size_t)start > m_s.size()) return -1;
  const size_t at = m_s.find(s, (size_t)start);
  return at == std::wstring::npos ? -1 : (int)at;
}

int ON_wString::ReverseFind(wchar_t c) const {
  const size_t at = m_s.rfind(c);
  return at == std::wstring::npos ? -1 : (int)at;
}

bool ON_wString::StartsWith(const wchar_t* s) const {
  // A null s gives false, while an empty one matches any string.
  return s && std::wstring_view(m_s).starts_with(std::wstring_view(s));
}

bool ON_wString::EndsWith(const wchar_t* s) const {
  return s && std::wstring_view(m_s).ends_with(std::wstring_view(s));
}

ON_wString ON_wString::Left(int count) const {
  if (count <= 0) return ON_wString();
  return ON_wString(m_s.substr(0, (size_t)count));
}

ON_wString ON_wString::Right(int count) const {
  if (count <= 0) return ON_wString();
  // Limited to the length, or the subtraction below would wrap around.
  const size_t n = (size_t)count < m_s.size() ? (size_t)count : m_s.size();
  return ON_wString(m_s.substr(m_s.size() - n));
}

// A negative start counts as 0 here too. For length 5, start 2 asks for 3 characters and start -1
// for all 5.
ON_wString ON_wString::Mid(int start) const { return Mid(start, Length() - (start > 0 ? start : 0)); }

ON_wString ON_wString::Mid(int start, int count) const {
  if (start < 0) start = 0;
  // substr throws for a start beyond the end, so that case returns early with an empty string.
  if (count <= 0 || (size_t)start >= m_s.size()) return ON_wString();
  return ON_wString(m_s.substr((size_t)start, (size_t)count));
}

void ON_wString::TrimLeft(const wchar_t* chars) {
  const size_t at = m_s.find_first_not_of(chars ? chars : kDefaultTrimSet);
  // npos means that every character is in the set, and the whole string goes.
  m_s.erase(0, at == std::wstring::npos ? m_s.size() : at);
}

void ON_wString::TrimRight(const wchar_t* chars) {
  const size_t at = m_s.find_last_not_of(chars ? chars : kDefaultTrimSet);
  // Keeps everything up to the last character not in the set: in "ab  " that is index 1, so the
  // erase begins at 2.
  m_s.erase(at == std::wstring::npos ? 0 : at + 1);
}

void ON_wString::TrimLeftAndRight(const wchar_t* chars) {
  TrimRight(chars);
  TrimLeft(chars);
}

void ON_wString::MakeUpper() {
  // Maps one character to one character, so the length never changes and a sharp s does not expand
  // to SS.
  for (wchar_t& c : m_s) c = Upper(c);
}

void ON_wString::MakeLower() {
  for (wchar_t& c : m_s) c = Lower(c);
}

int ON_wString::Replace(const wchar_t* token, const wchar_t* replacement) {
  if (!token || !*token) return 0;
  const std::wstring_view from(token);
  const std::wstring_view to(replacement ? replacement : L"");
  std::wstring result;
  int count = 0;
  size_t pos = 0;
  // The search resumes after the token in the old text, so inserted text is not searched again and
  // replacing "a" by "aa" ends. In "aaa", replacing "aa" by "b" gives "ba" and a count of 1.
  for (size_t at; (at = m_s.find(from, pos)) != std::wstring::npos; pos = at + from.size()) {
    result.append(m_s, pos, at - pos);
    result.append(to);
    ++count;
  }
  // The string stays as it was until this swap, so token and replacement may point into it.
  // Without a match it is not touched at all.
  if (count > 0) {
    result.append(m_s, pos, std::wstring::npos);
    m_s.swap(result);
  }
  return count;
}

int ON_wString::Remove(wchar_t c) {
  const size_t before = m_s.size();
  std::erase(m_s, c);
  return (int)(before - m_s.size());
}

bool ON_wString::FormatVargs(const wchar_t* format, va_list args) {
  // Formatted into a separate string, so that an argument may point to this string's own text.
  std::wstring out;
  const bool ok = ON_FormatWide(out, format, args);
  m_s.swap(out);
  return ok;
}

bool ON_wString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  // A variable argument list cannot be passed on as such, so the va_list form does the work for
  // both variadic calls.
  const bool ok = FormatVargs(format, args);
  va_end(args);
  return ok;
}

ON_wString ON_wString::FormatToString(const wchar_t* format, ...) {
  ON_wString s;
  va_list args;
  va_start(args, format);
  // The result flag is dropped; the caller gets whatever text FormatVargs left in s.
  s.FormatVargs(format, args);
  va_end(args);
  return s;
}

std::wstring ON_QuoteForOneLine(std::wstring_view text) {
  std::wstring out = L"\"";
  for (const wchar_t c : text) {
    switch (c) {
      case L'"': out += L"\\\""; break;
      // Backslashes are doubled so that a typed \n in the text cannot be mistaken for an escaped
      // line feed.
      case L'\\': out += L"\\\\"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default:
        // Other C0 and C1 controls and the Unicode line and paragraph separators.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
          out += ON_wString::FormatToString(L"\\u%04X", (unsigned int)c).str();
        else
          out += c;
    }
  }
  return out + L"\"";
}
