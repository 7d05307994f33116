/*
 * Builds small control nets by hand and checks the ids they get, the input they refuse, moved
 * points, the mesh made from the net, and copies. Vertices come first, since a face is given by
 * the ids that AddVertex returned. Those ids count from 1 and 0 reports a refusal, while mesh
 * vertices count from 0.
 */
#include <gtest/gtest.h>

#include "on_mesh.h"
#include "on_subd.h"
#include "on_xform.h"

namespace {

ON_SubD Square() {
  ON_SubD s;
  const unsigned int a = s.AddVertex({0, 0, 0}), b = s.AddVertex({1, 0, 0}), c = s.AddVertex({1, 1, 0}), d = s.AddVertex({0, 1, 0});
  s.AddFace({a, b, c, d});
  return s;
}

TEST(SubD, ControlNetAndValidity) {
  ON_SubD s;
  EXPECT_FALSE(s.IsValid());  // no face
  const unsigned int a = s.AddVertex({0, 0, 0}), b = s.AddVertex({1, 0, 0}), c = s.AddVertex({0, 1, 0});
  EXPECT_EQ(1u, a);
  EXPECT_EQ(3u, c);
  EXPECT_EQ(0u, s.AddVertex({ON_UNSET_VALUE, 0, 0}));
  EXPECT_EQ(0u, s.AddFace({a, b}));          // too few
  EXPECT_EQ(0u, s.AddFace({a, b, a}));       // repeated
  EXPECT_EQ(0u, s.AddFace({a, b, 99}));      // unknown
  // Still id 1: the three refused faces above used up no ids.
  EXPECT_EQ(1u, s.AddFace({a, b, c}));
  EXPECT_TRUE(s.IsValid());
  EXPECT_FALSE(s.SetVertexPoint(b, ON_3dPoint(ON_UNSET_VALUE, 0, 0)));
  ASSERT_TRUE(s.SetVertexPoint(b, {2, 0, 0}));
  ON_3dPoint p;
  ASSERT_TRUE(s.GetVertexPoint(b, p));
  EXPECT_EQ(ON_3dPoint(2, 0, 0), p);
  EXPECT_FALSE(s.GetVertexPoint(0, p));
}

TEST(SubD, TransformAndBox) {
  ON_SubD s = Square();
  ASSERT_TRUE(s.Transform(ON_Xform::TranslationTransformation(0, 0, 5)));
  const ON_BoundingBox box = s.BoundingBox();
  EXPECT_EQ(ON_3dPoint(0, 0, 5), box.m_min);
  EXPECT_EQ(ON_3dPoint(1, 1, 5), box.m_max);
}

TEST(SubD, ControlNetMeshKeepsQuadsAndFansLargerFaces) {
  ON_SubD s;
  std::vector<unsigned int> ids;
  // A pentagon beside a quad sharing the edge 1-2 (ids from 1).
  const ON_3dPoint points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2.5, 0.5, 0}, {2, 1, 0}};
  for (const ON_3dPoint& p : points) ids.push_back(s.AddVertex(p));
  ASSERT_NE(0u, s.AddFace({ids[0], ids[1], ids[2], ids[3]}));
  ASSERT_NE(0u, s.AddFace({ids[1], ids[4], ids[5], ids[6], ids[2]}));
  // Moved after the pentagon was built, so the mesh must take the current point and not the one
  // first added.
  ASSERT_TRUE(s.SetVertexPoint(ids[5], {3, 0.5, 0}));
  ON_Mesh mesh;
  mesh.SetVertex(0, {9, 9, 9});  // replaced
  ASSERT_TRUE(s.GetControlNetMesh(mesh));
  ASSERT_EQ(7, mesh.VertexCount());
  EXPECT_EQ(ON_3dPoint(3, 0.5, 0), mesh.m_V[5]);
  ASSERT_EQ(4, mesh.FaceCount());  // the quad and the pentagon's three triangles
  EXPECT_TRUE(mesh.m_F[0].IsQuad());
  // The pentagon is 1, 4, 5, 6, 2 in mesh indices and fans from its first corner: (1,4,5),
  // (1,5,6), (1,6,2). A triangle repeats its last index.
  EXPECT_EQ((ON_MeshFace{{1, 4, 5, 5}}), mesh.m_F[1]);
  EXPECT_EQ((ON_MeshFace{{1, 6, 2, 2}}), mesh.m_F[3]);
  // A net without faces fails and also empties the mesh left from before.
  EXPECT_FALSE(ON_SubD().GetControlNetMesh(mesh));
  EXPECT_EQ(0, mesh.VertexCount());
}

TEST(SubD, CopiesAreIndependent) {
  ON_SubD s = Square();
  ON_SubDRef ref;
  ON_SubD& copy = ref.CopySubD(s);
  // Id 1 is the corner at the origin.
  copy.SetVertexPoint(1, {9, 9, 9});
  ON_3dPoint p;
  s.GetVertexPoint(1, p);
  EXPECT_EQ(ON_3dPoint(0, 0, 0), p);
  std::unique_ptr<ON_SubD> dup(s.Duplicate());
  ASSERT_TRUE(dup);
  EXPECT_TRUE(dup->IsValid());
  EXPECT_EQ(4, dup->VertexCount());
  // A cleared reference still hands out a SubD, an empty one.
  ref.Clear();
  EXPECT_EQ(0, ref.SubD().VertexCount());
}

}  // namespace
