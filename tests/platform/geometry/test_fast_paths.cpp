// Short cuts taken for the common case give what the general code gives:
// transform validity per entry, the affine move of non-rational surface CVs,
// and assignment between objects without user data or user strings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "on_brep.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_object.h"
#include "on_xform.h"
#include "test_values.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FastPaths, XformValidityIsEveryEntrysValidity) {
  const double values[] = {0.0,     -0.0,    1.0,    -3.5,           DBL_MAX,         -DBL_MAX,
                           DBL_MIN, 4.9e-324, kInf,  -kInf,          kNaN,            -kNaN,
                           ON_UNSET_VALUE, ON_UNSET_POSITIVE_VALUE, std::nextafter(ON_UNSET_POSITIVE_VALUE, 0.0),
                           std::nextafter(ON_UNSET_VALUE, -kInf)};
  for (int entry = 0; entry < 16; ++entry)
    for (double v : values) {
      ON_Xform x = ON_Xform::IdentityTransformation;
      x.m_xform[entry / 4][entry % 4] = v;
      EXPECT_EQ(x.IsValid(), ON_IsValid(v)) << "entry " << entry << " value " << v;
    }
  // One bad entry among the last is enough.
  ON_Xform x = ON_Xform::TranslationTransformation(1e300, -1e300, 2);
  EXPECT_TRUE(x.IsValid());
  x.m_xform[3][3] = kNaN;
  EXPECT_FALSE(x.IsValid());
}

// A non-rational surface's CVs move exactly as a curve's with the same CVs
// (the curve keeps the general homogeneous form), also where they overflow
// or are not finite.
TEST(FastPaths, AffineSurfaceMoveMatchesTheCurveMoveBitForBit) {
  const ON_3dPoint points[6] = {{1, 2, 3},       {-0.1, 0.7, 1e-300},   {1e308, -1e308, 5},
                                {kInf, 0, 1},     {0.3, kNaN, -2},       {-7.25, 11.5, 0.001}};
  ON_NurbsSurface surface(3, false, 2, 2, 2, 3);
  ON_NurbsCurve curve(3, false, 2, 6);
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(surface.SetCV(k / 3, k % 3, points[k]));
    ASSERT_TRUE(curve.SetCV(k, points[k]));
  }
  ON_Xform xform = ON_Xform::RotationTransformation(0.3, ON_3dVector(1, 2, 3), ON_3dPoint(4, 5, 6)) *
                   ON_Xform::ScaleTransformation(ON_3dPoint(1, 1, 1), 2.5, 0.5, 3.0);
  xform.m_xform[0][3] += 1e-3;
  surface.Transform(xform);
  curve.Transform(xform);
  ASSERT_FALSE(surface.IsRational());
  for (int k = 0; k < 6; ++k) {
    ON_4dPoint s, c;
    ASSERT_TRUE(surface.GetCV(k / 3, k % 3, s));
    ASSERT_TRUE(curve.GetCV(k, c));
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(SameBits(s[i], c[i]) || (std::isnan(s[i]) && std::isnan(c[i])))
          << "cv " << k << " coordinate " << i << ": " << s[i] << " vs " << c[i];
  }
}

// A B-rep moves each face as the face's own Transform does, whether the face
// takes the short cut (plain, non-rational) or not (rational, with user data),
// under affine and perspective maps.
TEST(FastPaths, BrepFacesMoveAsEachFaceAlone) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(-1, 0, 2), ON_3dPoint(3, 0.5, 7))));
  ASSERT_GE(box->m_F.size(), 3u);
  ASSERT_TRUE(box->m_F[1].MakeRational());
  ASSERT_TRUE(box->m_F[1].SetCV(0, 0, ON_4dPoint(1, 2, 3, 0.5)));
  auto* data = new ON_UserData();
  data->m_userdata_uuid = ON_CreateUuid();
  data->m_userdata_copycount = 1;  // copies of the face keep it
  ASSERT_TRUE(box->m_F[2].AttachUserData(data));
  ON_Xform perspective = ON_Xform::IdentityTransformation;
  perspective.m_xform[3][0] = 0.125;
  const ON_Xform maps[] = {
      ON_Xform::RotationTransformation(1.1, ON_3dVector(0, 1, 1), ON_3dPoint(2, -1, 0)) *
          ON_Xform::TranslationTransformation(0.1, 0.2, 1e-7),
      perspective};
  for (const ON_Xform& xform : maps) {
    ON_Brep moved(*box);
    std::vector<ON_NurbsSurface> alone(box->m_F);
    ASSERT_TRUE(moved.Transform(xform));
    for (ON_NurbsSurface& f : alone) ASSERT_TRUE(f.Transform(xform));
    ASSERT_EQ(moved.m_F.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(moved.m_F[i].IsRational(), alone[i].IsRational()) << "face " << i;
      ASSERT_EQ(moved.m_F[i].m_cv.size(), alone[i].m_cv.size()) << "face " << i;
      for (size_t k = 0; k < alone[i].m_cv.size(); ++k)
        EXPECT_TRUE(SameBits(moved.m_F[i].m_cv[k], alone[i].m_cv[k])) << "face " << i << " value " << k;
      ASSERT_EQ(moved.m_F[i].UserDataCount(), alone[i].UserDataCount()) << "face " << i;
      if (i == 2) {
        ASSERT_EQ(alone[i].UserDataCount(), 1);
      }
      if (alone[i].UserDataCount() == 1) {
        EXPECT_EQ(0, std::memcmp(moved.m_F[i].FirstUserData()->m_userdata_xform,
                                 alone[i].FirstUserData()->m_userdata_xform, sizeof(double[4][4])))
            << "face " << i;
      }
    }
  }
}

TEST(FastPaths, AssignmentFromAnObjectWithoutUserItemsClearsTheTargets) {
  ON_Object empty;
  ON_Object target;
  target.SetUserString(L"key", L"value");
  target = empty;
  EXPECT_EQ(target.UserStringCount(), 0);

  auto* data = new ON_UserData();
  data->m_userdata_uuid = ON_CreateUuid();
  ASSERT_TRUE(target.AttachUserData(data));
  target = empty;
  EXPECT_EQ(target.UserDataCount(), 0);

  ON_Object source;
  source.SetUserString(L"key", L"value");
  ON_Object fresh;
  fresh = source;
  ON_wString value;
  EXPECT_TRUE(fresh.GetUserString(L"key", value));
  EXPECT_EQ(value, L"value");
}

}  // namespace
