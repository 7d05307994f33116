#include <gtest/gtest.h>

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

TEST(SubD, CopiesAreIndependent) {
  ON_SubD s = Square();
  ON_SubDRef ref;
  ON_SubD& copy = ref.CopySubD(s);
  copy.SetVertexPoint(1, {9, 9, 9});
  ON_3dPoint p;
  s.GetVertexPoint(1, p);
  EXPECT_EQ(ON_3dPoint(0, 0, 0), p);
  std::unique_ptr<ON_SubD> dup(s.Duplicate());
  ASSERT_TRUE(dup);
  EXPECT_TRUE(dup->IsValid());
  EXPECT_EQ(4, dup->VertexCount());
  ref.Clear();
  EXPECT_EQ(0, ref.SubD().VertexCount());
}

}  // namespace
