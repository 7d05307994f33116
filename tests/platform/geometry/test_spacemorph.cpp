// Space morphs: the cage morph of a box cage, and geometry following a morph
// with its structure (and the weights of rational control points) kept.
#include <gtest/gtest.h>

#include "opennurbs.h"
#include "support/geometry_near.h"

namespace {

// Moves every point by (1, 2, 3) scaled with its x, so the morph is not rigid.
class ShearMorph : public ON_SpaceMorph {
 public:
  ON_3dPoint MorphPoint(ON_3dPoint p) const override { return ON_3dPoint(p.x, p.y + 2 * p.x, p.z + 3 * p.x); }
};

ON_MorphControl BoxControl() {
  ON_MorphControl control;
  EXPECT_TRUE(control.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 6}, 3, 2, 2));
  return control;
}

TEST(CageMorph, RestCageIsTheIdentityInsideAndOutsideTheBox) {
  ON_CageMorph morph;
  ASSERT_TRUE(BoxControl().GetCageMorph(morph));
  for (const ON_3dPoint p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1.25, 3.5, 0.5), ON_3dPoint(2, 4, 6), ON_3dPoint(-1, 7, 9)})
    EXPECT_TRUE(PointNear(morph.MorphPoint(p), p, 1e-12));
}

TEST(CageMorph, FollowsAMovedCagePointTrilinearly) {
  ON_MorphControl control = BoxControl();
  // The middle point of the x = 1 column at the bottom front goes up by 2.
  ON_3dPoint cv;
  ASSERT_TRUE(control.m_nurbs_cage.GetCV(1, 0, 0, cv));
  ASSERT_TRUE(control.m_nurbs_cage.SetCV(1, 0, 0, cv + ON_3dVector(0, 0, 2)));
  ON_CageMorph morph;
  ASSERT_TRUE(control.GetCageMorph(morph));
  EXPECT_TRUE(PointNear(morph.MorphPoint({1, 0, 0}), {1, 0, 2}, 1e-12));
  // Half way to the far face in y and z: the weight of that corner is 1/4.
  EXPECT_TRUE(PointNear(morph.MorphPoint({1, 2, 3}), {1, 2, 3.5}, 1e-12));
  // The x = 0 face does not move.
  EXPECT_TRUE(PointNear(morph.MorphPoint({0, 1, 1}), {0, 1, 1}, 1e-12));
}

TEST(CageMorph, MovingTheWholeControlCarriesPointsAlong) {
  ON_MorphControl control = BoxControl();
  ASSERT_TRUE(control.Transform(ON_Xform::TranslationTransformation(5, 0, 0)));
  ON_CageMorph morph;
  ASSERT_TRUE(control.GetCageMorph(morph));
  EXPECT_TRUE(PointNear(morph.MorphPoint({1, 1, 1}), {6, 1, 1}, 1e-12));
}

TEST(CageMorph, InvalidControlGivesNoMorph) {
  ON_MorphControl empty;
  ON_CageMorph morph;
  EXPECT_FALSE(empty.GetCageMorph(morph));
  EXPECT_TRUE(PointNear(morph.MorphPoint({1, 2, 3}), {1, 2, 3}, 1e-12));
  ON_MorphControl flat;
  EXPECT_FALSE(flat.CreateBoxCage({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}, 2, 2, 2));
}

TEST(CageMorph, DataCrcChangesWithTheShapeOnly) {
  const ON_MorphControl a = BoxControl();
  ON_MorphControl b = BoxControl();
  EXPECT_EQ(a.DataCRC(0), b.DataCRC(0));
  ON_3dPoint cv;
  ASSERT_TRUE(b.m_nurbs_cage.GetCV(0, 1, 1, cv));
  b.m_nurbs_cage.SetCV(0, 1, 1, cv + ON_3dVector(0, 0, 1e-9));
  EXPECT_NE(a.DataCRC(0), b.DataCRC(0));
}

TEST(SpaceMorph, RationalCurveKeepsItsWeights) {
  ON_NurbsCurve curve(3, true, 3, 3);
  for (int i = 0; i < 4; ++i) curve.m_knot[(size_t)i] = i < 2 ? 0.0 : 1.0;
  ASSERT_TRUE(curve.SetCV(0, ON_4dPoint(1, 0, 0, 1)));
  ASSERT_TRUE(curve.SetCV(1, ON_4dPoint(0.5, 0.5, 0, 0.5)));
  ASSERT_TRUE(curve.SetCV(2, ON_4dPoint(0, 1, 0, 1)));
  ASSERT_TRUE(curve.IsValid());
  ASSERT_TRUE(curve.Morph(ShearMorph()));
  ON_4dPoint h;
  ASSERT_TRUE(curve.GetCV(1, h));
  EXPECT_DOUBLE_EQ(0.5, h.w);
  // The Euclidean point (1, 1, 0) goes to (1, 3, 3); stored times its weight.
  EXPECT_DOUBLE_EQ(0.5, h.x);
  EXPECT_DOUBLE_EQ(1.5, h.y);
  EXPECT_DOUBLE_EQ(1.5, h.z);
}

TEST(SpaceMorph, MeshSubDBrepAndPointMoveTheirPoints) {
  ShearMorph shear;
  ON_Mesh mesh;
  mesh.SetVertex(0, {0, 0, 0});
  mesh.SetVertex(1, {1, 0, 0});
  mesh.SetVertex(2, {1, 1, 0});
  mesh.SetTriangle(0, 0, 1, 2);
  ASSERT_TRUE(mesh.Morph(shear));
  EXPECT_TRUE(PointNear(mesh.m_V[2], {1, 3, 3}, 1e-12));

  ON_SubD subd;
  const unsigned a = subd.AddVertex({1, 0, 0}), b = subd.AddVertex({0, 1, 0}), c = subd.AddVertex({0, 0, 1});
  subd.AddFace({a, b, c});
  ASSERT_TRUE(subd.Morph(shear));
  ON_3dPoint p;
  ASSERT_TRUE(subd.GetVertexPoint(a, p));
  EXPECT_TRUE(PointNear(p, {1, 2, 3}, 1e-12));

  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 1, 1})));
  ASSERT_TRUE(brep->Morph(shear));
  const ON_BoundingBox box = brep->BoundingBox();
  EXPECT_TRUE(PointNear(box.m_max, {1, 3, 4}, 1e-12));

  ON_Point point(2, 0, 0);
  ASSERT_TRUE(point.Morph(shear));
  EXPECT_TRUE(PointNear(point.point, {2, 4, 6}, 1e-12));
}

}  // namespace
