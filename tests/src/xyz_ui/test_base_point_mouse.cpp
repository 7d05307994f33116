// The base-point mouse handles: hover, clicks on quick buttons, the quick
// menu and the axis handles, per-viewport hit lists, and the hit geometry.
#include "src/xyz_ui/xyz_ui_test_support.h"
#include "xyz_commands/XYZAxisCommands.h"
#include "xyz_commands/XYZFrameCommands.h"

namespace {

using xyzui::XYZUiTest;

class MouseTest : public XYZUiTest {
 protected:
  void SetUp() override {
    XYZUiTest::SetUp();
    InstallXYZBasePointDisplay();
    XYZMoveAlongAxisCommand();
    a = AddFramedMesh(ON_3dPoint(0, 0, 0), ON_3dVector(2, 2, 2), ON_3dPoint(-1, 0, -1), ON_3dPoint(1, 0, 1));
    other = doc->AddPointObject(ON_3dPoint(5, 0, 5))->Id();
  }
  void Move(const wchar_t* view, int x, int y) {
    vorlane::host::SendViewMouse(View(view), vorlane::host::MouseEvent::move, CRhinoMouseCallback::no_button,
                                 ON_2iPoint(x, y));
  }
  void Press(int x, int y, CRhinoMouseCallback::mouse_button b = CRhinoMouseCallback::left_button) {
    vorlane::host::SendViewMouse(View(L"Front"), vorlane::host::MouseEvent::down, b, ON_2iPoint(x, y));
  }
  void Release(int x, int y, CRhinoMouseCallback::mouse_button b = CRhinoMouseCallback::left_button) {
    vorlane::host::SendViewMouse(View(L"Front"), vorlane::host::MouseEvent::up, b, ON_2iPoint(x, y));
  }
  void Click(int x, int y) { vorlane::host::SendViewClick(View(L"Front"), CRhinoMouseCallback::left_button, ON_2iPoint(x, y), false); }
  ON_UUID a, other;
};

TEST_F(MouseTest, HoverFollowsTheHandleUnderTheCursor) {
  Draw(L"Front");
  Move(L"Front", 201, 150);
  EXPECT_EQ(GetHoveredXYZHandle(), (XYZHandleRef{a, MoveQuick}));
  Move(L"Front", 200, 133);  // the Z quick button at z = 1.16
  EXPECT_EQ(GetHoveredXYZHandle(), (XYZHandleRef{a, AlignZQuick}));
  // Drawn hovered: a black disc, and a larger pick radius.
  auto image = Draw(L"Front");
  EXPECT_EQ(At(*image, 200, 133), ON_Color(0, 0, 0));
  Move(L"Front", 300, 250);
  EXPECT_FALSE(GetHoveredXYZHandle().IsSet());
  // With the display off the hover is cleared and nothing is hit.
  Move(L"Front", 201, 150);
  GetXYZDisplayState().axesVisible = false;
  Move(L"Front", 201, 150);
  EXPECT_FALSE(GetHoveredXYZHandle().IsSet());
}

TEST_F(MouseTest, EachViewportHitTestsItsOwnHandles) {
  Draw(L"Front");
  Draw(L"Top");  // drawn last; its Z quick button lies over the base point
  Move(L"Front", 200, 133);
  EXPECT_EQ(GetHoveredXYZHandle(), (XYZHandleRef{a, AlignZQuick}));
  Move(L"Top", 200, 133);
  EXPECT_FALSE(GetHoveredXYZHandle().IsSet());
}

TEST_F(MouseTest, QuickButtonClickSelectsTheObjectAndStartsItsCommand) {
  // The Z quick button starts xyzR on the clicked object alone; its start
  // point prompt finds no answer here, so the command ends there.
  XYZAlignZAxisCommand();
  doc->LookupObject(other)->Select(true);
  Draw(L"Front");
  Click(200, 133);
  EXPECT_TRUE(doc->LookupObject(a)->IsSelected());
  EXPECT_FALSE(doc->LookupObject(other)->IsSelected());
  EXPECT_NE(out.find(L"\"\" is not a point."), std::wstring::npos) << out;  // its start point prompt ran

  // A release off every handle still counts within 9 pixels of a quick-button press, not beyond.
  auto pressAndRelease = [&](int releaseX) {
    doc->UnselectAll();  // a selected object shows no quick buttons
    Draw(L"Front");
    Press(200, 133);
    Release(releaseX, 133);
    return doc->LookupObject(a)->IsSelected();
  };
  EXPECT_TRUE(pressAndRelease(208));
  EXPECT_FALSE(pressAndRelease(212));
  // Right clicks never run a handle.
  doc->UnselectAll();
  Draw(L"Front");
  vorlane::host::SendViewClick(View(L"Front"), CRhinoMouseCallback::right_button, ON_2iPoint(200, 133), false);
  EXPECT_FALSE(doc->LookupObject(a)->IsSelected());
}

TEST_F(MouseTest, MenuToggleOpensAndClosesTheQuickMenu) {
  GetXYZDisplayState().selectedAxesVisible = true;
  doc->LookupObject(a)->Select(true);
  Draw(L"Front");
  Click(200, 117);  // the toggle at p + Z (L + 0.5 w) = z 2.2
  EXPECT_TRUE(GetXYZDisplayState().menuExpanded);
  EXPECT_EQ(ON_UuidCompare(GetXYZDisplayState().menuObjectId, a), 0);
  Draw(L"Front");
  const std::vector<int> kinds = Kinds(L"Front");
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(std::vector<int>(kinds.end() - 4, kinds.end()), (std::vector<int>{AlignZQuick, ThreePoint, MoveQuick, ResetBasePoint}));
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), MenuToggle), 0);
  Click(390, 290);  // empty space
  EXPECT_FALSE(GetXYZDisplayState().menuExpanded);

  // Deselecting the object closes an open menu at the next pass.
  GetXYZDisplayState().menuExpanded = true;
  GetXYZDisplayState().menuObjectId = a;
  doc->UnselectAll();
  Draw(L"Front");
  EXPECT_FALSE(GetXYZDisplayState().menuExpanded);
}

TEST_F(MouseTest, AxisHandlesBuildTheirRequests) {
  GetXYZDisplayState().selectedAxesVisible = true;
  doc->LookupObject(a)->Select(true);
  Draw(L"Front");
  const std::vector<XYZHandleHit>& hits = GetXYZHandleHits(Serial(L"Front"));
  ASSERT_EQ(hits.size(), 10u);
  struct Case { size_t index; int kind; double toX; double radius; } cases[] = {
      {1, XYZAxisMove, 2.4, 0.0}, {2, XYZAxisScale, -2.4, 0.0}, {3, XYZAxisRotate, 2.0, 0.5}};
  for (const Case& c : cases) {
    XYZAxisRequest request;
    ASSERT_TRUE(BuildXYZAxisRequest(hits[c.index], request)) << c.index;
    EXPECT_TRUE(request.IsValid());
    EXPECT_EQ(ON_UuidCompare(request.objectId, a), 0);
    EXPECT_EQ(request.kind, c.kind);
    EXPECT_EQ(request.axisIndex, 0);
    EXPECT_NEAR(request.axisLine.to.x, c.toX, 1e-9);
    EXPECT_NEAR(request.referenceLength, 2.0, 1e-9);
    EXPECT_NEAR(request.referenceRadius, c.radius, 1e-9);
  }
  XYZAxisRequest ring;
  ASSERT_TRUE(BuildXYZAxisRequest(hits[3], ring));
  EXPECT_NEAR(ring.referenceDirection.y, 1.0, 1e-12);  // the X ring starts at the object's Y axis
  XYZAxisRequest none;
  EXPECT_FALSE(BuildXYZAxisRequest(hits[0], none));  // the menu toggle

  // A click on the X move arrow selects the object and starts XYZMoveAlongAxis,
  // which takes the request (its pick has no answer here, so nothing moves).
  doc->UnselectAll();
  doc->LookupObject(other)->Select(true);
  GetXYZDisplayState().selectedAxesVisible = true;
  doc->LookupObject(a)->Select(true);
  Draw(L"Front");
  Click(230, 150);
  EXPECT_FALSE(doc->LookupObject(other)->IsSelected());
  XYZAxisRequest left;
  EXPECT_FALSE(TakeXYZAxisRequest(left));
  EXPECT_EQ(doc->LookupObject(a)->Geometry()->BoundingBox().m_min, ON_3dPoint(-1, 0, -1));
}

TEST(AxisMailbox, RefusesInvalidRequestsAndKeepsOnlyTheLast) {
  XYZAxisRequest drop;
  TakeXYZAxisRequest(drop);
  XYZAxisRequest r;
  EXPECT_FALSE(PostXYZAxisRequest(r));
  r.objectId = ON_CreateUuid();
  r.axisIndex = 1;
  r.axisLine = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 1, 0));
  r.referenceLength = 0.0;
  EXPECT_FALSE(PostXYZAxisRequest(r));
  r.referenceLength = 2.0;
  EXPECT_TRUE(PostXYZAxisRequest(r));
  r.axisIndex = 2;
  EXPECT_TRUE(PostXYZAxisRequest(r));
  XYZAxisRequest taken;
  ASSERT_TRUE(TakeXYZAxisRequest(taken));
  EXPECT_EQ(taken.axisIndex, 2);
  EXPECT_FALSE(TakeXYZAxisRequest(taken));
}

TEST(HandleGeometry, AnglesInArcsIncludingThoseThroughZero) {
  struct Case { double a, start, end; bool in; } cases[] = {
      {0.5, 0, ON_PI / 2, true},        {2.0, 0, ON_PI / 2, false},          {-0.1, 3 * ON_PI / 2, 2 * ON_PI, true},
      {6.0, 5.5, 0.5, true},            {0.2, 5.5, 0.5, true},               {3.0, 5.5, 0.5, false},
      {ON_PI, ON_PI / 2, ON_PI, true},  {-ON_PI / 2, ON_PI, 3 * ON_PI / 2, true}};
  for (const Case& c : cases) EXPECT_EQ(IsAngleInArc(c.a, c.start, c.end), c.in) << c.a << " " << c.start << " " << c.end;
}

TEST(HandleGeometry, ClosestPointsBetweenLines) {
  double s = 0, t = 0;
  ASSERT_TRUE(ClosestPointsBetweenLines(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0)),
                                        ON_Line(ON_3dPoint(1, -1, 1), ON_3dPoint(1, 1, 1)), s, t));
  EXPECT_NEAR(s, 0.5, 1e-12);
  EXPECT_NEAR(t, 0.5, 1e-12);
  EXPECT_FALSE(ClosestPointsBetweenLines(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)),
                                         ON_Line(ON_3dPoint(0, 1, 0), ON_3dPoint(3, 1, 0)), s, t));  // parallel
  EXPECT_FALSE(ClosestPointsBetweenLines(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 0)),
                                         ON_Line(ON_3dPoint(0, 1, 0), ON_3dPoint(3, 1, 0)), s, t));
}

TEST(HandleGeometry, RingHitsNeedTheRadiusBandAndTheArc) {
  XYZHandleHit ring;
  ring.hasRing = true;
  ring.ringPlane = ON_Plane::World_xy;
  ring.ringRadius = 2.0;
  ring.ringTolerance = 0.2;
  ring.ringStart = 0;
  ring.ringEnd = ON_PI / 2;
  auto down = [](double x, double y) { return ON_Line(ON_3dPoint(x, y, 10), ON_3dPoint(x, y, -10)); };
  EXPECT_TRUE(XYZHandleHitsRing(ring, down(1.414, 1.414)));
  EXPECT_FALSE(XYZHandleHitsRing(ring, down(-1.414, 1.414)));  // outside the arc
  EXPECT_FALSE(XYZHandleHitsRing(ring, down(1.0, 1.0)));       // inside the band's inner edge
  EXPECT_FALSE(XYZHandleHitsRing(ring, ON_Line(ON_3dPoint(1.414, 1.414, 10), ON_3dPoint(1.414, 1.414, 5))));  // ends above
}

}  // namespace
