#pragma once
// Rebinding: the present arrangement of the objects becomes the rest state
// of every constraint. Each record's bind data is recomputed from the
// objects' current poses (read without creating base points); ids, enabled
// flags, list positions and the user's settings stay. A record one of whose
// objects has no readable pose, or whose poses do not invert, keeps its old
// bind data.
#include "constraints/ConstraintRecords.h"
#include "on_string.h"

class CRhinoDoc;

namespace KinematicConstraints {

// False, nothing changed, with error naming why: no state, no records, or
// no readable pose among the objects the records name. On success the apply
// cache is invalidated and the document marked modified; nothing is applied.
bool Rebind(CRhinoDoc& doc, ON_wString& error);
// Recomputes every record of the state from the poses; always true.
bool RebindSolver(const CRhinoDoc& doc, KinematicConstraintState& state, const PoseMap& poses, ON_wString& error);

}  // namespace KinematicConstraints

// The signed angle of the pose's X axis (else Y) about axis, measured from
// ref, both taken off the axis; false when either has no direction there.
bool MeasureHingeAngle(const ON_Xform& pose, const ON_3dVector& ref, const ON_3dVector& axis, double& angle);
