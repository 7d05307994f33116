// The text and JSON helpers: the reader finds keys by plain search and
// accepts exactly what its rules say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/NetText.h"
#include "win_api.h"
#include "winhttp.h"

// Fixes the exact results of the JSON and address helpers with tables of input and expected
// output. The readers look for the quoted key and read what follows its colon without checking the
// whole text, so cut-off or nested input can still give a value. Each reader test fills the output
// with an old value first, because what happens to it on failure is part of the rule and differs
// between readers.
TEST(NetText, EscapeLeavesUtf8SlashAndDelAndEscapesControls) {
  EXPECT_EQ(JsonEscape("a/b\x7f\xe4\xb8\xad"), "a/b\x7f\xe4\xb8\xad");
  EXPECT_EQ(JsonEscape(std::string("\x01\x08\x09\x0a\x0b\x0c\x0d\"\\", 9)), "\\u0001\\b\\t\\n\\u000b\\f\\r\\\"\\\\");
}

TEST(NetText, StringReaderRows) {
  struct Row {
    const char* json;
    bool ok;
    std::string value;
  } rows[] = {
      {R"({"a":{"k":"inner"},"k":"outer"})", true, "inner"},  // the first occurrence, nested or not
      {R"({"k" :  "v"})", true, "v"},
      {R"({"k":"\u0041\u00e9\ud83d\ude00"})", true, "A\xc3\xa9\xf0\x9f\x98\x80"},
      {R"({"k":"x\u12"})", true, "xu12"},
      {R"({"k":"\ud83d!"})", true, "\xed\xa0\xbd!"},  // a lone high surrogate stands as it is
      {R"({"k":"a\"b\/c\\d\n\q"})", true, "a\"b/c\\d\nq"},
      {R"({"k":42})", false, ""},
      {R"({"k":"open)", false, ""},
      {R"({"k":)", false, ""},
      {R"({"x":"k"})", false, ""},  // the quoted key as a value: found, then no colon after it
      {R"(["k",{"n":1}])", false, ""},  // the first colon after it belongs to another key
  };
  for (const Row& row : rows) {
    // The string reader clears its output on failure, so "stale" must not survive in any row.
    std::string value = "stale";
    EXPECT_EQ(JsonGetString(row.json, "k", value), row.ok) << row.json;
    EXPECT_EQ(value, row.value) << row.json;
  }
}

TEST(NetText, BoolAndIntReaderRows) {
  struct BoolRow {
    const char* json;
    bool ok;
    bool value;
  } bools[] = {{R"({"k":true})", true, true}, {R"({"k": false,)", true, false}, {R"({"k":1})", false, true},
               {R"({"k":"true"})", false, true}, {R"({"k":tru)", false, true}};
  for (const BoolRow& row : bools) {
    // Unlike the string reader, this one leaves the value alone on failure, so the failing rows
    // expect the true set here.
    bool value = true;
    EXPECT_EQ(JsonGetBool(row.json, "k", value), row.ok) << row.json;
    EXPECT_EQ(value, row.value) << row.json;
  }
  // Reading stops at the first character that is no digit, so 42.7 gives 42, and a quoted number
  // is accepted. A plus sign or a blank inside the quotes fails. 4294967297 is 2^32 + 1 and wraps
  // to 1.
  struct IntRow {
    const char* json;
    bool ok;
    int value;
  } ints[] = {{R"({"k":42})", true, 42},   {R"({"k":"42"})", true, 42}, {R"({"k":42.7})", true, 42},
              {R"({"k":-5})", true, -5},   {R"({"k":+5})", false, 7},   {R"({"k":null})", false, 7},
              {R"({"k":" 1"})", false, 7}, {R"({"k":4294967297})", true, 1}};
  for (const IntRow& row : ints) {
    // The failing rows expect this 7 back; the int reader does not touch the value either.
    int value = 7;
    EXPECT_EQ(JsonGetInt(row.json, "k", value), row.ok) << row.json;
    EXPECT_EQ(value, row.value) << row.json;
  }
}

TEST(NetText, ObjectArrayKeepsWholeObjectsOnly) {
  std::vector<std::string> objects{"stale"};
  // The brace inside the string "}" does not close the first object, the 7 and the string "{" are
  // skipped, and the last object is dropped because it is never closed. The call still succeeds
  // with the two whole ones.
  const std::string json = R"({"a":[{"t":"}"},7,"{",{"n":[1,{"x":2}]},{"cut":)";
  ASSERT_TRUE(JsonGetObjectArray(json, "a", objects));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0], R"({"t":"}"})");
  EXPECT_EQ(objects[1], R"({"n":[1,{"x":2}]})");
  // An empty array is a success that clears the list; a value that is no array and a missing key
  // both fail.
  EXPECT_TRUE(JsonGetObjectArray(R"({"a":[]})", "a", objects));
  EXPECT_TRUE(objects.empty());
  EXPECT_FALSE(JsonGetObjectArray(R"({"a":1})", "a", objects));
  EXPECT_FALSE(JsonGetObjectArray(R"({"b":[]})", "a", objects));
}

TEST(NetText, UrlsTrimsAndSystemTexts) {
  // A blank address gives way to the fallback, and if both are blank the result is empty.
  // Otherwise blanks and trailing slashes of either kind go, a missing scheme becomes https, and
  // http stays only for a loopback host. The host keeps its letter case.
  struct Row {
    const wchar_t* url;
    const wchar_t* fallback;
    const wchar_t* normalized;
  } rows[] = {
      {L"  ", L" \t", L""},
      {L"///", L"", L"https://"},
      {L"updates.example.org/", L"", L"https://updates.example.org"},
      {L"HTTP://Example.org\\", L"", L"https://Example.org"},
      {L"http://localhost:8080/", L"", L"http://localhost:8080"},
      {L"", L" https://fallback.example ", L"https://fallback.example"},
  };
  for (const Row& row : rows) EXPECT_EQ(NormalizeUrl(row.url, row.fallback), row.normalized) << row.url;
  EXPECT_TRUE(IsLoopbackUrl(L"http://LOCALHOST:1/x"));
  EXPECT_TRUE(IsLoopbackUrl(L"http://[::1]/"));
  EXPECT_TRUE(IsLoopbackUrl(L"https://127.0.0.1"));
  EXPECT_FALSE(IsLoopbackUrl(L"localhost/x"));
  EXPECT_FALSE(IsLoopbackUrl(L"http://127.0.0.2/"));
  // Only blanks, tabs and line ends are trimmed; the form feed and the no-break space stay.
  EXPECT_EQ(TrimWhitespace(L"\r\n\t a \f\u00a0 \n"), L"a \f\u00a0");
  EXPECT_EQ(ToLowerCase(L"HTTP://A.b"), L"http://a.b");
  EXPECT_EQ(GetSystemErrorText(0), L"");
  EXPECT_EQ(GetSystemErrorText(ERROR_WINHTTP_TIMEOUT), L"The operation timed out.");
  // An unknown code gives empty text, just as 0 does.
  EXPECT_EQ(GetSystemErrorText(99999), L"");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(L"\u4e2d\U0001F600")), L"\u4e2d\U0001F600");
}
