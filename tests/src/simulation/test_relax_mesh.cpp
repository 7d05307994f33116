// The relax engine: smoothing topology, umbrella smoothing and the relax bake.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/AnimationTrack.h"
#include "opennurbs.h"
#include "simulation/BakeRates.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "test_values.h"

namespace {

// A face list needs three or four corner indexes; any other length is read as a quad. The indexes
// are not checked here, so tests can build damaged meshes from the result.
ON_Mesh MeshOf(const std::vector<ON_3dPoint>& points, const std::vector<std::vector<int>>& faces) {
  ON_Mesh mesh;
  mesh.m_V = points;
  for (const std::vector<int>& f : faces) {
    // Writing at index FaceCount() appends the face, so the faces keep the order of the list.
    if (f.size() == 3) mesh.SetTriangle(mesh.FaceCount(), f[0], f[1], f[2]);
    else mesh.SetQuad(mesh.FaceCount(), f[0], f[1], f[2], f[3]);
  }
  return mesh;
}

// The unit cube's eight corners and its six outward quads: closed, welded.
ON_Mesh ClosedCube() {
  std::vector<ON_3dPoint> corners;
  // The bits of k are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5 is binary
  // 101, so it lies at (1, 0, 1). The face list below depends on this numbering.
  for (int k = 0; k < 8; ++k) corners.emplace_back((k & 1) ? 1 : 0, (k & 2) ? 1 : 0, (k & 4) ? 1 : 0);
  return MeshOf(corners, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
}

// The neighbours of all vertices lie in one array, and offsets[k] to offsets[k + 1] marks the part
// of vertex k. This needs one more offset than there are vertices; equal offsets give an empty
// row, as for a vertex in no face.
std::vector<int> Row(const MeshTopology& t, int k) {
  return std::vector<int>(t.neighbours.begin() + t.offsets[(size_t)k], t.neighbours.begin() + t.offsets[(size_t)k + 1]);
}

TEST(RelaxTopologyTest, NeighboursAndBoundaryPerFaceKind) {
  struct Case {
    const char* what;
    ON_Mesh mesh;
    std::vector<std::vector<int>> rows;
    std::vector<char> boundary;
  };
  // The fifth point is used by none of the faces below, so each case also covers a loose vertex.
  const std::vector<ON_3dPoint> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
  const Case cases[] = {
      // The diagonal 0-2 joins neighbours; every side is used once; vertex 4 is in no face.
      {"one quad", MeshOf(square, {{0, 1, 2, 3}}), {{1, 2, 3}, {0, 2}, {0, 1, 3}, {0, 2}, {}}, {1, 1, 1, 1, 0}},
      // Two triangles sharing 0-2: that side is used twice, but all corners are on the open border.
      {"two triangles", MeshOf(square, {{0, 1, 2}, {0, 2, 3}}), {{1, 2, 3}, {0, 2}, {0, 1, 3}, {0, 2}, {}}, {1, 1, 1, 1, 0}},
      // A degenerate triangle: the self-pair makes 0 its own neighbour, the
      // side 0-0 is not counted, and 0-1 is used twice (as 0-1 and 1-0).
      {"degenerate", MeshOf(square, {{0, 0, 1}}), {{0, 1}, {0}, {}, {}, {}}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    MeshTopology t;
    BuildMeshTopology(c.mesh, t);
    ASSERT_EQ(t.VertexCount(), c.mesh.VertexCount()) << c.what;
    // Rows are compared as ordered lists, so the neighbours must come in rising order and without
    // repeats: in the two triangles, 0 and 2 meet twice but list each other once.
    for (int k = 0; k < t.VertexCount(); ++k) EXPECT_EQ(Row(t, k), c.rows[(size_t)k]) << c.what << " vertex " << k;
    EXPECT_EQ(t.boundary, c.boundary) << c.what;
  }

  MeshTopology cube;
  BuildMeshTopology(ClosedCube(), cube);
  // Each side of the cube belongs to two faces, and a vertex counts as boundary only when it has a
  // side that is used once.
  EXPECT_EQ(cube.boundary, std::vector<char>(8, 0)) << "a closed mesh has no boundary";

  // A side to a corner past the end is no neighbour, but used once it still
  // makes its other corner a boundary vertex.
  ON_Mesh broken = MeshOf(square, {{0, 1, 2}});
  // A triangle is stored with its third corner repeated in the fourth place, so both are set;
  // changing one alone would turn the face into a quad. The sides are now 0-1, 1-9 and 9-0, which
  // leaves 0 and 1 as boundary and vertex 2 in no face.
  broken.m_F[0].vi[2] = broken.m_F[0].vi[3] = 9;
  MeshTopology t;
  BuildMeshTopology(broken, t);
  EXPECT_EQ(Row(t, 0), std::vector<int>{1});
  EXPECT_EQ(t.boundary, (std::vector<char>{1, 1, 0, 0, 0}));
}

TEST(RelaxSmoothTest, AClosedMeshMovesEverywhereAndALooseVertexStays) {
  ON_Mesh cube = ClosedCube();
  cube.m_V.push_back(ON_3dPoint(9, 9, 9));  // in no face
  ON_Mesh relaxed;
  // The last argument pins boundary vertices. A closed mesh has none, so pinning must not hold any
  // corner back.
  ASSERT_TRUE(SmoothMeshLaplacian(cube, relaxed, 3, 0.5, true));
  for (int k = 0; k < 8; ++k) {
    // Every corner moves towards the centre.
    EXPECT_LT(relaxed.m_V[(size_t)k].DistanceTo(ON_3dPoint(0.5, 0.5, 0.5)), cube.m_V[(size_t)k].DistanceTo(ON_3dPoint(0.5, 0.5, 0.5)) - 0.1) << k;
  }
  EXPECT_EQ(relaxed.m_V[8], ON_3dPoint(9, 9, 9));

  // One sweep of corner 0 by hand: its neighbours are 1, 2, 4 (sides) and 3, 5, 6 (diagonals).
  ON_Mesh once;
  // With strength 0.3 a vertex goes three tenths of the way to the mean of its neighbours. Corner
  // 0 starts at x = 0 and the mean is 3 / 6 = 0.5, so it ends at 0.15.
  ASSERT_TRUE(SmoothMeshLaplacian(ClosedCube(), once, 1, 0.3, false));
  const double mean = (1 + 0 + 0 + 1 + 1 + 0) / 6.0;  // x of 1, 2, 4, 3, 5, 6
  EXPECT_NEAR(once.m_V[0].x, 0.3 * mean, 1e-15);
}

TEST(RelaxSmoothTest, InputsThatCannotBeSmoothedFailAndLeaveTheOutput) {
  ON_Mesh notFinite = ClosedCube();
  notFinite.m_V[3].y = kNaN;
  ON_Mesh outOfRange = ClosedCube();
  // Index 40 is past the eight vertices. Smoothing refuses such a mesh, while BuildMeshTopology
  // skips the bad corner and goes on.
  outOfRange.m_F[2].vi[1] = 40;
  ON_Mesh faceless = ClosedCube();
  faceless.m_F.clear();
  for (const ON_Mesh* bad : {&notFinite, &outOfRange, &faceless}) {
    // The output starts with one known vertex, so a result that was cleared or half written before
    // the failure would show.
    ON_Mesh output = MeshOf({{7, 7, 7}}, {});
    EXPECT_FALSE(SmoothMeshLaplacian(*bad, output, 5, 0.5, true));
    EXPECT_EQ(output.m_V, std::vector<ON_3dPoint>{ON_3dPoint(7, 7, 7)});
  }
  // Coordinates so large that the neighbour sums leave the finite range:
  // refused whole, the output as it was.
  ON_Mesh huge = ClosedCube();
  // Each coordinate is still finite, as a double reaches about 1.8e308. Three neighbours of a
  // corner can have x = 1e308, though, and their sum overflows to infinity, so looking at the
  // input alone does not catch this mesh.
  for (ON_3dPoint& p : huge.m_V) p = p * 1e308;
  ON_Mesh output = MeshOf({{7, 7, 7}}, {});
  EXPECT_FALSE(SmoothMeshLaplacian(huge, output, 1, 1.0, false));
  EXPECT_EQ(output.m_V, std::vector<ON_3dPoint>{ON_3dPoint(7, 7, 7)});
}

// ---- the bake ----

std::unique_ptr<AnimationTrack> TrackWithSnapshot(const ON_Mesh* mesh) {
  auto track = std::make_unique<AnimationTrack>(ON_nil_uuid, 1);
  // A null mesh leaves the track without a snapshot, which is the case the bake has to refuse.
  if (mesh) track->SetMeshSnapshot(*mesh);
  return track;
}

// Relax keys are the custom keys that carry vertex offsets; a custom key with channels alone is
// not one. The pointers refer into the track and last until its keys are replaced.
std::vector<const AnimationKeyframe*> OffsetKeys(const AnimationTrack& track) {
  std::vector<const AnimationKeyframe*> keys;
  for (const AnimationKeyframe& key : track.Keyframes())
    if (key.GetKeyType() == KeyframeType::Custom && key.HasVertexOffsets()) keys.push_back(&key);
  return keys;
}

TEST(RelaxBakeTest, KeysGoLinearlyFromTheSnapshotToTheRelaxedShape) {
  ON_Mesh cube = ClosedCube();
  const std::unique_ptr<AnimationTrack> owner = TrackWithSnapshot(&cube);
  AnimationTrack& track = *owner;
  RelaxParams p;
  p.iterations = 4;
  p.strength = 0.5;
  p.pinBoundary = false;
  p.duration = 0.1;
  ASSERT_TRUE(BakeRelaxAnimation(track, 1.0, 30.0, p));
  ON_Mesh relaxed;
  // The target comes from the same smoothing with the same settings, so this test checks how the
  // bake blends towards the shape, not the smoothing itself.
  ASSERT_TRUE(SmoothMeshLaplacian(cube, relaxed, 4, 0.5, false));
  const std::vector<const AnimationKeyframe*> keys = OffsetKeys(track);
  ASSERT_EQ(keys.size(), 4u);  // 0.1 s x 30 = 3 steps, 4 keys
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i]->GetInterpolation(), InterpolationType::Linear);
    for (size_t j = 0; j < cube.m_V.size(); ++j) {
      // Offsets are measured from the snapshot: zero at key 0, a third of the way at key 1 and the
      // whole way at key 3.
      const ON_3dVector want = (relaxed.m_V[j] - cube.m_V[j]) * (static_cast<double>(i) / 3.0);
      EXPECT_NEAR((keys[i]->VertexOffsets()[j] - want).Length(), 0.0, 1e-12) << i << " " << j;
    }
  }
}

TEST(RelaxBakeTest, KeyCountsFollowTheRateAndDuration) {
  struct Case {
    double duration, fps;
    size_t keys;
  };
  // Below half a frame still two keys; 1 s at 30 is 31 keys.
  const Case cases[] = {{0.1, 4.0, 2u}, {1.0, 30.0, 31u}, {0.5, 24.0, 13u}};
  // Steps are duration times rate, plus one key for the start: 0.5 s at 24 gives 12 steps and 13
  // keys. 0.1 s at 4 is 0.4 of a step and is raised to one, so its last key lies at 0.25 s, past
  // the duration asked for.
  for (const Case& c : cases) {
    const ON_Mesh cube = ClosedCube();
    const std::unique_ptr<AnimationTrack> owner = TrackWithSnapshot(&cube);
    AnimationTrack& track = *owner;
    RelaxParams p;
    p.duration = c.duration;
    p.iterations = 0;  // the relaxed shape is the snapshot: every offset is zero
    ASSERT_TRUE(BakeRelaxAnimation(track, 0.0, c.fps, p)) << c.duration << " " << c.fps;
    const std::vector<const AnimationKeyframe*> keys = OffsetKeys(track);
    ASSERT_EQ(keys.size(), c.keys);
    EXPECT_NEAR(keys.back()->GetTime(), (c.keys - 1) / c.fps, 1e-12);
    EXPECT_TRUE(keys.front()->HasChannelValues());
    for (const AnimationKeyframe* key : keys)
      for (const ON_3dVector& offset : key->VertexOffsets()) EXPECT_EQ(offset, ON_3dVector(0, 0, 0));
  }
  // The count is a double, so a huge one can be held against the caps before it becomes an
  // integer.
  EXPECT_EQ(RelaxBakeKeyCount(1.0, 30.0), 31.0);
  EXPECT_EQ(RelaxBakeKeyCount(0.01, 24.0), 2.0);
}

TEST(RelaxBakeTest, RefusalsSayWhyAndLeaveTheTrack) {
  // 60 s at 2,000 frames per second is 120,001 keys: over the frame cap.
  ON_Mesh faceless = ClosedCube();
  faceless.m_F.clear();
  const ON_Mesh cube = ClosedCube();
  struct Case {
    const char* what;
    const ON_Mesh* snapshot;
    double start, fps, duration;
    RelaxBakeFailure failure;
  };
  // A start that is not finite is reported as BadRate too, and a snapshot without faces counts as
  // no snapshot. One second at a million frames per second gives 1,000,001 keys, ten times the
  // cap.
  const Case cases[] = {
      {"no rate", &cube, 0.0, 0.0, 1.0, RelaxBakeFailure::BadRate},
      {"negative rate", &cube, 0.0, -30.0, 1.0, RelaxBakeFailure::BadRate},
      {"infinite rate", &cube, 0.0, kInf, 1.0, RelaxBakeFailure::BadRate},
      {"start not finite", &cube, kNaN, 30.0, 1.0, RelaxBakeFailure::BadRate},
      {"no snapshot", nullptr, 0.0, 30.0, 1.0, RelaxBakeFailure::NoSnapshot},
      {"faceless snapshot", &faceless, 0.0, 30.0, 1.0, RelaxBakeFailure::NoSnapshot},
      {"too many frames", &cube, 0.0, 2000.0, 60.0, RelaxBakeFailure::TooLarge},
      {"a million frames per second", &cube, 0.0, 1e6, 1.0, RelaxBakeFailure::TooLarge},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<AnimationTrack> owner = TrackWithSnapshot(c.snapshot);
    AnimationTrack& track = *owner;
    AnimationKeyframe position(0.5, KeyframeType::Position, ON_3dPoint(1, 2, 3));
    // The key set before the bake must be the one left after the refusal, and no rotation clip may
    // have been added.
    track.SetKeyframes({position});
    RelaxParams p;
    p.duration = c.duration;
    RelaxBakeFailure why = RelaxBakeFailure::None;
    EXPECT_FALSE(BakeRelaxAnimation(track, c.start, c.fps, p, &why)) << c.what;
    EXPECT_EQ(why, c.failure) << c.what;
    ASSERT_EQ(track.Keyframes().size(), 1u) << c.what;
    EXPECT_EQ(track.Keyframes()[0].GetKeyType(), KeyframeType::Position) << c.what;
    EXPECT_TRUE(track.RotationClips().empty()) << c.what;
  }
  // The key x vertex cap: 60,001 keys (under the frame cap) of 2,025 vertices.
  const int side = 45;
  // The grid has 45 * 45 = 2,025 vertices. 60,001 keys times 2,025 is about 121.5 million offsets,
  // over the limit of 67,108,864, so the refusal can come only from the second cap.
  ON_Mesh grid;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) grid.m_V.emplace_back(i, j, 0);
  // Vertex (i, j) has index j * side + i, the order in which the loop above added them. The loops
  // stop one short of the side, as each quad also uses the next column and row.
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) grid.SetQuad(grid.FaceCount(), j * side + i, j * side + i + 1, (j + 1) * side + i + 1, (j + 1) * side + i);
  const std::unique_ptr<AnimationTrack> bigOwner = TrackWithSnapshot(&grid);
  AnimationTrack& big = *bigOwner;
  RelaxParams p;
  p.duration = 60.0;
  RelaxBakeFailure why = RelaxBakeFailure::None;
  EXPECT_FALSE(BakeRelaxAnimation(big, 0.0, 1000.0, p, &why));
  EXPECT_EQ(why, RelaxBakeFailure::TooLarge);
  EXPECT_TRUE(big.Keyframes().empty());
}

TEST(RelaxBakeTest, ChannelOnlyAndOtherKeysSurviveARebake) {
  const ON_Mesh cube = ClosedCube();
  const std::unique_ptr<AnimationTrack> owner = TrackWithSnapshot(&cube);
  AnimationTrack& track = *owner;
  AnimationKeyframe channelOnly(0.2, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  // This key has the same type as the relax keys. What keeps it from being removed by a bake is
  // that it holds no vertex offsets.
  channelOnly.SetChannelValues({{ON_UuidFromString(L"11111111-2222-3333-4444-555555555555"), 4.0}});
  AnimationKeyframe rotation(0.3, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
  track.SetKeyframes({channelOnly, rotation});
  RelaxParams p;
  p.duration = 0.2;
  ASSERT_TRUE(BakeRelaxAnimation(track, 0.0, 30.0, p));
  p.duration = 0.1;
  // The first bake wrote 7 keys for 0.2 s. The second must remove those and write its own 4 from
  // time 5 on, so with the channel key and the rotation key the track holds 6.
  ASSERT_TRUE(BakeRelaxAnimation(track, 5.0, 30.0, p));
  EXPECT_EQ(OffsetKeys(track).size(), 4u);
  EXPECT_EQ(track.Keyframes().size(), 6u);
  EXPECT_DOUBLE_EQ(OffsetKeys(track).front()->GetTime(), 5.0);
  double start = 0, end = 0;
  // The clip range must follow the latest bake, 5.0 to 5.1, and not stretch back to the first one,
  // which started at 0.
  ASSERT_TRUE(GetRelaxClipRange(track, start, end));
  EXPECT_DOUBLE_EQ(start, 5.0);
  EXPECT_DOUBLE_EQ(end, 5.1);
}

}  // namespace
