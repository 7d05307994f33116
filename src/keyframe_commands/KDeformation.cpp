/*
 * Compares an object's present shape with the one its track holds and writes the shape as a key of
 * offsets from the track's rest snapshot. IsObjectDeformed evaluates the track at the recording
 * time and gives snapshot, offsets and pose to the precise test for the geometry kind;
 * DetectDeformation steps in where that test cannot be made. RecordDeformationKey forms the
 * offsets the tests later read back, so both sides must agree on index, on space and on
 * homogeneous coordinates. Offsets live in the snapshot's space and are added before the pose is
 * applied. The track owns snapshot and keys; nothing else is kept between calls.
 */
#include "keyframe_commands/KDeformation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DeformationResult.h"
#include "common/Localization.h"
#include "common/TransformMath.h"
#include "keyframe_commands/KRecordContext.h"

namespace vorlane::commands {

namespace {

// Serves twice: as the smallest absolute w that Dehomogenize divides by, and as the tolerance
// within which a rest transform counts as the identity.
constexpr double kZero = 2.3283064365386963e-10;  // 2^-32
// Applies to the homogeneous w alone, apart from the distance tolerance used for positions.
constexpr double kWeightTolerance = 1e-9;
constexpr double kDetectThreshold = 0.001;
// A curve point whose offset is no longer than this, and whose weight is unchanged, is left out of
// the key. CvDelta uses the same limit for weights.
constexpr double kStoredDeltaThreshold = 1e-6;
// Decides only the "moved" counts in the printed messages. A curve point displaced by 0.0005 is
// stored in the key but not counted as moved.
constexpr double kMovedThreshold = 0.001;

void PrintTr(const wchar_t* key, const wchar_t* text) { RhinoApp().Print(L"%ls", Tr(key, text).Array()); }

const ON_Mesh* ObjectMesh(const CRhinoObject* object) {
  const auto* meshObject = dynamic_cast<const CRhinoMeshObject*>(object);
  return meshObject ? meshObject->Mesh() : nullptr;
}
// Null when the object's surface is not itself a NURBS surface, since nothing is converted here.
// Recording then returns false, and the deformation test finds nothing to compare.
const ON_NurbsSurface* ObjectNurbsSurface(const CRhinoObject* object) {
  const auto* surfaceObject = dynamic_cast<const CRhinoSurfaceObject*>(object);
  return surfaceObject ? dynamic_cast<const ON_NurbsSurface*>(surfaceObject->Surface()) : nullptr;
}

// Offsets are stored by control point index, so they mean something only between curves of the
// same layout. The knots are compared by count, not by value.
bool SameCurveStructure(const ON_NurbsCurve& a, const ON_NurbsCurve& b) {
  return a.IsValid() && b.IsValid() && a.CVCount() == b.CVCount() && a.Order() == b.Order() &&
         a.KnotCount() == b.KnotCount() && a.Dimension() == b.Dimension() && a.IsRational() == b.IsRational();
}

// Tests one control point against its expected place: snapshot plus offset, then the pose. The
// offset is added in homogeneous coordinates, as CvDelta formed it. A null delta means the point
// is expected at its snapshot position, which is how curve points left out of a key are read. The
// last argument is the tolerance already squared.
bool HomogeneousMatch(const ON_Xform& X, ON_4dPoint snapshot, const DeformationComponent* delta,
                      const ON_4dPoint& current, double tol2) {
  if (delta) {
    snapshot.x += delta->delta.x;
    snapshot.y += delta->delta.y;
    snapshot.z += delta->delta.z;
    if (delta->hasWeightDelta) snapshot.w += delta->weightDelta;
  }
  const ON_4dPoint h = TransformHomogeneous(X, snapshot);
  const ON_3dPoint p = Dehomogenize(h), q = Dehomogenize(current);
  if ((p - q).LengthSquared() > tol2) return false;
  // Two points can share a location and still differ in weight, which bends the curve or surface
  // differently, so the weight needs its own test after the distance.
  return std::fabs(h.w - current.w) <= kWeightTolerance;
}

// Component i of a curve or (i, j) of a surface between two control points.
DeformationComponent CvDelta(int kind, int i, int j, const ON_4dPoint& snapshot, const ON_4dPoint& current) {
  DeformationComponent c;
  c.kind = kind;
  c.indexI = i;
  c.indexJ = j;
  // These are differences of homogeneous coordinates, not of locations. A point at x = 2 whose
  // weight goes from 1 to 2 in place changes from (2,0,0,1) to (4,0,0,2), so the offset is 2 in x
  // with a weight offset of 1. HomogeneousMatch adds both and divides back to x = 2.
  c.delta = ON_3dVector(current.x - snapshot.x, current.y - snapshot.y, current.z - snapshot.z);
  c.weightDelta = current.w - snapshot.w;
  c.hasWeightDelta = std::fabs(c.weightDelta) > kStoredDeltaThreshold;
  // Keeps the value in step with the flag, so a reader that skips the flag finds no leftover
  // weight noise.
  if (!c.hasWeightDelta) c.weightDelta = 0.0;
  return c;
}

// The vertex offsets the track holds at time when time lies at or after its
// last deformation key and that key carries offsets: the track evaluates to
// that key's offsets there, so they are read in place instead of copied (a
// recording keys forward in time, and a mesh's offsets are megabytes).
const std::vector<ON_3dVector>* HeldVertexOffsets(const TrackContext& context, const AnimationTrack& track,
                                                  double time) {
  // Key times are in the track's own time, so the requested time is remapped before being compared
  // with them.
  const double remapped = track.RemapTime(context, time);
  const auto& keys = track.Keyframes();
  // Walks back from the end and lets the first deformation key it meets decide. This relies on the
  // keys being stored in rising time order.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const AnimationKeyframe& k = *it;
    const bool deformation = k.hasVertexOffsets || k.hasChannelValues || k.hasComponentDeltas || k.HasAnySnapshot();
    // Keys without any shape data and keys with a non-finite time say nothing about the held shape
    // and are passed over.
    if (!deformation || !std::isfinite(k.time)) continue;
    // With deformation keys at 1 and 2, a remapped time of 2.5 returns the offsets of the key at
    // 2. A time of 1.5 returns null, and the caller evaluates the track instead. The pointer leads
    // into the track's own key, so it must not be used after the keys change.
    if (k.time <= remapped && k.hasVertexOffsets) return &k.vertexOffsets;
    return nullptr;
  }
  return nullptr;
}

}  // namespace

// ---- homogeneous helpers ----

ON_4dPoint TransformHomogeneous(const ON_Xform& X, const ON_4dPoint& p) {
  // Multiplies all four rows and leaves w undivided, so a control point's weight survives the
  // transform and can be compared or stored afterwards.
  ON_4dPoint out;
  for (int r = 0; r < 4; ++r) out[r] = X[r][0] * p.x + X[r][1] * p.y + X[r][2] * p.z + X[r][3] * p.w;
  return out;
}

// Turns homogeneous coordinates into a location: (4,0,0,2) becomes (2,0,0). With w practically
// zero there is no finite location, so x, y and z are returned undivided rather than blown up by
// the division.
ON_3dPoint Dehomogenize(const ON_4dPoint& p) {
  if (std::fabs(p.w) <= kZero) return ON_3dPoint(p.x, p.y, p.z);
  return ON_3dPoint(p.x / p.w, p.y / p.w, p.z / p.w);
}

// Puts i in the upper and j in the lower 32 bits, giving each index pair its own map key: (1, 2)
// becomes 4294967298. The casts through unsigned 32-bit values stop a negative j from spreading
// its sign bits over i.
std::int64_t PackCvIndex(int i, int j) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) |
                                   static_cast<std::uint32_t>(j));
}

const ON_SubD* ObjectSubD(const CRhinoObject* object) {
  return object ? dynamic_cast<const ON_SubD*>(object->Geometry()) : nullptr;
}

// ---- precise tests ----

bool MeshMatchesTransformed(const ON_Mesh& snapshot, const ON_Mesh& current, const std::vector<ON_3dVector>& offsets,
                            const ON_Xform& X, double tol, int* mismatches) {
  // Set to 0 first and to 1 at the first vertex out of place, so it is a flag and not a count. A
  // false return with 0 means the meshes could not be compared at all, as with an invalid pose, an
  // empty mesh or unequal vertex counts.
  if (mismatches) *mismatches = 0;
  const int count = snapshot.VertexCount();
  if (!X.IsValid() || count <= 0 || count != current.VertexCount()) return false;
  // Offsets are used only as a full set, one per vertex. Any other size, such as the empty list of
  // a track without offsets, makes the test compare with the plain snapshot.
  const bool useOffsets = offsets.size() == static_cast<size_t>(count);
  const double tol2 = tol * tol;
  const ON_3dPoint* s = snapshot.m_V.data();
  const ON_3dPoint* c = current.m_V.data();
  for (int i = 0; i < count; ++i) {
    ON_3dPoint p = s[i];
    // The offset comes before the pose because it was recorded in the snapshot's space. Added
    // afterwards, it would point the wrong way on a rotated object.
    if (useOffsets) p += offsets[static_cast<size_t>(i)];
    const ON_3dPoint q = X * p;
    if ((q - c[i]).LengthSquared() > tol2) {
      if (mismatches) *mismatches = 1;
      return false;
    }
  }
  return true;
}

bool CurveMatchesTransformed(const ON_NurbsCurve& snapshot, const ON_NurbsCurve& current,
                             const std::vector<DeformationComponent>& deltas, const ON_Xform& X, double tol,
                             int* mismatches) {
  if (mismatches) *mismatches = 0;
  const int count = snapshot.CVCount();
  if (!X.IsValid() || count <= 0 || count != current.CVCount()) return false;
  // Curve keys omit unmoved points, so the offsets are looked up by index rather than read in step
  // with the control points. The map points into the caller's list and lives only for this call;
  // if an index occurs twice, the later entry wins.
  std::unordered_map<int, const DeformationComponent*> index;
  for (const DeformationComponent& d : deltas)
    if (d.kind == DeformationComponentKind::CurveCV && d.indexI >= 0) index[d.indexI] = &d;
  const double tol2 = tol * tol;
  for (int i = 0; i < count; ++i) {
    ON_4dPoint a, b;
    // A control point that cannot be read ends the test as not comparable, leaving the mismatch
    // flag at 0.
    if (!snapshot.GetCV(i, a) || !current.GetCV(i, b)) return false;
    const auto it = index.find(i);
    if (!HomogeneousMatch(X, a, it == index.end() ? nullptr : it->second, b, tol2)) {
      if (mismatches) *mismatches = 1;
      return false;
    }
  }
  return true;
}

bool SurfaceMatchesTransformed(const ON_NurbsSurface& snapshot, const ON_NurbsSurface& current,
                               const std::vector<DeformationComponent>& deltas, const ON_Xform& X, double tol,
                               int* mismatches) {
  if (mismatches) *mismatches = 0;
  const int n0 = snapshot.CVCount(0), n1 = snapshot.CVCount(1);
  if (!X.IsValid() || n0 <= 0 || n1 <= 0 || n0 != current.CVCount(0) || n1 != current.CVCount(1)) return false;
  // Keyed by the packed (i, j) pair. Only surface offsets with a negative part and two
  // non-negative indices are taken in; other entries are ignored rather than treated as errors.
  std::unordered_map<std::int64_t, const DeformationComponent*> index;
  for (const DeformationComponent& d : deltas)
    if (d.kind == DeformationComponentKind::SurfaceCV && d.part < 0 && d.indexI >= 0 && d.indexJ >= 0)
      index[PackCvIndex(d.indexI, d.indexJ)] = &d;
  const double tol2 = tol * tol;
  for (int i = 0; i < n0; ++i)
    for (int j = 0; j < n1; ++j) {
      ON_4dPoint a, b;
      if (!snapshot.GetCV(i, j, a) || !current.GetCV(i, j, b)) return false;
      const auto it = index.find(PackCvIndex(i, j));
      if (!HomogeneousMatch(X, a, it == index.end() ? nullptr : it->second, b, tol2)) {
        if (mismatches) *mismatches = 1;
        return false;
      }
    }
  return true;
}

bool SubDMatchesTransformed(const ON_SubD& snapshot, const ON_SubD& current,
                            const std::vector<DeformationComponent>& deltas, const ON_Xform& X, double tol,
                            int* mismatches) {
  if (mismatches) *mismatches = 0;
  if (!X.IsValid() || !snapshot.IsValid() || !current.IsValid()) return false;
  // SubD offsets are keyed by vertex id, not by position in a list. Ids start at 1, so an entry
  // with index 0 is not accepted.
  std::unordered_map<int, const DeformationComponent*> index;
  for (const DeformationComponent& d : deltas)
    if (d.kind == DeformationComponentKind::SubDVertex && d.indexI > 0) index[d.indexI] = &d;
  const double tol2 = tol * tol;
  // Goes through the current vertices by id and needs the same id in the snapshot. A vertex the
  // snapshot lacks makes the two incomparable, which returns false with the mismatch flag still at
  // 0.
  for (const unsigned int id : current.VertexIds()) {
    ON_3dPoint p, q;
    if (!snapshot.GetVertexPoint(id, p)) return false;
    current.GetVertexPoint(id, q);
    const auto it = index.find(static_cast<int>(id));
    if (it != index.end()) p += it->second->delta;
    // SubD vertices carry no weight, so the ordinary point transform is enough here, without the
    // homogeneous test used for control points.
    if (((X * p) - q).LengthSquared() > tol2) {
      if (mismatches) *mismatches = 1;
      return false;
    }
  }
  return true;
}

// ---- fallback test ----

bool DetectDeformation(const CRhinoObject* object, const AnimationTrack* track) {
  // Compares the object with the snapshot directly, without pose or recorded offsets. A rigid move
  // of more than the threshold therefore counts as deformation too, which is why IsObjectDeformed
  // turns to this only when its precise test is not possible.
  if (!object || !track) return false;
  if (const auto* meshObject = dynamic_cast<const CRhinoMeshObject*>(object)) {
    const ON_Mesh* mesh = meshObject->Mesh();
    const ON_Mesh* snapshot = track->GetMeshSnapshot();
    // No snapshot or another vertex count gives false without a message, unlike the "none
    // detected" result below, which follows a full comparison.
    if (!mesh || !snapshot || mesh->VertexCount() != snapshot->VertexCount()) return false;
    int moved = 0;
    for (int i = 0; i < mesh->VertexCount(); ++i) {
      // The stored mesh keeps single-precision coordinates; compared in double.
      const ON_3dPoint a((float)snapshot->m_V[i].x, (float)snapshot->m_V[i].y, (float)snapshot->m_V[i].z);
      // Both sides are rounded to float, so a live vertex held in double precision does not look
      // moved merely because its stored copy was rounded.
      const ON_3dPoint b((float)mesh->m_V[i].x, (float)mesh->m_V[i].y, (float)mesh->m_V[i].z);
      if (a.DistanceTo(b) > kDetectThreshold) ++moved;
    }
    if (moved > 0) {
      RhinoApp().Print(
          L"%ls", TrFormat(L"dbg.k.deform.mesh_detected", L"   🔍 Mesh deformation detected: %d/%d vertices moved\n",
                           moved, mesh->VertexCount())
                      .Array());
      return true;
    }
    PrintTr(L"dbg.k.deform.mesh_none",
            L"   🔍 No mesh deformation detected: all vertices are at their original positions\n");
    return false;
  }
  if (const auto* curveObject = dynamic_cast<const CRhinoCurveObject*>(object)) {
    // Only a curve that is itself NURBS is compared here; for other curve types the cast gives
    // null and the result is false.
    const auto* curve = dynamic_cast<const ON_NurbsCurve*>(curveObject->Curve());
    const ON_NurbsCurve* snapshot = track->GetCurveSnapshot();
    if (!curve || !snapshot || curve->CVCount() != snapshot->CVCount()) return false;
    int moved = 0;
    for (int i = 0; i < curve->CVCount(); ++i) {
      // Reading a control point into a 3D point divides by its weight, so this compares locations.
      // A weight changed with the location kept is not counted.
      ON_3dPoint a, b;
      if (snapshot->GetCV(i, a) && curve->GetCV(i, b) && a.DistanceTo(b) > kDetectThreshold) ++moved;
    }
    if (moved > 0) {
      RhinoApp().Print(
          L"%ls", TrFormat(L"dbg.k.deform.curve_detected",
                           L"   🔍 Curve deformation detected: %d/%d control points moved\n", moved, curve->CVCount())
                      .Array());
      return true;
    }
    PrintTr(L"dbg.k.deform.curve_none",
            L"   🔍 No curve deformation detected: all CVs are at their original positions\n");
    return false;
  }
  if (dynamic_cast<const CRhinoSurfaceObject*>(object)) {
    const ON_NurbsSurface* surface = ObjectNurbsSurface(object);
    const ON_NurbsSurface* snapshot = track->GetSurfaceSnapshot();
    // Both directions must agree, not just the total: a 4 by 6 net and a 6 by 4 net have 24 points
    // each, but their indices name different points.
    if (!surface || !snapshot || surface->CVCount(0) != snapshot->CVCount(0) ||
        surface->CVCount(1) != snapshot->CVCount(1))
      return false;
    int moved = 0;
    for (int i = 0; i < surface->CVCount(0); ++i)
      for (int j = 0; j < surface->CVCount(1); ++j) {
        ON_3dPoint a, b;
        if (snapshot->GetCV(i, j, a) && surface->GetCV(i, j, b) && a.DistanceTo(b) > kDetectThreshold) ++moved;
      }
    if (moved > 0) {
      RhinoApp().Print(L"%ls", TrFormat(L"dbg.k.deform.surface_detected",
                                        L"   🔍 Surface deformation detected: %d/%d control points moved\n", moved,
                                        surface->CVCount(0) * surface->CVCount(1))
                                   .Array());
      return true;
    }
    PrintTr(L"dbg.k.deform.surface_none",
            L"   🔍 No surface deformation detected: all CVs are at their original positions\n");
    return false;
  }
  if (const ON_SubD* subd = ObjectSubD(object)) {
    const ON_SubD* snapshot = track->GetSubDSnapshot();
    if (!snapshot || !subd->IsValid()) return false;
    // For a SubD a changed vertex count is itself reported as deformation, whereas meshes, curves
    // and surfaces with a changed count return false above.
    if (subd->VertexCount() != snapshot->VertexCount()) {
      RhinoApp().Print(L"%ls", TrFormat(L"dbg.k.deform.subd_vertex_count_changed",
                                        L"   🔍 SubD deformation detected: vertex count changed (%d vs %d)\n",
                                        subd->VertexCount(), snapshot->VertexCount())
                                   .Array());
      return true;
    }
    const std::vector<unsigned int> ids = subd->VertexIds();
    // Caps the work at the first 100 ids. With 250 vertices, 100 are compared, and a result of
    // false speaks only for those.
    const int sampled = static_cast<int>(std::min<size_t>(100, ids.size()));
    int moved = 0;
    for (int k = 0; k < sampled; ++k) {
      ON_3dPoint a, b;
      if (snapshot->GetVertexPoint(ids[(size_t)k], a) && subd->GetVertexPoint(ids[(size_t)k], b) &&
          a.DistanceTo(b) > kDetectThreshold)
        ++moved;
    }
    if (moved == 0) {
      PrintTr(L"dbg.k.deform.subd_sample_none", L"   🔍 No SubD deformation detected in sampled vertices\n");
      return false;
    }
    RhinoApp().Print(L"%ls", TrFormat(L"dbg.k.deform.subd_sample_detected",
                                      L"   🔍 SubD deformation detected: %d/%d sampled vertices moved\n", moved, sampled)
                                 .Array());
    return true;
  }
  return false;
}

bool IsObjectDeformed(const KRecordContext& ctx, const CRhinoObject* object, AnimationTrack& track, const ON_Xform& X,
                      bool xValid) {
  if (!object) return false;
  // The document tolerance can widen the test but not narrow it below 0.001: a tolerance of 0.0001
  // gives 0.001, while 0.01 stays 0.01.
  const double tol = std::max(0.001, ctx.positionTolerance);
  const TrackContext context = TrackEvaluationContext(ctx);
  DeformationResult deformation;
  bool deformed = false;
  if (const auto* meshObject = dynamic_cast<const CRhinoMeshObject*>(object)) {
    const ON_Mesh* mesh = meshObject->Mesh();
    const ON_Mesh* snapshot = track.GetMeshSnapshot();
    if (mesh && snapshot && mesh->VertexCount() == snapshot->VertexCount()) {
      // Offsets held by the last key are read in place. Only when there are none to borrow is the
      // track evaluated into the local result, which must then outlive the comparison below.
      const std::vector<ON_3dVector>* expected = HeldVertexOffsets(context, track, ctx.time);
      if (!expected) {
        track.EvaluateDeformation(context, ctx.time, deformation);
        expected = &deformation.vertexOffsets;
      }
      // The question is whether the mesh differs from what the track already gives at this time,
      // not whether it differs from rest. A mesh still showing its keyed offsets under pose X is
      // not deformed anew. Without a valid pose nothing can be confirmed, and the mesh counts as
      // deformed.
      deformed = !(xValid && MeshMatchesTransformed(*snapshot, *mesh, *expected, X, tol, nullptr));
    } else {
      deformed = DetectDeformation(object, &track);
    }
  } else if (const auto* curveObject = dynamic_cast<const CRhinoCurveObject*>(object)) {
    ON_NurbsCurve nurbs;
    const ON_NurbsCurve* snapshot = track.GetCurveSnapshot();
    // The NURBS form lets lines, arcs and other curve types be tested as well. An invalid pose or
    // a changed point count leads to the fallback, unlike the mesh branch, where an invalid pose
    // alone already means deformed.
    if (xValid && GetCurveObjectNurbsForm(curveObject, nurbs) && snapshot && snapshot->CVCount() == nurbs.CVCount()) {
      track.EvaluateDeformation(context, ctx.time, deformation);
      deformed = !CurveMatchesTransformed(*snapshot, nurbs, deformation.componentDeltas, X, tol, nullptr);
    } else {
      deformed = DetectDeformation(object, &track);
    }
  } else if (dynamic_cast<const CRhinoSurfaceObject*>(object)) {
    const ON_NurbsSurface* current = ObjectNurbsSurface(object);
    const ON_NurbsSurface* snapshot = track.GetSurfaceSnapshot();
    if (xValid && current && snapshot && current->CVCount(0) == snapshot->CVCount(0) &&
        current->CVCount(1) == snapshot->CVCount(1)) {
      track.EvaluateDeformation(context, ctx.time, deformation);
      deformed = !SurfaceMatchesTransformed(*snapshot, *current, deformation.componentDeltas, X, tol, nullptr);
    } else {
      deformed = DetectDeformation(object, &track);
    }
  } else if (const ON_SubD* current = ObjectSubD(object)) {
    const ON_SubD* snapshot = track.GetSubDSnapshot();
    if (xValid && snapshot && snapshot->IsValid() && current->IsValid()) {
      track.EvaluateDeformation(context, ctx.time, deformation);
      deformed = !SubDMatchesTransformed(*snapshot, *current, deformation.componentDeltas, X, tol, nullptr);
    } else {
      deformed = DetectDeformation(object, &track);
    }
  } else {
    // The fallback knows no further geometry kinds and returns false for these, so the control
    // point check below settles the result.
    deformed = DetectDeformation(object, &track);
  }
  // A track that animates control points counts as deformed even when the geometry matches
  // exactly.
  if (!deformed && track.UsesControlPointAnimation()) deformed = true;
  return deformed;
}

// ---- deformation keys ----

bool RecordDeformationKey(const KRecordContext& ctx, const CRhinoObject* object, AnimationTrack& track, double time,
                          bool deformationOnly, const ON_Xform* restFromWorld) {
  // Returns true only when a key was added to the track. With deformationOnly set, a missing
  // snapshot is taken from the object as it stands and the messages are suppressed. Otherwise
  // meshes, surfaces and SubDs must already have one, while a curve without one gets it in either
  // mode.
  if (!object) return false;
  // A usable rest transform takes mesh, curve, surface and SubD points back into the snapshot's
  // space before the subtraction, so that the object's pose does not end up in the offsets. A
  // null, invalid or practically identical transform leaves the points as they are.
  const bool carry = restFromWorld && restFromWorld->IsValid() && !restFromWorld->IsIdentity(kZero);
  const ON_Xform back = carry ? *restFromWorld : ON_Xform::IdentityTransformation;
  const bool talk = !deformationOnly;
  // Built apart from the track and added only once complete, so an early return leaves no
  // half-filled key behind.
  AnimationKeyframe key(time, KeyframeType::Custom, ON_3dPoint::Origin);
  key.SetInterpolation(InterpolationType::Linear);

  // A morph control: each grip's cage point against the stored cage.
  if (const CRhinoMorphControl* control = CRhinoMorphControl::Cast(object)) {
    // Cage and grip map must already be in the track; unlike the other kinds, neither is created
    // here.
    const ON_NurbsCage* base = track.GetCageSnapshot();
    const auto& gripMap = track.GetCageGripMap();
    if (!control->Control() || !base || gripMap.empty()) return false;
    const ON_NurbsCage& now = control->Control()->m_nurbs_cage;
    std::vector<DeformationComponent> deltas;
    deltas.reserve(gripMap.size());
    for (const auto& [grip, at] : gripMap) {
      ON_3dPoint from, to;
      // One unreadable cage point abandons the whole key, while the curve, surface and SubD loops
      // below skip just the point concerned.
      if (!base->GetCV(at.i, at.j, at.k, from) || !now.GetCV(at.i, at.j, at.k, to)) return false;
      DeformationComponent c;
      c.kind = DeformationComponentKind::Grip;
      c.indexI = grip;
      c.delta = to - from;
      deltas.push_back(c);
    }
    // Sorting by grip index makes the stored order independent of the order in which the map is
    // walked.
    std::sort(deltas.begin(), deltas.end(),
              [](const DeformationComponent& a, const DeformationComponent& b) { return a.indexI < b.indexI; });
    key.SetComponentDeltas(deltas);
    track.AddKeyframe(std::move(key));
    return true;
  }

  if (const ON_Mesh* mesh = ObjectMesh(object)) {
    if (talk) PrintTr(L"dbg.k.geom_type.mesh", L"   📦 Geometry type: Mesh\n");
    if (deformationOnly && !track.GetMeshSnapshot()) track.SetMeshSnapshot(*mesh);
    const ON_Mesh* snapshot = track.GetMeshSnapshot();
    if (!snapshot || snapshot->VertexCount() != mesh->VertexCount() || mesh->VertexCount() <= 0) return false;
    const size_t count = static_cast<size_t>(mesh->VertexCount());
    // Unmoved vertices get their zero offset too, because MeshMatchesTransformed accepts offsets
    // only when there is one for each vertex.
    key.vertexOffsets.resize(count);
    const ON_3dPoint* s = snapshot->m_V.data();
    const ON_3dPoint* c = mesh->m_V.data();
    // Example along x: snapshot 1, current vertex 13 and a rest transform of -10 give an offset of
    // (13 - 10) - 1 = 2. Applying the pose of +10 to 1 + 2 leads back to 13.
    if (carry)
      for (size_t i = 0; i < count; ++i) key.vertexOffsets[i] = (back * c[i]) - s[i];
    else
      for (size_t i = 0; i < count; ++i) key.vertexOffsets[i] = c[i] - s[i];
    key.hasVertexOffsets = true;
    // The key is moved into the track here, so the message below takes its number from the local
    // count and not from the key.
    track.AddKeyframe(std::move(key));
    if (talk) {
      PrintTr(L"dbg.k.mesh_deform_saved", L"   ✅ Mesh deformation saved.\n");
      RhinoApp().Print(L"%ls", TrFormat(L"dbg.k.mesh_offsets_recorded", L"   📊 Recorded %d vertex offset(s) (t=%.3f)\n",
                                        static_cast<int>(count), time)
                                   .Array());
    }
    return true;
  }

  if (const auto* curveObject = dynamic_cast<const CRhinoCurveObject*>(object)) {
    if (talk) PrintTr(L"dbg.k.geom_type.curve", L"   📦 Geometry type: Curve\n");
    ON_NurbsCurve current;
    // Deformation-only recording accepts any curve that has a NURBS form. The other mode requires
    // the object's curve to be NURBS already and otherwise records nothing.
    if (deformationOnly) {
      if (!GetCurveObjectNurbsForm(curveObject, current)) return false;
    } else {
      const auto* nurbs = dynamic_cast<const ON_NurbsCurve*>(curveObject->Curve());
      if (!nurbs) return false;
      current = *nurbs;
    }
    if (!track.GetCurveSnapshot()) track.SetCurveSnapshot(current);
    const ON_NurbsCurve* snapshot = track.GetCurveSnapshot();
    if (!snapshot) return false;
    // Refuses the key when points were added or removed or the order changed, since an index would
    // then name a different control point than in the snapshot.
    if (!SameCurveStructure(current, *snapshot)) {
      if (talk)
        RhinoApp().Print(
            L"%ls",
            TrFormat(
                L"warn.k.curve_structure_changed_skipped",
                L"   ⚠️ Curve structure changed; skipped CV offset keyframe (CV=%d/%d, order=%d/%d, knots=%d/%d)\n",
                current.CVCount(), snapshot->CVCount(), current.Order(), snapshot->Order(), current.KnotCount(),
                snapshot->KnotCount())
                .Array());
      return false;
    }
    std::vector<DeformationComponent> components;
    int moved = 0;
    for (int i = 0; i < current.CVCount(); ++i) {
      ON_4dPoint a, b;
      if (!snapshot->GetCV(i, a) || !current.GetCV(i, b)) continue;
      // The homogeneous form is carried back so that the weight stays with the point and CvDelta
      // can still compare it.
      if (carry) b = TransformHomogeneous(back, b);
      const DeformationComponent c = CvDelta(DeformationComponentKind::CurveCV, i, -1, a, b);
      // Keeps the key sparse: a point left out is later read as standing at its snapshot position.
      // A change of weight alone is enough to store a point.
      if (c.delta.Length() > kStoredDeltaThreshold || c.hasWeightDelta) components.push_back(c);
      if (c.delta.Length() > kMovedThreshold || c.hasWeightDelta) ++moved;
    }
    // A curve with no changed point still gets its key, only without component offsets.
    if (!components.empty()) key.SetComponentDeltas(components);
    track.AddKeyframe(std::move(key));
    if (talk) {
      PrintTr(L"dbg.k.curve_deform_saved", L"   ✅ Curve deformation saved.\n");
      RhinoApp().Print(L"%ls", TrFormat(L"dbg.k.curve_cv_offsets_recorded",
                                        L"   📊 Recorded %d CV offset(s) (moved=%d, total=%d, t=%.3f)\n",
                                        static_cast<int>(components.size()), moved, current.CVCount(), time)
                                   .Array());
    }
    return true;
  }

  if (dynamic_cast<const CRhinoSurfaceObject*>(object)) {
    if (talk) PrintTr(L"dbg.k.geom_type.surface", L"   📦 Geometry type: Surface\n");
    const ON_NurbsSurface* current = ObjectNurbsSurface(object);
    if (!current) return false;
    // A snapshot taken here equals the current surface, so without a rest transform the offsets of
    // this first key are all zero.
    if (deformationOnly && !track.GetSurfaceSnapshot()) track.SetSurfaceSnapshot(*current);
    const ON_NurbsSurface* snapshot = track.GetSurfaceSnapshot();
    if (!snapshot || snapshot->CVCount(0) != current->CVCount(0) || snapshot->CVCount(1) != current->CVCount(1))
      return false;
    std::vector<DeformationComponent> components;
    int moved = 0;
    for (int i = 0; i < current->CVCount(0); ++i)
      for (int j = 0; j < current->CVCount(1); ++j) {
        ON_4dPoint a, b;
        if (!snapshot->GetCV(i, j, a) || !current->GetCV(i, j, b)) continue;
        if (carry) b = TransformHomogeneous(back, b);
        const DeformationComponent c = CvDelta(DeformationComponentKind::SurfaceCV, i, j, a, b);
        // Unlike the curve branch, this stores each readable control point, including those with a
        // zero offset. Only the moved count is filtered.
        components.push_back(c);
        if (c.delta.Length() > kMovedThreshold || c.hasWeightDelta) ++moved;
      }
    if (talk)
      RhinoApp().Print(
          L"%ls", TrFormat(L"dbg.k.surface_cv_offsets_computed", L"   📊 Computed %d CV offset(s) (total CVs: %d)\n",
                           moved, current->CVCount(0) * current->CVCount(1))
                      .Array());
    if (!components.empty()) key.SetComponentDeltas(components);
    // The key also receives a copy of the whole surface as it stands. This has to happen before
    // the key is moved into the track on the next line.
    key.SetSurfaceSnapshot(*current);
    track.AddKeyframe(std::move(key));
    if (talk) {
      PrintTr(L"dbg.k.surface_deform_saved", L"   ✅ Surface deformation saved.\n");
      RhinoApp().Print(L"%ls", TrFormat(L"dbg.k.surface_offsets_and_snapshot_recorded",
                                        L"   📊 Recorded %d CV offset(s) + full snapshot (t=%.3f)\n", moved, time)
                                   .Array());
    }
    return true;
  }

  if (const ON_SubD* current = ObjectSubD(object)) {
    if (talk) PrintTr(L"dbg.k.geom_type.subd", L"   📦 Geometry type: SubD\n");
    if (!current->IsValid()) return false;
    if (deformationOnly && !track.GetSubDSnapshot()) track.SetSubDSnapshot(*current);
    const ON_SubD* snapshot = track.GetSubDSnapshot();
    if (!snapshot) return false;
    // Offsets cannot describe added or removed vertices, so a changed count ends the recording,
    // although DetectDeformation reports the same change as a deformation.
    if (snapshot->VertexCount() != current->VertexCount()) {
      if (talk) {
        RhinoApp().Print(L"%ls",
                         TrFormat(L"warn.k.subd_vertex_count_changed",
                                  L"   ⚠️  SubD vertex count changed (%d vs %d); cannot record deformation.\n",
                                  current->VertexCount(), snapshot->VertexCount())
                             .Array());
        PrintTr(L"info.k.subd_requires_consistent_vertex_count",
                L"   ℹ️  SubD deformation requires a consistent vertex count.\n");
      }
      return false;
    }
    std::vector<DeformationComponent> components;
    int moved = 0;
    for (const unsigned int id : current->VertexIds()) {
      ON_3dPoint a, b;
      // Equal counts do not guarantee equal ids. A vertex whose id the snapshot does not know has
      // no rest position and is skipped.
      if (!snapshot->GetVertexPoint(id, a) || !current->GetVertexPoint(id, b)) continue;
      if (carry) b = back * b;
      DeformationComponent c;
      c.kind = DeformationComponentKind::SubDVertex;
      // The vertex id itself is stored, which is what SubDMatchesTransformed looks up, so the
      // offsets do not depend on the order of the id list.
      c.indexI = static_cast<int>(id);
      c.delta = b - a;
      components.push_back(c);
      if (c.delta.Length() > kMovedThreshold) ++moved;
    }
    if (talk)
      RhinoApp().Print(
          L"%ls", TrFormat(L"dbg.k.subd_vertex_offsets_computed",
                           L"   📊 Computed %d vertex offset(s) (total vertices: %d)\n", moved, current->VertexCount())
                      .Array());
    if (!components.empty()) key.SetComponentDeltas(components);
    // As with surfaces, the full shape is stored beside the offsets and must be set before the key
    // is moved away.
    key.SetSubDSnapshot(*current);
    track.AddKeyframe(std::move(key));
    if (talk) {
      PrintTr(L"dbg.k.subd_deform_saved", L"   ✅ SubD deformation saved.\n");
      RhinoApp().Print(L"%ls", TrFormat(L"dbg.k.subd_offsets_and_snapshot_recorded",
                                        L"   📊 Recorded %d vertex offset(s) + full snapshot (t=%.3f)\n", moved, time)
                                   .Array());
    }
    return true;
  }

  // Other kinds are keyed through their grips; the platform's objects have none.
  if (talk) {
    // Nothing is recorded from here on; the messages only tell the user why, depending on whether
    // the track animates control points.
    if (track.UsesControlPointAnimation()) {
      PrintTr(L"info.k.no_active_grips_skipped",
              L"   No active control points (grips) detected; skipped deformation recording.\n");
    } else {
      PrintTr(L"info.k.deform_not_implemented",
              L"   ℹ️  Deformation recording for this geometry type is not implemented yet.\n");
      PrintTr(L"info.k.deform_supported_types", L"   ℹ️  Currently supported: Mesh, Curve, Surface, SubD\n");
    }
  }
  return false;
}

}  // namespace vorlane::commands
