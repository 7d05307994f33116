/*
 * Formats printf-style wide text in two passes. The format is first parsed into literal runs and
 * conversions, and a refused one stops there, before an argument is fetched. The second pass walks
 * the tokens in order, taking arguments from a va_list by the class each conversion was given,
 * printing numbers through snprintf in the C locale and padding strings, characters and pointers
 * itself. The signature function uses the same parser and the same classes, so it describes the
 * arguments formatting would fetch.
 */
#include "on_format.h"

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "on_string.h"

namespace {

// ---- parsing ----

enum class Size { None, hh, h, l, ll, z, j, t, I, I32, I64, w };

enum class Arg {
  Int, Long, LongLong, IntMax, SizeT, PtrDiff,  // integer widths, signedness from the conversion
  Double, WideString, NarrowString, WideChar, NarrowChar, Pointer
};

// Star widths and precisions are only flagged by the parser; FormatTokens fills the numbers into
// its own copy.
struct Conversion {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;  // -1: none
  int precision = -1;  // -1: none
  bool width_star = false, precision_star = false;
  Size size = Size::None;
  wchar_t letter = 0;
  Arg arg = Arg::Int;
};

// Literals are offsets into the format string, which must therefore outlive the tokens.
struct Token {
  size_t literal_begin = 0, literal_length = 0;  // literal text when letter == 0
  Conversion conversion;
};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Digits at p into value; false when it exceeds the field limit.
bool ParseNumber(const wchar_t*& p, int& value) {
  long long v = 0;
  while (IsDigit(*p)) {
    v = v * 10 + (*p - L'0');
    if (v > ON_FormatMaxField) return false;
    ++p;
  }
  value = (int)v;
  return true;
}

Size ParseSize(const wchar_t*& p) {
  switch (*p) {
    case L'h':
      if (p[1] == L'h') { p += 2; return Size::hh; }
      ++p;
      return Size::h;
    case L'l':
      if (p[1] == L'l') { p += 2; return Size::ll; }
      ++p;
      return Size::l;
    case L'z': ++p; return Size::z;
    case L'j': ++p; return Size::j;
    case L't': ++p; return Size::t;
    case L'w': ++p; return Size::w;
    case L'I':
      // The characters are tested left to right, so the look-ahead stops at the string's
      // terminator. I64 and I32 have to be tried before the bare I.
      if (p[1] == L'6' && p[2] == L'4') { p += 3; return Size::I64; }
      if (p[1] == L'3' && p[2] == L'2') { p += 3; return Size::I32; }
      ++p;
      return Size::I;
    default: return Size::None;
  }
}

// The argument a conversion letter with a size reads; false for a refused pair.
bool ClassifyArgument(wchar_t letter, Size size, Arg& arg) {
  switch (letter) {
    case L'd': case L'i': case L'u': case L'o': case L'x': case L'X':
      switch (size) {
        // Variadic arguments shorter than int arrive promoted to int, so hh and h fetch an int and
        // AppendInt narrows it later.
        case Size::None: case Size::hh: case Size::h: case Size::I32: arg = Arg::Int; return true;
        case Size::l: arg = Arg::Long; return true;
        case Size::ll: case Size::I64: arg = Arg::LongLong; return true;
        case Size::j: arg = Arg::IntMax; return true;
        case Size::z: case Size::I: arg = Arg::SizeT; return true;
        case Size::t: arg = Arg::PtrDiff; return true;
        case Size::w: return false;
      }
      return false;
    case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A':
      arg = Arg::Double;
      return size == Size::None || size == Size::l;
    case L's': case L'S': case L'c': case L'C': {
      // In these wide formats plain %s and %c are wide and %S and %C narrow, while a size
      // overrides the letter: %hs is narrow, %lS and %ws are wide.
      const bool upper = letter == L'S' || letter == L'C';
      bool wide;
      if (size == Size::None) wide = !upper;
      else if (size == Size::l || size == Size::w) wide = true;
      else if (size == Size::h) wide = false;
      else return false;
      const bool text = letter == L's' || letter == L'S';
      arg = text ? (wide ? Arg::WideString : Arg::NarrowString) : (wide ? Arg::WideChar : Arg::NarrowChar);
      return true;
    }
    case L'p':
      arg = Arg::Pointer;
      return size == Size::None;
    default:
      return false;  // %n included: writing through an argument is never allowed
  }
}

bool ParseFormat(const wchar_t* format, std::vector<Token>& tokens) {
  tokens.clear();
  if (!format) return false;
  const wchar_t* p = format;
  const wchar_t* literal = p;
  auto flushLiteral = [&](const wchar_t* end) {
    if (end > literal) {
      Token t;
      t.literal_begin = (size_t)(literal - format);
      t.literal_length = (size_t)(end - literal);
      tokens.push_back(t);
    }
  };
  while (*p) {
    if (*p != L'%') {
      ++p;
      continue;
    }
    if (p[1] == L'%') {
      // In "50%% off" this flushes "50%", and the next literal starts after the second percent
      // sign.
      flushLiteral(p + 1);  // keep one '%'
      p += 2;
      literal = p;
      continue;
    }
    flushLiteral(p);
    ++p;
    Conversion c;
    // Flags may repeat and come in any order. Zeros are eaten here, so %-08d yields left, zero and
    // width 8.
    for (bool more = true; more;) {
      switch (*p) {
        case L'-': c.left = true; ++p; break;
        case L'+': c.plus = true; ++p; break;
        case L' ': c.space = true; ++p; break;
        case L'#': c.alt = true; ++p; break;
        case L'0': c.zero = true; ++p; break;
        default: more = false;
      }
    }
    if (*p == L'*') {
      c.width_star = true;
      ++p;
    } else if (IsDigit(*p) && !ParseNumber(p, c.width)) {
      return false;
    }
    if (*p == L'.') {
      ++p;
      if (*p == L'*') {
        c.precision_star = true;
        ++p;
      } else {
        c.precision = 0;
        if (!ParseNumber(p, c.precision)) return false;
      }
    }
    c.size = ParseSize(p);
    c.letter = *p;
    // A format ending inside a conversion has letter 0 and is refused. Tokens gathered so far stay
    // in the vector, so callers must look at the result.
    if (c.letter == 0 || !ClassifyArgument(c.letter, c.size, c.arg)) return false;
    ++p;
    Token t;
    t.conversion = c;
    tokens.push_back(t);
    literal = p;
  }
  flushLiteral(p);
  return true;
}

// Arguments fetched alike share a letter: %d and %u both give i, and wide and narrow characters
// both give c, as each is passed as int.
wchar_t SignatureLetter(Arg arg) {
  switch (arg) {
    case Arg::Int: return L'i';
    case Arg::Long: return L'l';
    case Arg::LongLong: case Arg::IntMax: return L'L';
    case Arg::SizeT: case Arg::PtrDiff: return L'z';
    case Arg::Double: return L'd';
    case Arg::WideString: return L'w';
    case Arg::NarrowString: return L'n';
    case Arg::WideChar: case Arg::NarrowChar: return L'c';
    case Arg::Pointer: return L'p';
  }
  return L'?';
}

// ---- output ----

// Numbers go through the C library in the C locale, whatever the process locale is.
class ScopedCLocale {
 public:
  // uselocale switches the calling thread alone, so other threads keep theirs. The locale object
  // is created once and kept for the life of the process; if that fails, the current locale stays
  // in force.
  ScopedCLocale() {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    if (c_locale) m_previous = uselocale(c_locale);
  }
  ~ScopedCLocale() {
    if (m_previous) uselocale(m_previous);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t m_previous = (locale_t)0;
};

// Pads text to the width: spaces after it when left-justified, otherwise zeros
// (0 flag) or spaces before it.
void AppendPadded(std::wstring& out, const Conversion& c, const wchar_t* text, size_t length) {
  // For width 5, "ab" becomes three spaces and ab, 000ab with the zero flag, or ab and three
  // spaces when left-justified, where the zero flag is ignored.
  const size_t width = c.width > 0 ? (size_t)c.width : 0;
  const size_t pad = width > length ? width - length : 0;
  if (!c.left) out.append(pad, c.zero ? L'0' : L' ');
  out.append(text, length);
  if (c.left) out.append(pad, L' ');
}

// Rebuilds a char format for snprintf from the parsed parts: %-8.3d with size "ll" becomes
// %-8.3lld. The cast of the letter loses nothing, since ClassifyArgument lets only ASCII letters
// through.
std::string NarrowSpec(const Conversion& c, const char* size, bool with_precision) {
  std::string spec = "%";
  if (c.left) spec += '-';
  if (c.plus) spec += '+';
  if (c.space) spec += ' ';
  if (c.alt) spec += '#';
  if (c.zero) spec += '0';
  if (c.width > 0) spec += std::to_string(c.width);
  if (with_precision && c.precision >= 0) spec += '.' + std::to_string(c.precision);
  spec += size;
  spec += (char)c.letter;
  return spec;
}

template <class T>
void AppendNumber(std::wstring& out, const std::string& spec, T value) {
  char small[64];
  const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  // snprintf returns the full length without the terminator, so 63 characters still fit and 64
  // take the second call. Large doubles need it: 1e300 under %f prints 308 characters.
  if ((size_t)n < sizeof small) {
    for (int i = 0; i < n; ++i) out += (wchar_t)(unsigned char)small[i];
    return;
  }
  std::string big((size_t)n + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  for (int i = 0; i < n; ++i) out += (wchar_t)(unsigned char)big[(size_t)i];
}

bool IsSignedLetter(wchar_t letter) { return letter == L'd' || letter == L'i'; }

template <class S>
void AppendInteger(std::wstring& out, const Conversion& c, S value) {
  using U = std::make_unsigned_t<S>;
  // Everything is widened to long long so one size serves all. Unsigned letters go through U
  // first: an int -1 under %u prints 4294967295, where direct widening would give
  // 18446744073709551615.
  const std::string spec = NarrowSpec(c, "ll", true);
  if (IsSignedLetter(c.letter)) AppendNumber(out, spec, (long long)value);
  else AppendNumber(out, spec, (unsigned long long)(U)value);
}

void AppendInt(std::wstring& out, const Conversion& c, int value) {
  // hh and h print the argument converted to char or short, as C does.
  if (c.size == Size::hh) {
    // 300 under %hhd becomes 44, and -1 under %hhu becomes 255.
    if (IsSignedLetter(c.letter)) AppendInteger(out, c, (signed char)value);
    else AppendInteger(out, c, (signed char)(unsigned char)value);
  } else if (c.size == Size::h) {
    if (IsSignedLetter(c.letter)) AppendInteger(out, c, (short)value);
    else AppendInteger(out, c, (short)(unsigned short)value);
  } else {
    AppendInteger(out, c, value);
  }
}

bool FormatTokens(std::wstring& out, const wchar_t* format, const std::vector<Token>& tokens, va_list* ap) {
  ScopedCLocale c_locale;
  for (const Token& token : tokens) {
    if (token.conversion.letter == 0) {
      out.append(format + token.literal_begin, token.literal_length);
      continue;
    }
    Conversion c = token.conversion;
    if (c.width_star) {
      // Arguments come in C's order: width, precision, value. The wider type lets the smallest int
      // be negated without overflow; -8 means left-justified with width 8.
      long long w = va_arg(*ap, int);
      if (w < 0) {
        c.left = true;
        w = -w;
      }
      if (w > ON_FormatMaxField) return false;
      c.width = (int)w;
    }
    if (c.precision_star) {
      const int precision = va_arg(*ap, int);
      c.precision = precision < 0 ? -1 : precision;
    }
    const bool text = c.arg == Arg::WideString || c.arg == Arg::NarrowString;
    // Text is exempt because its precision can only shorten the output, whereas a number's
    // precision adds digits.
    if (!text && c.precision > ON_FormatMaxField) return false;
    switch (c.arg) {
      case Arg::Int: AppendInt(out, c, va_arg(*ap, int)); break;
      case Arg::Long: AppendInteger(out, c, va_arg(*ap, long)); break;
      case Arg::LongLong: AppendInteger(out, c, va_arg(*ap, long long)); break;
      case Arg::IntMax: AppendInteger(out, c, va_arg(*ap, std::intmax_t)); break;
      case Arg::SizeT: AppendInteger(out, c, (std::make_signed_t<std::size_t>)va_arg(*ap, std::size_t)); break;
      case Arg::PtrDiff: AppendInteger(out, c, va_arg(*ap, std::ptrdiff_t)); break;
      case Arg::Double: AppendNumber(out, NarrowSpec(c, "", true), va_arg(*ap, double)); break;
      case Arg::WideString:
      case Arg::NarrowString: {
        std::wstring decoded;
        const wchar_t* s;
        if (c.arg == Arg::WideString) {
          s = va_arg(*ap, const wchar_t*);
        } else {
          const char* narrow = va_arg(*ap, const char*);
          s = narrow ? (decoded = ON_Utf8ToWide(narrow)).c_str() : nullptr;
        }
        // The placeholder is subject to the precision like other text: %.3s prints (nu.
        if (!s) s = L"(null)";
        size_t length = 0;
        while (s[length] && (c.precision < 0 || length < (size_t)c.precision)) ++length;
        AppendPadded(out, c, s, length);
        break;
      }
      case Arg::WideChar:
      case Arg::NarrowChar: {
        const int v = va_arg(*ap, int);
        wchar_t ch;
        if (c.arg == Arg::WideChar) ch = (wchar_t)v;
        else ch = (unsigned char)v < 0x80 ? (wchar_t)(unsigned char)v : (wchar_t)0xFFFD;  // a lone byte is ASCII or ill-formed UTF-8
        AppendPadded(out, c, &ch, 1);
        break;
      }
      case Arg::Pointer: {
        const void* p = va_arg(*ap, const void*);
        char digits[32];
        // Two uppercase digits per byte and no 0x: with 8-byte pointers, 0x1234 prints as
        // 0000000000001234.
        const int n = std::snprintf(digits, sizeof digits, "%0*llX", (int)(2 * sizeof(void*)),
                                    (unsigned long long)(std::uintptr_t)p);
        std::wstring wide(digits, digits + (n > 0 ? n : 0));
        AppendPadded(out, c, wide.data(), wide.size());
        break;
      }
    }
  }
  return true;
}

}  // namespace

// Arguments are read from a copy, so the caller's list does not move. out is cleared before
// parsing, so the format must not point into it, and text produced before a refusal is cleared
// too.
bool ON_FormatWide(std::wstring& out, const wchar_t* format, va_list args) {
  out.clear();
  std::vector<Token> tokens;
  if (!ParseFormat(format, tokens)) return false;
  va_list ap;
  va_copy(ap, args);
  const bool ok = FormatTokens(out, format, tokens, &ap);
  va_end(ap);
  if (!ok) out.clear();
  return ok;
}

// An empty result can mean a refused format as well as empty text; ON_FormatWide tells them apart.
std::wstring ON_FormatWideString(const wchar_t* format, ...) {
  std::wstring out;
  va_list args;
  va_start(args, format);
  ON_FormatWide(out, format, args);
  va_end(args);
  return out;
}

// For "%*.*f of %S" the signature is **dn, one character per fetched argument in fetching order. A
// format without conversions gives true and an empty signature.
bool ON_FormatConversionSignature(const wchar_t* format, std::wstring& signature) {
  signature.clear();
  std::vector<Token> tokens;
  if (!ParseFormat(format, tokens)) return false;
  for (const Token& token : tokens) {
    const Conversion& c = token.conversion;
    if (c.letter == 0) continue;
    if (c.width_star) signature += L'*';
    if (c.precision_star) signature += L'*';
    signature += SignatureLetter(c.arg);
  }
  return true;
}
