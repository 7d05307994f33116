// ON_UUID layout, text and ordering; ON_wString; UTF-8 and UTF-16 conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "on_string.h"
#include "on_uuid.h"

namespace {

// The DNS namespace id of RFC 4122.
constexpr ON_UUID kDns = {0x6ba7b810, 0x9dad, 0x11d1, {0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8}};
// The same id as kDns in the form the formatter writes: lower case, no braces.
constexpr const wchar_t* kDnsText = L"6ba7b810-9dad-11d1-80b4-00c04fd430c8";

std::wstring UuidText(const ON_UUID& u) { return ON_UuidToString(u).str(); }

// ---- UUID ----

TEST(Uuid, StoredBytesAreTheWindowsGuidLayout) {
  // Data1 to Data3 are stored low byte first, so 0x6ba7b810 begins with 10 b8 a7 6b; the eight
  // bytes of Data4 keep their order.
  const unsigned char expected[16] = {0x10, 0xb8, 0xa7, 0x6b, 0xad, 0x9d, 0xd1, 0x11,
                                      0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(0, std::memcmp(&kDns, expected, 16));
}

TEST(Uuid, TextRoundTrip) {
  struct Row {
    ON_UUID id;
    const wchar_t* text;
  };
  // The row with 0x0a to 0x0e has mostly zero digits, so a formatter that dropped leading zeros in
  // a field would fail there.
  const Row rows[] = {
      {kDns, kDnsText},
      {ON_nil_uuid, L"00000000-0000-0000-0000-000000000000"},
      {{0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}},
       L"01234567-89ab-cdef-0123-456789abcdef"},
      {{0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
       L"ffffffff-ffff-ffff-ffff-ffffffffffff"},
      {{0x0000000a, 0x000b, 0x000c, {0, 0x0d, 0, 0, 0, 0, 0, 0x0e}}, L"0000000a-000b-000c-000d-00000000000e"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].text, UuidText(rows[i].id));
    // 36 characters of text and the terminating null.
    wchar_t buffer[37];
    EXPECT_EQ(std::wstring(rows[i].text), ON_UuidToString(rows[i].id, buffer));
    EXPECT_TRUE(ON_UuidFromString(rows[i].text) == rows[i].id);
    EXPECT_TRUE(ON_UuidFromString(ON_WideToUtf8(rows[i].text).c_str()) == rows[i].id);
  }
}

TEST(Uuid, ParsingAcceptsBracesCaseAndBlanksOnly) {
  // A wide character that is no hex digit but turns into '6' when cut to one byte; a parser that
  // narrowed before checking would accept the text.
  std::wstring wideDigit = kDnsText;
  wideDigit[0] = (wchar_t)0x0136;  // low byte is '6'
  struct Row {
    std::wstring text;
    bool valid;  // parses to kDns, otherwise nil
  };
  // Blanks may stand outside the braces but not inside, braces must come as one matching pair, and
  // the hyphens must sit at their exact places. Anything else gives nil, not a partly filled id.
  const Row rows[] = {
      {kDnsText, true},
      {L"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", true},
      {L"{6ba7b810-9dad-11d1-80B4-00c04fd430c8}", true},
      {L" \t{6ba7b810-9dad-11d1-80b4-00c04fd430c8}\r\n", true},
      {L"  6ba7b810-9dad-11d1-80b4-00c04fd430c8  ", true},
      {L"{6ba7b810-9dad-11d1-80b4-00c04fd430c8", false},
      {L"6ba7b810-9dad-11d1-80b4-00c04fd430c8}", false},
      {L"{{6ba7b810-9dad-11d1-80b4-00c04fd430c8}}", false},
      {L"{ 6ba7b810-9dad-11d1-80b4-00c04fd430c8}", false},
      {L"6ba7b8109dad11d180b400c04fd430c8", false},
      {L"6ba7b810-9dad-11d1-80b4-00c04fd430c", false},
      {L"6ba7b810-9dad-11d1-80b4-00c04fd430c88", false},
      {L"6ba7b810-9dad-11d1-80b4-00c04fd430cg", false},
      {L"6ba7b810-9dad-11d1-80b4+00c04fd430c8", false},
      {L"6ba7b810-9dad-11d180-b4-00c04fd430c8", false},
      {L"6ba7b810 9dad 11d1 80b4 00c04fd430c8", false},
      {L"0x6ba7b810-9dad-11d1-80b4-00c04fd430", false},
      {wideDigit, false},
      {L"", false},
      {L"{}", false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const ON_UUID expected = rows[i].valid ? kDns : ON_nil_uuid;
    EXPECT_EQ(UuidText(expected), UuidText(ON_UuidFromString(rows[i].text.c_str())));
    // In UTF-8 the wide digit becomes the two bytes C4 B6, which no longer tests the narrowing, so
    // that row runs through the wide parser only.
    if (rows[i].text != wideDigit) {
      EXPECT_EQ(UuidText(expected), UuidText(ON_UuidFromString(ON_WideToUtf8(rows[i].text).c_str())));
    }
  }
  // The casts pick the overload; a bare nullptr would fit both.
  EXPECT_TRUE(ON_UuidIsNil(ON_UuidFromString((const wchar_t*)nullptr)));
  EXPECT_TRUE(ON_UuidIsNil(ON_UuidFromString((const char*)nullptr)));
}

// Field order reads Data1..Data3 as numbers; byte order reads their little-endian bytes.
TEST(Uuid, FieldOrderAndByteOrderDiffer) {
  auto id = [](ON__UINT32 d1, ON__UINT16 d2, ON__UINT16 d3, ON__UINT8 d4first) {
    return ON_UUID{d1, d2, d3, {d4first, 0, 0, 0, 0, 0, 0, 0}};
  };
  struct Row {
    ON_UUID a, b;
    int field, bytes;
  };
  // In the first row 1 is less than 0x100 as a number, but the stored bytes are 01 00 00 00
  // against 00 01 00 00, so byte order puts it after. Data4 is bytes already, so there the two
  // orders agree.
  const Row rows[] = {
      {id(0x00000001, 0, 0, 0), id(0x00000100, 0, 0, 0), -1, 1},
      {id(0xff000000, 0, 0, 0), id(0x00000001, 0, 0, 0), 1, -1},
      {id(0, 0x0001, 0, 0), id(0, 0x0100, 0, 0), -1, 1},
      {id(0, 0, 0x0002, 0), id(0, 0, 0x0100, 0), -1, 1},
      {id(1, 0x0000, 0, 0), id(0, 0xffff, 0, 0), 1, 1},  // Data1 decides before Data2
      {id(7, 7, 7, 0x01), id(7, 7, 7, 0x02), -1, -1},
      {kDns, kDns, 0, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Row& r = rows[i];
    EXPECT_EQ(r.field, ON_UuidCompare(r.a, r.b));
    // Swapping the arguments must flip the sign, which a sorted container relies on.
    EXPECT_EQ(-r.field, ON_UuidCompare(r.b, r.a));
    EXPECT_EQ(r.field, ON_UuidCompare(&r.a, &r.b));
    EXPECT_EQ(r.bytes, ON_UuidCompareBytes(r.a, r.b));
    EXPECT_EQ(-r.bytes, ON_UuidCompareBytes(r.b, r.a));
    EXPECT_EQ(r.field < 0, ON_UuidFieldLess()(r.a, r.b));
    EXPECT_EQ(r.bytes < 0, ON_UuidByteLess()(r.a, r.b));
    EXPECT_EQ(r.field < 0, r.a < r.b);  // the order of std::map and std::set keys
    EXPECT_EQ(r.bytes == 0, r.a == r.b);
  }
  // Two null pointers compare equal, and null sorts before any id, even the nil one.
  EXPECT_EQ(0, ON_UuidCompare((const ON_UUID*)nullptr, nullptr));
  EXPECT_EQ(-1, ON_UuidCompare(nullptr, &ON_nil_uuid));
  EXPECT_EQ(1, ON_UuidCompare(&ON_nil_uuid, nullptr));
}

TEST(Uuid, CreatedIdsAreDistinctVersion4) {
  std::set<ON_UUID, ON_UuidByteLess> seen;
  for (int i = 0; i < 1000; ++i) {
    const ON_UUID u = ON_CreateUuid();
    // The top four bits of Data3 hold the version, and the top two bits of Data4[0] are the
    // variant, binary 10.
    EXPECT_EQ(0x4, u.Data3 >> 12);
    EXPECT_EQ(0x80, u.Data4[0] & 0xC0);
    EXPECT_TRUE(ON_UuidIsNotNil(u));
    EXPECT_TRUE(seen.insert(u).second);
    const std::wstring text = UuidText(u);
    // Eight digits, a hyphen, four digits and a hyphen come before it, so index 14 is the version
    // digit.
    ASSERT_EQ(L'4', text[14]);
    ASSERT_TRUE(ON_UuidFromString(text.c_str()) == u);
  }
}

// ---- UTF-8 and UTF-16 ----

TEST(Utf8, DecodesWellFormedAndReplacesEachIllFormedSubpart) {
  const std::wstring R(1, (wchar_t)0xFFFD);
  struct Row {
    std::string utf8;
    std::wstring wide;
  };
  // A cut sequence whose bytes so far are a valid start counts as one replacement: E2 82 before A
  // gives one. When the second byte can't follow the first, each byte is replaced alone: E0 80 AF
  // gives three. Code points above U+FFFF are expected in a single wchar_t, so these rows need a
  // 32-bit wchar_t.
  const Row rows[] = {
      {"A", L"A"},
      {"\xC3\xA9", L"\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x98\x80", std::wstring(1, (wchar_t)0x1F600)},
      {"\xF4\x8F\xBF\xBF", std::wstring(1, (wchar_t)0x10FFFF)},
      {"\xC3", R},
      {"\xC3" "A", R + L"A"},
      {"\xC0\xAF", R + R},
      {"\xE0\x80\xAF", R + R + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\xE2\x82" "A", R + L"A"},
      {"\xF0\x9F\x98", R},
      {"\x80\xBF", R + R},
      {"\xFF\xFE", R + R},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].wide, ON_Utf8ToWide(rows[i].utf8));
    // Replacement loses the original bytes, so only rows without U+FFFD can be encoded back.
    if (rows[i].wide.find((wchar_t)0xFFFD) == std::wstring::npos) {
      EXPECT_EQ(rows[i].utf8, ON_WideToUtf8(rows[i].wide));
    }
  }
}

TEST(Utf8, EncodingReplacesNonScalarValues) {
  // Both ends of the surrogate range, the first value past U+10FFFF, and -1; each becomes one EF
  // BF BD.
  const std::wstring bad = {(wchar_t)0xD800, (wchar_t)0xDFFF, (wchar_t)0x110000, (wchar_t)-1};
  EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ON_WideToUtf8(bad));
}

TEST(Utf16, SurrogatePairsCombineAndLoneSurrogatesAreReplaced) {
  const wchar_t R = (wchar_t)0xFFFD;
  struct Row {
    std::u16string utf16;
    std::wstring wide;
    bool roundTrips;
  };
  // A pair combines as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): D83D DE00 gives
  // 0x1F600. A high half followed by anything but a low half is replaced alone, and the next unit
  // is still read, as the A in the fifth row shows.
  const Row rows[] = {
      {u"A\u00E9\u20AC", L"A\u00E9\u20AC", true},
      {{0xD83D, 0xDE00}, {(wchar_t)0x1F600}, true},
      {{0xDBFF, 0xDFFF}, {(wchar_t)0x10FFFF}, true},
      {{0xD800, 0xDC00}, {(wchar_t)0x10000}, true},
      {{0xD83D, u'A'}, {R, L'A'}, false},
      {{0xDE00}, {R}, false},
      {{u'x', 0xD83D}, {L'x', R}, false},
      {{0xDE00, 0xD83D}, {R, R}, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].wide, ON_Utf16ToWide(rows[i].utf16));
    if (rows[i].roundTrips) {
      EXPECT_EQ(rows[i].utf16, ON_WideToUtf16(rows[i].wide));
    }
  }
  EXPECT_EQ(std::u16string({0xFFFD, 0xFFFD}), ON_WideToUtf16(std::wstring{(wchar_t)0xDC00, (wchar_t)0x110000}));
}

// ---- ON_wString ----

TEST(WString, CompareAndCompareNoCase) {
  struct Row {
    const wchar_t *a, *b;
    int exact, noCase;
  };
  const Row rows[] = {
      {L"abc", L"abc", 0, 0},       {L"abc", L"ABC", 1, 0},     {L"abc", L"abd", -1, -1},
      {L"ab", L"abc", -1, -1},      {L"abc", L"AB", 1, 1},      {L"", nullptr, 0, 0},
      {L"\u00C9t\u00C9", L"\u00E9t\u00E9", -1, 0},              {L"\u0391", L"\u03B1", -1, 0},
      {L"a", L"\u00E0", -1, -1},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const ON_wString a(rows[i].a);
    EXPECT_EQ(rows[i].exact, a.Compare(rows[i].b));
    EXPECT_EQ(rows[i].noCase, a.CompareNoCase(rows[i].b));
    // EqualOrdinal with true ignores case, so it must agree with CompareNoCase.
    EXPECT_EQ(rows[i].noCase == 0, a.EqualOrdinal(rows[i].b, true));
  }
}

TEST(WString, TrimReplaceRemoveAndCase) {
  ON_wString s(L" \t\r\n\v\fword  x \n");
  s.TrimLeftAndRight();
  EXPECT_EQ(L"word  x", s.str());
  // The argument is a set of characters, not a prefix: dashes and equal signs go in any mix until
  // another character stops the trim. The equal sign between a and b stays.
  s = L"--==a=b==--";
  s.TrimLeft(L"-=");
  EXPECT_EQ(L"a=b==--", s.str());
  s.TrimRight(L"-=");
  EXPECT_EQ(L"a=b", s.str());
  s = L"   ";
  s.TrimLeft();
  EXPECT_TRUE(s.IsEmpty());

  struct Row {
    const wchar_t *text, *token, *replacement, *result;
    int count;
  };
  // The search goes on after each match and never looks at inserted text: aaaa becomes aa with two
  // replacements, and %s replaced by %s%s comes to an end. An empty token matches nothing, and a
  // null replacement deletes.
  const Row rows[] = {
      {L"a.b.c", L".", L"::", L"a::b::c", 2},
      {L"aaaa", L"aa", L"a", L"aa", 2},
      {L"abc", L"x", L"y", L"abc", 0},
      {L"abc", L"", L"y", L"abc", 0},
      {L"abcabc", L"abc", nullptr, L"", 2},
      {L"%s%s", L"%s", L"%s%s", L"%s%s%s%s", 2},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    ON_wString t(rows[i].text);
    EXPECT_EQ(rows[i].count, t.Replace(rows[i].token, rows[i].replacement));
    EXPECT_EQ(rows[i].result, t.str());
  }
  ON_wString r(L"a,b,,c");
  EXPECT_EQ(3, r.Remove(L','));
  EXPECT_EQ(L"abc", r.str());
  ON_wString c(L"Stra\u00DFe \u00C9t\u00E9");
  c.MakeUpper();
  EXPECT_EQ(L"STRA\u00DFE \u00C9T\u00C9", c.str());  // simple mapping keeps the sharp s
  c.MakeLower();
  EXPECT_EQ(L"stra\u00DFe \u00E9t\u00E9", c.str());
}

TEST(WString, FindAndSubstrings) {
  const ON_wString s(L"abcabc");
  EXPECT_EQ(1, s.Find(L'b'));
  EXPECT_EQ(4, s.ReverseFind(L'b'));
  EXPECT_EQ(-1, s.Find(L'z'));
  EXPECT_EQ(2, s.Find(L"ca"));
  // The start index skips the match at 0, and the result still counts from the beginning of the
  // string.
  EXPECT_EQ(3, s.Find(L"abc", 1));
  EXPECT_EQ(-1, s.Find(L"abc", 4));
  EXPECT_EQ(-1, s.Find(L"abc", 99));
  // Empty text is not found, unlike std::wstring::find, which would return 0.
  EXPECT_EQ(-1, s.Find(L""));
  EXPECT_TRUE(s.StartsWith(L"abca"));
  EXPECT_FALSE(s.StartsWith(L"b"));
  EXPECT_TRUE(s.EndsWith(L"bc"));
  EXPECT_FALSE(s.EndsWith(L"abcabcabc"));
  EXPECT_EQ(L"ab", s.Left(2).str());
  EXPECT_EQ(L"abcabc", s.Left(99).str());
  // Counts out of range are clamped: a negative one gives empty text, one too large gives the
  // whole string.
  EXPECT_EQ(L"", s.Left(-1).str());
  EXPECT_EQ(L"bc", s.Right(2).str());
  EXPECT_EQ(L"abcabc", s.Right(99).str());
  EXPECT_EQ(L"cabc", s.Mid(2).str());
  EXPECT_EQ(L"ca", s.Mid(2, 2).str());
  EXPECT_EQ(L"c", s.Mid(5, 9).str());
  EXPECT_EQ(L"", s.Mid(6).str());
  // A negative start becomes 0 and the count stays 2, so the characters before the beginning don't
  // use it up.
  EXPECT_EQ(L"ab", s.Mid(-3, 2).str());
}

TEST(WString, NarrowConversionsUseUtf8) {
  // Narrow input is read as UTF-8, so the last four bytes become one character.
  const ON_wString w("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
  EXPECT_EQ(std::wstring(L"gr\u00FC\u00DF ") + (wchar_t)0x1F600, w.str());
  EXPECT_EQ("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", w.ToUtf8());
  EXPECT_EQ(w.ToUtf8(), ON_String(w).str());
  EXPECT_EQ(w.str(), ON_wString(ON_String(w.Array())).str());
  EXPECT_TRUE(ON_wString((const char*)nullptr).IsEmpty());
}

TEST(WString, FormatGoesThroughTheWideFormatter) {
  ON_wString s(L"stale");
  // In this wide format %s takes wide text and %S narrow text, which is decoded as UTF-8.
  EXPECT_TRUE(s.Format(L"%s=%S %d", L"k\u00E9y", "v\xC3\xA4l", 3));
  EXPECT_EQ(L"k\u00E9y=v\u00E4l 3", s.str());
  EXPECT_EQ(L"[  7]", ON_wString::FormatToString(L"[%3d]", 7).str());
  // A refused format returns false and empties the string, so the earlier result doesn't linger.
  EXPECT_FALSE(s.Format(L"%d%n", 1, nullptr));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(ON_wString::FormatToString(L"%q", 1).IsEmpty());
}

}  // namespace

// File names are bytes: every byte string comes back as itself, UTF-8 reads
// as the text it is, and the bytes that are not UTF-8 stay apart from text.
TEST(FileNames, BytesRoundTripExactlyAndUtf8ReadsAsText) {
  const std::string rows[] = {
      "",
      "plain.vdoc",
      "caf\xC3\xA9 \xE4\xB8\xAD.vdoc",            // UTF-8
      "\xFF\xFE.vdoc",                            // bytes that never start UTF-8
      "a\xC3(b",                                  // a cut two-byte sequence
      "\xED\xA0\x80",                             // an encoded surrogate
      "\xF4\x90\x80\x80 \xC0\xAF \x80",           // above U+10FFFF, overlong, lone continuation
      "\xE2\x82",                                 // cut at the end
  };
  // Each row must survive bytes to wide and back unchanged, whether or not it is UTF-8.
  for (const std::string& bytes : rows) {
    const std::wstring wide = ON_FileNameToWide(bytes);
    EXPECT_EQ(ON_WideToFileName(wide), bytes) << bytes;
    // True only for well-formed UTF-8: ill-formed bytes would come back as EF BF BD and differ.
    // For such names the wide form must be the plain decoding.
    if (ON_WideToUtf8(ON_Utf8ToWide(bytes)) == bytes) {
      EXPECT_EQ(wide, ON_Utf8ToWide(bytes)) << bytes;
    }
  }
  // A byte that is not UTF-8 becomes the lone surrogate 0xDC00 plus its value, which decoded text
  // can't contain, so FF maps to DCFF and can be turned back.
  EXPECT_EQ(ON_FileNameToWide("\xFF" "a"), std::wstring(L"\xDCFF" L"a"));
  EXPECT_EQ(ON_WideToFileName(L"\u00e9"), "\xC3\xA9");
}

TEST(UuidOrder, LessThanIsTheFieldOrderSoIdsKeyStandardContainers) {
  // The last byte is larger in low than in high, but Data1 decides first.
  const ON_UUID low = ON_UuidFromString(L"00000001-0000-0000-0000-0000000000ff");
  const ON_UUID high = ON_UuidFromString(L"00000002-0000-0000-0000-000000000000");
  EXPECT_TRUE(low < high);
  EXPECT_FALSE(high < low);
  // A strict order never puts an id before itself; std::set needs this to recognize duplicates.
  EXPECT_FALSE(low < low);
  EXPECT_TRUE(ON_nil_uuid < low);
  for (const auto& [a, b] : {std::pair{low, high}, std::pair{high, low}, std::pair{ON_nil_uuid, high}})
    EXPECT_EQ(a < b, ON_UuidCompare(a, b) < 0);
  // The second low is dropped as a duplicate, leaving three ids with nil first.
  std::set<ON_UUID> ids = {high, low, ON_nil_uuid, low};
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(*ids.begin(), ON_nil_uuid);
  EXPECT_EQ(*ids.rbegin(), high);
}
