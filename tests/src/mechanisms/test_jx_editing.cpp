// The editing operations: records made from the bodies' and markers'
// frames, one record per object, pair or body, refusals that change
// nothing, and the queries over the result.
#include <functional>

#include "jx_test_support.h"

// A pin keeps its marker as a point and an axis in each body's own frame, so later poses can be
// compared with the place where it was made. For b the marker lies (-2, 0, 0) from the origin;
// along b's axes, world Y and -X, that reads (0, 2, 0), and the marker's Z, world Y, becomes b's
// local X.
TEST_F(JXTest, AddPinStoresTheMarkerInEachBodysFrame) {
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0));
  const ON_UUID b = AddFramed(ON_3dPoint(4, 0, 0), kY, -kX);  // turned a quarter about Z
  const ON_UUID m = AddFramed(ON_3dPoint(2, 0, 0), kZ, kX);   // marker Z along world Y
  doc->SetModifiedFlag(false);
  Pin(a, b, m);
  EXPECT_TRUE(doc->IsModified());
  const JXPinConstraint& pin = State().pins.at(0);
  EXPECT_TRUE(ON_UuidIsNotNil(pin.id));
  // The sides are matched by body id, since the stored order need not be the order of the call.
  const JXPinSide& onA = ON_UuidCompare(pin.bodyA, a) == 0 ? pin.sideA : pin.sideB;
  const JXPinSide& onB = ON_UuidCompare(pin.bodyA, a) == 0 ? pin.sideB : pin.sideA;
  EXPECT_NEAR(onA.localPoint.DistanceTo(ON_3dPoint(2, 0, 0)), 0, 1e-12);
  EXPECT_NEAR((onA.localAxis - kY).Length(), 0, 1e-12);
  EXPECT_NEAR(onB.localPoint.DistanceTo(ON_3dPoint(0, 2, 0)), 0, 1e-12);
  EXPECT_NEAR((onB.localAxis - kX).Length(), 0, 1e-12);
  EXPECT_TRUE(onA.referencePoint.IsValid());
  EXPECT_FALSE(pin.orientationKnown);
  std::vector<JXConstraintDiagnostic> rows;
  JXConstraints::GetDiagnostics(*doc, rows);
  ASSERT_EQ(rows.size(), 1u);
  // Both local points map back to (2, 0, 0) while no body has moved, so a fresh pin reads as
  // closed.
  EXPECT_NEAR(rows[0].positionError, 0, 1e-12);
  EXPECT_NEAR(rows[0].angleError, 0, 1e-12);
}

TEST_F(JXTest, RefusedEditsChangeNothing) {
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(3, 0, 0));
  const ON_UUID m = AddFramed(ON_3dPoint(1, 0, 0));
  const ON_UUID gone = AddFramed(ON_3dPoint(5, 5, 0));
  // A deleted object keeps a non-nil id that differs from the others, so it passes the id checks
  // and is refused for its missing pose.
  doc->DeleteObject(CRhinoObjRef(gone));
  struct Row {
    const char* what;
    std::function<bool(ON_wString&)> edit;
    const wchar_t* error;
  };
  const Row rows[] = {
      {"nil pin body", [&](ON_wString& e) { return JXConstraints::AddPin(*doc, ON_nil_uuid, b, m, e); },
       L"Invalid object id."},
      {"marker is a body", [&](ON_wString& e) { return JXConstraints::AddPin(*doc, a, b, a, e); },
       L"Pin requires three different objects."},
      {"deleted marker", [&](ON_wString& e) { return JXConstraints::AddPin(*doc, a, b, gone, e); },
       L"Body/marker has no valid XYZ pose."},
      {"nil fixed", [&](ON_wString& e) { return JXConstraints::AddFixed(*doc, ON_nil_uuid, e); },
       L"Invalid object id."},
      {"deleted fixed", [&](ON_wString& e) { return JXConstraints::AddFixed(*doc, gone, e); },
       L"Object has no valid XYZ pose."},
      {"slider on itself", [&](ON_wString& e) { return JXConstraints::AddSlider(*doc, a, a, true, e); },
       L"Slider body and rail marker must be different objects."},
      {"deleted rail", [&](ON_wString& e) { return JXConstraints::AddSlider(*doc, a, gone, true, e); },
       L"Body/rail has no valid XYZ pose."},
  };
  for (const Row& row : rows) {
    doc->SetModifiedFlag(false);
    // Seeded with other text, so that a refusal which leaves the error unwritten fails the
    // comparison.
    ON_wString error = L"stale";
    EXPECT_FALSE(row.edit(error)) << row.what;
    EXPECT_STREQ(static_cast<const wchar_t*>(error), row.error) << row.what;
    EXPECT_FALSE(JXConstraints::HasAnyConstraint(*doc)) << row.what;
    EXPECT_FALSE(doc->IsModified()) << row.what;
  }
}

// Repeated adds must not stack up records: a fix is keyed by its object, a pin by its two bodies
// in either order, and a slider by its body alone, whatever rail it had.
TEST_F(JXTest, AddingAgainUpdatesTheRecord) {
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(3, 0, 0));
  const ON_UUID m1 = AddFramed(ON_3dPoint(1, 0, 0)), m2 = AddFramed(ON_3dPoint(2, 0, 0));
  Fix(a);
  Fix(a);
  ASSERT_EQ(State().fixed.size(), 1u);
  Pin(a, b, m1);
  const ON_UUID pinId = State().pins[0].id;
  ON_wString error;
  // Success can fill the error string too: here it says that an existing pin was updated, so
  // callers must go by the return value.
  ASSERT_TRUE(JXConstraints::AddPin(*doc, b, a, m2, error));
  EXPECT_STREQ(static_cast<const wchar_t*>(error), L"updated-pair");
  ASSERT_EQ(State().pins.size(), 1u);
  const JXPinConstraint& pin = State().pins[0];
  EXPECT_EQ(ON_UuidCompare(pin.id, pinId), 0);
  EXPECT_EQ(ON_UuidCompare(pin.marker, m2), 0);
  // The grounded side stays first and keeps its own geometry.
  EXPECT_EQ(ON_UuidCompare(pin.bodyA, a), 0);
  // Seen from a at 0 the marker at x = 2 is +2, and from b at 3 it is -1; taking the sides in the
  // order of the call, b then a, would swap these two.
  EXPECT_NEAR(pin.sideA.localPoint.DistanceTo(ON_3dPoint(2, 0, 0)), 0, 1e-12);
  EXPECT_NEAR(pin.sideB.localPoint.DistanceTo(ON_3dPoint(-1, 0, 0)), 0, 1e-12);
  ASSERT_TRUE(JXConstraints::AddSlider(*doc, b, m1, true, error));
  ASSERT_TRUE(JXConstraints::AddSlider(*doc, b, m2, false, error));
  ASSERT_EQ(State().sliders.size(), 1u);
  EXPECT_FALSE(State().sliders[0].lockTwist);
  EXPECT_EQ(ON_UuidCompare(State().sliders[0].railId, m2), 0);
}

TEST_F(JXTest, PinEndsShareASlotOnlyAtOneMarkerPlace) {
  const ON_UUID hub = AddFramed(ON_3dPoint(0, 0, 0));
  const ON_UUID b1 = AddFramed(ON_3dPoint(3, 0, 0)), b2 = AddFramed(ON_3dPoint(0, 3, 0));
  const ON_UUID b3 = AddFramed(ON_3dPoint(-3, 0, 0));
  const ON_UUID m1 = AddFramed(ON_3dPoint(1, 1, 0));
  const ON_UUID m2 = AddFramed(ON_3dPoint(1, 1, 0), kY, -kX);  // same place, same Z
  // Its Z is X cross Z, world -Y, so it shares the place of m1 but not the axis line, and the two
  // ends cannot share a slot on the hub.
  const ON_UUID tilted = AddFramed(ON_3dPoint(1, 1, 0), kX, kZ);
  Pin(hub, b1, m1);
  Pin(hub, b2, m2);
  const auto roleOnHub = [&](const JXPinConstraint& p) {
    return ON_UuidCompare(p.bodyA, hub) == 0 ? p.roleA : p.roleB;
  };
  EXPECT_EQ(roleOnHub(State().pins[0]), JXPinSideRole::Double);
  ON_wString error;
  EXPECT_FALSE(JXConstraints::AddPin(*doc, hub, b3, tilted, error));
  EXPECT_STREQ(static_cast<const wchar_t*>(error), L"Pin endpoint slot collides with another pin (marker mismatch).");
  EXPECT_EQ(State().pins.size(), 2u);
  // The pair that was just refused goes in with a matching marker, and the third end in the slot
  // turns the role of the first pin from Double to Multi.
  Pin(hub, b3, m1);
  EXPECT_EQ(roleOnHub(State().pins[0]), JXPinSideRole::Multi);
  // Removing the marker removes both pins that use it.
  int fixed = 0, pins = 0, sliders = 0;
  ASSERT_TRUE(JXConstraints::RemoveForObjects(*doc, {m1}, fixed, pins, sliders));
  EXPECT_EQ(pins, 2);
  // Only the pin from hub to b2 is left, as it uses m2; roles are worked out again after a
  // removal, so its hub end now stands alone in the slot.
  EXPECT_EQ(roleOnHub(State().pins[0]), JXPinSideRole::Normal);
  EXPECT_FALSE(JXConstraints::RemoveForObjects(*doc, {ON_nil_uuid}, fixed, pins, sliders));
}

TEST_F(JXTest, QueriesListDrawAndDiagnoseEveryRecord) {
  const ON_UUID ground = AddFramed(ON_3dPoint(0, 0, 0)), body = AddFramed(ON_3dPoint(3, 0, 0));
  const ON_UUID marker = AddFramed(ON_3dPoint(1, 0, 0)), rail = AddFramed(ON_3dPoint(3, 2, 0), kZ, kX);
  Fix(ground);
  Pin(ground, body, marker);
  ON_wString error;
  ASSERT_TRUE(JXConstraints::AddSlider(*doc, body, rail, false, error));
  std::vector<JXConstraintInfo> list;
  JXConstraints::ListConstraints(*doc, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].type, JXConstraintType::Fixed);
  EXPECT_EQ(list[1].type, JXConstraintType::Pin);
  EXPECT_EQ(ON_UuidCompare(list[1].marker, marker), 0);
  EXPECT_EQ(ON_UuidCompare(list[2].b, rail), 0);
  EXPECT_TRUE(JXConstraints::IsObjectConstrained(*doc, marker));
  std::vector<JXConstraintLine> lines;
  JXConstraints::BuildConduitLines(*doc, lines);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].colour, ON_Color(40, 210, 95));
  EXPECT_EQ(lines[1].to, ON_3dPoint(3, 0, 0));
  EXPECT_EQ(lines[3].style, 1);
  EXPECT_FALSE(lines[3].forward);
  // Move the body off everything: each record reports how far it is off.
  XYZFrame frame;
  frame.hasPoint = frame.hasFrame = true;
  frame.point = ON_3dPoint(3, 0, 2);
  frame.frame = ON_Plane(frame.point, kX, kY);
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, body, frame));
  std::vector<JXConstraintDiagnostic> rows;
  JXConstraints::GetDiagnostics(*doc, rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[0].positionError, 0, 1e-12);
  // The pin's point in the body is (-2, 0, 0), which the raised body puts at (1, 0, 2), 2 above
  // its place on the ground at (1, 0, 0).
  EXPECT_NEAR(rows[1].positionError, 2, 1e-12);
  // The rail runs along world Y through (3, 2, 0); the body's point sits 2 above it.
  EXPECT_NEAR(rows[2].positionError, 2, 1e-12);
  EXPECT_NEAR(rows[2].angleError, 0, 1e-12);
  JXConstraints::ClearDocument(*doc);
  EXPECT_FALSE(JXConstraints::HasAnyConstraint(*doc));
  // The list still holds the three rows from above, so an empty result shows that the call
  // replaces its contents.
  JXConstraints::ListConstraints(*doc, list);
  EXPECT_TRUE(list.empty());
}
