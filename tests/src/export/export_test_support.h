#pragma once
// Small shapes and values shared by the export phases' tests.
#include <limits>

#include "animation/AnimationTrack.h"
#include "export/ExportCandidates.h"
#include "on_mesh.h"
#include "rh_doc.h"

namespace export_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// A unit quad split into two triangles over four vertices.
inline ON_Mesh UnitQuad() {
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(1, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(1, 1, 0));
  mesh.SetVertex(3, ON_3dPoint(0, 1, 0));
  mesh.SetTriangle(0, 0, 1, 2);
  mesh.SetTriangle(1, 0, 2, 3);
  return mesh;
}

// The collection's record of a live object and its track (Keyframe kind
// without one).
inline ExportCandidate CandidateFor(CRhinoDoc& doc, const ON_UUID& id, AnimationTrack* track, bool animated = true) {
  ExportCandidate c;
  c.object = doc.LookupObject(id);
  c.track = track;
  c.kind = track ? track->GetKind() : TrackType::Keyframe;
  c.animated = animated;
  return c;
}

}  // namespace export_test
