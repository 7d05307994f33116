// The chain solver without a document: a chain hangs from its attach point,
// keeps its joints, stays above the ground, goes round an obstacle and
// swings after its anchor stops; bad inputs are refused; a bake's Position
// keys replace the old ones and leave keys of other kinds alone.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/AnimationTrack.h"
#include "simulation/ChainSim.h"
#include "simulation/CollisionShapes.h"
#include "simulation/SimulationTracks.h"

namespace {

constexpr double kLinkRadius = 0.15;

// n links of one sphere each, hanging straight down from the attach point
// at (0, 0, top) with the given spacing.
std::vector<ChainBody> HangingLinks(int n, double top, double spacing) {
  std::vector<ChainBody> links((size_t)n);
  for (int i = 0; i < n; ++i) {
    ChainBody& link = links[(size_t)i];
    link.restPosition = link.position = ON_3dPoint(0, 0, top - spacing * i);
    link.shapes = {MakeSphereShape(ON_3dPoint(0, 0, 0), kLinkRadius)};
    link.boundingRadius = ShapesBoundingRadius(link.shapes);
    BoxInverseInertia(1, kLinkRadius, kLinkRadius, kLinkRadius, link.inverseInertia);
  }
  return links;
}

ChainBody SmallAnchor(const ON_3dPoint& centre) {
  ChainBody anchor;
  anchor.inverseMass = 0;
  anchor.restPosition = anchor.position = centre;
  anchor.shapes = {MakeSphereShape(ON_3dPoint(0, 0, 0), 0.2)};
  anchor.boundingRadius = ShapesBoundingRadius(anchor.shapes);
  return anchor;
}

struct ChainRun {
  std::vector<ChainBody> links;
  std::vector<std::vector<ON_3dVector>> offsets;
  ChainRunStats stats;
  bool ok = false;
};

// Frames at 30 per second; the anchor moves by moveTo(k).
template <class Move>
ChainRun RunChain(int linkCount, int frames, const std::vector<ChainObstacle>& obstacles, Move moveTo,
                  double gravity = 9.81) {
  ChainRun run;
  run.links = HangingLinks(linkCount, 3, 0.4);
  ChainBody anchor = SmallAnchor(ON_3dPoint(0, 0, 3.3));
  ChainSettings settings;
  settings.frameCount = frames;
  settings.gravity = gravity;
  std::vector<double> rest((size_t)linkCount - 1, 0.4);
  std::vector<ON_Xform> xforms;
  for (int k = 0; k <= frames; ++k) xforms.push_back(moveTo(k));
  run.ok = SimulateChain(run.links, anchor, obstacles, rest, settings, ON_3dPoint(0, 0, 3), anchor.position, xforms,
                         run.offsets, &run.stats);
  return run;
}

ON_Xform Still(int) { return ON_Xform::IdentityTransformation; }

TEST(ChainSim, HangsFromTheAttachPointKeepsItsJointsAndStaysAboveTheGround) {
  // Gravity 0: nothing sags; with gravity the chain keeps its joints.
  const ChainRun weightless = RunChain(5, 30, {}, Still, 0.0);
  ASSERT_TRUE(weightless.ok);
  for (const auto& linkOffsets : weightless.offsets)
    for (const ON_3dVector& o : linkOffsets) EXPECT_LT(o.Length(), 1e-9);

  // Hanging free, the chain keeps its joints, link 0 near the attach point
  // (it is put there at the start of every iteration; the joints then pull).
  const ChainRun run = RunChain(5, 60, {}, Still);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.offsets.size(), 5u);
  for (const auto& linkOffsets : run.offsets) ASSERT_EQ(linkOffsets.size(), 61u);
  EXPECT_LT(run.links[0].position.DistanceTo(ON_3dPoint(0, 0, 3)), 0.02);
  for (size_t i = 0; i + 1 < run.links.size(); ++i)
    EXPECT_NEAR(run.links[i].position.DistanceTo(run.links[i + 1].position), 0.4, 0.05) << i;
  EXPECT_EQ(run.stats.spherePairTests, 0);  // no two spheres come near enough to be measured

  // A chain long enough to reach the ground lies on it, above z = 0.
  const ChainRun grounded = RunChain(10, 60, {}, Still);
  ASSERT_TRUE(grounded.ok);
  for (const ChainBody& link : grounded.links) EXPECT_GT(link.position.z, kLinkRadius - 0.01);
  EXPECT_GT(grounded.stats.spherePairTests, 0);  // piled links meet
}

TEST(ChainSim, SwingsAfterTheAnchorStopsAndGoesRoundAnObstacle) {
  // The anchor moves 2 units along X in the first half second, then stops.
  const auto carry = [](int k) {
    return ON_Xform::TranslationTransformation(2.0 * std::min(k, 15) / 15.0, 0, 0);
  };
  const ChainRun run = RunChain(4, 60, {}, carry);
  ASSERT_TRUE(run.ok);
  // Link 0 rides on the attach point.
  EXPECT_NEAR(run.offsets[0][60].x, 2.0, 0.02);
  // The last link trails, then swings past the anchor and back.
  const auto lastX = [&](int k) { return run.offsets[3][(size_t)k].x; };
  EXPECT_LT(lastX(15), 2.0 - 0.05);
  double lowest = 1e9, highest = -1e9;
  for (int k = 16; k <= 60; ++k) lowest = std::min(lowest, lastX(k)), highest = std::max(highest, lastX(k));
  EXPECT_GT(highest, 2.0 + 0.05);
  EXPECT_LT(lowest, highest - 0.2);

  // A sphere obstacle right below the attach point: the chain drapes round
  // it and no link ends inside it.
  ChainObstacle ball;
  ball.centre = ON_3dPoint(0.05, 0, 1.6);
  ball.shapes = {MakeSphereShape(ON_3dPoint(0, 0, 0), 0.5)};
  ball.boundingRadius = ShapesBoundingRadius(ball.shapes);
  const ChainRun draped = RunChain(6, 45, {ball}, Still);
  ASSERT_TRUE(draped.ok);
  for (size_t i = 1; i < draped.links.size(); ++i)
    EXPECT_GT(draped.links[i].position.DistanceTo(ball.centre), 0.5 + kLinkRadius - 0.02) << i;
}

TEST(ChainSim, RefusesInputsThatDoNotFit) {
  ChainBody anchor = SmallAnchor(ON_3dPoint(0, 0, 3.3));
  std::vector<std::vector<ON_3dVector>> offsets(1);
  const std::vector<ON_Xform> twoFrames(2, ON_Xform::IdentityTransformation);
  ChainSettings settings;
  settings.frameCount = 1;
  struct Case {
    const char* name;
    int links;
    size_t restCount;
    std::vector<ON_Xform> xforms;
    double step;
  } cases[] = {{"one link", 1, 0, twoFrames, 1.0 / 30}, {"rest lengths missing", 3, 1, twoFrames, 1.0 / 30},
               {"a frame without its transform", 2, 1, {ON_Xform::IdentityTransformation}, 1.0 / 30},
               {"a step that is not a number", 2, 1, twoFrames, std::nan("")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChainBody> links = HangingLinks(c.links, 3, 0.4);
    settings.frameStep = c.step;
    EXPECT_FALSE(SimulateChain(links, anchor, {}, std::vector<double>(c.restCount, 0.4), settings, ON_3dPoint(0, 0, 3),
                               anchor.position, c.xforms, offsets));
    EXPECT_TRUE(offsets.empty());
  }
  // A link whose shapes are not finite does not poison the run.
  std::vector<ChainBody> links = HangingLinks(2, 3, 0.4);
  links[1].shapes[0].radius = std::nan("");
  settings.frameStep = 1.0 / 30;
  EXPECT_TRUE(SimulateChain(links, anchor, {}, {0.4}, settings, ON_3dPoint(0, 0, 3), anchor.position, twoFrames, offsets));
}

TEST(ChainSim, PositionKeysAreReplacedAndOtherKindsKept) {
  AnimationTrack track(ON_CreateUuid(), 0);
  AnimationKeyframe custom(0.5, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  custom.SetVertexOffsets({ON_3dVector(1, 0, 0)});
  track.SetKeyframes({AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(9, 9, 9)), custom,
                      AnimationKeyframe(0.2, KeyframeType::Rotation, ON_3dPoint(0, 0, 0))});
  ReplacePositionKeys(track, {AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(1, 0, 0)),
                              AnimationKeyframe(1.0, KeyframeType::Position, ON_3dPoint(2, 0, 0))});
  int positions = 0, others = 0;
  for (const AnimationKeyframe& key : track.Keyframes()) {
    if (key.GetKeyType() == KeyframeType::Position) {
      ++positions;
      EXPECT_NE(key.Value(), ON_3dPoint(9, 9, 9));
    } else {
      ++others;
    }
  }
  EXPECT_EQ(positions, 2);
  EXPECT_EQ(others, 2);
}

TEST(ChainSim, RotationHelpersKeepABasis) {
  ON_Quaternion q = ON_Quaternion::Identity;
  RotationBasis basis;
  ApplyRotationCorrection(q, basis, ON_3dVector(0, 0, 0.2));
  EXPECT_NEAR(basis.x.Length(), 1.0, 1e-12);
  EXPECT_NEAR(ON_DotProduct(basis.x, basis.y), 0.0, 1e-12);
  const ON_3dVector v(0.3, -2, 5);
  const ON_3dVector back = RotateToLocal(basis, RotateToWorld(basis, v));
  EXPECT_NEAR((back - v).Length(), 0.0, 1e-12);
  ApplyRotationCorrection(q, basis, ON_3dVector(std::nan(""), 0, 0));  // ignored
  EXPECT_TRUE(basis.x.IsValid());
  double inertia[3];
  BoxInverseInertia(std::nan(""), -1, 0, 0, inertia);  // a point: capped, finite
  for (double v2 : inertia) EXPECT_TRUE(std::isfinite(v2) && v2 > 0);
}

}  // namespace
