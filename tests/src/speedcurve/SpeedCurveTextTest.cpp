/*
 * Pins down the curve text format through its writer and two readers. The writer sorts keys,
 * replaces handles that are not finite and prints enough digits for the strict reader to restore
 * the same bits. The strict reader stretches a curve to the full 0 to 1 span and leaves values
 * unclamped, while the lenient one keeps the ends where they are and clamps values and slopes.
 * Both skip lines they cannot use, need at least two keys and refuse a text with too many key
 * lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "speedcurve/SpeedCurveText.h"

#include "speedcurve_test_keys.h"

namespace {

using speedcurve_test::Key;
using speedcurve_test::kInf;
using speedcurve_test::kNaN;

// Comparing bytes tells -0.0 from 0.0, which == would treat as equal, and lets a NaN match one
// with the same bits.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

::testing::AssertionResult SameKeys(const std::vector<SpeedCurveKey>& expected, const std::vector<SpeedCurveKey>& actual) {
  // The sizes must agree before the loop, since it indexes both lists by the length of the
  // expected one.
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "key count " << actual.size() << ", expected " << expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SpeedCurveKey& e = expected[i];
    const SpeedCurveKey& a = actual[i];
    if (!SameBits(e.t, a.t) || !SameBits(e.value, a.value) || !SameBits(e.inSlope, a.inSlope) ||
        !SameBits(e.outSlope, a.outSlope) || !SameBits(e.inWeight, a.inWeight) || !SameBits(e.outWeight, a.outWeight) ||
        e.mode != a.mode)
      return ::testing::AssertionFailure() << "key " << i << ": (" << a.t << " " << a.value << " " << a.inSlope << " "
                                           << a.outSlope << " " << a.inWeight << " " << a.outWeight << " " << a.mode
                                           << "), expected (" << e.t << " " << e.value << " " << e.inSlope << " "
                                           << e.outSlope << " " << e.inWeight << " " << e.outWeight << " " << e.mode << ")";
  }
  return ::testing::AssertionSuccess();
}

// Each line gets its line feed, the last one too, because the writer ends its text the same way.
std::wstring Lines(std::initializer_list<const wchar_t*> lines) {
  std::wstring text;
  for (const wchar_t* l : lines) text.append(l).push_back(L'\n');
  return text;
}

// ---- writing ----

TEST(SpeedCurveText, DefaultCurveIsWrittenInFourLines) {
  std::wstring text;
  ASSERT_TRUE(WriteSpeedCurveText(DefaultSpeedCurve(), text));
  EXPECT_EQ(Lines({L"TMN_SPEEDCURVE 1", L"# t value inSlope outSlope inWeight outWeight mode",
                   L"0 0 1 1 0.33333333333333331 0.33333333333333331 1",
                   L"1 1 1 1 0.33333333333333331 0.33333333333333331 1"}),
            text);
}

TEST(SpeedCurveText, WriterNumberFormatAndReplacements) {
  // The keys come out ordered by t, and the one with a NaN time is dropped. Slopes that are not
  // finite become 1 and such weights 1/3, but finite weights outside 0 to 1, such as -0.25 and
  // 1.5, are written as they are.
  std::wstring text;
  // Unsorted input, a small number, non-finite handles, a key without a finite t.
  ASSERT_TRUE(WriteSpeedCurveText({Key(1, 0.1, kNaN, 2, kInf, 1.5, 0), Key(kNaN, 0.5), Key(0, 1e-7, 1, -kInf, -0.25, kNaN, 2)}, text));
  EXPECT_EQ(Lines({L"TMN_SPEEDCURVE 1", L"# t value inSlope outSlope inWeight outWeight mode",
                   L"0 9.9999999999999995e-08 1 1 -0.25 0.33333333333333331 2",
                   L"1 0.10000000000000001 1 2 0.33333333333333331 1.5 0"}),
            text);
}

TEST(SpeedCurveText, WriterRefusesOneKeyAndKeepsHeadersWhenEveryKeyIsLeftOut) {
  std::wstring text = L"old";
  // Refusal also clears the output, so the old text cannot be mistaken for a result.
  EXPECT_FALSE(WriteSpeedCurveText({Key(0, 0)}, text));
  EXPECT_TRUE(text.empty());
  // The two-key minimum applies to the keys passed in, before unusable ones are dropped. Two keys
  // without a finite time therefore succeed and leave only the headers.
  EXPECT_TRUE(WriteSpeedCurveText({Key(kNaN, 0), Key(kInf, 1)}, text));
  EXPECT_EQ(Lines({L"TMN_SPEEDCURVE 1", L"# t value inSlope outSlope inWeight outWeight mode"}), text);
}

TEST(SpeedCurveText, WrittenCurveReadsBackBitForBit) {
  // These keys already meet the reader's rules: ordered, more than 1e-6 apart, ending at 0 and 1,
  // with weights from 0 to 1. Nothing gets adjusted, so any difference would come from the number
  // format.
  const std::vector<SpeedCurveKey> keys = {Key(0, -0.0, 0.1, 1.0 / 3.0, 0, 1, 0), Key(1e-5, 1e-300, -7.25, 1e17, 0.5, 0.123456789, 2),
                                           Key(0.7, 12345.678901234567, 0, 0, 1, 0, 1), Key(1, 1, 3, 4, 0.2, 0.9, 0)};
  std::wstring text;
  ASSERT_TRUE(WriteSpeedCurveText(keys, text));
  std::vector<SpeedCurveKey> read;
  ASSERT_TRUE(ReadSpeedCurveText(text, read));
  EXPECT_TRUE(SameKeys(keys, read));
}

// ---- the strict reader ----

TEST(SpeedCurveText, StrictReaderTable) {
  // What a line with only a time and a value reads as at either end, so the cases need to spell
  // out only what differs.
  const SpeedCurveKey d0 = Key(0, 0), d1 = Key(1, 1);
  struct Case {
    const char* name;
    std::wstring text;
    bool ok;
    std::vector<SpeedCurveKey> keys;
  };
  // The five fields after time and value count only as a complete group: a lone slope of 2 is
  // dropped, and a mode of 1.5 discards the slopes and weights before it. In a full line, weights
  // 1.7 and -0.2 become 1 and 0, and mode 9 becomes 2. Of two keys closer than 1e-6 the first
  // stays, so 0.4000005 gives way to 0.4. The outer keys are moved to 0 and 1, as with 0.2 and
  // 0.8.
  const Case cases[] = {
      {"empty", L"", false, {}},
      {"one key", L"0 0 1 1 0.3 0.3 1\n", false, {}},
      {"lone optional field drops the rest", L"0 0\n0.5 0.7 2\n1 1\n", true, {d0, Key(0.5, 0.7), d1}},
      {"full line, clamped weights and mode", L"0 0\n0.5 0.7 2 3 1.7 -0.2 9\n1 1\n", true, {d0, Key(0.5, 0.7, 2, 3, 1, 0, 2), d1}},
      {"non-finite handles", L"0 0 nan inf -inf nan 2\n1 1\n", true, {Key(0, 0, 1, 1, 1.0 / 3.0, 1.0 / 3.0, 2), d1}},
      {"negative mode", L"0 0 1 1 0.5 0.5 -4\n1 1\n", true, {Key(0, 0, 1, 1, 0.5, 0.5, 0), d1}},
      {"t outside 0..1 is clamped", L"-0.3 0\n1.4 1\n", true, {d0, d1}},
      {"close keys: the first stays", L"0 0\n0.4 0.5\n0.4000005 0.9\n1 1\n", true, {d0, Key(0.4, 0.5), d1}},
      {"ends pinned to 0 and 1", L"0.2 0\n0.8 1\n", true, {d0, d1}},
      {"equal t: input order", L"1 1\n0.5 0.3\n0.5 0.9\n0 0\n", true, {d0, Key(0.5, 0.3), d1}},
      {"decorations and CRLF", L"TMN_SPEEDCURVE_TEMPLATE 1\r\nname=Ease\r\n\r\n# c\r\n; c\r\n  0 0  \r\n\t1\t1\r\n", true, {d0, d1}},
      {"unicode spaces separate", L"0\u00a00\n1\u30001\n", true, {d0, d1}},
      {"values are not clamped", L"0 -3\n1 1e308\n", true, {Key(0, -3), Key(1, 1e308)}},
      {"trailing tokens ignored", L"0 0 1 1 0.5 0.5 1 extra words\n1 1\n", true, {Key(0, 0, 1, 1, 0.5, 0.5, 1), d1}},
      {"non-finite t or value skips the line", L"nan 0\n0 inf\n0 0\n1 1\n", true, {d0, d1}},
      {"out of range number skips the line", L"0 1e400\n0 0\n1 1\n", true, {d0, d1}},
      {"lower-case header is not a key", L"tmn_speedcurve 1\n0 0\n1 1\n", true, {d0, d1}},
      {"lone CR does not end a line", L"0 0\r1 1\n", false, {}},
      {"all keys within the gap", L"0 0\n0.0000005 1\n", false, {}},
      {"mode must be an integer", L"0 0 2 2 0.5 0.5 1.5\n1 1\n", true, {d0, d1}},
      {"signs", L"+0 +0\n+1 -1\n+-1 0\n", true, {d0, Key(1, -1)}},
  };
  for (const Case& c : cases) {
    // Starts with a key that no case expects, so a reader that appends to the list and does not
    // replace it would fail the comparison.
    std::vector<SpeedCurveKey> keys = {Key(9, 9)};
    EXPECT_EQ(c.ok, ReadSpeedCurveText(c.text, keys)) << c.name;
    if (c.ok) {
      EXPECT_TRUE(SameKeys(c.keys, keys)) << c.name;
    }
  }
}

TEST(SpeedCurveText, StrictReaderBearsLargeInput) {
  // The most key lines a curve may have, after a 1 MiB line of junk and
  // between comments: a curve, nothing lost but the junk.
  std::wstring text(1u << 20, L'7');
  text.push_back(L'\n');
  const std::size_t count = kMaxSpeedCurveKeyCount;
  for (std::size_t i = 0; i < count; ++i)
    text += std::to_wstring(static_cast<double>(i) / static_cast<double>(count - 1)) + L" " + std::to_wstring(i % 7) +
            L"\n# a comment is no key\n";
  std::vector<SpeedCurveKey> keys;
  // Starts with the wrong answer, so the check below passes only if the reader sets the flag
  // itself.
  bool tooManyKeys = true;
  ASSERT_TRUE(ReadSpeedCurveText(text, keys, &tooManyKeys));
  EXPECT_FALSE(tooManyKeys);
  ASSERT_EQ(count, keys.size());
  EXPECT_EQ(0.0, keys.front().t);
  EXPECT_EQ(1.0, keys.back().t);
  // Neighbours further apart than the gap show that the spacing was wide enough for every key to
  // survive the merge.
  for (std::size_t i = 1; i < keys.size(); ++i) ASSERT_GT(keys[i].t, keys[i - 1].t + kSpeedCurveKeyGap) << i;
}

// Every repaint draws every key: a text past the bound is refused whole,
// by both readers, and says so; close keys that would merge still count.
TEST(SpeedCurveText, ReadersRefuseMoreKeyLinesThanTheBound) {
  const struct {
    std::size_t keyLines;
    bool refused;
  } rows[] = {{kMaxSpeedCurveKeyCount, false}, {kMaxSpeedCurveKeyCount + 1, true}, {300001, true}};
  for (const auto& row : rows) {
    std::string narrow = "TMN_SPEEDCURVE 1\n";
    // Dividing by one less than the number of lines spreads the times evenly, with the last at
    // exactly 1.
    for (std::size_t i = 0; i < row.keyLines; ++i)
      narrow += std::to_string(static_cast<double>(i) / static_cast<double>(row.keyLines - 1)) + " 0.5\n";
    const std::wstring wide(narrow.begin(), narrow.end());
    // The list begins with one key and the flag with the opposite of the expected answer, so a
    // refusal has to clear the one and set the other.
    std::vector<SpeedCurveKey> keys{SpeedCurveKey{}};
    bool tooManyKeys = !row.refused;
    EXPECT_EQ(ReadSpeedCurveText(wide, keys, &tooManyKeys), !row.refused) << row.keyLines;
    EXPECT_EQ(tooManyKeys, row.refused) << row.keyLines;
    if (row.refused) {
      EXPECT_TRUE(keys.empty()) << row.keyLines;
    }
    std::vector<AiCurveKey> aiKeys{AiCurveKey{}};
    // Reset because the strict reader has just set it to the right answer, which would hide a
    // lenient reader that never writes it.
    tooManyKeys = !row.refused;
    EXPECT_EQ(ParseAiCurveText(narrow, aiKeys, &tooManyKeys), !row.refused) << row.keyLines;
    EXPECT_EQ(tooManyKeys, row.refused) << row.keyLines;
    if (row.refused) {
      EXPECT_TRUE(aiKeys.empty()) << row.keyLines;
    }
  }
}

// ---- the lenient reader ----

TEST(SpeedCurveText, LenientReaderTable) {
  // The defaults are what the lenient reader assumes for missing handles: slopes of 0, weights of
  // 1/3 and mode 1.
  auto ai = [](double t, double v, double is = 0, double os = 0, double iw = 1.0 / 3.0, double ow = 1.0 / 3.0, int m = 1) {
    return ToAiCurveKey(Key(t, v, is, os, iw, ow, m));
  };
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::vector<AiCurveKey> keys;
  };
  // In the first case value 1.3 becomes 1, slopes 45 and -45 become 20 and -20, weights 2 and -1
  // become 1 and 0, and mode 5 becomes 2. Of two close keys the later one wins, unlike in the
  // strict reader. Handles that are not finite are replaced one by one, so the good ones beside
  // them stay. A single key makes the call fail but is still handed back.
  const Case cases[] = {
      {"clamps value and slope", "0.1 1.3 45 -45 2 -1 5\n0.9 0.5\n", true, {ai(0.1, 1, 20, -20, 1, 0, 2), ai(0.9, 0.5)}},
      {"ends stay where they are", "0.1 0\n0.9 1\n", true, {ai(0.1, 0), ai(0.9, 1)}},
      {"close keys: the last stays", "0 0\n0.5 0.2\n0.5000005 0.7\n1 1\n", true, {ai(0, 0), ai(0.5000005, 0.7), ai(1, 1)}},
      {"skipped lines", "TMN_SPEEDCURVE 1\ntype=ease\nname=x\n# a\n; b\n\r\n 0 0 \r\n1 1\n", true, {ai(0, 0), ai(1, 1)}},
      {"non-finite handles", "0 0 nan 1 inf 0.5 1\n1 1\n", true, {ai(0, 0, 0, 1, 1.0 / 3.0, 0.5, 1), ai(1, 1)}},
      {"one key", "0.5 0.5\n", false, {ai(0.5, 0.5)}},
      {"not UTF-8 numbers", "0 \xc2\xa0\n\xef\xbb\xbf" "0 0\n", false, {}},
  };
  for (const Case& c : cases) {
    // Three leftover keys must be gone in every case, since the lists are compared even when the
    // call fails.
    std::vector<AiCurveKey> keys(3);
    EXPECT_EQ(c.ok, ParseAiCurveText(c.text, keys)) << c.name;
    std::vector<SpeedCurveKey> expected, actual;
    // The expected keys take the same conversion as the parsed ones, so any rounding in it affects
    // both sides alike and the bitwise comparison still works.
    for (const AiCurveKey& k : c.keys) expected.push_back(ToSpeedCurveKey(k));
    for (const AiCurveKey& k : keys) actual.push_back(ToSpeedCurveKey(k));
    EXPECT_TRUE(SameKeys(expected, actual)) << c.name;
  }
}

}  // namespace
