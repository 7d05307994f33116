// The flow morph (carrying space along one curve onto another) and the
// document's morph of an object into a new copy.
#include "host_test_support.h"
#include "support/geometry_near.h"

#include <cmath>

namespace {

// Equal end points are accepted here, which the refusal test relies on to get a curve with no
// length.
ON_NurbsCurve FlowLine(const ON_3dPoint& a, const ON_3dPoint& b) {
  ON_NurbsCurve line;
  line.CreateLine(ON_Line(a, b));
  return line;
}

// The source runs 10 along +X and the target 20 along +Y from y = 5. Stretched, 2.5 becomes 2.5 /
// 10 * 20 = 5, so y = 10; unstretched it stays 2.5 and y = 7.5. Left of +X is +Y and left of +Y is
// -X, so an offset of 1 lands at x = -1. Reversed, y = 25 - 5 = 20 and left is +X.
TEST(FlowSpaceMorph, LinesMapExactlyWithStretchReverseAndOffsets) {
  const ON_NurbsCurve from = FlowLine(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0));
  const ON_NurbsCurve to = FlowLine(ON_3dPoint(0, 5, 0), ON_3dPoint(0, 25, 0));  // along +Y, twice as long
  struct Case {
    bool reverse, stretch;
    ON_3dPoint in, out;
  } cases[] = {
      // a quarter of the way, 1 to the left and 2 up: the offset turns with the line
      {false, true, {2.5, 1, 2}, {-1, 10, 2}},
      {false, false, {2.5, 1, 2}, {-1, 7.5, 2}},
      // reversed target: start maps to the target's end, and left turns with it
      {true, true, {2.5, 1, 2}, {1, 20, 2}},
      // beyond the end, without stretch past the target's end the point runs on
      {false, false, {12, 0, 0}, {0, 17, 0}},
  };
  for (const Case& c : cases) {
    CRhinoFlowSpaceMorph morph;
    ASSERT_TRUE(morph.FlowInit(&from, false, &to, c.reverse, c.stretch));
    EXPECT_TRUE(PointNear(morph.MorphPoint(c.in), c.out, 1e-9));
  }
}

TEST(FlowSpaceMorph, FlowingOntoACurveAndBackReturnsThePoints) {
  ON_NurbsCurve arc;
  const ON_3dPoint cvs[5] = {{0, 0, 0}, {3, 4, 0}, {6, -2, 0}, {9, 3, 1}, {12, 0, 0}};
  ASSERT_TRUE(arc.CreateClampedUniformNurbs(3, 4, 5, cvs));
  double length = 0;
  ASSERT_TRUE(arc.GetLength(&length));
  // The line is as long as the curve, so stretching scales by 1 and a distance along one is the
  // same distance along the other.
  const ON_NurbsCurve line = FlowLine(ON_3dPoint(0, 0, 0), ON_3dPoint(length, 0, 0));
  CRhinoFlowSpaceMorph out, back;
  ASSERT_TRUE(out.FlowInit(&line, false, &arc, false, true));
  ASSERT_TRUE(back.FlowInit(&arc, false, &line, false, true));
  for (const ON_3dPoint p : {ON_3dPoint(1, 0.2, 0.1), ON_3dPoint(7, -0.3, 0.2), ON_3dPoint(length - 1, 0.1, -0.2)}) {
    const ON_3dPoint flowed = out.MorphPoint(p);
    // Without this check two morphs that did nothing would pass the round trip.
    EXPECT_GT(flowed.DistanceTo(p), 1e-3);
    EXPECT_TRUE(PointNear(back.MorphPoint(flowed), p, 1e-6));
  }
}

TEST(FlowSpaceMorph, RefusesMissingOrPointCurvesAndLeavesPointsAlone) {
  const ON_NurbsCurve line = FlowLine(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
  const ON_NurbsCurve dot = FlowLine(ON_3dPoint(2, 2, 2), ON_3dPoint(2, 2, 2));
  CRhinoFlowSpaceMorph morph;
  EXPECT_FALSE(morph.FlowInit(nullptr, false, &line, false, true));
  EXPECT_FALSE(morph.FlowInit(&line, false, &dot, false, true));
  EXPECT_FALSE(morph.IsInitialized());
  // Tolerance 0: a morph whose setup was refused has to hand the point back unchanged, not merely
  // close.
  EXPECT_TRUE(PointNear(morph.MorphPoint(ON_3dPoint(3, 4, 5)), ON_3dPoint(3, 4, 5), 0));
  // Reversing the line onto itself would send x = 0.25 to 0.75, so getting 0.25 back below proves
  // the cleanup took effect.
  ASSERT_TRUE(morph.FlowInit(&line, false, &line, true, true));
  morph.FlowCleanup();
  EXPECT_TRUE(PointNear(morph.MorphPoint(ON_3dPoint(0.25, 0, 0)), ON_3dPoint(0.25, 0, 0), 0));
}

class DocMorphObject : public hosttest::HostTest {};

TEST_F(DocMorphObject, AddsAMorphedCopyAndKeepsTheInputUnlessAsked) {
  CRhinoDoc& doc = *this->doc;
  const ON_NurbsCurve from = FlowLine(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0));
  const ON_NurbsCurve to = FlowLine(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 10, 0));
  CRhinoFlowSpaceMorph morph;
  ASSERT_TRUE(morph.FlowInit(&from, false, &to, false, true));
  const CRhinoObject* point = doc.AddPointObject(ON_3dPoint(4, 0, 0));
  ASSERT_TRUE(point);
  const CRhinoObject* copy = doc.MorphObject(point, morph);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->Id(), point->Id());
  EXPECT_FALSE(point->IsDeleted());
  // Both curves are 10 long, so 4 along +X becomes 4 along +Y.
  EXPECT_TRUE(PointNear(copy->BoundingBox().Center(), ON_3dPoint(0, 4, 0), 1e-9));
  // The last argument asks for the input to go. The copy can still be looked up by its id
  // afterwards, but is marked deleted.
  const CRhinoObject* moved = doc.MorphObject(copy, morph, true);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(doc.LookupObject(copy->Id())->IsDeleted());
  // Once hidden, the point is refused with a null result, just as a null object is.
  doc.HideObject(CRhinoObjRef(point), true);
  EXPECT_EQ(doc.MorphObject(point, morph), nullptr);
  EXPECT_EQ(doc.MorphObject(nullptr, morph), nullptr);
}

}  // namespace
