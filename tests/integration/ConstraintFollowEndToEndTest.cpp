// A Follow constraint bound through the engine in the loaded plug-in: the
// host's Move and Rotate of the driver carry the follower once the idle
// step has run, and while the driver's K keys play the follower keeps its
// place beside it at every tick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "constraints/ApplyPass.h"
#include "constraints/ConstraintAdd.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_app.h"
#include "rh_hostapi.h"
#include "rh_object.h"
#include "support/geometry_near.h"

namespace {

class ConstraintFollowEndToEndTest : public LoadedPlugInTest {
 protected:
  static std::wstring Select(const ON_UUID& id) {
    return L"_-SelNone _SelID " + std::wstring(ON_UuidToString(id).Array()) + L" _Enter ";
  }
};

TEST_F(ConstraintFollowEndToEndTest, TheFollowerGoesWhereTheDriverTakesIt) {
  Run(L"Box 0,0,0 2,2,2");
  Run(L"Box 5,0,0 6,1,1");
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* o : doc.Objects()) ids.push_back(o->Id());
  ASSERT_EQ(ids.size(), 2u);
  const ON_UUID driver = ids[0], follower = ids[1];
  ON_wString error;
  ASSERT_TRUE(KinematicConstraints::AddFollow(doc, driver, follower, true, error)) << error.Array();
  KinematicConstraints::Apply(doc, Manager().GetCurrentTime());  // as the binding command does

  Run(Select(driver) + L"Move 0,0,0 0,4,0");
  vorlane::host::Wait(100);  // idle passes outside any command
  EXPECT_TRUE(PointWithin(Centre(follower), ON_3dPoint(5.5, 4.5, 0.5), kUnderPlaceTolerance)) << "after Move";

  // A quarter turn of the driver about its centre swings the follower round it.
  Run(Select(driver) + L"Rotate 1,5,1 90");
  vorlane::host::Wait(100);
  EXPECT_TRUE(PointWithin(Centre(driver), ON_3dPoint(1, 5, 1), kUnderPlaceTolerance)) << "the driver turned in place";
  EXPECT_TRUE(PointWithin(Centre(follower), ON_3dPoint(1.5, 9.5, 0.5), kUnderPlaceTolerance)) << "after Rotate";
  const ON_3dVector offset = Centre(follower) - Centre(driver);

  // K keys on the driver at 0 and 1 s (3 along X between them), then Play.
  AnimationManager& m = Manager();
  m.SetEndTime(1.0);
  Run(Select(driver) + L"K");
  Run(L"TMN_Seek 1");
  Run(Select(driver) + L"Move 0,0,0 3,0,0");
  Run(Select(driver) + L"K");
  Run(L"TMN_Seek 0");
  EXPECT_TRUE(PointWithin(Centre(driver), ON_3dPoint(1, 5, 1), kUnderPlaceTolerance)) << "the driver back at its first key";
  EXPECT_TRUE(PointWithin(Centre(follower), Centre(driver) + offset, kUnderPlaceTolerance)) << "the follower back beside it";
  ASSERT_TRUE(m.Play());
  for (int tick = 0; tick < 3; ++tick) {
    Run(L"Wait 200");
    const double x = Centre(driver).x;
    EXPECT_GT(x, 1.0) << tick;
    EXPECT_TRUE(PointWithin(Centre(follower), Centre(driver) + offset, kUnderPlaceTolerance)) << "while playing";
  }
  m.Stop();
}

}  // namespace
