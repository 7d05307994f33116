/*
 * Holds one global function pointer that clip ids are forwarded to; setting null removes it again.
 */
#include "timeline/TimelineClipSelectionHook.h"

namespace {
TimelineClipSelectionRequest g_request = nullptr;
}  // namespace

void SetTimelineClipSelectionRequest(TimelineClipSelectionRequest request) { g_request = request; }

bool RequestTimelineClipSelection(const ON_UUID& clipId) {
  if (!g_request) return false;
  g_request(clipId);
  return true;
}
