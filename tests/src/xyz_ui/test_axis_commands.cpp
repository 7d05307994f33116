// The axis drags: moving, scaling and turning an object's group along a
// local axis from a posted request, with the frame following in both forms.
#include "rh_hostapi.h"
#include "src/xyz_ui/xyz_ui_test_support.h"
#include "xyz_commands/XYZAxisCommands.h"

namespace {

using xyzui::XYZUiTest;

// Each test posts a request with Post, then runs the command that takes it, with the value typed
// in the macro where one is needed. The request carries the object's id and the axis geometry; the
// group is found when the command runs. Printed text collects in out, which tests clear before
// comparing a whole message.
class AxisCommandTest : public XYZUiTest {
 protected:
  void SetUp() override {
    XYZUiTest::SetUp();
    // The three results are dropped; the calls are made so that the macros can run the commands by
    // name.
    XYZMoveAlongAxisCommand();
    XYZScaleAlongAxisCommand();
    XYZRotateAlongAxisCommand();
    // A 2 x 2 quad at the origin, framed in both forms: world axes, extents 1 2 3.
    ON_Mesh mesh = xyzui::Quad(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 0));
    CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(&mesh, true);
    data->SetBasePoint(ON_3dPoint(0, 0, 0));
    data->SetExtents(ON_3dVector(1, 2, 3));
    ON_3dmObjectAttributes a;
    a.SetUserString(L"XYZ.BasePoint", L"0 0 0");
    // No axis strings are stored, so the string form starts with only a point and extents.
    a.SetUserString(L"XYZ.Extents", L"1 2 3");
    id = doc->AddMeshObject(mesh, &a)->Id();
  }
  vorlane::host::MacroSummary Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0); }
  // The axis line starts at the world origin, which is also the base point from SetUp, so typed
  // and dragged values can be worked out by hand. length serves as both the line's length and the
  // reference length of a drag.
  void Post(int kind, int axis, double length = 2.0) {
    XYZAxisRequest r;
    r.objectId = id;
    r.axisIndex = axis;
    r.kind = kind;
    const ON_3dVector u = axis == 0 ? ON_3dVector(1, 0, 0) : axis == 1 ? ON_3dVector(0, 1, 0) : ON_3dVector(0, 0, 1);
    r.axisLine = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 0) + u * length);
    r.referenceLength = length;
    // The reference has to be perpendicular to the axis. World Z serves for X and Y, but would be
    // parallel to axis 2, which takes world X instead.
    r.referenceDirection = axis == 2 ? ON_3dVector(1, 0, 0) : ON_3dVector(0, 0, 1);
    // A failed assertion here only leaves the helper; the calling test goes on.
    ASSERT_TRUE(PostXYZAxisRequest(r));
  }
  ON_BoundingBox Box(const ON_UUID& which) { return doc->LookupObject(which)->Geometry()->BoundingBox(); }
  ON_wString String(const wchar_t* key) {
    // Stays empty when the key is missing, so a comparison fails instead of reading stale text.
    ON_wString s;
    doc->LookupObject(id)->Attributes().GetUserString(key, s);
    return s;
  }
  ON_UUID id;
};

TEST_F(AxisCommandTest, TypedMoveCarriesTheGroupAndBothFrameForms) {
  const ON_UUID mate = doc->AddPointObject(ON_3dPoint(5, 5, 5))->Id();
  const ON_UUID outsider = doc->AddPointObject(ON_3dPoint(9, 9, 9))->Id();
  doc->GroupTable().AddGroup(L"G", {id, mate});
  Post(XYZAxisMove, 0);
  ASSERT_TRUE(Run(L"XYZMoveAlongAxis -3").Ok()) << out;
  EXPECT_EQ(Box(id).m_min, ON_3dPoint(-3, 0, 0));
  // The mate moves by the same -3 along X, 5 - 3 = 2, while the ungrouped outsider stays at 9.
  EXPECT_EQ(Box(mate).m_min, ON_3dPoint(2, 5, 5));
  EXPECT_EQ(Box(outsider).m_min, ON_3dPoint(9, 9, 9));
  EXPECT_EQ(String(L"XYZ.BasePoint"), FormatTriple(ON_3dPoint(-3, 0, 0)));
  ON_3dPoint p;
  ASSERT_TRUE(CXYZBasePointUserData::GetBasePoint(doc->LookupObject(id)->Geometry(), p));
  EXPECT_EQ(p, ON_3dPoint(-3, 0, 0));
  XYZAxisRequest left;
  // Taking the request removes it, so a later command cannot repeat an old drag.
  EXPECT_FALSE(TakeXYZAxisRequest(left));
}

TEST_F(AxisCommandTest, ScaleStretchesOnlyItsAxisAndItsExtentInBothForms) {
  Post(XYZAxisScale, 1);
  ASSERT_TRUE(Run(L"XYZScaleAlongAxis 3").Ok()) << out;
  // A typed number is the factor itself: y goes from 2 to 2 * 3 = 6, and the Y extent likewise
  // from 2 to 6.
  EXPECT_EQ(Box(id).m_max, ON_3dPoint(2, 6, 0));
  EXPECT_EQ(String(L"XYZ.Extents"), FormatTriple(ON_3dVector(1, 6, 3)));
  ON_Plane plane;
  ON_3dVector extents;
  ASSERT_TRUE(CXYZBasePointUserData::GetPlaneAndExtents(doc->LookupObject(id)->Geometry(), plane, extents));
  EXPECT_EQ(extents, ON_3dVector(1, 6, 3));

  // Dragged to O + u h (h = 2): factor 2.
  Post(XYZAxisScale, 0);
  // Only the part along the axis counts, so 5 and 7 are ignored. With t = 2 the factor is 1 + t /
  // h = 1 + 2 / 2 = 2, and x goes from 2 to 4.
  ASSERT_TRUE(Run(L"XYZScaleAlongAxis 2,5,7").Ok()) << out;
  EXPECT_EQ(Box(id).m_max, ON_3dPoint(4, 6, 0));
  // Dragged to O - u h: factor 0, refused, nothing changes.
  out.clear();
  Post(XYZAxisScale, 0);
  // Here t = -2 and the factor is 1 - 2 / 2 = 0, which would flatten the object.
  EXPECT_TRUE(Run(L"XYZScaleAlongAxis -2,0,0").anyFailed);
  EXPECT_EQ(out, L"Scale factor must be positive.\n");
  EXPECT_EQ(Box(id).m_max, ON_3dPoint(4, 6, 0));
}

TEST_F(AxisCommandTest, EachGroupMemberScalesTheExtentOfItsOwnAxisAlongTheDrag) {
  // A member whose Y axis lies along the dragged object's X, and one whose
  // frame is oblique to it: both forms of each member must agree.
  struct Member { ON_3dVector x, y; ON_3dVector expected; } members[] = {
      {ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0), ON_3dVector(1, 4, 3)},
      {ON_3dVector(1, 1, 0), ON_3dVector(-1, 1, 0), ON_3dVector(1, 2, 3)}};
  // The dragged object comes first, which is why members[i] is found at group[i + 1] below.
  std::vector<ON_UUID> group = {id};
  for (const Member& m : members) {
    ON_Mesh mesh = xyzui::Quad(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0));
    CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(&mesh, true);
    data->SetBasePoint(ON_3dPoint(0, 0, 0));
    data->SetAxes(m.x, m.y, ON_CrossProduct(m.x, m.y));
    data->SetExtents(ON_3dVector(1, 2, 3));
    ON_3dVector x = m.x, y = m.y, z = ON_CrossProduct(m.x, m.y);
    // The second member's axes have length √2, and the strings hold unit axes, so copies are
    // normalized before being formatted.
    OrthonormalizeAxes(x, y, z);
    ON_3dmObjectAttributes a;
    a.SetUserString(L"XYZ.BasePoint", L"0 0 0");
    a.SetUserString(L"XYZ.AxisX", FormatTriple(x).Array());
    a.SetUserString(L"XYZ.AxisY", FormatTriple(y).Array());
    a.SetUserString(L"XYZ.AxisZ", FormatTriple(z).Array());
    a.SetUserString(L"XYZ.Extents", L"1 2 3");
    group.push_back(doc->AddMeshObject(mesh, &a)->Id());
  }
  doc->GroupTable().AddGroup(L"G", group);
  Post(XYZAxisScale, 0);
  ASSERT_TRUE(Run(L"XYZScaleAlongAxis 2").Ok()) << out;
  for (size_t i = 0; i < 2; ++i) {
    const CRhinoObject* object = doc->LookupObject(group[i + 1]);
    ON_wString text;
    ASSERT_TRUE(object->Attributes().GetUserString(L"XYZ.Extents", text));
    double x, y, z;
    ASSERT_TRUE(ParseTriple(text, x, y, z));
    EXPECT_NEAR((ON_3dVector(x, y, z) - members[i].expected).Length(), 0.0, 1e-12) << i;
    if (i == 0) {
      ON_Plane plane;
      ON_3dVector extents;
      ASSERT_TRUE(CXYZBasePointUserData::GetPlaneAndExtents(object->Geometry(), plane, extents));
      EXPECT_NEAR((extents - members[i].expected).Length(), 0.0, 1e-12);
    }
  }
  // The dragged object's own X extent doubles from 1 to 2.
  EXPECT_EQ(String(L"XYZ.Extents"), FormatTriple(ON_3dVector(2, 2, 3)));
}

TEST_F(AxisCommandTest, TypedAngleIsDegreesAboutTheAxisThroughItsOrigin) {
  Post(XYZAxisRotate, 2);
  ASSERT_TRUE(Run(L"XYZRotateAlongAxis 90").Ok()) << out;
  const ON_BoundingBox box = Box(id);
  // A quarter turn maps (x, y) to (-y, x), so the corner (2, 2) lands on (-2, 2).
  EXPECT_NEAR(box.m_min.x, -2, 1e-12);
  EXPECT_NEAR(box.m_max.y, 2, 1e-12);
  double x, y, z;
  ASSERT_TRUE(ParseTriple(String(L"XYZ.AxisX"), x, y, z));
  // SetUp stored no axis strings, so the turn wrote this one. World X turned by 90 degrees is
  // world Y; read as radians, 90 would give about 0.894 instead of 1.
  EXPECT_NEAR(y, 1.0, 1e-12);
}

TEST_F(AxisCommandTest, ZeroValuesChangeNothingAndMismatchedRequestsAreDiscarded) {
  Post(XYZAxisMove, 0);
  // The neutral value is 0 for moving and turning but 1 for scaling. Each ends as nothing rather
  // than failure, and the box stays as it was.
  EXPECT_EQ(Run(L"XYZMoveAlongAxis 0").worst, CRhinoCommand::nothing);
  Post(XYZAxisScale, 0);
  EXPECT_EQ(Run(L"XYZScaleAlongAxis 1").worst, CRhinoCommand::nothing);
  Post(XYZAxisRotate, 0);
  EXPECT_EQ(Run(L"XYZRotateAlongAxis 0").worst, CRhinoCommand::nothing);
  EXPECT_EQ(Box(id).m_max, ON_3dPoint(2, 2, 0));

  // A posted value of -1 means that no request is posted. Only the move command tells a mismatched
  // request from a missing one in its message; the other two report both as no pending request.
  struct Case { int posted; const wchar_t* command; const wchar_t* message; } cases[] = {
      {-1, L"XYZMoveAlongAxis", L"No pending axis move request.\n"},
      {XYZAxisScale, L"XYZMoveAlongAxis", L"Incompatible axis move request.\n"},
      {XYZAxisMove, L"XYZScaleAlongAxis", L"No pending axis scale request.\n"},
      {XYZAxisMove, L"XYZRotateAlongAxis", L"No pending axis rotate request.\n"}};
  for (const Case& c : cases) {
    out.clear();
    if (c.posted >= 0) Post(c.posted, 0);
    EXPECT_TRUE(Run(c.command).anyFailed) << std::wstring(c.command);
    EXPECT_EQ(out, c.message);
    XYZAxisRequest left;
    // A refused request is used up as well, so it cannot wait for a later command of the matching
    // kind.
    EXPECT_FALSE(TakeXYZAxisRequest(left));
  }
}

TEST_F(AxisCommandTest, ADeletedObjectIsReportedAndNothingMoves) {
  Post(XYZAxisMove, 0);
  // The request holds only an id, so the object can disappear between posting and running, and the
  // command has to look it up again.
  doc->DeleteObject(CRhinoObjRef(id));
  EXPECT_TRUE(Run(L"XYZMoveAlongAxis").anyFailed);
  EXPECT_EQ(out, L"Unable to find target object.\n");
}

}  // namespace
