// The update check's outcome and the texts the settings menu shows for it.
#include <gtest/gtest.h>

#include <string>

#include "timeline/TimelineSettingsMenu.h"

// Checks how the result of an update check becomes what the user is told. ClassifyUpdateCheck
// picks an outcome, UpdateCheckFailureText words a failure, and the two announcement builders fill
// the same structure, one from the server's fields and one from defaults. The outcome is the first
// that applies: unread reply, empty version, nothing newer, then announcement or plain notice. The
// rows leave later flags set to prove that order: an unread reply is a Failure even with a version
// and an announcement present.
TEST(UpdateCheckRules, TheOutcomeFollowsReadVersionAvailabilityAndAnnouncement) {
  struct Row {
    bool read;
    const wchar_t* latest;
    bool available;
    bool announcement;
    UpdateCheckOutcome outcome;
  } rows[] = {
      {false, L"Vorlane1.1.7", true, true, UpdateCheckOutcome::Failure},
      {true, L"", true, true, UpdateCheckOutcome::CheckFailed},
      {true, L"Vorlane1.1.6", false, true, UpdateCheckOutcome::AlreadyLatest},
      {true, L"Vorlane1.1.7", true, true, UpdateCheckOutcome::ServerAnnouncement},
      {true, L"Vorlane1.1.7", true, false, UpdateCheckOutcome::PlainAnnouncement},
  };
  int index = 0;
  for (const Row& row : rows) {
    UpdateCheckResult result;
    result.latest_version = row.latest;
    result.update_available = row.available;
    result.has_announcement = row.announcement;
    EXPECT_EQ(ClassifyUpdateCheck(row.read, result), row.outcome) << "row " << index++;
  }
}

// Status 0 means no network, whatever the message says. Codes 400 to 499 and those from 500 up
// show the number and drop the message. The rest, negative ones included, get the general text,
// with the message added after a colon unless it is empty.
TEST(UpdateCheckRules, AFailureIsNamedByItsStatusAtEachBoundary) {
  struct Row {
    int status;
    const wchar_t* message;
    const wchar_t* text;
  } rows[] = {
      {0, L"timeout", L"No network!"},
      {1, L"", L"Failed to check updates."},
      {399, L"odd", L"Failed to check updates: odd"},
      {400, L"", L"Failed to check updates (HTTP 400)."},
      {499, L"x", L"Failed to check updates (HTTP 499)."},
      {500, L"", L"Update server error (HTTP 500). Please try again later."},
      {600, L"", L"Update server error (HTTP 600). Please try again later."},
      {-1, L"manifest address refused: http://a.example/", L"Failed to check updates: manifest address refused: http://a.example/"},
      {-2, L"", L"Failed to check updates."},
  };
  for (const Row& row : rows) {
    UpdateCheckResult result;
    result.status = row.status;
    result.message = row.message;
    EXPECT_EQ(std::wstring(UpdateCheckFailureText(result).Array()), row.text) << row.status;
  }
}

TEST(UpdateCheckRules, TheServersAnnouncementCarriesItsFieldsWithARevisionOfAtLeastOne) {
  UpdateCheckResult result;
  // Sizes and colours all differ (11, 20 and 7; #111111 to #444444), so a field copied into the
  // wrong place shows up as a wrong value.
  result.latest_version = L"Vorlane1.1.7";
  result.download_url = L"https://dl.example.org/Vorlane1.1.7.zip";
  result.announcement_id = 5;
  result.title = L"T";
  result.content = L"C";
  result.link_url = L"https://example.org";
  result.image_url = L"https://example.org/i.png";
  result.font_name = L"Sans";
  result.font_size = 11;
  result.font_color = L"#111111";
  result.title_size = 20;
  result.title_color = L"#222222";
  result.title_offset_y = 7;
  result.link_color = L"#333333";
  result.bg_color = L"#444444";
  // Revisions below 1 are raised to 1, so 0 and -3 both give 1, while 6 passes unchanged.
  for (const auto& [revision, expected] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{1, 1}, std::pair{6, 6}}) {
    result.revision = revision;
    const AnnouncementInfo info = UpdateAnnouncementFromServer(result);
    EXPECT_EQ(info.revision, expected) << revision;
    EXPECT_EQ(info.announcement_id, 5);
    EXPECT_EQ(std::wstring(info.kind.Array()), L"update");
    EXPECT_EQ(std::wstring(info.update_version.Array()), L"Vorlane1.1.7");
    EXPECT_EQ(std::wstring(info.update_url.Array()), L"https://dl.example.org/Vorlane1.1.7.zip");
    EXPECT_EQ(std::wstring(info.font_name.Array()), L"Sans");
    EXPECT_EQ(info.font_size, 11);
    EXPECT_EQ(info.title_size, 20);
    EXPECT_EQ(info.title_offset_y, 7);
    EXPECT_EQ(std::wstring(info.bg_color.Array()), L"#444444");
    EXPECT_EQ(std::wstring(info.link_color.Array()), L"#333333");
    EXPECT_EQ(std::wstring(info.title_color.Array()), L"#222222");
    EXPECT_EQ(std::wstring(info.font_color.Array()), L"#111111");
    EXPECT_EQ(std::wstring(info.image_url.Array()), L"https://example.org/i.png");
    EXPECT_EQ(std::wstring(info.link_url.Array()), L"https://example.org");
  }
  // The same result still holds id 5, font size 11 and a link, yet the default announcement takes
  // none of these. Only the version reaches it, as part of the title.
  const AnnouncementInfo plain = DefaultUpdateAnnouncement(result);
  EXPECT_EQ(plain.announcement_id, 0);
  EXPECT_EQ(plain.font_size, 12);
  EXPECT_TRUE(plain.link_url.IsEmpty());
  EXPECT_EQ(std::wstring(plain.title.Array()), L"Vorlane update, Vorlane1.1.7");
}
