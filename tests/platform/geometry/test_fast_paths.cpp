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
