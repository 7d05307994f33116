// Texts, theme and painting of the panel.
#include "timeline/AnimationTimelineDialog.h"

void CAnimationTimelineDialog::UpdateUiTexts() {}
void CAnimationTimelineDialog::ApplyTheme() {}
