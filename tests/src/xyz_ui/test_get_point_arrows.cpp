// The pick arrows: shaft, eight-dash tail, head held near 18 pixels.
#include "src/xyz_ui/xyz_ui_test_support.h"
#include "xyz_commands/XYZGetPointArrows.h"

#include <algorithm>
#include <cmath>

namespace {

using xyzui::XYZUiTest;

struct Lines : CRhinoDisplayCanvas {
  std::vector<std::pair<ON_2dPoint, ON_2dPoint>> lines;
  void Clear(const ON_Color&) override {}
  void StrokePolyline(const ON_2dPoint* p, int n, bool, const ON_Color&, double, unsigned int) override {
    for (int i = 0; i + 1 < n; ++i) lines.emplace_back(p[i], p[i + 1]);
  }
  void FillPolygon(const ON_2dPoint*, int, const ON_Color&) override {}
  void DrawText(const wchar_t*, const ON_2dPoint&, const ON_Color&, int, bool) override {}
};

class ArrowTest : public XYZUiTest {};

TEST_F(ArrowTest, UnarmedGetterDrawsOnlyWhatThePromptDraws) {
  Lines canvas;
  CRhinoDisplayPipeline dp(View(L"Top").ActiveViewport(), nullptr, &canvas);
  CXYZGetPointWithArrow gp;
  gp.DynamicDraw(dp, ON_3dPoint(3, 0, 0));
  EXPECT_TRUE(canvas.lines.empty());
}

TEST_F(ArrowTest, ArrowHasShaftEightDashesAndTwoBarbsOfEighteenPixels) {
  // Top view: 15 pixels per unit.
  for (double length : {4.0, 0.7}) {
    Lines canvas;
    CRhinoDisplayPipeline dp(View(L"Top").ActiveViewport(), nullptr, &canvas);
    CXYZGetPointWithArrow gp;
    gp.SetArrow(ON_3dPoint(0, 0, 0), ON_Color(255, 128, 0), 2);
    gp.DynamicDraw(dp, ON_3dPoint(length, 0, 0));
    ASSERT_EQ(canvas.lines.size(), 1u + 8u + 2u) << length;
    // The tail ends at the mirror point: the last dash stops one dash short of -L.
    EXPECT_NEAR(canvas.lines[8].second.x, 200 - 15 * length * 15.0 / 16.0, 1e-9);
    // Head: 18 pixels (1.2 units) unless that exceeds 0.35 L.
    const double h = std::min(1.2, 0.35 * length);
    const ON_2dPoint barb = canvas.lines[9].second;
    EXPECT_NEAR(barb.x, 200 + 15 * (length - h), 1e-9) << length;
    EXPECT_NEAR(std::fabs(barb.y - 150), 15 * 0.55 * h, 1e-9);
  }
}

TEST_F(ArrowTest, ColouredArrowHasNoTailAndDegenerateArrowsNoHead) {
  Lines canvas;
  CRhinoDisplayPipeline dp(View(L"Top").ActiveViewport(), nullptr, &canvas);
  CXYZGetPointWithColoredArrow gp;
  gp.SetArrow(ON_3dPoint(1, 1, 0), ON_Color(0, 200, 0), 2);
  gp.DynamicDraw(dp, ON_3dPoint(3, 1, 0));
  EXPECT_EQ(canvas.lines.size(), 3u);
  canvas.lines.clear();
  gp.DynamicDraw(dp, ON_3dPoint(1, 1, 0));  // cursor on the base point: the shaft only
  EXPECT_EQ(canvas.lines.size(), 1u);
  // An arrow pointing at the viewer takes its side vector from the camera X axis.
  canvas.lines.clear();
  gp.DynamicDraw(dp, ON_3dPoint(1, 1, 5));
  EXPECT_EQ(canvas.lines.size(), 3u);
}

TEST_F(ArrowTest, HeadLengthBounds) {
  const ON_Viewport& vp = View(L"Top").ActiveViewport().VP();
  EXPECT_NEAR(XYZArrowHeadLength(vp, ON_3dPoint(0, 0, 0), 100), 1.2, 1e-12);
  EXPECT_NEAR(XYZArrowHeadLength(vp, ON_3dPoint(0, 0, 0), 1), 0.35, 1e-12);
  EXPECT_NEAR(XYZArrowHeadLength(vp, ON_3dPoint(0, 0, 0), 0.01), 0.05, 1e-12);
}

}  // namespace
