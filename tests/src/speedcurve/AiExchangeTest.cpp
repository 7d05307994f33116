// The contents of the AI exchange: the request file, the reply reader, the
// curve samples sent with a revision, the keys a proposal gives the editor
// and the status-file phases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "speedcurve/SpeedCurveText.h"
#include "speedcurve/AiExchange.h"
#include "speedcurve_test_keys.h"

namespace {

using speedcurve_test::Key;
using speedcurve_test::kInf;
using speedcurve_test::kNaN;

// Only time and value are needed for a plain key; the rest default to flat slopes, weights of one
// third and mode 1.
AiCurveKey AiKey(double t, double value, double inSlope = 0.0, double outSlope = 0.0, double inWeight = 1.0 / 3.0,
                 double outWeight = 1.0 / 3.0, int mode = 1) {
  return {t, value, inSlope, outSlope, inWeight, outWeight, mode};
}

AiApiSettings Endpoint() { return {L"https://api.example", L"m-1", L"sk-SECRET"}; }

// A request with the given parts and neutral values elsewhere.
struct RequestParts {
  bool proxy = false;
  std::wstring prompt = L"gentle start";
  std::wstring revision;
  std::wstring assistant;
  double duration = 2.5;
  std::vector<AiCurveKey> samples;
  int variants = 3;
  // Left empty, the builder makes the conversation itself from the prompt, the assistant text and
  // the revision; otherwise these turns are sent in its place.
  std::vector<AiChatTurn> turns;
  std::wstring status = L"/tmp/vl_ai_status_X.txt";
};

// The samples go in twice, as the previous and as the selected curve, so both members of the JSON
// are expected to be equal.
std::string Build(const RequestParts& p) {
  return BuildAiRequestJson(L"https://srv.example", L"bob", L"dev-1", true, p.proxy, Endpoint(), p.prompt, p.revision,
                            p.assistant, p.duration, p.samples, p.samples, p.variants, p.turns, p.status);
}

// The whole text is compared, so the order of the members, the missing spaces and the six decimals
// of the duration are all fixed here. With no turns given, the prompt becomes the only user turn.
TEST(AiRequestTest, AGenerateRequestIsOneCompactObjectInTheFixedOrder) {
  EXPECT_EQ(Build({}),
            "{\"modeIndex\":0,\"modeName\":\"ai\",\"durationText\":\"2.500000\",\"nameStem\":\"curve\","
            "\"prompt\":\"gentle start\",\"useOnline\":true,\"freeKeys\":true,\"preferLocal\":false,"
            "\"variantsCount\":3,\"useServerProxy\":false,\"baseUrl\":\"https://api.example\",\"model\":\"m-1\","
            "\"apiKey\":\"sk-SECRET\",\"statusPath\":\"/tmp/vl_ai_status_X.txt\","
            "\"chatTurns\":[{\"role\":\"user\",\"text\":\"gentle start\"}]}");
}

// A case lists fragments that must or must not occur in the JSON, so it names only what its own
// parts change.
struct MemberCase {
  const char* what;
  RequestParts parts;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST(AiRequestTest, MembersFollowTheJob) {
  RequestParts proxy;
  // Through the proxy the server address, user name and device take the place of the endpoint. The
  // model service's address and key must then be absent altogether, not merely empty.
  proxy.proxy = true;
  RequestParts negative;
  negative.duration = -1.0;
  RequestParts none;
  // The number of variants is held between 1 and 5: 0 becomes 1 here, and the 9 further down
  // becomes 5.
  none.variants = 0;
  // With neither a prompt nor turns there is nothing to say, so chatTurns is left out rather than
  // sent as an empty list; an empty status path drops its member in the same way.
  none.prompt.clear();
  none.status.clear();
  RequestParts many;
  many.variants = 9;
  RequestParts roles;
  // Roles are trimmed and compared without case, so "Assistant " is assistant, while a role that
  // is neither of the two known ones is sent as user. Texts are trimmed and the blank third turn
  // disappears. Because turns are given, the prompt is not added to them.
  roles.turns = {{L"Assistant ", L"  shaped  "}, {L"system", L"rules"}, {L"user", L" \t "}};
  RequestParts revision;
  revision.revision = L"steeper";
  revision.assistant = L"Here you are";
  revision.variants = 1;
  // Six significant digits are written: a third becomes 0.333333, and 0.00001 switches to the
  // exponent form 1e-05.
  revision.samples = {AiKey(0, 0), AiKey(0.00001, 1.0 / 3.0), AiKey(1, 1)};
  RequestParts escaped;
  escaped.prompt = L"say \"hi\"\nnow \u00e9";
  const MemberCase cases[] = {
      {"proxy", proxy,
       {"\"useServerProxy\":true,\"serverUrl\":\"https://srv.example\",\"username\":\"bob\",\"deviceId\":\"dev-1\","},
       {"apiKey", "baseUrl", "sk-SECRET"}},
      {"negative duration", negative, {"\"durationText\":\"0.000000\""}, {}},
      {"no prompt, no turns, no status", none, {"\"variantsCount\":1,"}, {"chatTurns", "statusPath"}},
      {"many variants", many, {"\"variantsCount\":5,"}, {}},
      {"roles",
       roles,
       {"\"chatTurns\":[{\"role\":\"assistant\",\"text\":\"shaped\"},{\"role\":\"user\",\"text\":\"rules\"}]}"},
       {"gentle start\"}"}},
      {"revision", revision,
       {"\"prompt\":\"gentle start\",\"revisionText\":\"steeper\",\"useOnline\"",
        "\"chatTurns\":[{\"role\":\"user\",\"text\":\"gentle start\"},{\"role\":\"assistant\",\"text\":\"Here you "
        "are\"},{\"role\":\"user\",\"text\":\"steeper\"}]",
        ",\"prevCurve\":{\"tv\":[[0,0],[1e-05,0.333333],[1,1]]},\"selectedCurve\":{\"tv\":[[0,0],[1e-05,0.333333],"
        "[1,1]]}}"},
       {}},
      {"escaped", escaped, {"\"prompt\":\"say \\\"hi\\\"\\nnow \xC3\xA9\""}, {}},
  };
  for (const MemberCase& c : cases) {
    const std::string json = Build(c.parts);
    for (const std::string& s : c.present) EXPECT_NE(json.find(s), std::string::npos) << c.what << ": " << json;
    for (const std::string& s : c.absent) EXPECT_EQ(json.find(s), std::string::npos) << c.what << ": " << json;
  }
  // Generate carries neither revision nor curve members.
  const std::string generate = Build({});
  for (const char* member : {"revisionText", "prevCurve", "selectedCurve"})
    EXPECT_EQ(generate.find(member), std::string::npos) << member;
}

TEST(AiRequestTest, CurveNumbersStayNumbersWhateverTheSamplesHold) {
  // No revision text is set and prevCurve is still expected: the samples alone bring the curve
  // members in.
  RequestParts p;
  // JSON has no NaN or infinity, so each number is brought into 0 to 1 first: a NaN becomes 0, 2.0
  // becomes 1, minus infinity becomes 0. The small 1e-7 is in range and keeps its exponent form.
  p.samples = {AiKey(kNaN, 2.0), AiKey(-kInf, kNaN), AiKey(0.5, 1e-7)};
  const std::string json = Build(p);
  EXPECT_NE(json.find("\"prevCurve\":{\"tv\":[[0,1],[0,0],[0.5,1e-07]]}"), std::string::npos) << json;
}

TEST(AiRequestTest, CurveNumbersAreWrittenAsPrintfWritesThem) {
  // Boundaries of the rounding and of the notation, and a spread of values
  // whose digits printf rounds from the exact binary value.
  std::vector<double> values = {1.0,     0.9999995, 0.99999949999999, 0.0001,      0.000099999951, 0.00009999995,
                                0.00999995, 0.0999999500001, 0.1234565, 0.1234575, 0.5,         1e-300,
                                0.3333333333333333, 0.25, 0.0050000049999};
  // The fixed start value makes the 4000 numbers the same in each run, so a failing one can be
  // found again. The three shift lines are a xorshift step; the state must not be zero, or it
  // would stay zero.
  std::uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 4000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    // The shift leaves the top 53 bits, as many as a double holds exactly, and the divisor is 2 to
    // the 53rd, so the result is at least 0 and below 1.
    const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
    // Odd rounds take the number as it is, which is rarely small. Even rounds take a power of ten
    // between 1e-6 and 1, so the values also fall below 0.0001, where %g changes to the exponent
    // form.
    values.push_back(i % 2 ? unit : std::pow(10.0, -6.0 * unit));
  }
  std::vector<AiCurveKey> samples;
  std::string expected = "\"prevCurve\":{\"tv\":[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    samples.push_back(AiKey(values[i], values[i]));
    char number[32];
    // printf itself is the reference: %g rounds to six significant digits and drops trailing
    // zeros, and the builder has to give the same characters.
    std::snprintf(number, sizeof number, "%g", values[i]);
    expected += std::string(i ? "," : "") + "[" + number + "," + number + "]";
  }
  RequestParts p;
  p.samples = samples;
  // The values are in no order of time, so the match also shows that the builder writes samples as
  // they come and neither sorts nor merges them.
  EXPECT_NE(Build(p).find(expected + "]}"), std::string::npos);
}

// ---- curve samples ----

TEST(AiSamplesTest, TwoKeysGiveSixtyFourPointsFromCornerToCorner) {
  // The single segment would be entitled to the whole budget of 96, but a segment stops at 64
  // points.
  const std::vector<AiCurveKey> points = ResampleCurveForPrompt({AiKey(0, 0), AiKey(1, 1)}, 96);
  ASSERT_EQ(points.size(), 64u);
  EXPECT_DOUBLE_EQ(points.front().t, 0.0);
  EXPECT_DOUBLE_EQ(points.front().value, 0.0);
  EXPECT_DOUBLE_EQ(points.back().t, 1.0);
  EXPECT_DOUBLE_EQ(points.back().value, 1.0);
  // Neighbours stay further apart than 1e-6, so no two samples fall on the same time.
  for (std::size_t i = 1; i < points.size(); ++i) EXPECT_GT(points[i].t, points[i - 1].t + 1e-6);
}

TEST(AiSamplesTest, SegmentsShareTheBudgetAndFollowTheirBezier) {
  // Slopes of 1 with third weights put the handles on the diagonal: every
  // sample lies on it.
  const std::vector<AiCurveKey> diagonal =
      ResampleCurveForPrompt({AiKey(1, 1, 1, 1), AiKey(0, 0, 1, 1), AiKey(0.25, 0.25, 1, 1)}, 16);
  // 0.25 of a budget 16 gives 4 points, 0.75 gives 12; the joint is shared.
  ASSERT_EQ(diagonal.size(), 4u + 12u - 1u);
  for (const AiCurveKey& p : diagonal) EXPECT_NEAR(p.value, p.t, 1e-12);
  // The keys went in with the times 1, 0 and 0.25; a result that runs from 0 to 1 shows that they
  // are sorted before sampling.
  EXPECT_DOUBLE_EQ(diagonal.front().t, 0.0);
  EXPECT_DOUBLE_EQ(diagonal.back().t, 1.0);
  // A budget above 256 counts as 256: each segment still stops at 64.
  EXPECT_EQ(ResampleCurveForPrompt({AiKey(0, 0), AiKey(1, 1)}, 100000).size(), 64u);
}

TEST(AiSamplesTest, TooFewUsableKeysGiveNothing) {
  EXPECT_TRUE(ResampleCurveForPrompt({}, 96).empty());
  EXPECT_TRUE(ResampleCurveForPrompt({AiKey(0.5, 0.5)}, 96).empty());
  // The key whose time is NaN does not count, which leaves one. Two keys at the same time, as in
  // the next line, span no segment either.
  EXPECT_TRUE(ResampleCurveForPrompt({AiKey(kNaN, 0), AiKey(1, 1)}, 96).empty());
  EXPECT_TRUE(ResampleCurveForPrompt({AiKey(0.5, 0), AiKey(0.5, 1)}, 96).empty());
}

TEST(AiSamplesTest, EditorKeysAreBroughtIntoRangeBeforeSampling) {
  // Times -1 and 2 become 0 and 1, and the values -5 and 7 become 0 and 1 too. The broken slopes
  // and weights have to be mended before sampling as well: a NaN that reached a sample would fail
  // each comparison in the loop, since comparisons with NaN are false.
  const std::vector<AiCurveKey> points =
      AiCurveSamplesFromEditor({Key(-1, -5, kNaN, kInf, kNaN, 9), Key(2, 7, 3, 3, -1, 0.5, 9)});
  ASSERT_EQ(points.size(), 64u);
  for (const AiCurveKey& p : points) {
    EXPECT_GE(p.t, 0.0);
    EXPECT_LE(p.t, 1.0);
    EXPECT_GE(p.value, 0.0);
    EXPECT_LE(p.value, 1.0);
  }
  EXPECT_DOUBLE_EQ(points.back().value, 1.0);
  EXPECT_TRUE(AiCurveSamplesFromEditor({Key(0.2, 0.2)}).empty());
}

// ---- proposal keys for the editor ----

TEST(AiSanitizeTest, ClampsReplacesSortsAndMergesLaterWins) {
  // Four keys go in and three come out: -1 is clamped to 0 and sorts first, 1.5 is clamped to 1
  // and sorts last, and the two around 0.5 become one.
  const std::vector<SpeedCurveKey> keys = SanitizeVariantKeys({
      AiKey(1.5, 2.0, 50, -50, 2, -1, 7),
      AiKey(0.5, 0.5, kNaN, kInf, kNaN, kInf, -3),
      AiKey(-1, -1),
      AiKey(0.5 + 5e-7, 0.25, 1, 1, 0.2, 0.2, 2),  // within 1e-6 of 0.5: replaces it
  });
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].t, 0.0);
  EXPECT_EQ(keys[0].value, 0.0);
  // The later of the two close keys wins as a whole: its value 0.25 and its mode 2 are kept, and
  // nothing of the earlier key is mixed in.
  EXPECT_EQ(keys[1].value, 0.25);
  EXPECT_EQ(keys[1].mode, 2);
  EXPECT_EQ(keys[2].t, 1.0);
  EXPECT_EQ(keys[2].value, 1.0);
  // Slopes are held between -20 and 20, weights between 0 and 1, and the mode at 2 at most, so 50,
  // -50, 2, -1 and 7 all end on a limit.
  EXPECT_EQ(keys[2].inSlope, 20.0);
  EXPECT_EQ(keys[2].outSlope, -20.0);
  EXPECT_EQ(keys[2].inWeight, 1.0);
  EXPECT_EQ(keys[2].outWeight, 0.0);
  EXPECT_EQ(keys[2].mode, 2);
  // A NaN has no nearest limit, so it is replaced: time and slopes by 0, weights by one third. The
  // single key is still returned; the minimum of two applies to sampling, not here.
  const std::vector<SpeedCurveKey> odd = SanitizeVariantKeys({AiKey(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 1)});
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].t, 0.0);
  EXPECT_EQ(odd[0].inSlope, 0.0);
  EXPECT_DOUBLE_EQ(odd[0].inWeight, 1.0 / 3.0);
}

// Keys the editor gets are keys its curve text keeps: 1.1e-6 - 1e-7 is just
// above the gap, 1e-7 + the gap rounds to 1.1e-6 itself (the text reader's
// test), so they are one key.
TEST(AiSanitizeTest, KeysJustApartByRoundingAreOneKeyAsTheCurveTextReads) {
  const std::vector<SpeedCurveKey> keys = SanitizeVariantKeys({AiKey(1e-7, 0.5), AiKey(1.1e-6, 0.25), AiKey(1, 1)});
  ASSERT_EQ(keys.size(), 2u);
  // The surviving key takes the later key's time along with its value, so the curve now begins at
  // 1.1e-6 and not at 1e-7.
  EXPECT_EQ(keys[0].t, 1.1e-6);
  EXPECT_EQ(keys[0].value, 0.25);
  // Strictly greater, and compared as a sum: the difference of two such times can round to just
  // above the gap while the sum does not.
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_GT(keys[i].t, keys[i - 1].t + kSpeedCurveKeyGap);
}

// ---- replies ----

// A curve text as a JSON string value.
std::string CurveValue(const char* lines = "0 0 0 0 0.3 0.3 1\\n1 1 0 0 0.3 0.3 1\\n") {
  // The double backslash puts the JSON escape for a line break into the text, which the reply
  // reader turns into a real one. A full line holds time, value, both slopes, both weights and the
  // mode; the quotes around the value are included.
  return std::string("\"TMN_SPEEDCURVE 1\\n") + lines + "\"";
}

struct ReplyCase {
  const char* what;
  std::string reply;
  bool ok;
  std::vector<std::wstring> names;  // when ok
  std::wstring error;               // when not
};

// Names count up from v0, so a test can tell which variants of a long list were taken.
std::string Variants(int count) {
  std::string out = "{\"variants\":[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + ("{\"name\":\"v" + std::to_string(i) + "\",\"tmnText\":" + CurveValue() + "}");
  return out + "]}";
}

TEST(AiReplyTest, ReplyTable) {
  const std::wstring noVariants = L"Local AI did not return variants/tmnText";
  const std::wstring tooMany = L"The AI proposal has more than 1024 keys and was not taken.";
  std::string manyKeys;
  // The loop runs up to and including the bound, so it writes one key too many. The times are
  // spread evenly over 0 to 1, far wider than the gap at which keys merge, so the surplus cannot
  // vanish by merging.
  for (std::size_t i = 0; i <= kMaxSpeedCurveKeyCount; ++i)
    manyKeys += std::to_string(static_cast<double>(i) / static_cast<double>(kMaxSpeedCurveKeyCount)) + " 0.5\\n";
  const std::wstring noValid = L"Local AI did not return a valid curve";
  // Each character is followed by a zero byte. The length 22 (11 characters of two bytes) has to
  // be given, because a plain C string would end at the first zero.
  const std::string utf16 = std::string("{\0\"\0o\0k\0\"\0:\0t\0r\0u\0e\0}\0", 22);
  // A reply without "ok" counts as a success if it holds a curve. On failure "err" goes before
  // "message", with a general text when both are missing. At most three variants are taken, ones
  // without a usable curve are skipped, and an unnamed one is numbered by its place among those
  // kept, so the second entry can be "Variant 1". The single curve at the top level is used when
  // the list is empty or absent.
  const ReplyCase cases[] = {
      {"no ok, one variant", "{\"variants\":[{\"name\":\"Soft\",\"tmnText\":" + CurveValue() + "}]}", true, {L"Soft"}, {}},
      {"not ok, no text", "{\"ok\":false}", false, {}, L"Local AI failed"},
      {"not ok, err", "{\"ok\":false,\"err\":\"quota \\u00e9\",\"message\":\"m\"}", false, {}, L"quota \u00e9"},
      {"not ok, message", "{\"ok\":false,\"message\":\"m\"}", false, {}, L"m"},
      {"five variants", Variants(5), true, {L"v0", L"v1", L"v2"}, {}},
      {"ten thousand variants", Variants(10000), true, {L"v0", L"v1", L"v2"}, {}},
      {"first without curve, second unnamed",
       "{\"ok\":true,\"variants\":[{\"name\":\"x\"},{\"analysis\":\"a\",\"tmnText\":" + CurveValue() + "}]}", true,
       {L"Variant 1"}, {}},
      {"empty variants, single curve",
       "{\"variants\":[],\"aiAnalysis\":\"because\",\"tmnText\":" + CurveValue() + "}", true, {L"Variant 1"}, {}},
      {"variants only inside a string", "{\"note\":\"variants\",\"tmnText\":" + CurveValue() + "}", true,
       {L"Variant 1"}, {}},
      {"single curve invalid", "{\"tmnText\":" + CurveValue("0 0\\n") + "}", false, {},
       L"Local AI returned tmnText but the curve is invalid"},
      {"nothing usable", "{\"ok\":true}", false, {}, noVariants},
      {"empty reply", "", false, {}, noVariants},
      {"utf-16 reply", utf16, false, {}, noVariants},
      {"unterminated string", "{\"ok\":true,\"variants\":[{\"tmnText\":\"TMN_SPEEDCURVE 1\\n0 0\\n1 1", false, {},
       noVariants},
      {"no variant has a curve", "{\"variants\":[{\"tmnText\":" + CurveValue("nan nan\\n1 1\\n") + "},{\"name\":\"n\"}]}",
       false, {}, noValid},
      {"single curve past the key bound", "{\"tmnText\":" + CurveValue(manyKeys.c_str()) + "}", false, {}, tooMany},
      {"every variant past the key bound",
       "{\"variants\":[{\"name\":\"a\",\"tmnText\":" + CurveValue(manyKeys.c_str()) + "},{\"name\":\"b\",\"tmnText\":" +
           CurveValue(manyKeys.c_str()) + "}]}",
       false, {}, tooMany},
      {"one variant past the key bound, one within",
       "{\"variants\":[{\"name\":\"a\",\"tmnText\":" + CurveValue(manyKeys.c_str()) + "},{\"name\":\"b\",\"tmnText\":" +
           CurveValue() + "}]}",
       true, {L"b"}, {}},
  };
  for (const ReplyCase& c : cases) {
    // Both outputs start out filled: a failure has to empty the list, and a success has to clear
    // the old error.
    std::vector<AiReplyVariant> variants{AiReplyVariant{}};
    std::wstring error = L"stale";
    EXPECT_EQ(ParseAiWorkerReply(c.reply, variants, error), c.ok) << c.what;
    std::vector<std::wstring> names;
    for (const AiReplyVariant& v : variants) names.push_back(v.name);
    EXPECT_EQ(names, c.ok ? c.names : std::vector<std::wstring>{}) << c.what;
    EXPECT_EQ(error, c.ok ? std::wstring() : c.error) << c.what;
  }
}

TEST(AiReplyTest, ProposalsCarryTheirAnalysisAndSafeKeys) {
  // The third line gives only time and value and still makes a key. The first two hold NaN, a mode
  // of 5 and slopes of 99, which the sanitizing below has to deal with.
  const std::string reply =
      "{\"variants\":[{\"name\":\"A\",\"analysis_cn\":\"cn\",\"analysis\":\"en\",\"tmnText\":" +
      CurveValue("0 0 nan nan nan nan 5\\n0.5 2 99 -99 0.2 0.8 0\\n1 1\\n") + "}]}";
  std::vector<AiReplyVariant> variants;
  std::wstring error;
  ASSERT_TRUE(ParseAiWorkerReply(reply, variants, error));
  ASSERT_EQ(variants.size(), 1u);
  // When a variant carries both members, analysis_cn is taken before analysis.
  EXPECT_EQ(variants[0].analysis, L"cn");
  const std::vector<SpeedCurveKey> keys = SanitizeVariantKeys(variants[0].keys);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].inSlope, 0.0);
  EXPECT_DOUBLE_EQ(keys[0].inWeight, 1.0 / 3.0);
  EXPECT_EQ(keys[0].mode, 2);
  EXPECT_EQ(keys[1].value, 1.0);
  EXPECT_EQ(keys[1].inSlope, 20.0);
  EXPECT_EQ(keys[1].outSlope, -20.0);
}

// ---- outside texts ----

// A text of n characters that shows where it was cut: "0123456789" repeated.
std::wstring Digits(std::size_t n) {
  // Repeating digits make the position of each character visible, so a cut that dropped something
  // from the front or the middle would not compare equal to the original's beginning.
  std::wstring text(n, L'0');
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<wchar_t>(L'0' + i % 10);
  return text;
}

TEST(AiTextBoundTest, ALongTextKeepsItsBeginningAndSaysItWasCut) {
  // The cases around the limit are the ones that matter: a text of exactly the limit is left
  // alone, and one more character causes a cut.
  const struct {
    std::size_t length;
    bool cut;
  } cases[] = {{0, false}, {1, false}, {kAiTextCharLimit, false}, {kAiTextCharLimit + 1, true}, {16u << 20, true}};
  for (const auto& c : cases) {
    const std::wstring text = Digits(c.length);
    const std::wstring bounded = BoundAiText(text);
    if (!c.cut) {
      EXPECT_EQ(text, bounded) << c.length;
      continue;
    }
    // The note is counted in the limit. A text that is one character too long therefore loses one
    // character more than the note is long, not just one.
    EXPECT_EQ(kAiTextCharLimit, bounded.size()) << c.length;
    // The number is the length before the cut, so it still tells how much there was.
    const std::wstring note = L"\n[The text was cut here: it had " + std::to_wstring(c.length) + L" characters.]";
    ASSERT_GT(bounded.size(), note.size());
    EXPECT_EQ(note, bounded.substr(bounded.size() - note.size())) << c.length;
    EXPECT_EQ(text.substr(0, bounded.size() - note.size()), bounded.substr(0, bounded.size() - note.size()));
    // A cut text has exactly the limit's length and so passes untouched; otherwise a text bounded
    // at two places would end with a note about the cut version's length.
    EXPECT_EQ(bounded, BoundAiText(bounded)) << "bounding twice cuts once";
  }
}

TEST(AiTextBoundTest, TheRepliesOwnTextsComeBounded) {
  // 8 times 1048576 is 8388608, the number in the note below.
  const std::string longText(std::size_t{8} << 20, 'x');
  const std::wstring note = L"\n[The text was cut here: it had 8388608 characters.]";
  auto endsWithNote = [&](const std::wstring& text) {
    return text.size() == kAiTextCharLimit && text.compare(text.size() - note.size(), note.size(), note) == 0;
  };
  std::vector<AiReplyVariant> variants;
  std::wstring error;
  ASSERT_TRUE(ParseAiWorkerReply("{\"variants\":[{\"name\":\"" + longText + "\",\"aiAnalysis\":\"" + longText +
                                     "\",\"tmnText\":" + CurveValue() + "}]}",
                                 variants, error));
  ASSERT_EQ(1u, variants.size());
  EXPECT_TRUE(endsWithNote(variants[0].name));
  EXPECT_TRUE(endsWithNote(variants[0].analysis));
  // With no list of variants, the analysis beside the single curve is used, and it goes through
  // the same bound. The list from the first reply is reused here and has to be replaced, not added
  // to.
  ASSERT_TRUE(ParseAiWorkerReply("{\"aiAnalysis\":\"" + longText + "\",\"tmnText\":" + CurveValue() + "}", variants, error));
  EXPECT_TRUE(endsWithNote(variants[0].analysis));
  // A failure's text comes from the worker too, so it is bounded like the name and the analysis.
  EXPECT_FALSE(ParseAiWorkerReply("{\"ok\":false,\"err\":\"" + longText + "\"}", variants, error));
  EXPECT_TRUE(endsWithNote(error));
}

TEST(AiReplyTest, AMissingResultOrTextIsAnUnknownError) {
  // A null result is allowed and gives the same text as a result whose error was left empty, so a
  // caller always has something to show.
  EXPECT_EQ(AiResultErrorText(nullptr), L"Unknown error");
  AiWorkerResult result;
  EXPECT_EQ(AiResultErrorText(&result), L"Unknown error");
  result.error = L"Local AI timed out";
  EXPECT_EQ(AiResultErrorText(&result), L"Local AI timed out");
}

// ---- status phases ----

struct PhaseCase {
  const char* text;
  AiStatusPhase phase;
};

TEST(AiStatusTest, TheLastNonEmptyLineNamesThePhase) {
  // Only the last line that is not blank decides, even when an earlier one said "done". It is
  // trimmed and compared without case. A phase word may stand inside the line, as in "using local
  // fallback", but "start" has to open it and is then taken before the others, as "Starting
  // variants" shows.
  const PhaseCase cases[] = {
      {"start\n", AiStatusPhase::Understand},
      {"start\nvariants\nDone\n\n  \r\n", AiStatusPhase::Done},
      {"done\n  KEYS planned", AiStatusPhase::PlanKeys},
      {"Starting variants", AiStatusPhase::Understand},  // "start" first wins
      {"step1/1\r\n", AiStatusPhase::PlanKeys},
      {"\tvalidate curve \t\r\r\n", AiStatusPhase::Validate},
      {"using local fallback", AiStatusPhase::LocalFallback},
      {"Local Expert", AiStatusPhase::LocalExpert},
      {"render dsl", AiStatusPhase::Generating},
      {"restart", AiStatusPhase::None},  // "start" must begin the line
      {"waiting", AiStatusPhase::None},
      {"", AiStatusPhase::None},
      {"\n\r\n \t\n", AiStatusPhase::None},
  };
  for (const PhaseCase& c : cases) EXPECT_EQ(AiStatusPhaseOf(c.text), c.phase) << c.text;
  // Each phase has an English text and a key, and both come from separate lookups that have to
  // stay in step with the enum.
  EXPECT_EQ(AiStatusPhaseText(AiStatusPhase::Variants), L"Generating variants");
  EXPECT_STREQ(AiStatusPhaseKey(AiStatusPhase::PlanKeys), "speedcurve.ai.thinking.phase.plan_keys");
  EXPECT_EQ(AiStatusPhaseText(AiStatusPhase::None), L"");
  // No phase has an empty text but a null key, so a caller has to check the key before using it as
  // a string.
  EXPECT_EQ(AiStatusPhaseKey(AiStatusPhase::None), nullptr);
}

}  // namespace
