#include "animation/AnimationWatchers.h"

void CAnimationTransformWatcher::Notify(const CParameters&) {}

void CAnimationAfterTransformWatcher::Notify(const CParameters&) {}

void CAnimationIdleWatcher::Notify(const CParameter&) {
  // Nothing may escape into the host's idle processing.
  try {
    if (m_idleStep) m_idleStep();
  } catch (...) {
  }
}
