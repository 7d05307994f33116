/*
 * Applies constraints, then mechanisms, and constraints again when the mechanisms return true.
 */
#include "animation/ConstraintService.h"
#include "animation/MechanismService.h"

void ApplyConstraintEngines(CRhinoDoc& doc, double time) {
  Constraints().Apply(doc, time);
  if (Mechanisms().Apply(doc, time)) Constraints().Apply(doc, time);
}
