// The post-pass of objects that move only through construction history:
// rigid copies of the reference become transforms, anything else stays
// vertex animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationTrack.h"
#include "export/ExportReferenceMeshes.h"
#include "export/ExportSampleMeshes.h"
#include "export/AbcSampleRecords.h"
#include "export_test_support.h"

namespace {

// A tetrahedron around the origin: four vertices not in one plane.
ON_Mesh HistoryTetra() {
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(-1, -1, -1));
  mesh.SetVertex(1, ON_3dPoint(2, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(0, 1.5, 0));
  mesh.SetVertex(3, ON_3dPoint(0, 0, 3));
  mesh.SetTriangle(0, 0, 2, 1);
  mesh.SetTriangle(1, 0, 1, 3);
  mesh.SetTriangle(2, 1, 2, 3);
  mesh.SetTriangle(3, 2, 0, 3);
  return mesh;
}

const ON_3dPoint kHistoryPivot(10, 20, 30);

// A history-record object whose samples hold, in local space (no transform,
// the pivot as world position), the reference moved by each motion.
struct HistoryBake {
  AbcExportBake bake;
  std::vector<RecordWorkState> work;

  explicit HistoryBake(const std::vector<ON_Xform>& motions, bool deformed = true) {
    AbcAnimatedObject& o = bake.objects.AppendNew();
    o.pivot = kHistoryPivot;
    o.referenceMesh = HistoryTetra();
    for (std::size_t k = 0; k < motions.size(); ++k) {
      AbcSampleMesh& s = o.samples.AppendNew();
      s.time = static_cast<double>(k);
      s.pivot = s.worldPosition = kHistoryPivot;
      s.hasMesh = s.hasDeformation = true;
      s.mesh = o.referenceMesh;
      s.mesh.Transform(ON_Xform::TranslationTransformation(-ON_3dVector(kHistoryPivot)) * motions[k]);
    }
    RecordWorkState w;
    w.historyRecordOnly = true;
    w.meshDeformed = deformed;
    work.push_back(w);
  }
  const AbcAnimatedObject& Object() const { return bake.objects[0]; }
};

ON_Xform HistoryTurn(double angle, const ON_3dVector& move) {
  return ON_Xform::TranslationTransformation(move) * ON_Xform::RotationTransformation(angle, ON_3dVector(0, 1, 1), ON_3dPoint(1, 0, 0));
}

// Where a sample puts the reference (or its own mesh) in the world.
ON_BoundingBox HistoryPlacedBox(const AbcAnimatedObject& o, const AbcSampleMesh& s) {
  ON_Mesh placed = s.hasMesh ? s.mesh : o.referenceMesh;
  placed.Transform(SampleLocalToWorld(s));
  return placed.BoundingBox();
}

}  // namespace

TEST(ExportHistoryPostPass, RigidCopiesBecomeTransformsWithoutMeshes) {
  const std::vector<ON_Xform> motions = {ON_Xform::TranslationTransformation(ON_3dVector(kHistoryPivot)),
                                         HistoryTurn(0.4, ON_3dVector(12, 20, 30)), HistoryTurn(-1.2, ON_3dVector(5, 25, 31))};
  HistoryBake h(motions);
  RunHistoryObjectPostPass(h.bake, h.work);
  EXPECT_FALSE(h.work[0].meshDeformed);
  for (int k = 0; k < h.Object().samples.Count(); ++k) {
    const AbcSampleMesh& s = h.Object().samples[k];
    EXPECT_FALSE(s.hasMesh || s.hasDeformation || s.topologyChanged) << k;
    EXPECT_EQ(s.mesh.VertexCount(), 0) << k;
    ON_Mesh expected = HistoryTetra();
    expected.Transform(motions[static_cast<std::size_t>(k)]);
    const ON_BoundingBox placed = HistoryPlacedBox(h.Object(), s), want = expected.BoundingBox();
    EXPECT_LE(placed.m_min.DistanceTo(want.m_min) + placed.m_max.DistanceTo(want.m_max), 1e-9) << k;
    EXPECT_EQ(s.isRigidSample, s.hasTransform) << k;
  }
  EXPECT_TRUE(h.Object().samples[1].hasTransform);
}

TEST(ExportHistoryPostPass, OneNonRigidSampleKeepsEverySampleAsWorldMeshes) {
  HistoryBake h({HistoryTurn(0.4, ON_3dVector(12, 20, 30)), HistoryTurn(0.8, ON_3dVector(12, 20, 30))});
  AbcSampleMesh& bent = h.bake.objects[0].samples[1];
  bent.mesh.m_V[3].z += 0.5;
  const ON_BoundingBox before0 = HistoryPlacedBox(h.Object(), h.Object().samples[0]);
  RunHistoryObjectPostPass(h.bake, h.work);
  EXPECT_TRUE(h.work[0].meshDeformed);
  for (int k = 0; k < 2; ++k) {
    const AbcSampleMesh& s = h.Object().samples[k];
    EXPECT_TRUE(s.hasMesh && s.hasDeformation) << k;
    EXPECT_FALSE(s.hasTransform || s.isRigidSample || s.isDriven) << k;
    EXPECT_TRUE(s.transform.IsIdentity()) << k;
    EXPECT_EQ(s.worldPosition, kHistoryPivot) << k;
  }
  // The mesh is now the world mesh relative to the pivot: placed, it stands where it stood.
  const ON_BoundingBox after0 = HistoryPlacedBox(h.Object(), h.Object().samples[0]);
  EXPECT_LE(before0.m_min.DistanceTo(after0.m_min) + before0.m_max.DistanceTo(after0.m_max), 1e-9);
}

TEST(ExportHistoryPostPass, AnObjectThatNeverDeformedLosesItsMeshesAndKeepsItsTransforms) {
  HistoryBake h({HistoryTurn(0.4, ON_3dVector(12, 20, 30))}, false);
  AbcSampleMesh& s = h.bake.objects[0].samples[0];
  s.hasTransform = true;
  s.transform = ON_Xform::DiagonalTransformation(2.0);
  RunHistoryObjectPostPass(h.bake, h.work);
  EXPECT_FALSE(s.hasMesh);
  EXPECT_EQ(s.mesh.VertexCount(), 0);
  EXPECT_EQ(s.transform, ON_Xform::DiagonalTransformation(2.0));
  EXPECT_TRUE(s.isRigidSample);

  // A record with a track is not the post-pass's business.
  HistoryBake tracked({HistoryTurn(0.4, ON_3dVector(12, 20, 30))});
  AnimationTrack track(ON_CreateUuid(), 0);
  tracked.work[0].track = &track;
  RunHistoryObjectPostPass(tracked.bake, tracked.work);
  EXPECT_TRUE(tracked.Object().samples[0].hasMesh);
}
