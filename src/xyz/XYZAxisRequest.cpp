/*
 * Keeps one validated axis request in file-level state from its post until a single take empties
 * it.
 */
#include "xyz/XYZAxisRequest.h"

#include "xyz/XYZFrameStore.h"

namespace {
XYZAxisRequest g_slot;
bool g_pending = false;
}  // namespace

bool XYZAxisRequest::IsValid() const {
  // A NaN length fails this comparison, so it is refused.
  return ON_UuidIsNotNil(objectId) && axisIndex >= 0 && axisIndex <= 2 && axisLine.IsValid() &&
         referenceLength > kXYZZeroLength;
}

bool PostXYZAxisRequest(const XYZAxisRequest& request) {
  if (!request.IsValid()) return false;
  g_slot = request;
  g_pending = true;
  return true;
}

bool TakeXYZAxisRequest(XYZAxisRequest& request) {
  if (!g_pending) return false;
  request = g_slot;
  // The default's nil id makes the emptied slot invalid.
  g_slot = XYZAxisRequest();
  g_pending = false;
  return true;
}
