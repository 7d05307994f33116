#pragma once
// What one RefreshTrackList reads of the manager several times, read once:
// the listed tracks (the manager's clips without audio, in display order),
// each listed track's owner track by id, and the item texts of the list and
// the combo. It lives on the refresh's stack while the refresh runs and
// nothing the refresh calls adds, removes or renames clips or tracks, so the
// answers hold until it ends. A refresh inside a refresh gets its own.
#include <vector>

#include "animation/AnimationManager.h"
#include "on_string.h"
#include "timeline/TimelineIdHash.h"

struct TimelineRefreshCache {
  // The rows are rebuilt first and the strips reloaded once the view range
  // follows the animation, so the rebuild leaves the strips to the refresh.
  bool stripsReloadedLater = false;
  // m_managerKeyTimes was read for this refresh (the rebuild's layout sizes
  // the time scroll bar by it before the strips are reloaded).
  bool managerKeyTimesRead = false;
  bool listed = false;
  std::vector<AnimationClip> tracks;
  timeline::IdMap<AnimationTrack*> ownerOf;  // listed track id -> owner track (null for none)
  // m_displayNames holds the names of `tracks`.
  bool namesBuilt = false;
  // The item text of each listed track, by its index; empty until built.
  std::vector<ON_wString> itemTexts;
};

// Installs a fresh cache in the dialog's slot for its lifetime and puts the
// previous one back afterwards.
class TimelineRefreshScope {
 public:
  explicit TimelineRefreshScope(TimelineRefreshCache*& slot) : m_slot(slot), m_previous(slot) { m_slot = &m_cache; }
  ~TimelineRefreshScope() { m_slot = m_previous; }
  TimelineRefreshScope(const TimelineRefreshScope&) = delete;
  TimelineRefreshScope& operator=(const TimelineRefreshScope&) = delete;
  TimelineRefreshCache& Cache() { return m_cache; }

 private:
  TimelineRefreshCache m_cache;
  TimelineRefreshCache*& m_slot;
  TimelineRefreshCache* m_previous;
};
