// Curve-flow diagnostics: a curve that reverses or whose middle frame flips
// is reported, a steady one is not, and every application updates the state.
#include <gtest/gtest.h>

#include <string>

#include "evaluation/CurveFlowDebug.h"
#include "on_nurbscurve.h"

namespace {

ON_NurbsCurve Line(const ON_3dPoint& a, const ON_3dPoint& b) {
  ON_NurbsCurve c;
  EXPECT_TRUE(c.CreateLine(ON_Line(a, b)));
  return c;
}

std::wstring Text(const std::vector<ON_wString>& lines) {
  std::wstring all;
  for (const ON_wString& l : lines) all += l.Array();
  return all;
}

const ON_UUID kCurve = ON_UuidFromString(L"0b6f3c2a-1d4e-4f5a-9b8c-7d6e5f4a3b2c");

TEST(CurveFlowDebug, ASteadyCurveIsNotReportedAndAReversedOneIs) {
  CurveFlowDebugState state;
  CurveFlowSnapshotInfo info;
  info.replaced = true;
  info.historyUpdate = true;
  const ON_NurbsCurve a = Line({0, 0, 0}, {3, 0, 0});
  EXPECT_TRUE(CurveFlowLines(state, kCurve, a, 0.0, 0.01, &info).empty());  // nothing to compare with yet
  EXPECT_TRUE(state.valid);
  EXPECT_EQ(state.start, ON_3dPoint(0, 0, 0));
  // Moved along itself by less than its length: the start stays nearer the old start.
  EXPECT_TRUE(CurveFlowLines(state, kCurve, Line({1, 0, 0}, {4, 0, 0}), 0.5, 0.01, &info).empty());
  // Now the start lands on the previous end, the direction unchanged: reversed, no axis flipped.
  const std::vector<ON_wString> moved = CurveFlowLines(state, kCurve, Line({4, 0, 0}, {7, 0, 0}), 1.0, 0.01, &info);
  ASSERT_EQ(moved.size(), 3u);
  const std::wstring id = ON_UuidToString(kCurve).Array();
  EXPECT_EQ(std::wstring(moved[0].Array()),
            L"[KFlowDBG] curve=" + id + L" t=1.000 replaced=1 fallback=0 histUpdate=1 dom=[0.000000,1.000000]\n");
  EXPECT_EQ(std::wstring(moved[1].Array()),
            L"[KFlowDBG]   start=(4.000000, 0.000000, 0.000000) end=(7.000000, 0.000000, 0.000000) mid=(5.500000, 0.000000, 0.000000) reversed=1\n");
  EXPECT_NE(Text(moved).find(L"flip(XYZ)=(0,"), std::wstring::npos) << Text(moved);
  EXPECT_EQ(state.time, 1.0);
  EXPECT_EQ(state.end, ON_3dPoint(7, 0, 0));
}

TEST(CurveFlowDebug, AFlippedMiddleFrameIsReportedOnTheGripPath) {
  CurveFlowDebugState state;
  CurveFlowLines(state, kCurve, Line({0, 0, 0}, {3, 0, 0}), 0.0, 0.0, nullptr);
  // The same place, run the other way: the start is now the old end and X points back.
  const std::vector<ON_wString> lines = CurveFlowLines(state, kCurve, Line({3, 0, 0}, {0, 0, 0}), 0.25, 0.0, nullptr);
  ASSERT_GE(lines.size(), 2u);
  const std::wstring first = lines[0].Array();
  EXPECT_EQ(first.rfind(L"[KFlowDBG] (grips) curve=", 0), 0u) << first;
  EXPECT_NE(first.find(L" t=0.250 dom=[0.000000,1.000000] reversed=1 flip(XYZ)=(1,"), std::wstring::npos) << first;
  EXPECT_NE(Text(lines).find(L"dotPrev=(-1.000,"), std::wstring::npos) << Text(lines);
  // A tolerance wider than the move hides a small reversal.
  CurveFlowDebugState near;
  CurveFlowLines(near, kCurve, Line({0, 0, 0}, {0.001, 0, 0}), 0.0, 0.0, nullptr);
  EXPECT_TRUE(CurveFlowLines(near, kCurve, Line({0.001, 0, 0}, {0.002, 0, 0}), 0.1, 1.0, nullptr).empty());
}

}  // namespace
