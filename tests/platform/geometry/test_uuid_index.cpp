// ON_UuidIndex: the open-addressing id table answers as an ordered map would
// through growth and through erasures inside runs, wrapped runs included.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "on_uuid_index.h"

namespace {

ON_UUID Patterned(std::uint32_t n, bool highHalf) {
  ON_UUID id = ON_nil_uuid;
  if (highHalf) std::memcpy(reinterpret_cast<unsigned char*>(&id) + 12, &n, sizeof n);
  else std::memcpy(&id, &n, sizeof n);
  return id;
}

// Every key of the reference is found with its value, no other key is, and
// the counts agree.
void ExpectSame(const ON_UuidIndex<int>& index, const std::map<ON_UUID, int, ON_UuidByteLess>& reference,
                const std::vector<ON_UUID>& universe) {
  ASSERT_EQ(index.Count(), reference.size());
  for (const ON_UUID& id : universe) {
    const auto it = reference.find(id);
    const int* found = index.Find(id);
    if (it == reference.end()) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, it->second);
    }
  }
}

struct Keys {
  const char* name;
  bool random;
  bool highHalf;
};

TEST(UuidIndex, MatchesAnOrderedMapUnderRandomInsertsAndErasures) {
  const Keys cases[] = {{"random ids", true, false}, {"sequential low words", false, false}, {"sequential high words", false, true}};
  for (const Keys& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ON_UUID> universe;
    for (std::uint32_t i = 0; i < 600; ++i) universe.push_back(c.random ? ON_CreateUuid() : Patterned(i + 1, c.highHalf));
    ON_UuidIndex<int> index;
    std::map<ON_UUID, int, ON_UuidByteLess> reference;
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> pick(0, universe.size() - 1);
    for (int step = 0; step < 20000; ++step) {
      const ON_UUID& id = universe[pick(random)];
      if (random() % 3 == 0) {
        EXPECT_EQ(index.Erase(id), reference.erase(id) == 1);
      } else {
        index[id] = step;
        reference[id] = step;
      }
      if (step % 997 == 0) ExpectSame(index, reference, universe);
    }
    ExpectSame(index, reference, universe);
    for (const ON_UUID& id : universe) index.Erase(id);
    EXPECT_EQ(index.Count(), 0u);
    for (const ON_UUID& id : universe) EXPECT_EQ(index.Find(id), nullptr);
  }
}

TEST(UuidIndex, ANewEntryIsValueInitializedAndClearForgetsAll) {
  for (const bool keepRoom : {false, true}) {
    SCOPED_TRACE(keepRoom ? "ClearKeepingRoom" : "Clear");
    ON_UuidIndex<std::vector<int>> index;
    const ON_UUID a = ON_CreateUuid();
    index[a].push_back(3);
    EXPECT_TRUE(index.Erase(a));
    EXPECT_FALSE(index.Erase(a));
    EXPECT_TRUE(index[a].empty());
    std::vector<ON_UUID> others;
    for (int i = 0; i < 50; ++i) index[others.emplace_back(ON_CreateUuid())].push_back(i);
    EXPECT_EQ(index.Count(), 51u);
    if (keepRoom)
      index.ClearKeepingRoom();
    else
      index.Clear();
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_FALSE(index.Contains(a));
    for (const ON_UUID& id : others) EXPECT_FALSE(index.Contains(id));
    EXPECT_TRUE(index[a].empty());
    // Refilled, it answers as before.
    for (int i = 0; i < 50; ++i) index[others[size_t(i)]].push_back(-i);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(index.Find(others[size_t(i)])->front(), -i);
  }
}

// Reserving on a filled table rehashes it: every entry stays, with room to
// add more, and a smaller reserve never shrinks it.
TEST(UuidIndex, ReserveKeepsEveryEntry) {
  std::vector<ON_UUID> universe;
  for (std::uint32_t i = 0; i < 300; ++i) universe.push_back(Patterned(i + 1, i % 2 == 0));
  ON_UuidIndex<int> index;
  std::map<ON_UUID, int, ON_UuidByteLess> reference;
  for (int i = 0; i < 100; ++i) index[universe[size_t(i)]] = reference[universe[size_t(i)]] = i;
  index.Reserve(5000);
  ExpectSame(index, reference, universe);
  for (int i = 100; i < 250; ++i) index[universe[size_t(i)]] = reference[universe[size_t(i)]] = i;
  index.Reserve(10);
  ExpectSame(index, reference, universe);
}

// The sample cache hands out pointers into a track's bucket list: growth of
// the table and erasures of other keys move the lists, never their elements.
TEST(UuidIndex, ElementsOfMovedVectorValuesStayPut) {
  ON_UuidIndex<std::vector<int>> index;
  const ON_UUID kept = ON_CreateUuid();
  index[kept].assign(4, 7);
  const int* element = index.Find(kept)->data();
  std::vector<ON_UUID> others;
  for (int i = 0; i < 1000; ++i) index[others.emplace_back(ON_CreateUuid())].push_back(i);
  for (size_t i = 0; i < others.size(); i += 2) index.Erase(others[i]);
  ASSERT_NE(index.Find(kept), nullptr);
  EXPECT_EQ(index.Find(kept)->data(), element);
  EXPECT_EQ((*index.Find(kept))[3], 7);
  for (size_t i = 1; i < others.size(); i += 2) EXPECT_EQ(index.Find(others[i])->front(), static_cast<int>(i));
}

}  // namespace
