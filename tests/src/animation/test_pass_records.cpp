// The playback pass's records on their own: one per animated object in the
// registry's order, holding its tracks and pose record, rebuilt exactly
// when a track or a pose record comes or goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/PassRecords.h"
#include "animation/TrackContext.h"
#include "track_test_support.h"

namespace {

ON_UUID PassRecordId(int n) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = static_cast<unsigned int>(n);
  return id;
}

struct PassRecordScene {
  PassRecordScene() {
    registry.InitTemplates();
    registry.GetOrCreate(PassRecordId(1), TrackType::QuaternionKey);
    registry.GetOrCreate(PassRecordId(2), TrackType::QuaternionKey);
    poses[PassRecordId(1)].time = 0.5;
  }
  const PassRecords::Record* Of(const ON_UUID& id) {
    for (const PassRecords::Record& r : records.Refresh(registry, poses))
      if (ON_UuidBytesEqual(r.objectId, id)) return &r;
    return nullptr;
  }
  TrackRegistry registry;
  AppliedPoseMap poses;
  PassRecords records;
};

}  // namespace

TEST(PassRecords, OneRecordPerAnimatedObjectInRegistryOrderWithItsTracksAndPose) {
  PassRecordScene s;
  s.registry.GetOrCreate(PassRecordId(2), TrackType::BZ1Position);
  const auto& list = s.records.Refresh(s.registry, s.poses);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(ON_UuidBytesEqual(list[0].objectId, PassRecordId(1)));
  EXPECT_TRUE(ON_UuidBytesEqual(list[1].objectId, PassRecordId(2)));
  EXPECT_EQ(list[0].tracks, s.registry.ObjectTracks(PassRecordId(1)));
  EXPECT_EQ(list[0].pose, &s.poses[PassRecordId(1)]);
  EXPECT_EQ(list[1].pose, nullptr);
  EXPECT_TRUE(list[1].Has(TrackType::QuaternionKey));
  EXPECT_TRUE(list[1].Has(TrackType::BZ1Position));
  EXPECT_FALSE(list[0].Has(TrackType::BZ1Position));
  EXPECT_FALSE(list[0].Has(-1));
  // A lone track is at hand with its id; with several the pass chooses.
  const AnimationTrack* lone = s.registry.Find(PassRecordId(1), TrackType::QuaternionKey);
  EXPECT_EQ(list[0].only, lone);
  EXPECT_TRUE(ON_UuidBytesEqual(list[0].onlyTrackId, lone->GetTrackId()));
  EXPECT_EQ(list[1].only, nullptr);
  EXPECT_TRUE(ON_UuidIsNil(list[1].onlyTrackId));
}

// Asking ahead for a record's data, with or without a pose record, pool or
// cached samples, makes no pose record and leaves the records current.
TEST(PassRecords, WarmingAheadChangesNothing) {
  PassRecordScene s;
  TrackSampleCache samples;
  const auto& list = s.records.Refresh(s.registry, s.poses);
  const auto builds = s.records.Builds();
  for (const PassRecords::Record& record : list)
    for (int stage = 0; stage < PassRecords::kWarmStages; ++stage) s.records.Warm(record, stage, samples, 0.25);
  EXPECT_EQ(s.poses.size(), 1u);
  EXPECT_TRUE(s.records.Current(s.registry, s.poses));
  EXPECT_EQ(s.records.Builds(), builds);
}

// The walk's chunked requests ask, at each stage, for every record exactly
// once and each before the walk reaches it, whatever the count (an empty
// list, part of a chunk, chunks and a remainder).
TEST(PassRecords, ChunkedWarmingAsksForEveryRecordOnceAndAhead) {
  constexpr std::size_t c = PassRecords::kWarmChunk;
  for (int stage = 0; stage < PassRecords::kWarmStages; ++stage) {
    const std::size_t lead = PassRecords::kWarmChunksAhead[stage] * c;
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, c - 1, c, c + 1, 2 * c, 3 * c + 1, 5 * c + 3}) {
      std::vector<int> asked(n, 0);
      for (std::size_t i = 0; i < n; ++i) {
        const PassRecords::Range r = PassRecords::WarmRange(i, n, stage);
        ASSERT_LE(r.begin, r.end);
        ASSERT_LE(r.end, n);
        ASSERT_LE(r.end - r.begin, PassRecords::kWarmMostAtOnce);
        for (std::size_t j = r.begin; j < r.end; ++j) {
          ++asked[j];
          // Past the start, its whole lead ahead of the walk.
          EXPECT_GE(j, i == 0 ? 0 : i + lead) << "stage " << stage << " n=" << n << " record " << j << " asked for at " << i;
        }
      }
      for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(asked[j], 1) << "stage " << stage << " n=" << n << " record " << j;
    }
  }
  // Stages 0 and 1 ask for the same records at the same steps (the pass looks their objects up once).
  for (std::size_t i = 0; i < 6 * c; ++i) {
    const PassRecords::Range a = PassRecords::WarmRange(i, 6 * c, 0), b = PassRecords::WarmRange(i, 6 * c, 1);
    EXPECT_EQ(a.begin, b.begin);
    EXPECT_EQ(a.end, b.end);
  }
}

TEST(PassRecords, EachGenerationEventRebuildsAndTheNextRefreshSeesIt) {
  struct Case {
    const char* event;
    std::function<void(PassRecordScene&)> change;
    std::function<bool(PassRecordScene&)> seen;
  };
  const std::vector<Case> cases = {
      {"track added to a new object", [](PassRecordScene& s) { s.registry.GetOrCreate(PassRecordId(3), TrackType::Keyframe); },
       [](PassRecordScene& s) { return s.Of(PassRecordId(3)) && s.Of(PassRecordId(3))->Has(TrackType::Keyframe); }},
      {"track added to an animated object", [](PassRecordScene& s) { s.registry.GetOrCreate(PassRecordId(1), TrackType::YD1Position); },
       [](PassRecordScene& s) { return s.Of(PassRecordId(1))->Has(TrackType::YD1Position); }},
      {"object's last track removed", [](PassRecordScene& s) { s.registry.Erase(PassRecordId(2), TrackType::QuaternionKey); },
       [](PassRecordScene& s) { return !s.Of(PassRecordId(2)) && s.records.Refresh(s.registry, s.poses).size() == 1; }},
      {"track replaced by adoption",
       [](PassRecordScene& s) {
         auto* t = new AnimationTrack(PassRecordId(2), 3);
         t->SetKind(TrackType::QuaternionKey);
         s.registry.Adopt(PassRecordId(2), t);
       },
       [](PassRecordScene& s) {
         return s.Of(PassRecordId(2))->tracks->at(TrackType::QuaternionKey).get() == s.registry.Find(PassRecordId(2), TrackType::QuaternionKey);
       }},
      {"every track cleared", [](PassRecordScene& s) { s.registry.Clear(); },
       [](PassRecordScene& s) { return s.records.Refresh(s.registry, s.poses).empty(); }},
      {"pose record added", [](PassRecordScene& s) { s.poses[PassRecordId(2)].time = 1.5; },
       [](PassRecordScene& s) { return s.Of(PassRecordId(2))->pose && s.Of(PassRecordId(2))->pose->time == 1.5; }},
      {"pose record dropped", [](PassRecordScene& s) { s.poses.erase(PassRecordId(1)); },
       [](PassRecordScene& s) { return s.Of(PassRecordId(1))->pose == nullptr; }},
      {"pose records cleared", [](PassRecordScene& s) { s.poses.clear(); },
       [](PassRecordScene& s) { return s.Of(PassRecordId(1))->pose == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    PassRecordScene s;
    s.records.Refresh(s.registry, s.poses);
    const auto builds = s.records.Builds();
    c.change(s);
    EXPECT_FALSE(s.records.Current(s.registry, s.poses));
    EXPECT_TRUE(c.seen(s));
    EXPECT_EQ(s.records.Builds(), builds + 1);
    EXPECT_TRUE(s.records.Current(s.registry, s.poses));
  }
}

TEST(PassRecords, OverwritingAPoseOrFindingTracksKeepsTheRecords) {
  PassRecordScene s;
  const AppliedPose* held = s.Of(PassRecordId(1))->pose;
  const auto builds = s.records.Builds();
  for (int pass = 0; pass < 3; ++pass) {
    s.poses[PassRecordId(1)].time = pass;  // what every pass does to its objects
    s.registry.GetOrCreate(PassRecordId(2), TrackType::QuaternionKey);  // an existing track
    EXPECT_TRUE(s.records.Current(s.registry, s.poses));
    EXPECT_EQ(s.Of(PassRecordId(1))->pose, held);
    EXPECT_EQ(held->time, pass);
  }
  EXPECT_EQ(s.records.Builds(), builds);
  s.records.Clear();
  EXPECT_FALSE(s.records.Current(s.registry, s.poses));
}

TEST(AppliedPoseMap, GenerationMovesOnlyWhenARecordComesOrGoesAndSortedIsInIdOrder) {
  AppliedPoseMap poses;
  const auto g0 = poses.Generation();
  poses[PassRecordId(3)].time = 1;
  poses[PassRecordId(1)].time = 2;
  const auto g1 = poses.Generation();
  EXPECT_GT(g1, g0);
  poses[PassRecordId(3)].time = 4;
  EXPECT_EQ(poses.erase(PassRecordId(9)), 0u);
  poses.clear();
  EXPECT_GT(poses.Generation(), g1);
  const auto g2 = poses.Generation();
  poses.clear();
  EXPECT_EQ(poses.Generation(), g2);
  for (int n : {5, 2, 8}) poses[PassRecordId(n)].time = n;
  poses.erase(poses.find(PassRecordId(8)));
  std::vector<double> order;
  for (const auto& [id, pose] : poses.Sorted()) order.push_back(pose.time);
  EXPECT_EQ(order, (std::vector<double>{2, 5}));
}

// What a caller found is used only while no record came or went since: a
// record dropped or made on the way sends Find and Record back to the map.
TEST(AppliedPoseMap, RememberedRecordHoldsOnlyUntilARecordComesOrGoes) {
  AppliedPoseMap poses;
  poses[PassRecordId(1)].time = 1;
  AppliedPose* one = &poses.find(PassRecordId(1))->second;
  const AppliedPoseMap::Found found = poses.Remember(one);
  const AppliedPoseMap::Found none = poses.Remember(nullptr);
  EXPECT_EQ(poses.Find(PassRecordId(1), found), one);
  EXPECT_EQ(poses.Find(PassRecordId(1), AppliedPoseMap::Found{}), one);
  poses.Record(PassRecordId(1), found).time = 2;  // an overwrite keeps the remembered record
  EXPECT_EQ(poses.Find(PassRecordId(1), found)->time, 2);
  // Stale: another record came, then this one went.
  poses[PassRecordId(2)].time = 3;
  EXPECT_EQ(poses.Find(PassRecordId(2), none)->time, 3);
  poses.erase(PassRecordId(1));
  EXPECT_EQ(poses.Find(PassRecordId(1), found), nullptr);
  poses.Record(PassRecordId(1), found).time = 4;
  EXPECT_EQ(poses.size(), 2u);
  EXPECT_EQ(poses.find(PassRecordId(1))->second.time, 4);
}

// A lone track's sample record is held by handle once it exists; a sample
// record made or forgotten rebuilds the records at the next refresh, and
// warming through a handle of an older generation finds the record by id.
TEST(PassRecords, SampleHandlesFollowTheSampleRecords) {
  PassRecordScene s;
  TrackSampleCache samples;
  const AnimationTrack* lone = s.registry.Find(PassRecordId(1), TrackType::QuaternionKey);
  EXPECT_EQ(s.Of(PassRecordId(1))->samples, nullptr);
  EXPECT_EQ(s.records.Refresh(s.registry, s.poses, &samples)[0].samples, nullptr);
  const auto builds = s.records.Builds();
  samples.Sample(*lone, 0.5, TrackContext());
  EXPECT_EQ(s.records.Refresh(s.registry, s.poses, &samples)[0].samples, samples.Handle(lone->GetTrackId()));
  EXPECT_NE(samples.Handle(lone->GetTrackId()), nullptr);
  EXPECT_EQ(s.records.Builds(), builds + 1);
  // Another sample of a known track makes no record: nothing is rebuilt.
  samples.Sample(*lone, 0.75, TrackContext());
  s.records.Refresh(s.registry, s.poses, &samples);
  EXPECT_EQ(s.records.Builds(), builds + 1);
  // The expected record serves its own track only.
  const AnimationTrack* other = s.registry.Find(PassRecordId(2), TrackType::QuaternionKey);
  s.records.Expect(s.records.Refresh(s.registry, s.poses, &samples)[0], samples);
  samples.Sample(*other, 0.5, TrackContext());
  EXPECT_EQ(samples.Count(other->GetTrackId()), 1u);
  EXPECT_EQ(samples.Count(lone->GetTrackId()), 2u);
  EXPECT_EQ(samples.Sample(*lone, 0.75, TrackContext())->time, 0.75);
  EXPECT_EQ(samples.Count(lone->GetTrackId()), 2u);
  // Forgotten, the record is neither warmed nor expected through the old handle.
  const PassRecords::Record stale = s.records.Refresh(s.registry, s.poses, &samples)[0];
  s.records.Expect(stale, samples);
  samples.Erase(lone->GetTrackId());
  for (int stage = 0; stage < PassRecords::kWarmStages; ++stage) s.records.Warm(stale, stage, samples, 0.25);
  s.records.Expect(stale, samples);
  samples.Sample(*lone, 0.25, TrackContext());
  EXPECT_EQ(samples.Count(lone->GetTrackId()), 1u);
  EXPECT_EQ(s.records.Refresh(s.registry, s.poses, &samples)[0].samples, samples.Handle(lone->GetTrackId()));
}
