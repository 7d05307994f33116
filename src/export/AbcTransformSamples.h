#pragma once
// How a baked sample becomes a transform node's matrix: the sample's world
// transform, an object's motion relative to its group node, and the
// conversion to Alembic's row-vector matrices.
#include <vector>

#include <Imath/ImathMatrix.h>

#include "export/AbcSampleRecords.h"

// Two transforms are one within this, entry by entry.
inline constexpr double kAbcTransformTolerance = 1e-6;

// Translation(worldPosition) x (transform when hasTransform, else the identity).
ON_Xform SampleWorldTransform(const AbcSampleMesh& sample);
bool XformsNearlyEqual(const ON_Xform& a, const ON_Xform& b, double tolerance);
// The upper-left 3x3 is the identity and the bottom row 0, 0, 0, 1, within
// the tolerance; the translation is not looked at.
bool IsPureTranslation(const ON_Xform& m, double tolerance);
// ON_Xform acts on column vectors, Alembic's matrices on row vectors: the transpose.
Imath::M44d ToImathMatrix(const ON_Xform& xform);

// The samples a group node received: per sample its time, world transform
// and inverse (the identity for a transform that cannot be inverted).
struct GroupNodeSamples {
  std::vector<double> times;
  std::vector<ON_Xform> worldXforms;
  std::vector<ON_Xform> inverseXforms;
};

// The inverse of the group node's sample nearest in time to t (the earlier
// one on a tie); the identity when the node has none.
ON_Xform NearestGroupInverse(const GroupNodeSamples& group, double t);

// One sample an object node is written at: its archive time and the index of
// the object's baked sample that stands there.
struct ObjectNodeFrame {
  double time = 0.0;
  int sample = 0;
};

// The times an object node is written at: the object's own samples and, when
// it hangs below a group node that moves (`movingGroup` not null), every time
// of that node's samples too, in time order (times within `tolerance` of one
// another are one). At a time of the group's alone the object stands where
// its nearest sample puts it (the earlier on a tie): a member that stands
// still, or is sampled more sparsely, is written where it stands at each of
// the node's samples instead of riding the node's motion in between.
std::vector<ObjectNodeFrame> ObjectNodeFrames(const AbcAnimatedObject& object, const GroupNodeSamples* movingGroup,
                                              double tolerance);
