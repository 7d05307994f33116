// The animation block: round trips, old versions, the reader's repairs, and
// damaged blocks refused without touching the manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "animation/AnimationBlock.h"
#include "on_mesh.h"
#include "on_point.h"
#include "block_test_support.h"
#include "common/TransformMath.h"
#include "track_test_support.h"

namespace {

// Appends values in the block's encodings, for hand-made old-version blocks.
struct BlockBuilder {
  ON_Write3dmBufferArchive ar{0, 0, 70, 0};
  BlockBuilder& Int(int v) { return ar.WriteInt((ON__INT32)v), *this; }
  BlockBuilder& Double(double v) { return ar.WriteDouble(v), *this; }
  BlockBuilder& Bool(bool v) { return ar.WriteBool(v), *this; }
  BlockBuilder& Uuid(const ON_UUID& v) { return ar.WriteUuid(v), *this; }
  BlockBuilder& String(const wchar_t* s) { return ar.WriteString(ON_wString(s)), *this; }
  BlockBuilder& Header(int version, double end = 4.0, double fps = 30.0, double current = 0.0) {
    return Int(version).Double(end).Double(fps).Double(current).Bool(false).Bool(false);
  }
  std::vector<unsigned char> Bytes() const { return ar.Bytes(); }
};

// A version-1 track record: kind, present, id, category, clips enabled,
// duration, four absent flags, five absent snapshots, rotation clips, keyframes.
void Version1Track(BlockBuilder& b, int kind, const ON_UUID& id, int keyCount) {
  b.Int(kind).Bool(true).Uuid(id).Int(3).Bool(false).Double(1.0);
  for (int i = 0; i < 4 + 5; ++i) b.Bool(false);
  b.Bool(false).Double(360.0).Int(0);
  b.Int(keyCount);
  for (int k = 0; k < keyCount; ++k) {
    b.Double(0.5 * k).Int(KeyframeType::Position).Double(k).Double(0).Double(0).Int(0);
    for (int f = 0; f < 2 + 4 + 3; ++f) b.Bool(false);  // rotation, scale, 4 snapshots, 3 payloads
  }
}

}  // namespace

TEST(AnimationBlock, EveryKindRoundTripsByteForByte) {
  AnimationManager source;
  FillEveryKind(source);
  const std::vector<unsigned char> first = WriteBlock(source);
  AnimationManager copy;
  ASSERT_TRUE(ReadBlock(copy, first));
  EXPECT_EQ(first, WriteBlock(copy));
  EXPECT_EQ(source.Registry().TrackCount(), copy.Registry().TrackCount());
  EXPECT_EQ(24.0, copy.GetFrameRate());
  EXPECT_EQ(8.0, copy.GetEndTime());
  EXPECT_TRUE(copy.IsLooping());
  const AnimationTrack* follower = copy.GetTrack(BlockTestId(200), TrackType::Keyframe);
  ASSERT_NE(nullptr, follower);
  EXPECT_EQ(copy.GetTrack(BlockTestId(101), TrackType::Keyframe)->GetTrackId(), follower->GetLinkMasterId());
  EXPECT_EQ(1u, copy.Audio().Embedded().size());
  EXPECT_TRUE(copy.ClipSet().IsEnsured());
  EXPECT_EQ(0, copy.GetTrack(BlockTestId(100), TrackType::XZ1Clip)->GetRotationAxisIndex());
  EXPECT_EQ(3, copy.GetTrack(BlockTestId(105), TrackType::GD1Clip)->GetGD1Count());
}

TEST(AnimationBlock, SnapshotModeLeavesAudioOutAndUndoRestoreKeepsIt) {
  AnimationManager m;
  FillEveryKind(m);
  const std::vector<unsigned char> snapshot = WriteBlock(m, false);
  EXPECT_LT(snapshot.size(), WriteBlock(m, true).size());
  ASSERT_TRUE(ReadBlock(m, snapshot, true));
  EXPECT_EQ(1u, m.Audio().Embedded().size());
  ASSERT_TRUE(ReadBlock(m, snapshot, false));
  EXPECT_TRUE(m.Audio().Embedded().empty());
}

TEST(AnimationBlock, RotationAndScaleKeyComesBackAsItsScale) {
  AnimationManager m;
  AnimationKeyframe k(0.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
  k.SetRotation(ON_Quaternion::Rotation(1.0, ON_3dVector(1, 0, 0)));
  k.SetScale(ON_3dVector(2, 3, 4));
  k.value = ON_3dPoint(9, 9, 9);
  m.GetOrCreateTrack(BlockTestId(1), TrackType::Keyframe)->SetKeyframes({k});
  AnimationManager copy;
  ASSERT_TRUE(ReadBlock(copy, WriteBlock(m)));
  EXPECT_EQ(ON_3dPoint(2, 3, 4), copy.GetTrack(BlockTestId(1), TrackType::Keyframe)->Keyframes()[0].Value());
}

// Frame axes within a rigid pose's tolerance of orthonormal but not in the
// settled form (x a little long, y a little off the right angle) settle on
// the first read, so a block read back and written again keeps its bytes
// from then on.
TEST(AnimationBlock, NearlyOrthonormalFramesSettleOnFirstRead) {
  const ON_Xform turn = ON_Xform::RotationTransformation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint::Origin);
  const ON_3dVector x(turn[0][0], turn[1][0], turn[2][0]), y(turn[0][1], turn[1][1], turn[2][1]),
      z(turn[0][2], turn[1][2], turn[2][2]);
  const double off = 0.25 * kRigidPoseTolerance;
  struct Case {
    ON_3dVector x, y;
  };
  const Case cases[] = {{(1 + off) * x, y}, {x, y + off * x}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    AnimationManager source;
    AnimationTrack* t = source.GetOrCreateTrack(BlockTestId(1), TrackType::Keyframe);
    t->SetFramePlane(PlaneFromAxes(ON_3dPoint(1, 2, 3), cases[i].x, cases[i].y, z));
    AnimationManager first, second;
    ASSERT_TRUE(ReadBlock(first, WriteBlock(source))) << i;
    const std::vector<unsigned char> settled = WriteBlock(first);
    ASSERT_TRUE(ReadBlock(second, settled)) << i;
    EXPECT_EQ(settled, WriteBlock(second)) << i;
    const ON_Plane& f = second.GetTrack(BlockTestId(1), TrackType::Keyframe)->FramePlane();
    EXPECT_NEAR(1.0, f.xaxis.Length(), 1e-15) << i;
    EXPECT_NEAR(0.0, f.xaxis * f.yaxis, 1e-15) << i;
  }
}

// The last track's speed curve ends the track records, so its count is
// checked against little more than its own keys.
TEST(AnimationBlock, LongSpeedCurveOnTheLastTrackReadsBack) {
  AnimationManager m;
  AnimationTrack* t = m.GetOrCreateTrack(BlockTestId(1), TrackType::Keyframe);
  std::vector<SpeedCurveKey> keys(10);
  for (size_t i = 0; i < keys.size(); ++i) keys[i].t = keys[i].value = 0.5 * i;
  t->SetSpeedCurveKeys(keys);
  const std::vector<unsigned char> bytes = WriteBlock(m);
  AnimationManager copy;
  ASSERT_TRUE(ReadBlock(copy, bytes));
  EXPECT_EQ(10u, copy.GetTrack(BlockTestId(1), TrackType::Keyframe)->SpeedCurveKeys().size());
  EXPECT_EQ(bytes, WriteBlock(copy));
}

TEST(AnimationBlock, VersionOutsideRangeLeavesManagerUntouched) {
  for (int version : {0, 23, -1}) {
    AnimationManager m;
    FillEveryKind(m);
    const std::vector<unsigned char> before = WriteBlock(m);
    BlockBuilder b;
    b.Header(version).Int(0).Int(0);
    CommandLineCapture capture;
    EXPECT_FALSE(ReadBlock(m, b.Bytes())) << version;
    EXPECT_EQ(before, WriteBlock(m)) << version;
    EXPECT_NE(std::wstring::npos, capture.Take().find(L"is not supported")) << version;
  }
}

TEST(AnimationBlock, Version1DefaultsAndHeaderRepairs) {
  struct Row {
    double end, fps, current;
    double wantEnd, wantFps, wantCurrent;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {5.0, 25.0, 9.0, 5.0, 25.0, 5.0},   // current beyond the end: the end
      {-1.0, 30.0, 2.0, 0.0, 30.0, 0.0},  // negative end: 0
      {nan, nan, nan, 4.0, 30.0, 0.0},    // non-finite header values
      {3.0, -5.0, 1.0, 3.0, 30.0, 1.0},   // non-positive rate
      // Rates past the fastest kept (1000 fps), where frame numbers of
      // neighbouring seconds would leave 64 bits, read as that; slower ones stay.
      {4.0, 1e19, 0.0, 4.0, 1000.0, 0.0},
      {4.0, 1e308, 0.0, 4.0, 1000.0, 0.0},
      {4.0, std::numeric_limits<double>::infinity(), 0.0, 4.0, 30.0, 0.0},
      {4.0, 1000.0, 0.0, 4.0, 1000.0, 0.0},
      {4.0, 999.5, 0.0, 4.0, 999.5, 0.0},
      {4.0, 1e-3, 0.0, 4.0, 1e-3, 0.0},
  };
  for (const Row& row : rows) {
    BlockBuilder b;
    b.Header(1, row.end, row.fps, row.current).Int(1).Uuid(BlockTestId(1)).Int(2);
    Version1Track(b, TrackType::HistoryTransform, BlockTestId(50), 2);
    Version1Track(b, TrackType::XZ1Clip, BlockTestId(51), 0);
    b.Int(0);  // clips
    AnimationManager m;
    ASSERT_TRUE(ReadBlock(m, b.Bytes()));
    EXPECT_EQ(row.wantEnd, m.GetEndTime());
    EXPECT_EQ(row.wantFps, m.GetFrameRate());
    EXPECT_EQ(row.wantCurrent, m.GetCurrentTime());
    const AnimationTrack* history = m.GetTrack(BlockTestId(1), TrackType::HistoryTransform);
    ASSERT_NE(nullptr, history);
    EXPECT_TRUE(history->IsHistoryDriven());
    EXPECT_TRUE(history->IsEnabled());
    EXPECT_EQ(2u, history->Keyframes().size());
    const AnimationTrack* xz1 = m.GetTrack(BlockTestId(1), TrackType::XZ1Clip);
    ASSERT_NE(nullptr, xz1);
    EXPECT_FALSE(xz1->IsHistoryDriven());
    EXPECT_EQ(2, xz1->GetRotationAxisIndex());
    EXPECT_FALSE(m.ClipSet().IsEnsured());
    EXPECT_NE(nullptr, m.FindClip(history->GetTrackId()));  // default clips on first use
  }
}

TEST(AnimationBlock, RepeatedIdsAreRepaired) {
  AnimationManager m;
  AnimationTrack* a = m.GetOrCreateTrack(BlockTestId(1), TrackType::Keyframe);
  AnimationTrack* b = m.GetOrCreateTrack(BlockTestId(2), TrackType::Keyframe);
  b->SetTrackId(a->GetTrackId());  // two tracks, one id
  m.IndexTrack(b);
  ON_UUID clip;
  ASSERT_TRUE(m.CreateClip(clip, 0, ON_nil_uuid));
  m.FindClip(clip)->clipId = ON_nil_uuid;  // a record without an id
  AnimationManager copy;
  CommandLineCapture capture;
  ASSERT_TRUE(ReadBlock(copy, WriteBlock(m)));
  const std::wstring log = capture.Take();
  EXPECT_NE(std::wstring::npos, log.find(L"repeated; the later track gets"));
  EXPECT_NE(std::wstring::npos, log.find(L"a clip without an id gets"));
  EXPECT_EQ(2u, copy.Registry().TrackCount());  // every track keeps exactly one index entry
  EXPECT_NE(copy.GetTrack(BlockTestId(1), TrackType::Keyframe)->GetTrackId(),
            copy.GetTrack(BlockTestId(2), TrackType::Keyframe)->GetTrackId());
  for (const auto& [id, c] : copy.Clips()) EXPECT_TRUE(ON_UuidIsNotNil(id));
}

TEST(AnimationBlock, LinkNormalisation) {
  AnimationManager m;
  AnimationTrack* a = m.GetOrCreateTrack(BlockTestId(1), TrackType::Keyframe);
  AnimationTrack* b = m.GetOrCreateTrack(BlockTestId(2), TrackType::Keyframe);
  AnimationTrack* c = m.GetOrCreateTrack(BlockTestId(3), TrackType::Keyframe);
  AnimationTrack* self = m.GetOrCreateTrack(BlockTestId(4), TrackType::Keyframe);
  a->SetLinkMasterId(b->GetTrackId());
  b->SetLinkMasterId(c->GetTrackId());
  self->SetLinkMasterId(self->GetTrackId());
  AnimationManager copy;
  ASSERT_TRUE(ReadBlock(copy, WriteBlock(m)));
  EXPECT_EQ(c->GetTrackId(), copy.GetTrack(BlockTestId(1), TrackType::Keyframe)->GetLinkMasterId());
  EXPECT_EQ(c->GetTrackId(), copy.GetTrack(BlockTestId(2), TrackType::Keyframe)->GetLinkMasterId());
  EXPECT_FALSE(copy.GetTrack(BlockTestId(3), TrackType::Keyframe)->IsLinked());
  EXPECT_FALSE(copy.GetTrack(BlockTestId(4), TrackType::Keyframe)->IsLinked());
}

TEST(AnimationBlock, AudioClipValuesSanitised) {
  struct Row {
    double in, out, length, wantIn, wantOut, wantLength;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {1.0, 1.5, 2.0, 1.0, 3.0, 2.0},   // out = in + length
      {nan, 4.0, 0.0, 0.0, 4.0, 0.0},   // NaN in becomes 0
      {5.0, 2.0, 0.0, 2.0, 5.0, 0.0},   // swapped
      {1.0, 3.0, -2.0, 1.0, 3.0, 0.0},  // negative length: 0, out kept
  };
  for (const Row& row : rows) {
    AnimationManager m;
    ON_UUID id;
    ASSERT_TRUE(m.CreateClip(id, AnimationClip::AudioSegment, ON_nil_uuid));
    AnimationClip* clip = m.FindClip(id);
    clip->sourceIn = row.in;
    clip->sourceOut = row.out;
    clip->length = row.length;
    AnimationManager copy;
    ASSERT_TRUE(ReadBlock(copy, WriteBlock(m)));
    const AnimationClip& got = copy.Clips().at(id);
    EXPECT_EQ(row.wantIn, got.sourceIn);
    EXPECT_EQ(row.wantOut, got.sourceOut);
    EXPECT_EQ(row.wantLength, got.length);
  }
}

// Every prefix of a full block is refused with a log line, and a manager that
// held an animation keeps it; a fresh one stays empty and consistent.
TEST(AnimationBlock, TruncationAtEveryFieldGroupFails) {
  AnimationManager source;
  FillEveryKind(source);
  const std::vector<unsigned char> full = WriteBlock(source);
  AnimationManager fresh;
  AnimationManager held;
  FillEveryKind(held);
  const std::vector<unsigned char> heldBytes = WriteBlock(held);
  CommandLineCapture capture;
  for (size_t cut = 0; cut < full.size(); cut += (cut < 200 ? 1 : 7)) {
    const std::vector<unsigned char> prefix(full.begin(), full.begin() + static_cast<long>(cut));
    ASSERT_FALSE(ReadBlock(fresh, prefix)) << cut;
    ASSERT_FALSE(ReadBlock(held, prefix)) << cut;
    const std::wstring log = capture.Take();
    ASSERT_NE(std::wstring::npos, log.find(L"[TMN] Animation block: ")) << cut;
  }
  EXPECT_EQ(0u, fresh.Registry().TrackCount());
  EXPECT_EQ(0u, fresh.Registry().ObjectCount());
  EXPECT_TRUE(fresh.Clips().empty());
  EXPECT_EQ(heldBytes, WriteBlock(held));
}

TEST(AnimationBlock, HugeCountsRefusedBeforeAllocating) {
  struct Row {
    const char* name;
    std::vector<unsigned char> bytes;
    const wchar_t* message;
  };
  BlockBuilder objects;
  objects.Header(22).Int(0x7FFFFFFF);
  BlockBuilder tracks;
  tracks.Header(22).Int(1).Uuid(BlockTestId(1)).Int(0x40000000);
  BlockBuilder clips;
  clips.Header(22).Int(0).Int(100000000);
  BlockBuilder keys;
  keys.Header(1).Int(1).Uuid(BlockTestId(1)).Int(1);
  keys.Int(1).Bool(true).Uuid(BlockTestId(2)).Int(3).Bool(false).Double(1.0);
  for (int i = 0; i < 9; ++i) keys.Bool(false);
  keys.Bool(false).Double(360.0).Int(0).Int(50000000);
  const Row rows[] = {
      {"objects", objects.Bytes(), L"objects count 2147483647 exceeds the data left"},
      {"tracks", tracks.Bytes(), L"objects count 1073741824 exceeds the data left"},
      {"clips", clips.Bytes(), L"clips count 100000000 exceeds the data left"},
      {"keys", keys.Bytes(), L"keyframes count 50000000 exceeds the data left"},
  };
  for (const Row& row : rows) {
    AnimationManager m;
    CommandLineCapture capture;
    EXPECT_FALSE(ReadBlock(m, row.bytes)) << row.name;
    EXPECT_NE(std::wstring::npos, capture.Take().find(row.message)) << row.name;
    EXPECT_EQ(0u, m.Registry().TrackCount()) << row.name;
  }
}

// A count below zero fails the block: read as zero items, the records it
// stands for would be read as what follows it. Each row would read as a
// block without records were its count zero.
TEST(AnimationBlock, CountsBelowZeroFailTheBlock) {
  struct Row {
    const char* name;
    std::vector<unsigned char> bytes;
    const wchar_t* message;
  };
  BlockBuilder objects;
  objects.Header(22).Int(-1).Int(0).Int(0).Int(0);
  BlockBuilder tracks;
  tracks.Header(22).Int(1).Uuid(BlockTestId(1)).Int(-1).Int(0).Int(0).Int(0);
  BlockBuilder clips;
  clips.Header(22).Int(0).Int(-5).Int(0).Int(0);
  BlockBuilder stored;
  stored.Header(22).Int(0).Int(0).Int(0).Int(-2147483647 - 1);
  const Row rows[] = {
      {"objects", objects.Bytes(), L"[TMN] Animation block: objects count -1 is below zero.\n"},
      {"tracks", tracks.Bytes(), L"[TMN] Animation block: objects count -1 is below zero.\n"},
      {"clips", clips.Bytes(), L"[TMN] Animation block: clips count -5 is below zero.\n"},
      {"stored originals", stored.Bytes(),
       L"[TMN] Animation block: stored originals count -2147483648 is below zero.\n"},
  };
  for (const Row& row : rows) {
    AnimationManager m;
    m.SetLooping(true);
    CommandLineCapture capture;
    EXPECT_FALSE(ReadBlock(m, row.bytes)) << row.name;
    EXPECT_EQ(capture.Take(), row.message) << row.name;
    EXPECT_TRUE(m.IsLooping()) << row.name;
  }
}

namespace {

// A version-2 block of one object with one track of the kind, no keyframes,
// and quaternion keys at the times, at the frame rate.
std::vector<unsigned char> QuaternionKeyBlock(int kind, std::vector<double> times, double fps = 30.0) {
  BlockBuilder b;
  b.Header(2, 4.0, fps).Int(1).Uuid(BlockTestId(1)).Int(1);
  Version1Track(b, kind, BlockTestId(2), 0);
  b.Int(static_cast<int>(times.size()));
  for (size_t i = 0; i < times.size(); ++i) {
    b.Double(times[i]).Double(static_cast<double>(i)).Double(0).Double(0);  // time, position
    b.Double(1).Double(0).Double(0).Double(0);                              // rotation
    b.Double(1).Double(1).Double(1);                                        // scale
  }
  b.Int(0);  // clips
  return b.Bytes();
}

// A block written with one track of the kind, its stored kind then changed.
std::vector<unsigned char> StoredKindChanged(int kind, int storedKind) {
  AnimationManager m;
  m.GetOrCreateTrack(BlockTestId(1), kind);
  std::vector<unsigned char> bytes = WriteBlock(m);
  // After the header (30 bytes), the object count, the object id and its track count.
  std::memcpy(&bytes[30 + 4 + 16 + 4], &storedKind, sizeof storedKind);
  return bytes;
}

// A block holding only one stored original of the kind, its object a point or a mesh.
std::vector<unsigned char> StoredOriginalBlock(int kind, bool mesh) {
  BlockBuilder b;
  b.Header(22).Int(0).Int(0).Int(0).Int(1).Uuid(BlockTestId(7)).Int(kind).Bool(true);
  ON_Mesh triangle;
  triangle.SetVertex(0, ON_3dPoint(0, 0, 0)), triangle.SetVertex(1, ON_3dPoint(1, 0, 0));
  triangle.SetVertex(2, ON_3dPoint(0, 1, 0)), triangle.SetTriangle(0, 0, 1, 2);
  const ON_Point point(ON_3dPoint(1, 2, 3));
  b.ar.WriteObject(mesh ? static_cast<const ON_Object*>(&triangle) : &point);
  return b.Bytes();
}

}  // namespace

// A stored original of a kind outside the table reads as a mesh: its object
// is kept when it is one, and the block refused when it is not, rather than
// dropped.
TEST(AnimationBlock, AStoredOriginalOfAnUnknownKindIsKeptOrRefused) {
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    const wchar_t* message;
  } rows[] = {
      {"a point", StoredOriginalBlock(9, false),
       L"[TMN] Animation block: stored original kind 9 is not a known kind (0 to 4), and its object is not a mesh.\n"},
      {"a mesh", StoredOriginalBlock(9, true), L""},
      {"a mesh of the mesh kind", StoredOriginalBlock(4, true), L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AnimationManager m;
    CommandLineCapture capture;
    EXPECT_EQ(ReadBlock(m, row.bytes), std::wstring(row.message).empty());
    EXPECT_EQ(capture.Take(), row.message);
  }
}

namespace {

// Reads the block into a looping manager: prints `message` (none when the
// block is taken), and a refused block leaves the manager as it was. True
// when the block was taken.
bool ReadOrRefuseLeavingTheManager(AnimationManager& m, const std::vector<unsigned char>& bytes,
                                   const std::wstring& message) {
  m.SetLooping(true);
  CommandLineCapture capture;
  const bool read = ReadBlock(m, bytes);
  EXPECT_EQ(capture.Take(), message);
  EXPECT_EQ(read, message.empty());
  if (!read) {
    EXPECT_TRUE(m.IsLooping());
    EXPECT_EQ(0u, m.Registry().TrackCount());
  }
  return read;
}

}  // namespace

// A record whose values the track would apply and then lose data by is
// refused, naming the value, and the manager is left as it was (the
// document keeps the block as stored): a kind this version does not know,
// quaternion keys on a kind that does not use them, a kind's parameters on
// another kind, and a frame rate that reads as another (above 1000, or
// none) on whose frames the keys would merge. What the format itself drops
// (a key off the time line, a second key on one frame of the block's own
// rate) is left to the track.
TEST(AnimationBlock, ValuesThatWouldLoseDataFailTheBlock) {
  const double inf = std::numeric_limits<double>::infinity();
  // The range of known kinds the refusal names runs to the table's last kind.
  const std::wstring knownKinds = L" is not a known kind (0 to " + std::to_wstring(kTrackTypeCount - 1) + L").\n";
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    std::wstring message;  // empty: read
    size_t keys;           // the quaternion keys the track keeps when read
  } rows[] = {
      {"an unknown kind", QuaternionKeyBlock(1000000, {0, 1}),
       L"[TMN] Animation block: track kind 1000000" + knownKinds, 0},
      {"a kind below the table", QuaternionKeyBlock(-1, {}), L"[TMN] Animation block: track kind -1" + knownKinds, 0},
      {"keys on a keyframe track", QuaternionKeyBlock(TrackType::Keyframe, {0, 1}),
       L"[TMN] Animation block: a track of kind 1 stores 2 quaternion keys, which its kind does not use.\n", 0},
      {"path-follow parameters on a keyframe track", StoredKindChanged(TrackType::GD1Clip, TrackType::Keyframe),
       L"[TMN] Animation block: a track of kind 1 stores GD1Clip parameters, which its kind does not use.\n", 0},
      {"path-deformation parameters on a keyframe track", StoredKindChanged(TrackType::GD2Clip, TrackType::Keyframe),
       L"[TMN] Animation block: a track of kind 1 stores GD2Clip parameters, which its kind does not use.\n", 0},
      {"rotation-axis parameters on a keyframe track", StoredKindChanged(TrackType::XZ1Clip, TrackType::Keyframe),
       L"[TMN] Animation block: a track of kind 1 stores XZ1Clip parameters, which its kind does not use.\n", 0},
      // 13/2^14 s and 22/2^14 s: frames 2 and 3 at 2000 per second, both frame 1 at 1000.
      {"keys apart at a rate that reads slower",
       QuaternionKeyBlock(TrackType::QuaternionKey, {13.0 / 16384, 22.0 / 16384}, 2000),
       L"[TMN] Animation block: frame rate 2000 reads as 1000, on whose frames a track keeps 1 of its quaternion keys, "
       L"not 2.\n",
       0},
      {"keys past every frame once the rate is a new document's",
       QuaternionKeyBlock(TrackType::QuaternionKey, {0, 1e308}, -1),
       L"[TMN] Animation block: frame rate -1 reads as 30, on whose frames a track keeps 1 of its quaternion keys, "
       L"not 2.\n",
       0},
      {"keys a frame apart", QuaternionKeyBlock(TrackType::QuaternionKey, {13.0 / 16384, 30.0 / 16384}, 2000), L"", 2},
      {"a time that is not finite", QuaternionKeyBlock(TrackType::QuaternionKey, {0, inf}), L"", 1},
      {"a time whose frame is past every number", QuaternionKeyBlock(TrackType::QuaternionKey, {0, 1e308}), L"", 1},
      {"two keys on one frame", QuaternionKeyBlock(TrackType::HistoryTransform, {1.01, 0, 1}), L"", 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AnimationManager m;
    if (ReadOrRefuseLeavingTheManager(m, row.bytes, row.message)) {
      const AnimationTrack* track = m.GetTrack(BlockTestId(1), TrackType::QuaternionKey);
      if (!track) track = m.GetTrack(BlockTestId(1), TrackType::HistoryTransform);
      ASSERT_NE(nullptr, track);
      EXPECT_EQ(row.keys, track->QuaternionKeys().size());
      EXPECT_EQ(row.keys, LastReadBlockKeyCount(m));
    }
  }
}

namespace {

// The block's bytes with the first stored double equal to `from` made `to`.
std::vector<unsigned char> WithDouble(std::vector<unsigned char> bytes, double from, double to) {
  for (size_t at = 0; at + sizeof from <= bytes.size(); ++at)
    if (std::memcmp(&bytes[at], &from, sizeof from) == 0) {
      std::memcpy(&bytes[at], &to, sizeof to);
      return bytes;
    }
  ADD_FAILURE() << "no stored " << from;
  return bytes;
}

std::wstring ScaleRefusal(const wchar_t* what, const ON_3dVector& s, double greatest) {
  ON_wString text;
  text.Format(
      L"[TMN] Animation block: %ls (%g, %g, %g) is not one a writer stores (each factor above %g and at most "
      L"%g).\n",
      what, s.x, s.y, s.z, kTransformZeroLength, greatest);
  return text.str();
}

std::wstring SizeRefusal(const ON_3dVector& s) {
  ON_wString text;
  text.Format(
      L"[TMN] Animation block: track scale (%g, %g, %g) is not one a writer stores (each finite and above "
      L"%g).\n",
      s.x, s.y, s.z, kTransformZeroLength);
  return text.str();
}

std::wstring FrameRefusal(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z, const ON_3dPoint& o) {
  ON_wString text;
  text.Format(
      L"[TMN] Animation block: track frame axes (%g, %g, %g), (%g, %g, %g), (%g, %g, %g) at (%g, %g, %g) are "
      L"not unit, at right angles and right-handed.\n",
      x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, o.x, o.y, o.z);
  return text.str();
}

}  // namespace

// A scale, a track frame, a time or an id no writer stores is refused,
// naming it, and the manager is left as it was: a key's or quaternion key's
// scale factor that is zero, negative, not finite, at or below the writers'
// zero length or past the greatest factor, a track scale (a size) at or
// below that zero or not finite, frame axes that are not unit, at right
// angles and right-handed within a rigid pose's tolerance, a keyframe time
// off the time line and a track without an id. The bounds themselves read.
TEST(AnimationBlock, ValuesNoWriterStoresFailTheBlock) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double least = std::nextafter(kTransformZeroLength, 1.0), greatest = kGreatestScaleFactor;
  const double size = std::numeric_limits<double>::max();
  // A source with a distinct value in each place a scale is stored, and a
  // turned frame with distinct axes.
  const ON_3dVector trackScale(1.25, 2.5, 3.75), keyScale(1.375, 1, 1), quaternionScale(0.625, 1, 1);
  const ON_Xform turn = ON_Xform::RotationTransformation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint::Origin);
  const ON_3dVector x(turn[0][0], turn[1][0], turn[2][0]), y(turn[0][1], turn[1][1], turn[2][1]),
      z(turn[0][2], turn[1][2], turn[2][2]);
  const ON_3dPoint origin(1.0625, 2.125, 3.25);
  const auto source = [&](const ON_3dVector& fx, const ON_3dVector& fy, const ON_3dVector& fz) {
    AnimationManager m;
    AnimationTrack* keyed = m.GetOrCreateTrack(BlockTestId(1), TrackType::Keyframe);
    keyed->SetFramePlane(PlaneFromAxes(origin, fx, fy, fz));
    keyed->SetScale(trackScale);
    AnimationKeyframe k(0.5, KeyframeType::Scale, ON_3dPoint::Origin);
    k.SetScale(keyScale);
    keyed->SetKeyframes({k});
    QuaternionKeyframe q;
    q.time = 1.0;
    q.scale = quaternionScale;
    m.GetOrCreateTrack(BlockTestId(2), TrackType::QuaternionKey)->SetQuaternionKeys({q});
    return WriteBlock(m);
  };
  const std::vector<unsigned char> good = source(x, y, z);
  // A scale key's value holds its factors too, stored before them.
  const auto keyIn = [&](const std::vector<unsigned char>& bytes, double s) {
    return WithDouble(WithDouble(bytes, keyScale.x, s), keyScale.x, s);
  };
  const auto key = [&](double s) { return keyIn(good, s); };
  const auto quaternion = [&](double s) { return WithDouble(good, quaternionScale.x, s); };
  const auto track = [&](double s) { return WithDouble(good, trackScale.x, s); };
  // The first track's id, after the header (30 bytes), the object count, the
  // object id, its track count, the track's kind and present flag.
  const auto trackId = [&](const ON_UUID& id) {
    std::vector<unsigned char> bytes = good;
    std::memcpy(&bytes[30 + 4 + 16 + 4 + 4 + 1], &id, sizeof id);
    return bytes;
  };
  const ON_3dVector sub(3 * 4.9406564584124654e-324, 771 * 4.9406564584124654e-324, 0);  // subnormal parts
  const ON_3dVector alongX = x + 1e-11 * y;
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    std::wstring message;  // empty: read
  } rows[] = {
      {"as written", good, L""},
      {"the least factors", keyIn(quaternion(least), least), L""},
      {"the greatest factors", keyIn(quaternion(greatest), greatest), L""},
      {"the least and greatest track sizes", WithDouble(track(least), trackScale.y, size), L""},
      {"a key scale of 0", key(0), ScaleRefusal(L"key scale", {0, 1, 1}, greatest)},
      {"a negative key scale", key(-1.375), ScaleRefusal(L"key scale", {-1.375, 1, 1}, greatest)},
      {"a key scale at the zero length", key(kTransformZeroLength),
       ScaleRefusal(L"key scale", {kTransformZeroLength, 1, 1}, greatest)},
      {"a key scale of 1e300", key(1e300), ScaleRefusal(L"key scale", {1e300, 1, 1}, greatest)},
      {"a key scale past the greatest", key(std::nextafter(greatest, inf)),
       ScaleRefusal(L"key scale", {std::nextafter(greatest, inf), 1, 1}, greatest)},
      {"a NaN key scale", key(nan), ScaleRefusal(L"key scale", {nan, 1, 1}, greatest)},
      {"a quaternion key scale of 0", quaternion(0), ScaleRefusal(L"quaternion key scale", {0, 1, 1}, greatest)},
      {"a quaternion key scale of 1e300", quaternion(1e300),
       ScaleRefusal(L"quaternion key scale", {1e300, 1, 1}, greatest)},
      {"an infinite quaternion key scale", quaternion(inf),
       ScaleRefusal(L"quaternion key scale", {inf, 1, 1}, greatest)},
      {"a track scale of 0", track(0), SizeRefusal({0, 2.5, 3.75})},
      {"a negative track scale", track(-1.25), SizeRefusal({-1.25, 2.5, 3.75})},
      {"an infinite track scale", track(inf), SizeRefusal({inf, 2.5, 3.75})},
      {"a long frame axis", source((1 + 4 * kRigidPoseTolerance) * x, y, z),
       FrameRefusal((1 + 4 * kRigidPoseTolerance) * x, y, z, origin)},
      {"axes off the right angle", source(x, y + 4 * kRigidPoseTolerance * x, z),
       FrameRefusal(x, y + 4 * kRigidPoseTolerance * x, z, origin)},
      {"left-handed axes", source(x, y, -z), FrameRefusal(x, y, -z, origin)},
      {"an x axis with subnormal parts", source(sub, y, z), FrameRefusal(sub, y, z, origin)},
      {"a y axis almost along x", source(x, alongX, z), FrameRefusal(x, alongX, z, origin)},
      {"a keyframe time that is not finite", WithDouble(good, 0.5, nan),
       L"[TMN] Animation block: keyframe time nan is not a time of the time line.\n"},
      {"a track without an id", trackId(ON_nil_uuid), L"[TMN] Animation block: a track of kind 1 has no id.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AnimationManager m;
    if (ReadOrRefuseLeavingTheManager(m, row.bytes, row.message)) EXPECT_EQ(WriteBlock(m), row.bytes);
  }
}
