/*
 * Checks the cache of evaluated samples kept for a track: which requests share one, which samples
 * an edit or an explicit call drops, and which is rebuilt when the track is full. Samples are
 * requested straight from the manager, with no pass, so the boxes stay at rest. A returned pointer
 * leads to a slot that a later request may refill, so a value needed after that is copied first.
 */
#include <cmath>

#include "evaluation_test_support.h"

namespace {

using SampleCacheTest = EvaluationTest;

TEST_F(SampleCacheTest, RequestsInOneBucketShareTheFirstSample) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  const TrackSample* a = manager->GetTrackSample(*track, 1.0);
  const TrackSample* b = manager->GetTrackSample(*track, 1.0 + 3e-6);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->time, 1.0);
  ASSERT_TRUE(a->hasTrs);
  EXPECT_NEAR(a->trs.position.x, Centre(id).x + 2.0, 1e-9);
  QuaternionKeyframe q;
  ASSERT_TRUE(manager->GetCachedQuaternionSample(*track, 1.0 + 3e-6, q));
  EXPECT_EQ(q.time, 1.0 + 3e-6);  // the request's time, the bucket's values
}

TEST_F(SampleCacheTest, InvalidationDropsTheRangeWidenedByTheToleranceAndNaNDropsAll) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {4.0, {4, 0, 0}, 0.0}});
  const ON_UUID trackId = track->GetTrackId();
  for (double t : {1.0 - 1e-5, 2.0 + 1e-5, 2.0 + 3e-5, 0.5}) manager->GetTrackSample(*track, t);
  ASSERT_EQ(manager->SampleCache().Count(trackId), 4u);
  // The bounds are given in reverse and still mean 1 s to 2 s. The samples at 0.99999 and 2.00001
  // fall within the tolerance and go; 2.00003 lies beyond it.
  manager->InvalidateTrackCaches(trackId, 2.0, 1.0);
  EXPECT_EQ(manager->SampleCache().Count(trackId), 2u);  // 2.00003 and 0.5 stay
  manager->InvalidateTrackCaches(trackId, NAN, 1.0);
  EXPECT_EQ(manager->SampleCache().Count(trackId), 0u);
}

TEST_F(SampleCacheTest, AnEditIsSeenAtOnceAndTheCacheStaysBounded) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {4.0, {4, 0, 0}, 0.0}});
  for (int i = 0; i < 10000; ++i) manager->GetTrackSample(*track, i * 0.001);
  EXPECT_LE(manager->SampleCache().Count(track->GetTrackId()), TrackSampleCache::kMaxSamplesPerTrack);
  // Copied as a number, because the edit makes the sample stale. Halfway to the key the offset is
  // 2, and it becomes 4 when the key at 4 s moves from 4 to 8.
  const double before = manager->GetTrackSample(*track, 2.0)->trs.position.x;
  QuaternionKeyframe k;
  k.time = 4.0;
  k.position = Centre(id) + ON_3dVector(8, 0, 0);
  track->SetQuaternionKeyAt(4.0, k);  // the track tells the manager which samples went stale
  EXPECT_NEAR(manager->GetTrackSample(*track, 2.0)->trs.position.x - before, 2.0, 1e-9);
}

// A sample handed out stays that sample while newer ones are built: a full
// track rebuilds only the bucket built longest ago, in its place.
TEST_F(SampleCacheTest, AFullTrackRebuildsOnlyItsOldestBucket) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {8.0, {8, 0, 0}, 0.0}});
  const double times[] = {1.0, 2.0, 3.0, 4.0};
  const TrackSample* held[4];
  for (int i = 0; i < 4; ++i) held[i] = manager->GetTrackSample(*track, times[i]);
  // The hit does not make this bucket younger: the next new time still takes its place, since age
  // counts from when a bucket was built and not from its last use.
  EXPECT_EQ(manager->GetTrackSample(*track, 1.0), held[0]);  // a hit builds nothing
  const TrackSample* fifth = manager->GetTrackSample(*track, 5.0);
  EXPECT_EQ(fifth, held[0]);
  EXPECT_EQ(fifth->time, 5.0);
  EXPECT_NEAR(fifth->trs.position.x, Centre(id).x + 5.0, 1e-9);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(held[i]->time, times[i]);
    EXPECT_NEAR(held[i]->trs.position.x, Centre(id).x + times[i], 1e-9);
    EXPECT_EQ(manager->GetTrackSample(*track, times[i]), held[i]);
  }
  const TrackSample* again = manager->GetTrackSample(*track, 1.0);  // gone: the next oldest is rebuilt
  // The slot that held 1 s now holds 5 s and is the newest, so the 2 s bucket gives way.
  EXPECT_EQ(again, held[1]);
  EXPECT_EQ(again->time, 1.0);
  EXPECT_EQ(manager->SampleCache().Count(track->GetTrackId()), TrackSampleCache::kMaxSamplesPerTrack);
}

TEST_F(SampleCacheTest, RemovingATrackForgetsItsSamples) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {4.0, {4, 0, 0}, 0.0}});
  // Read now because the track pointer must not be used once the track is removed.
  const ON_UUID trackId = track->GetTrackId();
  manager->GetTrackSample(*track, 1.0);
  ASSERT_TRUE(manager->RemoveTrack(id, TrackType::QuaternionKey));
  EXPECT_EQ(manager->SampleCache().Count(trackId), 0u);
}

}  // namespace
