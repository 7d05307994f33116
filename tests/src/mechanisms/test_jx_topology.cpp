// The pin graph's derived facts: slots, roles, the four-bar's order and
// the orientation from the ground outwards.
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
  EXPECT_EQ(PinSlotKey(ON_3dPoint(0.4 * t, 0, 0), t), PinSlotKey(ON_3dPoint(0.45 * t, 0, 0), t));
  EXPECT_NE(PinSlotKey(ON_3dPoint(0.4 * t, 0, 0), t), PinSlotKey(ON_3dPoint(0.6 * t, 0, 0), t));
  EXPECT_EQ(PinSlotKey(ON_3dPoint::UnsetPoint, t), 0u);
  EXPECT_EQ(PinSlotKey(ON_3dPoint(1, 2, 3), 0), 0u);
  // Far points still key (the grid index is clamped) and stay apart from near ones.
  EXPECT_NE(PinSlotKey(ON_3dPoint(1e300, 0, 0), 1e-7), 0u);
  EXPECT_NE(PinSlotKey(ON_3dPoint(1e300, 0, 0), 1e-7), PinSlotKey(ON_3dPoint(-1e300, 0, 0), 1e-7));
}

TEST(JXTopology, RolesCountTheEndsAtEachSlot) {
  JXConstraintState s;
  const ON_UUID hub = TestId(1);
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
  s.pins = {TestPin(TestId(11), b1, g), TestPin(TestId(12), b2, b1), TestPin(TestId(13), b3, b2)};
  s.pins[0].sideA.localPoint = ON_3dPoint(7, 0, 0);
  EXPECT_EQ(AutoOrientPins(s, ON_nil_uuid), 3);
  EXPECT_EQ(ON_UuidCompare(s.pins[0].bodyA, g), 0);
  EXPECT_EQ(s.pins[0].sideB.localPoint, ON_3dPoint(7, 0, 0));
  EXPECT_EQ(ON_UuidCompare(s.pins[2].bodyB, b3), 0);
  EXPECT_EQ(AutoOrientPins(s, ON_nil_uuid), 0);
  // Without ground a chain is turned away from its smallest id.
  s.fixed.clear();
  s.pins = {TestPin(TestId(11), b2, b1), TestPin(TestId(12), b3, b2)};
  EXPECT_EQ(AutoOrientPins(s, ON_nil_uuid), 2);
  EXPECT_EQ(ON_UuidCompare(s.pins[0].bodyA, b1), 0);
  ON_UUID found;
  s.fixed.push_back({TestId(50), true, b1, ON_Xform::IdentityTransformation});
  s.fixed.push_back({TestId(51), true, b3, ON_Xform::IdentityTransformation});
  EXPECT_TRUE(FindFixedReachableByPins(s, b1, found));
  EXPECT_EQ(ON_UuidCompare(found, b3), 0);
  s.pins[1].enabled = false;
  EXPECT_FALSE(FindFixedReachableByPins(s, b1, found));
}

TEST(JXTopology, GroundedFourBarTakesExactlyOneLoopOfFour) {
  const ON_UUID g = TestId(1), c = TestId(2), k = TestId(3), r = TestId(4);
  const auto fourBar = [&] {
    JXConstraintState s;
    s.fixed.push_back({TestId(50), true, g, ON_Xform::IdentityTransformation});
    s.pins = {TestPin(TestId(14), r, g), TestPin(TestId(11), g, c), TestPin(TestId(13), k, r),
              TestPin(TestId(12), c, k)};
    return s;
  };
  EXPECT_TRUE(IsGroundedFourBar(fourBar()));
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
  s.pins[0].orientationKnown = true;
  s.CanonicalizeFourBarPins();
  const unsigned char order[] = {11, 14, 12, 13};  // (g,c), (g,r), (c,k), (k,r)
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ON_UuidCompare(s.pins[i].id, TestId(order[i])), 0) << i;
  for (const JXPinConstraint& pin : s.pins) EXPECT_FALSE(pin.orientationKnown);
}

TEST(JXTrace, LevelsFromTheVariablesText) {
  const struct {
    const char* text;
    int level;
  } rows[] = {{nullptr, 0}, {"", 0},  {" ", 0},     {" verbose ", 2}, {"Summary", 1}, {"yes", 1},
              {"7", 2},     {"-1", 0}, {"1abc", 1}, {"abc", 0},       {"off", 0},     {"FULL", 2}};
  for (const auto& row : rows) EXPECT_EQ(JXTraceLevelOf(row.text), row.level) << (row.text ? row.text : "unset");
}

TEST(JXTrace, FormatUuidAndStageRecords) {
  EXPECT_STREQ(static_cast<const wchar_t*>(FormatUuid(ON_nil_uuid)), L"00000000-0000-0000-0000-000000000000");
  ON_UUID id = TestId(0xab);
  EXPECT_STREQ(static_cast<const wchar_t*>(FormatUuid(id)), L"ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB");
  JXStageTrace trace(true, false);
  trace.TraceStage(1, L"pin-tree", id, TestId(1), TestId(2), 0.5, nullptr);
  trace.TraceStage(2, L"pin-skip-hard", id, TestId(3), TestId(4), 0.1, nullptr);
  ASSERT_NE(trace.Find(id), nullptr);
  EXPECT_STREQ(static_cast<const wchar_t*>(trace.Find(id)->stage), L"pin-tree");
  trace.TraceStage(3, L"pin-Skip", id, TestId(3), TestId(4), 0.1, nullptr);
  EXPECT_EQ(trace.Find(id)->pass, 3);
  JXStageTrace off(false, true);
  off.TraceStage(1, L"pin-tree", id, TestId(1), TestId(2), 0.5, nullptr);
  EXPECT_EQ(off.Find(id), nullptr);
}
