/*
 * Finds the mesh an object shows at one sample time and decides whether the sample must store it.
 * CaptureSampleMesh gathers up to two candidate meshes, brings them into the sample's local space,
 * picks one and passes it to ClassifySampleMesh. The first sample has to come first, because it
 * may refresh the reference that the later ones are measured against. For history-record objects
 * the samples leave a mark in the work state, and RunHistoryObjectPostPass reads it once all
 * samples exist. The post-pass then turns the whole record into either vertex animation or rigid
 * motion, using FitRigidTransform as the test.
 */
#include "export/ExportSampleMeshes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/TransformMath.h"
#include "export/ExportFrameRelations.h"
#include "export/ExportReferenceMeshes.h"
#include "export/ExportSamplingPass.h"
#include "export/AbcSampleRecords.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DeformationResult.h"
#include "animation/RenderMesh.h"
#include "animation/TrackKindTable.h"
#include "animation/TrackSampleCache.h"
#include "deform/CurlParams.h"
#include "deform/Curl1SpaceMorph.h"
#include "deform/CurlStorage.h"
#include "export/ExportCandidates.h"
#include "rh_doc.h"
#include "rh_object.h"

// The sample's transform acts first and the move second. With a quarter turn about Z and
// worldPosition (5,0,0), the local point (1,0,0) turns to (0,1,0) and lands at (5,1,0).
ON_Xform SampleLocalToWorld(const AbcSampleMesh& sample) {
  const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(sample.worldPosition));
  return sample.hasTransform ? move * sample.transform : move;
}

// ---- the rigid fit ----

namespace {

// Fails for a vector too short to have a direction, which is how FitFrame notices coinciding or
// collinear points.
bool UnitAxis(const ON_3dVector& v, ON_3dVector& out) {
  out = v;
  return out.Unitize();
}

// Axes from an origin and two points: X towards a, Y towards b without its X
// part, Z = X x Y.
bool FitFrame(const ON_3dPoint& origin, const ON_3dPoint& a, const ON_3dPoint& b, ON_Plane& plane) {
  ON_3dVector x, y, z;
  if (!UnitAxis(a - origin, x)) return false;
  const ON_3dVector tob = b - origin;
  // Removes the part of b that lies along X. With the origin at zero, a = (2,0,0) and b = (3,4,0),
  // (0,4,0) remains and Y is (0,1,0). If b lies on the line through a, nothing remains and the fit
  // fails.
  if (!UnitAxis(tob - (tob * x) * x, y)) return false;
  if (!UnitAxis(ON_CrossProduct(x, y), z)) return false;
  plane = PlaneFromAxes(origin, x, y, z);
  return true;
}

}  // namespace

// Builds a map from three matching vertices and accepts it only if it carries every reference
// vertex to the target vertex of the same index. Both meshes must therefore number their vertices
// alike, which FitEverySample checks first through SameTopology.
bool FitRigidTransform(const ON_Mesh& reference, const ON_Mesh& target, double tolerance, ON_Xform& transform) {
  const int n = reference.VertexCount();
  if (n <= 2 || target.VertexCount() != n) return false;
  const double tol = std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 0.0;
  const std::vector<ON_3dPoint>& A = reference.m_V;
  const std::vector<ON_3dPoint>& B = target.m_V;

  const ON_3dPoint p0 = A[0];
  // The vertex farthest from the first one gives the longest base line, so small errors in the
  // points turn the fitted axes least.
  int i1 = -1;
  double far1 = -1.0;
  for (int i = 1; i < n; ++i) {
    const double d = A[i].DistanceTo(p0);
    if (d > far1) {
      far1 = d;
      i1 = i;
    }
  }
  // Written as a negated comparison so that a NaN distance fails too. Meshes that shrink to a
  // point within the tolerance stop here.
  if (i1 < 0 || !(far1 > tol)) return false;
  const ON_3dPoint a = A[i1];
  const ON_3dVector u = (a - p0) / far1;

  int i2 = -1;
  double far2 = -1.0;
  for (int i = 1; i < n; ++i) {
    if (i == i1) continue;
    const ON_3dVector v = A[i] - p0;
    // The distance from the line through p0 and a, not from p0 itself. The vertex farthest off
    // that line spans the widest triangle.
    const double d = (v - (v * u) * u).Length();
    if (d > far2) {
      far2 = d;
      i2 = i;
    }
  }
  // All vertices lie on one line within the tolerance, so the rotation about that line could not
  // be determined.
  if (i2 < 0 || !(far2 > tol)) return false;
  const ON_3dPoint b = A[i2];
  const ON_3dPoint q0 = B[0], qa = B[i1], qb = B[i2];

  ON_Plane pa, pb;
  if (!FitFrame(p0, a, b, pa) || !FitFrame(q0, qa, qb, pb)) return false;

  const ON_3dVector crossA = ON_CrossProduct(a - p0, b - p0);
  const ON_3dVector crossB = ON_CrossProduct(qa - q0, qb - q0);
  ON_3dVector scale(ExtentRatio((qa - q0).Length(), (a - p0).Length()),
                    ExtentRatio((qb - q0).Length(), (b - p0).Length()), ExtentRatio(crossB.Length(), crossA.Length()));
  if (crossA * crossB < 0.0) scale.z = -scale.z;  // a mirrored target

  ON_Xform x = RelativeFrameMap(pa, pb, scale);
  const ON_3dPoint moved = x * p0;
  for (int row = 0; row < 3; ++row) x.m_xform[row][3] = q0[row] - moved[row];
  x.m_xform[3][3] = 1.0;

  const double tol2 = tol * tol;
  // Three points fix the map, but this test over all vertices decides. One vertex out of
  // tolerance, or a NaN distance, rejects the fit, and transform is written only after the loop.
  for (int k = 0; k < n; ++k)
    if (!((x * A[k]).DistanceToSquared(B[k]) <= tol2)) return false;
  transform = x;
  return true;
}

// ---- the post-pass of history-record objects ----

namespace {

// Every stored mesh is the reference moved rigidly: the fitted motion of
// each sample that has a mesh, or false as soon as one is not.
bool FitEverySample(const AbcAnimatedObject& record, std::vector<ON_Xform>& fits, std::vector<bool>& fitted) {
  bool examined = false;
  for (int k = 0; k < record.samples.Count(); ++k) {
    const AbcSampleMesh& sample = record.samples[k];
    // A sample without a usable mesh neither supports nor refutes rigid motion; its fitted flag
    // stays false.
    if (!sample.hasMesh || !sample.mesh.IsValid() || sample.mesh.VertexCount() <= 0) continue;
    examined = true;
    // A copy is moved to world space so the stored sample stays as it is. The reference stays
    // relative to the pivot, so the fit maps pivot-relative points straight to world positions.
    ON_Mesh world = sample.mesh;
    world.Transform(SampleLocalToWorld(sample));
    ON_Xform fit;
    if (!SameTopology(record.referenceMesh, world) ||
        !FitRigidTransform(record.referenceMesh, world, kRigidFitTolerance, fit))
      return false;
    fits[static_cast<std::size_t>(k)] = fit;
    fitted[static_cast<std::size_t>(k)] = true;
  }
  // False when no sample had a mesh to examine, so an absence of meshes is not taken as proof of
  // rigid motion.
  return examined;
}

void KeepAsVertexAnimation(AbcAnimatedObject& record) {
  const ON_Xform toPivot = ON_Xform::TranslationTransformation(-ON_3dVector(record.pivot));
  for (int k = 0; k < record.samples.Count(); ++k) {
    AbcSampleMesh& s = record.samples[k];
    // Must precede the resets below, since SampleLocalToWorld reads the fields they clear. With
    // worldPosition (5,0,0) and record pivot (2,0,0), a vertex at (1,0,0) goes to 6 in world X and
    // is stored as 4.
    if (s.hasMesh && s.mesh.IsValid() && s.mesh.VertexCount() > 0) s.mesh.Transform(toPivot * SampleLocalToWorld(s));
    s.hasTransform = false;
    s.transform = ON_Xform::IdentityTransformation;
    s.isDriven = false;
    s.localTranslation = ON_3dVector::ZeroVector;
    s.localRotation = s.worldRotation = ON_Quaternion::Identity;
    s.localScale = s.worldScale = ON_3dVector(1.0, 1.0, 1.0);
    // The whole motion is now in the vertices, so the sample only places the mesh at its pivot.
    s.worldPosition = s.pivot;
    s.hasDeformation = s.hasMesh;
    s.isRigidSample = false;
  }
}

void KeepAsRigidMotion(AbcAnimatedObject& record, const std::vector<ON_Xform>& fits, const std::vector<bool>& fitted) {
  for (int k = 0; k < record.samples.Count(); ++k) {
    AbcSampleMesh& s = record.samples[k];
    if (fitted[static_cast<std::size_t>(k)]) {
      const ON_Xform& fit = fits[static_cast<std::size_t>(k)];
      // The fit is split in two: its linear part becomes the transform and the image of the origin
      // becomes the position. The reference is stored around its pivot, so the origin stands for
      // that pivot.
      s.transform = LinearPartOf(fit);
      s.hasTransform = fit.IsValid() && !fit.IsIdentity(kExportTiny);
      s.worldPosition = fit * ON_3dPoint::Origin;
      ON_3dPoint translation;
      ON_Quaternion rotation = ON_Quaternion::Identity;
      ON_3dVector scale(1.0, 1.0, 1.0);
      // If the fit cannot be decomposed, the sample keeps the rotation and scale it had; the
      // transform above is set either way.
      if (DecomposeXform(fit, translation, rotation, scale)) {
        s.worldRotation = UnitOrIdentity(rotation);
        s.worldScale = scale;
      }
    }
    // Applies to samples without a fit as well: they lose their mesh but keep the transform they
    // were captured with.
    s.hasMesh = s.hasDeformation = s.topologyChanged = false;
    s.maxDeviation = 0.0;
    s.mesh.Destroy();
    s.isRigidSample = s.hasTransform;
  }
}

}  // namespace

void RunHistoryObjectPostPass(AbcExportBake& bake, std::vector<RecordWorkState>& work) {
  const int count = std::min(bake.objects.Count(), static_cast<int>(work.size()));
  for (int j = 0; j < count; ++j) {
    RecordWorkState& state = work[static_cast<std::size_t>(j)];
    // Objects with a track are left as captured; only trackless history-record objects are
    // converted.
    if (!state.historyRecordOnly || state.track) continue;
    AbcAnimatedObject& record = bake.objects[j];
    // Set when some sample differed from the reference beyond the tolerance. If it is false, no
    // fit is tried and the meshes stored because they were forced are dropped.
    bool keep = state.meshDeformed;
    const std::size_t sampleCount = static_cast<std::size_t>(record.samples.Count());
    std::vector<ON_Xform> fits(sampleCount, ON_Xform::IdentityTransformation);
    std::vector<bool> fitted(sampleCount, false);
    // A failed fit can leave some entries of fits filled, but then keep stays true and the vertex
    // branch does not read them.
    if (keep && record.referenceMesh.VertexCount() > 0 && FitEverySample(record, fits, fitted)) keep = false;
    state.meshDeformed = keep;
    if (keep)
      KeepAsVertexAnimation(record);
    else
      KeepAsRigidMotion(record, fits, fitted);
  }
}

// ---- the mesh of one sample ----

namespace {

bool IsUsableSampleMesh(const ON_Mesh& mesh) { return mesh.VertexCount() > 0 && mesh.FaceCount() > 0; }

// The first source that delivers is the primary mesh; a second candidate
// (the render mesh beside a preview, a curled copy beside the render mesh)
// is kept as the alternative.
struct SampleMeshCandidates {
  ON_Mesh primary;
  bool captured = false;
  bool primaryInWorld = false;
  ON_Mesh alternative;
  bool alternativeUsed = false;
  bool alternativeInWorld = false;

  // The first delivery wins; a later call changes nothing, so the order of the sources in
  // CaptureSampleMesh is their priority.
  void TakePrimary(ON_Mesh&& mesh, bool inWorld) {
    if (captured) return;
    primary = std::move(mesh);
    captured = true;
    primaryInWorld = inWorld;
  }
  // With no primary yet, the mesh is promoted to primary. A second alternative replaces the first.
  void TakeAlternative(ON_Mesh&& mesh, bool inWorld) {
    if (!captured) {
      TakePrimary(std::move(mesh), inWorld);
      return;
    }
    alternative = std::move(mesh);
    alternativeUsed = true;
    alternativeInWorld = inWorld;
  }
};

bool RenderMeshCandidate(const CRhinoObject* object, ON_Mesh& mesh) { return object && BuildRenderMesh(object, mesh); }

// Every face of the B-rep meshed with the parameters, in one mesh.
bool MeshBrep(const ON_Brep& brep, const ON_MeshParameters& parameters, ON_Mesh& mesh) {
  ON_SimpleArray<ON_Mesh*> parts;
  brep.CreateMesh(parameters, parts);
  mesh.Destroy();
  for (int k = 0; k < parts.Count(); ++k) {
    if (parts[k]) mesh.Append(*parts[k]);
    // CreateMesh hands over the part meshes, so each is deleted once it has been appended.
    delete parts[k];
  }
  mesh.Compact();
  return IsUsableSampleMesh(mesh);
}

double DeviationFromReference(const ON_Mesh& reference, const ON_Mesh& mesh) {
  double deviation = std::numeric_limits<double>::infinity();
  // Other topology keeps the infinite start value, since vertices could not be paired by index.
  if (SameTopology(reference, mesh)) MaxVertexDeviation(reference, mesh, kAbcDeformationTolerance, deviation);
  return deviation;
}

bool DeformationHasParts(const DeformationResult& d) {
  return !d.vertexOffsets.empty() || !d.channelValues.empty() || !d.componentDeltas.empty() || d.surface || d.brep ||
         d.subd;
}

}  // namespace

// The alternative must deviate more than the primary by over one tolerance; ties keep the primary.
// Two meshes of foreign topology are both infinite, and infinity is not greater than infinity, so
// the primary stays there too.
bool PreferAlternativeMesh(const ON_Mesh& reference, const ON_Mesh& primary, const ON_Mesh& alternative) {
  if (reference.VertexCount() <= 0) return false;
  return DeviationFromReference(reference, alternative) >
         DeviationFromReference(reference, primary) + kAbcDeformationTolerance;
}

void CaptureSampleMesh(const SampleMeshContext& context, AbcAnimatedObject& record, RecordWorkState& work,
                       AbcSampleMesh& sample) {
  const SamplingPassInput& input = *context.input;
  AnimationManager* manager = input.manager;
  CRhinoDoc* doc = input.document;
  const CRhinoObject* object = context.object;
  const AnimationTrack* track = work.track;
  const bool historyObject = work.historyRecordOnly && !track;
  // The track that gives the shape: the record's own, or the path its keys place.
  const AnimationTrack* shaper = work.bendUnderKeys ? work.bendUnderKeys : track;

  const ON_Xform local = SampleLocalToWorld(sample);
  // Invert works in place, so it runs on a copy; local is needed again for the curl below.
  ON_Xform toLocal = local;
  const bool invertible = toLocal.Invert();

  // The first sample refreshes the reference from the object as the document
  // shows it, except where the track bends its own snapshot: the offsets
  // are from the snapshot, and a mesh the track bends already shows bent.
  const bool bendsSnapshot = shaper && TrackKindIs(shaper->GetKind(), &TrackKindRow::clipSpanDeforms);
  // A block piece is excluded because its source object is the whole instance, whose mesh would
  // replace the piece's own.
  if (context.sampleIndex == 0 && object && !historyObject && !work.isBlockPiece && !work.pivotFromBZ1Baseline &&
      !bendsSnapshot) {
    ON_Mesh fresh;
    if (BuildRenderMesh(object, fresh)) {
      if (invertible) fresh.Transform(toLocal);
      record.referenceMesh = std::move(fresh);
    }
  }

  // The controllers that curl it (none for a user's copy of a curled object).
  const std::vector<ON_UUID> controllers = doc && object ? BoundCurlControllers(*doc, *object) : std::vector<ON_UUID>();
  // Forced samples are stored even when they equal the reference.
  bool forced = historyObject || !controllers.empty();
  SampleMeshCandidates candidates;

  // The shaping track's deformation at this time.
  DeformationResult deformation;
  // A track without deformation keys can only answer "none": spare it the sample.
  if (shaper && !shaper->LacksDeformationKeys()) {
    const TrackSample* cached =
        manager && context.context ? manager->GetTrackSample(*context.context, *shaper, context.time) : nullptr;
    if (cached)
      deformation = cached->deformation;
    else if (context.context)
      shaper->EvaluateDeformation(*context.context, context.time, deformation);
    const bool instance = object && object->ObjectType() == ON::instance_reference;
    const int kind = shaper->GetKind();
    // Cleared before the test below, so a block instance with a controller track neither forces a
    // mesh nor receives offsets.
    if (instance && TrackKindIs(kind, &TrackKindRow::controller)) deformation.Clear();
    if (deformation.hasDeformation) forced = true;
    ON_Mesh offsetMesh;
    // Offsets pair with reference vertices by index, so a differing count drops them and a later
    // source has to deliver. The result is already local, hence false for inWorld.
    if (!deformation.vertexOffsets.empty() &&
        deformation.vertexOffsets.size() == static_cast<std::size_t>(record.referenceMesh.VertexCount()) &&
        ApplyVertexOffsets(record.referenceMesh, deformation.vertexOffsets, offsetMesh))
      candidates.TakePrimary(std::move(offsetMesh), false);
  }

  // A captive of a morph control that is not moved rigidly.
  ON_UUID control = ON_nil_uuid;
  if (!candidates.captured && object && manager && manager->GetMorphControlOfCaptive(context.sourceId, control) &&
      ON_UuidIsNotNil(control) && !(input.rigidControllers && input.rigidControllers->count(control))) {
    const bool quality = input.hasSelection && !track;
    if (quality) forced = true;
    // The object's own enabled settings come first, then render quality for a selected object
    // without a track, then the document's settings, and the defaults without a document.
    const ON_MeshParameters* custom = object->Attributes().CustomRenderMeshParameters();
    const ON_MeshParameters& parameters = custom && custom->CustomSettingsEnabled() ? *custom
                                          : quality ? ON_MeshParameters::QualityRenderMesh
                                          : doc     ? doc->Properties().RenderMeshParameters()
                                                    : ON_MeshParameters::DefaultMesh;
    if (manager->IsLiveDeformPreviewEnabled() && doc) {
      ON_Mesh preview;
      if (CRhinoBrepObject::Cast(object)) {
        if (const ON_Brep* brep = manager->GetLiveDeformPreviewBrep(*doc, context.sourceId))
          if (MeshBrep(*brep, parameters, preview)) candidates.TakePrimary(std::move(preview), true);
      } else if (CRhinoSurfaceObject::Cast(object)) {
        if (const ON_NurbsSurface* surface = manager->GetLiveDeformPreviewSurface(*doc, context.sourceId)) {
          ON_Brep brep;
          if (surface->BrepForm(&brep) && brep.IsValid() && MeshBrep(brep, parameters, preview))
            candidates.TakePrimary(std::move(preview), true);
        }
      }
    }
    // Copied, because the preview mesh belongs to the manager and the candidate is transformed
    // later.
    if (!candidates.captured && doc)
      if (const ON_Mesh* previewMesh = manager->GetLiveDeformPreviewMesh(*doc, context.sourceId))
        candidates.TakePrimary(ON_Mesh(*previewMesh), true);
    std::vector<ON_UUID>* applied = context.appliedControllers;
    if (!candidates.captured && doc && applied &&
        std::find(applied->begin(), applied->end(), control) == applied->end()) {
      // Recorded before the lookup, so a control that cannot be applied is not tried again. A
      // second captive of the same control finds it listed and reads its mesh from the document.
      applied->push_back(control);
      const CRhinoObject* controlObject = doc->LookupObject(control);
      if (controlObject && !controlObject->IsDeleted() && CRhinoMorphControl::Cast(controlObject)) {
        manager->ApplyMorphControl(*doc, controlObject, 1);
        // The morph replaces the captive in the document: read the object anew.
        object = doc->LookupObject(context.sourceId);
        if (object && object->IsDeleted()) object = nullptr;
      }
    }
    ON_Mesh rendered;
    if (RenderMeshCandidate(object, rendered)) candidates.TakeAlternative(std::move(rendered), true);
  }

  // The object as the document shows it: deformed by its track, made by its
  // history, or curled.
  const bool deformationPresent = deformation.hasDeformation && DeformationHasParts(deformation);
  // Runs only when neither offsets nor a morph delivered a mesh.
  if (!candidates.captured && object && (deformationPresent || work.historyRecordOnly || !controllers.empty())) {
    ON_Mesh rendered;
    if (RenderMeshCandidate(object, rendered)) candidates.TakePrimary(std::move(rendered), true);
  }

  // The reference curled by the controllers that curl the object.
  if (doc && object && IsUsableSampleMesh(record.referenceMesh) && !controllers.empty()) {
    ON_Mesh curled = record.referenceMesh;
    // The morph is applied in world space, so the pivot-relative reference is first placed where
    // the sample puts it. Several controllers act one after another on the same mesh.
    if (local.IsValid() && !local.IsIdentity(kExportTiny)) curled.Transform(local);
    bool morphed = false;
    for (const ON_UUID& id : controllers) {
      if (id == context.sourceId) continue;
      const CRhinoObject* controller = doc->LookupObject(id);
      if (!controller || controller->IsDeleted()) continue;
      CurlParams params;
      if (ReadCurlParamsFromObject(controller, params) && params.IsValid() &&
          curled.Morph(Tamsorin::Curl1::Curl1SpaceMorph(params)))
        morphed = true;
    }
    if (morphed && IsUsableSampleMesh(curled)) candidates.TakeAlternative(std::move(curled), true);
  }

  // Both candidates must be in the reference's space before PreferAlternativeMesh measures them;
  // otherwise the placement itself would count as deviation.
  if (invertible) {
    if (candidates.captured && candidates.primaryInWorld) candidates.primary.Transform(toLocal);
    if (candidates.alternativeUsed && candidates.alternativeInWorld) candidates.alternative.Transform(toLocal);
  }
  const ON_Mesh* mesh = candidates.captured ? &candidates.primary : nullptr;
  if (candidates.captured && candidates.alternativeUsed &&
      PreferAlternativeMesh(record.referenceMesh, candidates.primary, candidates.alternative))
    mesh = &candidates.alternative;
  if (mesh) {
    ClassifySampleMesh(record, sample, *mesh, forced);
    // The mark is set once and not cleared here, so one deviating sample decides for the record. A
    // forced mesh equal to the reference does not set it.
    if (historyObject && record.referenceMesh.VertexCount() > 0 && sample.hasMesh &&
        (sample.topologyChanged || sample.maxDeviation > kAbcDeformationTolerance))
      work.meshDeformed = true;
  }
  // Evaluated last because it depends on hasDeformation, which ClassifySampleMesh may just have
  // set. For trackless history-record objects the post-pass sets it anew.
  sample.isRigidSample = context.hasTransform && !sample.hasDeformation && !context.worldMotion.IsIdentity(kExportTiny);
}
