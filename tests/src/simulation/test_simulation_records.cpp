/*
 * Pins the default values of three simulation records by building each one without arguments and
 * checking it field by field, so a default changed in the header fails here first.
 */
#include <gtest/gtest.h>

#include "simulation/SimulationRecords.h"

namespace {

TEST(SimulationRecords, SimulationRecordDefaults) {
  // The comparisons below are exact, with no tolerance: a default has to be the very same double
  // as the literal.
  const GravitySimParams gravity;
  EXPECT_EQ(gravity.gravity, 9.81);
  EXPECT_EQ(gravity.friction, 1.0);
  EXPECT_EQ(gravity.restitution, 0.1);
  EXPECT_EQ(gravity.gravityScale, 1.0);
  EXPECT_EQ(gravity.linearDamping, 0.6);
  EXPECT_EQ(gravity.angularDamping, 0.9);
  EXPECT_EQ(gravity.startAngleDegrees, 1.5);
  EXPECT_EQ(gravity.groundZ, 0.0);
  EXPECT_EQ(gravity.duration, 2.0);
  EXPECT_EQ(gravity.substeps, 12);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(gravity.linearVelocity[i] == 0 && gravity.angularVelocity[i] == 0 && gravity.halfExtents[i] == 0);

  const RelaxParams relax;
  EXPECT_EQ(relax.iterations, 25);
  EXPECT_EQ(relax.strength, 0.45);
  EXPECT_TRUE(relax.pinBoundary);
  EXPECT_EQ(relax.duration, 1.0);

  const CollisionShape shape;
  EXPECT_EQ(shape.kind, CollisionShapeKind::Convex);
  EXPECT_TRUE(shape.points.empty() && shape.planes.empty());
  EXPECT_EQ(shape.radius, 0.0);
  EXPECT_FALSE(shape.valid);
}

}  // namespace
