/*
 * Builds box-shaped control lattices, alone and inside a morph control, and probes their points,
 * knots, bounds and validity. Copies are transformed after they are made, to show that the source
 * keeps its own points. A morph control is also written to a memory archive and read back, first
 * whole, then from shortened buffers that must not yield an object.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "on_archive.h"
#include "on_nurbscage.h"
#include "on_xform.h"

namespace {

TEST(NurbsCage, BoxLatticeAndValidity) {
  ON_NurbsCage cage;
  EXPECT_FALSE(cage.IsValid());
  EXPECT_FALSE(cage.Create(2, false, 2, 2, 2, 2, 2, 2));  // only 3D
  EXPECT_FALSE(cage.Create(3, false, 3, 2, 2, 2, 2, 2));  // fewer points than the order
  ASSERT_TRUE(cage.CreateBox({0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 6}, 3, 2, 2));
  EXPECT_TRUE(cage.IsValid());
  // 3 * 2 * 2 points. In openNURBS a direction has order + points - 2 knots, so three knots for
  // three points mean order 2.
  EXPECT_EQ(12, cage.CVCount());
  EXPECT_EQ(3, cage.KnotCount(0));
  ON_3dPoint p;
  ASSERT_TRUE(cage.GetCV(1, 1, 1, p));
  // The middle of three points along x lies at 2 / 2 = 1; index 1 of two points along y and z is
  // the far end, 4 and 6.
  EXPECT_EQ(ON_3dPoint(1, 4, 6), p);
  EXPECT_FALSE(cage.GetCV(3, 0, 0, p));
  const ON_BoundingBox box = cage.BoundingBox();
  EXPECT_EQ(ON_3dPoint(2, 4, 6), box.m_max);
  cage.SetKnot(0, 2, -1.0);  // decreasing knots
  EXPECT_FALSE(cage.IsValid());
}

TEST(NurbsCage, TransformAndMorphControlCopy) {
  ON_MorphControl control;
  EXPECT_FALSE(control.IsValid());
  ASSERT_TRUE(control.m_nurbs_cage.CreateBox({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2, 2, 2));
  EXPECT_TRUE(control.IsValid());
  ON_MorphControl copy = control;
  ASSERT_TRUE(copy.Transform(ON_Xform::TranslationTransformation(0, 0, 10)));
  ON_3dPoint moved, kept;
  copy.m_nurbs_cage.GetCV(1, 1, 1, moved);
  control.m_nurbs_cage.GetCV(1, 1, 1, kept);
  EXPECT_EQ(ON_3dPoint(1, 1, 11), moved);
  EXPECT_EQ(ON_3dPoint(1, 1, 1), kept);
  std::unique_ptr<ON_MorphControl> dup(control.Duplicate());
  ASSERT_TRUE(dup && dup->IsValid());
}

}  // namespace

namespace {

TEST(NurbsCage, MorphControlReadsBackEqualAndRefusesDamage) {
  ON_MorphControl control;
  ASSERT_TRUE(control.CreateBoxCage({1, 2, 3}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, 3, 2, 2));
  // CreateBoxCage put this point at (3, 5, 7). Moving it off the box makes the checksum below
  // depend on the stored points, not just on the box.
  ASSERT_TRUE(control.m_nurbs_cage.SetCV(2, 1, 1, {5, 6, 9}));
  ON_Write3dmBufferArchive out(0, 0, 0, 0);
  ASSERT_TRUE(out.WriteObject(control));
  const std::vector<unsigned char> bytes = out.Bytes();
  {
    ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 0, 0);
    ON_Object* read = nullptr;
    ASSERT_EQ(1, in.ReadObject(&read));
    std::unique_ptr<ON_Object> owned(read);
    const ON_MorphControl* back = ON_MorphControl::Cast(read);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(control.DataCRC(0), back->DataCRC(0));
  }
  // Every cut short of the whole record is refused.
  for (size_t cut = 1; cut < bytes.size(); cut += 7) {
    // The reader is told of the first cut bytes: 1, 8, 15 and so on, below the full size.
    ON_Read3dmBufferArchive in(cut, bytes.data(), false, 0, 0);
    ON_Object* read = nullptr;
    const int result = in.ReadObject(&read);
    std::unique_ptr<ON_Object> owned(read);
    EXPECT_TRUE(result != 1 || !read) << cut;
  }
}

}  // namespace
