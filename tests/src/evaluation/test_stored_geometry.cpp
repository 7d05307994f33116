// A track's rest geometry put back into its object through the one geometry
// replacement, which keeps the object's id and attributes.
#include "evaluation/StoredGeometryRestore.h"
#include "evaluation_test_support.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"

namespace {

// Checks which of a track's snapshots is put back into an object and what the caller is told about
// it. The objects start with geometry that differs from the snapshot, so a restore is visible.
// RestoreStoredGeometry returns the object and reports through its flag whether it replaced
// anything; the runtime serial number confirms when it did not.
class StoredGeometryTest : public EvaluationTest {
 protected:
  static ON_Mesh Triangle(double x) {
    ON_Mesh mesh;
    mesh.m_V = {ON_3dPoint(x, 0, 0), ON_3dPoint(x + 1, 0, 0), ON_3dPoint(x, 1, 0)};
    mesh.m_F.resize(1);
    mesh.SetTriangle(0, 0, 1, 2);
    return mesh;
  }
  ON_UUID NamedMesh(const ON_Mesh& mesh) {
    ON_3dmObjectAttributes a;
    a.m_name = L"Kept";
    return doc->AddMeshObject(mesh, &a)->Id();
  }
};

TEST_F(StoredGeometryTest, ReplacingAnObjectThatIsNotThereReportsNothing) {
  // Starts as true, so the false below must have been written by the call.
  bool replaced = true;
  EXPECT_EQ(ReplaceObjectGeometry(*doc, ON_UuidFromString(L"0badf00d-0000-4000-8000-000000000001"), Triangle(0), &replaced), nullptr);
  EXPECT_FALSE(replaced);
}

TEST_F(StoredGeometryTest, TheSnapshotMatchingTheObjectsTypeRestoresItKeepingIdAndAttributes) {
  const ON_Mesh rest = Triangle(0);
  // The object stands at x = 5 and the snapshot at x = 0, so leaving the mesh alone cannot pass as
  // a restore.
  const ON_UUID id = NamedMesh(Triangle(5));
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  ON_NurbsCurve line;
  line.Create(3, false, 2, 2);
  line.SetCV(0, ON_3dPoint(0, 0, 0));
  line.SetCV(1, ON_3dPoint(1, 0, 0));
  line.m_knot[0] = 0;
  line.m_knot[1] = 1;
  ASSERT_TRUE(track->SetCurveSnapshot(line));
  // A curve snapshot does not fit a mesh: nothing changes.
  bool restored = true;
  const unsigned int serial = doc->LookupObject(id)->RuntimeSerialNumber();
  const CRhinoObject* same = RestoreStoredGeometry(*manager, *doc, id, *track, doc->LookupObject(id), &restored);
  EXPECT_FALSE(restored);
  EXPECT_EQ(same->RuntimeSerialNumber(), serial);

  // The track now holds a curve and a mesh snapshot; the one that fits the object's type is used.
  track->SetMeshSnapshot(rest);
  const CRhinoObject* back = RestoreStoredGeometry(*manager, *doc, id, *track, doc->LookupObject(id), &restored);
  ASSERT_TRUE(restored);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ON_UuidCompare(back->Id(), id), 0);
  EXPECT_EQ(back->Attributes().m_name, ON_wString(L"Kept"));
  const ON_Mesh* mesh = ON_Mesh::Cast(back->Geometry());
  ASSERT_NE(mesh, nullptr);
  // Tolerance 0: the stored vertices come back unchanged.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(PointNear(mesh->m_V[i], rest.m_V[i], 0));
}

TEST_F(StoredGeometryTest, ABrepSnapshotRestoresWhateverTheObjectIsNow) {
  const ON_UUID id = NamedMesh(Triangle(0));
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2))));
  // Unlike the curve snapshot above, a Brep does not have to match the object's type: the mesh
  // becomes a box under the same id.
  track->SetBrepSnapshot(*box);
  track->SetMeshSnapshot(Triangle(7));  // never reached: the Brep comes first
  bool restored = false;
  const CRhinoObject* back = RestoreStoredGeometry(*manager, *doc, id, *track, doc->LookupObject(id), &restored);
  ASSERT_TRUE(restored);
  ASSERT_NE(ON_Brep::Cast(back->Geometry()), nullptr);
  EXPECT_TRUE(BoxNear(Box(id), box->BoundingBox(), 0));
}

}  // namespace
