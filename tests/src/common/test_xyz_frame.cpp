/*
 * Checks that a default XYZFrame has all three flags off while its fields still hold definite
 * values: zero point and extents, and the world axes.
 */
#include <gtest/gtest.h>

#include "common/XYZFrame.h"

namespace {

TEST(XYZFrameRecord, DefaultXYZFrameHasNothingStored) {
  const XYZFrame frame;
  EXPECT_FALSE(frame.hasPoint || frame.hasFrame || frame.hasExtents);
  EXPECT_EQ(frame.point, ON_3dPoint(0, 0, 0));
  EXPECT_EQ(frame.frame.origin, ON_3dPoint(0, 0, 0));
  EXPECT_EQ(frame.frame.xaxis, ON_3dVector::XAxis);
  EXPECT_EQ(frame.frame.yaxis, ON_3dVector::YAxis);
  EXPECT_EQ(frame.frame.zaxis, ON_3dVector::ZAxis);
  EXPECT_EQ(frame.extents, ON_3dVector(0, 0, 0));
}

}  // namespace
