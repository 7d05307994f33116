// The guide-line conduit on a canvas that records its strokes: widths and
// styles from the settings, arrow heads, and the Fixed brackets. The view
// looks down the world Z axis at one pixel per unit: world (x, y) is pixel
// (200 + x, 150 - y).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "common/PluginSettings.h"
#include "constraints/ConstraintDrawLines.h"
#include "constraints/KinematicConstraints.h"
#include "constraints_ui/ConstraintsConduit.h"
#include "mechanisms/JXConstraints.h"
#include "on_brep.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "rh_view.h"
#include "xyz/BasePointInterop.h"

namespace vorlane::constraints::ui {
namespace {

// Runs the guide-line drawing against a canvas that stores strokes and fills instead of painting,
// then compares them with pixel positions worked out by hand. The fixture fills a document with
// boxes and constraint records, and Exec sends one display channel through the conduit and returns
// what was recorded. Other tests call the arrow and axis helpers directly. Line style and width
// come from the shared PluginSettings, so a test sets them before drawing and the fixture puts the
// old values back.
struct Stroke {
  std::vector<ON_2dPoint> points;
  ON_Color colour;
  double thickness = 0;
  unsigned int pattern = 0;
};

// Keeps strokes in the order they are drawn, because the tests pick them out by index. Clearing
// and text leave no trace, so neither can upset the counts.
class RecordingCanvas : public CRhinoDisplayCanvas {
 public:
  void Clear(const ON_Color&) override {}
  void StrokePolyline(const ON_2dPoint* points, int count, bool, const ON_Color& color, double thickness,
                      unsigned int pattern) override {
    // The points are copied into a vector, so the record does not depend on the caller's array
    // after the call.
    strokes.push_back({std::vector<ON_2dPoint>(points, points + count), color, thickness, pattern});
  }
  // Fills are counted as the end dots of a style; their outline is not kept.
  void FillPolygon(const ON_2dPoint*, int, const ON_Color& color) override { fills.push_back(color); }
  void DrawText(const wchar_t*, const ON_2dPoint&, const ON_Color&, int, bool) override {}
  std::vector<Stroke> strokes;
  std::vector<ON_Color> fills;
};

constexpr unsigned int kDashed = 0xF0F0F0F0;
constexpr unsigned int kSolid = 0xFFFFFFFF;

// Pixel y grows downward while world y grows upward, hence the minus: world (0, 10) is pixel (200,
// 140).
ON_2dPoint Px(double x, double y) { return ON_2dPoint(200 + x, 150 - y); }

void ExpectPixel(const ON_2dPoint& expected, const ON_2dPoint& actual) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6);
  EXPECT_NEAR(actual.y, expected.y, 1e-6);
}

class ConduitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    // Starts from the Top view's camera and replaces the frustum sides. Near and far are read
    // first and passed back unchanged; the sides span 400 by 300 units, which puts the world
    // origin at pixel (200, 150).
    ON_Viewport v = vorlane::host::FindView(L"Top")->ActiveViewport().VP();
    double n = 0, f = 0;
    v.GetFrustum(nullptr, nullptr, nullptr, nullptr, &n, &f);
    v.SetFrustum(-200, 200, -150, 150, n, f);
    viewport.SetVP(v);
    // The settings object outlives the test, so its values are saved here before a test changes
    // them.
    savedStyle = PluginSettings::Instance().GetLineStyle();
    savedLevel = PluginSettings::Instance().GetLineWidthLevel();
  }
  void TearDown() override {
    PluginSettings::Instance().SetLineStyle(savedStyle);
    PluginSettings::Instance().SetLineWidthLevel(savedLevel);
    // Both constraint states are cleared while the document still exists, and the active document
    // is unset before the document is destroyed, so the application is not left pointing at freed
    // memory.
    KinematicConstraints::ClearDocument(*doc);
    JXConstraints::ClearDocument(*doc);
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    RhinoApp().SetCommandLineSink(nullptr);
  }

  // What the conduit draws on one channel.
  RecordingCanvas Exec(UINT channel) {
    // A fresh canvas per call, so the counts belong to one channel and one draw.
    RecordingCanvas canvas;
    CRhinoDisplayPipeline dp(viewport, doc.get(), &canvas);
    bool terminate = false;
    EXPECT_TRUE(conduit.ExecConduit(dp, channel, terminate));
    EXPECT_FALSE(terminate);
    return canvas;
  }
  RecordingCanvas Draw(void (*draw)(CRhinoDisplayPipeline&)) {
    RecordingCanvas canvas;
    CRhinoDisplayPipeline dp(viewport, doc.get(), &canvas);
    draw(dp);
    return canvas;
  }

  ON_UUID AddBox(const ON_3dPoint& a, const ON_3dPoint& b) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(a, b)));
    return doc->AddBrepObject(*brep)->Id();
  }
  // The box is centred on the point that is also written as its frame origin, so a guide line
  // ending at either one ends at the same pixel.
  ON_UUID AddMarker(const ON_3dPoint& at) {
    const ON_UUID id = AddBox(at - ON_3dVector(0.5, 0.5, 0.5), at + ON_3dVector(0.5, 0.5, 0.5));
    XYZFrame frame;
    frame.hasPoint = frame.hasFrame = true;
    frame.point = at;
    frame.frame = ON_Plane(at, ON_3dVector::XAxis, ON_3dVector::YAxis);
    EXPECT_TRUE(BasePointInterop::WriteFrame(*doc, id, frame));
    return id;
  }
  // Appends straight to the stored state with no check for an existing record, which lets a test
  // hold the same object twice.
  void AddFixed(const ON_UUID& id, bool enabled = true) {
    JXFixedConstraint fixed;
    fixed.objectId = id;
    fixed.enabled = enabled;
    JXConstraints::GetOrCreateState(*doc).fixed.push_back(fixed);
  }

  std::unique_ptr<CRhinoDoc> doc;
  CRhinoViewport viewport;
  CTMNConstraintsConduit conduit;
  int savedStyle = 0;
  double savedLevel = 1;
};

TEST(GuideLineSettings, WidthLevelsAndStylesOutOfRangeFallBack) {
  // Levels are held to 1 through 10, with NaN taken as 1. The wide width comes from the level, not
  // from the rounded w: 1.5 gives w 2 but wide 5 (4.5 rounded up), not 6.
  const struct {
    double level;
    int w, wide;
  } widths[] = {{1, 1, 3}, {1.5, 2, 5}, {2, 2, 6}, {2.5, 3, 8}, {10, 10, 30},
                {0, 1, 3}, {-7, 1, 3}, {40, 10, 30}, {std::numeric_limits<double>::quiet_NaN(), 1, 3},
                {std::numeric_limits<double>::infinity(), 10, 30}};
  for (const auto& c : widths) {
    const GuideLineWidths got = GuideLineWidthsForLevel(c.level);
    EXPECT_EQ(got.w, c.w) << c.level;
    EXPECT_EQ(got.wide, c.wide) << c.level;
  }
  // Styles 0 through 6 pass unchanged; a number outside that range becomes 0.
  const int styles[][2] = {{0, 0}, {3, 3}, {5, 5}, {6, 6}, {7, 0}, {-1, 0}, {1000, 0}};
  for (const auto& s : styles) EXPECT_EQ(GuideLineStyleForSetting(s[0]), s[1]) << s[0];
}

TEST_F(ConduitTest, ArrowHeadsScaleWithTheLineAndStopAtTheEnds) {
  // The head grows with the line but not in proportion: 5 units give 1, while 200 give 10. The
  // wing is 0.6 of the head in each row, so a head of 4 has a wing of 2.4.
  const struct {
    double length, head, wing;
  } cases[] = {{5, 1, 0.6}, {50, 4, 2.4}, {200, 10, 6}};
  for (const auto& c : cases) {
    RecordingCanvas canvas;
    CRhinoDisplayPipeline dp(viewport, doc.get(), &canvas);
    const ON_3dPoint tail(-c.length / 2, 0, 0), tip(c.length / 2, 0, 0);
    DrawGuideArrowHead(dp, tail, tip, ON_Color(1, 2, 3), 2);
    // A head is two separate strokes, both starting at the tip, one to each side. The count is
    // asserted because the next lines index into the strokes.
    ASSERT_EQ(canvas.strokes.size(), 2u) << c.length;
    ExpectPixel(Px(tip.x, 0), canvas.strokes[0].points.front());
    ExpectPixel(Px(tip.x - c.head, -c.wing), canvas.strokes[0].points.back());
    ExpectPixel(Px(tip.x - c.head, c.wing), canvas.strokes[1].points.back());
    EXPECT_EQ(canvas.strokes[0].pattern, kSolid);
    EXPECT_EQ(canvas.strokes[0].thickness, 2);
  }
  RecordingCanvas none;
  CRhinoDisplayPipeline dp(viewport, doc.get(), &none);
  // A line of 2^-33 units, about 1e-10, is treated as having no direction, so no head is drawn.
  DrawGuideArrowHead(dp, ON_3dPoint(0, 0, 0), ON_3dPoint(std::ldexp(1.0, -33), 0, 0), ON_Color(1, 2, 3), 1);
  EXPECT_TRUE(none.strokes.empty());
}

TEST_F(ConduitTest, ArrowedLinesCarryTwoToSixHeads) {
  const struct {
    double length;
    size_t heads;
  } cases[] = {{20, 2}, {40, 5}, {100, 6}};
  for (const auto& c : cases) {
    RecordingCanvas canvas;
    CRhinoDisplayPipeline dp(viewport, doc.get(), &canvas);
    DrawGuideArrowedLine(dp, ON_3dPoint(0, 0, 0), ON_3dPoint(0, c.length, 0), ON_Color(1, 2, 3), 1);
    // One stroke for the shaft and two for each head: 40 units carry 5 heads, so 11 strokes.
    EXPECT_EQ(canvas.strokes.size(), 1 + 2 * c.heads) << c.length;
  }
}

TEST_F(ConduitTest, EachStyleDrawsItsStrokes) {
  const ON_UUID a = AddMarker(ON_3dPoint(-50, 0, 0)), b = AddMarker(ON_3dPoint(50, 0, 0));
  FollowConstraint follow;
  follow.driverId = a;
  follow.followerId = b;
  KinematicConstraints::GetOrCreateState(*doc).follows.push_back(follow);
  PluginSettings::Instance().SetLineWidthLevel(2);  // w 2, wide 6
  const ON_Color blue(0, 180, 255), black(0, 0, 0);
  struct Expected {
    ON_Color colour;
    double thickness;
    unsigned int pattern;
  };
  // Strokes are listed in drawing order, so the wide one of styles 4 and 5 comes first and lies
  // beneath the thin one. Style 6 draws nothing, and 42 is out of range and draws as style 0.
  const struct {
    int style;
    std::vector<Expected> strokes;
    size_t dots;
  } cases[] = {
      {0, {{blue, 2, kDashed}}, 0},
      {1, {{blue, 2, kSolid}}, 0},
      {2, {{blue, 2, kDashed}}, 2},
      {3, {{blue, 2, kDashed}, {blue, 2, kSolid}, {blue, 2, kSolid}}, 0},
      {4, {{blue, 6, kDashed}, {blue, 2, kDashed}}, 0},
      {5, {{black, 6, kSolid}, {blue, 2, kDashed}}, 0},
      {6, {}, 0},
      {42, {{blue, 2, kDashed}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    PluginSettings::Instance().SetLineStyle(c.style);
    const RecordingCanvas canvas = Exec(SC_DRAWFOREGROUND);
    // Stops the test on a wrong count, since the loop below reads a recorded stroke for each
    // expected one.
    ASSERT_EQ(canvas.strokes.size(), c.strokes.size());
    for (size_t i = 0; i < c.strokes.size(); ++i) {
      EXPECT_EQ(canvas.strokes[i].colour, c.strokes[i].colour) << i;
      EXPECT_EQ(canvas.strokes[i].thickness, c.strokes[i].thickness) << i;
      EXPECT_EQ(canvas.strokes[i].pattern, c.strokes[i].pattern) << i;
    }
    EXPECT_EQ(canvas.fills.size(), c.dots);
  }
  // The wide part of the gradient starts at the end point (the driver for a
  // forward line) and runs 45 % of the way.
  PluginSettings::Instance().SetLineStyle(4);
  const RecordingCanvas gradient = Exec(SC_DRAWFOREGROUND);
  ExpectPixel(Px(-50, 0), gradient.strokes[0].points.front());
  // The markers are 100 units apart, so 45 % is 45 units: -50 + 45 = -5.
  ExpectPixel(Px(-5, 0), gradient.strokes[0].points.back());
  // Other channels draw nothing; the overlay has no Fixed records to bracket.
  EXPECT_TRUE(Exec(SC_DRAWOBJECT).strokes.empty());
  EXPECT_TRUE(Exec(SC_DRAWOVERLAY).strokes.empty());
}

TEST_F(ConduitTest, FixedObjectsGetOneSetOfBracketsAlongTheirEdges) {
  PluginSettings::Instance().SetLineStyle(0);
  PluginSettings::Instance().SetLineWidthLevel(1);
  const ON_UUID box = AddBox(ON_3dPoint(0, 0, 0), ON_3dPoint(100, 60, 4));
  const ON_UUID off = AddBox(ON_3dPoint(-150, -100, 0), ON_3dPoint(-140, -90, 1));
  AddFixed(box);
  AddFixed(box);        // held twice: still one set
  AddFixed(off, false);  // disabled: none
  RecordingCanvas canvas = Exec(SC_DRAWOVERLAY);
  // Seen from above the arms lie along X and Y: two per corner, eight corners.
  ASSERT_EQ(canvas.strokes.size(), 16u);
  // Corner (0, 0, 0): arms of 10 pixels into the box, capped at 35 % of the
  // 4-unit height would not matter here as Z faces the camera.
  ExpectPixel(Px(0, 0), canvas.strokes[0].points.front());
  ExpectPixel(Px(10, 0), canvas.strokes[0].points.back());
  ExpectPixel(Px(0, 10), canvas.strokes[1].points.back());
  EXPECT_EQ(canvas.strokes[0].colour, ON_Color(220, 80, 80));
  // Corner (100, 60, 0), the fourth: arms point back into the box.
  ExpectPixel(Px(90, 60), canvas.strokes[6].points.back());
  // Two strokes per corner put the fourth corner at indexes 6 and 7.
  ExpectPixel(Px(100, 50), canvas.strokes[7].points.back());

  // Selecting the object changes the bracket colour and lengthens the arms from 10 to 16 pixels,
  // while the count stays at 16 strokes.
  doc->LookupObject(box)->Select(true);
  canvas = Exec(SC_DRAWOVERLAY);
  ASSERT_EQ(canvas.strokes.size(), 16u);
  EXPECT_EQ(canvas.strokes[0].colour, ON_Color(245, 45, 45));
  ExpectPixel(Px(16, 0), canvas.strokes[0].points.back());

  // The hidden style silences the overlay too, although the Fixed record and the selection are
  // still there.
  PluginSettings::Instance().SetLineStyle(6);
  EXPECT_TRUE(Exec(SC_DRAWOVERLAY).strokes.empty());
}

TEST_F(ConduitTest, BoxAxesComeFromItsEdges) {
  // A box turned 30 degrees about Z: its longest edges give X.
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(8, 2, 1))));
  brep->Transform(ON_Xform::RotationTransformation(ON_PI / 6, ON_3dVector::ZAxis, ON_3dPoint(0, 0, 0)));
  const CRhinoObject* object = doc->AddBrepObject(*brep);
  ON_3dVector x, y, z;
  ASSERT_TRUE(FrameAxesFromEdges(*object, x, y, z));
  // An edge can run either way, so the axis may come out with either sign; the absolute dot
  // product with the expected unit direction must be 1.
  EXPECT_NEAR(std::fabs(x * ON_3dVector(std::cos(ON_PI / 6), std::sin(ON_PI / 6), 0)), 1, 1e-9);
  EXPECT_NEAR(std::fabs(z.z), 1, 1e-9);
  const CRhinoObject* point = doc->AddPointObject(ON_3dPoint(1, 1, 1));
  // A point has no edges to take axes from, so the call reports failure.
  EXPECT_FALSE(FrameAxesFromEdges(*point, x, y, z));
}

}  // namespace
}  // namespace vorlane::constraints::ui
