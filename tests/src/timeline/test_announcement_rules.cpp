// The panel's announcement rules without a window: when the refresh poll
// asks again, and which entries of a list are offered.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "timeline/TimelineAnnouncements.h"

TEST(AnnouncementPoll, DueBeforeTheFirstCheckAndEveryThirtySecondsAcrossTheWrap) {
  const DWORD top = UINT32_MAX;
  struct Row {
    DWORD last, now;
    bool due;
  } rows[] = {
      {0, 5, true},                                   // never checked
      {1000, 1000 + kAnnouncementPollMs - 1, false},  // just before
      {1000, 1000 + kAnnouncementPollMs, true},       // at
      {1000, 1000 + kAnnouncementPollMs + 1, true},
      {top - 1000, top, false},
      {top - 1000, kAnnouncementPollMs - 1002, false},  // the counter wrapped, 29 999 ms later
      {top - 1000, kAnnouncementPollMs - 1001, true},   // 30 000 ms later
  };
  for (const Row& row : rows)
    EXPECT_EQ(AnnouncementPollDue(row.last, row.now), row.due) << row.last << " -> " << row.now;
}

TEST(AnnouncementList, UpdateOffersAreLeftOutAndTheOrderKept) {
  std::vector<AnnouncementInfo> reply(4);
  const wchar_t* kinds[] = {L"news", L"Update", L"", L"UPDATE"};
  for (int i = 0; i < 4; ++i) {
    reply[i].announcement_id = i + 1;
    reply[i].kind = kinds[i];
  }
  const std::vector<AnnouncementInfo> listed = ListedAnnouncements(reply);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].announcement_id, 1);
  EXPECT_EQ(listed[1].announcement_id, 3);
}
