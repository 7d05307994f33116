// The rules FL1 and FL2 share: the closest-end rule, the topology test and the
// rigid carry along two curves.
#include <gtest/gtest.h>

#include "deform_commands/FlowSupport.h"

namespace {

// Tests the flow helpers on straight lines, where the right answer can be worked out by hand.
// FlowTestLine builds the curves that the tests use as source, target or object. From there the
// tests cover the choice of target direction, the comparison of topology, copies bent by a space
// morph, and a rigid transform that moves an object without bending it.
ON_NurbsCurve FlowTestLine(ON_3dPoint a, ON_3dPoint b) {
  ON_NurbsCurve c;
  c.CreateLine(ON_Line(a, b));
  return c;
}

TEST(FlowSupport, TargetIsReversedOnlyWhenItsEndsPairCrosswiseCloser) {
  struct Case {
    ON_3dPoint c, d;
    bool reversed;
  } cases[] = {
      {{0, 1, 0}, {10, 1, 0}, false},
      {{10, 1, 0}, {0, 1, 0}, true},
      {{5, 5, 0}, {5, -5, 0}, false},  // equal sums: not reversed
  };
  // For the first row the ends pair straight at 1 + 1 = 2 and crosswise at about 20.1, so the
  // target keeps its direction. In the third row all four distances are the square root of 50.
  const ON_NurbsCurve source = FlowTestLine({0, 0, 0}, {10, 0, 0});
  for (const Case& c : cases) EXPECT_EQ(FlowTargetReversed(source, FlowTestLine(c.c, c.d)), c.reversed);
}

TEST(FlowSupport, TopologyTestRefusesOtherKindsAndMoreControlPoints) {
  const ON_NurbsCurve line = FlowTestLine({0, 0, 0}, {1, 0, 0});
  ON_NurbsCurve finer;
  const ON_3dPoint pts[4] = {{0, 0, 0}, {0.3, 0, 0}, {0.6, 0, 0}, {1, 0, 0}};
  // Order 4 on four points gives a cubic with two more control points than the line, though both
  // trace the same segment.
  ASSERT_TRUE(finer.CreateClampedUniformNurbs(3, 4, 4, pts));
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
  ON_Brep fewer;
  fewer.AddFace(box->m_F[0]);
  ON_Mesh mesh;
  EXPECT_TRUE(PreservesTopology(line, line));
  // The order of arguments matters: going from four control points to two is accepted, from two to
  // four refused.
  EXPECT_TRUE(PreservesTopology(finer, line));
  EXPECT_FALSE(PreservesTopology(line, finer));
  EXPECT_TRUE(PreservesTopology(*box, *box));
  EXPECT_FALSE(PreservesTopology(*box, fewer));  // face counts must match
  EXPECT_FALSE(PreservesTopology(*box, line));
  EXPECT_FALSE(PreservesTopology(mesh, *box));
}

TEST(FlowSupport, MorphedCopiesKeepTheirKindAndFollowTheFlow) {
  // Between two parallel lines the flow is a translation by (0, 5, 0).
  const ON_NurbsCurve from = FlowTestLine({0, 0, 0}, {10, 0, 0});
  const ON_NurbsCurve to = FlowTestLine({0, 5, 0}, {10, 5, 0});
  CRhinoFlowSpaceMorph morph;
  ASSERT_TRUE(morph.FlowInit(&from, false, &to, false, true));
  const ON_NurbsCurve curve = FlowTestLine({1, 1, 1}, {4, 2, 1});
  ON_Mesh mesh;
  mesh.SetVertex(0, {1, 0, 0}), mesh.SetVertex(1, {2, 0, 0}), mesh.SetVertex(2, {2, 1, 0}), mesh.SetVertex(3, {1, 1, 0});
  mesh.SetQuad(0, 0, 1, 2, 3);
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(2, -1, 0), ON_3dPoint(3, 1, 1))));
  const ON_Point point(ON_3dPoint(1, 1, 1));
  // The casts give the list one element type, which its deduction needs, as the three pointers
  // differ.
  for (const ON_Geometry* g : {static_cast<const ON_Geometry*>(&curve), static_cast<const ON_Geometry*>(&mesh),
                               static_cast<const ON_Geometry*>(box.get())}) {
    const std::unique_ptr<ON_Geometry> copy = MorphGeometryCopy(*g, morph);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(PreservesTopology(*g, *copy));
    // The centre is compared because a translation must move it by exactly the flow's offset,
    // whatever the kind of geometry.
    EXPECT_NEAR(copy->BoundingBox().Center().DistanceTo(g->BoundingBox().Center() + ON_3dVector(0, 5, 0)), 0.0, 1e-9);
  }
  const std::unique_ptr<ON_Brep> byFaces = MorphBrepComponents(*box, morph, 0.001);
  ASSERT_TRUE(byFaces);
  EXPECT_EQ(byFaces->FaceCount(), 6);
  EXPECT_NEAR(byFaces->BoundingBox().Center().DistanceTo(ON_3dPoint(2.5, 5, 0.5)), 0.0, 1e-9);
  EXPECT_FALSE(MorphGeometryCopy(point, morph));  // a kind the flows do not carry
}

TEST(FlowSupport, RigidCarryKeepsTheFractionOfLengthAndTheOffset) {
  const ON_NurbsCurve source = FlowTestLine({0, 10, 0}, {10, 10, 0});
  const ON_NurbsCurve target = FlowTestLine({0, 0, 0}, {20, 0, 0});
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(2, 10, 0), ON_3dPoint(3, 11, 1))));
  struct Case {
    bool reverse;
    ON_3dPoint centre;
  } cases[] = {{false, {5, 0.5, 0.5}}, {true, {15, 0.5, 0.5}}};
  // The box centre is at x 2.5 on a source of length 10, a fraction of 0.25. On the target of
  // length 20 that is x 5, or 20 - 5 = 15 when reversed. Its offset of 0.5 in y and z stays as it
  // was.
  for (const Case& c : cases) {
    ON_Xform xform;
    XYZFrame frame;
    // Starts true so that the check below proves the call itself cleared it.
    bool hasFrame = true;
    ASSERT_TRUE(ComputeRigidFlowTransform(nullptr, *box, FlowCurveLengths(source), FlowCurveLengths(target), c.reverse, xform, frame, hasFrame));
    EXPECT_FALSE(hasFrame);
    // A fresh duplicate per row, since Transform changes the brep in place and the next row needs
    // the box where it began.
    std::unique_ptr<ON_Brep> moved(box->Duplicate());
    ASSERT_TRUE(moved->Transform(xform));
    const ON_BoundingBox after = moved->BoundingBox();
    EXPECT_NEAR(after.Center().DistanceTo(c.centre), 0.0, 1e-9);
    // An equal diagonal shows the box was not stretched, although the target is twice as long as
    // the source.
    EXPECT_NEAR(after.Diagonal().Length(), box->BoundingBox().Diagonal().Length(), 1e-9);
  }
}

}  // namespace
