// xyzR and XYZ3: whole frames from picked points, written to every target in
// both stored forms with the reference's extents.
#include "rh_hostapi.h"
#include "src/xyz_ui/xyz_ui_test_support.h"
#include "support/geometry_near.h"
#include "xyz_commands/XYZFrameCommands.h"
#include "xyz_commands/XYZFrameEdit.h"

namespace {

using xyzui::XYZUiTest;

class FrameCommandTest : public XYZUiTest {
 protected:
  void SetUp() override {
    XYZUiTest::SetUp();
    XYZAlignZAxisCommand();
    XYZDefineFrameCommand();
  }
  vorlane::host::MacroSummary Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0); }
  static std::wstring Id(const ON_UUID& id) { return ON_UuidToString(id).str(); }
  // Reads the frame from the user data on the geometry, while StringVector reads the attribute
  // strings. A failed read is recorded as a test failure but does not stop the test. Pass extents
  // only when they matter.
  ON_Plane UserDataPlane(const ON_UUID& id, ON_3dVector* extents = nullptr) {
    ON_Plane plane;
    ON_3dVector e;
    EXPECT_TRUE(CXYZBasePointUserData::GetPlaneAndExtents(doc->LookupObject(id)->Geometry(), plane, e));
    if (extents) *extents = e;
    return plane;
  }
  // The components start at zero and neither call's result is checked, so comparing with a zero
  // vector would not prove that the key exists.
  ON_3dVector StringVector(const ON_UUID& id, const wchar_t* key) {
    double x = 0, y = 0, z = 0;
    ON_wString s;
    doc->LookupObject(id)->Attributes().GetUserString(key, s);
    ParseTriple(s, x, y, z);
    return ON_3dVector(x, y, z);
  }
};

// The hint only has to give a direction across Z. In the third case (1,0,3) loses its part along
// Z, 3, and leaves X = (1,0,0). In the second, X = (0,0,1) and Y = Z x X = (0,-1,0).
TEST(FrameMath, CompleteFromZKeepsTheHintOrFallsBack) {
  struct Case { ON_3dVector dir, hint, x, y; } cases[] = {
      {{0, 0, 5}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // hint along Z: Z x world X vanishes, Z x world Y = world Z
      {{0, 0, 1}, {1, 0, 3}, {1, 0, 0}, {0, 1, 0}}};
  for (const Case& c : cases) {
    ON_3dVector X, Y, Z;
    ASSERT_TRUE(CompleteXYZFrameFromZ(c.dir, c.hint, X, Y, Z));
    EXPECT_TRUE(VectorWithin(X, c.x, 1e-12));
    EXPECT_TRUE(VectorWithin(Y, c.y, 1e-12));
  }
  ON_3dVector X, Y, Z;
  // Two inputs that define no frame: a zero direction, and three points on one line, which leave
  // nothing for Y.
  EXPECT_FALSE(CompleteXYZFrameFromZ(ON_3dVector(0, 0, 0), ON_3dVector(1, 0, 0), X, Y, Z));
  EXPECT_FALSE(XYZFrameFromThreePoints(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(5, 0, 0), X, Y, Z));
  // The second point gives (0,2,0), so X is (0,1,0). The third gives (-1,4,0); taking away its 4
  // along X leaves Y = (-1,0,0), and X x Y is (0,0,1).
  ASSERT_TRUE(XYZFrameFromThreePoints(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 3, 1), ON_3dPoint(0, 5, 1), X, Y, Z));
  EXPECT_TRUE(VectorWithin(X, ON_3dVector(0, 1, 0), 1e-12));
  EXPECT_TRUE(VectorWithin(Y, ON_3dVector(-1, 0, 0), 1e-12));
  EXPECT_TRUE(VectorWithin(Z, ON_3dVector(0, 0, 1), 1e-12));
}

TEST_F(FrameCommandTest, AlignZSetsBasePointAndAxesOnEveryTargetWithoutMovingThem) {
  const ON_UUID a = AddFramedMesh(ON_3dPoint(0, 0, 0), ON_3dVector(1, 2, 3), ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 0));
  const ON_UUID b = AddFramedPoint(ON_3dPoint(5, 0, 0), L"5 0 0", L"7 7 7");
  doc->GroupTable().AddGroup(L"G", {a, b});
  // Only a is named, and _Enter ends the selection; b is reached through the group, hence the
  // count of 2. The two points give the direction (0,0,3), which becomes the unit Z axis.
  ASSERT_TRUE(Run(L"xyzR " + Id(a) + L" _Enter 1,1,1 1,1,4").Ok()) << out;
  EXPECT_NE(out.find(L"base point set to start point, 2 object(s)."), std::wstring::npos) << out;
  ON_3dVector extents;
  const ON_Plane plane = UserDataPlane(a, &extents);
  EXPECT_EQ(plane.origin, ON_3dPoint(1, 1, 1));
  EXPECT_TRUE(VectorWithin(plane.zaxis, ON_3dVector(0, 0, 1), 1e-12));
  EXPECT_TRUE(VectorWithin(plane.xaxis, ON_3dVector(1, 0, 0), 1e-12));
  EXPECT_EQ(extents, ON_3dVector(1, 2, 3));
  // The point object keeps its place; its strings carry the frame and the reference's extents.
  EXPECT_EQ(doc->LookupObject(b)->Geometry()->BoundingBox().m_min, ON_3dPoint(5, 0, 0));
  EXPECT_TRUE(VectorWithin(StringVector(b, L"XYZ.BasePoint"), ON_3dVector(1, 1, 1), 1e-12));
  // b started with the triple 7 7 7, so finding 1,2,3 shows that the extents of the reference a
  // replaced its own.
  EXPECT_TRUE(VectorWithin(StringVector(b, L"XYZ.Extents"), ON_3dVector(1, 2, 3), 1e-12));
}

TEST_F(FrameCommandTest, DegenerateDirectionsAndPointsWriteNothing) {
  const ON_UUID a = AddFramedPoint(ON_3dPoint(0, 0, 0), L"0 0 0");
  // Start and end coincide, so the direction has zero length and the command must fail before it
  // writes.
  EXPECT_TRUE(Run(L"xyzR " + Id(a) + L" _Enter 2,2,2 2,2,2").anyFailed);
  EXPECT_NE(out.find(L"Cannot build coordinate system from the selected direction."), std::wstring::npos) << out;
  out.clear();
  // Clears any selection left by the first run, so that the id and the first _Enter of the next
  // macro answer its object prompt.
  doc->UnselectAll();
  // The second _Enter accepts the stored origin 0,0,0. With 1,0,0 and 3,0,0 all three points lie
  // on the world X axis.
  EXPECT_TRUE(Run(L"XYZ3 " + Id(a) + L" _Enter _Enter 1,0,0 3,0,0").anyFailed);
  EXPECT_NE(out.find(L"Cannot build an orthonormal coordinate system from the selected points."), std::wstring::npos)
      << out;
  ON_wString s;
  // Checked once after both runs: neither failure may leave an axis string behind.
  EXPECT_FALSE(doc->LookupObject(a)->Attributes().GetUserString(L"XYZ.AxisX", s));
}

TEST_F(FrameCommandTest, ThreePointsWithEnterKeepTheStoredOrigin) {
  const ON_UUID a = AddFramedMesh(ON_3dPoint(1, 1, 0), ON_3dVector(1, 1, 1), ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 0));
  // With the stored origin (1,1,0), the point 1,5,0 gives (0,4,0) and so X = (0,1,0); -3,1,0 gives
  // (-4,0,0) and so Y = (-1,0,0).
  ASSERT_TRUE(Run(L"XYZ3 " + Id(a) + L" _Enter _Enter 1,5,0 -3,1,0").Ok()) << out;
  EXPECT_NE(out.find(L"updated from three points, 1 object(s)."), std::wstring::npos) << out;
  const ON_Plane plane = UserDataPlane(a);
  EXPECT_EQ(plane.origin, ON_3dPoint(1, 1, 0));
  EXPECT_TRUE(VectorWithin(plane.xaxis, ON_3dVector(0, 1, 0), 1e-12));
  // X was read from the user data and Y is read from the strings, so this test touches both stored
  // forms.
  EXPECT_TRUE(VectorWithin(StringVector(a, L"XYZ.AxisY"), ON_3dVector(-1, 0, 0), 1e-12));
  // Escape at the origin prompt cancels and writes nothing more.
  doc->UnselectAll();
  EXPECT_TRUE(Run(L"XYZ3 " + Id(a) + L" _Enter _Cancel").anyCancelled);
}

TEST_F(FrameCommandTest, NoReferenceObjectIsReported) {
  const ON_UUID plain = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  // The points 0,0,0 and 0,0,1 make a valid direction, so the failure comes from the object's
  // missing data and not from the picks.
  EXPECT_TRUE(Run(L"xyzR " + Id(plain) + L" _Enter 0,0,0 0,0,1").anyFailed);
  EXPECT_NE(out.find(L"Selected object has no stored base point data."), std::wstring::npos) << out;
}

}  // namespace
