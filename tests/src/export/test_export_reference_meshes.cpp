// The reference meshes of an export: where each record's mesh comes from,
// which pivot it is stored about, block instances split into pieces, and
// candidates without a mesh.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/ExportCandidates.h"
#include "export/ExportReferenceMeshes.h"
#include "export/AbcSampleRecords.h"
#include "export_test_support.h"
#include "on_instance.h"
#include "rh_instance.h"
#include "src/evaluation/evaluation_test_support.h"
#include "xyz/BasePointInterop.h"

namespace {

// Runs BuildReferenceMeshes on small scenes and checks the records it writes to the bake. Each
// test adds objects and, where needed, tracks or baseline pivots, wraps them with Entry and hands
// them to Prepare, which fills the bake and the work states. A record and its work state share one
// index. Prepare does not empty either of them, so a test that prepares twice resets both in
// between.
class ReferenceMeshTest : public EvaluationTest {
 protected:
  ExportCandidate Entry(const ON_UUID& id, AnimationTrack* track, bool animated = true) {
    return export_test::CandidateFor(*doc, id, track, animated);
  }
  // Returns what BuildReferenceMeshes returns, the number of candidates skipped. The input holds
  // plain pointers, so the candidates are first moved into a member that outlives the call, and
  // the frame cache scope spans the whole build.
  int Prepare(std::vector<ExportCandidate> candidates, bool debug = false) {
    list = std::move(candidates);
    XYZFrameBatchCache frames;
    BasePointInterop::BatchCacheScope batch(frames);
    ReferenceMeshInput input;
    input.manager = manager.get();
    input.document = doc.get();
    input.candidates = &list;
    input.bz1BaselinePivots = &baselines;
    input.debug = debug;
    // An arbitrary count; the snapshot test expects each record to reserve room for at least this
    // many samples.
    input.sampleTimeCount = 10;
    return BuildReferenceMeshes(input, bake, work);
  }
  std::vector<ExportCandidate> list;
  UuidMap<ON_3dPoint> baselines;
  AbcExportBake bake;
  std::vector<RecordWorkState> work;
};

}  // namespace

TEST_F(ReferenceMeshTest, ATracksMeshSnapshotIsTheReferenceEvenForABrep) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetPivot(ON_3dPoint(0.5, 0.5, 0.5));
  // The quad has 4 vertices and a meshed box 24, so the vertex count below tells which of the two
  // became the reference.
  track->SetMeshSnapshot(export_test::UnitQuad());
  EXPECT_EQ(Prepare({Entry(id, track)}), 0);
  ASSERT_EQ(bake.objects.Count(), 1);
  ASSERT_EQ(work.size(), 1u);
  EXPECT_TRUE(work[0].meshFromTrackSnapshot);
  EXPECT_EQ(bake.objects[0].pivot, ON_3dPoint(0.5, 0.5, 0.5));
  const ON_Mesh& reference = bake.objects[0].referenceMesh;
  ASSERT_EQ(reference.VertexCount(), 4);
  // Vertex 2 of the quad is (1, 1, 0); less the pivot (0.5, 0.5, 0.5) that gives (0.5, 0.5, -0.5).
  EXPECT_EQ(reference.m_V[2], ON_3dPoint(0.5, 0.5, -0.5)) << "stored relative to the pivot";
  EXPECT_GE(bake.objects[0].samples.Capacity(), 10);
}

TEST_F(ReferenceMeshTest, RenderMeshesAreMadeWithTheDocumentsSettingsWhenMissing) {
  doc->Properties().SetRenderMeshParameters(ON_MeshParameters(1));
  const ON_UUID id = AddBox(ON_3dPoint(2, 0, 0));
  ON_SimpleArray<const ON_Mesh*> meshes;
  // Guards the premise: the box starts without render meshes, so those found after Prepare were
  // made by it.
  ASSERT_EQ(doc->LookupObject(id)->GetMeshes(ON::render_mesh, meshes), 0);
  Prepare({Entry(id, nullptr)});
  ASSERT_EQ(bake.objects.Count(), 1);
  EXPECT_EQ(bake.objects[0].referenceMesh.VertexCount(), 24) << "six faces of one quad each";
  EXPECT_EQ(doc->LookupObject(id)->GetMeshes(ON::render_mesh, meshes), 1) << "the object keeps the meshes made";
  // Without a track or a stored frame the pivot is the box centre, and the mesh is centred on it.
  EXPECT_EQ(bake.objects[0].pivot, ON_3dPoint(2.5, 0.5, 0.5));
  const ON_BoundingBox box = bake.objects[0].referenceMesh.BoundingBox();
  EXPECT_EQ(box.Center(), ON_3dPoint(0, 0, 0));
}

TEST_F(ReferenceMeshTest, CandidatesWithoutAMeshAreSkippedAndCounted) {
  ON_NurbsCurve line;
  line.CreateLine(ON_Line({0, 0, 0}, {1, 0, 0}));
  CRhinoObject* curve = doc->AddCurveObject(line);
  // The attributes are a copy, so the new name takes effect through ModifyObjectAttributes. The
  // skip message prints this name.
  ON_3dmObjectAttributes named = curve->Attributes();
  named.m_name = L"Wire";
  doc->ModifyObjectAttributes(CRhinoObjRef(curve->Id()), named);
  const ON_UUID box = AddBox(ON_3dPoint(0, 0, 0));
  const bool was = RhinoApp().CaptureCommandWindowPrint(true);
  std::vector<ON_wString> lines;
  // Empties what was captured earlier, so that the lines read after Prepare come from that call
  // alone.
  RhinoApp().CommandWindowCapturedStrings(lines, true);
  EXPECT_EQ(Prepare({Entry(curve->Id(), nullptr), Entry(box, nullptr)}, true), 1);
  RhinoApp().CommandWindowCapturedStrings(lines, true);
  RhinoApp().CaptureCommandWindowPrint(was);
  ASSERT_EQ(bake.objects.Count(), 1) << "the export goes on with the others";
  // The curve came first among the candidates but left no record, so the box is record 0: a record
  // index is not a candidate index.
  EXPECT_EQ(bake.objects[0].id, box);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(lines[0])), L"[ABC Export] Skipping Wire: unable to generate render mesh.\n");
}

TEST_F(ReferenceMeshTest, ABlockTurnedByRotationKeysBecomesOneRecordPerPiece) {
  CRhinoInstanceDefinitionTable& table = doc->InstanceDefinitionTable();
  const ON_Mesh a = export_test::UnitQuad();
  ON_Mesh b = export_test::UnitQuad();
  // The second piece sits 2 higher, which lets the bounding box below tell it from the first.
  b.Transform(ON_Xform::TranslationTransformation(0, 0, 2));
  const int definition = table.AddInstanceDefinition(L"Gear", {&a, &b});
  ASSERT_GE(definition, 0);
  const CRhinoObject* instance = doc->AddInstanceObject(definition, ON_Xform::TranslationTransformation(10, 0, 0));
  ASSERT_NE(instance, nullptr);
  ON_3dmObjectAttributes named = instance->Attributes();
  // The space matters: record names and the group label show it as an underscore, "Gear_1".
  named.m_name = L"Gear 1";
  doc->ModifyObjectAttributes(CRhinoObjRef(instance->Id()), named);
  const ON_UUID id = instance->Id();

  // No keys are added; the kind of the track is enough here to split the instance.
  AnimationTrack* rotation = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  rotation->SetPivot(ON_3dPoint(10, 0, 0));
  Prepare({Entry(id, rotation)});
  ASSERT_EQ(bake.objects.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const AbcAnimatedObject& piece = bake.objects[i];
    const std::wstring name(static_cast<const wchar_t*>(piece.name));
    // rfind with position 0 tests for a prefix, so more text may follow the piece number.
    EXPECT_EQ(name.rfind(L"Gear_1_mesh_" + std::to_wstring(i + 1), 0), 0u) << "instance, piece and number: " << i;
    const std::wstring path(static_cast<const wchar_t*>(piece.layerPath));
    // The layer path carries the instance's id and label, which ties its pieces together although
    // each has an id of its own.
    const std::wstring tag = L"|__TMN_VGRP=" + std::wstring(static_cast<const wchar_t*>(ON_UuidToString(id))) + L"|__TMN_VGRPLABEL=Gear_1";
    EXPECT_NE(path.find(tag), std::wstring::npos) << i;
    EXPECT_NE(piece.id, id);
    EXPECT_TRUE(work[static_cast<std::size_t>(i)].isBlockPiece);
    EXPECT_EQ(work[static_cast<std::size_t>(i)].sourceId, id);
  }
  // Placed by the instance transform, relative to the pivot.
  EXPECT_EQ(bake.objects[1].referenceMesh.BoundingBox().m_min, ON_3dPoint(0, 0, 2));

  // The same instance keyed as a whole by a Keyframe track: one record of all pieces.
  bake = AbcExportBake();
  // Bake and work states are reset together because their indices must keep matching.
  work.clear();
  manager->RemoveTrack(id, TrackType::QuaternionKey);
  AnimationTrack* keys = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  Prepare({Entry(id, keys)});
  ASSERT_EQ(bake.objects.Count(), 1);
  // Two quads of 4 vertices each, joined in one mesh.
  EXPECT_EQ(bake.objects[0].referenceMesh.VertexCount(), 8);
  EXPECT_FALSE(work[0].isBlockPiece);
}

TEST_F(ReferenceMeshTest, ABaselinePivotKeepsTheMeshCentredOnTheObject) {
  const ON_UUID id = AddBox(ON_3dPoint(4, 0, 0));
  baselines[id] = ON_3dPoint(1, 2, 3);
  Prepare({Entry(id, nullptr)});
  ASSERT_EQ(bake.objects.Count(), 1);
  EXPECT_EQ(bake.objects[0].pivot, ON_3dPoint(1, 2, 3));
  EXPECT_TRUE(work[0].pivotFromBZ1Baseline);
  // The box centre is (4.5, 0.5, 0.5). Stored about the baseline pivot (1, 2, 3), the mesh would
  // be centred on (3.5, -1.5, -2.5); a centre at the origin shows that the baseline sets the pivot
  // but not the mesh's own origin.
  EXPECT_EQ(bake.objects[0].referenceMesh.BoundingBox().Center(), ON_3dPoint(0, 0, 0));
}
