// The wide printf-style formatter: Windows wide rules, refusals, C-locale numbers,
// and the conversion signature used to vet translated formats.
#include <gtest/gtest.h>

#include <locale.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdint>
#include <string>

#include "on_format.h"
#include "on_string.h"
#include "test_values.h"

namespace {

// Runs ON_FormatWide on its own variadic arguments and turns a refusal into the marker text
// "<refused>", so a refusal can be compared like any other result. The output string starts as
// "stale", which shows that a refused format has cleared it and not merely left it alone.
std::wstring F(const wchar_t* format, ...) {
  std::wstring out = L"stale";
  va_list args;
  va_start(args, format);
  const bool ok = ON_FormatWide(out, format, args);
  va_end(args);
  if (!ok) {
    EXPECT_TRUE(out.empty()) << "refused format left output";
    return L"<refused>";
  }
  return out;
}

// F has already run by the time a row is stored, so actual owns its text while expected points at
// a literal. EXPECT_EQ compares the characters, because one side is a std::wstring.
struct Row {
  const wchar_t* expected;
  std::wstring actual;
};

void ExpectRows(const Row* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(rows[i].expected, rows[i].actual) << "row " << i;
}

// Expected values assume a 64-bit long. An argument must have the width its conversion reads,
// hence the ptrdiff_t casts. Short sizes narrow after promotion: 65535 under %hd prints -1 and
// 0x1ff under %hhx prints ff. Precision sets the least number of digits, so 42 under %5.3d becomes
// 042 and is then padded to five, and 0 under %3.0d prints no digit at all. A negative star width
// means left alignment, and a negative star precision counts as none given.
TEST(Format, Integers) {
  const Row rows[] = {
      {L"42 -42 0", F(L"%d %i %d", 42, -42, 0)},
      {L"[  42][42  ][0042][+42][ 42]", F(L"[%4d][%-4d][%04d][%+d][% d]", 42, 42, 42, 42, 42)},
      {L"[  042][-042][   ]", F(L"[%5.3d][%.3d][%3.0d]", 42, -42, 0)},
      {L"[-0042][  -42][-42  ]", F(L"[%05d][%5d][%-5d]", -42, -42, -42)},
      {L"4294967295 -2147483648", F(L"%u %d", UINT_MAX, INT_MIN)},
      {L"-1 9223372036854775807", F(L"%ld %ld", -1L, LONG_MAX)},
      {L"18446744073709551615", F(L"%lu", ULONG_MAX)},
      {L"-9223372036854775808 18446744073709551615", F(L"%lld %llu", LLONG_MIN, ULLONG_MAX)},
      {L"18446744073709551615 -5", F(L"%zu %zd", SIZE_MAX, (std::ptrdiff_t)-5)},
      {L"12345678901 4294967295 -7", F(L"%I64d %I32u %Id", 12345678901LL, UINT_MAX, (std::ptrdiff_t)-7)},
      {L"-3 -4", F(L"%jd %td", (std::intmax_t)-3, (std::ptrdiff_t)-4)},
      {L"ff FF 0xff 0XFF 0x00ff", F(L"%x %X %#x %#X %#06x", 255, 255, 255, 255, 255)},
      {L"ffffffff ffffffffffffffff", F(L"%x %llx", -1, -1LL)},
      {L"17 017", F(L"%o %#o", 15, 15)},
      {L"-1 65535 -1 ff", F(L"%hd %hu %hhd %hhx", 65535, 65535, 255, 0x1ff)},
      {L"[   42][42   ]", F(L"[%*d][%*d]", 5, 42, -5, 42)},
      {L"[  00042][42]", F(L"[%7.*d][%.*d]", 5, 42, -1, 42)},
  };
  ExpectRows(rows, std::size(rows));
}

// The row with stars takes width, then precision, then value: 7, 2, kPi gives "[   3.14]". A
// precision of -1 falls back to the default six decimals, giving 3.141593.
TEST(Format, FloatingPoint) {
  const Row rows[] = {
      {L"3.141593 3.142 3", F(L"%f %.3f %.0f", kPi, kPi, kPi)},
      {L"[  3.14][3.14  ][003.14][+3.1][ 3.1]", F(L"[%6.2f][%-6.2f][%06.2f][%+.1f][% .1f]", kPi, kPi, kPi, kPi, kPi)},
      {L"2.50 2.5", F(L"%.2lf %.1F", 2.5, 2.5)},
      {L"1.500000e+03 1.5E+03 -2.50e-07", F(L"%e %.1E %.2e", 1500.0, 1500.0, -2.5e-7)},
      {L"0.0001 1e-05 1E+06 1.00000 100", F(L"%g %g %G %#g %g", 0.0001, 0.00001, 1e6, 1.0, 100.0)},
      {L"0x1p+0 0X1.8P+1", F(L"%a %A", 1.0, 3.0)},
      {L"inf INF -inf nan", F(L"%f %F %f %f", INFINITY, INFINITY, -INFINITY, NAN)},
      {L"[   3.14][3.14   ][3.141593]", F(L"[%*.*f][%*.2f][%.*f]", 7, 2, kPi, -7, kPi, -1, kPi)},
      {L"-0.00 1e+300", F(L"%.2f %g", -0.0, 1e300)},
  };
  ExpectRows(rows, std::size(rows));
  // Long output is not cut at any internal buffer size.
  EXPECT_EQ(311u, F(L"%.1f", 1e308).size());  // 309 digits and ".0"
}

TEST(Format, StringsAndCharacters) {
  // Typed null pointers, so that the variadic call passes the pointer type the conversion expects.
  // The "(null)" text obeys precision like any other string: %.3s prints "(nu".
  const char* nullNarrow = nullptr;
  const wchar_t* nullWide = nullptr;
  // In these wide formats a plain %s takes wide text, while %S and the h forms take narrow text,
  // decoded as UTF-8. The lone byte 0xC3 given to %C is only the start of a sequence, so it comes
  // out as U+FFFD. %p prints 16 uppercase hex digits with no 0x.
  const Row rows[] = {
      {L"abc abc abc", F(L"%s %ls %ws", L"abc", L"abc", L"abc")},
      {L"h\u00E9llo h\u00E9llo h\u00E9llo", F(L"%S %hs %hS", "h\xC3\xA9llo", "h\xC3\xA9llo", "h\xC3\xA9llo")},
      {L"wide wide", F(L"%lS %wS", L"wide", L"wide")},
      {L"[  ab][ab  ][abc][  abc][00ab]", F(L"[%4s][%-4s][%.3s][%5.3s][%04s]", L"ab", L"ab", L"abcdef", L"abcdef", L"ab")},
      {L"[ \u00E9\u00E9]", F(L"[%3.2S]", "\xC3\xA9\xC3\xA9\xC3\xA9")},  // precision counts characters
      {L"(null) (null) [(nu]", F(L"%s %S [%.3s]", nullWide, nullNarrow, nullWide)},
      {L"[  ab][ab  ][a]", F(L"[%*s][%*s][%.*s]", 4, L"ab", -4, L"ab", 1, L"ab")},
      {L"A|  B|C  |00D", F(L"%c|%3c|%-3c|%03c", L'A', L'B', L'C', L'D')},
      {L"\u00E9\u20AC\U0001F600", F(L"%c%lc%wc", 0xE9, 0x20AC, 0x1F600)},
      {L"xy\uFFFD", F(L"%hc%C%C", 'x', 'y', 0xC3)},
      {L"100% %", F(L"%d%% %%", 100)},
      {L"\u00E9t\u00E9 \U0001F600 done", F(L"\u00E9t\u00E9 %s done", L"\U0001F600")},
      {L"", F(L"")},
      {L"0000000000000000 00000000DEADBEEF [  000000000000002A]", F(L"%p %p [%18p]", (void*)nullptr, (void*)0xDEADBEEF, (void*)42)},
  };
  ExpectRows(rows, std::size(rows));
}

// A refusal covers the whole format: "%d %n" starts with a valid conversion but still yields no
// partial text. The formatter, the signature function and ON_FormatWideString must agree on every
// entry, the null format included.
TEST(Format, RefusedFormatsReadNoArgument) {
  const wchar_t* refused[] = {
      L"%n",     L"%d %n", L"%",      L"abc %",    L"%5",   L"%-",   L"%.",    L"%.3",  L"%l",    L"%ll",
      L"%I64",   L"%q",    L"%k",     L"%Lf",      L"%hf",  L"%1$d", L"%5%",   L"%lp",  L"%zs",   L"%hhs",
      L"%zc",    L"%wd",   L"%99999999d", L"%.99999999f", L"%ld %", nullptr,
  };
  for (const wchar_t* format : refused) {
    SCOPED_TRACE(format ? format : L"(null format)");
    // Target for a %n that is wrongly carried out. In "%d %n" the 1 goes to %d and this address to
    // %n, which would store the count 2 over the 7.
    int untouched = 7;
    EXPECT_EQ(L"<refused>", F(format, 1, &untouched, 2));
    EXPECT_EQ(7, untouched);
    std::wstring signature = L"stale";
    EXPECT_FALSE(ON_FormatConversionSignature(format, signature));
    EXPECT_TRUE(signature.empty());
    EXPECT_EQ(L"", ON_FormatWideString(format, 1, &untouched, 2));
  }
  // A star width is checked when it is read.
  EXPECT_EQ(L"<refused>", F(L"%*d", ON_FormatMaxField + 1, 5));
  // The limit is inclusive: a width of exactly ON_FormatMaxField is accepted and gives that many
  // characters, while one more is refused.
  EXPECT_EQ((size_t)ON_FormatMaxField, F(L"%*d", ON_FormatMaxField, 5).size());
}

// newlocale returns 0 for a locale that can't be loaded, which counts as no comma. uselocale
// switches only the calling thread. The separator is read while the locale is active, and the old
// one is put back before freelocale, because a locale still in use must not be freed.
bool HasDecimalComma(const char* name) {
  locale_t l = newlocale(LC_NUMERIC_MASK, name, (locale_t)0);
  if (!l) return false;
  locale_t old = uselocale(l);
  const bool comma = localeconv()->decimal_point[0] == ',';
  uselocale(old);
  freelocale(l);
  return comma;
}

// A locale with a decimal comma: an installed one, or else one built with
// localedef in a temporary folder (found through LOCPATH); empty when neither works.
class CommaLocale {
 public:
  // The first installed name with a comma wins and leaves m_dir empty, so the destructor then has
  // nothing to undo.
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "es_ES.UTF-8"}) {
      if (HasDecimalComma(name)) {
        m_name = name;
        return;
      }
    }
    std::string dir = (std::filesystem::temp_directory_path() / "vorlane_comma_locale_XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why it gets the string's own buffer. m_dir
    // is set only after success, so cleanup can't touch a folder that was not created here.
    if (!mkdtemp(dir.data())) return;
    m_dir = dir;
    // The stream is a temporary that closes at the end of this statement, so the source is fully
    // written before localedef reads it.
    std::ofstream(m_dir + "/comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                           "END LC_NUMERIC\n";
    // Exit status 1 only warns about the categories left out.
    const int status = std::system(("localedef -c -i " + m_dir + "/comma.src " + m_dir + "/xx_XX >/dev/null 2>&1").c_str());
    (void)status;
    // Must come before the check below, which loads xx_XX by name. The variable stays set for the
    // object's lifetime, because the test loads the locale again through Name().
    setenv("LOCPATH", m_dir.c_str(), 1);
    if (HasDecimalComma("xx_XX")) m_name = "xx_XX";
  }
  // The error_code form of remove_all reports a failed removal without throwing, which would end
  // the program from a destructor.
  ~CommaLocale() {
    if (m_dir.empty()) return;
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name, m_dir;
};

TEST(Format, NumbersUseTheCLocaleWhateverTheProcessLocale) {
  // Must outlive the newlocale call below, since a locale built here can be found only while its
  // folder and LOCPATH exist.
  const CommaLocale comma;
  if (comma.Name().empty()) GTEST_SKIP() << "no locale with a decimal comma is available";
  // This thread's locale, as setlocale would set it for the whole process.
  const locale_t numeric = newlocale(LC_NUMERIC_MASK, comma.Name().c_str(), (locale_t)0);
  ASSERT_NE((locale_t)0, numeric);
  // The results are gathered into strings while the comma locale is active and compared only after
  // the previous one is back, so the checks themselves run under the normal locale.
  const locale_t previous = uselocale(numeric);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  const std::string probeText = probe;
  const std::wstring text = F(L"%.2f %g %e %G", 3.14159, 0.5, 1.5, 2.5e-10);
  const std::wstring viaString = ON_wString::FormatToString(L"%.1f", 0.25).str();
  uselocale(previous);
  freelocale(numeric);
  EXPECT_EQ("0,5", probeText);  // the locale really is in effect for the C library
  EXPECT_EQ(L"3.14 0.5 1.500000e+00 2.5E-10", text);
  // 0.25 is exact in binary, so one decimal is a true tie, and rounding to even gives 0.2, not
  // 0.3.
  EXPECT_EQ(L"0.2", viaString);
}

TEST(Format, ConversionSignature) {
  struct SigRow {
    const wchar_t* format;
    const wchar_t* signature;
  };
  // A signature has one letter for each argument read, in order. %% reads none, and flags and
  // fixed widths leave no trace. A star reads an int of its own and adds * before the letter of
  // its conversion, so "%*.*f" gives "**d". Short sizes give i like plain %d, since they are
  // promoted to int.
  const SigRow rows[] = {
      {L"no conversions, 100%% sure", L""},
      {L"%d %s", L"iw"},
      {L"%x %X %o %u %hd %hhu %I32d %+05i", L"iiiiiiii"},
      {L"%ld %lu %lld %llu %I64u %jd %zu %zd %Iu %td", L"llLLLLzzzz"},
      {L"%f %g %e %lf %.3E %a", L"dddddd"},
      {L"%s %ls %ws %lS %S %hs %hS", L"wwwwnnn"},
      {L"%c %lc %C %hc", L"cccc"},
      {L"%p", L"p"},
      {L"%*.*f %-*d %.*s", L"**d*i*w"},
  };
  for (const SigRow& row : rows) {
    std::wstring signature;
    EXPECT_TRUE(ON_FormatConversionSignature(row.format, signature)) << row.format;
    EXPECT_EQ(row.signature, signature) << row.format;
  }
  // The use: a translation that reorders its arguments does not match the original.
  std::wstring english, translated;
  ASSERT_TRUE(ON_FormatConversionSignature(L"%d objects on layer %s", english));
  ASSERT_TRUE(ON_FormatConversionSignature(L"Calque %s : %d objets", translated));
  // The English text gives "iw" and the French one "wi". Used with the same arguments, the French
  // format would read the integer as a string pointer.
  EXPECT_NE(english, translated);
}

}  // namespace
