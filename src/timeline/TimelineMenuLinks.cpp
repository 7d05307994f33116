/*
 * Keeps one shared set of callbacks, replaced whole; a reference from the getter sees later
 * replacements.
 */
#include "timeline/TimelineMenuLinks.h"

namespace {
TimelineMenuLinks& Links() {
  static TimelineMenuLinks links;
  return links;
}
}  // namespace

void SetTimelineMenuLinks(TimelineMenuLinks links) { Links() = std::move(links); }
const TimelineMenuLinks& GetTimelineMenuLinks() { return Links(); }
