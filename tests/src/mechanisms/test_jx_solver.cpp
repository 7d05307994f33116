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
};

TEST_F(JXSolverTest, MechanismsCloseTheirPinsThroughAFullTurn) {
  // Every turn comes while playing.
  AnimationManager manager;
  manager.Play();
  struct Row {
    const char* name;
    bool slider;
  } rows[] = {{"crank-rocker", false}, {"slider crank", true}};
  for (const Row& row : rows) {
    JXConstraints::ClearDocument(*doc);
    const ON_3dPoint pivot(0, 0, 0), crankTip(0, 1, 0);
    // Some id orders leave the passes alternating between two poses of the
    // coupler and the rocker; the refinement sweeps then close the loop to
    // below a thousandth of the crank, still far below any misplaced link.
    const double tolerance = 1e-3;
    ON_UUID ground, crank, coupler, follower;
    if (!row.slider) {
      // Ground 4, crank 1, coupler 4, rocker 2.5: the crank is shortest and s + l < p + q.
      const ON_3dPoint rockerPivot(4, 0, 0), joint = CircleMeet(crankTip, 4, rockerPivot, 2.5);
      ground = AddFramed(Mid(pivot, rockerPivot) - ON_3dVector(0, 1, 0));
      crank = AddFramed(Mid(pivot, crankTip));
      coupler = AddFramed(Mid(crankTip, joint));
      follower = AddFramed(Mid(joint, rockerPivot));
      Fix(ground);
      Pin(ground, crank, AddFramed(pivot));
      Pin(crank, coupler, AddFramed(crankTip));
      Pin(coupler, follower, AddFramed(joint));
      Pin(follower, ground, AddFramed(rockerPivot));
      ASSERT_TRUE(IsGroundedFourBar(State()));
    } else {
      // Crank 1, rod 3; the piston slides along world X through the pivot.
      const ON_3dPoint pin(std::sqrt(9.0 - 1.0), 0, 0);
      ground = AddFramed(ON_3dPoint(-1, -1, 0));
      crank = AddFramed(Mid(pivot, crankTip));
      coupler = AddFramed(Mid(crankTip, pin));
      follower = AddFramed(pin + ON_3dVector(0.5, 0, 0));
      Fix(ground);
      Pin(ground, crank, AddFramed(pivot));
      Pin(crank, coupler, AddFramed(crankTip));
      Pin(coupler, follower, AddFramed(pin));
      ON_wString error;
      ASSERT_TRUE(JXConstraints::AddSlider(*doc, follower, AddFramed(pivot, kY, kZ), true, error));
    }
    JXConstraints::Apply(*doc, 0);
    const ON_3dPoint groundAt = Origin(ground);
    int closed = 0, steps = 0;
    for (int degree = 10; degree <= 360; degree += 10, ++steps) {
      TurnCrank(crank, pivot, 10 * ON_DEGREES_TO_RADIANS);
      if (WorstError() <= tolerance) ++closed;
      EXPECT_EQ(Origin(ground).DistanceTo(groundAt), 0) << row.name << " " << degree;
    }
    EXPECT_EQ(closed, steps) << row.name;
    // Back where it started after a full turn (the driven crank may give way a little to close the loop).
    EXPECT_LT(Origin(crank).DistanceTo(Mid(pivot, crankTip)), tolerance) << row.name;
    // Nothing moved since: Apply leaves everything as it is.
    const ON_3dPoint followerAt = Origin(follower);
    JXConstraints::Apply(*doc, 1);
    EXPECT_EQ(Origin(follower).DistanceTo(followerAt), 0) << row.name;
  }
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
