// The JSON text operations of the AI exchange: escaping, the three readers
// and the UTF-8 conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speedcurve/JsonMin.h"

namespace {

TEST(JsonMinTest, EscapesQuotesBackslashesAndEveryControlByte) {
  const std::string raw = std::string("a\"b\\c\nd\re\tf\x0c" "g") + '\0' + "\x1f\xC3\xA9/";
  EXPECT_EQ(EscapeJsonText(raw), "a\\\"b\\\\c\\nd\\re\\tf\\u000Cg\\u0000\\u001F\xC3\xA9/");
  std::string back;
  ASSERT_TRUE(JsonFindString("{\"k\":\"" + EscapeJsonText(raw) + "\"}", "k", back));
  EXPECT_EQ(back, raw);
}

struct StringCase {
  const char* json;
  bool found;
  std::string value;  // expected when found
};

TEST(JsonMinTest, StringReaderTable) {
  // A surrogate pair is joined into one code point: D83D and DE00 give U+1F600, four UTF-8 bytes.
  // A high surrogate without its low half is written by itself as the three bytes ED A0 BD. An
  // escape without four hex digits loses just its backslash. The expected literals are split
  // before "A" because a hex escape would otherwise swallow it as another digit.
  const StringCase cases[] = {
      {R"({"a": "x", "b":"y"})", true, "x"},
      {R"({"a"  junk :"v"})", true, "v"},  // anything before the colon is skipped
      {R"({"name":"a","a":"second"})", true, "second"},  // "a" first found as a value: the next colon is taken
      {R"({"a":""})", true, ""},
      {R"({"a":"open)", false, ""},
      {R"({"a":12})", false, ""},
      {R"({"a":)", false, ""},
      {R"({"b":"x"})", false, ""},
      {R"({"a":"q\"\\\/\b\f\n\r\t\x"})", true, "q\"\\/\b\f\n\r\tx"},
      {R"({"a":"\u00e9\u4E2D"})", true, "\xC3\xA9\xE4\xB8\xAD"},
      {R"({"a":"\u12"})", true, "u12"},
      {R"({"a":"\uzzzz"})", true, "uzzzz"},
      {R"({"a":"\ud83d\ude00"})", true, "\xF0\x9F\x98\x80"},
      {R"({"a":"\ud83dx"})", true, "\xED\xA0\xBD" "x"},
      {R"({"a":"\ud83d\u0041"})", true, "\xED\xA0\xBD" "A"},
      {R"({"a":"end\)", false, ""},
  };
  for (const StringCase& c : cases) {
    // The seeded text shows that a failed read leaves the caller's string untouched.
    std::string value = "old";
    EXPECT_EQ(JsonFindString(c.json, "a", value), c.found) << c.json;
    EXPECT_EQ(value, c.found ? c.value : std::string("old")) << c.json;
  }
}

TEST(JsonMinTest, BoolReaderTable) {
  const struct {
    const char* json;
    bool found, value;
  } cases[] = {
      {R"({"ok": true})", true, true},   {R"({"ok":false})", true, false}, {R"({"ok":trueish})", true, true},
      {R"({"ok":"true"})", false, false}, {R"({"ok":tru})", false, false}, {R"({"ok": )", false, false},
  };
  for (const auto& c : cases) {
    // Starting from the opposite value catches a reader that reports success without writing its
    // result.
    bool value = !c.value;
    EXPECT_EQ(JsonFindBool(c.json, "ok", value), c.found) << c.json;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.json;
    }
  }
}

TEST(JsonMinTest, ObjectArrayTable) {
  // Objects come back as their raw text. Braces and brackets inside strings, escaped quotes
  // included, do not count towards nesting, and elements that are not objects are skipped. An
  // object cut off by the end of the text is dropped, while the complete ones before it are kept.
  const struct {
    const char* json;
    bool found;
    std::vector<std::string> objects;
  } cases[] = {
      {R"({"v":[{"a":"}]"},{"b":{"c":1}}]})", true, {R"({"a":"}]"})", R"({"b":{"c":1}})"}},
      {R"({"v":["x",1,"{"]})", true, {}},
      {R"({"v":[[{"a":1}],{"b":2}]})", true, {R"({"a":1})"}},  // the inner array's end ends the scan
      {R"({"v":[{"a":1},{"b":2)", true, {R"({"a":1})"}},
      {R"({"v":[{"a":"\"}"}]})", true, {R"({"a":"\"}"})"}},
      {R"({"v":1})", false, {}},
      {R"({"w":[{}]})", false, {}},
  };
  for (const auto& c : cases) {
    // Unlike the string reader, this one clears the output even when the key or the array is not
    // found.
    std::vector<std::string> objects = {"stale"};
    EXPECT_EQ(JsonFindObjectArray(c.json, "v", objects), c.found) << c.json;
    EXPECT_EQ(objects, c.objects) << c.json;
  }
}

TEST(JsonMinTest, Utf8ConversionsRoundTripAndReplaceMalformedBytes) {
  std::string utf8 = "stale";
  EXPECT_TRUE(WideToUtf8(L"", utf8));
  EXPECT_EQ(utf8, "");
  EXPECT_TRUE(WideToUtf8(L"A\u00e9\U0001F600", utf8));
  EXPECT_EQ(utf8, "A\xC3\xA9\xF0\x9F\x98\x80");
  std::wstring wide = L"stale";
  EXPECT_TRUE(Utf8ToWide(utf8, wide));
  EXPECT_EQ(wide, L"A\u00e9\U0001F600");
  // The byte FF cannot occur in UTF-8; it becomes one U+FFFD and the conversion still reports
  // success.
  EXPECT_TRUE(Utf8ToWide("a\xFF", wide));
  EXPECT_EQ(wide, L"a\uFFFD");
}

}  // namespace
