// Rebinding: the present poses become every record's rest state; the
// user's settings, ids and order stay, and records whose objects cannot be
// read keep their bind data.
#include <cmath>

#include "constraint_test_support.h"
#include "constraints/ConstraintAdd.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/ConstraintQueries.h"
#include "constraints/ConstraintRebind.h"
#include "xyz/BasePointInterop.h"

namespace {

using namespace KinematicConstraints;

const ON_3dVector kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// The overloads for points and vectors measure the length of the difference, so 1e-9 bounds the
// whole distance and not each coordinate.
bool Near(const ON_3dPoint& a, const ON_3dPoint& b) { return (a - b).Length() < 1e-9; }
bool Near(const ON_3dVector& a, const ON_3dVector& b) { return (a - b).Length() < 1e-9; }
// Compares entry by entry, so direction entries and translations in model units share the same
// absolute 1e-9.
bool Near(const ON_Xform& a, const ON_Xform& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a[r][c] - b[r][c]) > 1e-9) return false;
  return true;
}
// Z is the cross product of the two given axes, so unit, perpendicular x and y give a right-handed
// frame. For x = kY and y = -kX it comes out as kZ, which makes that pose a plain quarter turn
// about Z.
ON_Xform Pose(const ON_3dPoint& origin, const ON_3dVector& x = kX, const ON_3dVector& y = kY) {
  return FrameXform(origin, x, y, ON_CrossProduct(x, y));
}

class ConstraintRebindTest : public ConstraintTest {
 protected:
  // Rebinding measures from the frame written by MoveFrame. Its origin is therefore what a test's
  // expected offsets are counted from, not a corner of the box.
  ON_UUID AddFramed(const ON_3dPoint& origin) {
    const ON_UUID id = AddBox(origin - ON_3dVector(0.5, 0.5, 0.5));
    MoveFrame(id, origin);
    return id;
  }
  // Only the stored frame changes; the box itself stays put, and that is enough for a rebind to
  // see a new pose. ASSERT_TRUE needs a function returning void, and when it fails it leaves this
  // helper only, so the calling test runs on.
  void MoveFrame(const ON_UUID& id, const ON_3dPoint& origin) {
    XYZFrame frame;
    frame.hasPoint = frame.hasFrame = true;
    frame.point = origin;
    frame.frame = ON_Plane(origin, kX, kY);
    ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, frame));
  }
  // FindState gives null until something has made the document's state, so call this only after a
  // first AddFollow or another edit. The record lists are read through it afresh after each call
  // under test.
  KinematicConstraintState& State() { return *FindState(*doc); }
};

// Driver D at (1,0,0) turned a quarter about Z; follower F at (1,2,3), world axes.
const ON_UUID kDriver = TestId(1), kFollower = TestId(2), kOther = TestId(3), kMissing = TestId(9);
// kMissing and kOther get no pose here, so a record that names them stands for one whose object
// cannot be read. The follower lies (0,2,3) from the driver in world axes. On the driver's axes, X
// = world Y and Y = world -X, that is (2,0,3).
PoseMap PairPoses() {
  PoseMap poses;
  poses[kDriver] = Pose(ON_3dPoint(1, 0, 0), kY, -kX);
  poses[kFollower] = Pose(ON_3dPoint(1, 2, 3));
  return poses;
}

}  // namespace

TEST_F(ConstraintRebindTest, RefusalsNameTheReasonAndChangeNothing) {
  // A leftover text shows that each refusal really writes its own message.
  ON_wString error = L"stale";
  EXPECT_FALSE(Rebind(*doc, error));
  EXPECT_STREQ(error.Array(), L"No constraint state for this document.");
  // Even setting the flag to false makes the document's state, so the next refusal is the one for
  // an empty record set and not the one for a missing state.
  SetApplySuspended(*doc, false);  // an empty state
  EXPECT_FALSE(Rebind(*doc, error));
  EXPECT_STREQ(error.Array(), L"No constraints to rebind.");

  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(2, 0, 0));
  // Binding b two units along X from a stores the offset (2,0,0), which must survive the refusal
  // below.
  ASSERT_TRUE(AddFollow(*doc, a, b, false, error));
  // Both objects have to go: with one pose still readable the rebind would go ahead, as the next
  // test shows.
  doc->DeleteObject(CRhinoObjRef(a));
  doc->DeleteObject(CRhinoObjRef(b));
  // Adding and deleting objects may have marked the document, so the flag is cleared to make the
  // last check speak for Rebind alone.
  doc->SetModifiedFlag(false);
  EXPECT_FALSE(Rebind(*doc, error));
  EXPECT_STREQ(error.Array(), L"Failed to read any current poses for rebind.");
  EXPECT_TRUE(Near(State().follows[0].offset, ON_3dVector(2, 0, 0)));
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ConstraintRebindTest, DisabledRecordsRebindAndUnreadableOnesKeepTheirData) {
  const ON_UUID driver = AddFramed(ON_3dPoint(0, 0, 0));
  const ON_UUID moved = AddFramed(ON_3dPoint(1, 0, 0)), disabled = AddFramed(ON_3dPoint(0, 2, 0));
  const ON_UUID gone = AddFramed(ON_3dPoint(0, 0, 4));
  ON_wString error;
  // The records are stored in this order, so indices 0, 1 and 2 below are moved, disabled and
  // gone.
  for (const ON_UUID& follower : {moved, disabled, gone}) ASSERT_TRUE(AddFollow(*doc, driver, follower, false, error));
  ASSERT_TRUE(SetConstraintEnabled(*doc, State().follows[1].id, false));
  const ON_UUID firstId = State().follows[0].id;
  // Deleted only after its record was bound, so the record holds the offset (0,0,4) with no object
  // left to measure it again.
  doc->DeleteObject(CRhinoObjRef(gone));
  MoveFrame(moved, ON_3dPoint(3, 0, 0));
  MoveFrame(disabled, ON_3dPoint(0, 5, 0));
  // Any finite time would do: it stands for a pass already applied, which the rebind must forget.
  State().lastAppliedTime = 1.0;
  doc->SetModifiedFlag(false);

  ASSERT_TRUE(Rebind(*doc, error)) << error.Array();
  EXPECT_TRUE(error.IsEmpty());
  ASSERT_EQ(State().follows.size(), 3u);
  EXPECT_TRUE(IdsEqual(State().follows[0].id, firstId));
  EXPECT_TRUE(Near(State().follows[0].offset, ON_3dVector(3, 0, 0)));
  EXPECT_TRUE(Near(State().follows[1].offset, ON_3dVector(0, 5, 0)));
  EXPECT_FALSE(State().follows[1].enabled);
  // The driver can still be read, but a record needs both its poses, so the old offset stays.
  EXPECT_TRUE(Near(State().follows[2].offset, ON_3dVector(0, 0, 4)));
  // NaN is also what a new state starts with, so no time compares equal to it.
  EXPECT_TRUE(std::isnan(State().lastAppliedTime));
  EXPECT_TRUE(doc->IsModified());
}

TEST(ConstraintRebindSolver, PairKindsTakeTheirBindDataFromThePoses) {
  const PoseMap poses = PairPoses();
  const double root13 = std::sqrt(13.0);
  KinematicConstraintState s;
  // The bind data given to these records is deliberately wrong, so a field that the rebind passes
  // over shows up as a leftover value.
  s.follows.push_back({TestId(10), true, kDriver, kFollower, ON_3dVector(9, 9, 9), true});
  s.follows.push_back({TestId(11), true, kDriver, kMissing, ON_3dVector(9, 9, 9), false});
  s.attaches.push_back({TestId(12), true, kDriver, kFollower, ON_Xform::IdentityTransformation});
  // This record is disabled, and its distance and direction are still expected to be renewed.
  s.distances.push_back({TestId(13), false, kDriver, kFollower, 1.0, kX});
  s.fixeds.push_back({TestId(14), true, kFollower, ON_Xform::IdentityTransformation});
  RailConstraint rail;
  rail.anchorId = kDriver, rail.followerId = kFollower, rail.refPoint = ON_3dPoint(7, 7, 7), rail.lockTwist = true;
  s.rails.push_back(rail);
  RivetConstraint rivet;
  rivet.anchorId = kDriver, rivet.followerId = kFollower, rivet.refPoint = ON_3dPoint(8, 8, 8);
  s.rivets.push_back(rivet);
  ScrewConstraint screw;
  // A stored angle of 7.0 with its flag set plays the part of turns counted since an earlier bind.
  screw.driverId = kDriver, screw.followerId = kFollower, screw.pitch = 2.5, screw.hasLastAngle = true;
  screw.lastAngle = 7.0;
  s.screws.push_back(screw);
  ON_wString error = L"stale";
  // The document is empty, so every pose used here comes from the map.
  const CRhinoDoc doc;
  ASSERT_TRUE(RebindSolver(doc, s, poses, error));
  EXPECT_TRUE(error.IsEmpty());

  // The follower's offset on the driver's turned axes.
  EXPECT_TRUE(Near(s.follows[0].offset, ON_3dVector(2, 0, 3)));
  // Whether the follower turns with the driver is the user's setting, and only the offset beside
  // it is bind data.
  EXPECT_TRUE(s.follows[0].followRotation);
  EXPECT_TRUE(Near(s.follows[1].offset, ON_3dVector(9, 9, 9)));  // its follower has no pose
  // The local pose is the follower seen from the driver, so driver times local must give the
  // follower back.
  EXPECT_TRUE(Near(poses.at(kDriver) * s.attaches[0].localPose, poses.at(kFollower)));
  // The origins differ by (0,2,3), so the distance is sqrt(4 + 9) = sqrt(13), and the direction is
  // that vector divided by it.
  EXPECT_NEAR(s.distances[0].distance, root13, 1e-12);
  EXPECT_TRUE(Near(s.distances[0].direction, ON_3dVector(0, 2, 3) / root13));
  EXPECT_TRUE(Near(s.fixeds[0].pose, poses.at(kFollower)));
  // The anchor's base point and Z axis in the follower's coordinates.
  EXPECT_TRUE(Near(s.rails[0].railPoint, ON_3dPoint(0, -2, -3)));
  // The follower has world axes, so the driver's Z axis reads the same in its coordinates.
  EXPECT_TRUE(Near(s.rails[0].railAxis, kZ));
  EXPECT_EQ(s.rails[0].refPoint, ON_3dPoint(7, 7, 7));
  EXPECT_TRUE(s.rails[0].lockTwist);
  EXPECT_TRUE(Near(s.rivets[0].pinPoint, ON_3dPoint(0, -2, -3)));
  EXPECT_EQ(s.rivets[0].refPoint, ON_3dPoint(8, 8, 8));
  // The screw's axes are the driver's; its turn counting starts again.
  EXPECT_TRUE(Near(s.screws[0].axis, kZ));
  // The reference axis is the driver's X axis in world coordinates, which the quarter turn has
  // brought to world Y.
  EXPECT_TRUE(Near(s.screws[0].refAxis, kY));
  EXPECT_TRUE(Near(s.screws[0].followerBindOrigin, ON_3dPoint(1, 2, 3)));
  EXPECT_FALSE(s.screws[0].hasLastAngle);
  EXPECT_EQ(s.screws[0].lastAngle, 0.0);
  // The pitch is a setting, so it outlives the reset of the angle count.
  EXPECT_EQ(s.screws[0].pitch, 2.5);
}

TEST(ConstraintRebindSolver, HingeBindsAtItsOffsetClampedToItsLimits) {
  // The bind pose is the present pose turned back by the offset, so that applying the offset again
  // lands on the present pose. With limits the offset is clamped first: 0.5 becomes 0.2 and gives
  // a turn of -0.2, while -0.7 becomes -0.2 and gives +0.2.
  const struct {
    double offset;
    bool limited;
    double turn;  // of the follower's bind pose about its own Z
  } rows[] = {{0.5, false, -0.5}, {0.5, true, -0.2}, {-0.7, true, 0.2}};
  for (const auto& row : rows) {
    KinematicConstraintState s;
    HingeConstraint hinge;
    hinge.driverId = kDriver, hinge.followerId = kFollower, hinge.angleOffset = row.offset;
    // The limits are swapped on purpose; they must act as the range from -0.2 to 0.2.
    hinge.limitEnabled = row.limited, hinge.minAngle = 0.2, hinge.maxAngle = -0.2;  // either order
    s.hinges.push_back(hinge);
    ON_wString error;
    RebindSolver(CRhinoDoc(), s, PairPoses(), error);
    // Only the axes turn; the origin stays at (1,2,3) because the turn is about the follower's own
    // Z.
    const ON_Xform expected = Pose(ON_3dPoint(1, 2, 3), ON_3dVector(std::cos(row.turn), std::sin(row.turn), 0),
                                   ON_3dVector(-std::sin(row.turn), std::cos(row.turn), 0));
    EXPECT_TRUE(Near(s.hinges[0].followerBindPose, expected)) << row.offset << " " << row.limited;
    EXPECT_TRUE(Near(s.hinges[0].axis, kZ));
    EXPECT_TRUE(Near(s.hinges[0].refAxis, kY));
  }
}

TEST(ConstraintRebindSolver, SliderAxisAndItsOffsetBehindTheFollower) {
  PoseMap poses = PairPoses();
  poses[kOther] = Pose(ON_3dPoint(1, 0, 5));  // straight above the driver
  KinematicConstraintState s;
  SliderConstraint slider;
  slider.driverId = kDriver, slider.followerId = kFollower, slider.offset = 3.0, slider.invert = true;
  s.sliders.push_back(slider);
  // The first record was copied into the list, so changing the local one gives a second slider
  // with the same driver and the same inversion.
  slider.followerId = kOther, slider.offset = 0.0;
  s.sliders.push_back(slider);
  ON_wString error;
  RebindSolver(CRhinoDoc(), s, poses, error);
  // The way from driver to follower is (0,2,3); without its part along the driver's Z it is
  // (0,2,0), hence world Y.
  EXPECT_TRUE(Near(s.sliders[0].axis, kY));
  // The offset of 3 is taken off along the slide axis: (1,2,3) - 3 * (0,1,0) = (1,-1,3). Inversion
  // does not change its sign.
  EXPECT_TRUE(Near(s.sliders[0].followerBindOrigin, ON_3dPoint(1, -1, 3)));
  EXPECT_TRUE(Near(s.sliders[0].driverBindOrigin, ON_3dPoint(1, 0, 0)));
  EXPECT_TRUE(s.sliders[0].invert);
  // On the driver's Z axis the driver's X axis is the slide axis.
  EXPECT_TRUE(Near(s.sliders[1].axis, kY));
  // The offset is zero, so the bind origin is where the follower stands.
  EXPECT_TRUE(Near(s.sliders[1].followerBindOrigin, ON_3dPoint(1, 0, 5)));
}

TEST(ConstraintRebindSolver, LookStoresTheTargetPointItsAxisAimsAt) {
  KinematicConstraintState s;
  LookConstraint look;
  // (5,5,5) is a leftover in both records, so each must get a new target point.
  look.targetId = kDriver, look.followerId = kFollower, look.lookAxis = 2, look.targetPoint = ON_3dPoint(5, 5, 5);
  s.looks.push_back(look);
  look.lookAxis = 0;
  s.looks.push_back(look);
  ON_wString error;
  RebindSolver(CRhinoDoc(), s, PairPoses(), error);
  EXPECT_EQ(s.looks[0].targetPoint, ON_3dPoint(0, 0, 0));  // the target's own base point
  // The follower's X axis at the target's distance, in the target's frame.
  EXPECT_TRUE(Near(s.looks[1].targetPoint, ON_3dPoint(2, -std::sqrt(13.0), 3)));
  // The follower has world axes, so the captured up direction is world Z.
  EXPECT_TRUE(Near(s.looks[1].upHint, kZ));
}

TEST(ConstraintRebindSolver, LimbsChainsAndLinkagesRebind) {
  PoseMap poses;
  const ON_UUID root = TestId(20), mid = TestId(21), end = TestId(22), flat = TestId(23), rod = TestId(24);
  poses[root] = Pose(ON_3dPoint(0, 0, 0));
  poses[mid] = Pose(ON_3dPoint(2, 0, 0));
  poses[end] = Pose(ON_3dPoint(2, -2, 0));
  // Zero axes make a matrix that has an origin but no inverse, so distances to this joint can be
  // measured while nothing can be expressed in its frame.
  poses[flat] = FrameXform(ON_3dPoint(4, 0, 0), ON_3dVector(0, 0, 0), ON_3dVector(0, 0, 0), ON_3dVector(0, 0, 0));
  poses[rod] = Pose(ON_3dPoint(1, 1, 0));
  KinematicConstraintState s;
  PlanarIKConstraint limb;
  // The sign starts on the wrong side, so the first rebind has to flip it.
  limb.rootId = root, limb.midId = mid, limb.endId = end, limb.bendSign = -1;
  s.planarIKs.push_back(limb);
  IKChainConstraint chain;
  // The last solution belongs to the old bind and must be dropped, both its flag and its four
  // points.
  chain.jointIds = {root, mid, flat, end}, chain.hasLastSolution = true, chain.lastJointPoints.resize(4);
  s.ikChains.push_back(chain);
  Link2PinConstraint link;
  // This axis runs along the line from root to mid, so it cannot serve as a normal to it, and the
  // rebind has to settle on another one.
  link.rodId = rod, link.sharedPinId = root, link.endPinId = mid, link.axis = kX;
  s.link2Pins.push_back(link);
  ON_wString error;
  RebindSolver(CRhinoDoc(), s, poses, error);

  // The mid joint lies counter-clockwise of the root-to-end line: bent the positive way.
  EXPECT_EQ(s.planarIKs[0].bendSign, 1);
  EXPECT_EQ(s.planarIKs[0].upperLength, 2.0);
  EXPECT_EQ(s.planarIKs[0].lowerLength, 2.0);
  EXPECT_TRUE(Near(poses[mid] * s.planarIKs[0].endLocalPose, poses[end]));
  // With the end on the other side, the root-to-end line (2,2) has the mid joint (2,0) clockwise
  // of it, which is the negative side.
  poses[end] = Pose(ON_3dPoint(2, 2, 0));
  RebindSolver(CRhinoDoc(), s, poses, error);
  EXPECT_EQ(s.planarIKs[0].bendSign, -1);
  // Straight (stretched or folded), the limb shows no side: each keeps the one it had.
  for (const ON_3dPoint& straightEnd : {ON_3dPoint(4, 0, 0), ON_3dPoint(0, 0, 0)})
    for (const int side : {-1, 1}) {
      // At (4,0,0) the three joints are in line, and at the origin the end falls on the root. In
      // both cases the cross product that tells the side is zero.
      poses[end] = Pose(straightEnd);
      s.planarIKs[0].bendSign = side;
      RebindSolver(CRhinoDoc(), s, poses, error);
      EXPECT_EQ(s.planarIKs[0].bendSign, side) << straightEnd.x;
    }
  // The loop left the end on the root, so a bent limb is put back before the other records are
  // checked.
  poses[end] = Pose(ON_3dPoint(2, 2, 0));
  RebindSolver(CRhinoDoc(), s, poses, error);

  // The third joint does not invert: the lists stop before the bone that starts at it.
  ASSERT_EQ(s.ikChains[0].boneLengths.size(), 2u);
  EXPECT_EQ(s.ikChains[0].boneLengths[0], 2.0);
  // Seven rebinds have run by now, so two entries also show that the lists are rebuilt and not
  // appended to.
  EXPECT_EQ(s.ikChains[0].boneLocalPoses.size(), 2u);
  EXPECT_FALSE(s.ikChains[0].hasLastSolution);
  EXPECT_TRUE(s.ikChains[0].lastJointPoints.empty());

  // The rod's pose in the frame from the shared pin towards the end pin.
  EXPECT_EQ(s.link2Pins[0].pinDistance, 2.0);
  EXPECT_TRUE(Near(s.link2Pins[0].axis, kZ));
  // The shared pin is at the origin and the end pin along X, so the pin frame is the identity and
  // the local pose equals the rod's own.
  EXPECT_TRUE(Near(s.link2Pins[0].rodLocalPose, poses[rod]));
}

TEST(ConstraintRebindSolver, PinJointWithoutItsMarkerRebindsFromBodyA) {
  PoseMap poses;
  const ON_UUID a = TestId(30), b = TestId(31);
  poses[a] = Pose(ON_3dPoint(0, 0, 0));
  poses[b] = Pose(ON_3dPoint(0, 0, 5));
  KinematicConstraintState s;
  PinJointConstraint pin;
  pin.bodyAId = a, pin.bodyBId = b, pin.pinMarkerId = kMissing;
  // With the marker gone, body A times this local pose is what still tells where the pin is:
  // (1,0,0) in the world.
  pin.markerLocalPose = ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0));
  s.pinJoints.push_back(pin);
  ON_wString error;
  RebindSolver(CRhinoDoc(), s, poses, error);
  EXPECT_TRUE(Near(s.pinJoints[0].markerLocalPose, pin.markerLocalPose));
  // The pin point is kept in body B's coordinates: (1,0,0) less B's origin (0,0,5) is (1,0,-5).
  EXPECT_TRUE(Near(s.pinJoints[0].pinPoint, ON_3dPoint(1, 0, -5)));
  EXPECT_TRUE(Near(s.pinJoints[0].pinAxis, kZ));
  // No body to measure and no reference point: one unit off the pin, across its axis.
  const ON_3dVector across = s.pinJoints[0].refPoint - s.pinJoints[0].pinPoint;
  EXPECT_NEAR(across.Length(), 1.0, 1e-12);
  EXPECT_NEAR(across * kZ, 0.0, 1e-12);
}

TEST(ConstraintRebindSolver, HingeAngleIsSignedAboutTheAxis) {
  double angle = 9.0;
  ASSERT_TRUE(MeasureHingeAngle(Pose(ON_3dPoint(0, 0, 0), kY, -kX), kX, kZ, angle));
  EXPECT_NEAR(angle, M_PI / 2, 1e-12);
  // The same turn seen about the opposite axis has the opposite sign.
  ASSERT_TRUE(MeasureHingeAngle(Pose(ON_3dPoint(0, 0, 0), kY, -kX), kX, -kZ, angle));
  EXPECT_NEAR(angle, -M_PI / 2, 1e-12);
  // A reference along the axis has no part across it and so shows no angle; the call fails and
  // sets the result to zero.
  EXPECT_FALSE(MeasureHingeAngle(Pose(ON_3dPoint(0, 0, 0)), kZ, kZ, angle));  // reference along the axis
  EXPECT_EQ(angle, 0.0);
}

TEST(ConstraintRebindSolver, PinFrameRunsFromTheSharedPinTowardsTheEndPin) {
  const struct {
    ON_3dVector hint;
    ON_3dVector y, z;
  } rows[] = {
      {ON_3dVector(0, 0, 2), -kX, kZ},
      {ON_3dVector(0, 1, 1), -kX, kZ},  // the hint's part along the pins goes
      {ON_3dVector(0, 5, 0), kX, -kZ},  // along the pins: the pins crossed with world X
      {ON_3dVector(0, 0, 0), -kX, kZ},  // no hint: world Z
  };
  // The pins run along world Y, so each frame has X = kY, and Y follows as Z cross X. For Z = kZ
  // that is -kX, and for Z = -kZ it is kX.
  for (const auto& row : rows) {
    ON_Xform frame;
    ASSERT_TRUE(BuildPinFrame(ON_3dPoint(1, 1, 0), ON_3dPoint(1, 3, 0), row.hint, frame));
    EXPECT_TRUE(Near(frame, FrameXform(ON_3dPoint(1, 1, 0), kY, row.y, row.z))) << row.hint.x << row.hint.y << row.hint.z;
  }
  // Starting from another transform shows that a failed build resets its output to the identity.
  ON_Xform frame = TestXform(1);
  EXPECT_FALSE(BuildPinFrame(ON_3dPoint(1, 1, 0), ON_3dPoint(1, 1, 0), kZ, frame));
  EXPECT_TRUE(Near(frame, ON_Xform::IdentityTransformation));
}
