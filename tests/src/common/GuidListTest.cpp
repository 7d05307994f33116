// Id lists in user strings: tolerant reading, one form written.
#include <gtest/gtest.h>

#include "common/GuidList.h"

namespace {

const ON_UUID kA = ON_UuidFromString(L"6f1a34c2-9f0e-4c55-8a65-7f4b0f4d2a11");
const ON_UUID kB = ON_UuidFromString(L"0b3e91d4-27c8-4a4f-b1e2-93c0de5a7f60");
const wchar_t kTextA[] = L"6f1a34c2-9f0e-4c55-8a65-7f4b0f4d2a11";
const wchar_t kTextB[] = L"0b3e91d4-27c8-4a4f-b1e2-93c0de5a7f60";

TEST(GuidList, ReadsEntriesInOrderOnceEach) {
  const ON_wString a(kTextA), b(kTextB);
  struct Case {
    ON_wString text;
    std::vector<ON_UUID> expected;
  };
  // Entries end at a semicolon, comma or line break, not at a blank. Surrounding blanks and braces
  // are dropped, even a brace with no partner, as in the last row. The 35 characters of b.Left(35)
  // are one short of an id, so that entry is skipped and the whole one after it counts.
  const Case cases[] = {
      {L"", {}},
      {L" \t;,\r\n", {}},
      {L"{" + a + L"}" + L";" + a + L",," + b + L"\n", {kA, kB}},
      {a + L" " + b, {kA}},  // a blank inside an entry does not end it: its leading id counts
      {L"  " + b + L"  ;\t" + a, {kB, kA}},
      {L"00000000-0000-0000-0000-000000000000;" + a, {kA}},
      {L"not-an-id;" + b.Left(35) + L";" + b, {kB}},
      {L"{" + a + L";" + a + L"}", {kA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.Array());
    // Starts with two stale ids, so a reader that appended to the list instead of replacing it
    // would fail each row, the empty texts included.
    std::vector<ON_UUID> ids = {kB, kB};
    EXPECT_TRUE(ParseGuidList(c.text.Array(), ids));
    EXPECT_EQ(ids, c.expected);
  }
  // A null text is the failing case, unlike an empty one, yet the old contents are cleared all the
  // same.
  std::vector<ON_UUID> ids = {kA};
  EXPECT_FALSE(ParseGuidList(nullptr, ids));
  EXPECT_TRUE(ids.empty());
}

TEST(GuidList, WritesTheNonNilIdsJoinedBySeparator) {
  EXPECT_EQ(FormatGuidList({}, L';'), ON_wString(L""));
  // Nil ids leave no separator behind: four ids with two nil ones give one semicolon, not three.
  EXPECT_EQ(FormatGuidList({ON_nil_uuid, kA, ON_nil_uuid, kB}, L';'), ON_wString(kTextA) + L";" + kTextB);
  EXPECT_EQ(FormatGuidList({kB}, L','), ON_wString(kTextB));
  std::vector<ON_UUID> back;
  ASSERT_TRUE(ParseGuidList(FormatGuidList({kB, kA}, L';').Array(), back));
  EXPECT_EQ(back, (std::vector<ON_UUID>{kB, kA}));
}

}  // namespace
