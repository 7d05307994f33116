// How the timeline names languages on its language button and in its menu.
#include <gtest/gtest.h>

#include <vector>

#include "timeline/TimelineLanguageMenu.h"

namespace {

// Only the code and the name are set: lookups match on the code, and labels are cut from the name.
LanguageEntry Entry(const wchar_t* code, const wchar_t* name) {
  LanguageEntry entry;
  entry.code = code;
  entry.name = name;
  return entry;
}

TEST(LanguageLabelTest, ShortNameIsTheTextInTheLastParentheses) {
  struct Row {
    const wchar_t* name;
    const wchar_t* expected;
  };
  // The pair is the last ')' and the last '(' before it. Without such a pair, or with nothing
  // between the two, the whole name comes back. In "Nested (a (b))" the final ')' pairs with the
  // inner '(', which leaves "b)".
  const Row rows[] = {
      {L"Deutsch (German)", L"German"},
      {L"Fran\u00e7ais", L"Fran\u00e7ais"},           // no parentheses
      {L"Empty ()", L"Empty ()"},                     // nothing between them
      {L"A (b) (c)", L"c"},                           // the last pair
      {L"Odd ) (", L"Odd ) ("},                       // no '(' before the last ')'
      {L"(x", L"(x"},
      {L"Nested (a (b))", L"b)"},                     // last ')' and the last '(' before it
      {L"", L""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ShortLanguageName(ON_wString(row.name)), row.expected) << "name: " << ON_String(ON_wString(row.name)).Array();
}

TEST(LanguageLabelTest, DisplayNameComesFromTheMatchingEntryIgnoringCase) {
  const std::vector<LanguageEntry> installed = {Entry(L"en", L"English (English)"), Entry(L"de", L"Deutsch (German)"),
                                                Entry(L"fr", L"Fran\u00e7ais")};
  struct Row {
    const wchar_t* code;
    const std::vector<LanguageEntry>* languages;
    const wchar_t* expected;
  };
  const std::vector<LanguageEntry> none;
  // Rows hold pointers to the lists, so both lists must outlive them. With no languages installed,
  // an empty code and "En" still give English, while any other code tried stands for itself.
  const Row rows[] = {
      {L"DE", &installed, L"German"},
      {L"EN", &installed, L"English"},
      {L"fr", &installed, L"Fran\u00e7ais"},
      {L"pt", &installed, L"pt"},  // not installed: the code itself
      {L"", &none, L"English"},
      {L"En", &none, L"English"},
      {L"ja", &none, L"ja"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LanguageDisplayName(ON_wString(row.code), *row.languages), row.expected)
        << "code: " << ON_String(ON_wString(row.code)).Array();
    // The button label is the display name plus a fixed suffix, so one expected name per row
    // serves both checks.
    EXPECT_EQ(FormatLanguageButtonLabel(ON_wString(row.code), *row.languages),
              ON_wString(row.expected) + L" (A/\u6587)");
  }
}

TEST(LanguageLabelTest, MenuListsAtMostTwoHundredAndChecksTheCurrentIgnoringCase) {
  std::vector<LanguageEntry> many;
  // 205 entries exceed the limit of 200, so the last five get no menu item.
  for (int i = 0; i < 205; ++i) many.push_back(Entry(ON_wString::FormatToString(L"l%d", i).Array(), L"Name (N)"));
  // Ids count from 1, so the entry at index 3 becomes id 4, the single item the loop below expects
  // checked.
  many[3].code = L"pt-BR";
  const std::vector<LanguageMenuItem> items = LanguageMenuItems(many, ON_wString(L"PT-br"));
  ASSERT_EQ(items.size(), 200u);
  EXPECT_EQ(items.front().id, 1u);
  EXPECT_EQ(items.back().id, 200u);
  EXPECT_EQ(items[3].text, L"Name (N)");  // the unshortened display name
  for (const LanguageMenuItem& item : items) EXPECT_EQ(item.checked, item.id == 4u) << item.id;

  // Both codes are empty and would compare equal, so this shows that an empty current code is
  // ruled out separately.
  const std::vector<LanguageEntry> emptyCode = {Entry(L"", L"Nameless")};
  EXPECT_FALSE(LanguageMenuItems(emptyCode, ON_wString()).front().checked);  // an empty current code checks nothing
  EXPECT_TRUE(LanguageMenuItems({}, ON_wString(L"en")).empty());
}

}  // namespace
