// Records, the per-document state and its apply cache.
#include "constraint_test_support.h"

TEST_F(ConstraintTest, DefaultRecordsHoldTheirDefaults) {
  EXPECT_EQ(HingeConstraint().minAngle, -3.141592653589793);
  EXPECT_EQ(HingeConstraint().maxAngle, 3.141592653589793);
  // The open range is finite, so clamping to it needs no special case for infinities.
  EXPECT_EQ(SliderConstraint().minOffset, -1e300);
  EXPECT_EQ(SliderConstraint().maxOffset, 1e300);
  EXPECT_EQ(ScrewConstraint().pitch, 1.0);
  EXPECT_EQ(PistonConstraint().rodLength, 10.0);
  EXPECT_EQ(PlanarIKConstraint().bendSign, 1);
  EXPECT_TRUE(LookConstraint().upCaptured);
  // An unset hint is an invalid vector and not a zero one, so IsValid tells whether a look has it.
  EXPECT_FALSE(LookConstraint().upHint.IsValid());
  EXPECT_FALSE(LookConstraint().aimPoint.IsValid());
  EXPECT_TRUE(FollowConstraint().enabled);
  EXPECT_TRUE(IdsEqual(FollowConstraint().id, ON_nil_uuid));
}

// The queries run first, on a document no edit has touched, and HasDocumentState comes after them
// because it shows that none of them made a state on the way.
TEST_F(ConstraintTest, StateIsMadeOnlyByEditsAndIsPerDocument) {
  EXPECT_EQ(KinematicConstraints::FindState(*doc), nullptr);
  EXPECT_FALSE(KinematicConstraints::HasAnyConstraint(*doc));
  EXPECT_FALSE(KinematicConstraints::IsApplySuspended(*doc));
  EXPECT_FALSE(KinematicConstraints::HasDocumentState(*doc));

  KinematicConstraintState& state = KinematicConstraints::GetOrCreateState(*doc);
  EXPECT_TRUE(std::isnan(state.lastAppliedTime));
  EXPECT_FALSE(state.applySuspended);
  // A second call returns the same object, so a reference held across calls goes on naming the
  // document's state.
  EXPECT_EQ(&KinematicConstraints::GetOrCreateState(*doc), &state);
  // An empty state does not count as having constraints; one record in a single list is enough.
  state.fixeds.push_back({});
  EXPECT_TRUE(KinematicConstraints::HasAnyConstraint(*doc));

  CRhinoDoc other;
  EXPECT_FALSE(KinematicConstraints::HasAnyConstraint(other));
  KinematicConstraints::GetOrCreateState(other).fixeds.push_back({});
  // Both documents hold a record at this point, so clearing one shows that the other's is
  // untouched.
  KinematicConstraints::ClearDocument(other);
  EXPECT_TRUE(KinematicConstraints::HasAnyConstraint(*doc));
}

// The first pass after a suspension compares what it reads with the last
// pass that ran: a suspension that held off no change moves no follower.
TEST_F(ConstraintTest, SuspendingKeepsTheApplyCache) {
  KinematicConstraintState& state = KinematicConstraints::GetOrCreateState(*doc);
  // The time and both caches are filled by hand, so a suspension that cleared any of them would
  // show below.
  state.lastAppliedTime = 1.0;
  state.poseCache[TestId(1)] = TestXform(0);
  state.appliedTransformCache[TestId(2)] = TestXform(1);
  KinematicConstraints::SetApplySuspended(*doc, true);
  EXPECT_TRUE(state.applySuspended);
  KinematicConstraints::SetApplySuspended(*doc, false);
  EXPECT_FALSE(state.applySuspended);
  EXPECT_EQ(state.lastAppliedTime, 1.0);
  EXPECT_EQ(state.poseCache.size(), 1u);
  EXPECT_EQ(state.appliedTransformCache.size(), 1u);
}

TEST_F(ConstraintTest, RemovingAFollowersRecordsKeepsTheOthersInOrder) {
  std::vector<FollowConstraint> follows;
  // Odd numbers get follower 9 and even ones their own number, so records 1, 3 and 5 match and 2
  // and 4 remain. Removing from the start, the middle and the end tests that the order holds.
  for (unsigned char i = 1; i <= 5; ++i) follows.push_back({TestId(i), true, TestId(0), TestId(i % 2 ? 9 : i)});
  EXPECT_TRUE(RemoveRecordsOfFollower(follows, &FollowConstraint::followerId, TestId(9)));
  ASSERT_EQ(follows.size(), 2u);
  EXPECT_TRUE(IdsEqual(follows[0].id, TestId(2)));
  EXPECT_TRUE(IdsEqual(follows[1].id, TestId(4)));
  // The result says whether anything was removed, so a repeated call gives false.
  EXPECT_FALSE(RemoveRecordsOfFollower(follows, &FollowConstraint::followerId, TestId(9)));

  // A chain is keyed by its last joint; one without joints never matches.
  std::vector<IKChainConstraint> chains(2);
  // The other chain keeps its empty joint list. It must not match even the nil id, which an empty
  // chain could easily be taken to have as its tip.
  chains[1].jointIds = {TestId(3), TestId(4)};
  EXPECT_FALSE(RemoveRecordsOfFollower(chains, IKChainTipId, ON_nil_uuid));
  // This id is the chain's first joint, and only the last one is its key.
  EXPECT_FALSE(RemoveRecordsOfFollower(chains, IKChainTipId, TestId(3)));
  EXPECT_EQ(chains.size(), 2u);
  EXPECT_TRUE(RemoveRecordsOfFollower(chains, IKChainTipId, TestId(4)));
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_TRUE(chains[0].jointIds.empty());
}

TEST_F(ConstraintTest, NewConstraintIdsAreFreshAndNeverNil) {
  ON_UUID a, b;
  ASSERT_TRUE(NewConstraintId(a));
  ASSERT_TRUE(NewConstraintId(b));
  EXPECT_FALSE(IdsEqual(a, ON_nil_uuid));
  EXPECT_FALSE(IdsEqual(a, b));
}

// The kind table's rows run in the lists' stored order, which is not the
// order of the type numbers; every walk over the lists follows the rows.
TEST_F(ConstraintTest, KindTableWalksTheListsInStoredOrderWithTheirNumbersAndNames) {
  using T = KinematicConstraintType;
  KinematicConstraintState state;
  const struct {
    // The lists differ in element type, so their addresses are compared as untyped pointers. That
    // proves the walk hands out the state's own lists and not copies.
    const void* list;
    T type;
    const wchar_t* name;
  } rows[] = {
      {&state.follows, T::Follow, L"Follow"},       {&state.attaches, T::Attach, L"Attach"},
      {&state.looks, T::Look, L"Look"},             {&state.pistons, T::Piston, L"Piston"},
      {&state.hinges, T::Hinge, L"Hinge"},          {&state.sliders, T::Slider, L"Slider"},
      {&state.screws, T::Screw, L"Screw"},          {&state.link2Pins, T::Link2Pin, L"Link2Pin"},
      {&state.distances, T::Distance, L"Distance"}, {&state.fixeds, T::Fixed, L"Fixed"},
      {&state.rivets, T::Rivet, L"Rivet"},          {&state.rails, T::Rail, L"Rail"},
      {&state.pinJoints, T::PinJoint, L"PinJoint"}, {&state.planarIKs, T::PlanarIK, L"PlanarIK"},
      {&state.ikChains, T::IKChain, L"IKChain"},
  };
  size_t walked = 0;
  state.ForEachList([&](auto& list) {
    using Record = typename std::decay_t<decltype(list)>::value_type;
    // Guards the table below against a kind with no row: the failure is reported and the count
    // goes on, so the comparison after the walk fails as well instead of reading past the end.
    if (walked >= std::size(rows)) {
      ADD_FAILURE() << "kind " << KinematicConstraints::ConstraintKindName(Record::kType) << " (row " << walked
                    << ") has no entry in this test: add its list, number and name in stored order";
      ++walked;
      return;
    }
    EXPECT_EQ(static_cast<const void*>(&list), rows[walked].list) << "row " << walked;
    EXPECT_EQ(Record::kType, rows[walked].type) << "row " << walked;
    ++walked;
  });
  // Catches the opposite case, a row here for which the walk has no list.
  EXPECT_EQ(walked, std::size(rows));
  for (const auto& row : rows) EXPECT_STREQ(KinematicConstraints::ConstraintKindName(row.type), row.name);
  // The count lies one past the last type number, so it has no name, and the lookup answers null.
  EXPECT_EQ(KinematicConstraints::ConstraintKindName(static_cast<T>(kKinematicConstraintTypeCount)), nullptr);
}

// The part's round trips and the queries' tests read EveryKindState(): a
// kind without a record there would pass them untested.
TEST_F(ConstraintTest, EveryKindStateHoldsARecordOfEveryKind) {
  const KinematicConstraintState every = EveryKindState();
  // The walk runs over the kinds themselves, so a newly added kind is checked here without a
  // change to this test.
  KinematicConstraints::ConstraintKinds::ForEach([&](auto kind) {
    using Kind = decltype(kind);
    EXPECT_FALSE(Kind::List(every).empty())
        << "kind " << Kind::kName << " has no record in EveryKindState() (constraint_test_support.h): add one with "
        << "every stored field away from its default";
  });
}
