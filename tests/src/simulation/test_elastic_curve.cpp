// The elastic curve: the push, its fall-off, the spring chain and the bake
// into Custom keys.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "opennurbs.h"
#include "simulation/BakeRates.h"
#include "simulation/ElasticCurve.h"
#include "test_values.h"

namespace {

// Covers the stages that make a pushed curve spring back: the push is limited by the curve's box,
// spread over the control points, stepped through a chain of damped springs and stored as Custom
// keyframes. The first tests take the stages one at a time and compare them with values worked out
// from their formulas. The fixture's tests bake into a track of a real manager and read the keys
// back; where they set the manager's frame rate, they do so first, because the bake rate is
// derived from it.
const ON_UUID kCurveId = ON_UuidFromString(L"0000000C-0000-0000-0000-000000000001");

// The pointers lead into the track's own keyframes, so collect them after a bake and drop them
// before the track changes again.
std::vector<const AnimationKeyframe*> CustomKeys(const AnimationTrack& track) {
  std::vector<const AnimationKeyframe*> keys;
  for (const AnimationKeyframe& key : track.Keyframes())
    if (key.GetKeyType() == KeyframeType::Custom) keys.push_back(&key);
  return keys;
}

double Largest(const std::vector<DeformationComponent>& deltas) {
  double largest = 0.0;
  for (const DeformationComponent& d : deltas) largest = std::max(largest, d.delta.Length());
  return largest;
}

TEST(ElasticCurveTest, FrameCountFollowsTheRateAndAMillionFramesPerSecondIsOverTheCaps) {
  // 1.25 s at 30 frames per second is 37.5, which llround takes away from zero to 38. A rate of 12
  // is baked at 24, giving 30.
  EXPECT_EQ(ElasticFrameCount(MotionBakeRate(30.0)), std::llround(1.25 * 30.0));
  EXPECT_EQ(ElasticFrameCount(MotionBakeRate(12.0)), std::llround(1.25 * 24.0));
  // 1.25 * 0.1 is 0.125, which would round to no frames, so a positive rate gives at least one.
  EXPECT_EQ(ElasticFrameCount(0.1), 1);
  EXPECT_EQ(ElasticFrameCount(kNaN), 0);
  EXPECT_EQ(ElasticFrameCount(-5.0), 0);
  // The added 1 is the key at the start time, which a bake stores besides the counted frames.
  EXPECT_FALSE(BakeWithinCaps(static_cast<double>(ElasticFrameCount(MotionBakeRate(1e6))) + 1.0, 2));
}

TEST(ElasticCurveTest, PushFallsOffOverAWidthOfFifteenPercentOfTheControlPoints) {
  const ON_3dVector push(0, 2, 0);
  for (const int n : {5, 100}) {
    const double sigma = std::max(1.0, 0.15 * n);  // 1 and 15
    const int centre = 2;
    const std::vector<ON_3dVector> x = InitialElasticDisplacement(n, centre, push);
    ASSERT_EQ(x.size(), static_cast<size_t>(n));
    EXPECT_EQ(x[centre], push);
    // One width from the centre is index 3 for 5 points and 17 for 100, both inside the array. The
    // push there is 2 * exp(-0.5), about 1.213.
    const int oneSigma = centre + static_cast<int>(sigma);
    EXPECT_NEAR(x[oneSigma].y, 2.0 * std::exp(-0.5), 1e-12) << n;
    // Index 0 lies two points from the centre: two widths for n = 5, leaving about 0.271, but only
    // 2/15 of a width for n = 100, leaving about 1.982.
    EXPECT_NEAR(x[0].y, 2.0 * std::exp(-0.5 * (2.0 / sigma) * (2.0 / sigma)), 1e-12) << n;
  }
  EXPECT_TRUE(InitialElasticDisplacement(0, 0, push).empty());
}

TEST(ElasticCurveTest, PushIsLimitedToAQuarterOfTheBoxDiagonal) {
  const ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0));  // diagonal 5
  EXPECT_NEAR(LimitElasticPush(ON_3dVector(0, 0, 100), box).Length(), 1.25, 1e-12);
  EXPECT_NEAR(LimitElasticPush(ON_3dVector(0, 0, 100), box).z, 1.25, 1e-12);
  EXPECT_EQ(LimitElasticPush(ON_3dVector(0, 1, 0), box), ON_3dVector(0, 1, 0));
  // A box that is empty, or a single point, gives no length to measure against, so the push passes
  // unchanged instead of shrinking to zero.
  EXPECT_EQ(LimitElasticPush(ON_3dVector(0, 0, 100), ON_BoundingBox::EmptyBoundingBox), ON_3dVector(0, 0, 100));
  const ON_BoundingBox point(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1));
  EXPECT_EQ(LimitElasticPush(ON_3dVector(0, 0, 100), point), ON_3dVector(0, 0, 100));
}

TEST(ElasticCurveTest, OnlyAValidCurveOfSomeLengthCanBeBaked) {
  const auto line = [](const ON_3dPoint& a, const ON_3dPoint& b) {
    // Order 2 with two control points is a straight segment. openNURBS keeps order + count - 2
    // knots, here 2, and they must increase or even good points would make an invalid curve.
    ON_NurbsCurve curve(3, false, 2, 2);
    curve.SetCV(0, a);
    curve.SetCV(1, b);
    curve.SetKnot(0, 0.0);
    curve.SetKnot(1, 1.0);
    return curve;
  };
  struct Case {
    const char* name;
    ON_NurbsCurve curve;
    ElasticCurveCheck want;
  };
  const Case cases[] = {
      {"line", line({0, 0, 0}, {1, 0, 0}), ElasticCurveCheck::Usable},
      {"zero length", line({1, 1, 1}, {1, 1, 1}), ElasticCurveCheck::NotValid},
      {"not a number", line({kNaN, 0, 0}, {1, 0, 0}), ElasticCurveCheck::NotValid},
      {"empty", ON_NurbsCurve(), ElasticCurveCheck::NotValid},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckElasticCurve(c.curve), c.want) << c.name;
}

TEST(ElasticCurveTest, NearestControlPointTakesTheFirstOnTies) {
  ON_NurbsCurve line(3, false, 2, 4);
  const ON_3dPoint cvs[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {3, 0, 0}};
  for (int i = 0; i < 4; ++i) line.SetCV(i, cvs[i]);
  // Control points 1 and 2 coincide and are equally near, so the lower index wins.
  EXPECT_EQ(FindNearestControlPoint(line, ON_3dPoint(1.1, 5, 0)), 1);
  EXPECT_EQ(FindNearestControlPoint(line, ON_3dPoint(2.9, 0, 0)), 3);
  // An empty curve also gives 0, so the result alone does not prove that a control point exists.
  EXPECT_EQ(FindNearestControlPoint(ON_NurbsCurve(), ON_3dPoint(0, 0, 0)), 0);
}

TEST(ElasticCurveTest, OneSpringStepIsSemiImplicitAndHoldsPinnedEnds) {
  const double k = kElasticStiffness, c = kElasticCoupling, d = kElasticDamping, h = 0.01;
  for (const bool pinEnds : {true, false}) {
    std::vector<ON_3dVector> x{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    // The last point starts at rest position but moving, which shows damping alone when it is free
    // and the clearing of its velocity when it is pinned.
    std::vector<ON_3dVector> v{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    StepElasticSprings(x, v, k, c, d, h, pinEnds);
    // Middle: a = -k x + c (0 + 0 - 2x) - d v with x = 1, v = 0.
    const double aMiddle = -k - 2.0 * c;
    EXPECT_NEAR(v[1].y, aMiddle * h, 1e-12);
    // The position moves by the velocity just updated, hence the h * h term; stepping with the old
    // velocity of 0 would leave x at 1.
    EXPECT_NEAR(x[1].y, 1.0 + aMiddle * h * h, 1e-12);
    if (pinEnds) {
      EXPECT_EQ(x[0], ON_3dVector::ZeroVector);
      EXPECT_EQ(x[2], ON_3dVector::ZeroVector);
      EXPECT_EQ(v[2], ON_3dVector::ZeroVector);
    } else {
      // A free end has one neighbour: a = c x[1]; the other end only damps its velocity.
      EXPECT_NEAR(v[0].y, c * h, 1e-12);
      EXPECT_NEAR(v[2].x, 1.0 - d * h, 1e-12);
      EXPECT_NEAR(x[2].x, (1.0 - d * h) * h, 1e-12);
    }
  }
  std::vector<ON_3dVector> x{{1, 0, 0}}, v;
  StepElasticSprings(x, v, k, c, d, h, false);  // lengths differ: nothing
  EXPECT_EQ(x[0], ON_3dVector(1, 0, 0));
}

class ElasticBakeTest : public ::testing::Test {
 protected:
  // Repeated calls reach the same track, so a second bake meets the keys of the first.
  AnimationTrack& Track() { return *manager.GetOrCreateTrack(kCurveId, TrackType::Keyframe); }
  AnimationManager manager;
};

TEST_F(ElasticBakeTest, KeysHoldThePushFirstAndSpringBackWithTheEndsHeld) {
  manager.SetFrameRate(30.0);
  const double fps = MotionBakeRate(manager.GetFrameRate());
  // With 7 points the width is 1.05, so the ends, three points away, still get about 0.017 of the
  // push.
  const std::vector<ON_3dVector> push = InitialElasticDisplacement(7, 3, ON_3dVector(0, 0, 1));
  const double start = 0.5;
  const int stored = BakeElasticCurve(Track(), start, fps, push, true);
  const std::vector<const AnimationKeyframe*> keys = CustomKeys(Track());
  // 38 frames and the start key make 39 keys.
  ASSERT_EQ(stored, ElasticFrameCount(fps) + 1);
  ASSERT_EQ(keys.size(), static_cast<size_t>(stored));
  for (size_t j = 0; j < keys.size(); ++j) {
    EXPECT_NEAR(keys[j]->GetTime(), start + j / fps, 1e-9) << j;
    EXPECT_EQ(keys[j]->GetInterpolation(), InterpolationType::Linear);
    const std::vector<DeformationComponent>& deltas = keys[j]->ComponentDeltas();
    ASSERT_EQ(deltas.size(), push.size());
    for (size_t i = 0; i < deltas.size(); ++i) {
      EXPECT_EQ(deltas[i].kind, DeformationComponentKind::CurveCV);
      EXPECT_EQ(deltas[i].indexI, static_cast<int>(i));
      EXPECT_EQ(deltas[i].indexJ, -1);
      if (j == 0) {
        EXPECT_EQ(deltas[i].delta, push[i]);
      }
    }
    // The first key holds the push as given, small end values included; the ends are held at zero
    // only from the first spring step on.
    if (j > 0) {
      EXPECT_EQ(deltas.front().delta, ON_3dVector::ZeroVector) << j;
      EXPECT_EQ(deltas.back().delta, ON_3dVector::ZeroVector) << j;
    }
  }
  // Springs back: after 1.25 s the largest delta is a small share of the push.
  EXPECT_LT(Largest(keys.back()->ComponentDeltas()), 0.05 * Largest(keys.front()->ComponentDeltas()));
}

TEST_F(ElasticBakeTest, BelowTheBakeRateKeysShareGridFramesAndOnlyStoredKeysCount) {
  manager.SetFrameRate(12.0);
  const double fps = MotionBakeRate(manager.GetFrameRate());
  // 0.25 s is frame 3 at 12 frames per second, a frame the bake also writes, so replacing keys
  // must go by kind as well as by time.
  AnimationKeyframe position(0.25, KeyframeType::Position, ON_3dPoint(1, 2, 3));
  Track().AddKeyframe(position);
  const std::vector<ON_3dVector> push = InitialElasticDisplacement(4, 1, ON_3dVector(1, 0, 0));
  const int stored = BakeElasticCurve(Track(), 0.0, fps, push, false);
  std::set<double> frames;
  // Bake times are 1/24 s apart but frames 1/12 s, so neighbouring times share a frame and the set
  // counts it once.
  for (long long j = 0; j <= ElasticFrameCount(fps); ++j) frames.insert(FrameIndexOf(static_cast<double>(j) * (1.0 / fps), 12.0));
  EXPECT_EQ(stored, static_cast<int>(frames.size()));
  EXPECT_EQ(CustomKeys(Track()).size(), frames.size());
  // Baking again at the same time replaces the keys frame by frame; the Position key stays.
  EXPECT_EQ(BakeElasticCurve(Track(), 0.0, fps, push, false), stored);
  EXPECT_EQ(CustomKeys(Track()).size(), frames.size());
  // The extra key is the Position key.
  EXPECT_EQ(Track().Keyframes().size(), frames.size() + 1);
}

TEST_F(ElasticBakeTest, NothingIsAddedWithoutControlPointsOrARate) {
  EXPECT_EQ(BakeElasticCurve(Track(), 0.0, 30.0, {}, true), 0);
  // The rate must be refused before the start key is written, since that key does not depend on
  // the frame count.
  EXPECT_EQ(BakeElasticCurve(Track(), 0.0, kNaN, {ON_3dVector(1, 0, 0)}, true), 0);
  EXPECT_EQ(BakeElasticCurve(Track(), 0.0, 0.0, {ON_3dVector(1, 0, 0)}, true), 0);
  EXPECT_TRUE(Track().Keyframes().empty());
}

}  // namespace
