/*
 * Keeps one set of shell callbacks, created empty on first use and replaced as a whole by each
 * install.
 */
#include "timeline/TimelineShellLinks.h"

namespace {
TimelineShellLinks& Links() {
  static TimelineShellLinks links;
  return links;
}
}  // namespace

void SetTimelineShellLinks(TimelineShellLinks links) { Links() = std::move(links); }
const TimelineShellLinks& GetTimelineShellLinks() { return Links(); }
