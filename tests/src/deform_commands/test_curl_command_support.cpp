// What the Curl commands measure on a selection, and the clip they give a
// controller's track.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "deform_commands/CurlClip.h"
#include "deform_commands/CurlCommandMath.h"

namespace {

// Checks the geometry helpers, which turn directions and bounding boxes into unit vectors, extents
// and a size with set results for degenerate input, and EnsureCurlClip, which gives a track its
// clip. The geometry tests keep no state between them. The clip test works through one
// AnimationManager: the track comes first, its id leads to the clip, and that same clip is spoiled
// and put right row after row.
TEST(CurlCommandMath, PerpendicularUnitFallsBackInOrder) {
  struct Case {
    ON_3dVector v, axis, expected;
  };
  // In the first row (3, 0, 4) loses its part along z, which leaves (3, 0, 0), and that is scaled
  // to (1, 0, 0).
  const Case cases[] = {
      {{3, 0, 4}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 2}, {0, 0, 1}, {0, 1, 0}},   // along the axis: axis x X
      {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}},   // axis x X vanishes too: X
      {{0, 5, 5}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const ON_3dVector u = PerpendicularUnit(c.v, c.axis);
    EXPECT_NEAR((u - c.expected).Length(), 0.0, 1e-15);
  }
}

TEST(CurlCommandMath, ExtentAlongDirectionOverTheCorners) {
  const ON_BoundingBox box(ON_3dPoint(-2, 0, 0), ON_3dPoint(6, 1, 1));
  // Both start at 9, a value no call here should return, so a result left unwritten shows up.
  double lo = 9, hi = 9;
  ASSERT_TRUE(ExtentAlongDirection(box, ON_3dPoint(1, 0, 0), ON_3dVector(1, 0, 0), lo, hi));
  EXPECT_EQ(lo, -3.0);
  EXPECT_EQ(hi, 5.0);
  // Turning the direction round negates and swaps the ends: x from -2 to 6 becomes -6 to 2.
  ASSERT_TRUE(ExtentAlongDirection(box, ON_3dPoint(0, 0, 0), ON_3dVector(-1, 0, 0), lo, hi));
  EXPECT_EQ(lo, -6.0);
  EXPECT_EQ(hi, 2.0);
  EXPECT_FALSE(ExtentAlongDirection(ON_BoundingBox(), ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), lo, hi));
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(ExtentAlongDirection(box, ON_3dPoint(0, 0, 0), ON_3dVector(nan, 0, 0), lo, hi));
  // Each corner is finite, but from the base point the far one lies at -2e308, beyond the range of
  // a double.
  const ON_BoundingBox huge(ON_3dPoint(-1e308, 0, 0), ON_3dPoint(1e308, 0, 0));
  EXPECT_FALSE(ExtentAlongDirection(huge, ON_3dPoint(1e308, 0, 0), ON_3dVector(1, 0, 0), lo, hi));  // overflows
}

TEST(CurlCommandMath, SelectionSize) {
  EXPECT_EQ(CurlSelectionSize(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0))), 5.0);
  EXPECT_EQ(CurlSelectionSize(ON_BoundingBox()), 10.0);
  EXPECT_EQ(CurlSelectionSize(ON_BoundingBox(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1))), 10.0);  // a point
}

TEST(CurlClip, NamesOnlyClipsWithoutANameOfTheirOwn) {
  struct Case {
    const wchar_t* name;
    const wchar_t* expected;
  };
  const Case cases[] = {{L"", L"Curl"}, {L"Keyframe Segment", L"Curl"}, {L"curl track", L"Curl"}, {L"CURL", L"Curl"}, {L"Roll-up", L"Roll-up"}};
  AnimationManager manager;
  EXPECT_TRUE(ON_UuidIsNil(EnsureCurlClip(manager, ON_nil_uuid, ON_nil_uuid)));
  const ON_UUID controller = ON_UuidFromString(L"6f1a34c2-9f0e-4c55-8a65-7f4b0f4d2a11");
  AnimationTrack* track = manager.GetOrCreateTrack(controller, TrackType::Curl);
  ASSERT_NE(track, nullptr);
  const ON_UUID trackId = track->GetTrackId();
  const ON_UUID made = EnsureCurlClip(manager, trackId, controller);
  ASSERT_FALSE(ON_UuidIsNil(made));
  EXPECT_EQ(manager.FindClip(made)->ownerTrackId, trackId);
  for (const Case& c : cases) {
    // Name and colour are spoiled before each call, so a row cannot pass on what the previous one
    // left behind.
    manager.FindClip(made)->name = c.name;
    manager.FindClip(made)->colour = ON_Color(1, 2, 3);
    EXPECT_EQ(EnsureCurlClip(manager, trackId, controller), made);  // the track's clip, not a new one
    EXPECT_EQ(manager.FindClip(made)->name, ON_wString(c.expected));
    EXPECT_EQ(manager.FindClip(made)->colour, ON_Color(0, 180, 0));
  }
}

}  // namespace
