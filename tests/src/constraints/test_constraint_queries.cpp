// Listing, removal, enabling, parameters and the role questions.
#include "constraint_test_support.h"
#include "constraints/ConstraintQueries.h"

namespace {

using namespace KinematicConstraints;

// Every test starts from a document already filled by EveryKindState(), so the small numbers
// passed to TestId below refer to the records and objects of that state.
class ConstraintQueryTest : public ConstraintTest {
 protected:
  void SetUp() override {
    ConstraintTest::SetUp();
    GetOrCreateState(*doc) = EveryKindState();
  }
  // Looks the state up anew on each call and dereferences it unchecked, which holds because SetUp
  // has created the entry. A test that erases the document's state must not call this afterwards.
  KinematicConstraintState& State() { return *FindState(*doc); }
};

}  // namespace

TEST_F(ConstraintQueryTest, ListSortsByTypeThenIdWithEachKindsObjects) {
  // Three stale entries go in so that the empty result shows the output list is cleared, not
  // appended to.
  std::vector<KinematicConstraintInfo> list(3);
  ListConstraints(CRhinoDoc(), list);
  EXPECT_TRUE(list.empty());

  // Appended behind the Follow with id 1 but with a lower id, so it comes out first only if
  // records are sorted by id within a type.
  State().follows.push_back({TestId(0), true, TestId(60), TestId(61)});
  ListConstraints(*doc, list);
  // Type outranks id: Distance 27, PlanarIK 42 and IKChain 48 come before Screw 20. Only the
  // follower column turns 0 into the nil id; the 0 in the first row's id column goes through
  // TestId.
  const struct {
    KinematicConstraintType type;
    unsigned char id, driver, follower;  // 0: nil
  } expected[] = {
      {KinematicConstraintType::Follow, 0, 60, 61},    {KinematicConstraintType::Follow, 1, 2, 3},
      {KinematicConstraintType::Attach, 4, 5, 6},      {KinematicConstraintType::Look, 7, 8, 9},
      {KinematicConstraintType::Piston, 11, 12, 13},   {KinematicConstraintType::Hinge, 14, 15, 16},
      {KinematicConstraintType::Slider, 17, 18, 19},   {KinematicConstraintType::Distance, 27, 28, 29},
      {KinematicConstraintType::PlanarIK, 42, 43, 45}, {KinematicConstraintType::IKChain, 48, 49, 51},
      {KinematicConstraintType::Screw, 20, 21, 22},    {KinematicConstraintType::Link2Pin, 23, 24, 25},
      {KinematicConstraintType::Rivet, 32, 33, 34},    {KinematicConstraintType::Fixed, 30, 31, 0},
      {KinematicConstraintType::Rail, 35, 36, 37},     {KinematicConstraintType::PinJoint, 38, 39, 40},
  };
  // Has to stop the test on a mismatch, because the loop below indexes expected by the list's
  // size.
  ASSERT_EQ(list.size(), 16u) << "every record of EveryKindState() and the added Follow has its entry above, in list order";
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].type, expected[i].type);
    EXPECT_TRUE(IdsEqual(list[i].id, TestId(expected[i].id)));
    EXPECT_TRUE(IdsEqual(list[i].driverId, TestId(expected[i].driver)));
    EXPECT_TRUE(IdsEqual(list[i].followerId, expected[i].follower ? TestId(expected[i].follower) : ON_nil_uuid));
  }
  EXPECT_FALSE(list[1].enabled);
}

TEST_F(ConstraintQueryTest, RolesOfEachKind) {
  // Look 7: target 8, follower 9, up object 10 with lockUp; Rivet 32: anchor 33, follower 34.
  const struct {
    unsigned char id;
    // The four answers differ on purpose: Rivet anchor 33 is occupied but no follower, and
    // PinJoint body A 39 is a follower but not placed. Fixed object 31, listed as a driver with no
    // follower, still counts as all four.
    bool occupied, follower, involved, placed;
  } rows[] = {
      {8, false, false, true, false},  {9, true, true, true, true},    {10, false, false, true, false},  // Look
      {2, false, false, false, false}, {3, false, false, false, false},                                  // disabled Follow
      {24, true, true, true, true},    {25, false, false, true, false}, {26, false, false, true, false},  // Link2Pin
      {33, true, false, true, false},  {34, true, true, true, true},     // Rivet anchor, follower
      {36, true, false, true, false},  {41, true, true, true, false},    // Rail anchor, PinJoint marker
      {39, true, true, true, false},   {40, true, true, true, true},     // PinJoint body A, body B
      {46, false, false, true, false}, {44, true, true, true, true},     // PlanarIK target, mid
      {50, true, true, true, true},    {52, false, false, true, false},  // IKChain joint, target
      {31, true, true, true, true},    {99, false, false, false, false},
  };
  std::vector<ON_UUID> followers, involved;
  CollectFollowerIds(*doc, followers);
  CollectInvolvedIds(*doc, involved);
  // Binary search works only on ids ordered by ON_UuidFieldLess, so a collector that returned
  // another order could fail these rows even with the right ids.
  const auto holds = [](const std::vector<ON_UUID>& ids, const ON_UUID& id) {
    return std::binary_search(ids.begin(), ids.end(), id, ON_UuidFieldLess());
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.id));
    EXPECT_EQ(IsObjectOccupied(*doc, TestId(row.id)), row.occupied);
    EXPECT_EQ(IsObjectPlaced(*doc, TestId(row.id)), row.placed);
    EXPECT_EQ(holds(followers, TestId(row.id)), row.follower);
    EXPECT_EQ(holds(involved, TestId(row.id)), row.involved);
  }
  EXPECT_TRUE(std::is_sorted(involved.begin(), involved.end(), ON_UuidFieldLess()));
  // Comparing neighbours finds every duplicate only because the list is sorted, which the line
  // above checks.
  EXPECT_EQ(std::adjacent_find(involved.begin(), involved.end(), IdsEqual), involved.end());
  EXPECT_TRUE(IsObjectFixed(*doc, TestId(31)));
  EXPECT_FALSE(IsObjectFixed(*doc, TestId(24)));
  EXPECT_FALSE(IsObjectOccupied(*doc, ON_nil_uuid));
  EXPECT_FALSE(IsObjectPlaced(*doc, ON_nil_uuid));
}

TEST_F(ConstraintQueryTest, RemovingByObjectsCountsEachRecordOnce) {
  // Starts at -1 so that the 0 below proves the count is written even when nothing is removed.
  int removed = -1;
  EXPECT_FALSE(RemoveConstraintsOfObjects(*doc, {ON_nil_uuid}, removed));
  EXPECT_EQ(removed, 0);
  State().lastAppliedTime = 1.0;
  // The Look's up object names it only because lockUp is set; the disabled
  // Follow is removed too; the PlanarIK's two matching ids count once.
  EXPECT_TRUE(RemoveConstraintsOfObjects(*doc, {TestId(10), TestId(2), TestId(43), TestId(46)}, removed));
  // Four ids hit three records: 10 the Look, 2 the Follow, 43 and 46 the same PlanarIK.
  EXPECT_EQ(removed, 3);
  EXPECT_TRUE(State().looks.empty() && State().follows.empty() && State().planarIKs.empty());
  EXPECT_TRUE(std::isnan(State().lastAppliedTime));
  // The Look was removed above, so it is put back, this time with lockUp off, and object 10 no
  // longer leads to it.
  State().looks = EveryKindState().looks;
  State().looks[0].lockUp = false;
  EXPECT_FALSE(RemoveConstraintsOfObjects(*doc, {TestId(10)}, removed));
  EXPECT_EQ(State().looks.size(), 1u);
}

TEST_F(ConstraintQueryTest, RemovingAndEnablingById) {
  State().lastAppliedTime = 1.0;
  EXPECT_FALSE(RemoveConstraint(*doc, TestId(99)));
  EXPECT_TRUE(SetConstraintEnabled(*doc, TestId(4), true));  // unchanged
  EXPECT_EQ(State().lastAppliedTime, 1.0);
  // Must run before the Follow is enabled, which marks the document modified. Setting a value
  // already held returns true, since the record was found, but keeps the applied time and the
  // modified flag.
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(SetConstraintEnabled(*doc, TestId(1), true));
  EXPECT_TRUE(State().follows[0].enabled);
  EXPECT_TRUE(std::isnan(State().lastAppliedTime));
  EXPECT_TRUE(doc->IsModified());
  State().hinges.push_back(State().hinges[0]);  // the same id twice: both go
  EXPECT_TRUE(RemoveConstraint(*doc, TestId(14)));
  EXPECT_TRUE(State().hinges.empty());
  EXPECT_FALSE(SetConstraintEnabled(*doc, ON_nil_uuid, true));
}

TEST_F(ConstraintQueryTest, ParameterSettersAndGetters) {
  // The starting values differ from the defaults, so the checks after the failed call on Hinge 14
  // show that the getter resets its outputs.
  bool enabled = false, invert = true;
  double pitch = 0, offset = 9;
  ON_UUID driver = TestId(1), follower = TestId(1);
  EXPECT_FALSE(GetScrewParams(*doc, TestId(14), enabled, invert, pitch, offset, driver, follower));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(invert);
  EXPECT_EQ(pitch, 1.0);
  EXPECT_EQ(offset, 0.0);
  EXPECT_TRUE(IdsEqual(driver, ON_nil_uuid));
  EXPECT_FALSE(SetHingeParams(*doc, TestId(17), true, 1.0));  // a Slider's id

  // The rows run in order on one Screw. Pitch and offset are judged separately: the third row's
  // tiny pitch is not taken, yet its offset 3.0 is. The second row's infinite offset leaves the
  // 1.0 stored by the first, and a negative pitch is accepted.
  const struct {
    double pitch, offset;
    double storedPitch, storedOffset;
  } rows[] = {
      {0.0, 1.0, 2.0, 1.0},
      {std::nan(""), INFINITY, 2.0, 1.0},
      {2.3283064365386963e-10, 3.0, 2.0, 3.0},
      {-0.5, 4.0, -0.5, 4.0},
  };
  for (const auto& row : rows) {
    // Set again each round because the previous setter left NaN; even the row whose two values are
    // both refused must reset it.
    State().lastAppliedTime = 1.0;
    EXPECT_TRUE(SetScrewParams(*doc, TestId(20), false, row.pitch, row.offset));
    EXPECT_TRUE(std::isnan(State().lastAppliedTime));
    EXPECT_TRUE(GetScrewParams(*doc, TestId(20), enabled, invert, pitch, offset, driver, follower));
    EXPECT_FALSE(invert);
    EXPECT_EQ(pitch, row.storedPitch);
    EXPECT_EQ(offset, row.storedOffset);
    EXPECT_TRUE(IdsEqual(driver, TestId(21)));
  }
  double distance = -1;
  EXPECT_FALSE(GetDistanceParams(*doc, TestId(1), enabled, distance, driver, follower));
  EXPECT_EQ(distance, 0.0);
  EXPECT_TRUE(GetDistanceParams(*doc, TestId(27), enabled, distance, driver, follower));
  EXPECT_EQ(distance, 6.0);
  // The setter's false lands in the enabled flag and 0.5 in the value read back through offset, a
  // variable reused here for the Hinge.
  EXPECT_TRUE(SetHingeParams(*doc, TestId(14), false, 0.5));
  EXPECT_TRUE(GetHingeParams(*doc, TestId(14), enabled, invert, offset, driver, follower));
  EXPECT_EQ(offset, 0.5);
  ON_UUID marker;
  EXPECT_TRUE(GetPinJointParams(*doc, TestId(38), enabled, driver, follower, marker));
  EXPECT_TRUE(IdsEqual(marker, TestId(41)));
}
