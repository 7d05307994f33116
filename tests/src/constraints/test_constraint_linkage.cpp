// Two-pin rods and the crank, rod and piston: adding them (checks in their
// order, bind data, replaced records), the linkage stage's iterations and
// node bodies, and Apply keeping rods on their pins and pistons on their
// slide lines; records that cannot be solved move nothing and write no NaN.
#include <cmath>
#include <limits>
#include <string>

#include "constraint_test_support.h"
#include "constraints/ApplyPass.h"
#include "constraints/ConstraintAdd.h"
#include "constraints/ConstraintAddLinkage.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/LinkagePoseNodes.h"
#include "evaluation/FrameHelpers.h"

namespace {

using namespace KinematicConstraints;
using DepGraph::Value;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fixture for the tests that need a document; the LinkageStage tests below build graphs and run
// node bodies without one. State() dereferences the result of FindState, so a constraint must have
// been added first.
class LinkageTest : public ConstraintTest {
 protected:
  KinematicConstraintState& State() { return *FindState(*doc); }
  void ExpectFinitePoses(std::initializer_list<ON_UUID> ids, const char* label) {
    for (const ON_UUID& id : ids) EXPECT_TRUE(IsUsablePose(PoseOf(id))) << label;
  }

  // Crank at the origin (world axes), rod pin at (1,0,0), piston pin at (4,0,0).
  void AddCrankRodPiston(ON_UUID& crank, ON_UUID& rod, ON_UUID& piston) {
    // The ids come back through references because a helper that uses ASSERT must return void.
    // Callers wrap it in ASSERT_NO_FATAL_FAILURE, since a failure in here would not stop them by
    // itself. The mechanism has a crank radius of 1 and a rod length of 3.
    crank = AddFramed(ON_3dPoint(0, 0, 0));
    rod = AddFramed(ON_3dPoint(1, 0, 0));
    piston = AddFramed(ON_3dPoint(4, 0, 0));
    ON_wString error;
    ASSERT_TRUE(AddPistonMechanism(*doc, crank, rod, piston, error)) << error.Array();
  }
};

// Runs one node body directly, without a graph: the poses become its inputs in the given order and
// its single output is copied to out. The copy is made on failure too, so out means something only
// when the result is true.
bool RunLinkageNode(const DepGraph::EvalFn& body, std::initializer_list<ON_Xform> poses, ON_Xform& out,
                    ON_wString* message = nullptr) {
  std::vector<Value> in;
  for (const ON_Xform& p : poses) in.push_back(Value::FromTransform(p));
  // The body writes into a slot that must already exist, and outputs[0] is read whether or not it
  // succeeded.
  std::vector<Value> outputs(1);
  DepGraph::Diagnostic diag;
  const bool ok = body(0.0, in, outputs, diag);
  out = outputs[0].xform;
  if (message) *message = diag.message;
  return ok;
}

}  // namespace

// ---- Adding ----

TEST_F(LinkageTest, Link2PinChecksComeInOrderAndChangeNothingOnFailure) {
  // onShared is a different object at the same point as the shared pin, so it passes the id checks
  // and is refused for the zero distance between the pins.
  const ON_UUID rod = AddFramed(ON_3dPoint(2, 0, 0)), shared = AddFramed(ON_3dPoint(0, 0, 0)),
                end = AddFramed(ON_3dPoint(4, 0, 0)), onShared = AddFramed(ON_3dPoint(0, 0, 0));
  const ON_UUID deleted = AddFramed(ON_3dPoint(9, 0, 0));
  doc->DeleteObject(CRhinoObjRef(deleted));
  const struct {
    ON_UUID rod, shared, end;
    const wchar_t* message;
  } rows[] = {
      {ON_nil_uuid, shared, end, L"Rod or pin id is nil."},
      {rod, shared, ON_nil_uuid, L"Rod or pin id is nil."},
      {rod, rod, end, L"Rod/SharedPin/EndPin must be different objects."},
      {rod, shared, shared, L"Rod/SharedPin/EndPin must be different objects."},
      {rod, deleted, end, L"Failed to read XYZ base point pose for rod/pins."},
      {rod, shared, onShared, L"SharedPin and EndPin are too close or frame is invalid."},
  };
  for (const auto& row : rows) {
    ON_wString error = L"stale";
    EXPECT_FALSE(AddLink2Pin(*doc, row.rod, row.shared, row.end, error));
    EXPECT_STREQ(error.Array(), row.message);
    // The rows share one document, so this also shows that no earlier refusal left a state behind.
    EXPECT_FALSE(HasDocumentState(*doc)) << error.Array();
  }
}

TEST_F(LinkageTest, Link2PinKeepsTheRodInItsPinFrameAndReplacesItsDrivingRecords) {
  // The rod's Z lies along the pin line: the frame's Z then comes from X cross world X.
  const ON_UUID rod = AddFramed(ON_3dPoint(1, 1, 0), ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 0));
  const ON_UUID shared = AddFramed(ON_3dPoint(0, 0, 0)), end = AddFramed(ON_3dPoint(0, 3, 0)),
                crank = AddFramed(ON_3dPoint(5, 5, 0));
  ON_wString error;
  ASSERT_TRUE(AddFollow(*doc, crank, rod, false, error));
  ASSERT_TRUE(AddHinge(*doc, crank, rod, error));
  ASSERT_TRUE(AddAttach(*doc, crank, end, error));  // another object's record stays
  // A Fixed record naming the rod is not among the records that get replaced; the count below
  // expects it to survive.
  State().fixeds.push_back({TestId(3), true, rod, PoseOf(rod)});
  ASSERT_TRUE(AddLink2Pin(*doc, rod, shared, end, error)) << error.Array();
  ASSERT_EQ(State().link2Pins.size(), 1u);
  const Link2PinConstraint& r = State().link2Pins[0];
  EXPECT_NEAR(r.pinDistance, 3.0, 1e-12);
  EXPECT_LT((r.axis - ON_3dVector(0, 1, 0)).Length(), 1e-12);
  ON_Xform frame;
  ASSERT_TRUE(BuildPinFrame(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 3, 0), r.axis, frame));
  // The stored pose is the rod seen from its pin frame, so frame times local pose has to give back
  // the pose the rod had when it was bound. Apply relies on the same product once the pins have
  // moved.
  EXPECT_TRUE(XformNear(frame * r.rodLocalPose, PoseOf(rod), kPoseTolerance)) << "the rod rebuilt from its pin frame";
  EXPECT_TRUE(State().follows.empty());
  EXPECT_TRUE(State().hinges.empty());
  EXPECT_EQ(State().attaches.size(), 1u);
  EXPECT_EQ(State().fixeds.size(), 1u);
  EXPECT_TRUE(doc->IsModified());
  // A second Link2Pin of the same rod replaces the first.
  ASSERT_TRUE(AddLink2Pin(*doc, rod, end, shared, error));
  ASSERT_EQ(State().link2Pins.size(), 1u);
  EXPECT_TRUE(IdsEqual(State().link2Pins[0].sharedPinId, end));
}

// Every record that drives the rod as its follower goes, whatever its kind;
// a Rivet or Rail holding the rod as its follower stays.
TEST_F(LinkageTest, Link2PinReplacesTheRodsRecordsOfEveryDrivingKind) {
  const ON_UUID rod = AddFramed(ON_3dPoint(1, 1, 0)), shared = AddFramed(ON_3dPoint(0, 0, 0)),
                end = AddFramed(ON_3dPoint(0, 3, 0)), other = AddFramed(ON_3dPoint(5, 5, 0));
  // The records are written straight into the state with little more than a follower id, because
  // the replacement goes by that id and the Add functions would each need a valid set of objects.
  KinematicConstraintState& s = KinematicConstraints::GetOrCreateState(*doc);
  s.follows.emplace_back().followerId = rod;
  s.attaches.emplace_back().followerId = rod;
  s.looks.emplace_back().followerId = rod;
  s.pistons.emplace_back().followerId = rod;
  s.hinges.emplace_back().followerId = rod;
  s.sliders.emplace_back().followerId = rod;
  s.screws.emplace_back().followerId = rod;
  s.distances.emplace_back().followerId = rod;
  s.rivets.push_back({TestId(1), true, other, rod});
  s.rails.push_back({TestId(2), true, other, rod});
  ON_wString error;
  ASSERT_TRUE(AddLink2Pin(*doc, rod, shared, end, error)) << error.Array();
  size_t left = 0;
  // The lists hold different record types, so the visitor is a generic lambda and adds up their
  // sizes.
  s.ForEachList([&](const auto& list) { left += list.size(); });
  // Ten records went in. The eight of driving kinds are removed, two stay, and the new rod makes
  // three.
  EXPECT_EQ(left, 3u);  // the rivet, the rail and the new Link2Pin
  EXPECT_EQ(s.rivets.size(), 1u);
  EXPECT_EQ(s.rails.size(), 1u);
  EXPECT_EQ(s.link2Pins.size(), 1u);
}

TEST_F(LinkageTest, PistonChecksComeInOrderAndChangeNothingOnFailure) {
  const ON_UUID crank = AddFramed(ON_3dPoint(0, 0, 0)), rod = AddFramed(ON_3dPoint(1, 0, 0)),
                piston = AddFramed(ON_3dPoint(4, 0, 0));
  // onAxis stands 2 away from the crank's origin but on its Z axis, so the crank radius, measured
  // from the axis, is zero. The tilted frames have Z = (1,0,0) x (0,0.6,0.8) = (0,-0.8,0.6), about
  // 53 degrees off the crank's.
  const ON_UUID onAxis = AddFramed(ON_3dPoint(0, 0, 2)), farRod = AddFramed(ON_3dPoint(3, 0, 0)),
                tilted = AddFramed(ON_3dPoint(4, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0.6, 0.8)),
                tiltedRod = AddFramed(ON_3dPoint(1, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0.6, 0.8)),
                onRod = AddFramed(ON_3dPoint(1, 0, 0)), above = AddFramed(ON_3dPoint(3, 0, 3));
  // In the last row the radius and the rod length are both 3, which shows that equality is refused
  // and the rod has to be strictly longer.
  const struct {
    ON_UUID crank, rod, piston;
    const wchar_t* message;
  } rows[] = {
      {crank, ON_nil_uuid, piston, L"Crank/rod/piston id is nil."},
      {crank, rod, crank, L"Crank/rod/piston must be different objects."},
      {crank, tiltedRod, piston,
       L"Crank Z and rod Z are not parallel enough. In Z-only mode, hinge axes must be aligned/parallel."},
      {crank, rod, tilted,
       L"Crank Z and piston Z are not parallel enough. In Z-only mode, hinge axes must be aligned/parallel."},
      {crank, rod, onRod, L"Rod length is too small (rod and piston pins coincide)."},
      {crank, onAxis, piston, L"Crank radius is too small (rod origin appears on crank axis)."},
      // Crank radius 3 against a rod of length 3.
      {crank, farRod, above, L"Rod length should be larger than crank radius."},
  };
  for (const auto& row : rows) {
    ON_wString error = L"stale";
    EXPECT_FALSE(AddPistonMechanism(*doc, row.crank, row.rod, row.piston, error));
    EXPECT_STREQ(error.Array(), row.message);
    EXPECT_FALSE(HasDocumentState(*doc)) << error.Array();
  }
}

TEST_F(LinkageTest, PistonBindsThreeRecordsAndDropsTheRodsAttach) {
  const ON_UUID crank = AddFramed(ON_3dPoint(0, 0, 0)), rod = AddFramed(ON_3dPoint(1, 0, 0)),
                other = AddFramed(ON_3dPoint(0, 9, 0));
  // The piston turned 30 degrees: its X lies nearer the rod-to-piston direction than its Y.
  const ON_3dVector pistonX(std::sqrt(0.75), 0.5, 0);
  const ON_UUID piston = AddFramed(ON_3dPoint(4, 1, 0), pistonX, ON_3dVector(-0.5, std::sqrt(0.75), 0));
  ON_wString error;
  ASSERT_TRUE(AddAttach(*doc, other, rod, error));
  ASSERT_TRUE(AddFollow(*doc, other, piston, false, error));
  ASSERT_TRUE(AddPistonMechanism(*doc, crank, rod, piston, error)) << error.Array();
  // The rod gets a Follow on the crank, so an Attach that placed it from another object has to go,
  // or two records would drive the same rod.
  EXPECT_TRUE(State().attaches.empty());
  ASSERT_EQ(State().follows.size(), 2u);  // the piston's own Follow stays
  const FollowConstraint& follow = State().follows[1];
  EXPECT_TRUE(IdsEqual(follow.driverId, crank) && IdsEqual(follow.followerId, rod));
  // The offset is the rod pin seen from the crank: (1,0,0) minus the origin.
  EXPECT_LT((follow.offset - ON_3dVector(1, 0, 0)).Length(), 1e-12);
  ASSERT_EQ(State().pistons.size(), 1u);
  const PistonConstraint& p = State().pistons[0];
  EXPECT_LT((p.slideAxis - pistonX).Length(), 1e-12);
  EXPECT_NEAR(p.crankRadius, 1.0, 1e-12);
  // The rod spans from (1,0,0) to (4,1,0), so its length is the root of 9 + 1.
  EXPECT_NEAR(p.rodLength, std::sqrt(10.0), 1e-12);
  EXPECT_EQ(p.slideOrigin, ON_3dPoint(4, 1, 0));
  ASSERT_EQ(State().looks.size(), 1u);
  const LookConstraint& look = State().looks[0];
  EXPECT_TRUE(IdsEqual(look.targetId, piston) && IdsEqual(look.upObjectId, crank) && look.lockUp && look.useAimPoint);
  // The aim point is the piston's origin in the rod's own frame. The rod stands at (1,0,0) with
  // world axes, so (4,1,0) becomes (3,1,0).
  EXPECT_LT(look.aimPoint.DistanceTo(ON_3dPoint(3, 1, 0)), 1e-12);
  // Straight above the rod pin, the piston's Y is the nearer axis.
  const ON_UUID piston2 = AddFramed(ON_3dPoint(1, 3, 0));
  ASSERT_TRUE(AddPistonMechanism(*doc, crank, rod, piston2, error)) << error.Array();
  EXPECT_LT((State().pistons[1].slideAxis - ON_3dVector(0, 1, 0)).Length(), 1e-12);
  // A second piston on the same crank and rod brings its own piston record, while the rod's Follow
  // and Look are replaced. The counts therefore stay at two, one of them the first piston's own
  // Follow, and one.
  EXPECT_EQ(State().follows.size(), 2u);
  EXPECT_EQ(State().looks.size(), 1u);
}

// ---- The stage ----

TEST(LinkageStage, IterationsFollowTheNumberOfSharedPinGroups) {
  // The expected counts fit the number of groups plus four, held between 5 and 12: 3 groups give
  // 7, and 9 would give 13 but stop at 12. Passes are numbered from 0, so five passes end in
  // Iter4_. The closing underscore keeps Iter1 from matching Iter11.
  const struct {
    int groups;
    bool sameEnd;
    int iterations;
    const wchar_t *present, *absent;
  } rows[] = {
      {0, false, 5, L"AttachPoseIter4_", L"AttachPoseIter5_"},
      {1, false, 5, L"SharedPinSolveIter4_", L"Link2PinPoseIter5_"},
      // Every rod of the group ends at one pin: no pin to solve.
      {1, true, 5, L"Link2PinPoseFinal3_", L"SharedPinSolve"},
      {3, false, 7, L"SharedPinSolveIter6_", L"AttachPoseIter7_"},
      {9, false, 12, L"Link2PinPoseIter11_", L"Iter12_"},
  };
  for (const auto& row : rows) {
    KinematicConstraintState state;
    state.attaches.push_back({TestId(1), true, TestId(2), TestId(3), ON_Xform::IdentityTransformation});
    // Group g: a shared pin with two rods to two end pins (one pin for both when sameEnd).
    for (int g = 0; g < row.groups; ++g) {
      // Group g owns five object ids from base on: the shared pin, two end pins and two rods.
      // Record ids start at 200, well clear of them: with nine groups the highest object id is 54.
      const unsigned char base = static_cast<unsigned char>(10 + 5 * g), id = static_cast<unsigned char>(200 + 2 * g);
      state.link2Pins.push_back({TestId(id), true, TestId(base + 3), TestId(base), TestId(base + 1),
                                 ON_3dVector(0, 0, 1), 1.0, ON_Xform::IdentityTransformation});
      // With sameEnd both rods run to the same end pin. Two distances from one point don't fix a
      // place for the shared pin, so such a group gets no solve node.
      state.link2Pins.push_back({TestId(id + 1), true, TestId(base + 4), TestId(base),
                                 TestId(row.sameEnd ? base + 1 : base + 2), ON_3dVector(0, 0, 1), 1.0,
                                 ON_Xform::IdentityTransformation});
    }
    DepGraph::Graph graph;
    DepGraph::Diagnostic diag;
    PoseSlotIndex slots;
    std::vector<int> current;
    // Each object id the records use needs a pose node before the stage is added. The range covers
    // 1 to 9 plus five ids per group, which includes the driver 2 and the follower 3 of the
    // Attach.
    for (int seed = 1; seed < 10 + 5 * row.groups; ++seed) {
      const int node = graph.AddParameterNode(L"Pose_", TestId(static_cast<unsigned char>(seed)), {DepGraph::Transform});
      slots[TestId(static_cast<unsigned char>(seed))] = node;
      // Filled in the order of the seeds, so the pose of object n stands at index n - 1. The
      // Attach's follower, object 3, is therefore read back as current[2] below.
      current.push_back(node);
    }
    // The stage returns its number of passes and replaces the entries of current with the nodes
    // that hold the newest poses, so later stages read those and not the parameter nodes.
    EXPECT_EQ(AddLinkageStage(graph, diag, state, slots, current), row.iterations) << row.groups;
    std::wstring names;
    // The separator after each name keeps a search from matching across the end of one name and
    // the start of the next.
    for (int n = 0; n < graph.NodeCount(); ++n) names += std::wstring(graph.NodeName(n).Array()) + L"|";
    EXPECT_NE(names.find(row.present), std::wstring::npos) << row.groups;
    EXPECT_EQ(names.find(row.absent), std::wstring::npos) << row.groups;
    // The follower of the Attach points at its last refresh node.
    EXPECT_EQ(std::wstring(graph.NodeName(current[2]).Array()).rfind(L"AttachPoseIter", 0), 0u) << row.groups;
  }
}

TEST(LinkageStage, NodeBodiesPlaceAndFailWithTheirIterationsKind) {
  // End pins at (0,0,0) and (5,0,0), rods of 3 and 4: the pin goes to (1.8, +-2.4, 0).
  ON_Xform out;
  const ON_Xform a = TurnedPose(ON_3dPoint(0, 0, 0)), b = TurnedPose(ON_3dPoint(5, 0, 0));
  // For rods of 3 and 4 on pins 5 apart, the foot on the line is (9 - 16 + 25) / 10 = 1.8 and the
  // height the root of 9 - 3.24, 2.4. Two lengths of 1 cannot meet, and the pin goes to the line
  // at (1 - 1 + 25) / 10 = 2.5. The square of 1e300 overflows a double, and the pin then stays
  // where it was.
  const struct {
    const char* label;
    ON_Xform pinAt;
    double r1, r2;
    ON_3dPoint expected;
  } solves[] = {
      {"above the line", TurnedPose(ON_3dPoint(2, 1, 0), 0.3), 3, 4, ON_3dPoint(1.8, 2.4, 0)},
      {"below the line", TurnedPose(ON_3dPoint(2, -1, 0)), 3, 4, ON_3dPoint(1.8, -2.4, 0)},
      // On the line: the side is the pin's Z cross the line, +Y; a tie goes to it.
      {"on the line", TurnedPose(ON_3dPoint(2, 0, 0)), 3, 4, ON_3dPoint(1.8, 2.4, 0)},
      {"spheres apart", TurnedPose(ON_3dPoint(2, 1, 0)), 1, 1, ON_3dPoint(2.5, 0, 0)},
      {"lengths too large to square", TurnedPose(ON_3dPoint(2, 1, 0)), 1e300, kInf, ON_3dPoint(2, 1, 0)},
  };
  for (const auto& row : solves) {
    // Lengths that have no solution are still a success for this node: it outputs a usable pose,
    // so a single bad group does not fail the evaluation.
    ASSERT_TRUE(RunLinkageNode(PoseNodes::SharedPinSolve(row.r1, row.r2, L"SharedPinSolve"), {a, b, row.pinAt}, out))
        << row.label;
    EXPECT_LT(PoseOrigin(out).DistanceTo(row.expected), 1e-12) << row.label;
    EXPECT_LT((PoseAxisX(out) - PoseAxisX(row.pinAt)).Length(), 1e-12) << row.label << ": the pin keeps its axes";
  }
  // Both end pins are the same pose, so there is no line to measure along. The pin is returned
  // exactly as it came in, hence the comparison without a tolerance.
  ASSERT_TRUE(RunLinkageNode(PoseNodes::SharedPinSolve(3, 4, L"k"), {a, a, TurnedPose(ON_3dPoint(7, 7, 0))}, out));
  EXPECT_EQ(PoseOrigin(out), ON_3dPoint(7, 7, 0)) << "end pins at one place";

  // The rod is framed with the end pin's Z as its hint, not the stored axis.
  Link2PinConstraint rod;
  rod.axis = ON_3dVector(0, 1, 0);
  rod.rodLocalPose = TurnedPose(ON_3dPoint(1, 0, 0));
  ASSERT_TRUE(RunLinkageNode(PoseNodes::Link2PinPose(rod, L"Link2PinPose"),
                             {TurnedPose(ON_3dPoint(0, 0, 0)), TurnedPose(ON_3dPoint(0, 2, 0))}, out));
  // The pin line gives the frame's X as (0,1,0) and the end pin's Z keeps it upright, so the frame
  // is a quarter turn and the local point (1,0,0) lands on (0,1,0). The stored axis lies along the
  // line and could not have fixed that turn.
  EXPECT_TRUE(XformNear(out, TurnedPose(ON_3dPoint(0, 1, 0), kTestPi / 2), kPoseTolerance)) << "rod";

  Link2PinConstraint badRod = rod;
  badRod.rodLocalPose[0][3] = kNaN;
  AttachConstraint attach;
  attach.localPose[1][3] = kInf;
  const ON_Xform p = TurnedPose(ON_3dPoint(0, 0, 0));
  // Each body is given a name of its own and puts it at the front of its message, so a failure
  // tells which pass it came from. The bad rod runs on pins 5 apart, so its frame can be built and
  // the broken local pose is what fails; two equal pins fail earlier, at the frame.
  const struct {
    DepGraph::EvalFn body;
    std::vector<ON_Xform> inputs;
    const wchar_t* message;
  } failures[] = {
      {PoseNodes::SharedPinSolve(1, 1, L"SharedPinSolveRefined"), {p, p}, L"SharedPinSolveRefined expects 3 inputs."},
      {PoseNodes::SharedPinSolve(1, 1, L"SharedPinSolveIter"), {p, p, ON_Xform::Unset},
       L"SharedPinSolveIter got invalid pose."},
      {PoseNodes::Link2PinPose(rod, L"Link2PinPoseIter"), {p, p}, L"Link2PinPoseIter failed to build pin frame."},
      {PoseNodes::Link2PinPose(badRod, L"Link2PinPoseFinal2"), {p, b}, L"Link2PinPoseFinal2 got invalid pose."},
      {PoseNodes::AttachPoseRefresh(attach, L"AttachPoseFinal"), {p}, L"AttachPoseFinal got invalid transforms."},
      {PoseNodes::AttachPoseRefresh(attach, L"AttachPoseRefresh"), {}, L"AttachPoseRefresh expects 1 input."},
  };
  for (const auto& row : failures) {
    std::vector<Value> in;
    for (const ON_Xform& x : row.inputs) in.push_back(Value::FromTransform(x));
    std::vector<Value> outputs(1);
    DepGraph::Diagnostic diag;
    EXPECT_FALSE(row.body(0.0, in, outputs, diag)) << row.message;
    EXPECT_STREQ(diag.message.Array(), row.message);
  }
}

// ---- Apply ----

TEST_F(LinkageTest, TheCrankDrivesTheRodOnItsPinAndThePistonOnItsLine) {
  ON_UUID crank, rod, piston;
  ASSERT_NO_FATAL_FAILURE(AddCrankRodPiston(crank, rod, piston));
  Apply(*doc, 0.0);
  double turned = 0.0;
  // The steps add up to angles of 0.4, 1.1, 2.0 and 3.2, just past half a turn, so the pin is met
  // on both sides of the slide line. Move turns the crank from where it stands, which is why the
  // total is kept separately.
  for (const double step : {0.4, 0.7, 0.9, 1.2}) {
    Move(crank, ON_Xform::RotationTransformation(step, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0)));
    turned += step;
    Apply(*doc, 0.0);
    const ON_3dPoint pin(std::cos(turned), std::sin(turned), 0);
    // The piston stays on the X axis at rod length 3 from the pin, and of the two crossings it
    // takes the one it was bound on. At 0.4 the pin is (0.921, 0.389), so x = 0.921 + 2.975 =
    // 3.896.
    const ON_3dPoint pistonAt(pin.x + std::sqrt(9 - pin.y * pin.y), 0, 0);
    EXPECT_LT(OriginOf(piston).DistanceTo(pistonAt), 1e-9) << turned;
    ON_3dVector toPiston = pistonAt - pin;
    toPiston.Unitize();
    // The expected frame has X toward the piston, world Z kept as Z, and Y as Z cross X, which
    // makes it right-handed.
    EXPECT_TRUE(XformNear(PoseOf(rod), FrameXform(pin, toPiston, ON_CrossProduct(ON_3dVector(0, 0, 1), toPiston),
                                       ON_3dVector(0, 0, 1)), kPoseTolerance)) << "the rod rides the pin and points at the piston";
    EXPECT_TRUE(XformNear(PoseOf(piston), TurnedPose(pistonAt), kPoseTolerance)) << "the piston keeps its axes";
  }
  EXPECT_EQ(Printed().find(L"[TMNConstraints]"), std::wstring::npos);
}

TEST_F(LinkageTest, ARodStaysOnItsPinsAndASharedPinOnBothRods) {
  // Rod 1 from the shared pin S (0,3,0) to A (0,0,0), rod 2 from S to B (4,0,0).
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(4, 0, 0)),
                s = AddFramed(ON_3dPoint(0, 3, 0));
  const ON_UUID rod1 = AddFramed(ON_3dPoint(0, 1.5, 0)), rod2 = AddFramed(ON_3dPoint(2, 1.5, 0));
  const ON_UUID hanging = AddFramed(ON_3dPoint(2, 2.5, 0));
  ON_wString error;
  ASSERT_TRUE(AddLink2Pin(*doc, rod1, s, a, error)) << error.Array();
  ASSERT_TRUE(AddLink2Pin(*doc, rod2, s, b, error)) << error.Array();
  ASSERT_TRUE(AddAttach(*doc, rod2, hanging, error));
  Apply(*doc, 0.0);
  // The pins already stand at their bound distances, 3 and 5, so solving them must give back the
  // same place.
  EXPECT_LT(OriginOf(s).DistanceTo(ON_3dPoint(0, 3, 0)), 1e-12) << "nothing moved at rest";
  const ON_Xform rod2Before = PoseOf(rod2), hangingBefore = PoseOf(hanging);
  // B goes to (5,0,0) while the rods keep their lengths. The shared pin then lies (9 - 25 + 25) /
  // 10 = 0.9 along the line and the root of 9 - 0.81, about 2.86, above it.
  Move(b, ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0)));
  Apply(*doc, 0.0);
  const ON_3dPoint solved = OriginOf(s);
  EXPECT_NEAR(solved.DistanceTo(ON_3dPoint(0, 0, 0)), 3.0, 1e-9);
  EXPECT_NEAR(solved.DistanceTo(ON_3dPoint(5, 0, 0)), 5.0, 1e-9);
  EXPECT_GT(solved.y, 0.0) << "the side the pin stood on";
  // Each rod sits in the frame of its pins as bound; what hangs on rod 2 follows it.
  ON_Xform frame;
  ASSERT_TRUE(BuildPinFrame(solved, ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1), frame));
  EXPECT_TRUE(XformNear(PoseOf(rod1), frame * State().link2Pins[0].rodLocalPose, kPoseTolerance)) << "rod 1";
  ASSERT_TRUE(BuildPinFrame(solved, ON_3dPoint(5, 0, 0), ON_3dVector(0, 0, 1), frame));
  EXPECT_TRUE(XformNear(PoseOf(rod2), frame * State().link2Pins[1].rodLocalPose, kPoseTolerance)) << "rod 2";
  // Invert works in place, so it gets a copy. The product below applies to the hanging object the
  // same motion rod 2 made since the Apply at rest.
  ON_Xform rod2Inverse = rod2Before;
  ASSERT_TRUE(rod2Inverse.Invert());
  EXPECT_TRUE(XformNear(PoseOf(hanging), PoseOf(rod2) * rod2Inverse * hangingBefore, kPoseTolerance)) << "attached to rod 2";
}

// An Attach whose driver a later stage moves (here a Hinge) follows it.
TEST_F(LinkageTest, AnAttachFollowsADriverMovedByALaterStage) {
  const ON_UUID crank = AddFramed(ON_3dPoint(0, 0, 0)), arm = AddFramed(ON_3dPoint(2, 0, 0)),
                lamp = AddFramed(ON_3dPoint(2, 1, 0));
  ON_wString error;
  ASSERT_TRUE(AddHinge(*doc, crank, arm, error));
  ASSERT_TRUE(AddAttach(*doc, arm, lamp, error));
  Apply(*doc, 0.0);
  Move(crank, ON_Xform::RotationTransformation(kTestPi / 2, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0)));
  Apply(*doc, 0.0);
  // The hinge keeps the arm at the place where it was bound and passes on the crank's turn alone;
  // the arm does not circle the crank.
  EXPECT_TRUE(XformNear(PoseOf(arm), TurnedPose(ON_3dPoint(2, 0, 0), kTestPi / 2), kPoseTolerance)) << "hinged arm";
  // The lamp sits at (0,1,0) in the arm's frame. A quarter turn makes that (-1,0,0), which from
  // (2,0,0) gives (1,0,0).
  EXPECT_TRUE(XformNear(PoseOf(lamp), TurnedPose(ON_3dPoint(1, 0, 0), kTestPi / 2), kPoseTolerance)) << "the lamp on the arm";
}

TEST_F(LinkageTest, RecordsThatCannotBeSolvedMoveNothingAndWriteNoNaN) {
  using Spoil = void (*)(KinematicConstraintState&, const ON_UUID& deleted);
  const struct {
    const char* label;
    Spoil spoil;
    // A message marks a row where the evaluation fails as a whole. With null the bad record is
    // passed over or harmless, and the sound ones have to be solved as usual.
    const wchar_t* line;  // null: the sound records solve, nothing printed
  } rows[] = {
      {"a rod naming a deleted pin",
       [](KinematicConstraintState& s, const ON_UUID& deleted) {
         s.link2Pins.push_back({TestId(1), true, TestId(2), deleted, s.link2Pins[0].endPinId});
       },
       nullptr},
      {"a rod that is its own pin",
       [](KinematicConstraintState& s, const ON_UUID&) {
         Link2PinConstraint r = s.link2Pins[0];
         r.sharedPinId = r.rodId;
         s.link2Pins.push_back(r);
       },
       nullptr},
      {"a shared pin of infinite reach",
       [](KinematicConstraintState& s, const ON_UUID&) {
         Link2PinConstraint r = s.link2Pins[0];
         // This rod hangs on the same shared pin but ends elsewhere, so the pin now has two end
         // pins and gets solved. With an infinite length the solve leaves the pin in place, and
         // the sound rod can still be checked against it.
         r.rodId = TestId(4), r.endPinId = s.pistons[0].driverId, r.pinDistance = kInf;
         s.link2Pins.push_back(r);
       },
       nullptr},
      {"a rod pose that is not finite",
       [](KinematicConstraintState& s, const ON_UUID&) { s.link2Pins[0].rodLocalPose[2][3] = kNaN; },
       L"[TMNConstraints] Evaluate failed: Link2PinPose got invalid pose.\n"},
      // A document whose piston rod stands on the crank axis, too short to reach the line.
      {"a piston rod on the crank axis",
       [](KinematicConstraintState& s, const ON_UUID&) {
         // With no crank offset the pin stays at the crank's origin, while the slide line runs
         // along X at height 4. A rod of length 1 cannot span that: 1 - 16 is negative and has no
         // real root.
         s.pistons[0].crankPinLocal = ON_3dVector(0, 0, 0), s.pistons[0].rodLength = 1.0;
         s.pistons[0].slideOrigin = ON_3dPoint(0, 4, 0);
       },
       L"[TMNConstraints] Evaluate failed: PistonPose no real solution.\n"},
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    ON_UUID crank, conrod, piston;
    ASSERT_NO_FATAL_FAILURE(AddCrankRodPiston(crank, conrod, piston));
    const ON_UUID shared = AddFramed(ON_3dPoint(0, 6, 0)), end = AddFramed(ON_3dPoint(4, 6, 0)),
                  rod = AddFramed(ON_3dPoint(2, 6, 0)), deleted = AddFramed(ON_3dPoint(0, 8, 0));
    ON_wString error;
    ASSERT_TRUE(AddLink2Pin(*doc, rod, shared, end, error)) << error.Array();
    doc->DeleteObject(CRhinoObjRef(deleted));
    Apply(*doc, 0.0);
    // The record is spoiled after a sound Apply, so the poses checked below are known to have been
    // good beforehand.
    row.spoil(State(), deleted);
    // Called for its effect: text printed up to here is taken out, so the next call returns what
    // the Apply under test prints.
    Printed();
    Move(end, ON_Xform::TranslationTransformation(ON_3dVector(0, 2, 0)));
    // Both the end pin and the crank move, so the rod and the piston each have a reason to move.
    // Staying put is then a real result and not just a lack of input.
    Move(crank, ON_Xform::RotationTransformation(0.5, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0)));
    Apply(*doc, 0.0);
    const std::wstring printed = Printed();
    ExpectFinitePoses({crank, conrod, piston, shared, end, rod}, row.label);
    if (row.line) {
      EXPECT_NE(printed.find(row.line), std::wstring::npos) << row.label;
      // The rod and the piston belong to separate mechanisms and a row spoils just one, yet
      // neither moves: after a failed evaluation no computed pose is written, not even a sound
      // one.
      EXPECT_LT(OriginOf(rod).DistanceTo(ON_3dPoint(2, 6, 0)), 1e-12) << row.label;
      EXPECT_LT(OriginOf(piston).DistanceTo(ON_3dPoint(4, 0, 0)), 1e-12) << row.label;
    } else {
      EXPECT_EQ(printed.find(L"[TMNConstraints]"), std::wstring::npos) << row.label;
      // The sound rod still follows its moved end pin.
      EXPECT_TRUE(XformNear(PoseOf(rod), TurnedPose(ON_3dPoint(0, 6, 0) + ON_3dVector(2, 1, 0) * (2 / std::sqrt(5.0)),
                                         std::atan2(2.0, 4.0)), kPoseTolerance)) << row.label;
    }
  }
}
