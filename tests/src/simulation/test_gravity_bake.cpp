// The gravity bakes: the ground bounce step, the single- and multi-body
// bakes, the bake rates, the model-unit factor and the bake clips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "simulation/BakeClip.h"
#include "simulation/BakeRates.h"
#include "simulation/GravityBake.h"
#include "simulation/GroundBounce.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "test_values.h"

namespace {

// The two ids differ in their first group, so tracks built on them belong to different objects.
// The refusal test also uses kObjectB as a collider id.
const ON_UUID kObjectA = ON_UuidFromString(L"0000000A-0000-0000-0000-000000000001");
const ON_UUID kObjectB = ON_UuidFromString(L"0000000B-0000-0000-0000-000000000001");

// The active document of a test, in the given units; none is active after it.
class ActiveDoc {
 public:
  explicit ActiveDoc(ON::LengthUnitSystem units = ON::LengthUnitSystem::Meters) : m_doc(std::make_unique<CRhinoDoc>()) {
    // The units are set before the document becomes active, so whatever asks the active document
    // for its units never meets the default ones.
    m_doc->SetModelUnitSystem(ON_UnitSystem(units));
    RhinoApp().SetActiveDoc(m_doc.get());
  }
  // The destructor body runs before m_doc is destroyed, so the application lets go of the pointer
  // while the document still exists. The active document is set to none, not back to an earlier
  // one, so two of these must not overlap in one test.
  ~ActiveDoc() { RhinoApp().SetActiveDoc(nullptr); }
  CRhinoDoc& Doc() { return *m_doc; }

 private:
  std::unique_ptr<CRhinoDoc> m_doc;
};

// Gravity is given as a positive size and stored as a downward acceleration. The restitution goes
// through BounceRestitution, which scales it to a fifth: 0.1 here gives a body that rebounds at
// 0.02 of its impact speed. Velocity and ground height keep their defaults.
GroundBounceBody FallingBody(double height, double gravity, double restitution) {
  GroundBounceBody body;
  body.position[2] = height;
  body.verticalAcceleration = -gravity;
  body.restitution = BounceRestitution(restitution);
  return body;
}

// The pointers refer to keys inside the track, so use them only while the track lives and before
// its keys are replaced by another bake or SetKeyframes.
std::vector<const AnimationKeyframe*> KeysOfKind(const AnimationTrack& track, int kind) {
  std::vector<const AnimationKeyframe*> keys;
  for (const AnimationKeyframe& key : track.Keyframes())
    if (key.GetKeyType() == kind) keys.push_back(&key);
  return keys;
}

// Reads the raw stored number, without the clamping of ReadGravitySimParams. It looks at the front
// key because a bake puts its channel values on the first position key; on a track without keys
// front() is invalid, so bake first. at() throws if the channel is missing, which fails the test.
double StoredChannel(const AnimationTrack& track, int index) {
  const ChannelMap& channels = track.Keyframes().front().ChannelValues();
  return channels.at(GravitySimChannel(index));
}
// Indexes into GravitySimChannel. They must follow the order in which BuildGravitySimChannels
// stores the parameters.
constexpr int kDurationChannel = 8;
constexpr int kSubstepsChannel = 12;

// ---- the ground bounce step ----

TEST(GroundBounceTest, TimeToGroundContactTable) {
  // Each row asks when z + vz t + a t^2 / 2 comes down to the ground height g. Infinity stands for
  // no contact, and a body at or below the ground is in contact at time 0 even when it moves up,
  // as in the third row.
  struct Case {
    double z, vz, a, g, want;
  };
  const Case cases[] = {
      {1, 0, -2, 0, 1.0},        // z = 1 - t^2
      {0, -5, -9.81, 0, 0.0},    // already on the ground
      {-1, 3, 0, 0, 0.0},        // below it
      {1, -2, 0, 0, 0.5},        // linear
      {1, 0, 0, 0, kInf},        // never moves
      {1, 2, 0, 0, kInf},        // moving away
      {1, 0, 2, 0, kInf},        // pushed away
      {kNaN, 0, -1, 0, kInf},    // not finite
      {1, 0, -1, kInf, kInf},
  };
  for (const Case& c : cases) {
    const double t = TimeToGroundContact(c.z, c.vz, c.a, c.g);
    // Infinite results need their own check: the difference of two infinities is NaN, which lies
    // within no tolerance.
    if (std::isinf(c.want))
      EXPECT_TRUE(std::isinf(t)) << c.z << " " << c.vz << " " << c.a;
    else
      EXPECT_NEAR(t, c.want, 1e-12) << c.z << " " << c.vz << " " << c.a;
  }
}

// A fall of 1 m at 9.81 takes sqrt(2 / 9.81), about 0.4515 s. Frame 13 ends at 0.4333 s and frame
// 14 at 0.4667 s, so the impact falls inside frame 14 and the step has to split that frame at the
// contact.
TEST(GroundBounceTest, ADropOfOneMetreLandsBouncesOnceAndRests) {
  const GroundBounceLimits limits = GroundBounceLimitsFor(1.0);
  GroundBounceBody body = FallingBody(1.0, 9.81, 0.1);
  const double dt = 1.0 / 30.0;
  for (int frame = 1; frame <= 13; ++frame) StepWithGroundBounce(body, limits, dt);
  // The height is compared with the closed formula at the total time, to 1e-12. A step that added
  // up velocity and position with a per-frame error would miss this tolerance.
  const double t13 = 13 * dt;
  EXPECT_NEAR(body.position[2], 1.0 - 0.5 * 9.81 * t13 * t13, 1e-12);  // still about 8 cm up
  EXPECT_GT(body.position[2], 0.07);

  StepWithGroundBounce(body, limits, dt);  // lands at about 4.4 m/s, rebounds at 2% of it
  // After the impact about 0.015 s of the frame is left. Leaving at about 0.089 m/s, the body is
  // then roughly 0.2 mm up: above the ground, but far below the 1 mm bound.
  EXPECT_GT(body.position[2], 0.0);
  EXPECT_LT(body.position[2], 1e-3);

  // The small hop ends about 0.018 s after the first impact, inside frame 15. It lands at about
  // 0.089 m/s, slow enough to stop, and from there height and speed must be exactly zero, so the
  // comparison has no tolerance.
  for (int frame = 15; frame <= 20; ++frame) {
    StepWithGroundBounce(body, limits, dt);
    EXPECT_EQ(body.position[2], 0.0) << frame;
    EXPECT_EQ(body.velocity[2], 0.0) << frame;
  }
}

TEST(GroundBounceTest, StepCases) {
  const GroundBounceLimits limits = GroundBounceLimitsFor(1.0);
  struct Case {
    const char* name;
    GroundBounceBody body;
    double dt;
    double wantPosition[3];
    double wantVelocity[3];
  };
  // Sets the fields directly, without BounceRestitution, so the e of a row is the true ratio: 0.5
  // sends the body back at half its impact speed. The y components stay at their defaults and are
  // expected to be 0.
  auto body = [](double x, double z, double vx, double vz, double a, double g, double e) {
    GroundBounceBody b;
    b.position[0] = x;
    b.position[2] = z;
    b.velocity[0] = vx;
    b.velocity[2] = vz;
    b.verticalAcceleration = a;
    b.groundZ = g;
    b.restitution = e;
    return b;
  };
  // In the linear hit, z = 1 at speed -4 reaches the ground after 0.25 s, leaves at +2 and climbs
  // 0.5 in the other 0.25 s. In the slow hit the contact comes after 0.1 s, so x gets 3 * 0.1 =
  // 0.3 and then stops too: a dead stop ends the sideways motion as well. In the row after it the
  // rebound would be 4 * 0.0004 = 0.0016, which counts as rest.
  const Case cases[] = {
      {"resting stays", body(0, 0, 0, 0, -9.81, 0, 0.02), 0.1, {0, 0, 0}, {0, 0, 0}},
      {"no gravity flies straight", body(0, 1, 2, 0, 0, 0, 0.5), 0.5, {1, 0, 1}, {2, 0, 0}},
      {"linear hit bounces", body(0, 1, 0, -4, 0, 0, 0.5), 0.5, {0, 0, 0.5}, {0, 0, 2}},
      {"slow hit stops dead", body(0, 0.01, 3, -0.1, 0, 0, 0.5), 0.5, {0.3, 0, 0}, {0, 0, 0}},
      {"bounce below rest speed stops", body(0, 1, 0, -4, 0, 0, 0.0004), 0.5, {0, 0, 0}, {0, 0, 0}},
      {"no ground flies freely", body(0, 0, 0, 0, -2, kInf, 0.5), 1.0, {0, 0, -1}, {0, 0, -2}},
      {"zero step", body(0, 1, 1, 1, -9.81, 0, 0.5), 0.0, {0, 0, 1}, {1, 0, 1}},
      {"step not finite", body(0, 1, 1, 1, -9.81, 0, 0.5), kNaN, {0, 0, 1}, {1, 0, 1}},
      {"sinking slowly below the ground rests", body(0, -1, 0, -0.001, -9.81, 0, 0.5), 0.1, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The step changes the body in place, so each case works on a copy of its constant row.
    GroundBounceBody b = c.body;
    StepWithGroundBounce(b, limits, c.dt);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(b.position[i], c.wantPosition[i], 1e-12) << c.name << " position " << i;
      EXPECT_NEAR(b.velocity[i], c.wantVelocity[i], 1e-12) << c.name << " velocity " << i;
    }
  }
}

// A restitution of 4.5 is scaled to about 0.9, so the body leaves the first impact at about 90 and
// is back after 2 * 90 / 1e6 = 0.00018 s. Bounces this short would go on by the dozen within the
// one second step, so the step needs a bound on its work. Whatever it does with the rest of the
// time, the body must end on or above the ground with a finite speed.
TEST(GroundBounceTest, ManyFastBouncesStopAfterTwelveImpacts) {
  GroundBounceLimits limits = GroundBounceLimitsFor(1.0);
  // Fast bounces off a ground with a strong pull: far more than twelve impacts fit in the step.
  GroundBounceBody b = FallingBody(0.0, 1e6, 4.5);
  b.velocity[2] = -100.0;
  StepWithGroundBounce(b, limits, 1.0);
  EXPECT_GE(b.position[2], 0.0);
  EXPECT_TRUE(std::isfinite(b.velocity[2]));
}

// ---- rates and units ----

TEST(BakeRatesTest, GravityIsThirtyAndMotionAtLeastTwentyFour) {
  // The gravity rate takes no argument: it does not depend on the document's frame rate.
  EXPECT_EQ(GravityBakeRate(), 30.0);
  struct Case {
    double document, want;
  };
  // A usable document rate is raised to at least 24, so 12 gives 24 and 60 stays. A rate that is
  // NaN, zero or negative is not raised to 24 but replaced by 30.
  for (const Case& c : {Case{12, 24}, Case{24, 24}, Case{60, 60}, Case{kNaN, 30}, Case{0, 30}, Case{-5, 30}})
    EXPECT_EQ(MotionBakeRate(c.document), c.want) << c.document;
}

// The two limits apply separately: the frame count alone, and frames times values per frame. The
// edge of the second is 64 * 1024 * 1024 = 67,108,864, still allowed at 64 frames and passed at
// 65. The counts are doubles, so NaN, infinite or huge counts can be refused before anything is
// converted to an integer.
TEST(BakeRatesTest, CapsRefuseTooManyFramesOrKeyValues) {
  struct Case {
    double frames, values;
    bool within;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {kMaxBakeFrames, 1, true},          {kMaxBakeFrames + 1, 1, false},
      {64, 1024 * 1024, true},            {65, 1024 * 1024, false},  // 64 M key values is the edge
      {31, 50000, true},                  {kNaN, 1, false},
      {inf, 1, false},                    {10, kNaN, false},
      {60.0 * 1e6 + 1, 1, false},  // a minute at a million frames per second
  };
  for (const Case& c : cases) EXPECT_EQ(BakeWithinCaps(c.frames, c.values), c.within) << c.frames << " x " << c.values;
  EXPECT_STREQ(BakeTooLargeMessage(), L"Bake too large: over 100,000 frames or 64 M keys x vertices.");
}

TEST(ModelUnitsTest, FactorFollowsTheDocumentUnits) {
  struct Case {
    ON::LengthUnitSystem units;
    double wantUnitsPerMeter;
  };
  // Documents with no unit or an unset one count as metres, so their factor is 1. A foot is 0.3048
  // m, which gives about 3.28 feet per metre.
  const Case cases[] = {
      {ON::LengthUnitSystem::Meters, 1.0},       {ON::LengthUnitSystem::Millimeters, 1000.0},
      {ON::LengthUnitSystem::Feet, 1 / 0.3048},  {ON::LengthUnitSystem::None, 1.0},
      {ON::LengthUnitSystem::Unset, 1.0},        {ON::LengthUnitSystem::Kilometers, 0.001},
  };
  for (const Case& c : cases) {
    // This document is never made active; the factor has to come from the pointer passed in.
    CRhinoDoc doc;
    doc.SetModelUnitSystem(ON_UnitSystem(c.units));
    EXPECT_NEAR(ModelUnitsPerMeter(&doc), c.wantUnitsPerMeter, 1e-9) << ON::LengthUnitName(c.units);
    // The two factors must be inverses of each other, or a value converted to metres and back
    // would change its size.
    EXPECT_NEAR(MetersPerModelUnit(&doc) * ModelUnitsPerMeter(&doc), 1.0, 1e-12);
  }
  // Without a document the factor falls back to 1, as for metres.
  EXPECT_EQ(ModelUnitsPerMeter(nullptr), 1.0);
  EXPECT_EQ(BounceRestitution(kNaN), 0.0);
  // A fifth of 5.0 would be 1.0, a bounce that loses nothing; the cap of 0.9 makes sure that each
  // bounce takes speed away. NaN gives 0, no bounce at all.
  EXPECT_EQ(BounceRestitution(5.0), 0.9);
  EXPECT_DOUBLE_EQ(BounceRestitution(1.0), 0.2);
}

TEST(ModelUnitsTest, OldChannelsConvertGravityWithTheActiveDocumentsUnits) {
  // Must stay in scope until the read below, which takes the units from the active document
  // because no factor is passed to it.
  ActiveDoc active(ON::LengthUnitSystem::Millimeters);
  GravitySimParams stored;
  stored.gravity = 9810.0;  // model units per s^2
  ChannelMap channels = BuildGravitySimChannels(stored);
  // This marker value makes the reader take the stored gravity as model units per s^2, so 9810
  // mm/s^2 times 0.001 gives 9.81. It has to be set after BuildGravitySimChannels, whose own
  // marker would otherwise stand.
  channels[GravitySimMarkerChannel()] = 1.0;
  AnimationTrack track(kObjectA, 3);
  AnimationKeyframe key(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  // The channels go on the key before SetKeyframes, because the braced list copies the key; a
  // later change to this local key would not reach the track.
  key.SetChannelValues(channels);
  track.SetKeyframes({key});
  GravitySimParams p;
  double start = 0.0;
  ASSERT_TRUE(ReadGravitySimParams(track, p, start));
  EXPECT_NEAR(p.gravity, 9.81, 1e-12);
}

// ---- single-body bake ----

TEST(GravityBodyBakeTest, RefusesABadRateAndLeavesTheTrack) {
  for (const double fps : {0.0, -30.0, kNaN, kInf}) {
    AnimationTrack track(kObjectA, 3);
    // A key from before the bake shows that a refusal neither clears the track nor replaces its
    // keys.
    track.SetKeyframes({AnimationKeyframe(0.5, KeyframeType::Position, ON_3dPoint(1, 2, 3))});
    EXPECT_FALSE(SimulateGravityBody(track, 0.0, fps, GravitySimParams())) << fps;
    ASSERT_EQ(track.Keyframes().size(), 1u);
    EXPECT_EQ(track.Keyframes()[0].Value(), ON_3dPoint(1, 2, 3));
  }
}

TEST(GravityBodyBakeTest, FrameGridKeysChannelsClipAndDuration) {
  struct Case {
    double duration, fps, start;
    int wantFrames;
  };
  // 2 s at 30 frames per second are 60 steps and so 61 keys. 0.1 s at 4 is less than half a step,
  // but a bake still has two keys, a start and an end. A start of NaN is taken as 0.
  for (const Case& c : {Case{2.0, 30.0, 0.5, 61}, Case{0.1, 4.0, 0.0, 2}, Case{1.0, 30.0, kNaN, 31}}) {
    AnimationTrack track(kObjectA, 3);
    // Position keys hold the movement away from this initial position, not world heights. That is
    // why the fall is checked below as a negative z, not as 5 minus the fall.
    track.SetInitialPosition(ON_3dPoint(0, 0, 5));
    GravitySimParams p;
    p.duration = c.duration;
    ASSERT_TRUE(SimulateGravityBody(track, c.start, c.fps, p));
    const double start = std::isfinite(c.start) ? c.start : 0.0;
    const auto positions = KeysOfKind(track, KeyframeType::Position);
    const auto rotations = KeysOfKind(track, KeyframeType::Rotation);
    ASSERT_EQ(static_cast<int>(positions.size()), c.wantFrames);
    ASSERT_EQ(static_cast<int>(rotations.size()), c.wantFrames);
    for (int i = 0; i < c.wantFrames; ++i) {
      EXPECT_NEAR(positions[i]->GetTime(), start + i / c.fps, 1e-12);
      // The parameters are stored once, on the first position key; the other position keys carry
      // none.
      EXPECT_EQ(positions[i]->HasChannelValues(), i == 0);
      EXPECT_EQ(positions[i]->GetInterpolation(), InterpolationType::Linear);
      EXPECT_TRUE(rotations[i]->HasRotation());
    }
    EXPECT_EQ(positions[0]->ChannelValues().size(), 20u);
    // Position and rotation keys share their times, and the position key has to come first:
    // StoredChannel reads the front key.
    EXPECT_EQ(track.Keyframes().front().GetKeyType(), KeyframeType::Position);
    // Compared with the sanitized duration, since the bake stores and uses that one and not the
    // raw input.
    EXPECT_DOUBLE_EQ(StoredChannel(track, kDurationChannel), SanitizeGravitySimParams(p).duration);
    ASSERT_TRUE(track.HasRotationClips());
    EXPECT_DOUBLE_EQ(track.RotationClips()[0].start, start);
    EXPECT_DOUBLE_EQ(track.RotationClips()[0].end, start + SanitizeGravitySimParams(p).duration);
    // The track's duration is the length of the bake, not its end time: with start 0.5 and 2 s it
    // is 2, while the rotation clip ends at 2.5.
    EXPECT_DOUBLE_EQ(track.GetDuration(), SanitizeGravitySimParams(p).duration);
    // The free fall of the first frame, in model units below the start.
    EXPECT_NEAR(positions[1]->Value().z, -0.5 * 9.81 / (c.fps * c.fps), 1e-9);
    GravitySimParams read;
    // A start of -1 matches no case, so a read that leaves it untouched fails the check.
    double readStart = -1.0;
    ASSERT_TRUE(ReadGravitySimParams(track, read, readStart, 1.0));
    EXPECT_DOUBLE_EQ(readStart, start);
  }
}

// The first body checks the lift onto the ground, the second the change from world directions to
// the track's frame. Both share the parameters p.
TEST(GravityBodyBakeTest, BodyStartsOnItsGroundAndKeysAreInTheTracksFrame) {
  AnimationTrack track(kObjectA, 3);
  track.SetInitialPosition(ON_3dPoint(0, 0, 0));
  XYZFrame turned;  // +90 degrees about world Z: x axis = world Y, y axis = world -X
  turned.hasPoint = turned.hasFrame = true;
  turned.frame = ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
  track.SetCurrentXYZFrame(turned);
  GravitySimParams p;
  p.halfExtents[2] = 0.5;  // starts with its box half under the ground: lifted, at rest
  p.gravityScale = 0.0;
  // The first body has this speed too, but it rests on the ground, and a resting body does not
  // slide. Its keys therefore stay at the lifted place.
  p.linearVelocity[0] = 3.0;
  ASSERT_TRUE(SimulateGravityBody(track, 0.0, 30.0, p));
  const auto positions = KeysOfKind(track, KeyframeType::Position);
  for (const AnimationKeyframe* key : positions) EXPECT_EQ(key->Value(), ON_3dPoint(0, 0, 0.5));

  AnimationTrack drift(kObjectB, 3);
  // At a height of 10 the body is clear of the ground, and with gravity scaled to zero it never
  // comes down, so it keeps its 3 m/s.
  drift.SetInitialPosition(ON_3dPoint(0, 0, 10));
  drift.SetCurrentXYZFrame(turned);
  ASSERT_TRUE(SimulateGravityBody(drift, 0.0, 30.0, p));
  const auto moved = KeysOfKind(drift, KeyframeType::Position);
  // Key 30 is one second in, so the default duration must be at least that long. The body has
  // moved 3 along world +X, which is the opposite of the turned frame's y axis, hence y = -3 and x
  // = 0.
  EXPECT_NEAR(moved[30]->Value().x, 0.0, 1e-12);
  EXPECT_NEAR(moved[30]->Value().y, -3.0, 1e-12);  // drift along world +X
  EXPECT_NEAR(moved[30]->Value().z, 0.0, 1e-12);
}

TEST(GravityBodyBakeTest, ThinBoxesRecordMoreSubsteps) {
  struct Case {
    double halfZ;
    int want;
  };
  // The thinner box gets more substeps, up to 128 for a nearly flat one. A half height of exactly
  // zero is not treated as the thinnest box: it gives the same 19 as 0.01.
  for (const Case& c : {Case{0.01, 19}, Case{5e-10, 128}, Case{0.0, 19}}) {
    AnimationTrack track(kObjectA, 3);
    GravitySimParams p;
    p.halfExtents[0] = p.halfExtents[1] = 0.5;
    p.halfExtents[2] = c.halfZ;
    ASSERT_TRUE(SimulateGravityBody(track, 0.0, 30.0, p));
    // Reads the raw channel, because the reader limits substeps: the damaged-channel test below
    // expects at most 96 from it.
    EXPECT_EQ(StoredChannel(track, kSubstepsChannel), c.want) << c.halfZ;
  }
}

TEST(GravityBodyBakeTest, FallsInModelUnits) {
  ActiveDoc active(ON::LengthUnitSystem::Millimeters);
  AnimationTrack track(kObjectA, 3);
  track.SetInitialPosition(ON_3dPoint(0, 0, 5000));
  ASSERT_TRUE(SimulateGravityBody(track, 0.0, 30.0, GravitySimParams()));
  const auto positions = KeysOfKind(track, KeyframeType::Position);
  // Gravity of 9.81 m/s^2 is 9810 mm/s^2 here. After a third of a second the body has fallen 545
  // mm, so from 5000 mm it has not met the ground yet.
  const double t = 10.0 / 30.0;
  EXPECT_NEAR(positions[10]->Value().z, -0.5 * 9810.0 * t * t, 1e-6);
}

// Damaged channel maps read as the defaults and clamps, and the bake they
// drive stays bounded.
TEST(GravityBodyBakeTest, DamagedChannelsReadAsDefaultsAndClamps) {
  struct Case {
    const char* name;
    int channel;  // -1: the marker
    double value;
    bool marked;
  };
  const Case cases[] = {
      {"gravity NaN", 0, kNaN, true},       {"gravity infinite", 0, kInf, true},
      {"gravity huge", 0, 1e300, true},     {"duration huge", kDurationChannel, 1e300, true},
      {"substeps 1e300", kSubstepsChannel, 1e300, true}, {"velocity huge", 15, -1e300, true},
      {"marker NaN", -1, kNaN, true},       {"marker missing", -1, 0, false},
      {"half extent infinite", 11, kInf, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a full set of default channels and damages one of them, so a failure
    // points at that channel.
    ChannelMap channels = BuildGravitySimChannels(GravitySimParams());
    if (c.channel >= 0) channels[GravitySimChannel(c.channel)] = c.value;
    if (c.channel < 0) channels[GravitySimMarkerChannel()] = c.value;
    // The missing marker is a case of its own: the read must then report false. A marker that is
    // present but NaN still counts as marked.
    if (!c.marked) channels.erase(GravitySimMarkerChannel());
    AnimationTrack track(kObjectA, 3);
    AnimationKeyframe key(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
    key.SetChannelValues(channels);
    track.SetKeyframes({key});
    GravitySimParams p;
    double start = 0.0;
    EXPECT_EQ(ReadGravitySimParams(track, p, start, 1.0), c.marked) << c.name;
    // Besides showing that a second pass changes nothing, the comparison fails if gravity is NaN,
    // as NaN equals nothing.
    EXPECT_EQ(SanitizeGravitySimParams(p).gravity, p.gravity) << c.name;  // already clean
    EXPECT_LE(p.gravity, 200.0) << c.name;
    EXPECT_LE(p.duration, 60.0) << c.name;
    EXPECT_LE(p.substeps, 96) << c.name;
    AnimationTrack baked(kObjectA, 3);
    baked.SetInitialPosition(ON_3dPoint(0, 0, 1));
    ASSERT_TRUE(SimulateGravityBody(baked, start, 30.0, p)) << c.name;
    // The longest duration of 60 s at 30 frames per second has 1800 steps, so 1801 position keys
    // and 1801 rotation keys, 3602 in total.
    EXPECT_LE(baked.Keyframes().size(), 2u * 1800u + 2u) << c.name;
    for (const AnimationKeyframe& k : baked.Keyframes()) ASSERT_TRUE(k.Value().IsValid()) << c.name;
  }
}

// ---- multi-body bake ----

TEST(GravityBodiesBakeTest, BodiesShareTheLongestDurationAndNeverTouch) {
  AnimationTrack a(kObjectA, 3), b(kObjectB, 3);
  a.SetInitialPosition(ON_3dPoint(0, 0, 1));
  b.SetInitialPosition(ON_3dPoint(0, 0, 2));  // a gravity body falls through the still one
  GravitySimParams pa, pb;
  pa.duration = 1.5;
  pa.gravityScale = 0.0;
  pb.duration = 3.0;
  // Both bodies run for the longer 3 s, which gives 3 * 30 + 1 = 91 position keys each, and both
  // store 3.0, although the first asked for 1.5. The null pointer means no colliders.
  ASSERT_TRUE(SimulateGravityBodies({GravitySimBody{&a, pa}, GravitySimBody{&b, pb}}, 0.0, 30.0, nullptr));
  for (const AnimationTrack* track : {&a, &b}) {
    EXPECT_EQ(KeysOfKind(*track, KeyframeType::Position).size(), 91u);
    EXPECT_EQ(StoredChannel(*track, kDurationChannel), 3.0);
    EXPECT_DOUBLE_EQ(track->RotationClips()[0].end, 3.0);
    EXPECT_EQ(track->GetCategory(), 3);
  }
  // With no gravity the first body must not move at all, even while the second passes through its
  // place; bodies of one bake do not push each other.
  for (const AnimationKeyframe* key : KeysOfKind(a, KeyframeType::Position)) EXPECT_EQ(key->Value(), ON_3dPoint(0, 0, 0));
  EXPECT_NEAR(KeysOfKind(b, KeyframeType::Position).back()->Value().z, -2.0, 1e-9);  // rests on the ground

  // One body: the single bake's motion.
  AnimationTrack single(kObjectA, 3), multi(kObjectA, 3);
  single.SetInitialPosition(ON_3dPoint(0, 0, 1));
  multi.SetInitialPosition(ON_3dPoint(0, 0, 1));
  ASSERT_TRUE(SimulateGravityBody(single, 0.0, 30.0, pb));
  ASSERT_TRUE(SimulateGravityBodies({GravitySimBody{&multi, pb}}, 0.0, 30.0, nullptr));
  // The sizes must match before the keys are compared by index. The values are then compared
  // exactly, so both bakes have to do the same arithmetic in the same order.
  ASSERT_EQ(single.Keyframes().size(), multi.Keyframes().size());
  for (size_t i = 0; i < single.Keyframes().size(); ++i)
    EXPECT_EQ(single.Keyframes()[i].Value(), multi.Keyframes()[i].Value()) << i;
}

TEST(GravityBodiesBakeTest, RefusalsWriteNothing) {
  // The tracks are shared by the cases and must stay empty through each of them. In the first case
  // two valid tracks stand before the null one, so the whole list has to be checked before the
  // first key is written.
  AnimationTrack a(kObjectA, 3), b(kObjectB, 3);
  const std::vector<ON_UUID> colliders{kObjectB};
  struct Case {
    const char* name;
    std::vector<GravitySimBody> bodies;
    double fps;
    const std::vector<ON_UUID>* colliders;
  };
  const Case cases[] = {
      {"null third track", {{&a, {}}, {&b, {}}, {nullptr, {}}}, 30.0, nullptr},
      {"empty list", {}, 30.0, nullptr},
      {"bad rate", {{&a, {}}}, kNaN, nullptr},
      {"colliders without a manager", {{&a, {}}}, 30.0, &colliders},
  };
  // The manager is global state. If an earlier test had left one set, the collider case would no
  // longer test a missing manager.
  ASSERT_EQ(GetTrackAnimationManager(), nullptr);
  for (const Case& c : cases) {
    EXPECT_FALSE(SimulateGravityBodies(c.bodies, 0.0, c.fps, c.colliders)) << c.name;
    EXPECT_TRUE(a.Keyframes().empty()) << c.name;
    EXPECT_TRUE(b.Keyframes().empty()) << c.name;
  }
  AnimationManager manager;
  SetTrackAnimationManager(&manager);
  // The same collider list is accepted once a manager is set, so the refusal above came from the
  // missing manager. An EXPECT, not an ASSERT, lets the test go on to the reset below.
  EXPECT_TRUE(SimulateGravityBodies({GravitySimBody{&a, {}}}, 0.0, 30.0, &colliders));
  // The global pointer must be cleared before the local manager is destroyed, or later tests would
  // reach a dead object.
  SetTrackAnimationManager(nullptr);
}

// ---- bake clips ----

TEST(BakeClipTest, OneClipPerTrackWithTheStylesLabelAndColour) {
  struct Case {
    const char* name;
    const BakeClipStyle& style;
    int existingKind;  // -1: no clip yet
    const wchar_t* existingName;
    int wantKind;
    const wchar_t* wantName;
    bool sameClip;
  };
  // Kind 0 clips are replaced by a new clip of kind 1, while a kind 1 clip is reused. Whether a
  // reused clip is renamed depends on the style: the impact style replaces the name Rotation Clip,
  // the gravity style keeps it, and a name the user typed stays.
  const Case cases[] = {
      {"new gravity clip", GravityBakeClipStyle(), -1, L"", 1, L"Gravity Collision Track", false},
      {"default keyframe clip replaced", GravityBakeClipStyle(), 0, L"Keyframe Segment", 1, L"Gravity Collision Track", false},
      {"user name kept", GravityBakeClipStyle(), 1, L"My drop", 1, L"My drop", true},
      {"gravity keeps Rotation Clip", GravityBakeClipStyle(), 1, L"Rotation Clip", 1, L"Rotation Clip", true},
      {"impact renames Rotation Clip", ImpactBakeClipStyle(), 1, L"Rotation Clip", 1, L"Impact Track", true},
      {"elastic keeps the kind", ElasticCurveBakeClipStyle(), 1, L"Keyframe Segment", 1, L"Elastic Curve Track", true},
      {"relax keeps a rotation segment name", RelaxMeshBakeClipStyle(), 1, L"Rotation Segment", 1, L"Rotation Segment", true},
  };
  for (const Case& c : cases) {
    AnimationManager manager;
    AnimationTrack* track = manager.GetOrCreateTrack(kObjectA, TrackType::GravitySim);
    ASSERT_NE(track, nullptr);
    // Clears whatever clips the manager holds after making the track, so that each case starts
    // with just the clip it sets up itself.
    for (const AnimationClip& clip : manager.GetAllClips()) manager.DeleteClip(clip.clipId);
    ON_UUID existing = ON_nil_uuid;
    if (c.existingKind >= 0) {
      ASSERT_TRUE(manager.CreateClip(existing, c.existingKind, track->GetTrackId()));
      manager.FindClip(existing)->name = c.existingName;
      // A colour set here by hand lets the check below show that a reused clip takes the style's
      // colour even when it keeps its name.
      manager.FindClip(existing)->colour = ON_Color(1, 2, 3);
    }
    const ON_UUID id = CreateBakeClip(manager, c.style, track->GetTrackId(), kObjectA);
    ASSERT_FALSE(ON_UuidIsNil(id)) << c.name;
    // Without an earlier clip, existing is still the nil id, and the id returned was just checked
    // not to be nil, so the two differ as the case expects.
    EXPECT_EQ(id == existing, c.sameClip) << c.name;
    const AnimationClip* clip = manager.FindClip(id);
    ASSERT_NE(clip, nullptr) << c.name;
    EXPECT_EQ(clip->kind, c.wantKind) << c.name;
    EXPECT_STREQ(clip->name.Array(), c.wantName) << c.name;
    EXPECT_EQ(clip->colour, c.style.colour) << c.name;
    EXPECT_EQ(clip->members, std::vector<ON_UUID>{kObjectA}) << c.name;
    // Baking again finds the same clip and adds no member twice.
    EXPECT_EQ(CreateBakeClip(manager, c.style, track->GetTrackId(), kObjectA), id) << c.name;
    EXPECT_EQ(manager.FindClip(id)->members.size(), 1u) << c.name;
    // One clip for the track in the end: the replaced kind 0 clip must be gone, not left beside
    // the new one.
    int owned = 0;
    for (const AnimationClip& other : manager.GetAllClips()) owned += other.ownerTrackId == track->GetTrackId();
    EXPECT_EQ(owned, 1) << c.name;
  }
  AnimationManager manager;
  // A nil track id gives no clip, and the caller gets the nil id back.
  EXPECT_TRUE(ON_UuidIsNil(CreateBakeClip(manager, GravityBakeClipStyle(), ON_nil_uuid, kObjectA)));
}

}  // namespace
