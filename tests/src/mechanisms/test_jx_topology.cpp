// The pin graph's derived facts: slots, roles, the four-bar's order and
// the orientation from the ground outwards.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "jx_test_support.h"
#include "mechanisms/JXTrace.h"

using namespace vorlane::mechanisms;

TEST(JXTopology, TopologyToleranceIsATwentiethWithinItsBounds) {
  const struct {
    double model, slot;
  } rows[] = {{0, 1e-7}, {1e-9, 1e-7}, {0.001, 5e-5}, {0.01, 0.0005}, {0.1, 0.001}, {5, 0.001}};
  for (const auto& row : rows) EXPECT_NEAR(TopologyTolerance(row.model), row.slot, 1e-15) << row.model;
}

TEST(JXTopology, SlotKeysFollowTheGridNotTheDistance) {
  const double t = 1e-3;
  // Each coordinate goes to its nearest grid cell. 0.4 t and 0.45 t both land in cell 0, but 0.6 t
  // lands in cell 1, so two points only a fifth of a cell apart can still get different keys.
  EXPECT_EQ(PinSlotKey(ON_3dPoint(0.4 * t, 0, 0), t), PinSlotKey(ON_3dPoint(0.45 * t, 0, 0), t));
  EXPECT_NE(PinSlotKey(ON_3dPoint(0.4 * t, 0, 0), t), PinSlotKey(ON_3dPoint(0.6 * t, 0, 0), t));
  // Key 0 is reserved for "no slot": an unset point or a zero tolerance gives it, and the role
  // count leaves such ends out.
  EXPECT_EQ(PinSlotKey(ON_3dPoint::UnsetPoint, t), 0u);
  EXPECT_EQ(PinSlotKey(ON_3dPoint(1, 2, 3), 0), 0u);
  // Far points still key (the grid index is clamped) and stay apart from near ones.
  EXPECT_NE(PinSlotKey(ON_3dPoint(1e300, 0, 0), 1e-7), 0u);
  // Clamping keeps the sign, so the two far ends of an axis do not fall into one slot.
  EXPECT_NE(PinSlotKey(ON_3dPoint(1e300, 0, 0), 1e-7), PinSlotKey(ON_3dPoint(-1e300, 0, 0), 1e-7));
}

TEST(JXTopology, RolesCountTheEndsAtEachSlot) {
  JXConstraintState s;
  const ON_UUID hub = TestId(1);
  // Three pins put their A end at the same local point of the hub, which makes that slot Multi.
  // Each B end sits alone on its own body and stays Normal. The fourth pin is also on the hub, but
  // its A point is moved to x = 5 and so counts in a slot of its own.
  for (unsigned char i = 0; i < 3; ++i) s.pins.push_back(TestPin(TestId(10 + i), hub, TestId(2 + i)));
  s.pins.push_back(TestPin(TestId(20), hub, TestId(9)));
  s.pins.back().sideA.localPoint = ON_3dPoint(5, 0, 0);
  s.pins.push_back(TestPin(TestId(21), hub, hub));  // never usable
  s.RefreshTopology(0.001);
  EXPECT_FALSE(s.topologyDirty);
  EXPECT_EQ(s.pins[0].roleA, JXPinSideRole::Multi);
  EXPECT_EQ(s.pins[0].roleB, JXPinSideRole::Normal);
  EXPECT_EQ(s.pins[3].roleA, JXPinSideRole::Normal);
  EXPECT_EQ(s.pins[4].slotA, 0u);
  // A tolerance that gives another slot tolerance rebuilds; one that does not, not.
  s.pins[0].roleA = JXPinSideRole::Normal;
  // The wrong role planted above shows whether a rebuild ran. Going from 0.001 to 1 changes the
  // slot tolerance from 5e-5 to 0.001, so the role is recomputed. Going on to 0.1 gives 0.001
  // again, so the second planted role survives.
  s.RefreshTopology(1);
  EXPECT_EQ(s.pins[0].roleA, JXPinSideRole::Multi);
  s.pins[0].roleA = JXPinSideRole::Normal;
  s.RefreshTopology(0.1);
  EXPECT_EQ(s.pins[0].roleA, JXPinSideRole::Normal);
}

TEST(JXTopology, AutoOrientTurnsAChainAwayFromTheGround) {
  JXConstraintState s;
  const ON_UUID g = TestId(9), b1 = TestId(1), b2 = TestId(2), b3 = TestId(3);
  s.fixed.push_back({TestId(50), true, g, ON_Xform::IdentityTransformation});
  // Every pin starts out pointing towards the ground, so all three must be turned.
  s.pins = {TestPin(TestId(11), b1, g), TestPin(TestId(12), b2, b1), TestPin(TestId(13), b3, b2)};
  s.pins[0].sideA.localPoint = ON_3dPoint(7, 0, 0);
  EXPECT_EQ(AutoOrientPins(s, ON_nil_uuid), 3);
  EXPECT_EQ(ON_UuidCompare(s.pins[0].bodyA, g), 0);
  // Turning a pin swaps its whole sides: the local point belongs to a body's frame and has to
  // travel with that body.
  EXPECT_EQ(s.pins[0].sideB.localPoint, ON_3dPoint(7, 0, 0));
  EXPECT_EQ(ON_UuidCompare(s.pins[2].bodyB, b3), 0);
  // A second run finds nothing to turn, so the result is stable.
  EXPECT_EQ(AutoOrientPins(s, ON_nil_uuid), 0);
  // Without ground a chain is turned away from its smallest id.
  s.fixed.clear();
  s.pins = {TestPin(TestId(11), b2, b1), TestPin(TestId(12), b3, b2)};
  EXPECT_EQ(AutoOrientPins(s, ON_nil_uuid), 2);
  EXPECT_EQ(ON_UuidCompare(s.pins[0].bodyA, b1), 0);
  ON_UUID found;
  s.fixed.push_back({TestId(50), true, b1, ON_Xform::IdentityTransformation});
  s.fixed.push_back({TestId(51), true, b3, ON_Xform::IdentityTransformation});
  // The search starts at b1, which is itself fixed, and still reports b3: the start does not count
  // as its own answer.
  EXPECT_TRUE(FindFixedReachableByPins(s, b1, found));
  EXPECT_EQ(ON_UuidCompare(found, b3), 0);
  // The chain has a single path from b1 to b3, so disabling one pin cuts it.
  s.pins[1].enabled = false;
  EXPECT_FALSE(FindFixedReachableByPins(s, b1, found));
}

// A large graph (grounded bodies, many small floating parts, shared slots,
// repeated pairs, unusable pins) checked against plain map-based recounts:
// each usable pin runs from the body that precedes (ground first, then
// fewer hops, then smaller id), and each end's role counts the ends at its
// (body, slot). Pin order is shuffled, since neither result may depend on it.
TEST(JXTopology, ManyPinsOrientAndCountAsPlainRecountsDo) {
  // A fixed seed repeats the same graph on each run, so a failure can be reproduced.
  std::mt19937_64 random(29);
  const auto randomId = [&] {
    ON_UUID id;
    const std::uint64_t words[2] = {random(), random()};
    std::memcpy(&id, words, sizeof id);
    return id;
  };
  std::vector<ON_UUID> bodies(3000);
  for (ON_UUID& id : bodies) id = randomId();
  const auto pick = [&](size_t from, size_t to) { return bodies[from + random() % (to - from)]; };
  std::vector<JXPinConstraint> pins;
  for (int i = 0; i < 4000; ++i) pins.push_back(TestPin(randomId(), pick(0, 2000), pick(0, 2000)));
  // These pins stay among bodies 2000 to 2999 and the ones above among 0 to 1999. No pin joins the
  // two ranges, so nothing here is reached from the fixed bodies 0 and 5.
  for (int i = 0; i < 700; ++i) pins.push_back(TestPin(randomId(), pick(2000, 3000), pick(2000, 3000)));
  // Copies an existing pin's body pair under a new id, to get parallel pins. The local points are
  // drawn only afterwards, so the copies may use other slots.
  for (int i = 0; i < 200; ++i) pins.push_back(pins[random() % pins.size()]), pins.back().id = randomId();
  for (JXPinConstraint& pin : pins) {
    pin.sideA.localPoint = ON_3dPoint(double(random() % 3), 0, 0);
    pin.sideB.localPoint = ON_3dPoint(0, double(random() % 3), 0);
    if (random() % 50 == 0) pin.enabled = false;
  }
  pins[7].bodyB = ON_nil_uuid;
  pins[8].sideA.localPoint = ON_3dPoint::UnsetPoint;

  // The second round prefers a root in the floating range, which moves that body's part from the
  // floating ranking to the rooted one.
  for (const ON_UUID preferred : {ON_nil_uuid, bodies[2500]}) {
    JXConstraintState s;
    s.fixed.push_back({TestId(50), true, bodies[0], ON_Xform::IdentityTransformation});
    s.fixed.push_back({TestId(51), true, bodies[5], ON_Xform::IdentityTransformation});
    s.pins = pins;
    std::shuffle(s.pins.begin(), s.pins.end(), random);
    AutoOrientPins(s, preferred);
    EXPECT_EQ(AutoOrientPins(s, preferred), 0);
    // Marks the cached slots and roles stale, so the refresh computes them from the pins as they
    // now stand.
    s.MarkTopologyDirty();
    s.RefreshTopology(0.1);

    // Orientation: hops from the ground (and the preferred root), then each
    // floating part's hops from its smallest id.
    IdSet roots{bodies[0], bodies[5]};
    if (ON_UuidIsNotNil(preferred)) roots.insert(preferred);
    const JXHopMap grounded = PinHopDistances(s.pins, roots);
    std::set<ON_UUID> floating;  // field-wise id order
    for (const JXPinConstraint& pin : s.pins)
      if (pin.Usable())
        for (const ON_UUID& id : {pin.bodyA, pin.bodyB})
          if (!grounded.count(id)) floating.insert(id);
    std::vector<JXPinConstraint> floatingPins;
    // Testing bodyA is enough: if one end of a usable pin were reached from a root, the other end
    // would be too.
    for (const JXPinConstraint& pin : s.pins)
      if (pin.Usable() && floating.count(pin.bodyA)) floatingPins.push_back(pin);
    JXHopMap floatingHops;
    // Ids come in ascending order, so the first one without a hop count is the smallest of its
    // part. Its walk fills in the whole part, and the part's other ids are then skipped.
    for (const ON_UUID& id : floating)
      if (!floatingHops.count(id))
        for (const auto& [body, hops] : PinHopDistances(floatingPins, IdSet{id})) floatingHops[body] = hops;
    // Pairs compare by group first and hops second, so (0, 5) precedes (1, 0). Both ends of a
    // usable pin lie in one group, which leaves the hops, and on a tie the id, to decide.
    const auto rank = [&](const ON_UUID& id) {
      const auto g = grounded.find(id);
      return g != grounded.end() ? std::make_pair(0, g->second) : std::make_pair(1, floatingHops.at(id));
    };
    int checked = 0;
    for (const JXPinConstraint& pin : s.pins) {
      if (!pin.Usable()) continue;
      const auto a = rank(pin.bodyA), b = rank(pin.bodyB);
      EXPECT_TRUE(a < b || (a == b && ON_UuidCompare(pin.bodyA, pin.bodyB) < 0)) << static_cast<const wchar_t*>(FormatUuid(pin.id));
      ++checked;
    }
    // Keeps the loop from passing on too few pins: of the 4900 made, about one in fifty is
    // disabled.
    EXPECT_GT(checked, 4000);

    // Roles: ends counted per (body, slot).
    std::map<std::pair<ON_UUID, std::uint64_t>, int> ends;
    for (const JXPinConstraint& pin : s.pins) {
      if (pin.slotA) ++ends[{pin.bodyA, pin.slotA}];
      if (pin.slotB) ++ends[{pin.bodyB, pin.slotB}];
    }
    const auto role = [&](const ON_UUID& body, std::uint64_t slot) {
      if (!slot) return JXPinSideRole::Normal;
      const int n = ends.at({body, slot});
      return n <= 1 ? JXPinSideRole::Normal : n == 2 ? JXPinSideRole::Double : JXPinSideRole::Multi;
    };
    int shared = 0;
    for (const JXPinConstraint& pin : s.pins) {
      // The local points lie whole units apart, far more than this 0.001 grid, so different points
      // never share a slot.
      const double t = TopologyTolerance(0.1);
      EXPECT_EQ(pin.slotA, pin.Usable() ? PinSlotKey(pin.sideA.localPoint, t) : 0u);
      EXPECT_EQ(pin.slotB, pin.Usable() ? PinSlotKey(pin.sideB.localPoint, t) : 0u);
      EXPECT_EQ(pin.roleA, role(pin.bodyA, pin.slotA));
      EXPECT_EQ(pin.roleB, role(pin.bodyB, pin.slotB));
      shared += pin.roleA != JXPinSideRole::Normal;
    }
    // Makes sure the graph really has shared slots, since roles that were all Normal would test
    // little.
    EXPECT_GT(shared, 100);
  }
}

TEST(JXTopology, GroundedFourBarTakesExactlyOneLoopOfFour) {
  const ON_UUID g = TestId(1), c = TestId(2), k = TestId(3), r = TestId(4);
  const auto fourBar = [&] {
    JXConstraintState s;
    s.fixed.push_back({TestId(50), true, g, ON_Xform::IdentityTransformation});
    // The pins are listed out of loop order and pin 14 runs towards the ground, so recognition
    // cannot lean on list order or on which body is A.
    s.pins = {TestPin(TestId(14), r, g), TestPin(TestId(11), g, c), TestPin(TestId(13), k, r),
              TestPin(TestId(12), c, k)};
    return s;
  };
  EXPECT_TRUE(IsGroundedFourBar(fourBar()));
  // Each row makes one change to a fresh four-bar. The changes are plain function pointers, so
  // their lambdas capture nothing and name the bodies by TestId again. A pin with a nil body
  // spoils the loop while enabled and is ignored once disabled.
  struct Row {
    const char* what;
    void (*change)(JXConstraintState&);
    bool grounded;
  } rows[] = {
      {"nil body", [](JXConstraintState& s) { s.pins[0].bodyA = ON_nil_uuid; }, false},
      {"nil body disabled", [](JXConstraintState& s) { s.pins.push_back(TestPin(TestId(30), ON_nil_uuid, TestId(1))), s.pins.back().enabled = false; }, true},
      {"fifth pin", [](JXConstraintState& s) { s.pins.push_back(TestPin(TestId(30), TestId(1), TestId(3))); }, false},
      {"a slider", [](JXConstraintState& s) { s.sliders.emplace_back(); }, false},
  };
  for (const Row& row : rows) {
    JXConstraintState s = fourBar();
    row.change(s);
    EXPECT_EQ(IsGroundedFourBar(s), row.grounded) << row.what;
  }
  JXConstraintState s = fourBar();
  // Set on one pin beforehand, so the last loop shows that reordering clears the flag.
  s.pins[0].orientationKnown = true;
  s.CanonicalizeFourBarPins();
  const unsigned char order[] = {11, 14, 12, 13};  // (g,c), (g,r), (c,k), (k,r)
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ON_UuidCompare(s.pins[i].id, TestId(order[i])), 0) << i;
  for (const JXPinConstraint& pin : s.pins) EXPECT_FALSE(pin.orientationKnown);
}

TEST(JXTrace, LevelsFromTheVariablesText) {
  // Words are matched without regard to case or surrounding blanks. Numbers are read from the
  // leading digits and clamped to 0 to 2, so "7" gives 2, "-1" gives 0 and "1abc" gives 1.
  const struct {
    const char* text;
    int level;
  } rows[] = {{nullptr, 0}, {"", 0},  {" ", 0},     {" verbose ", 2}, {"Summary", 1}, {"yes", 1},
              {"7", 2},     {"-1", 0}, {"1abc", 1}, {"abc", 0},       {"off", 0},     {"FULL", 2}};
  for (const auto& row : rows) EXPECT_EQ(DiagTraceLevelOf(row.text), row.level) << (row.text ? row.text : "unset");
}

TEST(JXTrace, FormatUuidAndStageRecords) {
  EXPECT_STREQ(static_cast<const wchar_t*>(FormatUuid(ON_nil_uuid)), L"00000000-0000-0000-0000-000000000000");
  ON_UUID id = TestId(0xab);
  EXPECT_STREQ(static_cast<const wchar_t*>(FormatUuid(id)), L"ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB");
  JXStageTrace trace(true, false);
  trace.TraceStage(1, L"pin-tree", id, TestId(1), TestId(2), 0.5, nullptr);
  // A skip stage does not replace the stage already recorded for the pin, so pin-tree is still
  // found below.
  trace.TraceStage(2, L"pin-skip-hard", id, TestId(3), TestId(4), 0.1, nullptr);
  ASSERT_NE(trace.Find(id), nullptr);
  EXPECT_STREQ(static_cast<const wchar_t*>(trace.Find(id)->stage), L"pin-tree");
  // The skip match is case-sensitive: with a capital S this counts as an ordinary stage and
  // replaces the record, moving its pass to 3.
  trace.TraceStage(3, L"pin-Skip", id, TestId(3), TestId(4), 0.1, nullptr);
  EXPECT_EQ(trace.Find(id)->pass, 3);
  // With the first flag off nothing is recorded, whatever the second one says.
  JXStageTrace off(false, true);
  off.TraceStage(1, L"pin-tree", id, TestId(1), TestId(2), 0.5, nullptr);
  EXPECT_EQ(off.Find(id), nullptr);
}
