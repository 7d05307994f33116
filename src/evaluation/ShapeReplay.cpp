/*
 * Builds the shape an object shows at one time from its track's rest snapshots and the recorded
 * deltas, and puts it into the document. The replay copies a snapshot, adds the significant deltas
 * to the copy and hands it to Replace, which stores the object's rest geometry before the first
 * change and then swaps the geometry. Morph controls go through ReplaceMorphControlCage instead,
 * which binds the captives before the cage is swapped. A swap can leave an object pointer stale,
 * so the object is looked up again by id afterwards. The last function puts cages back to their
 * rest control.
 */
#include "evaluation/ShapeReplay.h"

#include <cmath>
#include <map>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/MorphBindings.h"
#include "animation/StandingRecord.h"
#include "common/TransformMath.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/HistoryUpdate.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZFrameStore.h"
#include "rhinoSdk.h"

namespace {

// Compared with a squared length, so it stands for a movement of 1e-9 units; the SubD stage uses
// it directly because weights play no part there.
constexpr double kSignificantDelta2 = 1e-18;
constexpr double kSignificantWeight = 1e-9;
constexpr double kUniformOffset = 0.001;

const CRhinoObject* LiveReplayObject(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* o = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  return o && !o->IsDeleted() ? o : nullptr;
}

// Adds a delta to a homogeneous control point as stored.
void AddDelta(ON_4dPoint& cv, const DeformationComponent& c) {
  // The coordinates are stored multiplied by the weight. A stored (4, 0, 0, 2) stands at x = 2; a
  // delta of 1 in x makes it (5, 0, 0, 2), which stands at x = 2.5, not 3.
  cv.x += c.delta.x;
  cv.y += c.delta.y;
  cv.z += c.delta.z;
  if (c.hasWeightDelta) cv.w += c.weightDelta;
}

// The first replacement of a shape keeps the rest geometry, so the reset can put it back.
void KeepRestGeometry(AnimationManager& manager, const CRhinoObject* object) {
  // An entry that exists is left alone: by then the object may show a replayed shape, and storing
  // that would make the reset return to a deformed object.
  if (!object || manager.Originals().Geometry().count(object->Id())) return;
  StoredGeometry rest;
  if (const ON_Mesh* mesh = ON_Mesh::Cast(object->Geometry())) {
    // As it is, not compacted: the reset must give back exactly this mesh.
    rest.kind = StoredGeometry::Mesh;
    rest.mesh = std::make_shared<ON_Mesh>(*mesh);
    if (rest.IsValid()) manager.Originals().Set(object->Id(), rest);
  } else if (CaptureObjectGeometry(*object, rest)) {
    manager.Originals().Set(object->Id(), rest);
  }
}

// The rest is stored first, while the document still holds the old shape. When the replacement is
// refused, out keeps the object the caller had; when it went through but the object cannot be
// found, out becomes null and the result is false.
bool Replace(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& id, std::unique_ptr<ON_Geometry> geometry,
             const CRhinoObject*& out) {
  KeepRestGeometry(manager, LiveReplayObject(doc, id));
  if (!ReplaceObjectGeometryOwned(&manager, doc, id, std::move(geometry))) return false;
  out = LiveReplayObject(doc, id);
  return out != nullptr;
}

}  // namespace

// Keeps rounding noise from counting as an edit. A delta of (2e-9, 0, 0) squares to 4e-18 and
// passes; (1e-10, 0, 0) squares to 1e-20 and needs a recorded weight delta to pass.
bool IsSignificantDelta(const DeformationComponent& c) {
  return c.delta.x * c.delta.x + c.delta.y * c.delta.y + c.delta.z * c.delta.z > kSignificantDelta2 ||
         (c.hasWeightDelta && std::fabs(c.weightDelta) > kSignificantWeight);
}

bool ReplaceObjectGeometryOwned(AnimationManager* manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                std::unique_ptr<ON_Geometry> geometry) {
  // The checks come before the release, so a refused geometry is still owned by the unique_ptr and
  // freed with it.
  if (!geometry || !LiveReplayObject(doc, objectId) || !geometry->IsValid()) return false;
  InternalTransformScope internal(manager);
  // Ownership moves from the pointer to the new object, which takes the attributes of the live one
  // so that name, layer and user strings survive the swap.
  CRhinoObject* replacement =
      CRhinoObject::CreateForGeometry(geometry.release(), LiveReplayObject(doc, objectId)->Attributes());
  return doc.ReplaceObject(CRhinoObjRef(objectId), replacement, true);
}

// The captives are listed from the old control, while the host's own link to them still exists.
// The return value is the object to go on with, also when nothing was swapped; replaced tells the
// two outcomes apart.
const CRhinoObject* ReplaceMorphControlCage(CRhinoDoc& doc, const ON_UUID& objectId, const ON_MorphControl& control,
                                            bool* replaced) {
  if (replaced) *replaced = false;
  const CRhinoObject* object = LiveReplayObject(doc, objectId);
  if (!CRhinoMorphControl::Cast(object)) return object;
  const bool gripsOn = object->GripsOn();
  std::vector<const CRhinoObject*> captives;
  RhinoGetCaptiveObjects(object, captives);
  std::vector<ON_UUID> named;
  for (const CRhinoObject* c : captives) {
    ON_wString text;
    // A string with text in it is kept, even when it names another control; a blank one counts as
    // unbound.
    if (c->Attributes().GetUserString(kMorphBindingKey, text)) {
      text.TrimLeftAndRight();
      if (!text.IsEmpty()) continue;
    }
    ON_3dmObjectAttributes a = c->Attributes();
    a.SetUserString(kMorphBindingKey, ON_UuidToString(objectId).Array());
    if (doc.ModifyObjectAttributes(CRhinoObjRef(c->Id()), a, true)) named.push_back(c->Id());
  }
  // A control that records its captives records these too (one without a
  // list binds every string naming it).
  if (const CRhinoObject* again = LiveReplayObject(doc, objectId); again && !named.empty()) {
    ON_3dmObjectAttributes a = again->Attributes();
    std::vector<ON_UUID> listed;
    if (ReadMorphCaptiveList(a, listed) && AddToMorphCaptiveList(a, named, listed))
      doc.ModifyObjectAttributes(CRhinoObjRef(objectId), a, true);
    object = LiveReplayObject(doc, objectId);
  }
  if (!control.IsValid()) return object;
  InternalTransformScope internal(GetTrackAnimationManager());
  if (!doc.ReplaceObject(CRhinoObjRef(objectId), control, true)) return object;
  const CRhinoObject* fresh = LiveReplayObject(doc, objectId);
  if (replaced) *replaced = fresh != nullptr;
  if (fresh && gripsOn) fresh->EnableGrips(true);
  return fresh ? fresh : object;
}

// A delta stage counts the deltas it could write and replaces only when the count is above zero;
// otherwise the next stage gets its turn. The control-point and vertex stages start from a copy of
// the snapshot, not from the document object, so replaying a time twice gives the same shape
// instead of adding the deltas twice.
ShapeReplayResult ReplayControlPointDeltas(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                           AnimationTrack& track, const CRhinoObject* object,
                                           const std::vector<ON_3dVector>& vertexOffsets,
                                           const std::vector<DeformationComponent>& components,
                                           const ON_NurbsSurface* surfaceSnapshot, const ON_Brep* brepSnapshot,
                                           const ON_SubD* subdSnapshot, bool verbose, bool livePreview) {
  ShapeReplayResult r;
  r.object = object;
  // Tracks of this kind count as handled whatever the stages below do, so their transform playback
  // is skipped even when nothing here applies.
  r.handled = track.GetKind() == TrackType::GD2Clip;
  const bool hasComponents = !components.empty();

  // Curve control points.
  if (hasComponents && track.HasCurveSnapshot() && track.GetCurveSnapshot()) {
    auto curve = std::make_unique<ON_NurbsCurve>(*track.GetCurveSnapshot());
    int count = 0;
    for (const DeformationComponent& c : components) {
      ON_4dPoint cv;
      if (c.kind != DeformationComponentKind::CurveCV || !IsSignificantDelta(c) || !curve->GetCV(c.indexI, cv))
        continue;
      AddDelta(cv, c);
      if (curve->SetCV(c.indexI, cv)) ++count;
    }
    if (count > 0) {
      curve->DestroyRuntimeCache(true);
      r.replaced = Replace(manager, doc, objectId, std::move(curve), r.object);
      if (r.replaced) RequestHistoryUpdateOrRun(doc, true);
      if (r.replaced && verbose) RhinoApp().Print(L"   Applied %d Curve CV deltas\n", count);
    }
  }

  // A single surface: the surface snapshot, or the only face of the B-rep snapshot.
  if (!r.replaced && hasComponents && (surfaceSnapshot || brepSnapshot)) {
    const ON_NurbsSurface* source = surfaceSnapshot;
    // A B-rep with one face is edited as a plain surface, so the deltas' face index is not looked
    // at here.
    if (!source && brepSnapshot && brepSnapshot->FaceCount() == 1) source = brepSnapshot->Face(0);
    if (source) {
      ON_NurbsSurface edited(*source);
      int count = 0;
      for (const DeformationComponent& c : components) {
        ON_4dPoint cv;
        if (c.kind != DeformationComponentKind::SurfaceCV || !IsSignificantDelta(c) ||
            !edited.GetCV(c.indexI, c.indexJ, cv))
          continue;
        AddDelta(cv, c);
        if (edited.SetCV(c.indexI, c.indexJ, cv)) ++count;
      }
      if (count > 0) {
        // A B-rep snapshot gives a one-face B-rep, even when the surface snapshot was the source,
        // so that a B-rep object does not turn into a bare surface.
        if (brepSnapshot) {
          auto brep = std::make_unique<ON_Brep>();
          brep->AddFace(edited);
          r.replaced = Replace(manager, doc, objectId, std::move(brep), r.object);
        } else {
          r.replaced = Replace(manager, doc, objectId, std::make_unique<ON_NurbsSurface>(std::move(edited)), r.object);
        }
      }
    }
  }

  // The faces of a multi-face B-rep (face index = surface index here).
  if (!r.replaced && hasComponents && brepSnapshot && brepSnapshot->FaceCount() > 1) {
    auto brep = std::make_unique<ON_Brep>(*brepSnapshot);
    int count = 0;
    for (const DeformationComponent& c : components) {
      if (c.part < 0 || (c.kind != 1 && c.kind != 2) || !IsSignificantDelta(c) || c.part >= brep->FaceCount()) continue;
      ON_NurbsSurface* face = brep->Face(c.part);
      ON_4dPoint cv;
      if (!face || !face->GetCV(c.indexI, c.indexJ, cv)) continue;
      AddDelta(cv, c);
      if (face->SetCV(c.indexI, c.indexJ, cv)) ++count;
    }
    if (count > 0) {
      r.replaced = Replace(manager, doc, objectId, std::move(brep), r.object);
      if (r.replaced) RequestHistoryUpdateOrRun(doc, true);
      if (r.replaced && verbose) RhinoApp().Print(L"   Applied %d Brep face CV deltas\n", count);
    }
  }

  // SubD vertices: the vector part only.
  if (!r.replaced && hasComponents && subdSnapshot) {
    auto subd = std::make_unique<ON_SubD>(*subdSnapshot);
    int count = 0;
    for (const DeformationComponent& c : components) {
      ON_3dPoint p;
      // Vertices are addressed by id, and SubD ids start at 1, so zero and below is no vertex. The
      // delta's length is tested by itself: a weight delta has nothing to act on here.
      if (c.kind != DeformationComponentKind::SubDVertex || c.delta * c.delta <= kSignificantDelta2 || c.indexI <= 0 ||
          !subd->GetVertexPoint((unsigned int)c.indexI, p))
        continue;
      if (subd->SetVertexPoint((unsigned int)c.indexI, p + c.delta)) ++count;
    }
    if (count > 0) {
      r.replaced = Replace(manager, doc, objectId, std::move(subd), r.object);
      if (r.replaced) RequestHistoryUpdateOrRun(doc, true);
      if (r.replaced && verbose) RhinoApp().Print(L"   Applied %d SubD vertex deltas\n", count);
    }
  }

  // Grips: the morph cage rebuilt from its snapshot, else the object's own grips.
  bool hasGripComponents = false;
  for (const DeformationComponent& c : components)
    hasGripComponents = hasGripComponents || c.kind == DeformationComponentKind::Grip;
  if (!r.replaced && hasGripComponents) {
    const ON_MorphControl* base = track.GetMorphControlSnapshot();
    const ON_NurbsCage* cage = track.GetCageSnapshot();
    const auto& map = track.GetCageGripMap();
    if (verbose)
      RhinoApp().Print(
          L"   [DEBUG] Controller replay: hasBaseControl=%d, hasBaseCage=%d, mappingCount=%d, deltaCount=%d\n",
          base ? 1 : 0, cage ? 1 : 0, (int)map.size(), (int)components.size());
    // The lattice route needs the control, its cage and the map from grip index to lattice place.
    // A track that recorded its grips' starting points goes to the grip route below, whose deltas
    // count from those points.
    if (base && cage && !map.empty() && !track.HasInitialGripSnapshot()) {
      ON_MorphControl control(*base);
      if (!control.m_nurbs_cage.IsValid()) control.m_nurbs_cage = *cage;
      int n = 0, missing = 0;
      for (const DeformationComponent& c : components) {
        if (c.kind != DeformationComponentKind::Grip) continue;
        const auto m = map.find(c.indexI);
        ON_3dPoint p;
        // The rest point is read from the snapshot, not from the copy being edited. Grip 5 mapped
        // to (1, 0, 1) with a rest point of (2, 0, 0) and a delta of (0, 0, 3) is written as (2,
        // 0, 3).
        if (m == map.end() || !cage->GetCV(m->second.i, m->second.j, m->second.k, p)) {
          if (verbose && missing++ < 3) RhinoApp().Print(L"   [GRIPS] Missing lattice mapping for grip %d\n", c.indexI);
          continue;
        }
        if (control.m_nurbs_cage.SetCV(m->second.i, m->second.j, m->second.k, p + c.delta)) ++n;
      }
      if (n > 0) {
        bool cageReplaced = false;
        const CRhinoObject* fresh = ReplaceMorphControlCage(doc, objectId, control, &cageReplaced);
        if (cageReplaced && fresh) {
          // During a live preview the captives are left alone here; else they are deformed now, to
          // follow the new cage.
          if (!livePreview) manager.ApplyMorphControl(doc, fresh, 1);
          XYZFrame frame;
          if (BasePointInterop::GetFrame(fresh, frame)) track.SetCurrentXYZFrame(frame);
          RequestHistoryUpdateOrRun(doc, true);
          if (verbose) RhinoApp().Print(L"   [GRIPS] Applied %d cage CV deltas to morph controller\n", n);
          r.handled = true;
          r.object = fresh;
          return r;
        }
      }
    }
    // The object's own grips.
    if (object) {
      // The grips have to be on to be listed. The former state is noted so that they go off again
      // on both ways out if they were off before.
      const bool wereOn = object->GripsOn();
      object->EnableGrips(true);
      std::vector<CRhinoGripObject*> grips;
      const int count = object->GetGrips(grips);
      if (count > 0) {
        std::map<int, CRhinoGripObject*> byIndex;
        for (CRhinoGripObject* g : grips)
          if (g->m_grip_index >= 0) byIndex[g->m_grip_index] = g;
        // Grips without a delta at this time must not keep the place an earlier replay gave them,
        // so the known ones go back to their start before the deltas are applied.
        if (track.HasInitialGripSnapshot())
          for (int i = 0; i < count; ++i) {
            const int index = grips[(size_t)i]->m_grip_index >= 0 ? grips[(size_t)i]->m_grip_index : i;
            ON_3dPoint p;
            if (track.GetGripSnapshotPoint(index, p)) grips[(size_t)i]->MoveGrip(p);
          }
        int applied = 0, unmatched = 0;
        for (const DeformationComponent& c : components) {
          if (c.kind != DeformationComponentKind::Grip) continue;
          CRhinoGripObject* g = byIndex.count(c.indexI)
                                    ? byIndex[c.indexI]
                                    : (c.indexI >= 0 && c.indexI < count ? grips[(size_t)c.indexI] : nullptr);
          if (!g) {
            if (verbose && unmatched < 3)
              RhinoApp().Print(L"   [GRIPS] Skipping unmatched control point index %d\n", c.indexI);
            ++unmatched;
            continue;
          }
          ON_3dPoint rest;
          // With a recorded start the delta is an offset, without one it is the location itself. A
          // start of (1, 0, 0) and a delta of (0, 2, 0) give (1, 2, 0); with no start the grip
          // goes to (0, 2, 0).
          const ON_3dPoint target =
              track.GetGripSnapshotPoint(c.indexI, rest) ? rest + c.delta : ON_3dPoint(c.delta.x, c.delta.y, c.delta.z);
          g->MoveGrip(target);
          ++applied;
        }
        if (unmatched > 0 && verbose)
          RhinoApp().Print(L"   [GRIPS] %d recorded control points could not be matched and were skipped.\n",
                           unmatched);
        if (applied > 0) {
          // This route does not pass through Replace, so the rest is stored here, before the moved
          // grips are turned into a new shape.
          KeepRestGeometry(manager, object);
          const CRhinoObject* owner;
          {
            InternalTransformScope internal(&manager);
            owner = RhinoUpdateGripOwner(object, 0, nullptr);
          }
          if (!owner) owner = LiveReplayObject(doc, objectId);
          const CRhinoObject* result = owner ? owner : object;
          XYZFrame frame;
          if (owner && BasePointInterop::GetFrame(owner, frame)) track.SetCurrentXYZFrame(frame);
          const CRhinoObject* now = LiveReplayObject(doc, objectId);
          if (!livePreview && CRhinoMorphControl::Cast(now)) manager.ApplyMorphControl(doc, now, 1);
          if (!wereOn && now) now->EnableGrips(false);
          RequestHistoryUpdateOrRun(doc, true);
          r.handled = true;
          if (verbose)
            RhinoApp().Print(
                L"   [GRIPS] Control point deformation applied via legacy grips; skipping transform playback\n");
          r.object = result;
          return r;
        }
      }
      if (!wereOn) object->EnableGrips(false);
    }
  }

  // Whole snapshots.
  const bool replacedBefore = r.replaced;
  // Reached when no delta was applied, for instance at a time where they are all zero: the object
  // then returns to the rest shape.
  if (!r.replaced && surfaceSnapshot)
    r.replaced = Replace(manager, doc, objectId, std::make_unique<ON_NurbsSurface>(*surfaceSnapshot), r.object);
  if (!r.replaced && brepSnapshot)
    r.replaced = Replace(manager, doc, objectId, std::make_unique<ON_Brep>(*brepSnapshot), r.object);
  if (!r.replaced && subdSnapshot)
    r.replaced = Replace(manager, doc, objectId, std::make_unique<ON_SubD>(*subdSnapshot), r.object);
  if (r.replaced && !replacedBefore) RequestHistoryUpdateOrRun(doc, true);
  if (r.replaced && LiveReplayObject(doc, objectId)) {
    XYZFrame pivot;
    pivot.hasPoint = true;
    pivot.point = track.GetPivotPoint();
    track.SetCurrentXYZFrame(pivot);
    if (verbose)
      RhinoApp().Print(L"Geometry replacement: maintaining pivot at (%.2f, %.2f, %.2f)\n", pivot.point.x, pivot.point.y,
                       pivot.point.z);
  }

  // Mesh vertex offsets.
  const ON_Mesh* snapshot = track.GetMeshSnapshot();
  if (!r.replaced && !vertexOffsets.empty() && track.HasMeshSnapshot() && snapshot && object) {
    if (ON_Mesh::Cast(object->Geometry())) {
      // Offsets pair with vertices by index, so a differing count applies nothing rather than
      // moving the wrong vertices.
      if ((size_t)snapshot->VertexCount() == vertexOffsets.size()) {
        auto mesh = std::make_unique<ON_Mesh>();
        mesh->m_F = snapshot->m_F;
        mesh->m_N = snapshot->m_N;
        mesh->m_T = snapshot->m_T;
        mesh->m_FN = snapshot->m_FN;
        // The texture mapping travels with the shape.
        mesh->m_Ttag = snapshot->m_Ttag;
        mesh->m_S = snapshot->m_S;
        mesh->m_TC = snapshot->m_TC;
        const size_t n = vertexOffsets.size();
        mesh->m_V.resize(n);
        const ON_3dVector first = vertexOffsets[0];
        bool uniform = true;
        const ON_3dPoint* src = snapshot->m_V.data();
        const ON_3dVector* off = vertexOffsets.data();
        ON_3dPoint* dst = mesh->m_V.data();
        for (size_t i = 0; i < n; ++i) {
          const ON_3dVector& o = off[i];
          // Compared with the first offset: beside (1, 0, 0), an offset of (1.0005, 0, 0) still
          // counts as the same shift and (1.002, 0, 0) makes the change a deformation.
          uniform = uniform && std::fabs(o.x - first.x) <= kUniformOffset &&
                    std::fabs(o.y - first.y) <= kUniformOffset && std::fabs(o.z - first.z) <= kUniformOffset;
          dst[i] = ON_3dPoint(src[i].x + o.x, src[i].y + o.y, src[i].z + o.z);
        }
        // Only a common shift moves the base point; a real deformation has no single movement it
        // could follow.
        const bool moveFrame = uniform && first.Length() > kUniformOffset;
        const ON_Xform shift = ON_Xform::TranslationTransformation(first);
        bool userDataMoved = false;
        if (moveFrame)
          if (ON_UserData* ud = mesh->GetUserData(XYZBasePointUserDataId)) userDataMoved = ud->Transform(shift);
        // The hand change the object stood with, which the new shape (made
        // from the snapshot) no longer holds: its frame goes back with it,
        // else it would keep the change and a give-back of the change would
        // carry it twice.
        ON_Xform dropped = ON_Xform::IdentityTransformation;
        if (const UserChange* change = manager.Pass().Standing().UserChangeOf(objectId)) {
          ON_Xform back = change->xform;
          if (back.Invert()) dropped = back;
        }
        if (Replace(manager, doc, objectId, std::move(mesh), r.object)) {
          r.replaced = true;
          // Read from the right: the hand change comes off first, then the shift goes on. With a
          // hand change of +5 in x, a frame whose rest is 0 stands at 5; it goes back to 0, and a
          // common offset of 2 puts it at 2.
          const ON_Xform frameMove = moveFrame && !userDataMoved ? shift * dropped : dropped;
          XYZFrame frame;
          if (!frameMove.IsIdentity(kIdentityXformTolerance) && BasePointInterop::GetFrame(r.object, frame) &&
              BasePointInterop::TransformFrame(frameMove, frame))
            BasePointInterop::WriteFrame(doc, objectId, frame);
          if (verbose) RhinoApp().Print(L"   Applied mesh deformation to mesh object\n");
        }
      }
    } else if (ON_Brep::Cast(object->Geometry()) || ON_SubD::Cast(object->Geometry())) {
      if (verbose) RhinoApp().Print(L"   Skipping mesh deformation for Brep/SubD object (preserving geometry type)\n");
    }
  }
  return r;
}

void RestoreMorphControlRests(AnimationManager& manager, CRhinoDoc& doc) {
  // The host shapes every captive anew when its cage is written; a captive K
  // keyed holds its keys' shape as its rest whichever track plays (a bake
  // over the keys took its rest where it stood so), and stays as the reset
  // left it.
  std::vector<const CRhinoObject*> controls;
  for (const auto& [id, kinds] : manager.Registry().Tracks())
    if (const CRhinoObject* object = LiveReplayObject(doc, id); CRhinoMorphControl::Cast(object))
      controls.push_back(object);
  // Must be a named local: it puts the captives back when it goes out of scope, which has to be
  // after the loop has written the cages.
  const KeyedCaptivesKept keyed(manager, doc, controls);
  for (const auto& [id, kinds] : manager.Registry().Tracks()) {
    const CRhinoObject* object = LiveReplayObject(doc, id);
    const CRhinoMorphControl* control = CRhinoMorphControl::Cast(object);
    if (!control || !control->Control()) continue;
    // The rest is the one the track the pass plays holds, as for every other
    // object: a bake that took the control's rest where it stands outranks its
    // keys, whose snapshot is then no rest of the control's.
    const AnimationTrack* track = manager.SelectPrimaryTrack(kinds);
    const ON_MorphControl* rest =
        track && track->HasMorphControlSnapshot() ? track->GetMorphControlSnapshot() : nullptr;
    // Both checksums start from the same value, so equal data gives equal sums; a control already
    // at its rest is not replaced, which spares its captives a reshape.
    if (!rest || rest->DataCRC(0) == control->Control()->DataCRC(0)) continue;
    ReplaceMorphControlCage(doc, id, *rest, nullptr);
  }
}
