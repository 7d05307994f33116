/*
 * Searches a range of control ids as a ring, starting at a counter the caller keeps between calls.
 */
#include "timeline/RowControlIds.h"

namespace timeline {

int AllocateRowControlId(const RowIdRange& range, int& counter, int currentId, const std::function<bool(int)>& inUse) {
  if (currentId >= range.first && currentId <= range.last) return currentId;
  if (counter < range.first || counter > range.last) counter = range.first;
  const int count = range.last - range.first + 1;
  int candidate = counter;
  for (int i = 0; i < count; ++i) {
    // With kStripIds and a counter of 60999, 60999 is tried first and 60000 next.
    const int next = candidate == range.last ? range.first : candidate + 1;
    // An empty inUse counts every id as free.
    if (!inUse || !inUse(candidate)) {
      counter = next;
      return candidate;
    }
    candidate = next;
  }
  return 0;
}

}  // namespace timeline
