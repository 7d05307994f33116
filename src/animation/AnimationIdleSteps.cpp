#include "animation/AnimationIdleSteps.h"

void AutoSelectMorphGrips() {}
void RefreshMorphCaptivesAfterTransform() {}
void XYZCopy() {}
void ConstraintPivot() {}
void RefreshConstraintsAfterEdit() {}
void UpdateRigidPushLive() {}
