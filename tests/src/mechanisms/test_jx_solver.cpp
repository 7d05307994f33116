// The solver on whole mechanisms: a Grashof crank-rocker and a slider crank
// turned through a full revolution close their pins at every step, the
// ground never moves, and a rig that cannot close stays within its budget.
#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "evaluation/FrameHelpers.h"
#include "jx_test_support.h"

using namespace vorlane::mechanisms;

namespace {

// The upper intersection of the circles (c1, r1) and (c2, r2) in the XY plane.
ON_3dPoint CircleMeet(const ON_3dPoint& c1, double r1, const ON_3dPoint& c2, double r2) {
  const double d = c1.DistanceTo(c2);
  const double a = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
  const double h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
  const ON_3dVector u = (c2 - c1) / d, n(-u.y, u.x, 0);
  return c1 + a * u + h * n;
}

ON_3dPoint Mid(const ON_3dPoint& a, const ON_3dPoint& b) { return ON_3dPoint(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0); }

}  // namespace

class JXSolverTest : public JXTest {
 protected:
  // The largest pin and slider error the diagnostics report.
  double WorstError() {
    std::vector<JXConstraintDiagnostic> rows;
    JXConstraints::GetDiagnostics(*doc, rows);
    double worst = 0;
    for (const JXConstraintDiagnostic& row : rows) worst = std::max(worst, row.positionError);
    return worst;
  }
  ON_3dPoint Origin(const ON_UUID& id) {
    ON_Xform pose;
    EXPECT_TRUE(ReadJXPose(*doc, id, pose));
    return PoseOrigin(pose);
  }
  // Turns the crank about the pivot by the step, as a track would, and applies.
  void TurnCrank(const ON_UUID& crank, const ON_3dPoint& pivot, double step) {
    ASSERT_TRUE(TransformDocumentObject(*doc, crank, ON_Xform::RotationTransformation(step, kZ, pivot)));
    JXConstraints::Apply(*doc, 0);
  }
  // The solver's stop tolerance for this document.
  double StopTolerance() { return std::max(1e-6, 0.01 * std::max(1e-9, doc->AbsoluteTolerance())); }
  // A Grashof crank-rocker (ground 4, crank 1, coupler 4, rocker 2.5) or a
  // slider crank (crank 1, rod 3, the piston on a rail along world X through
  // the pivot), the crank upright on its pivot at the origin. A non-negative
  // order gives ground, crank, coupler and follower ids in one of six orders,
  // so the solver's id walks meet the bodies in a different sequence.
  struct Mechanism {
    ON_UUID ground, crank, follower;
  };
  Mechanism Build(bool slider, int order) {
    static const int kOrders[6][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}, {0, 3, 2, 1}, {3, 0, 1, 2}};
    const auto idOf = [&](int role) {
      if (order < 0) return ON_nil_uuid;
      ON_UUID id = ON_CreateUuid();
      id.Data1 = 0x11111111u * static_cast<unsigned>(1 + kOrders[order][role]);
      return id;
    };
    const ON_3dPoint pivot(0, 0, 0), crankTip(0, 1, 0);
    Mechanism m;
    m.ground = AddFramed(ON_3dPoint(2, -1, 0), kX, kY, idOf(0));
    m.crank = AddFramed(Mid(pivot, crankTip), kX, kY, idOf(1));
    Fix(m.ground);
    Pin(m.ground, m.crank, AddFramed(pivot));
    if (!slider) {
      const ON_3dPoint rockerPivot(4, 0, 0), joint = CircleMeet(crankTip, 4, rockerPivot, 2.5);
      const ON_UUID coupler = AddFramed(Mid(crankTip, joint), kX, kY, idOf(2));
      m.follower = AddFramed(Mid(joint, rockerPivot), kX, kY, idOf(3));
      Pin(m.crank, coupler, AddFramed(crankTip));
      Pin(coupler, m.follower, AddFramed(joint));
      Pin(m.follower, m.ground, AddFramed(rockerPivot));
      EXPECT_TRUE(IsGroundedFourBar(State()));
    } else {
      const ON_3dPoint pin(std::sqrt(9.0 - 1.0), 0, 0);
      const ON_UUID rod = AddFramed(Mid(crankTip, pin), kX, kY, idOf(2));
      m.follower = AddFramed(pin + ON_3dVector(0.5, 0, 0), kX, kY, idOf(3));
      Pin(m.crank, rod, AddFramed(crankTip));
      Pin(rod, m.follower, AddFramed(pin));
      ON_wString error;
      EXPECT_TRUE(JXConstraints::AddSlider(*doc, m.follower, AddFramed(pivot, kY, kZ), true, error));
    }
    JXConstraints::Apply(*doc, 0);
    return m;
  }
};

TEST_F(JXSolverTest, MechanismsCloseTheirPinsThroughAFullTurnUnderEveryIdOrder) {
  // Every turn comes while playing.
  AnimationManager manager;
  manager.Play();
  const ON_3dPoint pivot(0, 0, 0), crankAt(0, 0.5, 0);
  for (const bool slider : {false, true}) {
    for (int order = 0; order < 6; ++order) {
      SCOPED_TRACE(testing::Message() << (slider ? "slider crank" : "crank-rocker") << ", id order " << order);
      JXConstraints::ClearDocument(*doc);
      const Mechanism m = Build(slider, order);
      // The crank has a track: what turns it is the animation's.
      ASSERT_NE(manager.GetOrCreateKeyframeTrack(m.crank), nullptr);
      const ON_3dPoint groundAt = Origin(m.ground);
      for (int degree = 10; degree <= 360; degree += 10) {
        TurnCrank(m.crank, pivot, 10 * ON_DEGREES_TO_RADIANS);
        EXPECT_LE(WorstError(), StopTolerance()) << degree;
        // The crank keeps the pose the animation gave it; the loop closes around it.
        const ON_3dPoint driven = ON_Xform::RotationTransformation(degree * ON_DEGREES_TO_RADIANS, kZ, pivot) * crankAt;
        EXPECT_LE(Origin(m.crank).DistanceTo(driven), StopTolerance()) << degree;
        EXPECT_EQ(Origin(m.ground).DistanceTo(groundAt), 0) << degree;
      }
      // Nothing moved since: Apply leaves everything as it is.
      const ON_3dPoint followerAt = Origin(m.follower);
      JXConstraints::Apply(*doc, 1);
      EXPECT_EQ(Origin(m.follower).DistanceTo(followerAt), 0);
    }
  }
}

TEST_F(JXSolverTest, ADrivenCrankOffItsPivotIsPulledBackOntoIt) {
  // A driven pose that breaks the ground pin is not held: the solver may
  // move the crank to close every pin.
  AnimationManager manager;
  manager.Play();
  const Mechanism m = Build(false, 0);
  ASSERT_TRUE(TransformDocumentObject(*doc, m.crank, ON_Xform::TranslationTransformation(ON_3dVector(0.05, 0, 0))));
  JXConstraints::Apply(*doc, 0);
  EXPECT_LE(WorstError(), StopTolerance());
  EXPECT_LT(Origin(m.crank).x, 0.05 - StopTolerance());
}

TEST_F(JXSolverTest, ARigThatCannotCloseStaysWithinItsBudget) {
  // Two fixed ends ten apart joined by a chain of six unit links.
  std::vector<ON_UUID> bodies{AddFramed(ON_3dPoint(0, 0, 0))};
  for (int i = 0; i < 6; ++i) bodies.push_back(AddFramed(ON_3dPoint(i + 0.5, 0, 0)));
  bodies.push_back(AddFramed(ON_3dPoint(10, 0, 0)));
  Fix(bodies.front());
  Fix(bodies.back());
  for (size_t i = 0; i + 1 < bodies.size(); ++i)
    Pin(bodies[i], bodies[i + 1], AddFramed(ON_3dPoint(i + 1 == bodies.size() - 1 ? 10.0 : double(i), 0, 0)));
  JXConstraintState& state = State();
  // The far end is held two units beyond what the chain can reach.
  state.fixed[1].bindXform = ON_Xform::TranslationTransformation(ON_3dVector(2, 0, 0)) * state.fixed[1].bindXform;
  PoseMap poses;
  IdSet fixedIds{bodies.front(), bodies.back()};
  for (const JXPinConstraint& pin : state.pins)
    for (const ON_UUID& id : {pin.bodyA, pin.bodyB, pin.marker}) ASSERT_TRUE(ReadJXPose(*doc, id, poses[id]));
  JXSolveSummary summary;
  EXPECT_TRUE(JXConstraints::SolveMechanism(*doc, state, poses, fixedIds, false, &summary));
  const int rods = 6, complexity = static_cast<int>(state.pins.size()) + rods;
  EXPECT_LE(summary.passes, std::min(120, std::max(32, 8 * complexity)));
  EXPECT_GT(summary.pinError, 1.0);
  EXPECT_TRUE(summary.committed);
  EXPECT_EQ(Origin(bodies.front()).DistanceTo(ON_3dPoint(0, 0, 0)), 0);
}

TEST_F(JXSolverTest, RecordsOfDeletedObjectsAndBadBindsAreSkipped) {
  const ON_UUID ground = AddFramed(ON_3dPoint(0, 0, 0)), body = AddFramed(ON_3dPoint(2, 0, 0));
  const ON_UUID marker = AddFramed(ON_3dPoint(1, 0, 0)), gone = AddFramed(ON_3dPoint(5, 0, 0));
  Fix(ground);
  Pin(ground, body, marker);
  Pin(body, gone, AddFramed(ON_3dPoint(3, 0, 0)));
  Fix(gone);
  doc->DeleteObject(CRhinoObjRef(gone));
  doc->DeleteObject(CRhinoObjRef(marker));
  State().fixed[0].bindXform[0][0] = std::numeric_limits<double>::quiet_NaN();
  const ON_3dPoint bodyAt = Origin(body);
  JXConstraints::Apply(*doc, 0);
  JXConstraints::Apply(*doc, 0);
  // Nothing pulls the body anywhere: its pin to the ground is closed and the rest names nothing live.
  EXPECT_LT(Origin(body).DistanceTo(bodyAt), 1e-9);
  std::vector<JXConstraintDiagnostic> rows;
  JXConstraints::GetDiagnostics(*doc, rows);
  ASSERT_EQ(rows.size(), 4u);
  for (const JXConstraintDiagnostic& row : rows) {
    EXPECT_TRUE(std::isfinite(row.positionError));
    EXPECT_TRUE(std::isfinite(row.angleError));
  }
}
