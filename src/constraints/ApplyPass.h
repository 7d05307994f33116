#pragma once
// The Apply pass: poses every constrained object of a document for a time.
// It collects the input poses and the drivers, builds a fresh dataflow
// graph (one pose parameter per involved object, the records' pose nodes in
// a fixed stage order, one delta per driven object), evaluates it, moves
// each driven object by its delta (the commit) and runs the post-passes,
// which end by storing the pose cache that lets the next call skip an
// unchanged world without building a graph.
#include "constraints/ApplyInputs.h"
#include "on_string.h"
#include "on_uuid.h"

class CRhinoDoc;

namespace KinematicConstraints {

// Nothing happens without records, while suspended, or when nothing moved
// since the last complete pass. Failures print one "[TMNConstraints]" line.
void Apply(CRhinoDoc& doc, double t);

// The graph part of a pass, which touches no document: builds the graph
// for the inputs, evaluates it at t and gives each driven object's delta
// (from its input pose to its solved pose). False on a cycle or a failed
// evaluation, with the line to print in failure; pose nodes may update
// their records' last angle or slide.
bool SolveDeltas(KinematicConstraintState& state, const ApplyInputs& inputs, double t, SortedPoseMap& deltas,
                 ON_wString& failure);

// The document object that carries id's pose and moves in its place: the
// proxy playing for a source, else the object the manager's current pass
// posed for id, else id itself (nil for nil).
ON_UUID ResolveTargetId(CRhinoDoc& doc, const ON_UUID& id);
// The object's top group index; -1 for a missing or deleted object.
int TopGroupOf(CRhinoDoc& doc, const ON_UUID& id);

}  // namespace KinematicConstraints
