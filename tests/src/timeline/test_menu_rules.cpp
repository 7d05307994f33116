// What the track menu and the "..." menu hold: entries, order and grey
// state from the facts the dialog gathers, the link entry, the end frame's
// lowest answer and the theme toggle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "timeline/TimelineMenuRules.h"

namespace {

using namespace timeline;

// The menu as "id" or "id(grey)", "-" for a separator.
std::string Shape(const std::vector<MenuEntry>& entries) {
  std::string out;
  for (const MenuEntry& e : entries) {
    if (!out.empty()) out += ' ';
    // Id 0 marks a separator, and its grey state is not printed. A greyed entry 5 followed by a
    // separator reads "5(grey) -".
    out += e.id == 0 ? std::string("-") : std::to_string(e.id) + (e.greyed ? "(grey)" : "");
  }
  return out;
}

// This menu is expected to hold no separators, so an item with id 0 would print as "0" and fail
// the comparison.
std::string Shape(const std::vector<MoreMenuItem>& items) {
  std::string out;
  for (const MoreMenuItem& i : items) {
    if (!out.empty()) out += ' ';
    out += std::to_string(i.id) + (i.greyed ? "(grey)" : "");
  }
  return out;
}

// Each row fixes the whole menu as one string, so a missing, extra, reordered or wrongly greyed
// entry fails it.
TEST(TrackMenuRules, EntriesFollowTargetsKindOriginAndLinks) {
  using O = TrackMenuOrigin;
  using L = TrackLinkEntry;
  struct Row {
    const char* what;
    int targets;
    int kind;
    O origin;
    L link;
    bool owners;
    const char* shape;
  };
  const int xz1 = TrackType::XZ1Clip, gd1 = TrackType::GD1Clip, keys = TrackType::QuaternionKey;
  // A kind of -1 means there is no single owner track to take a kind from. Entry 50 needs the XZ1
  // kind and a clip bar origin, 51 the GD1 kind and the keyframe strip; from elsewhere they are
  // left out, not greyed. Two targets on a clip bar therefore get no 50, and 5 is grey because the
  // count is not 1. With no owner track left, 1 to 3 are grey, but 5 and 4 stay enabled. A link
  // entry comes with a separator of its own.
  const Row rows[] = {
      {"single keyframe track from its name", 1, keys, O::NameOrCheckBox, L::None, true, "5 - 1 2 3 - 4"},
      {"several targets grey Rename", 3, -1, O::NameOrCheckBox, L::None, true, "5(grey) - 1 2 3 - 4"},
      {"rotation track from its name: no parameters", 1, xz1, O::NameOrCheckBox, L::None, true, "5 - 1 2 3 - 4"},
      {"rotation track from its clip bar", 1, xz1, O::ClipBar, L::None, true, "5 50 - 1 2 3 - 4"},
      {"rotation track from the main clip bar", 1, xz1, O::MainClipBar, L::None, true, "5 50 - 1 2 3 - 4"},
      {"path-follow track from its strip", 1, gd1, O::KeyframeStrip, L::None, true, "5 51 - 1 2 3 - 4"},
      {"path-follow track from the track list", 1, gd1, O::TrackList, L::None, true, "5 - 1 2 3 - 4"},
      {"path-follow track from the row band", 1, gd1, O::RowBand, L::None, true, "5 - 1 2 3 - 4"},
      {"two rotation tracks from a clip bar", 2, -1, O::ClipBar, L::None, true, "5(grey) - 1 2 3 - 4"},
      {"a linked follower", 1, keys, O::NameOrCheckBox, L::Unlink, true, "5 - 70 - 1 2 3 - 4"},
      {"a master", 1, keys, O::KeyframeStrip, L::UnlinkAll, true, "5 - 71 - 1 2 3 - 4"},
      {"a track already deleted", 1, -1, O::NameOrCheckBox, L::None, false, "5 - 1(grey) 2(grey) 3(grey) - 4"},
  };
  for (const Row& row : rows) {
    TrackMenuFacts facts;
    facts.targetCount = row.targets;
    facts.singleOwnerKind = row.kind;
    facts.origin = row.origin;
    facts.link = row.link;
    facts.anyOwnerTrack = row.owners;
    EXPECT_EQ(Shape(TrackMenuEntries(facts)), row.shape) << row.what;
  }
}

// A link entry needs a single target, a live owner track and a keyframe-driven kind, all three
// together; each of the last three rows breaks just one of them.
TEST(TrackMenuRules, LinkEntryOnlyForOneKeyframeDrivenTrack) {
  struct Row {
    bool single, owner, keyframeDriven, linked;
    int count;
    TrackLinkEntry expected;
  };
  // Being linked decides before the count does: the first row gives Unlink even with a count of 0.
  // For a track that is not linked, the count includes the track itself, so UnlinkAll starts at 2.
  const Row rows[] = {
      {true, true, true, true, 0, TrackLinkEntry::Unlink},
      {true, true, true, false, 2, TrackLinkEntry::UnlinkAll},
      {true, true, true, false, 1, TrackLinkEntry::None},   // a lone track counts itself
      {true, true, false, true, 3, TrackLinkEntry::None},   // rotation, path, gravity, deformation
      {false, true, true, true, 3, TrackLinkEntry::None},   // several targets
      {true, false, true, true, 3, TrackLinkEntry::None},   // the owner track is gone
  };
  for (const Row& r : rows)
    EXPECT_EQ(LinkEntryFor(r.single, r.owner, r.keyframeDriven, r.linked, r.count), r.expected)
        << r.single << r.owner << r.keyframeDriven << r.linked << " count " << r.count;
}

TEST(MoreMenuRules, ItemsByOverflowGreyedWhenTheirControlIsDisabled) {
  struct Row {
    const char* what;
    bool overflow[5];
    bool start, end, experimental, announcements, exportOn, languages;
    const char* shape;
  };
  // Overflow slot 0 brings items 1 and 2, slot 1 brings 3, slot 2 the settings items 5 9 10 8 7,
  // slot 3 brings 5 and slot 4 brings 6. When slots 2 and 3 both overflow, 5 is still listed once.
  // Without installed languages 7 is dropped rather than greyed. A disabled announcements button
  // greys 5 only when 5 comes from slot 3, not when it comes through the settings items.
  const Row rows[] = {
      {"nothing overflowed: an empty menu", {false, false, false, false, false}, true, true, true, true, true, true, ""},
      {"everything, all enabled", {true, true, true, true, true}, true, true, true, true, true, true,
       "1 2 3 5 9 10 8 7 6"},
      {"start field disabled", {true, false, false, false, false}, false, true, true, true, true, true, "1(grey) 2"},
      {"no languages installed: the settings menu's items without the language", {false, false, true, false, false},
       true, true, true, true, true, false, "5 9 10 8"},
      {"the settings button hidden: its menu's items, announcements whatever its hidden button",
       {false, false, true, false, false}, true, true, true, false, true, true, "5 9 10 8 7"},
      {"disabled buttons grey their items", {false, true, false, true, true}, true, true, false, false, false, true,
       "3(grey) 5(grey) 6(grey)"},
  };
  for (const Row& row : rows) {
    MoreMenuFacts facts;
    // A built-in array cannot be assigned as a whole, so the flags are copied one by one.
    for (int i = 0; i < 5; ++i) facts.overflow[i] = row.overflow[i];
    facts.startFieldEnabled = row.start;
    facts.endFieldEnabled = row.end;
    facts.experimentalEnabled = row.experimental;
    facts.announcementsEnabled = row.announcements;
    facts.exportEnabled = row.exportOn;
    facts.anyLanguageInstalled = row.languages;
    EXPECT_EQ(Shape(MoreMenuItems(facts)), row.shape) << row.what;
  }
}

TEST(MoreMenuRules, EndFrameLowerLimitAndThemeToggle) {
  // The end frame must lie after the start and is never below 2: start 10 gives 11, while -5 gives
  // 2. The largest int is returned unchanged, because adding 1 to it would overflow.
  const std::pair<int, int> limits[] = {{10, 11}, {1, 2}, {0, 2}, {-5, 2}, {2147483647, 2147483647}};
  for (const auto& [start, lowest] : limits) EXPECT_EQ(EndFramePromptLowerLimit(start), lowest) << start;
  // Only mode 1 leads to 0. Values outside the pair, such as 2 and -1, go to 1 just as 0 does, so
  // an unknown mode still ends in a known one.
  const std::pair<int, int> themes[] = {{0, 1}, {1, 0}, {2, 1}, {-1, 1}};
  for (const auto& [mode, next] : themes) EXPECT_EQ(NextThemeMode(mode), next) << mode;
}

}  // namespace
