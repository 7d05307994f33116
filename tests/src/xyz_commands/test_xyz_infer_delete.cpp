// XYZAI/XZYAI (frames inferred from geometry) and XYZDelete.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "rh_hostapi.h"
#include "support/document_fixture.h"
#include "xyz/BasePointInterop.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameInference.h"
#include "xyz/XYZFrameStore.h"

namespace {

using namespace xyz;

// Returns a string of its own, because the ON_wString it is copied from is gone at the end of the
// statement.
std::wstring Text(const ON_UUID& id) { return ON_UuidToString(id).Array(); }

// Compares direction and sign: an axis that points the opposite way is 2 away from the wanted one
// and fails.
void ExpectAxis(const ON_3dVector& got, const ON_3dVector& want, const char* what) {
  EXPECT_NEAR((got - want).Length(), 0.0, 1e-9) << what << ": " << got.x << " " << got.y << " " << got.z;
}

// A flat grid in the world XY plane, lx by ly, with n × n vertices.
ON_Mesh FlatGrid(double lx, double ly, int n) {
  // Vertices are numbered column by column, i along X and j along Y, so vertex (i, j) has index i
  // * n + j. The spacing divides by n - 1, so n must be at least 2.
  ON_Mesh mesh;
  int v = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) mesh.SetVertex(v++, ON_3dPoint(lx * i / (n - 1), ly * j / (n - 1), 0));
  // Each grid cell gets one triangle, so n = 5 gives 16 faces over 25 vertices. Using FaceCount()
  // as the index appends each face after the last.
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j) mesh.SetTriangle(mesh.FaceCount(), i * n + j, (i + 1) * n + j, (i + 1) * n + j + 1);
  return mesh;
}

class InferDeleteTest : public DocumentTest {
 protected:
  void SetUp() override {
    XYZAICommand();
    XZYAICommand();
    XYZDeleteCommand();
    XYZSetBasePointCommand();
    DocumentTest::SetUp();
    RhinoApp().SetCommandLineSink([this](const std::wstring& s) { out += s; });
  }
  // Commands leave their objects selected; each run here names its objects.
  vorlane::host::MacroSummary Run(const std::wstring& macro) {
    doc->UnselectAll();
    return vorlane::host::RunMacro(macro, L"", 1, 0);
  }
  // Searches everything printed since the last out.clear(), not just the latest run.
  bool Printed(const wchar_t* text) const { return out.find(text) != std::wstring::npos; }
  ON_UUID AddBox(const ON_3dPoint& lo, const ON_3dPoint& hi) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(lo, hi)));
    return doc->AddBrepObject(*brep)->Id();
  }
  std::wstring out;
};

TEST_F(InferDeleteTest, InferredFramesFollowTheLongestDirection) {
  // The rows add their objects to the document while the table is being built, so all three exist
  // before the first is checked. For the 10 x 4 x 2 box, Z takes the side of 10, X the side of 4
  // and Y the side of 2. The cube has no longest side and keeps the world axes. The flat mesh gets
  // Y along its normal, and its diagonal comes from 100 + 16 = 116.
  struct Row {
    const char* name;
    ON_UUID id;
    ON_3dVector x, y, z;
    ON_3dPoint point;
    double extent;
  } rows[] = {
      {"box 10x4x2", AddBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 4, 2)), {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {5, 2, 1},
       0.15 * std::sqrt(120.0)},
      {"cube", AddBox(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1)), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0},
       0.15 * std::sqrt(12.0)},
      {"flat mesh 10x4", doc->AddMeshObject(FlatGrid(10, 4, 5))->Id(), {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {5, 2, 0},
       0.15 * std::sqrt(116.0)},
  };
  for (const Row& r : rows) {
    InferredFrame f;
    ASSERT_TRUE(InferObjectFrame(*doc->LookupObject(r.id), f)) << r.name;
    ExpectAxis(f.x, r.x, r.name);
    ExpectAxis(f.y, r.y, r.name);
    ExpectAxis(f.z, r.z, r.name);
    EXPECT_NEAR((f.point - r.point).Length(), 0, 1e-12) << r.name;
    EXPECT_NEAR(f.extents.x, r.extent, 1e-12) << r.name;
    // The extent is one length shared by the axes, so the frame is drawn from the diagonal and not
    // from the separate sides.
    EXPECT_EQ(f.extents.x, f.extents.z) << r.name;
  }
}

// Near the largest numbers the corners' sum and the diagonal overflow: the
// frame still gets a finite point, and no extents rather than infinite ones.
TEST_F(InferDeleteTest, AFrameNearTheLargestNumbersStaysFinite) {
  // A double ends near 1.797e308. Adding the corners first gives 2.5e308, which is infinite,
  // although the centre 1.25e308 is well within range. The point therefore cannot be worked out as
  // the sum divided by two.
  const ON_UUID id = AddBox(ON_3dPoint(1e308, 1e308, 1e308), ON_3dPoint(1.5e308, 1.5e308, 1.5e308));
  InferredFrame f;
  ASSERT_TRUE(InferObjectFrame(*doc->LookupObject(id), f));
  EXPECT_TRUE(f.point.IsValid());
  // The tolerance looks huge but is only about 1e-13 of the value.
  EXPECT_NEAR(f.point.x, 1.25e308, 1e295);
  EXPECT_TRUE(f.extents.IsValid());
  // Here the width itself, 2e308, is beyond the range of a double. The extent then has to be 0,
  // which stands for no extents.
  const ON_BoundingBox box(ON_3dPoint(-1e308, 0, 0), ON_3dPoint(1e308, 0, 0));
  EXPECT_EQ(BasePointInterop::DefaultAxisExtent(box), 0.0);
}

TEST(FrameInference, EigenSolverDiagonalizesASymmetricMatrix) {
  const double a[3][3] = {{4, 1, 0.5}, {1, 3, 0.25}, {0.5, 0.25, 1}};
  double values[3], v[3][3];
  ASSERT_TRUE(SymmetricEigen3(a, values, v));
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      // The eigenvectors are the columns of v: v[i][k] is component i of vector k. Each row of the
      // matrix times that vector must equal the eigenvalue times the component.
      const double av = a[i][0] * v[0][k] + a[i][1] * v[1][k] + a[i][2] * v[2][k];
      EXPECT_NEAR(av, values[k] * v[i][k], 1e-9) << k << " " << i;
    }
  // The eigenvalues add up to the trace, 4 + 3 + 1 = 8, whatever order they come in.
  EXPECT_NEAR(values[0] + values[1] + values[2], 8.0, 1e-12);
  // An entry that is not a number must be refused instead of running through the solver.
  const double bad[3][3] = {{std::nan(""), 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_FALSE(SymmetricEigen3(bad, values, v));
}

TEST(FrameInference, PrincipalAxesNeedThreePointsAndPlanarFacesTwoNormals) {
  ON_Mesh two;
  two.SetVertex(0, ON_3dPoint(0, 0, 0));
  two.SetVertex(1, ON_3dPoint(1, 0, 0));
  std::vector<ON_3dPoint> points;
  // Sampling itself accepts two points, and the mesh needs no faces for it. It is the principal
  // axes that refuse, since two points fix a line but no second direction.
  ASSERT_TRUE(SampleGeometryPoints(two, 2048, points));
  EXPECT_EQ(points.size(), 2u);
  ON_3dVector z, x;
  EXPECT_FALSE(InferFrameByPrincipalAxes(two, z, x));
  // A dense mesh is thinned to between budget and twice the budget.
  const ON_Mesh dense = FlatGrid(1, 1, 100);
  // The mesh has 100 x 100 = 10000 vertices, well over twice the budget, so some must be dropped.
  // The budget acts as a lower bound here, and callers have to expect almost double that number.
  ASSERT_TRUE(SampleGeometryPoints(dense, 2048, points));
  EXPECT_GE(points.size(), 2048u);
  EXPECT_LT(points.size(), 4096u);
  // One planar face: one normal only.
  ON_Brep single;
  std::unique_ptr<ON_NurbsSurface> face(ON_NurbsSurfaceQuadrilateral(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0),
                                                                     ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0)));
  single.AddFace(*face);
  // A frame needs a second, different normal to fix X. FindPlanarNormal asks for one direction
  // only and succeeds on the same B-rep.
  EXPECT_FALSE(InferFrameFromPlanarFaces(single, z, x));
  ASSERT_TRUE(FindPlanarNormal(single, z));
  ExpectAxis(z, ON_3dVector(0, 0, 1), "face normal");
  // A twisted face is not planar.
  std::unique_ptr<ON_NurbsSurface> twisted(ON_NurbsSurfaceQuadrilateral(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0),
                                                                        ON_3dPoint(1, 1, 1e-6), ON_3dPoint(0, 1, 0)));
  // Lifting one corner by 1e-6 is already enough to fail the planarity test.
  EXPECT_FALSE(twisted->IsPlanar());
  EXPECT_FALSE(FindPlanarNormal(*twisted, z));
}

TEST_F(InferDeleteTest, XYZAIStoresBothFormsAndXZYAIGivesTheSameFrame) {
  // Two equal boxes, one for each command, so any difference between the frames would come from
  // the command.
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 4, 2));
  const ON_UUID b = AddBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 4, 2));
  ASSERT_TRUE(Run(L"XYZAI " + Text(a) + L" _Enter").Ok());
  EXPECT_TRUE(Printed(L"XYZAI: updated 1 object(s), skipped 0, failed 0.\n"));
  // Both commands report under the name XYZAI with the same text, so without clearing, the first
  // run's line would satisfy the second check.
  out.clear();
  ASSERT_TRUE(Run(L"XZYAI " + Text(b) + L" _Enter").Ok());
  EXPECT_TRUE(Printed(L"XYZAI: updated 1 object(s), skipped 0, failed 0.\n"));
  XYZFrame fromStrings, fromData, other;
  ASSERT_TRUE(BasePointInterop::GetFrameFromAttributes(doc->LookupObject(a), fromStrings));
  ASSERT_TRUE(BasePointInterop::GetFrameFromUserData(doc->LookupObject(a), fromData));
  ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(b), other));
  // One set of expectations for three frames: the strings and the user data of the first box, and
  // whatever GetFrame finds on the second.
  for (const XYZFrame* f : {&fromStrings, &fromData, &other}) {
    EXPECT_EQ(f->point, ON_3dPoint(5, 2, 1));
    ExpectAxis(f->frame.zaxis, ON_3dVector(1, 0, 0), "Z");
    ExpectAxis(f->frame.xaxis, ON_3dVector(0, 1, 0), "X");
    EXPECT_NEAR(f->extents.y, 0.15 * std::sqrt(120.0), 1e-12);
  }
}

TEST_F(InferDeleteTest, XYZAIGivesEachGroupMemberAndProxySourceItsOwnFrame) {
  // The longest sides run along X here, along Z for tall and along Y for source. A frame shared by
  // the group, as XYZSetBasePoint gives, could not match all three.
  const ON_UUID long_ = AddBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 1, 1));
  const ON_UUID tall = AddBox(ON_3dPoint(20, 0, 0), ON_3dPoint(21, 1, 10));
  const ON_UUID source = AddBox(ON_3dPoint(40, 0, 0), ON_3dPoint(41, 6, 1));
  ON_3dmObjectAttributes proxyAttributes;
  proxyAttributes.SetUserString(L"Tamsorin.ProxySourceId", Text(source).c_str());
  std::unique_ptr<ON_Brep> proxyBrep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(50, 0, 0), ON_3dPoint(51, 1, 1))));
  const ON_UUID proxy = doc->AddBrepObject(*proxyBrep, &proxyAttributes)->Id();
  // The source stays outside the group and can be reached only through the proxy's string.
  doc->GroupTable().AddGroup(L"G", {long_, tall, proxy});
  // Only tall is picked. The count of 4 is made up of the three group members and the proxy's
  // source.
  ASSERT_TRUE(Run(L"XYZAI " + Text(tall) + L" _Enter").Ok());
  EXPECT_TRUE(Printed(L"XYZAI: updated 4 object(s), skipped 0, failed 0.\n"));
  XYZFrame f;
  ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(long_), f));
  ExpectAxis(f.frame.zaxis, ON_3dVector(1, 0, 0), "long");
  ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(tall), f));
  ExpectAxis(f.frame.zaxis, ON_3dVector(0, 0, 1), "tall");
  ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(source), f));
  ExpectAxis(f.frame.zaxis, ON_3dVector(0, 1, 0), "source");
}

TEST_F(InferDeleteTest, XYZAIOnAPointlessPickIsRefusedByTheFilter) {
  const ON_UUID point = doc->AddPointObject(ON_3dPoint(1, 2, 3))->Id();
  doc->LookupObject(point)->Select(true);  // pre-selected, does not pass the filter: ignored, asks
  EXPECT_FALSE(Run(L"XYZAI _Cancel").Ok());
  XYZFrame f;
  EXPECT_FALSE(BasePointInterop::GetFrame(doc->LookupObject(point), f));
  // The summary line starts with this prefix, so its absence shows that the command ended before
  // updating anything.
  EXPECT_FALSE(Printed(L"XYZAI:"));
}

TEST_F(InferDeleteTest, DeleteRemovesEveryKeyAndTheUserDataAcrossTheGroup) {
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
  const ON_UUID b = AddBox(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1));
  const ON_UUID source = AddBox(ON_3dPoint(4, 0, 0), ON_3dPoint(5, 1, 1));
  ON_3dmObjectAttributes pa;
  pa.SetUserString(L"Tamsorin.ProxySourceId", Text(source).c_str());
  std::unique_ptr<ON_Brep> pb(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(6, 0, 0), ON_3dPoint(7, 1, 1))));
  const ON_UUID proxy = doc->AddBrepObject(*pb, &pa)->Id();
  doc->GroupTable().AddGroup(L"G", {a, b, proxy});
  // One pick is enough to give frames to the whole group, so that the deletion has something to
  // remove from the members that are not picked.
  ASSERT_TRUE(Run(L"XYZAI " + Text(a) + L" _Enter").Ok());
  ASSERT_TRUE(Run(L"XYZAI " + Text(source) + L" _Enter").Ok());
  // Legacy keys too.
  ON_3dmObjectAttributes legacy = doc->LookupObject(b)->Attributes();
  legacy.SetUserString(L"XYZ.FrameX", L"0 1 0");
  doc->ModifyObjectAttributes(CRhinoObjRef(b), legacy);
  out.clear();
  // b alone is picked, and the deletion spreads as XYZAI does: to a and the proxy through the
  // group, and to the source through the proxy.
  ASSERT_TRUE(Run(L"XYZDelete " + Text(b) + L" _Enter").Ok());
  EXPECT_TRUE(Printed(L"Deleted XYZ coordinate for 4 object(s).\n"));
  for (const ON_UUID& id : {a, b, proxy, source}) {
    const CRhinoObject* object = doc->LookupObject(id);
    XYZFrame f;
    EXPECT_FALSE(BasePointInterop::GetFrame(object, f));
    // GetFrame already fails above. The user data and the keys are checked one by one as well,
    // since remains that no longer make up a frame must go too.
    EXPECT_EQ(CXYZBasePointUserData::Get(object->Geometry()), nullptr);
    ON_wString text;
    for (const wchar_t* key : {L"XYZ.BasePoint", L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ", L"XYZ.Extents", L"XYZ.FrameX"})
      EXPECT_FALSE(object->Attributes().GetUserString(key, text));
  }
}

TEST_F(InferDeleteTest, DeleteCountsLegacyOnlyObjectsAndSkipsFramelessOnes) {
  ON_3dmObjectAttributes legacy;
  legacy.SetUserString(L"XYZ.FrameZ", L"0 0 1");
  const ON_UUID old = doc->AddPointObject(ON_3dPoint(0, 0, 0), &legacy)->Id();
  const ON_UUID bare = doc->AddPointObject(ON_3dPoint(1, 0, 0))->Id();
  // With nothing to remove the command ends with the result nothing, which is neither a success
  // nor a failure.
  EXPECT_EQ(Run(L"XYZDelete " + Text(bare) + L" _Enter").worst, CRhinoCommand::nothing);
  EXPECT_TRUE(Printed(L"No objects updated.\n"));
  out.clear();
  // Two objects are picked and one is counted. A legacy key alone makes an object count, even
  // though it has no base point, while the bare point is passed over.
  ASSERT_TRUE(Run(L"XYZDelete " + Text(old) + L" " + Text(bare) + L" _Enter").Ok());
  EXPECT_TRUE(Printed(L"Deleted XYZ coordinate for 1 object(s).\n"));
  ON_wString text;
  EXPECT_FALSE(doc->LookupObject(old)->Attributes().GetUserString(L"XYZ.FrameZ", text));
}

TEST_F(InferDeleteTest, DeleteUndoesInOneStep) {
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 4, 2));
  ASSERT_TRUE(Run(L"XYZAI " + Text(a) + L" _Enter").Ok());
  ASSERT_TRUE(Run(L"XYZDelete " + Text(a) + L" _Enter").Ok());
  XYZFrame f;
  EXPECT_FALSE(BasePointInterop::GetFrame(doc->LookupObject(a), f));
  // A single Undo takes back the deletion and must restore strings and user data together. If the
  // two were removed in separate undo steps, one of the reads below would fail. The earlier XYZAI
  // run stays in place, hence the point (5, 2, 1).
  ASSERT_TRUE(doc->Undo());
  ASSERT_TRUE(BasePointInterop::GetFrameFromAttributes(doc->LookupObject(a), f));
  ASSERT_TRUE(BasePointInterop::GetFrameFromUserData(doc->LookupObject(a), f));
  EXPECT_EQ(f.point, ON_3dPoint(5, 2, 1));
}

TEST_F(InferDeleteTest, AMeshCollapsedToAPointGetsTheWorldFrameAndNoExtents) {
  ON_Mesh mesh;
  // Four vertices at one position: there are enough points for the principal axes, but they have
  // no spread and so give no direction.
  for (int i = 0; i < 4; ++i) mesh.m_V.emplace_back(2, 3, 4);
  ON_3dVector z, x;
  EXPECT_FALSE(InferFrameByPrincipalAxes(mesh, z, x));
  mesh.SetTriangle(0, 0, 1, 2);
  const CRhinoObject* object = doc->AddMeshObject(mesh);
  ASSERT_NE(object, nullptr);
  InferredFrame f;
  // Inference still succeeds when no step finds a direction: the world axes stand in, the point is
  // the shared position, and a diagonal of zero gives zero extents.
  ASSERT_TRUE(InferObjectFrame(*object, f));
  EXPECT_EQ(f.point, ON_3dPoint(2, 3, 4));
  ExpectAxis(f.z, ON_3dVector(0, 0, 1), "Z");
  ExpectAxis(f.x, ON_3dVector(1, 0, 0), "X");
  EXPECT_EQ(f.extents, ON_3dVector(0, 0, 0));
}

TEST_F(InferDeleteTest, DeleteRemovesUserDataInPlaceFromKindsThatAreNotReplaced) {
  // The raw pointer is never deleted here. It is handed to the new object, and that object to the
  // document.
  ON_Point* point = new ON_Point(ON_3dPoint(1, 2, 3));
  // The user data is put on the geometry by hand, with no strings beside it, because
  // XYZSetBasePoint stores strings on a point object.
  CXYZBasePointUserData::GetOrCreate(point, true)->SetBasePoint(ON_3dPoint(1, 2, 3));
  CRhinoObject* object = CRhinoObject::CreateForGeometry(point, ON_3dmObjectAttributes());
  ASSERT_TRUE(doc->AddObject(object));
  const ON_UUID id = object->Id();
  // Adding the object may have marked the document as changed. With the flag cleared, the last
  // check shows that the deletion marks it by itself, even though the object is edited in place.
  doc->SetModifiedFlag(false);
  ASSERT_TRUE(Run(L"XYZDelete " + Text(id) + L" _Enter").Ok());
  EXPECT_TRUE(Printed(L"Deleted XYZ coordinate for 1 object(s).\n"));
  EXPECT_EQ(CXYZBasePointUserData::Get(doc->LookupObject(id)->Geometry()), nullptr);
  EXPECT_TRUE(doc->IsModified());
}

}  // namespace
