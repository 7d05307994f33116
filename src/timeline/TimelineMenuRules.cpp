/*
 * Turns plain facts into menu contents: which entries appear, in what order, and which are greyed.
 * The track menu uses two predicates for its parameter entries and takes its link entry ready-made
 * from the facts, while the "..." menu follows the layout's overflow flags. Two small rules beside
 * them give the end-frame prompt's lower limit and the next theme mode. Nothing is kept between
 * calls, so equal facts give equal menus.
 */
#include "timeline/TimelineMenuRules.h"

#include <algorithm>
#include <climits>

#include "animation/AnimationKeyframe.h"

namespace timeline {

namespace {

bool OnBar(TrackMenuOrigin origin) {
  return origin == TrackMenuOrigin::KeyframeStrip || origin == TrackMenuOrigin::ClipBar ||
         origin == TrackMenuOrigin::MainClipBar;
}

}  // namespace

bool OffersRotationParameters(const TrackMenuFacts& facts) {
  return facts.targetCount == 1 && facts.singleOwnerKind == TrackType::XZ1Clip && OnBar(facts.origin);
}

bool OffersPathFollowParameters(const TrackMenuFacts& facts) {
  return facts.targetCount == 1 && facts.singleOwnerKind == TrackType::GD1Clip && OnBar(facts.origin);
}

// A follower gets Unlink whatever the count, because linked is tested before it. An unlinked track
// with a count of 3 gets UnlinkAll, and with a count of 1 gets None.
TrackLinkEntry LinkEntryFor(bool single, bool ownerExists, bool keyframeDriven, bool linked, int linkedTrackCount) {
  if (!single || !ownerExists || !keyframeDriven) return TrackLinkEntry::None;
  if (linked) return TrackLinkEntry::Unlink;
  return linkedTrackCount > 1 ? TrackLinkEntry::UnlinkAll : TrackLinkEntry::None;
}

std::vector<MenuEntry> TrackMenuEntries(const TrackMenuFacts& facts) {
  std::vector<MenuEntry> out;
  const bool single = facts.targetCount == 1;
  out.push_back({kTrackMenuRename, "ui.common.rename", L"Rename", !single});
  if (OffersRotationParameters(facts))
    out.push_back({kTrackMenuRotationParameters, "ui.menu.animation_parameters", L"Animation parameters", false});
  if (OffersPathFollowParameters(facts))
    out.push_back({kTrackMenuPathFollowParameters, "ui.menu.animation_parameters", L"Animation parameters", false});
  if (facts.link == TrackLinkEntry::UnlinkAll) {
    // A default entry has id 0 and so is a separator. It is pushed inside the branch so that two
    // separators never meet when there is no link entry.
    out.push_back({});
    out.push_back({kTrackMenuUnlinkAll, "ui.menu.unlink_all", L"Unlink all", false});
  } else if (facts.link == TrackLinkEntry::Unlink) {
    out.push_back({});
    out.push_back({kTrackMenuUnlink, "ui.menu.unlink", L"Unlink", false});
  }
  out.push_back({});
  const bool noOwners = !facts.anyOwnerTrack;
  out.push_back({kTrackMenuShow, "ui.menu.show_track", L"Show track", noOwners});
  out.push_back({kTrackMenuHide, "ui.menu.hide_track", L"Hide track", noOwners});
  out.push_back({kTrackMenuShowOnly, "ui.menu.show_only_track", L"Show only", noOwners});
  out.push_back({});
  out.push_back({kTrackMenuDelete, "ui.menu.delete_track", L"Delete track", false});
  return out;
}

std::vector<MoreMenuItem> MoreMenuItems(const MoreMenuFacts& f) {
  std::vector<MoreMenuItem> out;
  if (f.overflow[0]) {
    out.push_back({kMoreMenuStartFrame, !f.startFieldEnabled});
    out.push_back({kMoreMenuEndFrame, !f.endFieldEnabled});
  }
  if (f.overflow[1]) out.push_back({kMoreMenuExperimental, !f.experimentalEnabled});
  if (f.overflow[2]) {
    // The settings menu's items: its announcements item needs no button.
    for (unsigned id : {kMoreMenuAnnouncements, kMoreMenuAdvancedAnimation, kMoreMenuTools, kMoreMenuCheckUpdate})
      out.push_back({id, false});
    if (f.anyLanguageInstalled) out.push_back({kMoreMenuLanguage, false});
  }
  // The settings group above already lists this id, so it is added here only when that group did
  // not overflow. With flags 2 and 3 both set, the item appears once and is not greyed.
  if (f.overflow[3] && !f.overflow[2]) out.push_back({kMoreMenuAnnouncements, !f.announcementsEnabled});
  if (f.overflow[4]) out.push_back({kMoreMenuExport, !f.exportEnabled});
  return out;
}

int EndFramePromptLowerLimit(int startFrame) {
  // A start frame from a field never reaches INT_MAX; keep the sum in range anyway.
  const int next = startFrame < INT_MAX ? startFrame + 1 : INT_MAX;
  // A start of 0 gives 2 and a start of 10 gives 11.
  return std::max(2, next);
}

int NextThemeMode(int themeMode) { return themeMode == 1 ? 0 : 1; }

}  // namespace timeline
