// The timeline's clip map: fresh ids skip nil and taken ones within the
// draws allowed, and emptying the map asks for the default clips again.
#include <gtest/gtest.h>

#include <vector>

#include "animation/TimelineClips.h"

namespace {

ON_UUID ClipTestId(unsigned char n) {
  ON_UUID id = ON_nil_uuid;
  id.Data4[7] = n;
  return id;
}

TEST(TimelineClipsTest, DrawsTheFirstFreeIdWithinTheDrawsAllowed) {
  struct Case {
    std::vector<unsigned char> draws;  // 0 draws nil
    int maxDraws;
    unsigned char expected;  // 0: none found
  };
  const Case cases[] = {
      {{1}, 3, 0},           // taken every time
      {{0, 1, 2}, 3, 2},     // nil and taken skipped
      {{0, 1, 1, 2}, 3, 0},  // the free one comes too late
      {{3}, 1, 3},
  };
  for (const Case& c : cases) {
    TimelineClips clips;
    clips.Map()[ClipTestId(1)].clipId = ClipTestId(1);
    size_t next = 0;
    clips.SetIdSource([&] { return ClipTestId(c.draws[next++ % c.draws.size()]); });
    const ON_UUID drawn = clips.DrawFreeId(c.maxDraws);
    if (c.expected == 0)
      EXPECT_TRUE(ON_UuidIsNil(drawn));
    else
      EXPECT_EQ(ON_UuidCompare(drawn, ClipTestId(c.expected)), 0);
  }
}

TEST(TimelineClipsTest, ClearingAsksForTheDefaultClipsAgain) {
  TimelineClips clips;
  clips.Map()[ClipTestId(4)];
  clips.SetEnsured(true);
  clips.Clear();
  EXPECT_TRUE(clips.Map().empty());
  EXPECT_FALSE(clips.IsEnsured());
  EXPECT_FALSE(ON_UuidIsNil(clips.DrawFreeId(1)));  // random ids without a source
}

}  // namespace
