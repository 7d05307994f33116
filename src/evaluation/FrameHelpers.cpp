/*
 * Reads the base-point frame (point, plane, extents) stored with an object, evaluates the
 * transform an object has at a given time, and moves document objects so that their stored frame
 * stays in step. A frame may come from the batch cache, the object's attributes or its user data,
 * and the returned source tells which one answered. The move reads the frame before and after the
 * document transform, compares the two, and from that decides which frame to write back. The
 * evaluating functions change nothing in the document.
 */
#include "evaluation/FrameHelpers.h"

#include "common/TransformMath.h"

#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DeformationResult.h"
#include "animation/IdleQueues.h"
#include "evaluation/ControllerRoad.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

bool HasValidPlane(const XYZFrame& f) { return f.hasFrame && f.frame.IsValid(); }
bool HasValidExtents(const XYZFrame& f) { return f.hasExtents && f.extents.IsValid(); }
bool HasValidPoint(const XYZFrame& f) { return f.hasPoint && f.point.IsValid(); }

// Takes only the axes of the given plane: the origin is put back on the frame's own point, so that
// point and plane cannot disagree. The equation has to be recomputed because the origin is
// assigned directly.
void PlaneAt(XYZFrame& f, const ON_Plane& plane) {
  f.hasFrame = true;
  f.frame = plane;
  f.frame.origin = f.point;
  f.frame.UpdateEquation();
}
}  // namespace

// A quarter of the document's tolerance, but at least 1e-6: a tolerance of 0.01 gives 0.0025, and
// zero or a negative one gives 1e-6.
double FrameDistanceTolerance(const CRhinoDoc& doc) {
  return std::fmax(1e-6, 0.25 * std::fmax(0.0, doc.AbsoluteTolerance()));
}

bool IsInstanceOrExtrusion(const CRhinoObject* object) {
  if (!object) return false;
  const unsigned int type = static_cast<unsigned int>(object->ObjectType());
  return type == 4096u || type == 0x40000000u;
}

// The first source that answers supplies the whole frame; nothing is merged, so plane or extents
// may be missing even when another source has them.
int ReadObjectXYZFrameSource(const CRhinoObject* object, XYZFrame& frame) {
  if (!object) return kFrameNone;
  if (BasePointInterop::IsBatchCacheActive() && BasePointInterop::GetFrame(object, frame)) return kFrameBatch;
  if (BasePointInterop::GetFrameFromAttributes(object, frame)) return kFrameAttributes;
  if (BasePointInterop::GetFrameFromUserData(object, frame)) return kFrameUserData;
  return kFrameNone;
}

// A miss in the preferred source falls through to the usual order, so the returned source can
// differ from the one asked for.
int ReadObjectXYZFramePreferring(const CRhinoObject* object, int preferredSource, XYZFrame& frame) {
  if (object && preferredSource == kFrameUserData && BasePointInterop::GetFrameFromUserData(object, frame))
    return kFrameUserData;
  if (object && preferredSource == kFrameAttributes && BasePointInterop::GetFrameFromAttributes(object, frame))
    return kFrameAttributes;
  return ReadObjectXYZFrameSource(object, frame);
}

// Unlike ReadObjectXYZFrameSource, this fills an invalid or missing plane or extents of an
// attribute frame from user data. The point stays that of the attributes, and the result still
// reads kFrameAttributes when parts were borrowed. A batch frame is returned as it is.
int ReadObjectXYZFrameOrFallback(const CRhinoObject* object, XYZFrame& frame) {
  if (!object) return kFrameNone;
  if (BasePointInterop::IsBatchCacheActive() && BasePointInterop::GetFrame(object, frame)) return kFrameBatch;
  XYZFrame a;
  if (BasePointInterop::GetFrameFromAttributes(object, a)) {
    frame = a;
    if (!HasValidPlane(frame) || !HasValidExtents(frame)) {
      XYZFrame u;
      if (BasePointInterop::GetFrameFromUserData(object, u)) {
        if (!HasValidPlane(frame) && HasValidPlane(u)) PlaneAt(frame, u.frame);
        if (!HasValidExtents(frame) && HasValidExtents(u)) {
          frame.hasExtents = true;
          frame.extents = u.extents;
        }
      }
    }
    return kFrameAttributes;
  }
  if (BasePointInterop::GetFrameFromUserData(object, frame)) return kFrameUserData;
  return kFrameNone;
}

// Fills gaps only: a valid plane or extents already in the frame wins over the other's, and the
// point is never touched.
void CompleteXYZFrame(XYZFrame& frame, const XYZFrame& other) {
  if (!HasValidPlane(frame) && HasValidPlane(other)) PlaneAt(frame, other.frame);
  if (HasValidExtents(frame)) return;
  if (HasValidExtents(other)) {
    frame.hasExtents = true;
    frame.extents = other.extents;
  }
}

// A part present on one side only, or present but invalid, counts as divergence; a part absent on
// both sides counts as equal. Plane origins are not compared, only the x and y axes. With a
// distance tolerance of 0.0025, points 0.002 apart agree and points 0.003 apart diverge.
bool XYZFramesDiverge(const XYZFrame& a, const XYZFrame& b, double distanceTolerance, double axisTolerance) {
  const double d = std::fmax(1e-7, std::fmax(0.0, distanceTolerance));
  const double s = std::fmax(1e-7, std::fmax(0.0, axisTolerance));
  const auto beyond = [](const ON_3dVector& v, double tol) {
    return !v.IsValid() || !(v.LengthSquared() <= tol * tol);
  };
  if (a.hasPoint != b.hasPoint) return true;
  if (a.hasPoint) {
    if (!a.point.IsValid() || !b.point.IsValid()) return true;
    if (beyond(a.point - b.point, d)) return true;
  }
  if (a.hasFrame != b.hasFrame) return true;
  if (a.hasFrame) {
    if (!a.frame.IsValid() || !b.frame.IsValid()) return true;
    if (beyond(a.frame.xaxis - b.frame.xaxis, s) || beyond(a.frame.yaxis - b.frame.yaxis, s)) return true;
  }
  if (a.hasExtents != b.hasExtents) return true;
  if (!a.hasExtents) return false;
  if (!a.extents.IsValid() || !b.extents.IsValid()) return true;
  return beyond(a.extents - b.extents, d);
}

// Passing the address selects the overload that takes a pointer, so this does not call itself.
bool IsProxyObject(CRhinoDoc& doc, const CRhinoObject& object) { return ::IsProxyObject(doc, &object); }

// Falls back to the source's id whenever no live proxy stands in, so the caller needs no check of
// its own for a missing or deleted proxy.
ON_UUID EffectiveProxyTarget(const AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId) {
  if (!manager.IsProxyCacheActive() || !manager.ShouldUseProxyFor(doc, sourceId)) return sourceId;
  const ON_UUID proxyId = manager.GetProxyForSource(sourceId);
  const CRhinoObject* proxy = ON_UuidIsNil(proxyId) ? nullptr : doc.LookupObject(proxyId);
  // A proxy the user hid while it stands in still takes its source's pose:
  // hidden or shown, it stands at the time as the switch and the tracks put it.
  return proxy && !proxy->IsDeleted() ? proxyId : sourceId;
}

bool HasActiveOwnTrack(const AnimationManager& manager, const ON_UUID& objectId) {
  const auto it = manager.Registry().Tracks().find(objectId);
  if (it == manager.Registry().Tracks().end()) return false;
  for (const auto& [kind, track] : it->second)
    if (track && track->IsEnabled() && !track->IsHistoryDriven() && !track->UsesRotationClipsOnly()) return true;
  return false;
}

namespace {
// The box centre of the object's GD2 mesh snapshot as it stands at rest and
// as the path bends it at t, placed by the keys over the bend when the
// object is shown through its proxy. False when no path deformation shapes
// the object.
bool BentShapeCentres(const AnimationManager& manager, const CRhinoDoc& doc, const ON_UUID& objectId, double t,
                      bool throughProxy, ON_3dPoint& rest, ON_3dPoint& bent) {
  const AnimationManager::KindMap* tracks = manager.Registry().ObjectTracks(objectId);
  const AnimationTrack* primary = tracks ? manager.SelectPrimaryTrack(*tracks) : nullptr;
  if (!primary || !primary->IsEnabled() || primary->IsHistoryDriven()) return false;
  const bool alone = primary->GetKind() == TrackType::GD2Clip;
  // When the primary track is not the path clip itself, a path beneath it counts only if the
  // object is seen through its proxy.
  const AnimationTrack* path =
      alone ? primary : (throughProxy ? PathDeformationUnderKeys(manager, objectId, *primary) : nullptr);
  const ON_Mesh* snapshot = path && path->HasMeshSnapshot() ? path->GetMeshSnapshot() : nullptr;
  if (!snapshot || snapshot->VertexCount() <= 0) return false;
  DeformationResult bend;
  path->EvaluateDeformation(manager.EvaluationContext(&doc), t, bend);
  // Offsets are matched to vertices by index, so they are used only when the counts agree.
  // Otherwise the bent box stays the rest box, and a lone path clip then yields no displacement.
  const bool bends = bend.vertexOffsets.size() == static_cast<size_t>(snapshot->VertexCount());
  const ON_BoundingBox restBox = snapshot->BoundingBox();
  ON_BoundingBox bentBox = restBox;
  if (bends) {
    bentBox = ON_BoundingBox();
    for (int i = 0; i < snapshot->VertexCount(); ++i)
      bentBox.Set(ON_3dPoint(snapshot->m_V[i]) + bend.vertexOffsets[static_cast<size_t>(i)], true);
  }
  if (!restBox.IsValid() || !bentBox.IsValid()) return false;
  rest = restBox.Center();
  bent = alone ? bentBox.Center() : EvaluateObjectTransform(manager, objectId, t) * bentBox.Center();
  return rest.IsValid() && bent.IsValid();
}
}  // namespace

// A picked proxy is evaluated by its source's tracks. For a bent shape the answer is a pure
// translation between box centres: rest (0,0,0) and bent (5,0,2) give a move by (5,0,2), without
// any rotation from the bend.
ON_Xform EvaluatePickedObjectTransform(const AnimationManager& manager, const CRhinoDoc& doc,
                                       const CRhinoObject& picked, double t) {
  const ON_UUID id = ResolveProxySourceId(picked);
  ON_3dPoint rest, bent;
  if (BentShapeCentres(manager, doc, id, t, ON_UuidCompare(id, picked.Id()) != 0, rest, bent))
    return ON_Xform::TranslationTransformation(bent - rest);
  return EvaluateObjectTransform(manager, id, t);
}

ON_Xform EvaluateObjectTransform(const AnimationManager& manager, const ON_UUID& objectId, double t) {
  const AnimationManager::KindMap* tracks = manager.Registry().ObjectTracks(objectId);
  if (!tracks) return ON_Xform::IdentityTransformation;
  // The track the pass plays, and what the pass composes onto it: a bake
  // driven by this object follows what the user sees.
  const AnimationTrack* track = PlayedTrackOf(manager, objectId);
  if (!track) return ON_Xform::IdentityTransformation;
  return PlayedTrackTransform(manager, *tracks, *track, t);
}

namespace {

// The frame reads of one version of an object, each made at most once: the
// move compares the frame before and after, and the source it came from,
// and parsing the stored text again gives the same frame.
class ObjectFrameReads {
 public:
  // Keeps a bare pointer, so reads must be made while that version of the object still exists; the
  // move creates a second reader for the object it finds afterwards.
  ObjectFrameReads(const CRhinoObject* object, bool batch) : m_object(object), m_batch(batch) {}
  bool Attributes(XYZFrame& frame) { return Read(m_attributes, frame, BasePointInterop::GetFrameFromAttributes); }
  bool UserData(XYZFrame& frame) { return Read(m_userData, frame, BasePointInterop::GetFrameFromUserData); }
  // What ReadObjectXYZFrameSource and ReadObjectXYZFramePreferring give.
  int Source(XYZFrame& frame) {
    // With the batch cache active the slots are bypassed, and each call goes through the full
    // source order again.
    if (m_batch) return ReadObjectXYZFrameSource(m_object, frame);
    if (Attributes(frame)) return kFrameAttributes;
    if (UserData(frame)) return kFrameUserData;
    return kFrameNone;
  }
  int Preferring(int preferredSource, XYZFrame& frame) {
    if (m_batch) return ReadObjectXYZFramePreferring(m_object, preferredSource, frame);
    if (preferredSource == kFrameUserData && UserData(frame)) return kFrameUserData;
    if (preferredSource == kFrameAttributes && Attributes(frame)) return kFrameAttributes;
    return Source(frame);
  }

 private:
  struct Slot {
    bool read = false, found = false;
    XYZFrame frame;
  };
  bool Read(Slot& slot, XYZFrame& frame, bool (*reader)(const CRhinoObject*, XYZFrame&)) {
    if (!slot.read) {
      slot.found = reader(m_object, slot.frame);
      slot.read = true;
    }
    // A miss is remembered too, and leaves the caller's frame unchanged.
    if (slot.found) frame = slot.frame;
    return slot.found;
  }

  const CRhinoObject* m_object;
  bool m_batch;
  Slot m_attributes, m_userData;
};

}  // namespace

// An invalid or near-identity transform counts as done and returns true without touching the
// document. False means a nil id, no live object, or a refused transform.
bool TransformDocumentObject(CRhinoDoc& doc, const ON_UUID& objectId, const ON_Xform& xform) {
  if (ON_UuidIsNil(objectId)) return false;
  if (!xform.IsValid() || xform.IsIdentity(kIdentityXformTolerance)) return true;
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return false;
  const bool instOrExt = IsInstanceOrExtrusion(object);
  const bool batch = BasePointInterop::IsBatchCacheActive();
  const bool useUserData = !instOrExt && !batch;
  XYZFrame a0, u0, f0;
  // These reads must come before the transform, which may replace the object and its stored frame.
  ObjectFrameReads before(object, batch);
  const bool haveA0 = !batch && before.Attributes(a0);
  const bool haveU0 = useUserData && before.UserData(u0) && HasValidPoint(u0);
  const int s0 = before.Source(f0);

  const BasePointInterop::AttributesKeptScope keptAttributes(batch ? nullptr : object);
  // The pose follows the time whatever the object's mode: the user cannot
  // pick a hidden or locked object, but the animation still plays it.
  if (!doc.TransformObject(CRhinoObjRef(objectId), xform, true, true, false)) return false;
  // The earlier pointer may no longer be valid after the transform, hence the new lookup. If the
  // object is gone by now the result is still true, since the move itself succeeded.
  object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return true;
  keptAttributes.Carry(object);

  const double distTol = FrameDistanceTolerance(doc);
  XYZFrame a1, u1, f1;
  ObjectFrameReads after(object, batch);
  const bool haveA1 = !batch && after.Attributes(a1);
  const bool haveU1 = useUserData && after.UserData(u1) && HasValidPoint(u1);
  // Asks the same source as before the move first, so that the comparison sets like against like
  // rather than two stores that may differ.
  const int s1 = s0 != kFrameNone ? after.Preferring(s0, f1) : after.Source(f1);
  const bool hadBefore = s0 != kFrameNone && f0.hasPoint;
  const bool hasAfter = s1 != kFrameNone && f1.hasPoint;

  // User data that changed has travelled with the geometry, so it is taken as the new frame, and
  // any plane or extents it lacks come from the attributes, preferably those read after the move.
  if (useUserData && haveU0 && haveU1 && XYZFramesDiverge(u0, u1, distTol, 1e-6)) {
    XYZFrame p = u1;
    if (haveA1)
      CompleteXYZFrame(p, a1);
    else if (haveA0)
      CompleteXYZFrame(p, a0);
    BasePointInterop::WriteFrameAttributes(doc, objectId, p);
  } else if (hadBefore && hasAfter && XYZFramesDiverge(f0, f1, distTol, 1e-6)) {
    // The frame already changed along with the object; applying the transform here as well would
    // move it twice.
    BasePointInterop::WriteFrameAttributes(doc, objectId, f1);
  } else if (hadBefore) {
    // The stored frame stood still or vanished, so the transform is applied to the frame from
    // before the move. For a shift by (10,0,0), a point still at (1,2,3) is written as (11,2,3).
    // Starting from the old frame also keeps moves below the tolerance exact, whether or not the
    // store followed them.
    XYZFrame moved = f0;
    if (BasePointInterop::TransformFrame(xform, moved)) BasePointInterop::WriteFrame(doc, objectId, moved);
  } else if (hasAfter) {
    // No usable point existed before the move, so the frame found afterwards is stored as it is.
    BasePointInterop::WriteFrameAttributes(doc, objectId, f1);
  }
  return true;
}
