// The relax and gravity parameter records: sanitisers, channel readers and
// the relax bake, each against the stored channel layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "animation/AnimationTrack.h"
#include "opennurbs.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "test_values.h"

namespace {

// The point value stays zero because the parameters under test travel in the channels.
AnimationKeyframe CustomKey(double t, const ChannelMap& channels) {
  AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  key.SetChannelValues(channels);
  return key;
}

// ---- relax ----

TEST(RelaxParamsTest, SanitiserClampsEachField) {
  struct Case {
    RelaxParams in;
    RelaxParams out;
  };
  // Iterations are held to 0..500, strength to 0..1 and duration to 0.1..60 s. A non-finite number
  // falls back to the default, not to the nearest limit: an infinite duration becomes 1 s, not 60.
  const Case cases[] = {
      {{25, 0.45, true, 1.0}, {25, 0.45, true, 1.0}},
      {{-3, -0.5, false, 0.0}, {0, 0.0, false, 0.1}},
      {{900, 1.5, true, 100.0}, {500, 1.0, true, 60.0}},
      {{10, kNaN, true, kInf}, {10, 0.45, true, 1.0}},
  };
  for (const Case& c : cases) {
    const RelaxParams p = SanitizeRelaxParams(c.in);
    EXPECT_EQ(p.iterations, c.out.iterations);
    EXPECT_DOUBLE_EQ(p.strength, c.out.strength);
    EXPECT_EQ(p.pinBoundary, c.out.pinBoundary);
    EXPECT_DOUBLE_EQ(p.duration, c.out.duration);
  }
}

TEST(RelaxParamsTest, ReaderTakesTheFirstMarkedCustomKeyOverTheDefaults) {
  struct Case {
    double iterations, strength, pin, duration;
    int wantIterations;
    double wantStrength;
    bool wantPin;
    double wantDuration;
  };
  // 1e300 iterations do not fit an int, so the value has to be bounded before it is converted for
  // 500 to come out.
  const Case cases[] = {
      {24.5, 0.3, 0.5, 2.0, 25, 0.3, true, 2.0},     // half rounds away from zero; 0.5 pins
      {10.0, 0.3, 0.49, 3.0, 10, 0.3, false, 3.0},   // below 0.5 does not pin
      {kNaN, kNaN, kNaN, kNaN, 25, 0.45, true, 1.0},  // not finite: the defaults
      {1e300, 7.0, 1.0, 1e9, 500, 1.0, true, 60.0},   // sanitised
  };
  for (const Case& c : cases) {
    AnimationTrack track(ON_nil_uuid, 3);
    // The builder supplies the marker; raw values such as a pin of 0.49, which its yes-or-no
    // argument could not carry, are then written over its own.
    ChannelMap channels = BuildRelaxChannels(0, 0, false, 0);
    channels[RelaxIterationsChannel()] = c.iterations;
    channels[RelaxStrengthChannel()] = c.strength;
    channels[RelaxPinBoundaryChannel()] = c.pin;
    channels[RelaxDurationChannel()] = c.duration;
    // A marked key that is not Custom is not read.
    AnimationKeyframe position(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
    position.SetChannelValues(BuildRelaxChannels(1, 0.1, false, 9.0));
    // The first Custom key wins, so neither the 1 iteration of the Position key nor the 2 of the
    // last key may show up.
    track.SetKeyframes({position, CustomKey(0.5, channels), CustomKey(1.0, BuildRelaxChannels(2, 0.2, false, 5.0))});
    RelaxParams p;
    ASSERT_TRUE(ReadRelaxParams(track, p));
    EXPECT_EQ(p.iterations, c.wantIterations);
    EXPECT_DOUBLE_EQ(p.strength, c.wantStrength);
    EXPECT_EQ(p.pinBoundary, c.wantPin);
    EXPECT_DOUBLE_EQ(p.duration, c.wantDuration);
  }
}

TEST(RelaxParamsTest, ReaderLeavesTheOutputAloneWithoutAMarkedKey) {
  AnimationTrack track(ON_nil_uuid, 3);
  ChannelMap unmarked = BuildRelaxChannels(3, 0.2, false, 4.0);
  // Without the marker the key is ignored, though its parameter channels are all still there.
  unmarked.erase(RelaxMarkerChannel());
  track.SetKeyframes({CustomKey(0.0, unmarked)});
  RelaxParams p;
  // Seven differs from the default of 25, so a reader that reset the output on failure would be
  // noticed.
  p.iterations = 7;
  EXPECT_FALSE(ReadRelaxParams(track, p));
  EXPECT_EQ(p.iterations, 7);
}

// A 3 x 3 grid of quads in the XY plane, its middle vertex lifted.
ON_Mesh LiftedGrid() {
  ON_Mesh mesh;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) mesh.m_V.push_back(ON_3dPoint(i, j, 0));
  // Vertices are numbered j x 4 + i, so 5, 6, 9 and 10 are the four that do not lie on the border.
  mesh.m_V[5].z = 1.0;
  mesh.m_V[6].z = 1.0;
  mesh.m_V[9].z = 1.0;
  mesh.m_V[10].z = 1.0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      ON_MeshFace f;
      const int a = j * 4 + i;
      // Corners run round the quad: for i = j = 1, a is 5 and the face is 5, 6, 10, 9. A crossed
      // order would give the mesh wrong edges.
      f.vi[0] = a;
      f.vi[1] = a + 1;
      f.vi[2] = a + 5;
      f.vi[3] = a + 4;
      mesh.m_F.push_back(f);
    }
  return mesh;
}

TEST(RelaxBakeTest, PinnedBorderStaysAndTheInsideSettles) {
  const ON_Mesh grid = LiftedGrid();
  ON_Mesh relaxed;
  ASSERT_TRUE(SmoothMeshLaplacian(grid, relaxed, 10, 0.5, true));
  // These twelve are the border vertices. They must match exactly, as pinned vertices do not move
  // at all.
  for (int k : {0, 1, 2, 3, 4, 7, 8, 11, 12, 13, 14, 15}) EXPECT_EQ(relaxed.m_V[k], grid.m_V[k]) << k;
  for (int k : {5, 6, 9, 10}) {
    // Starting at 1 inside a border fixed at 0, the inner vertices sink towards it without
    // reaching or passing it.
    EXPECT_LT(relaxed.m_V[k].z, 0.6) << k;
    EXPECT_GT(relaxed.m_V[k].z, 0.0) << k;
  }
  ON_Mesh same;
  // Zero passes is a valid request that returns the vertices unchanged, whereas the empty mesh
  // below is refused and leaves the output as it was.
  ASSERT_TRUE(SmoothMeshLaplacian(grid, same, 0, 0.5, true));
  EXPECT_EQ(same.m_V, grid.m_V);
  ON_Mesh untouched = grid;
  EXPECT_FALSE(SmoothMeshLaplacian(ON_Mesh(), untouched, 3, 0.5, true));
  EXPECT_EQ(untouched.m_V, grid.m_V);
}

TEST(RelaxBakeTest, WritesOneSetOfOffsetKeysWithTheChannelsOnTheFirst) {
  AnimationTrack track(ON_nil_uuid, 3);
  // The bake works from the track's mesh snapshot, so one has to be set first; the bare track at
  // the end is refused for want of it.
  track.SetMeshSnapshot(LiftedGrid());
  AnimationKeyframe position(0.0, KeyframeType::Position, ON_3dPoint(1, 2, 3));
  track.SetKeyframes({position});
  RelaxParams p;
  p.duration = 1.0;
  // The first bake is the longer one, 31 offset keys against 16, so any left over would upset the
  // count below.
  ASSERT_TRUE(BakeRelaxAnimation(track, 2.0, 30.0, p));
  p.duration = 0.5;
  ASSERT_TRUE(BakeRelaxAnimation(track, 2.0, 30.0, p));  // the second bake replaces the first

  // offsetKeys counts the offset keys seen so far and so gives the expected time of the next: 2 s
  // plus 1/30 s for each. This relies on the keys being in time order.
  int offsetKeys = 0, positionKeys = 0;
  for (const AnimationKeyframe& key : track.Keyframes()) {
    if (key.GetKeyType() == KeyframeType::Position) ++positionKeys;
    if (key.GetKeyType() != KeyframeType::Custom || !key.HasVertexOffsets()) continue;
    EXPECT_NEAR(key.GetTime(), 2.0 + offsetKeys / 30.0, 1e-12);
    // One set of channels is enough, as the reader takes the first marked Custom key.
    EXPECT_EQ(key.HasChannelValues(), offsetKeys == 0);
    EXPECT_EQ(key.VertexOffsets().size(), 16u);
    ++offsetKeys;
  }
  EXPECT_EQ(offsetKeys, 16);  // round(0.5 x 30) + 1
  EXPECT_EQ(positionKeys, 1);
  // The first bake's clip, which would end at 3.0, must be gone along with its keys.
  ASSERT_EQ(track.RotationClips().size(), 1u);
  EXPECT_DOUBLE_EQ(track.RotationClips()[0].start, 2.0);
  EXPECT_DOUBLE_EQ(track.RotationClips()[0].end, 2.5);
  EXPECT_DOUBLE_EQ(track.GetDuration(), 0.5);
  EXPECT_TRUE(HasRelaxAnimation(track));
  RelaxParams read;
  ASSERT_TRUE(ReadRelaxParams(track, read));
  EXPECT_DOUBLE_EQ(read.duration, 0.5);

  AnimationTrack bare(ON_nil_uuid, 3);
  EXPECT_FALSE(BakeRelaxAnimation(bare, 0.0, 30.0, p));  // no snapshot
  EXPECT_FALSE(BakeRelaxAnimation(track, 0.0, 0.0, p));  // no rate
  EXPECT_FALSE(BakeRelaxAnimation(track, 0.0, kNaN, p));
}

// ---- gravity ----

TEST(GravityParamsTest, SanitiserClampsAndDerives) {
  // Each row gives five raw inputs, the same five after clamping, then the values derived from
  // them.
  struct Case {
    double gravity, friction, restitution, duration, halfExtent;
    double wantGravity, wantFriction, wantRestitution, wantDuration, wantHalfExtent;
    double wantLinearDamping, wantAngularDamping;
    int wantSubsteps;
  };
  // Linear damping is 0.01 x (1 + friction) and angular damping twice that: friction 5 gives 0.06
  // and 0.12. Substeps start at 16; in the second row gravity adds 10 and restitution 5, giving
  // 31, and in the last row friction 5 adds another 3, giving 34. The clamped values count:
  // gravity 500 adds no more than 200 does.
  const Case cases[] = {
      {kNaN, kNaN, kNaN, kNaN, kNaN, 9.81, 1.0, 0.1, 2.0, 0.0, 0.02, 0.04, 19},
      {500, -1, 7, 0, -2, 200, 0, 5, 0.1, 0, 0.01, 0.02, 10 + 0 + 5 + 16},
      {0, 0, 0, 100, 3, 0, 0, 0, 60, 3, 0.01, 0.02, 16},
      {200, 5, 5, 1.5, 1e13, 200, 5, 5, 1.5, 1e12, 0.06, 0.12, 34},
  };
  for (const Case& c : cases) {
    GravitySimParams in;
    in.gravity = c.gravity;
    in.friction = c.friction;
    in.restitution = c.restitution;
    in.duration = c.duration;
    in.halfExtents[1] = c.halfExtent;
    // These inputs are the same in each row. Non-finite numbers fall back to 0, or to 1 for the
    // gravity scale, while finite ones are clamped: -5000 to -2000 and 1000 to 400.
    in.linearVelocity[0] = kNaN;
    in.linearVelocity[2] = -5000;
    in.angularVelocity[1] = 1000;
    in.gravityScale = kNaN;
    in.groundZ = kInf;
    const GravitySimParams p = SanitizeGravitySimParams(in);
    EXPECT_DOUBLE_EQ(p.gravity, c.wantGravity);
    EXPECT_DOUBLE_EQ(p.friction, c.wantFriction);
    EXPECT_DOUBLE_EQ(p.restitution, c.wantRestitution);
    EXPECT_DOUBLE_EQ(p.duration, c.wantDuration);
    EXPECT_DOUBLE_EQ(p.halfExtents[1], c.wantHalfExtent);
    EXPECT_DOUBLE_EQ(p.linearDamping, c.wantLinearDamping);
    EXPECT_DOUBLE_EQ(p.angularDamping, c.wantAngularDamping);
    EXPECT_EQ(p.substeps, c.wantSubsteps);
    EXPECT_EQ(p.startAngleDegrees, 0.0);
    EXPECT_EQ(p.linearVelocity[0], 0.0);
    EXPECT_EQ(p.linearVelocity[2], -2000.0);
    EXPECT_EQ(p.angularVelocity[1], 400.0);
    EXPECT_EQ(p.gravityScale, 1.0);
    EXPECT_EQ(p.groundZ, 0.0);
  }
}

TEST(GravityParamsTest, ReaderConvertsOldVersionsAndReadsTheFirstMarkedKey) {
  struct Case {
    double version, gravity, restitution, friction, unitsPerMeter;
    double wantGravity, wantRestitution, wantFriction;
  };
  // For an old record the reader divides gravity by the units per metre (9810 / 1000 = 9.81),
  // multiplies restitution by 5 (0.2 to 1.0) and friction by 2.5 (0.4 to 1.0; 3.0 becomes 7.5 and
  // is cut to 5). Version 3 is not scaled, even with 1000 units per metre.
  const Case cases[] = {
      {1.0, 9810, 0.2, 0.4, 1000.0, 9.81, 1.0, 1.0},  // millimetre document, 0..1 scales
      {1.0, 9.81, 0.2, 3.0, 1.0, 9.81, 1.0, 5.0},     // clamped to 5
      {kNaN, 9810, 0.1, 0.4, 1000.0, 9.81, 0.5, 1.0},  // no version counts as old
      {3.0, 20.0, 2.0, 4.0, 1000.0, 20.0, 2.0, 4.0},   // stored as is
  };
  for (const Case& c : cases) {
    GravitySimParams stored;
    stored.gravity = c.gravity;
    stored.restitution = c.restitution;
    stored.friction = c.friction;
    ChannelMap channels = BuildGravitySimChannels(stored);
    // The marker's value doubles as the version number, so overwriting it makes the same channels
    // read as an older record.
    channels[GravitySimMarkerChannel()] = c.version;
    EXPECT_EQ(channels.size(), 20u);
    AnimationTrack track(ON_nil_uuid, 3);
    AnimationKeyframe plain(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
    // Unlike relax parameters, gravity ones are read from a Position key too. The plain key before
    // it has no channels and is skipped, and the later key with gravity 1 must not be used.
    AnimationKeyframe first(1.25, KeyframeType::Position, ON_3dPoint(0, 0, 0));
    first.SetChannelValues(channels);
    GravitySimParams later;
    later.gravity = 1.0;
    AnimationKeyframe second(2.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
    second.SetChannelValues(BuildGravitySimChannels(later));
    track.SetKeyframes({plain, first, second});
    GravitySimParams p;
    double keyTime = -1.0;
    ASSERT_TRUE(ReadGravitySimParams(track, p, keyTime, c.unitsPerMeter));
    EXPECT_NEAR(p.gravity, c.wantGravity, 1e-12);
    EXPECT_NEAR(p.restitution, c.wantRestitution, 1e-12);
    EXPECT_NEAR(p.friction, c.wantFriction, 1e-12);
    EXPECT_DOUBLE_EQ(keyTime, 1.25);
    // The track's kind was not set here, so the marker alone makes it count as a gravity
    // simulation.
    EXPECT_TRUE(HasGravitySimulation(track));
  }
}

TEST(GravityParamsTest, ReaderRoundsSubstepsAndKeepsOutputsWithoutAMarker) {
  GravitySimParams stored;
  ChannelMap channels = BuildGravitySimChannels(stored);
  channels[GravitySimChannel(12)] = 0.4;  // read as 1, then derived again by the sanitiser
  channels[GravitySimChannel(8)] = kNaN;  // the default duration
  AnimationTrack track(ON_nil_uuid, 3);
  // A key time that is not finite has to come back as 0.
  AnimationKeyframe key(kNaN, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  key.SetChannelValues(channels);
  track.SetKeyframes({key});
  GravitySimParams p;
  double keyTime = -1.0;
  ASSERT_TRUE(ReadGravitySimParams(track, p, keyTime));
  // The stored count has no say: the sanitiser derives 19 from the default gravity, friction and
  // restitution, as in the all-NaN row of its own test.
  EXPECT_EQ(p.substeps, 19);
  EXPECT_DOUBLE_EQ(p.duration, 2.0);
  EXPECT_EQ(keyTime, 0.0);

  // The kind alone makes a track count as a gravity simulation, but reading still fails without a
  // marked key and leaves both outputs alone. A true answer here does not promise readable
  // parameters.
  AnimationTrack gravity(ON_nil_uuid, 3);
  gravity.SetKind(TrackType::GravitySim);
  EXPECT_TRUE(HasGravitySimulation(gravity));
  GravitySimParams untouched;
  untouched.gravity = 3.0;
  double time = 7.0;
  EXPECT_FALSE(ReadGravitySimParams(gravity, untouched, time));
  EXPECT_EQ(untouched.gravity, 3.0);
  EXPECT_EQ(time, 7.0);
}

TEST(GravityParamsTest, ChannelValueReportsFinitenessAndLeavesMissingAlone) {
  ChannelMap channels;
  const ON_UUID a = GravitySimChannel(0), b = GravitySimChannel(1);
  channels[a] = kNaN;
  double v = 5.0;
  // A missing channel and a non-finite one both return false, but the second still writes the
  // number. A caller that wants to keep its default must test the result before using the output.
  EXPECT_FALSE(GetChannelValue(channels, b, v));
  EXPECT_EQ(v, 5.0);
  EXPECT_FALSE(GetChannelValue(channels, a, v));
  EXPECT_TRUE(std::isnan(v));
  channels[a] = 2.0;
  EXPECT_TRUE(GetChannelValue(channels, a, v));
  EXPECT_EQ(v, 2.0);
  // Valid indices run from 0 to the count less one; a step outside at either end gives the nil id.
  EXPECT_EQ(GravitySimChannel(-1), ON_nil_uuid);
  EXPECT_EQ(GravitySimChannel(kGravitySimChannelCount), ON_nil_uuid);
}

}  // namespace

// ---- the inspector page that fits a track ----

TEST(ParameterPageTest, KindsComeFirstThenRelaxParametersThenGravity) {
  const ChannelMap relax = BuildRelaxChannels(10, 0.5, true, 1.0);
  const ChannelMap gravity = BuildGravitySimChannels(GravitySimParams());
  ON_Mesh mesh;
  mesh.m_V.push_back(ON_3dPoint(0, 0, 0));
  // This key has offsets but no channel values, so nothing in it can be read as parameters.
  AnimationKeyframe offsets(0.5, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  offsets.SetVertexOffsets(std::vector<ON_3dVector>{ON_3dVector(0, 0, 1)});
  AnimationKeyframe gravityKey(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  gravityKey.SetChannelValues(gravity);

  struct Case {
    const char* name;
    int kind;
    std::vector<AnimationKeyframe> keys;
    bool meshSnapshot;
    ParameterPage want;
  };
  // The order of the checks shows where two pages could fit: a clip or curl kind beats a marker,
  // and relax parameters win over a gravity marker even when the gravity key comes first.
  const Case cases[] = {
      {"GD1 kind, gravity marker too", TrackType::GD1Clip, {gravityKey}, false, ParameterPage::GD1},
      {"XZ1 kind", TrackType::XZ1Clip, {}, false, ParameterPage::XZ1},
      {"Curl kind, relax marker too", TrackType::Curl, {CustomKey(0, relax)}, false, ParameterPage::Curl1},
      {"relax parameters over gravity", TrackType::Keyframe, {gravityKey, CustomKey(0, relax)}, false,
       ParameterPage::Relax},
      {"gravity kind", TrackType::GravitySim, {}, false, ParameterPage::Gravity},
      {"gravity marker on a keyframe track", TrackType::Keyframe, {gravityKey}, false, ParameterPage::Gravity},
      // A bake's mesh offsets are no relax parameters, and keep a gravity
      // track off the gravity page too (a re-bake would overwrite them).
      {"mesh offsets of a bake", TrackType::Keyframe, {offsets}, true, ParameterPage::None},
      {"gravity with bake offsets", TrackType::GravitySim, {offsets}, true, ParameterPage::None},
      {"plain keyframes", TrackType::Keyframe, {AnimationKeyframe(0, KeyframeType::Position, ON_3dPoint(1, 2, 3))},
       false, ParameterPage::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationTrack track(ON_nil_uuid, 3);
    track.SetKind(c.kind);
    track.SetKeyframes(c.keys);
    if (c.meshSnapshot) track.SetMeshSnapshot(mesh);
    EXPECT_EQ(ChooseParameterPage(&track), c.want);
  }
  // A null track is accepted and gives no page.
  EXPECT_EQ(ChooseParameterPage(nullptr), ParameterPage::None);
}
