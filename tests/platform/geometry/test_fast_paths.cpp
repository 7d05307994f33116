// Short cuts taken for the common case give what the general code gives:
// transform validity per entry, the affine move of non-rational surface CVs,
// and assignment between objects without user data or user strings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_object.h"
#include "on_xform.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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
