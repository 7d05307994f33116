// The per-track sample cache, on its own, against a model of its contract: at most
// kMaxSamplesPerTrack samples, the one built longest ago rebuilt first, an
// invalidation dropping the keys in its widened range, and a lookup never
// answering with another time's sample; then the cache as the manager and
// the tracks use it.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "track_test_support.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "rh_doc.h"

namespace {

struct Step {
  char op;  // 'g': get at a; 'r': invalidate [a, b]; 'a': invalidate all
  double a;
  double b;
};

struct CacheCase {
  const char* name;
  std::vector<Step> steps;
};

class SampleBucketsTest : public ::testing::TestWithParam<CacheCase> {};

TEST_P(SampleBucketsTest, LookupsMatchTheModelAndNeverAnswerWithAStaleSample) {
  TrackSampleCache cache;
  const TrackContext context;
  AnimationTrack track(TestObjectId(), 3);
  track.SetKind(TrackType::QuaternionKey);
  QuaternionKeyframe k0, k1;
  k0.time = 0.0;
  k1.time = 8.0;
  k1.position = ON_3dPoint(8, 0, 0);
  track.SetQuaternionKeys({k0, k1});
  const ON_UUID trackId = track.GetTrackId();
  const size_t cap = TrackSampleCache::kMaxSamplesPerTrack;

  std::vector<double> model;                    // keys in build order, oldest first
  // The sample handed out for a key of the model, learned again after an
  // invalidation (which may move the samples it keeps).
  std::map<double, const TrackSample*> handed;
  for (size_t n = 0; n < GetParam().steps.size(); ++n) {
    const Step& st = GetParam().steps[n];
    SCOPED_TRACE(testing::Message() << "step " << n);
    if (st.op == 'g') {
      const double key = TrackSampleCache::TimeKey(st.a);
      const TrackSample* s = cache.Sample(track, st.a, context);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(TrackSampleCache::TimeKey(s->time), key);
      ASSERT_TRUE(s->hasTrs);
      EXPECT_NEAR(s->trs.position.x, s->time, 1e-9);
      if (std::find(model.begin(), model.end(), key) != model.end()) {
        if (handed.count(key)) {
          EXPECT_EQ(s, handed[key]);  // a hit builds nothing and moves nothing
        }
        handed[key] = s;
      } else {
        if (model.size() == cap) {
          if (handed.count(model.front())) {
            EXPECT_EQ(s, handed[model.front()]);  // the oldest is rebuilt in place
          }
          handed.erase(model.front());
          model.erase(model.begin());
        }
        for (const auto& [other, held] : handed) EXPECT_NE(s, held) << other;
        model.push_back(key);
        handed[key] = s;
      }
    } else {
      const bool all = st.op == 'a';
      cache.Drop(trackId, all ? NAN : st.a, st.b);
      const double lo = std::min(st.a, st.b) - 1e-5 - 1e-12, hi = std::max(st.a, st.b) + 1e-5 + 1e-12;
      std::erase_if(model, [&](double key) { return all || (key >= lo && key <= hi); });
      handed.clear();
    }
    EXPECT_EQ(cache.Count(trackId), model.size());
    // Every sample handed out since the last invalidation still answers for its own time.
    for (const auto& [key, held] : handed) EXPECT_EQ(TrackSampleCache::TimeKey(held->time), key);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SampleBucketsTest,
    ::testing::Values(
        CacheCase{"FillPastTheBoundThenRevisit", {{'g', 1, 0}, {'g', 2, 0}, {'g', 3, 0}, {'g', 4, 0}, {'g', 5, 0}, {'g', 6, 0}, {'g', 3, 0},
                                                  {'g', 1, 0}, {'g', 6, 0}, {'g', 7, 0}, {'g', 2, 0}}},
        CacheCase{"DropTheMiddleThenRefill", {{'g', 1, 0}, {'g', 2, 0}, {'g', 3, 0}, {'g', 4, 0}, {'r', 2, 3}, {'g', 2.5, 0}, {'g', 3, 0},
                                               {'g', 5, 0}, {'g', 1, 0}, {'g', 4, 0}, {'g', 6, 0}}},
        CacheCase{"DropTheOldestAndTheNewest", {{'g', 1, 0}, {'g', 2, 0}, {'g', 3, 0}, {'g', 4, 0}, {'r', 0.5, 1}, {'r', 4, 4},
                                                 {'g', 4, 0}, {'g', 1, 0}, {'g', 6, 0}, {'g', 2, 0}, {'g', 3, 0}}},
        CacheCase{"DropAllWhileFullThenRefillPastTheBound", {{'g', 1, 0}, {'g', 2, 0}, {'g', 3, 0}, {'g', 4, 0}, {'g', 5, 0}, {'a', 0, 0},
                                                             {'g', 2, 0}, {'g', 5, 0}, {'g', 6, 0}, {'g', 7, 0}, {'g', 8, 0}, {'g', 5, 0}}},
        CacheCase{"KeysAtTheWidenedEdgeAndWithinTheTolerance", {{'g', 1 - 1e-5, 0}, {'g', 2 + 1e-5, 0}, {'g', 2 + 3e-5, 0}, {'g', 1 + 4e-6, 0},
                                                                {'r', 2, 1}, {'g', 1, 0}, {'g', 2 + 3e-5, 0}, {'g', 2, 0}, {'g', 0.5, 0}}}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

// The log of drops says what was asked (ends in order, whole tracks marked),
// forgetting a removed track is not a drop, and a long recording keeps only
// the latest entries.
TEST(SampleCacheLog, RecordsEachDropInOrderAndKeepsOnlyTheLatest) {
  TrackSampleCache cache;
  const ON_UUID a = ON_UuidFromString(L"00000000-0000-0000-0000-00000000000a");
  const ON_UUID b = ON_UuidFromString(L"00000000-0000-0000-0000-00000000000b");
  cache.Drop(a, 3.0, 1.0);
  cache.DropAll(b);
  cache.Erase(a);
  cache.Clear();
  ASSERT_EQ(cache.Invalidations().size(), 2u);
  EXPECT_EQ(cache.Invalidations()[0].trackId, a);
  EXPECT_EQ(cache.Invalidations()[0].t0, 1.0);
  EXPECT_EQ(cache.Invalidations()[0].t1, 3.0);
  EXPECT_FALSE(cache.Invalidations()[0].all);
  EXPECT_EQ(cache.Invalidations()[1].trackId, b);
  EXPECT_TRUE(cache.Invalidations()[1].all);

  for (int i = 0; i < 5000; ++i) cache.Drop(a, i, i);
  EXPECT_LE(cache.Invalidations().size(), 4096u);
  EXPECT_GE(cache.Invalidations().size(), 2048u);
  EXPECT_EQ(cache.Invalidations().back().t0, 4999.0);
  for (size_t i = 1; i < cache.Invalidations().size(); ++i)
    ASSERT_EQ(cache.Invalidations()[i].t0, cache.Invalidations()[i - 1].t0 + 1.0) << i;  // no gap: the oldest went
}

// A track without deformation keys still reports what it looked for when the
// track log is on.
TEST(SampleBucketsLog, ASampleOfATrackWithoutDeformationKeysLogsTheSearchWhenVerbose) {
  ManagerScope manager;
  CommandLineCapture commandLine;
  AnimationTrack* track = manager->GetOrCreateTrack(TestObjectId(), TrackType::QuaternionKey);
  ASSERT_NE(track, nullptr);
  QuaternionKeyframe k0, k1;
  k1.time = 2.0;
  track->SetQuaternionKeys({k0, k1});
  manager->SetVerbose(true);
  const TrackSample* s = manager->GetTrackSample(*track, 1.0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->deformation.hasDeformation);
  EXPECT_NE(commandLine.Take().find(L"No deformation keyframes found"), std::wstring::npos);
}

// A body that held a deformation is emptied when it is rebuilt for a track
// that has none left, even where the invalidation left the body cached.
TEST(SampleBucketsReuse, ABodyRebuiltAfterTheDeformationKeysWentHoldsNoDeformation) {
  ManagerScope manager;
  AnimationTrack* track = manager->GetOrCreateTrack(TestObjectId(), TrackType::QuaternionKey);
  ASSERT_NE(track, nullptr);
  // Keys close around the deformation key keep its edit's range narrow.
  std::vector<QuaternionKeyframe> keys(4);
  keys[1].time = 0.5;
  keys[2].time = 1.5;
  keys[3].time = 8.0;
  track->SetQuaternionKeys(keys);
  AnimationKeyframe key(1.0, KeyframeType::Custom, ON_3dPoint::Origin);
  key.SetVertexOffsets({ON_3dVector(1, 2, 3)});
  ASSERT_TRUE(track->AddKeyframe(key));
  for (double t : {4.0, 5.0, 6.0, 7.0}) {
    const TrackSample* s = manager->GetTrackSample(*track, t);
    ASSERT_TRUE(s->deformation.hasDeformation) << t;
    ASSERT_EQ(s->deformation.vertexOffsets.size(), 1u) << t;
  }
  ASSERT_TRUE(track->RemoveKeyframesAt(1.0));
  ASSERT_EQ(manager->SampleCache().Count(track->GetTrackId()), 4u);  // the samples of 4 to 7 stay
  for (double t : {2.0, 2.5, 3.0, 3.5, 0.5}) {
    const TrackSample* s = manager->GetTrackSample(*track, t);
    EXPECT_FALSE(s->deformation.hasDeformation) << t;
    EXPECT_TRUE(s->deformation.vertexOffsets.empty()) << t;
  }
}

// A sample is built in the context given: a path deformation finds its path
// in the context's document, not in the active one.
TEST(TrackSampleCacheBuild, TheContextsDocumentHoldsThePath) {
  CRhinoDoc doc;
  ON_NurbsCurve line;
  line.CreateLine(ON_Line({0, 0, 0}, {20, 0, 0}));
  AnimationTrack track(TestObjectId(), 1);
  track.SetKind(TrackType::GD2Clip);
  track.SetGD2PathCurveId(doc.AddCurveObject(line)->Id());
  track.SetDuration(2.0);
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  track.SetMeshSnapshot(mesh);
  TrackSampleCache cache;
  TrackContext context;
  EXPECT_FALSE(cache.Sample(track, 1.0, context)->deformation.hasDeformation);
  cache.DropAll(track.GetTrackId());
  context.document = &doc;
  const TrackSample* s = cache.Sample(track, 1.0, context);
  ASSERT_TRUE(s->deformation.hasDeformation);
  EXPECT_NEAR(10.0, s->deformation.vertexOffsets.at(0).x, 1e-6);
  cache.Erase(track.GetTrackId());
  EXPECT_EQ(0u, cache.Count(track.GetTrackId()));
}

// A track asks a pass's cache only while the context says a pass runs.
TEST(TrackSampleCacheBuild, OnlyARunningPassAnswersFromTheCache) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetKind(TrackType::QuaternionKey);
  QuaternionKeyframe k0, k1;
  k1.time = 2.0;
  k1.position = ON_3dPoint(2, 0, 0);
  track.SetQuaternionKeys({k0, k1});
  TrackSampleCache cache;
  TrackContext context;
  context.sampleCache = &cache;
  ON_Xform x;
  ASSERT_TRUE(track.GetTransformAtTime(context, 1.0, x, ON_3dPoint::Origin));
  EXPECT_EQ(0u, cache.Count(track.GetTrackId()));
  context.passRunning = true;
  ON_Xform inPass;
  ASSERT_TRUE(track.GetTransformAtTime(context, 1.0, inPass, ON_3dPoint::Origin));
  EXPECT_EQ(1u, cache.Count(track.GetTrackId()));
  EXPECT_TRUE(x == inPass);
}

}  // namespace
