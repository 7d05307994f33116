// Values by id in a sorted array: the same order and answers as a map keyed
// by the ids' bytes, whatever order the ids arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "common/SortedIdMap.h"

namespace {

ON_UUID RandomId(std::mt19937_64& random) {
  ON_UUID id;
  const std::uint64_t words[2] = {random(), random()};
  std::memcpy(&id, words, sizeof id);
  return id;
}

TEST(SortedIdMap, AnswersAsAMapKeyedByTheIdsBytes) {
  std::mt19937_64 random(20261215);
  std::vector<ON_UUID> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(RandomId(random));
  // Ids that differ only in their later bytes, and some in ascending order.
  for (int i = 0; i < 20; ++i) {
    ON_UUID id = ids[0];
    reinterpret_cast<unsigned char*>(&id)[15] = static_cast<unsigned char>(i);
    ids.push_back(id);
  }
  for (const bool appendInOrder : {true, false}) {
    SCOPED_TRACE(appendInOrder ? "filled in id order" : "filled in any order");
    std::vector<ON_UUID> order = ids;
    if (appendInOrder)
      std::sort(order.begin(), order.end(), ON_UuidByteLess());
    else
      std::shuffle(order.begin(), order.end(), random);
    SortedIdMap<int> flat;
    std::map<ON_UUID, int, ON_UuidByteLess> reference;
    for (size_t i = 0; i < order.size(); ++i) {
      const int value = static_cast<int>(i);
      EXPECT_EQ(flat.emplace(order[i], value).second, reference.emplace(order[i], value).second);
    }
    // A second entry of an id keeps the first value.
    EXPECT_FALSE(flat.emplace(order[3], -1).second);
    ASSERT_EQ(flat.size(), reference.size());
    auto r = reference.begin();
    for (const auto& [id, value] : flat) {
      EXPECT_EQ(std::memcmp(&id, &r->first, sizeof id), 0);
      EXPECT_EQ(value, r->second);
      ++r;
    }
    for (const auto& [id, value] : reference) {
      ASSERT_EQ(flat.count(id), 1u);
      EXPECT_EQ(flat.at(id), value);
    }
    const ON_UUID missing = RandomId(random);
    EXPECT_EQ(flat.find(missing), flat.end());
    EXPECT_THROW(flat.at(missing), std::out_of_range);
    flat[missing] = 7;
    EXPECT_EQ(flat.at(missing), 7);
    EXPECT_EQ(flat.size(), reference.size() + 1);
  }
}

TEST(SortedIdSet, HoldsEachIdOnceInByteOrder) {
  std::mt19937_64 random(7);
  std::vector<ON_UUID> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(RandomId(random));
  std::vector<ON_UUID> gathered = ids;
  gathered.insert(gathered.end(), ids.begin(), ids.begin() + 50);  // repeats
  gathered.push_back(ON_nil_uuid);
  std::shuffle(gathered.begin(), gathered.end(), random);
  SortedIdSet set;
  set.Assign(gathered);
  const std::set<ON_UUID, ON_UuidByteLess> reference(gathered.begin(), gathered.end());
  ASSERT_EQ(set.size(), reference.size());
  EXPECT_TRUE(std::equal(set.begin(), set.end(), reference.begin(),
                         [](const ON_UUID& a, const ON_UUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
  for (const ON_UUID& id : gathered) EXPECT_EQ(set.count(id), 1u);
  EXPECT_EQ(set.count(RandomId(random)), 0u);
  // Made again from its own room: emptied, nothing of the old ids left in it.
  std::vector<ON_UUID> room = set.TakeRoom();
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(room.empty());
  EXPECT_GE(room.capacity(), reference.size());
  room.assign(ids.begin(), ids.begin() + 10);
  set.Assign(std::move(room));
  EXPECT_EQ(set.size(), 10u);
  EXPECT_EQ(set.count(ids[0]), 1u);
  EXPECT_EQ(set.count(ids[10]), 0u);
}

}  // namespace
