#pragma once
// What the timeline's track menu and "..." menu hold, decided from plain
// facts the dialog gathers (no windows, no manager), so the entries, their
// order and their grey state are table-tested. The dialog turns an entry's
// key and default into text through Tr and appends it.
#include <vector>

namespace timeline {

// ---- track menu ----
enum TrackMenuCommand : unsigned {
  kTrackMenuShow = 1,
  kTrackMenuHide = 2,
  kTrackMenuShowOnly = 3,
  kTrackMenuDelete = 4,
  kTrackMenuRename = 5,
  kTrackMenuRotationParameters = 50,
  kTrackMenuPathFollowParameters = 51,
  kTrackMenuUnlink = 70,
  kTrackMenuUnlinkAll = 71,
};

// Where the right click that opened the menu landed.
enum class TrackMenuOrigin { TrackList, NameOrCheckBox, KeyframeStrip, ClipBar, MainClipBar, RowBand };

enum class TrackLinkEntry { None, Unlink, UnlinkAll };

struct TrackMenuFacts {
  int targetCount = 0;  // rows the menu acts on
  // Track kind of the single target's owner track; -1 without one (or when
  // there are several targets).
  int singleOwnerKind = -1;
  TrackMenuOrigin origin = TrackMenuOrigin::NameOrCheckBox;
  TrackLinkEntry link = TrackLinkEntry::None;
  bool anyOwnerTrack = false;  // at least one target has an owner track
};

// Only a single target's menu offers its animation parameters, and only
// when the click came from a strip or a clip bar.
bool OffersRotationParameters(const TrackMenuFacts& facts);
bool OffersPathFollowParameters(const TrackMenuFacts& facts);

// The link entry of a single keyframe-driven owner track: "Unlink" when it
// follows a master, "Unlink all" when it is a master with followers (the
// count includes the master itself, so above 1), else none.
TrackLinkEntry LinkEntryFor(bool single, bool ownerExists, bool keyframeDriven, bool linked, int linkedTrackCount);

struct MenuEntry {
  unsigned id = 0;  // 0: a separator
  const char* key = nullptr;
  const wchar_t* text = nullptr;
  bool greyed = false;
};
std::vector<MenuEntry> TrackMenuEntries(const TrackMenuFacts& facts);

// ---- "..." menu ----
enum MoreMenuCommand : unsigned {
  kMoreMenuStartFrame = 1,
  kMoreMenuEndFrame = 2,
  kMoreMenuExperimental = 3,
  kMoreMenuAnnouncements = 5,
  kMoreMenuExport = 6,
  kMoreMenuLanguage = 7,
  // The settings menu's own items, held here while the settings button is hidden.
  kMoreMenuCheckUpdate = 8,
  kMoreMenuAdvancedAnimation = 9,
  kMoreMenuTools = 10,
};

struct MoreMenuFacts {
  // The layout's overflow flags: frame fields, Experimental, settings and
  // language, announcements, export.
  bool overflow[5] = {false, false, false, false, false};
  bool startFieldEnabled = false;  // exists and is enabled
  bool endFieldEnabled = false;
  bool experimentalEnabled = false;
  bool announcementsEnabled = false;
  bool exportEnabled = false;
  bool anyLanguageInstalled = false;
};

struct MoreMenuItem {
  unsigned id = 0;
  bool greyed = false;
};
// In menu order, each only when its group overflowed: 1, 2 (frame fields),
// 3 (Experimental), the settings menu's items while the settings button is
// hidden (5 Announcements, 9 Advanced Animation, 10 Tools, 8 Check update,
// 7 the language), 5 (the announcements button, when not already there), 6
// (export). Whatever the narrow toolbar hides stays reachable here.
std::vector<MoreMenuItem> MoreMenuItems(const MoreMenuFacts& facts);

inline constexpr int kFramePromptUpperLimit = 999999;
// The lowest end frame the prompt accepts: after the start frame, and at least 2.
int EndFramePromptLowerLimit(int startFrame);

// The theme the theme button switches to: dark from anything but dark.
int NextThemeMode(int themeMode);

}  // namespace timeline
