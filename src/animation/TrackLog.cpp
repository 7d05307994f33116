#include "animation/TrackLog.h"

#include <cstdarg>

#include "animation/AnimationManager.h"
#include "rh_app.h"

bool TrackLogEnabled() {
  const AnimationManager* manager = GetTrackAnimationManager();
  return manager && manager->IsVerbose();
}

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
