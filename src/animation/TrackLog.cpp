/*
 * Prints formatted track messages through RhinoApp: TrackLog drops its message unless the shared
 * switch, off at start, has been turned on, while TrackPrint ignores the switch.
 */
#include "animation/TrackLog.h"

#include <cstdarg>

#include "rh_app.h"

namespace {
bool trackLogOn = false;
}  // namespace

void SetTrackLogEnabled(bool on) { trackLogOn = on; }

bool TrackLogEnabled() { return trackLogOn; }

void TrackLog(const wchar_t* format, ...) {
  if (!TrackLogEnabled()) return;
  va_list args;
  va_start(args, format);
  RhinoApp().PrintV(format, args);
  va_end(args);
}

void TrackPrint(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  RhinoApp().PrintV(format, args);
  va_end(args);
}
