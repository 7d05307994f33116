// Row widget ids: kept while valid, walked round the range, never one in use.
#include <gtest/gtest.h>

#include <set>

#include "timeline/RowControlIds.h"

namespace {

using namespace timeline;

TEST(RowControlIds, KeepsValidIdsAndSkipsUsedOnes) {
  std::set<int> used{60000, 60001, 60003};
  auto inUse = [&](int id) { return used.count(id) > 0; };
  int counter = 60000;
  EXPECT_EQ(AllocateRowControlId(kStripIds, counter, 60500, inUse), 60500);  // a row keeps its id
  EXPECT_EQ(counter, 60000);
  EXPECT_EQ(AllocateRowControlId(kStripIds, counter, 0, inUse), 60002);
  EXPECT_EQ(counter, 60003);
  EXPECT_EQ(AllocateRowControlId(kStripIds, counter, 62000, inUse), 60004);  // a clip bar id is not kept

  counter = 60999;  // wraps after the last id
  EXPECT_EQ(AllocateRowControlId(kStripIds, counter, 0, inUse), 60999);
  EXPECT_EQ(counter, 60000);
  counter = 12;  // a counter outside the range restarts at the first id
  EXPECT_EQ(AllocateRowControlId(kNameIds, counter, 0, inUse), 63000);
}

TEST(RowControlIds, AFullRangeGivesNoId) {
  int counter = 67000;
  EXPECT_EQ(AllocateRowControlId(kBadgeIds, counter, 0, [](int) { return true; }), 0);
  EXPECT_EQ(counter, 67000);
}

}  // namespace
