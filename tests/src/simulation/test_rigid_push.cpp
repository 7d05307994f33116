// The rigid push: tags, spheres, the contact solver, the live push through a
// document and the planned bake into the bodies' tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "on_brep.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "simulation/RigidPush.h"
#include "simulation/RigidPushBake.h"
#include "simulation/RigidPushLive.h"
#include "xyz/BasePointInterop.h"
#include "test_values.h"

namespace {

// The inverse mass is derived here and must agree with the mass (3 gives 1/3), since contacts
// divide their push by it; a mass of zero has no finite inverse.
RigidPushBody Sphere(const ON_3dPoint& at, double radius, double mass = 1.0) {
  RigidPushBody body;
  body.position = body.restPosition = at;
  body.radius = radius;
  body.mass = mass;
  body.inverseMass = 1.0 / mass;
  return body;
}

TEST(RigidPushSolverTest, UserScaleMapsToClampedCoefficients) {
  struct Case {
    double value, restitution, friction;
  };
  const Case cases[] = {
      {0.1, 0.02, 0.04}, {1.0, 0.2, 0.4}, {4.5, 0.9, 1.8}, {5.0, 0.9, 2.0},
      {9.0, 0.9, 2.0},   {-1.0, 0.0, 0.0}, {kNaN, 0.0, 0.0}, {kInf, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(RestitutionCoefficient(c.value), c.restitution, 1e-15) << c.value;
    EXPECT_NEAR(FrictionCoefficient(c.value), c.friction, 1e-15) << c.value;
  }
}

// The velocity is multiplied by 1 - rate x dt, held at zero: 1.5 x 0.1 leaves 0.85, while 1.5 x
// 1.0 stops the body instead of turning it round at -0.5.
TEST(RigidPushSolverTest, DampingScalesOnlyForAPositiveRateAndStep) {
  struct Case {
    double rate, dt, factor;
  };
  const Case cases[] = {{1.5, 0.1, 0.85}, {1.5, 1.0, 0.0}, {0.0, 0.1, 1.0}, {kNaN, 0.1, 1.0}, {kInf, 0.1, 1.0}, {1.5, 0.0, 1.0}};
  for (const Case& c : cases) {
    ON_3dVector v(2, -4, 6);
    DampVelocity(v, c.rate, c.dt);
    EXPECT_NEAR(v.x, 2 * c.factor, 1e-12) << c.rate << " " << c.dt;
    EXPECT_NEAR(v.z, 6 * c.factor, 1e-12) << c.rate << " " << c.dt;
  }
}

TEST(RigidPushSolverTest, PairsSeparateByInverseMassAndExchangeMomentum) {
  // Overlapping by 0.5 along X, the heavier body (mass 3) moves a quarter of it.
  RigidPushBody a = Sphere({0, 0, 0}, 1.0, 1.0), b = Sphere({1.5, 0, 0}, 1.0, 3.0);
  a.velocity = ON_3dVector(2, 1, 0);
  const ON_3dVector momentum = a.velocity * a.mass + b.velocity * b.mass;
  // Inverse masses 1 and 1/3 share the overlap three to one, so a backs off 0.375 and b moves
  // 0.125. The impulse is (1 + 0.5) x 2 / (4/3) = 2.25, which leaves a at -0.25 and b at 0.75
  // along X.
  ResolveBodyPair(0.5, 0.0, a, b);
  EXPECT_NEAR(a.position.x, -0.375, 1e-12);
  EXPECT_NEAR(b.position.x, 1.625, 1e-12);
  const ON_3dVector after = a.velocity * a.mass + b.velocity * b.mass;
  EXPECT_NEAR((after - momentum).Length(), 0.0, 1e-12);
  // Normal speed reversed with restitution 0.5; no friction keeps the tangent speed.
  EXPECT_NEAR(b.velocity.x - a.velocity.x, 0.5 * 2.0, 1e-12);
  EXPECT_NEAR(a.velocity.y, 1.0, 1e-12);

  // With friction the sliding slows, but never beyond mu times the normal impulse.
  RigidPushBody c = Sphere({0, 0, 0}, 1.0), d = Sphere({1.5, 0, 0}, 1.0);
  c.velocity = ON_3dVector(2, 1, 0);
  // The normal impulse is 1, so friction 2.0 allows up to 2 along the surface. Stopping the
  // sliding speed of 1 takes only 0.5, so the pair ends with equal Y speeds.
  ResolveBodyPair(0.0, 2.0, c, d);
  EXPECT_NEAR(d.velocity.y - c.velocity.y, 0.0, 1e-12);

  // Exactly touching spheres are not in contact; coincident centres part along world Z.
  RigidPushBody e = Sphere({0, 0, 0}, 1.0), f = Sphere({2, 0, 0}, 1.0);
  e.velocity = ON_3dVector(1, 0, 0);
  // e is closing in on f, yet the centres are exactly the sum of the radii apart, so neither
  // position nor velocity may change.
  ResolveBodyPair(0.9, 2.0, e, f);
  EXPECT_EQ(e.position, ON_3dPoint(0, 0, 0));
  EXPECT_EQ(e.velocity, ON_3dVector(1, 0, 0));
  RigidPushBody g = Sphere({1, 1, 1}, 1.0), h = Sphere({1, 1, 1}, 1.0);
  // Coincident centres give no direction to normalise, hence the fixed axis. The overlap is the
  // full 2 and equal masses take 1 each, the first body down and the second up.
  ResolveBodyPair(0.0, 0.0, g, h);
  EXPECT_EQ(g.position, ON_3dPoint(1, 1, 0));
  EXPECT_EQ(h.position, ON_3dPoint(1, 1, 2));
}

TEST(RigidPushSolverTest, TheDriverDoesNotYieldAndCarriesBodiesAlong) {
  RigidPushBody body = Sphere({1, 0, 0}, 0.5);
  // The contact distance is 1.0 + 0.5 and the centres are 1 apart. Unlike in a body pair, the body
  // takes the whole 0.5 overlap.
  ResolveDriverContact(0.0, 0.0, ON_3dPoint(0, 0, 0), ON_3dVector(3, 0, 0), 1.0, body);
  EXPECT_NEAR(body.position.x, 1.5, 1e-12);
  EXPECT_NEAR(body.velocity.x, 3.0, 1e-12);  // inelastic: it leaves at the driver's speed
  RigidPushBody centred = Sphere({0, 0, 0}, 0.5);
  ResolveDriverContact(0.0, 0.0, ON_3dPoint(0, 0, 0), ON_3dVector::ZeroVector, 1.0, centred);
  EXPECT_EQ(centred.position, ON_3dPoint(0, 0, 1.5));
}

TEST(RigidPushSolverTest, ARestingDriverPutsOverlappingBodiesOutsideInTheFirstFrameOnly) {
  std::vector<RigidPushBody> bodies{Sphere({1, 0, 0}, 0.5)};
  std::vector<ON_3dPoint> positions;
  const std::vector<ON_3dPoint> still(4, ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(SimulateRigidPush(still, 1.0, 10.0, RigidPushParams(), bodies, positions));
  ASSERT_EQ(positions.size(), 4u);
  // Frame 0 records the bodies as they were handed in, even when they overlap the driver; the push
  // shows from frame 1 on.
  EXPECT_EQ(positions[0], ON_3dPoint(1, 0, 0));
  EXPECT_NEAR(positions[1].x, 1.5, 1e-12);
  // Pushed without speed, it stays where it was put.
  EXPECT_EQ(positions[3], positions[1]);
}

TEST(RigidPushSolverTest, AMovingDriverShovesBodiesAheadAndTheyPushEachOther) {
  std::vector<ON_3dPoint> driver;
  for (int i = 0; i <= 20; ++i) driver.emplace_back(0.25 * i, 0, 0);  // 7.5 units per second at 30 fps
  std::vector<RigidPushBody> bodies{Sphere({2.0, 0, 0}, 0.5), Sphere({3.0, 0.1, 0}, 0.5)};
  std::vector<ON_3dPoint> positions;
  ASSERT_TRUE(SimulateRigidPush(driver, 1.0, 30.0, RigidPushParams(), bodies, positions));
  ASSERT_EQ(positions.size(), driver.size() * 2);
  // Positions are stored frame by frame with the bodies in input order, so the last two entries
  // are both bodies in the last frame.
  const ON_3dPoint first = positions[positions.size() - 2], second = positions.back();
  EXPECT_GT(first.x, driver.back().x + 1.5 - 1e-9);  // outside the driver
  EXPECT_GT(second.x, first.x);
  EXPECT_GE(first.DistanceTo(second), 1.0 - 1e-9);  // apart from each other
  for (const ON_3dPoint& p : positions) EXPECT_TRUE(p.IsValid());

  // A refused run must not touch the output, so this marker point has to survive each case: no
  // driver frames, a NaN rate, a zero rate and no bodies.
  std::vector<ON_3dPoint> untouched{ON_3dPoint(9, 9, 9)};
  for (const auto& [centres, fps, count] :
       {std::tuple{std::vector<ON_3dPoint>{}, 30.0, 1}, std::tuple{driver, kNaN, 1}, std::tuple{driver, 0.0, 1},
        std::tuple{driver, 30.0, 0}}) {
    std::vector<RigidPushBody> some(static_cast<size_t>(count), Sphere({2, 0, 0}, 0.5));
    EXPECT_FALSE(SimulateRigidPush(centres, 1.0, fps, RigidPushParams(), some, untouched));
    EXPECT_EQ(untouched.size(), 1u);
  }
}

// ---- through a document ----

class RigidPushDocTest : public ::testing::Test {
 protected:
  // The empty sink swallows command-line output; the app and the track code are pointed at members
  // of this fixture, which gtest builds afresh for each test.
  void SetUp() override {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().SetActiveDoc(&doc);
    manager.SetFrameRate(30.0);
    manager.SetEndTime(4.0);
    SetTrackAnimationManager(&manager);
  }
  // The globals still point to doc and manager, which die with the fixture, so they have to be
  // cleared before the members are destroyed.
  void TearDown() override {
    SetTrackAnimationManager(nullptr);
    RhinoApp().SetActiveDoc(nullptr);
    RhinoApp().SetCommandLineSink(nullptr);
  }
  ON_UUID AddBox(const ON_3dPoint& min, const ON_3dPoint& max) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(min, max)));
    return doc.AddBrepObject(*brep)->Id();
  }
  // Looks the object up on each call, so a test sees it as it stands after a push. The result is
  // dereferenced directly: the id must belong to an object in doc.
  const CRhinoObject& Object(const ON_UUID& id) { return *doc.LookupObject(id); }
  ON_3dPoint Centre(const ON_UUID& id) { return Object(id).BoundingBox().Center(); }
  void Tag(const ON_UUID& id, const wchar_t* group, const wchar_t* role) {
    WriteRigidPushTags(doc, Object(id), ON_wString(group), role);
  }

  CRhinoDoc doc;
  AnimationManager manager;
};

TEST_F(RigidPushDocTest, TagsAreTrimmedAndComparedIgnoringCase) {
  const ON_UUID box = AddBox({0, 0, 0}, {1, 1, 1});
  EXPECT_FALSE(IsRigidPushDriver(Object(box)));
  ASSERT_TRUE(SetObjectUserString(doc, Object(box), kRigidPushRoleKey, L"  dRiVeR \t"));
  ASSERT_TRUE(SetObjectUserString(doc, Object(box), kRigidPushGroupIdKey, L"  g1  "));
  EXPECT_TRUE(IsRigidPushDriver(Object(box)));
  EXPECT_FALSE(IsRigidPushDynamic(Object(box)));
  ON_wString group;
  ASSERT_TRUE(GetRigidPushGroupId(Object(box), group));
  EXPECT_STREQ(group.Array(), L"g1");
  // A blank value counts as absent; an empty one removes the key.
  ASSERT_TRUE(SetObjectUserString(doc, Object(box), kRigidPushGroupIdKey, L"   "));
  EXPECT_FALSE(GetRigidPushGroupId(Object(box), group));
  ASSERT_TRUE(SetObjectUserString(doc, Object(box), kRigidPushRoleKey, L""));
  // Reads the attribute itself, since a blank role and a missing key would look the same through
  // the role tests.
  ON_wString raw;
  EXPECT_FALSE(Object(box).Attributes().GetUserString(kRigidPushRoleKey, raw));
}

TEST_F(RigidPushDocTest, LiveDriverPushesOverlappingBodiesOfItsGroupOutOfItsSphere) {
  const ON_UUID driver = AddBox({0, 0, 0}, {2, 2, 2});  // centre (1, 1, 1), radius sqrt(3)
  // Each sphere's radius is half the box diagonal: sqrt(3) for the driver's edge of 2, sqrt(0.75)
  // for the unit boxes.
  const double r0 = std::sqrt(3.0), r = std::sqrt(0.75);
  struct Case {
    const char* name;
    ON_3dPoint centre;
    const wchar_t* group;
    const wchar_t* role;
    ON_3dVector want;  // the body's move
  };
  // For bodies 2 units from the driver's centre: 1.732 + 0.866 - 2 is about 0.598.
  const double overlap = r0 + r - 2.0;
  // The first and third bodies both end at x = 1 + r0 + r, about 3.598, and stay there together:
  // the live push resolves contacts with the driver, not between bodies. The other-group and
  // not-dynamic boxes stand within reach too, so only their tags keep them still.
  const Case cases[] = {
      {"overlapping", {3, 1, 1}, L"group-a", L"Dynamic", {overlap, 0, 0}},
      {"group in other case", {1, -1, 1}, L"GROUP-A", L"dynamic", {0, -overlap, 0}},
      {"same centre: world X", {1, 1, 1}, L"group-a", L"Dynamic", {r0 + r, 0, 0}},
      {"other group", {1, 1, 3}, L"group-b", L"Dynamic", {0, 0, 0}},
      {"not dynamic", {1, 3, 1}, L"group-a", L"Driver2", {0, 0, 0}},
      {"out of reach", {5, 1, 1}, L"group-a", L"Dynamic", {0, 0, 0}},
  };
  Tag(driver, L"group-a", L"Driver");
  std::vector<ON_UUID> ids;
  for (const Case& c : cases) {
    const ON_3dVector half(0.5, 0.5, 0.5);
    ids.push_back(AddBox(c.centre - half, c.centre + half));
    Tag(ids.back(), c.group, c.role);
  }
  // A base point rides along with its body.
  XYZFrame frame;
  frame.hasPoint = true;
  frame.point = ON_3dPoint(3, 1, 0.5);
  ASSERT_TRUE(BasePointInterop::WriteFrameAttributes(doc, ids[0], frame));

  EXPECT_TRUE(ApplyRigidPushForDriver(doc, driver, RigidPushParams()));
  for (size_t i = 0; i < ids.size(); ++i) {
    const ON_3dVector moved = Centre(ids[i]) - cases[i].centre;
    EXPECT_NEAR((moved - cases[i].want).Length(), 0.0, 1e-9) << cases[i].name;
  }
  XYZFrame after;
  ASSERT_TRUE(BasePointInterop::GetFrameFromAttributes(&Object(ids[0]), after));
  EXPECT_NEAR(after.point.DistanceTo(frame.point + cases[0].want), 0.0, 1e-9);
  EXPECT_EQ(Centre(driver), ON_3dPoint(1, 1, 1));
  // Now nothing overlaps; an untagged or unknown driver pushes nothing.
  EXPECT_FALSE(ApplyRigidPushForDriver(doc, driver, RigidPushParams()));
  // This box has a group but carries the Dynamic role, so it cannot act as a driver.
  EXPECT_FALSE(ApplyRigidPushForDriver(doc, ids[3], RigidPushParams()));
  EXPECT_FALSE(ApplyRigidPushForDriver(doc, ON_nil_uuid, RigidPushParams()));
}

class RigidPushBakeTest : public RigidPushDocTest {
 protected:
  // A driver box keyed from offset 0 at t = 0 to (4, 0, 0) at t = 1.
  ON_UUID KeyedDriver(const ON_3dPoint& min, const ON_3dPoint& max) {
    const ON_UUID id = AddBox(min, max);
    AnimationTrack* track = manager.GetOrCreateTrack(id, TrackType::Keyframe);
    // The pivot is the centre of the box as it stands; the keys below hold offsets, not world
    // positions.
    track->SetPivot(Centre(id));
    track->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
    track->AddKeyframe(AnimationKeyframe(1.0, KeyframeType::Position, ON_3dPoint(4, 0, 0)));
    return id;
  }
  // The pointers lead into the track's own key list, so they hold only until its keys change. The
  // object must have a track already, as GetTrack gives null without one.
  std::vector<const AnimationKeyframe*> KeysOf(const ON_UUID& id, int type) {
    std::vector<const AnimationKeyframe*> keys;
    for (const AnimationKeyframe& key : manager.GetTrack(id, TrackType::Keyframe)->Keyframes())
      if (key.GetKeyType() == type) keys.push_back(&key);
    return keys;
  }
};

TEST_F(RigidPushBakeTest, PlanRefusesBadInputAndBakesOverTheCaps) {
  const ON_UUID driver = KeyedDriver({0, 0, 0}, {2, 2, 2});
  const ON_UUID body = AddBox({3, 0, 0}, {4, 1, 1});
  const ON_UUID missing = ON_UuidFromString(L"00000000-0000-0000-0000-0000000000AA");
  struct Case {
    const char* name;
    ON_UUID driver;
    std::vector<ON_UUID> bodies;
    double fps, duration;
    RigidPushPlanResult want;
  };
  // Bodies are filtered before they are counted: the driver itself, unknown ids and nil drop out,
  // and an empty rest is refused. A rate of 1e6 over 60 s asks for about 60 million frames and is
  // too large, whereas an infinite rate counts as bad input.
  const Case cases[] = {
      {"ready", driver, {body}, 30, 2, RigidPushPlanResult::Ready},
      {"nil driver", ON_nil_uuid, {body}, 30, 2, RigidPushPlanResult::Refused},
      {"missing driver", missing, {body}, 30, 2, RigidPushPlanResult::Refused},
      {"no bodies", driver, {}, 30, 2, RigidPushPlanResult::Refused},
      {"only the driver and unknowns", driver, {driver, missing, ON_nil_uuid}, 30, 2, RigidPushPlanResult::Refused},
      {"NaN duration", driver, {body}, 30, kNaN, RigidPushPlanResult::Refused},
      {"zero rate", driver, {body}, 0, 2, RigidPushPlanResult::Refused},
      {"NaN rate", driver, {body}, kNaN, 2, RigidPushPlanResult::Refused},
      {"a million frames per second", driver, {body}, 1e6, 60, RigidPushPlanResult::TooLarge},
      {"infinite rate", driver, {body}, kInf, 2, RigidPushPlanResult::Refused},
  };
  for (const Case& c : cases) {
    RigidPushBakePlan plan;
    EXPECT_EQ(PlanRigidPushBake(manager, doc, c.driver, c.bodies, 0.0, c.fps, c.duration, plan), c.want) << c.name;
    // Planning alone writes nothing: the body has no track afterwards, even when the plan is
    // ready.
    EXPECT_EQ(manager.GetTrack(body, TrackType::Keyframe), nullptr) << c.name;
  }
}

TEST_F(RigidPushBakeTest, BakeReplacesPositionKeysKeepsOtherKindsAndMarksTheSpan) {
  const ON_UUID driver = KeyedDriver({0, 0, 0}, {2, 2, 2});
  // The other box is centred at y = 5.5, beyond the reach of about 2.6 around the driver's path at
  // y = 1.
  const ON_UUID body = AddBox({3, 0, 0}, {4, 1, 1}), other = AddBox({0, 5, 0}, {1, 6, 1});
  AnimationTrack* track = manager.GetOrCreateTrack(body, TrackType::Keyframe);
  // A Position key past the bake's span (holding the box where it stands) goes too.
  track->AddKeyframe(AnimationKeyframe(3.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
  AnimationKeyframe custom(0.25, KeyframeType::Custom, ON_3dPoint::Origin);
  DeformationComponent component;
  component.indexI = 1;
  custom.SetComponentDeltas({component});
  track->AddKeyframe(custom);
  track->SetCategory(3);

  // The driver in the list is skipped and the repeated body is baked once, so its track too ends
  // up with 61 Position keys: 2 s x 30 steps plus the start.
  ASSERT_TRUE(BakeRigidPush(manager, doc, driver, {body, driver, other, body}, 0.0, 30.0, 2.0, RigidPushParams()));
  for (const ON_UUID& id : {body, other}) {
    const AnimationTrack* baked = manager.GetTrack(id, TrackType::Keyframe);
    ASSERT_NE(baked, nullptr);
    EXPECT_TRUE(baked->IsEnabled());
    EXPECT_EQ(baked->GetCategory(), 0);
    const std::vector<const AnimationKeyframe*> keys = KeysOf(id, KeyframeType::Position);
    ASSERT_EQ(keys.size(), 61u);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i]->GetTime(), i / 30.0, 1e-12);  // none at 3 s
    // Keys hold offsets from the place where the body stood, so the first is zero.
    EXPECT_EQ(keys.front()->Value(), ON_3dPoint(0, 0, 0));
    // The baked span is recorded as a rotation clip from the start time to the start plus the
    // duration.
    ASSERT_TRUE(baked->HasRotationClips());
    EXPECT_EQ(baked->RotationClips().front().start, 0.0);
    EXPECT_EQ(baked->RotationClips().front().end, 2.0);
  }
  EXPECT_GT(KeysOf(body, KeyframeType::Position).back()->Value().x, 4.0);  // shoved along +X
  EXPECT_EQ(KeysOf(other, KeyframeType::Position).back()->Value(), ON_3dPoint(0, 0, 0));  // never reached
  ASSERT_EQ(KeysOf(body, KeyframeType::Custom).size(), 1u);
  EXPECT_EQ(KeysOf(body, KeyframeType::Custom).front()->ComponentDeltas().size(), 1u);
}

TEST_F(RigidPushBakeTest, TheDriverIsTakenBackToItsRestPoseBeforeItsAnimationMovesIt) {
  // The document shows the driver where its keys put it at t = 0.5: two units along +X.
  const ON_UUID driver = KeyedDriver({2, 0, 0}, {4, 2, 2});
  const ON_UUID body = AddBox({9, 0, 0}, {10, 1, 1});
  RigidPushBakePlan plan;
  // The keys give an offset of 2 at t = 0.5, halfway from 0 to 4, so the rest centre is (1, 1, 1).
  // Adding that offset to the shown centre (3, 1, 1) would start the path at (5, 1, 1) instead.
  ASSERT_EQ(PlanRigidPushBake(manager, doc, driver, {body}, 0.5, 30.0, 1.0, plan), RigidPushPlanResult::Ready);
  ASSERT_EQ(plan.driverCentres.size(), 31u);
  EXPECT_NEAR(plan.driverCentres.front().DistanceTo(ON_3dPoint(3, 1, 1)), 0.0, 1e-9);
  // Sample 15 lies at 0.5 + 15/30 = 1 s, where the offset is 4.
  EXPECT_NEAR(plan.driverCentres[15].DistanceTo(ON_3dPoint(5, 1, 1)), 0.0, 1e-9);  // t = 1: the last key
  // A body is baked from where it stands, whatever its own keys give at the
  // start: a command baking again puts it at its track's rest first.
  manager.GetOrCreateTrack(body, TrackType::Keyframe)
      ->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(1, 0, 0)));
  ASSERT_EQ(PlanRigidPushBake(manager, doc, driver, {body}, 0.5, 30.0, 1.0, plan), RigidPushPlanResult::Ready);
  // The key's offset of 1 is not added, or the centre would be at x = 10.5. The second call reuses
  // plan, so it must replace what the first one left.
  EXPECT_NEAR(plan.restCentres.front().DistanceTo(ON_3dPoint(9.5, 0.5, 0.5)), 0.0, 1e-9);
}

}  // namespace
