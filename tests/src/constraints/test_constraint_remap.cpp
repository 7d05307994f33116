// Replacing an object's id in the records, and the cleaning that follows.
#include "constraint_test_support.h"
#include "constraints/ConstraintQueries.h"

using namespace KinematicConstraints;

// Once b replaces a, the two follows share follower b and only the first stays. Rivets are
// compared by their ordered pair, so (c, b) is no duplicate of (b, c).
TEST_F(ConstraintTest, RemapSubstitutesAndKeepsTheFirstRecordPerKey) {
  const ON_UUID a = TestId(0xA1), b = TestId(0xB1), c = TestId(0xC1);
  KinematicConstraintState& s = GetOrCreateState(*doc);
  s.follows = {{TestId(1), true, c, a}, {TestId(2), true, c, b}};
  s.rivets = {{TestId(3), true, a, b}, {TestId(4), true, b, c}, {TestId(5), true, c, b}, {TestId(6), true, b, c}};
  // Both of these end up naming b, and both stay.
  s.fixeds = {{TestId(7), true, a}, {TestId(8), true, b}};
  LookConstraint look;
  look.id = TestId(9), look.targetId = c, look.followerId = TestId(0x99), look.upObjectId = a;
  s.looks = {look};
  // A chain without joints goes in the cleaning, although the replaced id is not in it.
  IKChainConstraint emptyChain;
  s.ikChains = {emptyChain};
  s.lastAppliedTime = 1.0;

  // A nil replacement and an id replaced by itself do nothing: the finite time set above survives
  // them.
  RemapObjectId(*doc, a, ON_nil_uuid);
  RemapObjectId(*doc, a, a);
  EXPECT_EQ(s.lastAppliedTime, 1.0);
  RemapObjectId(*doc, a, b);
  ASSERT_EQ(s.follows.size(), 1u);
  EXPECT_TRUE(IdsEqual(s.follows[0].id, TestId(1)));
  EXPECT_TRUE(IdsEqual(s.follows[0].followerId, b));
  // (a, b) became (b, b) and went; the later (b, c) duplicate went too; (c, b) stays.
  ASSERT_EQ(s.rivets.size(), 2u);
  EXPECT_TRUE(IdsEqual(s.rivets[0].id, TestId(4)));
  EXPECT_TRUE(IdsEqual(s.rivets[1].id, TestId(5)));
  ASSERT_EQ(s.fixeds.size(), 2u);
  EXPECT_TRUE(IdsEqual(s.fixeds[0].objectId, b));
  EXPECT_TRUE(IdsEqual(s.looks[0].upObjectId, b));
  EXPECT_TRUE(IdsEqual(s.looks[0].targetId, c));
  EXPECT_TRUE(s.ikChains.empty());
  EXPECT_TRUE(std::isnan(s.lastAppliedTime));
  EXPECT_TRUE(doc->IsModified());

  CRhinoDoc other;
  // A document without a state must not be given one by a remap that has nothing to change.
  RemapObjectId(other, a, b);
  EXPECT_FALSE(HasDocumentState(other));
}
