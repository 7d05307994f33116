#pragma once
// K's deformation test and deformation keys: whether an object's shape
// differs from what its track would show under the new transform key, and
// the Custom key that records its shape as offsets from the track's baseline.
#include <cstdint>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "rhinoSdk.h"

class AnimationTrack;

namespace vorlane::commands {

struct KRecordContext;

// (x, y, z, w) through the 4x4 matrix.
ON_4dPoint TransformHomogeneous(const ON_Xform& X, const ON_4dPoint& p);
// (x/w, y/w, z/w), or (x, y, z) when |w| <= 2^-32.
ON_3dPoint Dehomogenize(const ON_4dPoint& p);
// i in the high 32 bits, j (as unsigned) in the low 32 bits.
std::int64_t PackCvIndex(int i, int j);

// Snapshot (+ offsets when their count matches) carried by X equals the
// current shape within tol; `mismatches` gets 0 or 1 (every test stops at the first).
bool MeshMatchesTransformed(const ON_Mesh& snapshot, const ON_Mesh& current, const std::vector<ON_3dVector>& offsets,
                            const ON_Xform& X, double tol, int* mismatches);
bool CurveMatchesTransformed(const ON_NurbsCurve& snapshot, const ON_NurbsCurve& current,
                             const std::vector<DeformationComponent>& deltas, const ON_Xform& X, double tol,
                             int* mismatches);
bool SurfaceMatchesTransformed(const ON_NurbsSurface& snapshot, const ON_NurbsSurface& current,
                               const std::vector<DeformationComponent>& deltas, const ON_Xform& X, double tol,
                               int* mismatches);
bool SubDMatchesTransformed(const ON_SubD& snapshot, const ON_SubD& current,
                            const std::vector<DeformationComponent>& deltas, const ON_Xform& X, double tol,
                            int* mismatches);

// The fallback test against the stored snapshot, reporting what it found.
bool DetectDeformation(const CRhinoObject* object, const AnimationTrack* track);

// The decision after a transform key: deformed when the shape differs from
// the baseline plus the track's deformation at the time, carried by X.
bool IsObjectDeformed(const KRecordContext& ctx, const CRhinoObject* object, AnimationTrack& track, const ON_Xform& X,
                      bool xValid);

// The Custom key of the object's geometry kind at time. The transform path
// (deformationOnly false) prints what it records and needs existing
// snapshots for meshes, surfaces and SubDs; the deformation-only path makes
// a missing snapshot first. Offsets and deltas are taken in the track's rest
// space: the current shape is first carried back by restFromWorld (the
// inverse of the new key's transform; null for none), the space in which the
// deformation test adds them to the baseline. True when AddKeyframe took a key.
bool RecordDeformationKey(const KRecordContext& ctx, const CRhinoObject* object, AnimationTrack& track, double time,
                          bool deformationOnly, const ON_Xform* restFromWorld = nullptr);

// The object's geometry as a mesh, NURBS curve, NURBS surface, single-face
// Brep surface or SubD (null when it is none of these).
const ON_SubD* ObjectSubD(const CRhinoObject* object);

}  // namespace vorlane::commands
