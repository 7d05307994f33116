// Panel layout: toolbar, header, rows area, bottom strip.
#include "timeline/AnimationTimelineDialog.h"

void CAnimationTimelineDialog::LayoutControls() {}
