/*
 * Turns the export's candidates into bake records, each with a mesh moved to its pivot, and
 * measures later sample meshes against that mesh. A candidate goes from document object to mesh,
 * names and frame, then through ChoosePivot, and ends as one record or as one per block piece.
 * PreparedRecord carries the values along this path; AppendRecord and WorkStateOf divide them
 * between the bake and the work list. Both lists grow together, because later code pairs them by
 * index. The pivot must be chosen before the mesh is moved, since the choice reads the mesh's box.
 */
#include "export/ExportReferenceMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>

#include "deform/CurlStorage.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/RenderMesh.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"
#include "export/ExportCandidates.h"
#include "export/ExportLimits.h"
#include "export/ExportProgressSink.h"
#include "export/ExportSession.h"
#include "export/AbcSampleRecords.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_instance.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"

// ---- mesh comparisons ----

bool SameTopology(const ON_Mesh& a, const ON_Mesh& b) {
  // Two empty meshes do not count as equal: a zero count fails before anything is compared.
  if (a.VertexCount() <= 0 || a.VertexCount() != b.VertexCount()) return false;
  if (a.FaceCount() <= 0 || a.FaceCount() != b.FaceCount()) return false;
  // The count checks above make both face arrays equally long, which memcmp needs. Order matters,
  // so the same shape with its faces listed differently counts as another topology.
  return std::memcmp(a.m_F.data(), b.m_F.data(), a.m_F.size() * sizeof(ON_MeshFace)) == 0;
}

bool MaxVertexDeviation(const ON_Mesh& a, const ON_Mesh& b, double tolerance, double& deviation) {
  if (a.VertexCount() != b.VertexCount()) {
    deviation = std::numeric_limits<double>::infinity();
    return true;
  }
  // A NaN, infinite or negative tolerance becomes 0, so any measurable difference then exceeds it.
  const double tol = std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 0.0;
  double largest = 0.0;
  for (std::size_t i = 0; i < a.m_V.size(); ++i) {
    const ON_3dPoint& p = a.m_V[i];
    const ON_3dPoint& q = b.m_V[i];
    // An invalid point on either side drops the pair. If every pair is dropped, the deviation is 0
    // and the result false.
    if (!p.IsValid() || !q.IsValid()) continue;
    const double d = p.DistanceToSquared(q);
    if (d > largest) largest = d;
  }
  // Only the largest squared distance needs a root. With a tolerance of 0.1 and a largest distance
  // of 0.25, 0.0625 > 0.01 gives true and a deviation of 0.25.
  deviation = std::sqrt(largest);
  return largest > tol * tol;
}

void ClassifySampleMesh(const AbcAnimatedObject& record, AbcSampleMesh& sample, const ON_Mesh& sampleMesh,
                        bool forced) {
  bool deformed = forced;
  bool topologyChanged = false;
  double deviation = 0.0;
  // An empty reference offers nothing to measure against, so only a forced sample is stored, with
  // a deviation of 0 and no topology change.
  if (record.referenceMesh.VertexCount() > 0) {
    topologyChanged = !SameTopology(record.referenceMesh, sampleMesh);
    if (topologyChanged) {
      deformed = true;
      deviation = std::numeric_limits<double>::infinity();
    } else {
      // This overwrites the forced start value, which is why the test below asks for forced again:
      // a forced mesh equal to the reference is still stored, with a deviation of 0.
      deformed = MaxVertexDeviation(record.referenceMesh, sampleMesh, kAbcDeformationTolerance, deviation);
    }
  }
  if (!deformed && !forced) return;
  sample.hasMesh = true;
  sample.hasDeformation = true;
  // A full copy, expected in the same pivot-relative space as the reference. A mesh passed in
  // world coordinates would read as deformed by its whole placement.
  sample.mesh = sampleMesh;
  sample.topologyChanged = topologyChanged;
  sample.maxDeviation = deviation;
}

// ---- meshes of objects ----

bool ApplyVertexOffsets(const ON_Mesh& base, const std::vector<ON_3dVector>& offsets, ON_Mesh& out) {
  // Checked before out is written, so a failed call leaves out as it was. An invalid offset keeps
  // its vertex at the base position.
  if (base.VertexCount() <= 0 || offsets.size() != base.m_V.size()) return false;
  out = base;
  for (std::size_t i = 0; i < offsets.size(); ++i)
    if (offsets[i].IsValid()) out.m_V[i] = base.m_V[i] + offsets[i];
  out.Compact();
  return true;
}

namespace {

constexpr double kReferenceIdentityTolerance = 2.3283064365386963e-10;

// An invalid transform counts as not moving, so the caller leaves the piece's mesh where it is
// instead of multiplying it by unusable numbers.
bool IsMovingPieceTransform(const ON_Xform& xform) {
  return xform.IsValid() && !xform.IsIdentity(kReferenceIdentityTolerance);
}

}  // namespace

// ---- node names ----

std::wstring SanitizeNodeName(const ON_wString& name, const wchar_t* fallback, const ON_UUID* id) {
  bool changed = false;
  std::wstring mapped;
  const wchar_t* text = static_cast<const wchar_t*>(name);
  const int length = name.Length();
  mapped.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    const bool keep =
        (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-';
    // Only characters outside printable ASCII set the flag. A space is replaced without it, so
    // "Wall 01" becomes "Wall_01" with no id suffix. The flag is set before the run check below,
    // so a character swallowed by a run still counts.
    if (c < 32 || c > 126) changed = true;
    const wchar_t out = keep ? c : L'_';
    if (out == L'_' && !mapped.empty() && mapped.back() == L'_') continue;  // runs collapse to one
    mapped.push_back(out);
  }
  // After the collapsing, at most one underscore is left at each end to trim. A name made only of
  // replaced characters becomes empty and takes the fallback.
  const std::size_t first = mapped.find_first_not_of(L'_');
  std::wstring result =
      first == std::wstring::npos ? std::wstring() : mapped.substr(first, mapped.find_last_not_of(L'_') - first + 1);
  if (result.empty()) {
    changed = true;
    result = fallback && *fallback ? fallback : L"Object";
  }
  // The suffix tells apart objects whose names lost characters or fell back to the same word. With
  // a null or nil id the bare name is returned.
  if (changed && id && ON_UuidIsNotNil(*id)) {
    const ON_wString idText = ON_UuidToString(*id);
    std::wstring hex;
    for (int i = 0; i < idText.Length(); ++i) {
      const wchar_t c = static_cast<const wchar_t*>(idText)[i];
      if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))
        hex.push_back(c);
      else if (c >= L'A' && c <= L'F')
        hex.push_back(static_cast<wchar_t>(c - L'A' + L'a'));
    }
    // Separators are filtered out and letters lowered by now, so an id ending in 1234567890AB
    // gives 567890ab.
    if (hex.size() > 8) hex.erase(0, hex.size() - 8);
    result += L"_" + hex;
  }
  return result;
}

// ---- layer paths ----

LayerPathCache::LayerPathCache(CRhinoDoc* doc) : document(doc) {
  // The slots are sized once, from the layer count at construction. A layer added later lies
  // outside them and gets an empty path.
  const int count = document ? document->LayerTable().LayerCount() : 0;
  computed.assign(static_cast<std::size_t>(count), false);
  paths.resize(static_cast<std::size_t>(count));
}

const wchar_t* LayerPathCache::Get(int layerIndex) {
  if (!document || layerIndex < 0 || static_cast<std::size_t>(layerIndex) >= paths.size()) return L"";
  const std::size_t slot = static_cast<std::size_t>(layerIndex);
  if (!computed[slot]) {
    paths[slot] = BuildLayerPath(document->LayerTable(), layerIndex);
    computed[slot] = true;
  }
  // Points into the cache's own string. The slots are not resized after construction, so the
  // pointer must not outlive the cache but survives further calls.
  return static_cast<const wchar_t*>(paths[slot]);
}

// ---- the preparation step ----

namespace {

constexpr wchar_t kGD1ReferencePivotKey[] = L"Tamsorin.GD1.ReferencePivot";

// The "x,y,z" of the object's stored GD1 reference pivot; false when missing or not three numbers.
bool ReadReferencePivot(const CRhinoObject& object, ON_3dPoint& pivot) {
  ON_wString text;
  if (!object.Attributes().GetUserString(kGD1ReferencePivotKey, text) || text.IsEmpty()) return false;
  double x = 0, y = 0, z = 0;
  if (std::swscanf(static_cast<const wchar_t*>(text), L"%lf,%lf,%lf", &x, &y, &z) != 3) return false;
  const ON_3dPoint p(x, y, z);
  if (!p.IsValid()) return false;
  // Written only after every check has passed. ChoosePivot relies on this to keep the track's own
  // pivot when the read fails.
  pivot = p;
  return true;
}

// Takes the plane by value, so the equation is recomputed on a copy and the caller's plane stays
// as it is.
ON_Plane WithEquation(ON_Plane plane) {
  plane.UpdateEquation();
  return plane;
}

// One candidate's record before it is appended.
struct PreparedRecord {
  // Not owned: the document's live object when one is found, otherwise the candidate's pointer.
  const CRhinoObject* object = nullptr;
  ON_Mesh mesh;
  bool fromSnapshot = false;
  ON_wString rawName;
  std::wstring nodeName;
  ON_wString layerPath;
  bool historyDriven = false;
  bool historyRecordOnly = false;
  XYZFrame frame;
  bool frameRead = false;
  ON_Plane baseFrame = ON_Plane::World_xy;
  bool hasBaseFrame = false;
  ON_3dPoint pivot = ON_3dPoint::Origin;
  // Points at a string literal and is read only by the group debug line.
  const wchar_t* pivotSource = L"MeshCenter";
  bool pivotFromBaseline = false;
};

// Applies the pivot sources in rising priority, each overwriting the one before: frame point or
// mesh centre, GD1 reference, animated track, and for candidates without a track the BZ1 baseline.
// It must run after the frame is read and before r.mesh is moved.
void ChoosePivot(const ReferenceMeshInput& input, const ExportCandidate& c, PreparedRecord& r) {
  const bool framePoint = r.frameRead && r.frame.hasPoint;
  const ON_BoundingBox meshBox = r.mesh.BoundingBox();
  if (framePoint) {
    r.pivot = r.frame.point;
    r.pivotSource = L"XYZ";
  } else {
    r.pivot = meshBox.IsValid() ? meshBox.Center() : ON_3dPoint::Origin;
    r.pivotSource = L"MeshCenter";
  }
  if (c.isGD1ChainCopy && c.gd1ReferencePivot.IsValid()) {
    r.pivot = c.gd1ReferencePivot;
    r.pivotSource = L"GD1";
    if (ON_UuidIsNotNil(c.gd1TrackId) && input.manager)
      if (const AnimationTrack* gd1 = input.manager->GetTrackById(c.gd1TrackId)) {
        r.baseFrame = WithEquation(gd1->GetEffectiveFrame());
        r.hasBaseFrame = true;
      }
  }
  if (c.animated && c.track) {
    AnimationTrack& track = *c.track;
    // The track receives the frame just read before its effective frame and pivot are asked for,
    // so this line has to stay ahead of them. A GD1Clip track keeps the frame it has.
    if (track.GetKind() != TrackType::GD1Clip && framePoint) track.SetCurrentXYZFrame(r.frame);
    r.baseFrame = WithEquation(track.GetEffectiveFrame());
    r.hasBaseFrame = true;
    ON_3dPoint trackPivot = track.GetEffectivePivot();
    r.pivotSource = L"TrackRef";
    if (track.GetKind() == TrackType::GD1Clip && ReadReferencePivot(*r.object, trackPivot)) r.pivotSource = L"GD1Ref";
    if (!track.HasPivot() && !framePoint && meshBox.IsValid()) trackPivot = meshBox.Center();
    r.pivot = trackPivot;
  }
  // A candidate with a track is left out even when it is not animated. The flag set here later
  // makes the mesh shift use a different point from the record's pivot.
  if (!c.track && input.bz1BaselinePivots) {
    const ON_UUID id = r.object->Id();
    const auto found = input.bz1BaselinePivots->find(id);
    if (ON_UuidIsNotNil(id) && found != input.bz1BaselinePivots->end() && found->second.IsValid()) {
      r.pivot = found->second;
      r.pivotFromBaseline = true;
      r.pivotSource = L"BZ1Baseline";
      if (input.debug)
        RhinoApp().Print(TrFormat("msg.export.bz1_baseline_pivot_override",
                                  L"[ABC Export] BZ1 baseline pivot override: %ls -> (%.3f, %.3f, %.3f)\n",
                                  r.nodeName.c_str(), r.pivot.x, r.pivot.y, r.pivot.z));
    }
  }
}

void PrintGroupLine(const ExportCandidate& c, const PreparedRecord& r) {
  const int group = r.object->Attributes().TopGroup();
  if (group < 0) return;
  const bool validPoint = r.frameRead && r.frame.hasPoint && r.frame.point.IsValid();
  const ON_3dPoint framePoint = validPoint ? r.frame.point : ON_3dPoint::Origin;
  RhinoApp().Print(
      L"[ABC Export][Group] ref obj=%ls id=%ls group=%d hasTrack=%d drivesTopGroup=%d role=%d pivot=(%.3f, %.3f, %.3f) "
      L"baseValid=%d base=(%.3f, %.3f, %.3f) frameOrigin=(%.3f, %.3f, %.3f) hasFrame=%d source=%ls\n",
      r.nodeName.c_str(), static_cast<const wchar_t*>(ON_UuidToString(r.object->Id())), group, c.track ? 1 : 0,
      c.track && c.track->DrivesTopGroup() ? 1 : 0, c.kind, r.pivot.x, r.pivot.y, r.pivot.z, validPoint ? 1 : 0,
      framePoint.x, framePoint.y, framePoint.z, r.baseFrame.origin.x, r.baseFrame.origin.y, r.baseFrame.origin.z,
      r.hasBaseFrame ? 1 : 0, r.pivotSource);
}

// Reads nothing from r.mesh, so it can still be called after the mesh has been moved into the
// record.
RecordWorkState WorkStateOf(const ExportCandidate& c, const PreparedRecord& r) {
  RecordWorkState w;
  w.sourceId = r.object->Id();
  w.track = c.track;
  w.bendUnderKeys = c.bendUnderKeys;
  w.pivot = r.pivot;
  w.pivotFromBZ1Baseline = r.pivotFromBaseline;
  w.isGD1ChainCopy = c.isGD1ChainCopy;
  w.gd1TrackId = c.gd1TrackId;
  w.gd1Index = c.gd1Index;
  w.xyzFrame = r.frame;
  w.meshFromTrackSnapshot = r.fromSnapshot;
  w.animated = c.animated;
  w.historyDriven = r.historyDriven || r.historyRecordOnly;
  w.historyRecordOnly = r.historyRecordOnly;
  w.topGroup = r.object->Attributes().TopGroup();
  return w;
}

AbcAnimatedObject& AppendRecord(AbcExportBake& bake, std::size_t sampleTimeCount, const ON_UUID& id,
                                const std::wstring& name, const ON_wString& layerPath, const PreparedRecord& r) {
  AbcAnimatedObject& record = bake.objects.AppendNew();
  record.id = id;
  record.name = name.c_str();
  record.layerPath = layerPath;
  record.historyDriven = r.historyDriven || r.historyRecordOnly;
  record.pivot = r.pivot;
  record.baseFrame = r.baseFrame;
  record.hasBaseFrame = r.hasBaseFrame;
  // Bounds the reservation on both sides: a count of 0 still reserves one sample, and a huge count
  // reserves no more than kMaxExportSampleTimes.
  record.samples.Reserve(static_cast<int>(std::clamp<std::size_t>(sampleTimeCount, 1, kMaxExportSampleTimes)));
  return record;
}

// A block instance animated as a whole by rotation keys: one record per
// piece, tagged with the instance as their virtual group. The count appended.
int AppendBlockPieces(const CRhinoInstanceObject& instance, const ReferenceMeshInput& input, const ExportCandidate& c,
                      const PreparedRecord& r, AbcExportBake& bake, std::vector<RecordWorkState>& work) {
  std::vector<CRhinoInstanceObjectPiece> pieces;
  instance.Explode(pieces, true);
  int appended = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const CRhinoObject* piece = pieces[i].m_object.get();
    if (!piece) continue;
    ON_Mesh mesh;
    if (!BuildRenderMesh(piece, mesh)) continue;
    // The piece is first placed as the instance shows it and only then shifted by the pivot. In
    // the other order the piece's transform would also turn and scale the shift.
    if (IsMovingPieceTransform(pieces[i].m_xform)) mesh.Transform(pieces[i].m_xform);
    mesh.Transform(ON_Xform::TranslationTransformation(-ON_3dVector(r.pivot)));
    // The record gets a fresh id of its own, while its work state keeps the instance's id as the
    // source to look up in the document.
    const ON_UUID id = ON_CreateUuid();
    ON_wString pieceName = piece->Attributes().m_name;
    if (pieceName.IsEmpty()) pieceName = piece->ShortDescription(false);
    ON_wString joined;
    // The number is the position in the exploded list, not among the pieces kept. If the second of
    // three pieces has no mesh, the names end in 1 and 3.
    joined.Format(L"%ls_%ls_%d", static_cast<const wchar_t*>(r.rawName), static_cast<const wchar_t*>(pieceName),
                  static_cast<int>(i) + 1);
    ON_wString layerPath = r.layerPath;
    // The instance's id and node name travel as extra segments behind the real layer path, equal
    // for all its pieces.
    layerPath += L"|__TMN_VGRP=";
    layerPath += ON_UuidToString(instance.Id());
    layerPath += L"|__TMN_VGRPLABEL=";
    layerPath += r.nodeName.c_str();
    AbcAnimatedObject& record =
        AppendRecord(bake, input.sampleTimeCount, id, SanitizeNodeName(joined, L"Object", &id), layerPath, r);
    record.referenceMesh = std::move(mesh);
    RecordWorkState state = WorkStateOf(c, r);
    state.isGD1ChainCopy = false;
    state.gd1TrackId = ON_nil_uuid;
    state.gd1Index = 0;
    state.isBlockPiece = true;
    work.push_back(state);
    ++appended;
  }
  return appended;
}

}  // namespace

int BuildReferenceMeshes(const ReferenceMeshInput& input, AbcExportBake& bake, std::vector<RecordWorkState>& work) {
  int skipped = 0;
  if (!input.candidates) return 0;
  const std::vector<ExportCandidate>& candidates = *input.candidates;
  const int n = static_cast<int>(candidates.size());
  work.reserve(work.size() + candidates.size());
  LayerPathCache layers(input.document);
  const ON_wString label = Tr("ui.export.phase.prepare_mesh", L"Preparing meshes");
  for (int k = 0; k < n; ++k) {
    // Reported before the candidate is worked on, so the first of four already shows 25 percent.
    ReportExportProgress(input.progress, label, k + 1, n);
    const ExportCandidate& c = candidates[static_cast<std::size_t>(k)];
    // A candidate without an object is passed over and does not enter the skipped count.
    if (!c.object) continue;
    PreparedRecord r;
    r.object = c.object;
    if (input.document) {
      // The live object of the same id is preferred to the candidate's pointer, which stays in use
      // when the lookup finds nothing or a deleted object.
      const CRhinoObject* found = input.document->LookupObject(c.object->Id());
      if (found && !found->IsDeleted()) r.object = found;
    }
    // Bent under its keys, the object shows the mesh its path bends.
    const AnimationTrack* shaper = c.bendUnderKeys ? c.bendUnderKeys : c.track;
    // A snapshot with vertices and faces replaces meshing the object. The fromSnapshot flag later
    // makes PossibleSampleVertices count the record as able to deform.
    const ON_Mesh* snapshot = shaper ? shaper->GetMeshSnapshot() : nullptr;
    if (snapshot && snapshot->VertexCount() > 0 && snapshot->FaceCount() > 0) {
      r.mesh = *snapshot;
      r.fromSnapshot = true;
    } else if (!BuildRenderMesh(r.object, r.mesh)) {
      ++skipped;
      if (input.debug) {
        const ON_wString& name = r.object->Attributes().m_name;
        RhinoApp().Print(TrFormat("msg.export.skip_no_mesh",
                                  L"[ABC Export] Skipping %ls: unable to generate render mesh.\n",
                                  name.IsEmpty() ? L"Object" : static_cast<const wchar_t*>(name)));
      }
      // Leaving before anything is appended keeps the bake and the work list in step.
      continue;
    }
    const ON_UUID id = r.object->Id();
    r.rawName = r.object->Attributes().m_name;
    if (r.rawName.IsEmpty()) r.rawName = r.object->ShortDescription(false);
    r.historyRecordOnly = input.hasSelection && !c.animated && r.object->HistoryRecord() != nullptr;
    r.historyDriven = c.historyDriven;
    r.nodeName = SanitizeNodeName(r.rawName, L"Object", &id);
    r.layerPath = layers.Get(r.object->Attributes().m_layer_index);

    // GD1 chain copies get no frame here. For a history-record object the frame is used but not
    // written back to the document.
    if (!c.isGD1ChainCopy && input.document) {
      r.frameRead = BasePointInterop::GetOrCreateFrame(r.object, *input.document, r.frame);
      if (r.frameRead && r.frame.hasPoint && !r.historyRecordOnly)
        BasePointInterop::WriteFrame(*input.document, id, r.frame);
    }
    if (r.frameRead && r.frame.hasFrame) {
      // Only a first choice: ChoosePivot replaces it when a GD1 track or an animated track
      // supplies a base frame.
      r.baseFrame = WithEquation(r.frame.frame);
      r.hasBaseFrame = true;
    }
    ChoosePivot(input, c, r);
    if (input.groupDebug) PrintGroupLine(c, r);

    // A block bent under its keys is the one mesh its proxy shows, not its pieces.
    const bool rotationKeyed =
        c.track && TrackKindIs(c.track->GetKind(), &TrackKindRow::controller) && !c.bendUnderKeys;
    // When no piece yields a mesh, AppendBlockPieces returns 0 and the instance falls through to a
    // single record of its own mesh.
    if (r.object->ObjectType() == ON::instance_reference && c.animated && rotationKeyed && !r.historyRecordOnly &&
        !c.isGD1ChainCopy)
      if (const CRhinoInstanceObject* instance = CRhinoInstanceObject::Cast(r.object))
        if (AppendBlockPieces(*instance, input, c, r, bake, work) > 0) continue;

    // A baseline pivot lacks the driver's offset, but the mesh contains it. With a baseline of
    // (0,0,0) and an object now centred at (10,0,0), the mesh is shifted by -10 to sit around the
    // origin, while the record keeps (0,0,0).
    ON_3dPoint meshPivot = r.pivot;
    if (r.pivotFromBaseline) {
      const ON_BoundingBox box = r.object->BoundingBox();
      if (box.IsValid()) meshPivot = box.Center();
    }
    AbcAnimatedObject& record = AppendRecord(bake, input.sampleTimeCount, id, r.nodeName, r.layerPath, r);
    r.mesh.Transform(ON_Xform::TranslationTransformation(-ON_3dVector(meshPivot)));
    record.referenceMesh = std::move(r.mesh);
    work.push_back(WorkStateOf(c, r));
  }
  // Adds to the caller's counter, so a count from an earlier call is kept.
  if (input.skippedNoMesh) *input.skippedNoMesh += skipped;
  return skipped;
}

void BuildReferenceMeshes(ExportSession& session, std::size_t sampleTimeCount, std::vector<RecordWorkState>& work) {
  if (!session.bake) return;
  session.bake->sceneEvaluation = session.context.manager != nullptr;
  ReferenceMeshInput input;
  input.manager = session.context.manager;
  input.document = session.context.doc;
  input.candidates = &session.collection.candidates;
  input.hasSelection = session.collection.hasSelection;
  input.bz1BaselinePivots = &session.bz1BaselinePivots;
  input.sampleTimeCount = sampleTimeCount;
  input.debug = session.context.debug;
  input.groupDebug = session.groupDebug;
  input.progress = session.progress;
  input.skippedNoMesh = &session.skippedNoMesh;
  BuildReferenceMeshes(input, *session.bake, work);
}

// Sums whole reference meshes, not moved vertices. With records of 100, 200 and 50 vertices of
// which the last two can change shape, the result is 250, or 2500 over ten samples.
std::uint64_t PossibleSampleVertices(const AbcExportBake& bake, const std::vector<RecordWorkState>& work,
                                     AnimationManager* manager, const CRhinoDoc* doc) {
  std::uint64_t vertices = 0;
  const int count = std::min(bake.objects.Count(), static_cast<int>(work.size()));
  for (int j = 0; j < count; ++j) {
    const RecordWorkState& w = work[static_cast<std::size_t>(j)];
    bool mayDeform = w.historyDriven || w.historyRecordOnly || w.meshFromTrackSnapshot;
    if (const AnimationTrack* track = w.track)
      mayDeform = mayDeform || track->HasDeformation() || track->HasChannelKeys() || track->HasCurveAnimation() ||
                  track->UsesControlPointAnimation() || TrackKindIs(track->GetKind(), &TrackKindRow::deformsShape);
    ON_UUID control = ON_nil_uuid;
    // Asked only while the flags and the track have not settled the question. A nil control id
    // counts as no control.
    if (!mayDeform && manager && manager->GetMorphControlOfCaptive(w.sourceId, control) && ON_UuidIsNotNil(control))
      mayDeform = true;
    if (!mayDeform) {
      // A non-null object implies a non-null doc, which is what allows doc to be dereferenced on
      // the next line.
      const CRhinoObject* object = doc ? doc->LookupObject(w.sourceId) : nullptr;
      mayDeform = object && !BoundCurlControllers(*doc, *object).empty();
    }
    if (mayDeform) vertices += static_cast<std::uint64_t>(bake.objects[j].referenceMesh.VertexCount());
  }
  return vertices;
}
