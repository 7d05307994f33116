// The curl space morph and the controller parameters read from an object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "deform/Curl1SpaceMorph.h"
#include "deform/CurlStorage.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "support/geometry_near.h"

namespace {

using Tamsorin::Curl1::Curl1SpaceMorph;
using Tamsorin::Curl1::SpiralAngleForArc;

// A full turn in radians. The rolling test divides the gain in radius by it to get the spiral's
// growth per radian.
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Sets the two lengths and the two radii and leaves the frame, the strength and the flags at their
// defaults. With the origin at zero, the tangent along X and the axis along Z, a test point's x is
// its distance s along the strip and its y the height h above it.
CurlParams Wind(double domain, double length, double inner, double outer) {
  CurlParams p;
  p.DomainLength = domain;
  p.Length = length;
  p.InnerRadius = inner;
  p.OuterRadius = outer;
  return p;
}

// The angle solves a * theta + b * theta^2 / 2 = s for a spiral of radius a + b * theta. A zero or
// NaN arc length gives angle 0, and b = 0 is the plain circle, where the angle is s / a = 3 / 2 =
// 1.5.
TEST(CurlMorph, SpiralAngleSolvesTheArcLength) {
  EXPECT_EQ(SpiralAngleForArc(1, 0.5, 0), 0.0);
  EXPECT_EQ(SpiralAngleForArc(1, 0.5, std::nan("")), 0.0);
  EXPECT_DOUBLE_EQ(SpiralAngleForArc(2, 0, 3), 1.5);
  // The root is near 3.466. Putting it back into the arc-length formula checks it without a second
  // copy of the solution.
  const double a = 1.5, b = 0.3, s = 7.0;
  const double theta = SpiralAngleForArc(a, b, s);
  EXPECT_NEAR(a * theta + b * theta * theta / 2, s, 1e-12);
}

// In order: no domain, nothing left to wind because the length equals the domain, a roll whose
// flat part fills the domain, zero strength, and a NaN origin. Such records must give a morph that
// moves nothing, not one that fails or spreads the NaN.
TEST(CurlMorph, UnusableRecordsGiveTheIdentity) {
  CurlParams rolledNothing = Wind(10, 10, 1, 2);
  rolledNothing.Rolling = true;
  CurlParams weak = Wind(10, 4, 1, 2);
  weak.Strength = 0;
  CurlParams broken = Wind(10, 4, 1, 2);
  broken.Origin = ON_3dPoint(std::nan(""), 0, 0);
  const CurlParams cases[] = {Wind(0, 4, 1, 2), Wind(10, 10, 1, 2), rolledNothing, weak, broken};
  for (const CurlParams& p : cases) {
    const Curl1SpaceMorph m(p);
    EXPECT_TRUE(m.IsIdentity(ON_BoundingBox()));
    // The tolerance of 0 asks for the point itself, not one that is merely close.
    EXPECT_TRUE(PointNear(m.MorphPoint(ON_3dPoint(3, 0.5, 1)), ON_3dPoint(3, 0.5, 1), 0));
  }
}

TEST(CurlMorph, WindModeOnACircleAndItsStraightTail) {
  // b = 0: a circle of radius 1 + h about the axis through the origin,
  // turning from +B (= +Y) towards -T (= -X).
  const Curl1SpaceMorph m(Wind(10, 4, 1, 1));
  // The arc takes the domain less the length, 10 - 4 = 6, and the remaining 4 form the straight
  // tail.
  ASSERT_FALSE(m.IsIdentity(ON_BoundingBox()));
  const ON_3dVector T(1, 0, 0), B(0, 1, 0);
  const auto radial = [&](double x) { return std::cos(x) * B + std::sin(x) * (-T); };
  // With radius 1 the angle equals the distance s, so s = 3 turns by 3 radians. The z of 2 runs
  // along the axis and passes through unchanged.
  EXPECT_TRUE(PointNear(m.MorphPoint(ON_3dPoint(3, 0, 2)), ON_3dPoint(0, 0, 2) + radial(3), 1e-12));
  // A height of 0.5 lengthens the radius to 1.5 but leaves the angle at 3, because the arc length
  // is measured at height 0.
  EXPECT_TRUE(PointNear(m.MorphPoint(ON_3dPoint(3, 0.5, 0)), ON_3dPoint(0, 0, 0) + 1.5 * radial(3), 1e-12));
  // s = 8 lies 2 beyond the arc end (s = 6) along the circle's tangent there.
  const ON_3dVector travel = -std::sin(6.0) * B + std::cos(6.0) * (-T);
  EXPECT_TRUE(PointNear(m.MorphPoint(ON_3dPoint(8, 0, 0)), ON_3dPoint(0, 0, 0) + radial(6) + 2 * travel, 1e-12));
  // Outside the domain nothing moves; just before the origin counts as s = 0.
  EXPECT_TRUE(PointNear(m.MorphPoint(ON_3dPoint(-0.5, 0, 0)), ON_3dPoint(-0.5, 0, 0), 0));
  EXPECT_TRUE(PointNear(m.MorphPoint(ON_3dPoint(10.5, 0, 0)), ON_3dPoint(10.5, 0, 0), 0));
  // The origin itself maps to (0, 1, 0). Without this slack a point that rounding put just before
  // it would stay near (0, 0, 0) and tear away from its neighbours.
  EXPECT_TRUE(PointNear(m.MorphPoint(ON_3dPoint(-1e-13, 0, 0)), m.MorphPoint(ON_3dPoint(0, 0, 0)), 1e-12));
  // Far inside, the radius is clamped instead of crossing the axis.
  EXPECT_NEAR(m.MorphPoint(ON_3dPoint(1, -5, 0)).DistanceTo(ON_3dPoint(0, 0, 0)), 1e-6, 1e-15);
  // Reverse turns the other way: the mirror image in the X-free direction.
  CurlParams reversed = Wind(10, 4, 1, 1);
  reversed.Reverse = true;
  // Mirroring changes the sign of the x part and keeps the y part.
  const ON_3dPoint q = Curl1SpaceMorph(reversed).MorphPoint(ON_3dPoint(3, 0, 0));
  EXPECT_TRUE(PointNear(q, ON_3dPoint(-radial(3).x, radial(3).y, 0), 1e-12));
}

TEST(CurlMorph, RollingModeKeepsTheFlatPartAndRollsTheStart) {
  // Length 0 leaves no flat part, so the roll takes the whole domain of 10 and touches the flat
  // line at x = 10, the one place that stays fixed.
  CurlParams p = Wind(10, 0, 1, 2);
  p.Rolling = true;
  const Curl1SpaceMorph m(p);
  ASSERT_FALSE(m.IsIdentity(ON_BoundingBox()));
  EXPECT_TRUE(PointNear(m.MorphPoint(ON_3dPoint(10, 0, 0)), ON_3dPoint(10, 0, 0), 0));
  const double b = 1 / kTwoPi;
  // The radius grows from 1 by 1 per turn. Over an arc of 10 the angle is about 6.568, which makes
  // the radius at the contact point about 2.045.
  const double rR = 1 + b * SpiralAngleForArc(1, b, 10);
  const ON_3dPoint centre(10, -rR, 0);
  // The start of the strip ends up innermost, at the inner radius 1 from the centre, which lies
  // straight below the contact point.
  EXPECT_NEAR(m.MorphPoint(ON_3dPoint(0, 0, 0)).DistanceTo(centre), 1.0, 1e-12);
  // Half strength lands half way.
  p.Strength = 0.5;
  // The morph m was built before the strength changed and must still give the full result, so it
  // may not follow later edits of p.
  const ON_3dPoint full = m.MorphPoint(ON_3dPoint(4, 0, 1));
  EXPECT_TRUE(PointNear(Curl1SpaceMorph(p).MorphPoint(ON_3dPoint(4, 0, 1)), ON_3dPoint(4, 0, 1) + 0.5 * (full - ON_3dPoint(4, 0, 1)), 1e-12));
}

TEST(CurlMorph, GeometryCurlsThroughItsOwnMorph) {
  ON_NurbsCurve curve(3, true, 2, 3);
  // These are homogeneous points: (4, 0, 0) with weight 2 stands for (2, 0, 0), which is the point
  // the morph has to be given.
  const ON_4dPoint cvs[] = {{0, 0, 0, 1}, {4, 0, 0, 2}, {6, 0, 0, 1}};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(curve.SetCV(i, cvs[i]));
  curve.m_knot = {0, 0, 1, 1};
  const Curl1SpaceMorph m(Wind(10, 4, 1, 1));
  EXPECT_EQ(m.Tolerance(), 0.001);
  // Geometry takes the morph through its base class, so this also checks that the call reaches the
  // curl's own MorphPoint.
  const ON_SpaceMorph& base = m;
  ON_NurbsCurve moved(curve);
  ASSERT_TRUE(moved.Morph(base));
  ON_4dPoint cv;
  ASSERT_TRUE(moved.GetCV(1, cv));
  EXPECT_EQ(cv.w, 2.0);  // a rational point keeps its weight
  // The stored coordinates are multiplied by the weight and have to be divided by it before the
  // comparison.
  EXPECT_TRUE(PointNear(ON_3dPoint(cv.x / cv.w, cv.y / cv.w, cv.z / cv.w), m.MorphPoint(ON_3dPoint(2, 0, 0)), 1e-12));
  ON_Point point(ON_3dPoint(1, 0, 0));
  ASSERT_TRUE(point.Morph(base));
  EXPECT_TRUE(PointNear(point.point, m.MorphPoint(ON_3dPoint(1, 0, 0)), 1e-12));
}

// ---- the controller's strings ----

class CurlParamsReadTest : public ::testing::Test {
 protected:
  void SetUp() override { RhinoApp().SetActiveDoc(&doc); }
  // The document is a member of the fixture, so the application's pointer to it must be cleared
  // before the fixture is destroyed.
  void TearDown() override { RhinoApp().SetActiveDoc(nullptr); }
  // Puts the controller mark and the given strings, their keys prefixed, on a new point object and
  // reads the record back from it.
  CurlParams Read(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> strings) {
    ON_3dmObjectAttributes a;
    a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
    for (const auto& [k, v] : strings) a.SetUserString((std::wstring(L"Tamsorin.Curl1.") + k).c_str(), v);
    const CRhinoObject* object = doc.AddPointObject(ON_3dPoint(0, 0, 0), &a);
    CurlParams p;
    // A -7 that survived would reveal a field the reader leaves alone when its key is missing.
    p.InnerRadius = -7;  // overwritten
    EXPECT_TRUE(ReadCurlParamsFromObject(object, p));
    return p;
  }
  CRhinoDoc doc;
};

TEST_F(CurlParamsReadTest, ReadsWithDefaultsLegacyKeysAndNormalisation) {
  const CurlParams none = Read({});
  EXPECT_EQ(none.InnerRadius, 1.0);
  EXPECT_EQ(none.OuterRadius, 2.0);
  EXPECT_EQ(none.Length, 10.0);
  EXPECT_TRUE(none.StraightTail);
  EXPECT_EQ(none.Strength, 1.0);
  EXPECT_TRUE(none.IsValid());
  EXPECT_EQ(Read({{L"Origin", L"1;2;3"}}).Origin, ON_3dPoint(1, 2, 3));
  EXPECT_EQ(Read({{L"Origin", L"1, 2, 3"}}).Origin, ON_3dPoint(1, 2, 3));
  // Two numbers do not make a point, so the whole origin falls back to its default and the first
  // two values are not used.
  EXPECT_EQ(Read({{L"Origin", L"1 2"}}).Origin, ON_3dPoint(0, 0, 0));
  EXPECT_EQ(Read({{L"Enabled", L"0"}}).Strength, 0.0);
  EXPECT_EQ(Read({{L"Weight", L"0.25"}}).Strength, 0.25);
  // A strength that is not finite counts as absent, and the older Weight key then supplies the
  // value.
  EXPECT_EQ(Read({{L"Strength", L"nan"}, {L"Weight", L"0.5"}}).Strength, 0.5);
  // With no outer radius given, the reader takes twice the inner one, 2 * 3 = 6. The channel route
  // differs: there a missing outer radius stays at 2 and the two may swap.
  EXPECT_EQ(Read({{L"InnerRadius", L"3"}}).OuterRadius, 6.0);
  const CurlParams swapped = Read({{L"InnerRadius", L"5"}, {L"OuterRadius", L"2"}});
  EXPECT_EQ(swapped.InnerRadius, 2.0);
  EXPECT_EQ(swapped.OuterRadius, 5.0);
  // The length may not exceed the domain, so 12 is cut to 8.
  EXPECT_EQ(Read({{L"Rolling", L"1"}, {L"DomainLength", L"8"}, {L"Length", L"12"}}).Length, 8.0);
  // The word yes switches rolling on, and a rolling record turns a negative length into 0.
  EXPECT_EQ(Read({{L"Rolling", L"yes"}, {L"Length", L"-1"}}).Length, 0.0);
  EXPECT_FALSE(Read({{L"StraightTail", L"f"}}).StraightTail);
  EXPECT_TRUE(Read({{L"StraightTail", L"10"}}).StraightTail);
  // A null object is refused. The temporary record lives until the end of the statement, long
  // enough for the reference to it.
  EXPECT_FALSE(ReadCurlParamsFromObject(nullptr, *std::make_unique<CurlParams>()));
}

}  // namespace
