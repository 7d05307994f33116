// XYZMoveFromBasePoint: both stored forms get the new base point, the
// objects stay, the Mode option constrains the pick to a frame axis.
#include "rh_hostapi.h"
#include "src/xyz_ui/xyz_ui_test_support.h"
#include "xyz/BasePointInterop.h"
#include "xyz_commands/XYZMoveFromBasePoint.h"

namespace {

using xyzui::XYZUiTest;

class MoveBasePointTest : public XYZUiTest {
 protected:
  void SetUp() override {
    XYZUiTest::SetUp();
    XYZMoveFromBasePointCommand();
  }
  vorlane::host::MacroSummary Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0); }
  static std::wstring Id(const ON_UUID& id) { return ON_UuidToString(id).str(); }
  // The result starts as UnsetPoint and the return value is ignored, so an object without user
  // data gives a point that matches none of the expected ones.
  ON_3dPoint UserDataPoint(const ON_UUID& id) {
    ON_3dPoint p = ON_3dPoint::UnsetPoint;
    CXYZBasePointUserData::GetBasePoint(doc->LookupObject(id)->Geometry(), p);
    return p;
  }
  // Returns an empty string when the key is missing, which cannot equal a formatted triple.
  ON_wString StringPoint(const ON_UUID& id) {
    ON_wString s;
    doc->LookupObject(id)->Attributes().GetUserString(L"XYZ.BasePoint", s);
    return s;
  }
};

TEST_F(MoveBasePointTest, MovesBothStoredFormsAndLeavesTheObject) {
  // Frame with X along world Y: Mode=X constrains to the line through (1, 1, 0) along Y.
  ON_Mesh mesh = xyzui::Quad(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 0));
  // The frame is attached to the mesh before it goes into the document, because the command and
  // the later checks work on the document's object. Only the user data form exists at this point;
  // no attribute string is set.
  CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(&mesh, true);
  data->SetBasePoint(ON_3dPoint(1, 1, 0));
  // The axes must stay right-handed: (0,1,0) x (-1,0,0) = (0,0,1). X is turned away from world X
  // so that the Mode=X run can tell the frame's axis from the world's.
  data->SetAxes(ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0), ON_3dVector(0, 0, 1));
  const ON_UUID id = doc->AddMeshObject(mesh)->Id();
  const ON_BoundingBox before = doc->LookupObject(id)->Geometry()->BoundingBox();

  ASSERT_TRUE(Run(L"XYZMoveFromBasePoint " + Id(id) + L" _Enter 4,5,6").Ok()) << out;
  EXPECT_EQ(UserDataPoint(id), ON_3dPoint(4, 5, 6));
  // The mesh had no such string before, so the command must create the second form as well as
  // update the first.
  EXPECT_EQ(StringPoint(id), FormatTriple(ON_3dPoint(4, 5, 6)));
  EXPECT_NE(out.find(L"Base point moved to (4.000, 5.000, 6.000), 1 object(s)."), std::wstring::npos) << out;
  const ON_BoundingBox after = doc->LookupObject(id)->Geometry()->BoundingBox();
  EXPECT_EQ(after.m_min, before.m_min);
  EXPECT_EQ(after.m_max, before.m_max);
  // The axes did not turn.
  ON_Plane plane;
  ON_3dVector extents;
  ASSERT_TRUE(CXYZBasePointUserData::GetPlaneAndExtents(doc->LookupObject(id)->Geometry(), plane, extents));
  EXPECT_NEAR(plane.xaxis.y, 1.0, 1e-12);

  // Mode=X: along the frame's X axis (world Y) through the base point.
  out.clear();
  // With the object already selected, the next macro needs neither an id nor the _Enter that ends
  // the selection.
  doc->LookupObject(id)->Select(true);
  ASSERT_TRUE(Run(L"XYZMoveFromBasePoint Mode=X 9,9,9").Ok()) << out;
  // The first run left the base point at (4,5,6). Constrained to world Y through it, the pick
  // 9,9,9 changes only y, giving (4,9,6).
  EXPECT_EQ(UserDataPoint(id), ON_3dPoint(4, 9, 6));
}

// The macro names b and the proxy. Object a belongs to b's group and is also the proxy's source,
// yet it must count once, so the total is 3.
TEST_F(MoveBasePointTest, GroupMembersAndProxySourcesGetTheSamePoint) {
  const ON_UUID a = AddFramedPoint(ON_3dPoint(0, 0, 0), L"0 0 0");
  const ON_UUID b = AddFramedMesh(ON_3dPoint(3, 0, 0), ON_3dVector(1, 1, 1), ON_3dPoint(2, 0, 0), ON_3dPoint(4, 1, 0));
  doc->GroupTable().AddGroup(L"G", {a, b});
  ON_3dmObjectAttributes proxyAttributes;
  // The id is stored with spaces around it, so the lookup of the source has to tolerate them.
  proxyAttributes.SetUserString(L"Tamsorin.ProxySourceId", (L"  " + Id(a) + L" ").c_str());
  proxyAttributes.SetUserString(L"XYZ.BasePoint", L"7 7 7");
  const ON_UUID proxy = doc->AddPointObject(ON_3dPoint(7, 7, 7), &proxyAttributes)->Id();
  const ON_UUID c = AddFramedMesh(ON_3dPoint(9, 0, 0), ON_3dVector(1, 1, 1), ON_3dPoint(8, 0, 0), ON_3dPoint(9, 1, 0));

  ASSERT_TRUE(Run(L"XYZMoveFromBasePoint " + Id(b) + L" " + Id(proxy) + L" _Enter 1,2,3").Ok()) << out;
  EXPECT_NE(out.find(L"3 object(s)"), std::wstring::npos) << out;
  for (const ON_UUID& id : {a, b, proxy}) EXPECT_EQ(StringPoint(id), FormatTriple(ON_3dPoint(1, 2, 3)));
  // The strings were checked for all three targets; b is the mesh among them, so its user data
  // must agree as well.
  EXPECT_EQ(UserDataPoint(b), ON_3dPoint(1, 2, 3));
  EXPECT_EQ(UserDataPoint(c), ON_3dPoint(9, 0, 0));  // not picked
  EXPECT_EQ(doc->LookupObject(a)->Geometry()->BoundingBox().m_min, ON_3dPoint(0, 0, 0));  // a point keeps its place
}

TEST_F(MoveBasePointTest, RefusesObjectsWithoutABasePointAndReportsAnUnchangedPoint) {
  const ON_UUID plain = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  EXPECT_TRUE(Run(L"XYZMoveFromBasePoint " + Id(plain) + L" _Enter 1,1,1").anyFailed);
  EXPECT_NE(out.find(L"Selected object has no stored base point."), std::wstring::npos) << out;
  ON_wString s;
  // The refusal must not give the plain object a base point string.
  EXPECT_FALSE(doc->LookupObject(plain)->Attributes().GetUserString(L"XYZ.BasePoint", s));

  out.clear();
  doc->UnselectAll();
  const ON_UUID framed = AddFramedPoint(ON_3dPoint(2, 2, 2), L"2 2 2");
  // Taken after the object is added, so that the comparison at the end covers the command alone.
  const int undoRecords = doc->UndoRecordCount();
  const vorlane::host::MacroSummary same = Run(L"XYZMoveFromBasePoint " + Id(framed) + L" _Enter 2,2,2");
  // Picking the stored point 2,2,2 again is neither success nor failure: the command returns
  // nothing and leaves no empty undo record.
  EXPECT_EQ(same.worst, CRhinoCommand::nothing);
  EXPECT_NE(out.find(L"Base point unchanged."), std::wstring::npos) << out;
  EXPECT_EQ(doc->UndoRecordCount(), undoRecords);
}

TEST_F(MoveBasePointTest, UndoTakesBothFormsBack) {
  const ON_UUID id = AddFramedMesh(ON_3dPoint(1, 0, 0), ON_3dVector(1, 1, 1), ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1, 0));
  ASSERT_TRUE(Run(L"XYZMoveFromBasePoint " + Id(id) + L" _Enter 5,0,0").Ok()) << out;
  // A single Undo must revert both writes, so the geometry and attribute changes have to share one
  // undo record.
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(UserDataPoint(id), ON_3dPoint(1, 0, 0));
  ON_wString s;
  // The mesh started with user data only, so undoing removes the string instead of restoring an
  // older value.
  EXPECT_FALSE(doc->LookupObject(id)->Attributes().GetUserString(L"XYZ.BasePoint", s));
}

}  // namespace
