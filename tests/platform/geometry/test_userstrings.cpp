// User strings in one shared block, against a std::map doing the same
// changes: in-place rewrites, appends into the block's room, growth, copies
// that share a block and the first change that copies it, and the archive.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "on_archive.h"
#include "on_object.h"
#include "on_userstrings.h"

namespace {

using Model = std::map<std::wstring, std::wstring>;

Model Contents(const ON_UserStringStore& store) {
  Model out;
  std::wstring previous;
  for (int i = 0; i < store.Count(); ++i) {
    const std::wstring key(store.KeyAt(i)), value(store.ValueAt(i));
    // In strictly increasing key order, as the archive writes them.
    EXPECT_TRUE(i == 0 || previous < key) << "entry " << i << " out of order";
    previous = key;
    out[key] = value;
  }
  EXPECT_EQ(out.size(), static_cast<size_t>(store.Count()));
  EXPECT_EQ(store.IsEmpty(), store.Count() == 0);
  return out;
}

void ApplyToModel(Model& model, const std::wstring& key, const std::wstring& value) {
  if (value.empty())
    model.erase(key);
  else
    model[key] = value;
}

struct Step {
  const wchar_t* key;
  const wchar_t* value;  // empty: remove
};

// Each row runs twice: on a store that owns its block, and with a copy
// taken before every step, so the step works on a shared block (the copy
// must keep what it had).
TEST(UserStringStore, StepsGiveWhatAMapGives) {
  const struct {
    const char* label;
    std::vector<Step> steps;
  } rows[] = {
      {"keys added in reverse order", {{L"c", L"3"}, {L"b", L"2"}, {L"a", L"1"}}},
      {"key added between two", {{L"a", L"1"}, {L"c", L"3"}, {L"b", L"2"}}},
      {"value made shorter, then longer than at first",
       {{L"k", L"a fairly long value"}, {L"k", L"x"}, {L"k", L"a value longer than the first one was"}}},
      {"same value set again", {{L"k", L"v"}, {L"k", L"v"}}},
      {"first, middle and last removed",
       {{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}, {L"d", L"4"}, {L"a", L""}, {L"c", L""}, {L"d", L""}}},
      {"only key removed, then added again", {{L"k", L"v"}, {L"k", L""}, {L"k", L"w"}}},
      {"missing key removed", {{L"a", L"1"}, {L"b", L""}}},
      {"keys differing in case and by a prefix",
       {{L"ab", L"1"}, {L"a", L"2"}, {L"A", L"3"}, {L"a\u00e9", L"4"}, {L"ab ", L"5"}}},
      {"keys and values beyond 16 bits", {{L"\U0001F600", L"\U0001F601"}, {L"\uFFFF", L"x"}, {L"z", L"\U0010FFFF"}}},
      {"frame keys rewritten",
       {{L"XYZ.BasePoint", L"0,0,0"}, {L"XYZ.AxisX", L"1,0,0"}, {L"XYZ.AxisY", L"0,1,0"}, {L"XYZ.AxisZ", L"0,0,1"},
        {L"XYZ.BasePoint", L"12.5,-3.25,1e-05"}, {L"XYZ.AxisX", L"0.7071067811865476,0.7071067811865475,0"},
        {L"XYZ.AxisY", L"-0.7071067811865475,0.7071067811865476,0"}, {L"XYZ.AxisZ", L"0,0,1"}}},
  };
  for (const auto& row : rows) {
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (shared ? " (shared)" : " (owned)"));
      ON_UserStringStore store;
      Model model;
      for (const Step& step : row.steps) {
        const ON_UserStringStore copy = shared ? store : ON_UserStringStore();
        const Model before = model;
        EXPECT_TRUE(store.Set(step.key, step.value));
        ApplyToModel(model, step.key, step.value);
        EXPECT_EQ(Contents(store), model);
        if (shared) {
          EXPECT_EQ(Contents(copy), before);
        }
      }
      for (const auto& [key, value] : model) {
        std::wstring_view found;
        ASSERT_TRUE(store.Find(key, found));
        EXPECT_EQ(found, value);
      }
    }
  }
}

TEST(UserStringStore, RefusesAnEmptyKeyAndChangesNothing) {
  ON_UserStringStore store;
  ASSERT_TRUE(store.Set(L"k", L"v"));
  EXPECT_FALSE(store.Set(L"", L"x"));
  EXPECT_FALSE(store.Remove(L""));
  EXPECT_EQ(Contents(store), (Model{{L"k", L"v"}}));
  std::wstring_view found;
  EXPECT_FALSE(store.Find(L"", found));
  EXPECT_FALSE(store.Find(L"K", found));
}

// Long random runs over a few keys: values of every length land in place,
// in the block's room and in grown blocks; copies kept along the way
// (sharing the block at the time) must never change.
TEST(UserStringStore, RandomChangesWithCopiesKeptMatchAMap) {
  std::mt19937 random(20261215);
  const std::wstring keys[] = {L"a", L"b", L"bb", L"XYZ.AxisX", L"XYZ.BasePoint", L"z", L"\u00e9"};
  ON_UserStringStore store;
  Model model;
  std::vector<std::pair<ON_UserStringStore, Model>> kept;
  for (int step = 0; step < 4000; ++step) {
    const std::wstring& key = keys[random() % std::size(keys)];
    const int length = static_cast<int>(random() % 40);  // 0 removes about one step in forty
    const std::wstring value(static_cast<size_t>(length), static_cast<wchar_t>(L'a' + random() % 26));
    if (random() % 8 == 0) kept.emplace_back(store, model);
    if (random() % 500 == 0) {
      store.Clear();
      model.clear();
    } else {
      ASSERT_TRUE(store.Set(key, value));
      ApplyToModel(model, key, value);
    }
    ASSERT_EQ(Contents(store), model) << "step " << step;
  }
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(Contents(kept[i].first), kept[i].second) << "copy " << i;
}

TEST(UserStringStore, CopiesShareOneBlockUntilOneChanges) {
  ON_UserStringStore a;
  a.Set(L"k", L"v");
  ON_UserStringStore b = a;
  EXPECT_TRUE(b.SharesBlockWith(a));
  b.Set(L"k", L"v");  // the same value: nothing to copy
  EXPECT_TRUE(b.SharesBlockWith(a));
  b.Set(L"k", L"w");
  EXPECT_FALSE(b.SharesBlockWith(a));
  ON_UserStringStore c;
  c = a;
  ON_UserStringStore& same = c;
  c = same;
  EXPECT_TRUE(c.SharesBlockWith(a));
  ON_UserStringStore moved(std::move(c));
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_TRUE(moved.SharesBlockWith(a));
  EXPECT_EQ(Contents(a), (Model{{L"k", L"v"}}));
  EXPECT_EQ(Contents(b), (Model{{L"k", L"w"}}));
}

// A value given from the store's own block (its own key or another value).
TEST(UserStringStore, TextFromTheSameBlockIsCopiedBeforeItIsOverwritten) {
  for (const bool shared : {false, true}) {
    ON_UserStringStore store;
    store.Set(L"long", L"a long value to take from");
    store.Set(L"short", L"s");
    const ON_UserStringStore copy = shared ? store : ON_UserStringStore();
    ASSERT_TRUE(store.Set(L"short", store.ValueAt(0)));      // longer than its value: appended
    ASSERT_TRUE(store.Set(L"long", store.ValueAt(0).substr(2)));  // shorter: in place, overlapping
    ASSERT_TRUE(store.Set(store.KeyAt(1), store.KeyAt(0)));
    EXPECT_EQ(Contents(store), (Model{{L"long", L"long value to take from"}, {L"short", L"long"}})) << shared;
  }
}

std::vector<unsigned char> WrittenObject(const ON_Object& object) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  EXPECT_TRUE(archive.WriteObject(&object));
  return archive.ReleaseBuffer();
}

// Values rewritten in place or moved within the block leave old text behind
// in it; none of that reaches the file, which is what a fresh object with
// the same strings writes, and reads back to the same strings and bytes.
TEST(UserStringStore, ArchiveWritesTheLiveStringsInKeyOrder) {
  ON_3dmObjectAttributes edited;
  edited.SetUserString(L"XYZ.BasePoint", L"1234.5,678.25,-0.125");
  edited.SetUserString(L"b", L"a value that will become short");
  edited.SetUserString(L"gone", L"removed below");
  ON_3dmObjectAttributes shared = edited;
  shared.SetUserString(L"b", L"2");
  shared.SetUserString(L"XYZ.BasePoint", L"1,2,3 and then some longer text");
  shared.DeleteUserString(L"gone");
  shared.SetUserString(L"a", L"1");

  ON_3dmObjectAttributes fresh;
  fresh.SetUserString(L"a", L"1");
  fresh.SetUserString(L"b", L"2");
  fresh.SetUserString(L"XYZ.BasePoint", L"1,2,3 and then some longer text");
  const std::vector<unsigned char> bytes = WrittenObject(shared);
  EXPECT_EQ(bytes, WrittenObject(fresh));

  ON_Read3dmBufferArchive reader(bytes.size(), bytes.data(), false, 70, 0);
  ON_3dmObjectAttributes back;
  ASSERT_EQ(reader.ReadObject(back), 1);
  EXPECT_EQ(back.GetUserStrings(), fresh.GetUserStrings());
  EXPECT_EQ(WrittenObject(back), bytes);
  EXPECT_EQ(edited.UserStringCount(), 3);
}

}  // namespace
