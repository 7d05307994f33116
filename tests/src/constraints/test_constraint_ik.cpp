// Inverse-kinematics constraints: the checks of adding a limb or a chain,
// and the Apply pass reaching for the target, bending toward the pole,
// starting from the last solution, and moving nothing it cannot solve.
#include <cmath>
#include <map>

#include "constraint_test_support.h"
#include "constraints/ApplyPass.h"
#include "constraints/ConstraintAddIK.h"
#include "constraints/ConstraintPoses.h"
#include "evaluation/FrameHelpers.h"

namespace {

using namespace KinematicConstraints;

// The test document comes from the ConstraintTest base, and these helpers read or move its objects
// by id. State() dereferences what FindState returns, so call it once an Add has succeeded, since
// a refused Add on a fresh document leaves no state behind.
class ConstraintIKTest : public ConstraintTest {
 protected:
  KinematicConstraintState& State() { return *FindState(*doc); }
  void MoveTo(const ON_UUID& id, const ON_3dPoint& to) {
    // Moving by the difference of origins is a pure translation, so the object keeps its axes. A
    // failed ASSERT in this void helper ends the helper alone, and the calling test runs on.
    ASSERT_TRUE(TransformDocumentObject(*doc, id, ON_Xform::TranslationTransformation(to - OriginOf(id))));
  }
  std::vector<ON_UUID> Joints(const std::vector<ON_3dPoint>& at) {
    std::vector<ON_UUID> ids;
    for (const ON_3dPoint& p : at) ids.push_back(AddFramed(p));
    return ids;
  }
  // ON_UUID needs an explicit ordering to serve as a map key, hence the byte-wise comparer. An id
  // given twice ends up as one entry.
  std::map<ON_UUID, ON_Xform, ON_UuidByteLess> Snapshot(const std::vector<ON_UUID>& ids) {
    std::map<ON_UUID, ON_Xform, ON_UuidByteLess> poses;
    for (const ON_UUID& id : ids) poses[id] = PoseOf(id);
    return poses;
  }
};

// Seen from +Z, positive when p lies counter-clockwise of the line from a to b.
double IKSideOf(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& p) {
  // This is the Z part of (b - a) x (p - a), twice the signed area of the triangle, so it grows
  // with the distance from a to b and is zero on the line. With a at the origin, b (0.5, 2) and p
  // (1, 1) it gives 0.5 * 1 - 2 * 1 = -1.5, clockwise.
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Passed as X and Y axes, these give a frame whose Z is (1,0,0) x (0,0,1) = (0,-1,0), a right
// angle away from the upright Z of the other joints.
const ON_3dVector kIKAxisX(1, 0, 0), kIKAxisZ(0, 0, 1);

}  // namespace

// The rows share one document, so a refused limb has to leave no constraint state, or the check at
// the end of the following rows would fail too.
TEST_F(ConstraintIKTest, AddPlanarIKRefusesWhatCannotBeSolved) {
  const ON_UUID root = AddFramed(ON_3dPoint(0, 0, 0)), mid = AddFramed(ON_3dPoint(1, 1, 0));
  const ON_UUID end = AddFramed(ON_3dPoint(2, 0, 0)), target = AddFramed(ON_3dPoint(3, 3, 0));
  const ON_UUID deleted = AddFramed(ON_3dPoint(5, 5, 0));
  // A deleted object keeps an id that is neither nil nor repeated, so it gets past the id checks
  // and is refused where its pose is read.
  doc->DeleteObject(CRhinoObjRef(deleted));
  const ON_UUID tilted = AddFramed(ON_3dPoint(1, 1, 0), kIKAxisX, kIKAxisZ);      // Z along -Y
  // This mid also drifts 0.0001 along the root's Z, yet the expected message is the one about bone
  // length. The raised mid, a hundred times higher and with sound bones, is the one that gets the
  // drift message.
  const ON_UUID onRoot = AddFramed(ON_3dPoint(0, 0, 0.0001));          // no upper bone
  const ON_UUID raised = AddFramed(ON_3dPoint(1, 1, 0.01));            // off the root's plane
  const struct {
    // The order is root, mid, end, target, pole, as AddPlanarIK takes them. A nil pole is allowed
    // and means the limb has none, while a nil in the other four places is refused.
    ON_UUID ids[5];
    const wchar_t* message;
  } rows[] = {
      {{root, mid, ON_nil_uuid, target, ON_nil_uuid}, L"Root/Mid/End/Target id is nil."},
      {{root, mid, root, target, ON_nil_uuid}, L"Root/Mid/End/Target must be different objects."},
      {{root, mid, end, mid, ON_nil_uuid}, L"Root/Mid/End/Target must be different objects."},
      {{root, mid, end, target, root}, L"Pole must be different from Root/Mid/End/Target."},
      {{root, deleted, end, target, ON_nil_uuid}, L"Failed to read XYZ base point pose for Root/Mid/End/Target."},
      {{root, mid, end, target, deleted}, L"Failed to read XYZ base point pose for Pole."},
      {{root, tilted, end, target, ON_nil_uuid},
       L"Z axes are not parallel: please ensure Root/Mid/End XYZ Z axes are parallel (same mechanism plane normal)."},
      {{root, onRoot, end, target, ON_nil_uuid},
       L"Bone length is too small: please ensure Root->Mid and Mid->End distances are valid."},
      {{root, raised, end, target, ON_nil_uuid},
       L"PlanarIK bind failed: Root/Mid/End base points are not planar (drift along Root +Z). Please adjust XYZ base "
       L"points/Z axes and rebind."},
  };
  for (const auto& row : rows) {
    // The leftover text shows that a refusal replaces the caller's string and does not append to
    // it.
    ON_wString error = L"stale";
    EXPECT_FALSE(AddPlanarIK(*doc, row.ids[0], row.ids[1], row.ids[2], row.ids[3], row.ids[4], error));
    EXPECT_STREQ(error.Array(), row.message);
    EXPECT_FALSE(HasDocumentState(*doc)) << row.message;
  }
}

TEST_F(ConstraintIKTest, AddPlanarIKBindsTheBendSideAndReplacesTheLimbOfTheSameEnd) {
  const struct {
    double midY;
    // The sign is the side of the mid against the line from root to end. With midY 1, IKSideOf
    // would give 2 * 1 - 0 * 1 = 2, so +1; midY -1 gives -1; a straight limb has no side and is
    // bound as +1.
    int bendSign;
  } rows[] = {{1, 1}, {-1, -1}, {0, 1}};
  for (const auto& row : rows) {
    // Each row binds a new end object, so without this the limbs of earlier rows would stay in the
    // list and index 0 would not be the row's own record.
    KinematicConstraints::ClearDocument(*doc);
    const std::vector<ON_UUID> ids = Joints({{0, 0, 0}, {1, row.midY, 0}, {2, 0, 0}, {3, 3, 0}});
    ON_wString error;
    ASSERT_TRUE(AddPlanarIK(*doc, ids[0], ids[1], ids[2], ids[3], ON_nil_uuid, error)) << error.Array();
    ASSERT_EQ(State().planarIKs.size(), 1u);
    const PlanarIKConstraint& r = State().planarIKs[0];
    EXPECT_EQ(r.bendSign, row.bendSign) << row.midY;
    EXPECT_NEAR(r.upperLength, std::hypot(1.0, row.midY), 1e-12);
    EXPECT_NEAR(r.lowerLength, std::hypot(1.0, row.midY), 1e-12);
    EXPECT_TRUE(doc->IsModified());
  }
  // A second limb on the same end replaces the first; one on another end joins it.
  const std::vector<ON_UUID> more = Joints({{0, 5, 0}, {1, 6, 0}, {2, 5, 0}});
  // Copied as values before the next Add, because that call replaces the very record they are read
  // from.
  const ON_UUID end = State().planarIKs[0].endId, target = State().planarIKs[0].targetId;
  ON_wString error;
  ASSERT_TRUE(AddPlanarIK(*doc, more[0], more[1], end, target, ON_nil_uuid, error)) << error.Array();
  ASSERT_TRUE(AddPlanarIK(*doc, more[0], more[1], more[2], target, ON_nil_uuid, error)) << error.Array();
  ASSERT_EQ(State().planarIKs.size(), 2u);
  // The limb left by the last row is gone and its replacement stands at index 0; the limb with an
  // end of its own was appended after it.
  EXPECT_TRUE(IdsEqual(State().planarIKs[0].rootId, more[0]));
  EXPECT_TRUE(IdsEqual(State().planarIKs[1].endId, more[2]));
}

// ValidateIKChainIds works on ids alone, so made-up ids do and no objects are added. Several rows
// hold two faults to fix which one is reported: two joints with a nil target report the joint
// count, and {a, t, nil} with target t reports the clash with the target, which stands before the
// nil joint.
TEST_F(ConstraintIKTest, ChainIdChecksComeInTheirOrder) {
  const ON_UUID a = TestId(1), b = TestId(2), c = TestId(3), t = TestId(4), p = TestId(5);
  const struct {
    std::vector<ON_UUID> joints;
    ON_UUID target, pole;
    const wchar_t* message;
  } rows[] = {
      {{a, b}, ON_nil_uuid, ON_nil_uuid, L"IK chain requires at least 3 joint objects (Root/Mid/End)."},
      {{a, b, c}, ON_nil_uuid, ON_nil_uuid, L"Target id is nil."},
      {{ON_nil_uuid, b, b}, t, ON_nil_uuid, L"Joint id is nil."},
      {{a, t, ON_nil_uuid}, t, ON_nil_uuid, L"Joint and Target must be different objects."},
      {{a, b, c}, t, b, L"Pole must be different from joints."},
      {{a, b, a}, t, p, L"Joints must be different objects."},
      {{a, b, c}, t, p, L""},
      {{a, b, c}, t, ON_nil_uuid, L""},
  };
  for (const auto& row : rows) {
    ON_wString error = L"stale";
    // An empty message marks a row that has to pass. Success must also clear the stale text, since
    // the string is then compared with the empty one.
    EXPECT_EQ(ValidateIKChainIds(row.joints, row.target, row.pole, error), *row.message == 0) << row.message;
    EXPECT_STREQ(error.Array(), row.message);
  }
}

TEST_F(ConstraintIKTest, AddIKChainChecksItsModeAndStoresItAsItBinds) {
  const std::vector<ON_UUID> flat = Joints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  const std::vector<ON_UUID> bent = Joints({{0, 5, 0}, {1, 5, 1}, {2, 6, 2}});  // off the root's plane
  // The first bone is 0.0001 long and runs along Z, so it is both too short and off the plane; the
  // length is what gets reported.
  const std::vector<ON_UUID> doubled = Joints({{0, 9, 0}, {0, 9, 0.0001}, {2, 9, 0}});  // first bone along Z
  const std::vector<ON_UUID> tiltedIds = {flat[0], flat[1], AddFramed(ON_3dPoint(2, 0, 0), kIKAxisX, kIKAxisZ)};
  const ON_UUID target = AddFramed(ON_3dPoint(3, 3, 0));
  // All these rows use mode 0, where parallel Z axes and a flat chain are demanded. The bent chain
  // refused here is accepted below in the other mode.
  const struct {
    int mode;
    std::vector<ON_UUID> joints;
    const wchar_t* message;
  } refused[] = {
      {0, tiltedIds, L"Z axes are not parallel: PlanarZ mode requires all joint XYZ Z axes to be parallel."},
      {0, bent,
       L"IKChain(PlanarZ) bind failed: successive joint base points are not planar (drift along Root +Z). Please "
       L"adjust XYZ base points/Z axes and rebind."},
      {0, doubled, L"Bone length is too small: please ensure distances between adjacent joints are valid."},
  };
  for (const auto& row : refused) {
    ON_wString error;
    EXPECT_FALSE(AddIKChain(*doc, row.mode, row.joints, target, ON_nil_uuid, error));
    EXPECT_STREQ(error.Array(), row.message);
    EXPECT_FALSE(HasDocumentState(*doc));
  }
  // In space the bent chain binds with full 3D bone lengths; any non-zero mode is stored as 1.
  ON_wString error;
  ASSERT_TRUE(AddIKChain(*doc, 7, bent, target, ON_nil_uuid, error)) << error.Array();
  ASSERT_TRUE(AddIKChain(*doc, 0, flat, target, ON_nil_uuid, error)) << error.Array();
  ASSERT_EQ(State().ikChains.size(), 2u);
  // Taken after both adds, because appending to the vector may move its records. For the same
  // reason it is not used again once the next AddIKChain has run.
  const IKChainConstraint& spatial = State().ikChains[0];
  EXPECT_EQ(spatial.mode, 1);
  ASSERT_EQ(spatial.boneLengths.size(), 2u);
  // The bones run (1,0,1) and (1,1,1), so their lengths are the roots of 2 and 3. Lengths measured
  // in the root's XY plane would be 1 and the root of 2.
  EXPECT_NEAR(spatial.boneLengths[0], std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(spatial.boneLengths[1], std::sqrt(3.0), 1e-12);
  EXPECT_EQ(State().ikChains[1].mode, 0);
  // Binding stores no solution; the flag is set by Apply once the chain has been solved.
  EXPECT_FALSE(spatial.hasLastSolution);
  // A chain ending in the same joint replaces the older one, whatever its other joints.
  const std::vector<ON_UUID> sameTip = {bent[0], flat[0], bent[2]};
  ASSERT_TRUE(AddIKChain(*doc, 1, sameTip, target, ON_nil_uuid, error)) << error.Array();
  ASSERT_EQ(State().ikChains.size(), 2u);
  // The older chain with this tip is removed and the new one appended, so the flat chain moves
  // down to index 0 and the replacement is found at index 1.
  EXPECT_TRUE(IdsEqual(State().ikChains[1].jointIds[1], flat[0]));
}

// Both bones are the root of 2 long, so the limb reaches up to 2.83, and the targets at distances
// 2.06 and 1.80 are within it. The pole (5,-5) gives IKSideOf 0.5 * -5 - 2 * 5 = -12.5, clockwise,
// while (1,4) gives 0.5 * 4 - 2 * 1 = 0 and leaves the choice to the bind side.
TEST_F(ConstraintIKTest, PlanarLimbReachesTheTargetOnItsBendOrPoleSide) {
  // Root at the origin, mid at (1,1,0), end at (2,0,0): bent counter-clockwise.
  const struct {
    ON_3dPoint target;
    bool pole;
    ON_3dPoint poleAt;
    double side;  // of the mid against the root-to-target line: +1 counter-clockwise
  } rows[] = {
      {{0.5, 2.0, 0}, false, {}, 1},
      {{-1.0, -1.5, 0}, false, {}, 1},
      {{0.5, 2.0, 0}, true, {5, -5, 0}, -1},   // the pole, clockwise of the line, wins
      {{0.5, 2.0, 0}, true, {1, 4, 0}, 1},     // the pole on the line: the bind side
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    // The target starts on the end object, so the first Apply solves the limb where it was bound
    // and the second one carries it to the row's target.
    const std::vector<ON_UUID> ids = Joints({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 0, 0}});
    const ON_UUID pole = row.pole ? AddFramed(row.poleAt) : ON_nil_uuid;
    ON_wString error;
    ASSERT_TRUE(AddPlanarIK(*doc, ids[0], ids[1], ids[2], ids[3], pole, error)) << error.Array();
    Apply(*doc, 0.0);
    MoveTo(ids[3], row.target);
    Apply(*doc, 0.0);
    EXPECT_LT((OriginOf(ids[2]) - row.target).Length(), 1e-9);
    EXPECT_LT((OriginOf(ids[0]) - ON_3dPoint(0, 0, 0)).Length(), 1e-12);
    EXPECT_NEAR((OriginOf(ids[1]) - OriginOf(ids[0])).Length(), std::sqrt(2.0), 1e-9);
    EXPECT_GT(IKSideOf(ON_3dPoint(0, 0, 0), row.target, OriginOf(ids[1])) * row.side, 0.1);
  }
}

TEST_F(ConstraintIKTest, ChainReachesTheTargetInEitherMode) {
  // Four bones of length 1 reach up to 4. The first three targets lie 2.92, 2.69 and 2.69 from the
  // root; the last lies 10 away, so the straight chain ends at 4/10 of it, (2.4, 0, 3.2).
  const struct {
    int mode;
    ON_3dPoint target;
    bool reachable;
  } rows[] = {
      {0, {1.5, 2.5, 0}, true},
      {1, {1.0, 1.5, 2.0}, true},
      {0, {-1.0, 2.5, 0}, true},
      {1, {6.0, 0, 8.0}, false},  // ten away, four long: a straight chain toward it
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    const std::vector<ON_UUID> joints = Joints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    const ON_UUID target = AddFramed(ON_3dPoint(4, 0, 0));
    ON_wString error;
    ASSERT_TRUE(AddIKChain(*doc, row.mode, joints, target, ON_nil_uuid, error)) << error.Array();
    Apply(*doc, 0.0);
    MoveTo(target, row.target);
    Apply(*doc, 0.0);
    const ON_3dPoint root = OriginOf(joints[0]), tip = OriginOf(joints.back());
    EXPECT_LT(root.DistanceTo(ON_3dPoint(0, 0, 0)), 1e-12);
    for (size_t i = 0; i + 1 < joints.size(); ++i)
      EXPECT_NEAR(OriginOf(joints[i]).DistanceTo(OriginOf(joints[i + 1])), 1.0, 1e-9) << row.mode << " bone " << i;
    if (row.reachable) {
      // The tip may miss a reachable target by up to 1e-4, while the bone lengths and the straight
      // chain are held to 1e-9.
      EXPECT_LT(tip.DistanceTo(row.target), 1e-4) << row.mode;
    } else {
      EXPECT_NEAR(tip.DistanceTo(ON_3dPoint(0, 0, 0) + 4.0 * (row.target - ON_3dPoint(0, 0, 0)) / 10.0), 0, 1e-9);
    }
    // Each joint's bone still points at the next joint.
    for (size_t i = 0; i + 1 < joints.size(); ++i) {
      ON_3dVector bone = OriginOf(joints[i + 1]) - OriginOf(joints[i]);
      ASSERT_TRUE(bone.Unitize());
      // The joints were bound in a row along world X, so each bone lies on its joint's own X axis.
      // The product is the dot product of two unit vectors and is 1 when they point the same way.
      // The tip has no next joint and is left out.
      EXPECT_NEAR(PoseAxisX(PoseOf(joints[i])) * bone, 1.0, 1e-9) << row.mode << " joint " << i;
    }
    const IKChainConstraint& r = State().ikChains[0];
    EXPECT_TRUE(r.hasLastSolution);
    EXPECT_EQ(r.lastJointPoints.size(), joints.size());
  }
}

// The pole (1,-3) lies clockwise of the line from the root to (1,2): 1 * -3 - 2 * 1 = -5. The
// inner joints therefore have to give negative sides too.
TEST_F(ConstraintIKTest, PlanarChainKeepsItsInnerJointsOnThePoleSideWhateverItsLastSolution) {
  const std::vector<ON_UUID> joints = Joints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  const ON_UUID target = AddFramed(ON_3dPoint(3, 0, 0)), pole = AddFramed(ON_3dPoint(1, -3, 0));
  ON_wString error;
  ASSERT_TRUE(AddIKChain(*doc, 0, joints, target, pole, error)) << error.Array();
  Apply(*doc, 0.0);
  const ON_3dPoint t(1.0, 2.0, 0);
  MoveTo(target, t);
  Apply(*doc, 0.0);
  std::vector<ON_3dPoint> solved;
  for (const ON_UUID& joint : joints) solved.push_back(OriginOf(joint));
  EXPECT_LT(solved[3].DistanceTo(t), 1e-4);
  for (size_t i = 1; i + 1 < joints.size(); ++i) EXPECT_LT(IKSideOf(ON_3dPoint(0, 0, 0), t, solved[i]), 0) << i;
  // The target away and back, with a stored solution bent the other way or
  // none: with the pole and without, the same joints either way, and with
  // the pole those of the first solve.
  for (const bool withPole : {true, false}) {
    if (!withPole) State().ikChains[0].poleId = ON_nil_uuid;
    std::vector<ON_3dPoint> reference;
    for (const bool stored : {false, true}) {
      SCOPED_TRACE(std::string(withPole ? "pole" : "no pole") + (stored ? ", stored solution" : ", none stored"));
      MoveTo(target, ON_3dPoint(2.5, -1, 0));
      Apply(*doc, 0.0);
      // Apply writes its own solution into the record, so the stored one is set after the Apply
      // for the target's trip away and before the solve under test.
      State().ikChains[0].hasLastSolution = stored;
      State().ikChains[0].lastJointPoints.clear();
      // The inner points lie on the side away from the pole: (-0.5, 0.8) gives 1 * 0.8 - 2 * -0.5
      // = 1.8 and (0.3, 1.5) gives 0.9. A solve that simply kept its starting bend would end up
      // there.
      if (stored) State().ikChains[0].lastJointPoints = {{0, 0, 0}, {-0.5, 0.8, 0}, {0.3, 1.5, 0}, {1, 2, 0}};
      MoveTo(target, t);
      Apply(*doc, 0.0);
      std::vector<ON_3dPoint> now;
      for (const ON_UUID& joint : joints) now.push_back(OriginOf(joint));
      // With the pole the yardstick is the very first solve; without it, the run with no stored
      // solution, which the run with one must then match.
      if (reference.empty()) reference = withPole ? solved : now;
      for (size_t i = 0; i < joints.size(); ++i) EXPECT_LT(now[i].DistanceTo(reference[i]), 1e-9) << i;
    }
  }
}

TEST_F(ConstraintIKTest, RecordsThatCannotBeSolvedMoveNothing) {
  const std::vector<ON_UUID> joints = Joints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  const ON_UUID target = AddFramed(ON_3dPoint(3, 0, 0));
  ON_wString error;
  ASSERT_TRUE(AddIKChain(*doc, 1, joints, target, ON_nil_uuid, error)) << error.Array();
  ASSERT_TRUE(AddPlanarIK(*doc, joints[0], joints[1], joints[2], target, ON_nil_uuid, error)) << error.Array();
  Apply(*doc, 0.0);
  // With the target moved away, a sound chain or limb would pull the joints along, so joints that
  // stay put show that the spoiled record was passed over.
  MoveTo(target, ON_3dPoint(1, 2, 0));
  RhinoApp().TakeCommandLineHistory();
  // Copies of the sound records, not references, so each row starts from them whatever the row
  // before did to the state.
  const IKChainConstraint chain = State().ikChains[0];
  const PlanarIKConstraint limb = State().planarIKs[0];
  const ON_UUID gone = AddFramed(ON_3dPoint(9, 9, 0));
  doc->DeleteObject(CRhinoObjRef(gone));
  ON_Xform broken = ON_Xform::IdentityTransformation;
  broken[0][3] = std::numeric_limits<double>::quiet_NaN();
  using Edit = void (*)(IKChainConstraint&, PlanarIKConstraint&, const ON_UUID&, const ON_Xform&);
  const struct {
    const char* label;
    bool chain, limb;  // the records the row keeps
    Edit edit;
    const wchar_t* printed;  // null: nothing
  } rows[] = {
      {"two joints", true, false,
       [](IKChainConstraint& c, PlanarIKConstraint&, const ON_UUID&, const ON_Xform&) {
         // The three lists shrink together, since two joints have one bone between them. The
         // record then agrees with itself and fails on its joint count alone.
         c.jointIds.resize(2), c.boneLocalPoses.resize(1), c.boneLengths.resize(1);
       },
       nullptr},
      {"bone lists short", true, false,
       [](IKChainConstraint& c, PlanarIKConstraint&, const ON_UUID&, const ON_Xform&) { c.boneLengths.pop_back(); },
       nullptr},
      {"deleted joint", true, true,
       [](IKChainConstraint& c, PlanarIKConstraint& l, const ON_UUID& g, const ON_Xform&) { c.jointIds[1] = g, l.midId = g; },
       nullptr},
      {"repeated joint", true, true,
       [](IKChainConstraint& c, PlanarIKConstraint& l, const ON_UUID&, const ON_Xform&) {
         c.jointIds[2] = c.jointIds[0], l.endId = l.rootId;
       },
       nullptr},
      {"target among the joints", true, true,
       [](IKChainConstraint& c, PlanarIKConstraint& l, const ON_UUID&, const ON_Xform&) {
         c.targetId = c.jointIds[1], l.targetId = l.midId;
       },
       nullptr},
      {"broken bone", true, false,
       [](IKChainConstraint& c, PlanarIKConstraint&, const ON_UUID&, const ON_Xform& b) { c.boneLocalPoses[1] = b; },
       L"[TMNConstraints] Evaluate failed: IKChainSolve got invalid poses.\n"},
      {"broken end", false, true,
       [](IKChainConstraint&, PlanarIKConstraint& l, const ON_UUID&, const ON_Xform& b) { l.endLocalPose = b; },
       L"[TMNConstraints] Evaluate failed: PlanarIK_End got invalid pose.\n"},
  };
  for (const auto& row : rows) {
    const auto before = Snapshot(joints);
    State().ikChains = {chain};
    State().planarIKs = {limb};
    // The edit takes the first record of both lists, so both must still be filled here; the one a
    // row doesn't want is cleared afterwards.
    row.edit(State().ikChains[0], State().planarIKs[0], gone, broken);
    if (!row.chain) State().ikChains.clear();
    if (!row.limb) State().planarIKs.clear();
    // The lists were changed directly and not through an Add call, so the cache Apply works from
    // is dropped by hand.
    InvalidateApplyCache(State());
    Apply(*doc, 0.0);
    for (const auto& [id, pose] : before) EXPECT_TRUE(XformNear(PoseOf(id), pose, kPoseTolerance)) << row.label;
    // The whole history is compared, so a row without a message fails on any printed text, and a
    // row with one must print it exactly once.
    EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), row.printed ? std::wstring(row.printed) : std::wstring()) << row.label;
  }
}

TEST_F(ConstraintIKTest, ZeroLengthBoneFromADocumentWritesNoNaN) {
  for (int mode : {0, 1}) {
    const std::vector<ON_UUID> joints = Joints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    const ON_UUID target = AddFramed(ON_3dPoint(3, 0, 0));
    // Clearing drops the constraints of the previous mode but not the objects, which is why the
    // joints made just before can still be bound.
    KinematicConstraints::ClearDocument(*doc);
    ON_wString error;
    ASSERT_TRUE(AddIKChain(*doc, mode, joints, target, ON_nil_uuid, error)) << error.Array();
    // The first bone collapsed to nothing, as a document may hold it.
    IKChainConstraint& r = State().ikChains[0];
    r.boneLocalPoses[0] = ON_Xform::IdentityTransformation;
    r.boneLengths[0] = 0.0;
    // With the first bone gone the other two reach 2. Mode 0 gets a target 1.58 from the root,
    // within reach; mode 1 gets (1.5, 1.5, 0), 2.12 away and just beyond it.
    MoveTo(target, ON_3dPoint(0.5 + mode, 1.5, 0));
    Apply(*doc, 0.0);
    for (const ON_UUID& id : joints) EXPECT_TRUE(IsUsablePose(PoseOf(id))) << mode;
    // The stored points are checked as well as the poses, because a NaN kept in the record would
    // outlast this pass.
    for (const ON_3dPoint& p : State().ikChains[0].lastJointPoints) EXPECT_TRUE(p.IsValid()) << mode;
  }
}
