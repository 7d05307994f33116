#pragma once
// The deferred work of the event watchers that the plug-in's idle step runs,
// in this order. The watchers queue nothing yet, so each step finds its queue
// empty and returns.
void AutoSelectMorphGrips();
void RefreshMorphCaptivesAfterTransform();
void XYZCopy();
void ConstraintPivot();
void RefreshConstraintsAfterEdit();
void UpdateRigidPushLive();
