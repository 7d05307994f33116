/*
 * Checks how a track of kind QuaternionKey stores, edits and samples its position-and-rotation
 * keys. The tests share a fixture that gives each one a fresh, empty track. Where a manager owns
 * the track, key times land on its frame grid and edits appear in its sample cache's invalidation
 * log; elsewhere the bare track is used and times stay as given. Edits are judged by reading back
 * the key times and positions, and sampling by comparing interpolated values, first from the keys
 * and finally from a baked pool that an edit makes stale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "track_test_support.h"
#include "animation/AnimPool.h"
#include "test_values.h"

namespace {

// The x position doubles as a tag: when two keys compete for one time, position.x tells which of
// them survived.
QuaternionKeyframe QKey(double t, double x = 0.0, ON_Quaternion q = ON_Quaternion::Identity) {
  QuaternionKeyframe k;
  k.time = t;
  k.position = ON_3dPoint(x, 0, 0);
  k.rotation = q;
  return k;
}

// The result is compared with exact equality, so a time that was snapped to nearly the right value
// would fail.
std::vector<double> QuaternionKeyTimes(const AnimationTrack& track) {
  std::vector<double> t;
  for (const QuaternionKeyframe& k : track.QuaternionKeys()) t.push_back(k.time);
  return t;
}

struct QuaternionTrack : ::testing::Test {
  QuaternionTrack() : track(TestObjectId(), 3) { track.SetKind(TrackType::QuaternionKey); }
  AnimationTrack track;
};

TEST_F(QuaternionTrack, AddSnapsAndReplacesOnItsFrame) {
  ManagerScope manager(30.0, 10.0);
  // Declared after the manager, so it is destroyed before it; the track is a fixture member and
  // outlives both.
  const auto owned = manager.Own(track);
  ASSERT_TRUE(track.AddQuaternionKey(QKey(0.0)));
  ASSERT_TRUE(track.AddQuaternionKey(QKey(1.0)));
  // At 30 frames per second 0.51 * 30 = 15.3 rounds to frame 15, which is stored as 0.5.
  ASSERT_TRUE(track.AddQuaternionKey(QKey(0.51, 1)));
  EXPECT_EQ((std::vector<double>{0.0, 0.5, 1.0}), QuaternionKeyTimes(track));
  // Empties the log so that the count below covers the replacement alone and not the three
  // inserts.
  manager->SampleCache().ClearInvalidations();
  ASSERT_TRUE(track.AddQuaternionKey(QKey(0.49, 2)));  // frame 15 again
  EXPECT_EQ((std::vector<double>{0.0, 0.5, 1.0}), QuaternionKeyTimes(track));
  EXPECT_EQ(2.0, track.QuaternionKeys()[1].position.x);
  ASSERT_EQ(1u, manager->SampleCache().Invalidations().size());  // [0.5, 0.5] widened to the neighbours
  EXPECT_DOUBLE_EQ(0.0, manager->SampleCache().Invalidations()[0].t0);
  EXPECT_DOUBLE_EQ(1.0, manager->SampleCache().Invalidations()[0].t1);
}

TEST_F(QuaternionTrack, WithoutGridKeysApartMoreThanStrictToleranceStay) {
  track.AddQuaternionKey(QKey(1.0));
  track.AddQuaternionKey(QKey(1.0000005, 1));  // within 1e-6: the same key
  // 1.5e-6 after the stored key, so it is a key of its own. The stored time is 1.0000005 because
  // the second add replaced the first key's time as well as its value.
  track.AddQuaternionKey(QKey(1.000002, 2));
  EXPECT_EQ((std::vector<double>{1.0000005, 1.000002}), QuaternionKeyTimes(track));
}

TEST_F(QuaternionTrack, NonFiniteTimesAreRejected) {
  ManagerScope manager(30.0);
  const auto owned = manager.Own(track);
  EXPECT_FALSE(track.AddQuaternionKey(QKey(std::nan(""))));
  EXPECT_FALSE(track.AddQuaternionKey(QKey(HUGE_VAL)));
  EXPECT_FALSE(track.SetQuaternionKeyAt(1.0, QKey(-HUGE_VAL)));
  EXPECT_TRUE(track.QuaternionKeys().empty());
  // The bulk setter drops only the bad entry and keeps the rest, where the single-key calls above
  // refuse outright.
  track.SetQuaternionKeys({QKey(std::nan("")), QKey(2.0)});
  EXPECT_EQ((std::vector<double>{2.0}), QuaternionKeyTimes(track));
}

// A finite time whose frame lies past every number would be stored at a
// time the next read of the block drops: it is refused like one that is not
// finite.
TEST_F(QuaternionTrack, TimesWhoseFrameIsPastEveryNumberAreRejected) {
  ManagerScope manager(30.0);
  const auto owned = manager.Own(track);
  // 1e308 * 30 exceeds the largest double, about 1.8e308, so the frame number overflows to
  // infinity although the time itself is finite.
  EXPECT_FALSE(track.AddQuaternionKey(QKey(1e308)));
  EXPECT_FALSE(track.SetQuaternionKeyAt(1.0, QKey(-1e308)));
  ASSERT_TRUE(track.AddQuaternionKey(QKey(1.0)));
  EXPECT_FALSE(track.MoveQuaternionKeyTime(1.0, 1e308, 0.0));
  EXPECT_EQ((std::vector<double>{1.0}), QuaternionKeyTimes(track));
}

TEST_F(QuaternionTrack, SetQuaternionKeysCollapsesFrames) {
  ManagerScope manager(30.0);
  const auto owned = manager.Own(track);
  // Given out of order on purpose. Sorted they are 1.0, 1.01 and 2.0; 1.01 * 30 = 30.3 rounds to
  // frame 30, the frame of 1.0, so the key tagged 2 wins there.
  track.SetQuaternionKeys({QKey(2.0, 3), QKey(1.0, 1), QKey(1.01, 2)});
  EXPECT_EQ((std::vector<double>{1.0, 2.0}), QuaternionKeyTimes(track));
  EXPECT_EQ(2.0, track.QuaternionKeys()[0].position.x);  // of one frame, the last in sorted order survives
}

TEST_F(QuaternionTrack, ReplacementAtANewTimeLeavesOneKeyPerFrame) {
  ManagerScope manager(30.0);
  const auto owned = manager.Own(track);
  track.AddQuaternionKey(QKey(1.0, 1));
  track.AddQuaternionKey(QKey(2.0, 2));
  // The replacement carries its own time, so two keys go: the one addressed at 1.0 and the one
  // already on the frame of 2.0.
  ASSERT_TRUE(track.SetQuaternionKeyAt(1.0, QKey(2.0, 9)));
  EXPECT_EQ((std::vector<double>{2.0}), QuaternionKeyTimes(track));
  EXPECT_EQ(9.0, track.QuaternionKeys()[0].position.x);
  // Moving onto an occupied frame displaces that key too.
  track.AddQuaternionKey(QKey(3.0, 3));
  ASSERT_TRUE(track.MoveQuaternionKeyTime(3.0, 2.0));
  EXPECT_EQ((std::vector<double>{2.0}), QuaternionKeyTimes(track));
  EXPECT_EQ(3.0, track.QuaternionKeys()[0].position.x);
}

TEST_F(QuaternionTrack, HemispheresAreAligned) {
  const ON_Quaternion q = ON_Quaternion::Rotation(0.3, ON_3dVector::ZAxis);
  // q and -1.0 * q are the same rotation, but interpolating between opposite signs would take the
  // long way round. A dot product of at least zero between neighbours rules that out.
  track.SetQuaternionKeys({QKey(0, 0, q), QKey(1, 0, -1.0 * q), QKey(2, 0, q), QKey(3, 0, -1.0 * q)});
  for (size_t i = 1; i < track.QuaternionKeys().size(); ++i) {
    const ON_Quaternion& a = track.QuaternionKeys()[i - 1].rotation;
    const ON_Quaternion& b = track.QuaternionKeys()[i].rotation;
    EXPECT_GE(a.a * b.a + a.b * b.b + a.c * b.c + a.d * b.d, 0.0) << i;
  }
  // Inserting in the middle keeps the invariant for every later key.
  track.AddQuaternionKey(QKey(0.5, 0, -1.0 * ON_Quaternion::Rotation(2.9, ON_3dVector::ZAxis)));
  for (size_t i = 1; i < track.QuaternionKeys().size(); ++i) {
    const ON_Quaternion& a = track.QuaternionKeys()[i - 1].rotation;
    const ON_Quaternion& b = track.QuaternionKeys()[i].rotation;
    EXPECT_GE(a.a * b.a + a.b * b.b + a.c * b.c + a.d * b.d, 0.0) << i;
  }
}

TEST_F(QuaternionTrack, NormalizationIsReportedWhenVerbose) {
  CommandLineCapture capture;
  ManagerScope manager(30.0);
  const auto owned = manager.Own(track);
  manager->SetVerbose(true);
  const ON_Quaternion q = ON_Quaternion::Rotation(0.3, ON_3dVector::ZAxis);
  track.SetQuaternionKeys({QKey(0, 0, q), QKey(1, 0, -1.0 * q), QKey(2, 0, q)});
  // Only the middle key counts as flipped: the third is compared with the second after its flip,
  // and already agrees with it.
  EXPECT_NE(std::wstring::npos, capture.Take().find(L"Normalized 3 quaternion keyframes (1 flipped for shortest path)\n"));
}

TEST_F(QuaternionTrack, RemoveMarksStaleEvenWithoutMatch) {
  CommandLineCapture capture;
  ManagerScope manager(30.0, 10.0);
  const auto owned = manager.Own(track);
  track.AddQuaternionKey(QKey(1.0));
  ASSERT_TRUE(track.BakePool(manager.Context(), AnimPoolConfig::Uniform30()));
  EXPECT_FALSE(track.IsPoolDirty());
  // Nothing lies at 2.0, so the call returns false, yet the pool baked just before must still
  // become dirty.
  EXPECT_FALSE(track.RemoveQuaternionKeysAt(2.0));
  EXPECT_TRUE(track.IsPoolDirty());
  manager->SampleCache().ClearInvalidations();
  EXPECT_TRUE(track.RemoveQuaternionKeysAt(1.0));
  ASSERT_EQ(1u, manager->SampleCache().Invalidations().size());  // last key gone: the whole range
  EXPECT_DOUBLE_EQ(0.0, manager->SampleCache().Invalidations()[0].t0);
  EXPECT_DOUBLE_EQ(10.0, manager->SampleCache().Invalidations()[0].t1);
}

TEST_F(QuaternionTrack, SampleBetweenAndOutsideKeys) {
  track.AddQuaternionKey(QKey(0.0, 0, ON_Quaternion::Identity));
  track.AddQuaternionKey(QKey(2.0, 4, ON_Quaternion::Rotation(kPi / 2, ON_3dVector::ZAxis)));
  QuaternionKeyframe s;
  ASSERT_TRUE(track.GetQuaternionSampleAtTime(TrackContext(), 1.0, s));
  EXPECT_EQ(1.0, s.time);
  EXPECT_NEAR(2.0, s.position.x, 1e-12);
  // Halfway through a quarter turn is an angle of pi/4, and a quaternion's scalar part is the
  // cosine of half the angle, hence pi/8.
  EXPECT_NEAR(std::cos(kPi / 8), s.rotation.a, 1e-12);
  ASSERT_TRUE(track.GetQuaternionSampleAtTime(TrackContext(), 5.0, s));
  // Past the last key the sample carries the time asked for, while its position holds at that
  // key's.
  EXPECT_EQ(5.0, s.time);
  EXPECT_EQ(4.0, s.position.x);
  ASSERT_TRUE(track.GetQuaternionSampleAtTime(TrackContext(), -1.0, s));
  EXPECT_EQ(0.0, s.position.x);
}

TEST_F(QuaternionTrack, SpeedCurveOvershootExtrapolates) {
  track.AddQuaternionKey(QKey(0.0, 0));
  track.AddQuaternionKey(QKey(1.0, 1));
  SpeedCurveKey a, b;
  a.t = 0.0;
  a.value = 0.0;
  b.t = 2.0;
  b.value = 2.0;
  // Both curve keys lie on value = t, so at 1.5 the curve asks for a point beyond the last key at
  // 1.0. Holding the end key, as plain sampling does outside the keys, would give 1.0 instead of
  // 1.5.
  track.SetSpeedCurveKeys({a, b});
  QuaternionKeyframe s;
  ASSERT_TRUE(track.GetQuaternionSampleAtTime(TrackContext(), 1.5, s));
  EXPECT_NEAR(1.5, s.position.x, 1e-6);  // along the line of the last two keys
}

TEST_F(QuaternionTrack, CleanPoolAnswersUntilTheNextEdit) {
  track.AddQuaternionKey(QKey(0.0, 0));
  track.AddQuaternionKey(QKey(1.0, 1));
  AnimPoolConfig keysOnly;
  keysOnly.strategy = AnimPoolStrategy::KEYFRAME_ONLY;
  CommandLineCapture capture;
  ASSERT_TRUE(track.BakePool(TrackContext(), keysOnly));
  // Tamper with the pool so that its answers can be told apart from the keys'.
  AnimPool* pool = track.GetPool();
  ASSERT_NE(nullptr, pool);
  // The last sample belongs to the key at 1.0, the time queried next; 7 is a value the keys
  // themselves cannot produce there.
  const_cast<std::vector<AnimPoolSample>&>(pool->Samples()).back().position = ON_3dPoint(7, 0, 0);
  QuaternionKeyframe s;
  ASSERT_TRUE(track.GetQuaternionSampleAtTime(TrackContext(), 1.0, s));
  EXPECT_EQ(7.0, s.position.x);
  // The new key at 2.0 leaves the motion up to 1.0 unchanged, but the whole pool is passed over
  // and the keys answer again.
  track.AddQuaternionKey(QKey(2.0, 2));
  ASSERT_TRUE(track.GetQuaternionSampleAtTime(TrackContext(), 1.0, s));
  EXPECT_EQ(1.0, s.position.x);
}

}  // namespace
