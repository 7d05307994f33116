// Views, the display pipeline, conduits and mouse callbacks of the core.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_test_support.h"

namespace {

// Records what a pipeline hands its canvas.
struct RecordingCanvas : CRhinoDisplayCanvas {
  // One StrokePolyline call, with its points in screen pixels.
  struct Stroke {
    std::vector<ON_2dPoint> points;
    bool closed;
    ON_Color color;
    double thickness;
  };
  std::vector<Stroke> strokes;
  std::vector<std::vector<ON_2dPoint>> fills;
  int clears = 0;
  void Clear(const ON_Color&) override { ++clears; }
  // The points are copied because the caller's array need not outlive the call. The last argument
  // is not recorded.
  void StrokePolyline(const ON_2dPoint* p, int n, bool closed, const ON_Color& c, double t, unsigned int) override {
    strokes.push_back({std::vector<ON_2dPoint>(p, p + n), closed, c, t});
  }
  void FillPolygon(const ON_2dPoint* p, int n, const ON_Color&) override { fills.emplace_back(p, p + n); }
  // Text leaves no trace here, so it never changes the stroke and fill counts the tests compare.
  void DrawText(const wchar_t*, const ON_2dPoint&, const ON_Color&, int, bool) override {}
};

class ViewTest : public hosttest::HostTest {
 protected:
  // The views live outside the fixture, so without the reset the construction planes, zoom or
  // shading flags set by one test would carry over into the next. The base SetUp runs first.
  void SetUp() override {
    HostTest::SetUp();
    vorlane::host::ResetStandardViews();
  }
  // The result is dereferenced unchecked, so the name must be that of a standard view; FindView
  // returns null for others.
  CRhinoView& View(const wchar_t* name) { return *vorlane::host::FindView(name); }
};

// The names are written in mixed case to show that FindView ignores case. Perspective's direction
// is left empty and is not compared.
TEST_F(ViewTest, StandardViewsLookAlongTheirAxes) {
  struct Case { const wchar_t* name; ON_3dVector direction; bool perspective; } cases[] = {
      {L"Top", {0, 0, -1}, false}, {L"front", {0, 1, 0}, false}, {L"RIGHT", {-1, 0, 0}, false}, {L"Perspective", {}, true}};
  for (const Case& c : cases) {
    CRhinoView* v = vorlane::host::FindView(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ActiveViewport().VP().IsPerspectiveProjection(), c.perspective);
    if (!c.perspective) {
      EXPECT_EQ(v->ActiveViewport().VP().CameraDirection(), c.direction);
    }
    // A view is found by its viewport's serial number, the same number that mouse callbacks
    // receive.
    EXPECT_EQ(CRhinoView::FromRuntimeSerialNumber(v->ActiveViewport().ViewportSerialNumber()), v);
  }
  EXPECT_EQ(vorlane::host::FindView(L"Bottom"), nullptr);
  // After a reset Perspective is the active view, whichever one was active before.
  EXPECT_EQ(RhinoApp().ActiveView(), &View(L"Perspective"));
}

TEST_F(ViewTest, ConstructionPlanesFaceTheParallelViewsAndComeBackAtAReset) {
  // Each parallel view's construction plane faces its camera; Perspective picks on world XY.
  for (const wchar_t* name : {L"Top", L"Front", L"Right"}) {
    const CRhinoViewport& vp = View(name).ActiveViewport();
    EXPECT_TRUE(vp.ConstructionPlane().IsValid());
    // Both vectors have unit length, so an absolute dot product of 1 means parallel, whichever way
    // the normal points. For Top, (0,0,1) * (0,0,-1) is -1.
    EXPECT_NEAR(std::fabs(vp.ConstructionPlane().zaxis * vp.VP().CameraDirection()), 1.0, 1e-12) << name;
  }
  EXPECT_EQ(View(L"Perspective").ActiveViewport().ConstructionPlane().zaxis, ON_3dVector(0, 0, 1));
  // World z is up in the front view's plane, so its y axis runs along z.
  EXPECT_EQ(View(L"Front").ActiveViewport().ConstructionPlane().yaxis, ON_3dVector(0, 0, 1));
  // Turns the plane away from its default first, so the check after the reset can't pass just
  // because nothing had changed.
  View(L"Top").ActiveViewport().SetConstructionPlane(ON_Plane::World_yz);
  vorlane::host::ResetStandardViews();
  EXPECT_EQ(View(L"Top").ActiveViewport().ConstructionPlane().zaxis, ON_3dVector(0, 0, 1));
}

TEST_F(ViewTest, LinesProjectToPixelsAndBehindTheCameraIsClipped) {
  CRhinoView& top = View(L"Top");  // 15 pixels per unit, origin at (200, 150)
  RecordingCanvas canvas;
  // With a null document the pipeline has no objects of its own, and the canvas gets just what the
  // test draws.
  CRhinoDisplayPipeline dp(top.ActiveViewport(), nullptr, &canvas);
  ASSERT_TRUE(dp.DrawLine(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1, 0), ON_Color(255, 0, 0), 3));
  ASSERT_EQ(canvas.strokes.size(), 1u);
  EXPECT_NEAR(canvas.strokes[0].points[0].x, 200, 1e-9);
  // The end lies 2 units right of the origin: 200 + 2 * 15 = 230.
  EXPECT_NEAR(canvas.strokes[0].points[1].x, 230, 1e-9);
  // Screen y grows downwards, so one unit up in the world gives 150 - 15 = 135.
  EXPECT_NEAR(canvas.strokes[0].points[1].y, 135, 1e-9);
  EXPECT_EQ(canvas.strokes[0].thickness, 3);

  // Perspective: a segment crossing the camera plane is cut at the near plane.
  CRhinoView& persp = View(L"Perspective");
  RecordingCanvas pc;
  CRhinoDisplayPipeline pp(persp.ActiveViewport(), nullptr, &pc);
  const ON_3dPoint eye = persp.ActiveViewport().VP().CameraLocation();
  const ON_3dVector dir = persp.ActiveViewport().VP().CameraDirection();
  // The segment starts 10 camera directions behind the eye and ends 20 in front. Without a cut the
  // perspective division would reach depth zero on the way and mirror the part behind.
  ASSERT_TRUE(pp.DrawLine(eye - dir * 10, eye + dir * 20));
  ASSERT_EQ(pc.strokes.size(), 1u);
  for (const ON_2dPoint& p : pc.strokes[0].points) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
  pp.DrawLine(eye - dir * 10, eye - dir * 20);  // wholly behind
  // The count is still the one stroke from the first segment, so nothing reached the canvas.
  EXPECT_EQ(pc.strokes.size(), 1u);
}

// Writes one entry for each channel call to a log that several conduits can share. The log is held
// by reference and has to outlive the conduit.
struct OrderConduit : CRhinoDisplayConduit {
  OrderConduit(unsigned int channels, std::vector<std::wstring>& log, std::wstring tag)
      : CRhinoDisplayConduit(channels), m_log(log), m_tag(std::move(tag)) {}
  // The mask given to the constructor may combine channels, but each call brings a single one, so
  // plain comparison works. A star is added while the pipeline has an object in hand.
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) override {
    const wchar_t* name = channel == SC_PREDRAWOBJECTS    ? L"pre"
                          : channel == SC_DRAWOBJECT      ? L"object"
                          : channel == SC_POSTDRAWOBJECTS ? L"post"
                                                          : L"?";
    m_log.push_back(m_tag + L":" + name + (dp.ObjectBeingDrawn() ? L"*" : L""));
    // Written on every call, so the test can switch termination on between two frames.
    terminate = m_terminate;
    return true;
  }
  std::vector<std::wstring>& m_log;
  std::wstring m_tag;
  bool m_terminate = false;
};

TEST_F(ViewTest, FrameRunsChannelsInOrderAroundTheObjects) {
  doc->AddPointObject(ON_3dPoint(1, 1, 0));
  std::vector<std::wstring> log;
  // The channels are listed out of drawing order on purpose: the pipeline decides the order, not
  // the mask.
  OrderConduit a(SC_POSTDRAWOBJECTS | SC_PREDRAWOBJECTS | SC_DRAWOBJECT, log, L"a");
  OrderConduit b(SC_POSTDRAWOBJECTS, log, L"b");
  OrderConduit other(SC_POSTDRAWOBJECTS, log, L"other");
  a.Enable();
  b.Enable();
  // The serial number ties the conduit to another document, so it must stay silent while this one
  // is drawn.
  other.Enable(doc->RuntimeSerialNumber() + 1000);  // some other document
  RecordingCanvas canvas;
  CRhinoDisplayPipeline dp(View(L"Top").ActiveViewport(), doc.get(), &canvas);
  dp.DrawFrame();
  // The frame goes channel by channel and, within a channel, conduit by conduit: both post entries
  // come after the object. The star appears only during the object's own channel.
  EXPECT_EQ(log, (std::vector<std::wstring>{L"a:pre", L"a:object*", L"a:post", L"b:post"}));
  EXPECT_EQ(canvas.clears, 1);
  EXPECT_EQ(canvas.fills.size(), 1u);  // the point object

  log.clear();
  // Conduit a now asks to terminate in every channel it gets, yet the frame still goes on to its
  // later channels: pre, object and post are all logged.
  a.m_terminate = true;
  b.Disable();
  dp.DrawFrame();
  EXPECT_EQ(log, (std::vector<std::wstring>{L"a:pre", L"a:object*", L"a:post"}));
}

// Draws each object moved along x instead of in its place, and grows the view's box to match.
struct ShiftConduit : CRhinoDisplayConduit {
  // It needs both channels: one moves the drawing, the other makes the view's box reach the moved
  // copy.
  ShiftConduit() : CRhinoDisplayConduit(SC_CALCBOUNDINGBOX | SC_DRAWOBJECT) {}
  double shift = 10.0;
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool&) override {
    if (channel == SC_CALCBOUNDINGBOX) {
      ON_BoundingBox& box = dp.m_pChannelAttrs->m_BoundingBox;
      // Only the maximum moves, so the box covers the original place as well as the new one. An
      // invalid box has no extent to grow and is left alone.
      if (box.IsValid()) box.m_max.x += shift;
    } else if (channel == SC_DRAWOBJECT && dp.m_pChannelAttrs->m_pObject) {
      // Draws the object itself at the shifted place and in blue, so the test can tell this stroke
      // from the normal black one.
      dp.DrawObject(dp.m_pChannelAttrs->m_pObject, ON_Xform::TranslationTransformation(ON_3dVector(shift, 0, 0)), ON_Color(0, 0, 255));
      // Tells the pipeline to skip its own drawing of the object; otherwise the line would appear
      // twice.
      dp.m_pChannelAttrs->m_bDrawObject = false;
    }
    return true;
  }
};

TEST_F(ViewTest, ConduitsDrawObjectsElsewhereAndGrowTheViewsBox) {
  ON_NurbsCurve line;
  line.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
  doc->AddCurveObject(line);
  CRhinoView& top = View(L"Top");
  RecordingCanvas plain;
  // This frame runs before the conduit is enabled and gives the position and colour to compare
  // with.
  CRhinoDisplayPipeline(top.ActiveViewport(), doc.get(), &plain).DrawFrame();
  ASSERT_EQ(plain.strokes.size(), 1u);
  EXPECT_EQ(plain.strokes[0].color, ON_Color(0, 0, 0));

  ShiftConduit shift;
  shift.Enable();
  RecordingCanvas moved;
  CRhinoDisplayPipeline dp(top.ActiveViewport(), doc.get(), &moved);
  dp.DrawFrame();
  ASSERT_EQ(moved.strokes.size(), 1u) << "drawn once, moved, and not in its own place";
  EXPECT_EQ(moved.strokes[0].color, ON_Color(0, 0, 255));
  // A shift of 10 units at 15 pixels per unit moves the stroke by 150 pixels.
  EXPECT_NEAR(moved.strokes[0].points[0].x - plain.strokes[0].points[0].x, 10.0 * 15.0, 1e-6);  // 15 pixels per unit
  const ON_BoundingBox box = dp.CalcBoundingBox();
  // The line ends at x = 1 and the conduit adds 10.
  EXPECT_EQ(box.m_max.x, 11.0);
  ON_3dPoint corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = box.Corner(i);
  RecordingCanvas edges;
  CRhinoDisplayPipeline(top.ActiveViewport(), nullptr, &edges).DrawBox(corners, ON_Color(1, 2, 3));
  // The line has no extent in y or z, so only the four edges along x have any length, but all
  // twelve are stroked.
  EXPECT_EQ(edges.strokes.size(), 12u);
  // Zoom extents fits what the conduits say the view shows.
  ASSERT_TRUE(vorlane::host::ZoomExtents(top, *doc));
  ON_2dPoint far;
  // Projecting needs no canvas, so null is passed. The pipeline is built after the zoom so that it
  // works with the new camera.
  ASSERT_TRUE(CRhinoDisplayPipeline(top.ActiveViewport(), doc.get(), nullptr).WorldToScreen(ON_3dPoint(11, 0, 0), far));
  // The view is 400 pixels wide with its middle at 200. The moved end must be in view and in the
  // right-hand quarter, which a fit to the unshifted line or a far too wide one would miss.
  EXPECT_LE(far.x, 400.0);
  EXPECT_GE(far.x, 300.0);
}

TEST_F(ViewTest, ConduitDestroyedWhileEnabledLeavesTheTable) {
  std::vector<std::wstring> log;
  {
    // The conduit goes out of scope without being disabled, so its destructor has to take it out
    // of the table; otherwise the frame below would call a dead object.
    OrderConduit gone(SC_POSTDRAWOBJECTS, log, L"gone");
    gone.Enable();
  }
  // The document is given so that the frame would reach a conduit enabled for it; the null canvas
  // shows that a frame can run without one.
  CRhinoDisplayPipeline dp(View(L"Top").ActiveViewport(), doc.get(), nullptr);
  dp.DrawFrame();
  EXPECT_TRUE(log.empty());
}

// Logs events as short codes: b or e for begin or end, d or u for down or up, then the button's
// number. A right-button press thus ends with ed2.
struct LogMouse : CRhinoMouseCallback {
  std::vector<std::string> events;
  unsigned int lastSerial = 0;
  // Set by the end of a press and by moves, but not by a release.
  ON_2iPoint last;
  void OnBeginMouseDown(unsigned int, mouse_button b, UINT, const ON_2iPoint&) override { events.push_back("bd" + std::to_string(b)); }
  void OnEndMouseDown(unsigned int sn, mouse_button b, UINT, const ON_2iPoint& p) override {
    events.push_back("ed" + std::to_string(b));
    lastSerial = sn;
    last = p;
  }
  void OnEndMouseMove(unsigned int, UINT, const ON_2iPoint& p) override {
    events.push_back("m");
    last = p;
  }
  void OnEndMouseUp(unsigned int, mouse_button b, UINT, const ON_2iPoint&) override { events.push_back("eu" + std::to_string(b)); }
  void OnMouseDblClk(unsigned int, mouse_button, UINT, const ON_2iPoint&) override { events.push_back("dbl"); }
};

TEST_F(ViewTest, ClicksAndDragsReachEnabledCallbacksOnly) {
  LogMouse on, off;
  on.Enable(true);
  CRhinoView& front = View(L"Front");
  // The click arrives as a move to the point, then the press and the release. The final false asks
  // for no double click.
  vorlane::host::SendViewClick(front, CRhinoMouseCallback::right_button, ON_2iPoint(10, 20), false);
  EXPECT_EQ(on.events, (std::vector<std::string>{"m", "bd2", "ed2", "eu2"}));
  EXPECT_EQ(on.lastSerial, front.ActiveViewport().ViewportSerialNumber());
  EXPECT_TRUE(off.events.empty());
  // Clicking in a view also makes it the active one.
  EXPECT_EQ(RhinoApp().ActiveView(), &front);

  on.events.clear();
  vorlane::host::SendViewDrag(front, ON_2iPoint(0, 0), ON_2iPoint(30, 40));  // 50 pixels: 7 steps
  // One move to the start, two press events, seven moves and one release make 11.
  ASSERT_EQ(on.events.size(), 1u + 2u + 7u + 1u);
  EXPECT_EQ(on.events.back(), "eu1");
  // A release does not store its point, so this is the last of the seven moves: the drag lands
  // exactly on its end point.
  EXPECT_EQ(on.last.x, 30);
  EXPECT_EQ(on.last.y, 40);

  on.Enable(false);
  on.events.clear();
  // Sent with the double click on, so that a disabled callback is shown to miss that event as
  // well.
  vorlane::host::SendViewClick(front, CRhinoMouseCallback::left_button, ON_2iPoint(1, 1), true);
  EXPECT_TRUE(on.events.empty());
}

}  // namespace

namespace {

// The picks happen inside a scripted command, which takes its points from the command line. The
// body stores results in captured locals, and the checks follow once Run returns.
TEST_F(ViewTest, LineConstraintMovesPickedPointsOntoTheLine) {
  hosttest::ScriptedCommand pick(L"PickOnLine");
  ON_3dPoint picked;
  bool constrained = true;
  pick.body = [&](const CRhinoCommandContext&) {
    CRhinoGetPoint gp;
    gp.Constrain(ON_Line(ON_3dPoint(1, 1, 0), ON_3dPoint(1, 1, 2)));
    if (gp.GetPoint() != CRhinoGet::point) return CRhinoCommand::cancel;
    picked = gp.Point();
    CRhinoGetPoint loose;
    // A line between two equal points has no direction and is refused. The flag starts as true, so
    // false can only come from this call.
    constrained = loose.Constrain(ON_Line(ON_3dPoint(1, 1, 0), ON_3dPoint(1, 1, 0)));
    return CRhinoCommand::success;
  };
  ASSERT_TRUE(Run(L"PickOnLine 5,7,3").Ok());
  // The typed point (5,7,3) keeps its z, while x and y are pulled to the line's 1 and 1.
  EXPECT_EQ(picked, ON_3dPoint(1, 1, 3));  // beyond the segment's end: the line is infinite
  EXPECT_FALSE(constrained);
}

TEST_F(ViewTest, PlaneConstraintProjectsPickedPointsOntoThePlane) {
  hosttest::ScriptedCommand pick(L"PickOnPlane");
  ON_3dPoint projected, lineWins;
  bool refused = true;
  pick.body = [&](const CRhinoCommandContext&) {
    CRhinoGetPoint gp;
    gp.Constrain(ON_Plane(ON_3dPoint(0, 0, 1), ON_3dVector(0, 1, 1)));
    if (gp.GetPoint() != CRhinoGet::point) return CRhinoCommand::cancel;
    projected = gp.Point();
    // The second typed point, (5,6,7), would land on (5,6,0) under the plane and lands on (0,0,7)
    // under the line, so the result shows which constraint was in force.
    CRhinoGetPoint replaced;  // the last constraint holds
    replaced.Constrain(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    replaced.Constrain(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)));
    if (replaced.GetPoint() != CRhinoGet::point) return CRhinoCommand::cancel;
    lineWins = replaced.Point();
    // A zero normal defines no plane. The variable takes Constrain's return value, so false here
    // means that the plane was turned down.
    refused = CRhinoGetPoint().Constrain(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 0)));
    return CRhinoCommand::success;
  };
  ASSERT_TRUE(Run(L"PickOnPlane 2,3,4 5,6,7").Ok());
  // (2,3,4) is 6/sqrt(2) above the plane through (0,0,1) with normal (0,1,1)/sqrt(2).
  EXPECT_NEAR(projected.x, 2, 1e-12);
  // Going back along the normal by 6/sqrt(2) takes 3 off both y and z, which turns (2,3,4) into
  // (2,0,1).
  EXPECT_NEAR(projected.y, 0, 1e-12);
  EXPECT_NEAR(projected.z, 1, 1e-12);
  EXPECT_EQ(lineWins, ON_3dPoint(0, 0, 7));
  EXPECT_FALSE(refused);
}

// DynamicDraw is called directly, with no command or pick running, so the strokes come from the
// getter's own drawing.
TEST_F(ViewTest, GetPointDrawsItsLineFromTheBasePointOnlyWhenEnabled) {
  CRhinoGetPoint gp;
  RecordingCanvas canvas;
  CRhinoDisplayPipeline dp(View(L"Top").ActiveViewport(), nullptr, &canvas);
  gp.SetBasePoint(ON_3dPoint(0, 0, 0));
  // A base point alone draws nothing; the line also has to be enabled.
  gp.DynamicDraw(dp, ON_3dPoint(2, 0, 0));
  EXPECT_TRUE(canvas.strokes.empty());
  gp.EnableDrawLineFromPoint(true);
  gp.DynamicDraw(dp, ON_3dPoint(2, 0, 0));
  ASSERT_EQ(canvas.strokes.size(), 1u);
  EXPECT_NEAR(canvas.strokes[0].points[1].x, 230, 1e-9);
}

}  // namespace

namespace {

TEST_F(ViewTest, TheViewIteratorWalksTheStandardViewsOfTheActiveDocumentOnly) {
  CRhinoDoc* active = RhinoApp().ActiveDoc();
  ASSERT_NE(active, nullptr);
  std::vector<CRhinoView*> seen;
  CRhinoViewIterator it(active->RuntimeSerialNumber());
  for (CRhinoView* v = it.First(); v; v = it.Next()) seen.push_back(v);
  // Compares the pointers in order, so a skipped, repeated or reordered view fails.
  EXPECT_EQ(seen, vorlane::host::StandardViews());
  // A second document exists here but is not the active one, and the standard views belong to the
  // active one, so its iterator ends at once.
  CRhinoDoc other;
  CRhinoViewIterator none(other.RuntimeSerialNumber());
  EXPECT_EQ(none.First(), nullptr);
}

TEST_F(ViewTest, ShadingFlagsAreKeptPerViewportAndResetWithTheViews) {
  // The reference is used again after the reset, which changes the viewports in place and does not
  // make new ones.
  CRhinoViewport& perspective = View(L"Perspective").ActiveViewport();
  perspective.SetDisplayModeShaded(true);
  perspective.EnableFlatShade(true);
  EXPECT_TRUE(perspective.DisplayModeIsShaded());
  EXPECT_TRUE(perspective.FlatShade());
  EXPECT_FALSE(View(L"Top").ActiveViewport().FlatShade());
  vorlane::host::ResetStandardViews();
  EXPECT_FALSE(perspective.DisplayModeIsShaded());
  EXPECT_FALSE(perspective.FlatShade());
}

}  // namespace

namespace {

// Draws each object's stand-in shape with the pipeline's object-style calls.
struct StandInShapeConduit : CRhinoDisplayConduit {
  // The document's object only sets off the channel call; what appears on the canvas is whatever
  // the stored function draws.
  StandInShapeConduit() : CRhinoDisplayConduit(SC_DRAWOBJECT) {}
  // Must be set before a frame runs, since calling an empty std::function throws.
  std::function<void(CRhinoDisplayPipeline&)> draw;
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT, bool&) override {
    draw(dp);
    dp.m_pChannelAttrs->m_bDrawObject = false;
    return true;
  }
};

TEST_F(ViewTest, ObjectStyleDrawingFollowsWiresShadingAndWireDensity) {
  ON_Mesh quad;
  for (const ON_3dPoint& p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0)})
    quad.SetVertex(quad.VertexCount(), p);
  quad.SetQuad(0, 0, 1, 2, 3);
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
  ASSERT_TRUE(box && box->FaceCount() == 6);
  const ON_NurbsSurface& face = *box->Face(0);
  // A quad has four edges as wires and two triangles when shaded. A surface of density d has d + 2
  // curves in each direction, so density 3 gives 10, and -1 counts as 0. The brep draws each face
  // by itself: 6 faces * 2 directions * 4 curves = 48, with shared edges repeated.
  const struct {
    const char* what;
    std::function<void(CRhinoDisplayPipeline&)> draw;
    size_t strokes, fills;
  } rows[] = {
      {"mesh wires", [&](CRhinoDisplayPipeline& dp) { dp.DrawMesh(quad, true, false); }, 4, 0},
      {"mesh shaded", [&](CRhinoDisplayPipeline& dp) { dp.DrawMesh(quad, false, true); }, 0, 2},
      {"mesh both", [&](CRhinoDisplayPipeline& dp) { dp.DrawMesh(quad, true, true); }, 4, 2},
      // Boundary and d interior iso-curves in each direction.
      {"surface density 0", [&](CRhinoDisplayPipeline& dp) { dp.DrawSurface(face, 0); }, 2 * 2, 0},
      {"surface density -1", [&](CRhinoDisplayPipeline& dp) { dp.DrawSurface(face, -1); }, 2 * 2, 0},
      {"surface density 3", [&](CRhinoDisplayPipeline& dp) { dp.DrawSurface(face, 3); }, 2 * 5, 0},
      {"brep density 2", [&](CRhinoDisplayPipeline& dp) { dp.DrawBrep(*box, ON_Color::UnsetColor, 2); }, 6 * 2 * 4, 0},
  };
  ON_NurbsCurve line;
  line.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
  // The line is there to give the frame one object, whose colour the drawing calls take over; the
  // conduit suppresses its own shape.
  CRhinoObject* object = doc->AddCurveObject(line);
  StandInShapeConduit conduit;
  conduit.Enable();
  CRhinoView& perspective = View(L"Perspective");
  for (const auto& row : rows) {
    conduit.draw = row.draw;
    RecordingCanvas canvas;
    CRhinoDisplayPipeline(perspective.ActiveViewport(), doc.get(), &canvas).DrawFrame();
    EXPECT_EQ(canvas.strokes.size(), row.strokes) << row.what;
    EXPECT_EQ(canvas.fills.size(), row.fills) << row.what;
    for (const auto& s : canvas.strokes) EXPECT_EQ(s.color, ON_Color(0, 0, 0)) << row.what;
  }
  // Wires take the object's colour: yellow while it is selected, unless a colour is given.
  object->Select(true);
  // The unset colour stands for "use the object's", so it yields the selection's yellow, while the
  // blue is used as given.
  for (const ON_Color& given : {ON_Color::UnsetColor, ON_Color(0, 0, 255)}) {
    conduit.draw = [&](CRhinoDisplayPipeline& dp) { dp.DrawNurbsCurve(line, given); };
    RecordingCanvas canvas;
    CRhinoDisplayPipeline(perspective.ActiveViewport(), doc.get(), &canvas).DrawFrame();
    ASSERT_EQ(canvas.strokes.size(), 1u);
    EXPECT_EQ(canvas.strokes[0].color, given == ON_Color::UnsetColor ? ON_Color(255, 255, 0) : given);
  }
  // The view's display mode says what is drawn.
  CRhinoViewport& vp = perspective.ActiveViewport();
  vp.SetDisplayModeShaded(true);
  vp.SetDisplayModeDrawsWires(false);
  // The same pipeline is asked again after the reset and gives the new answers, so it reads the
  // viewport's flags at each call and keeps no copy.
  CRhinoDisplayPipeline dp(vp, doc.get(), nullptr);
  EXPECT_TRUE(dp.DrawingSurfaces());
  EXPECT_FALSE(dp.DrawingWires());
  vorlane::host::ResetStandardViews();
  EXPECT_TRUE(dp.DrawingWires());
  EXPECT_FALSE(dp.DrawingSurfaces());
}

}  // namespace
