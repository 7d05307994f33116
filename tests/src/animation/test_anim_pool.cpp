/*
 * Tests how animation tracks are baked into pools of samples, how poses are looked up between
 * those samples, and how the performance monitor reports progress and pool sizes. Fixture tests
 * add keys to a track, bake it and compare the sample count and the captured command line text.
 * Lookup tests fill or bake a pool and ask for poses at chosen times. The pool manager and the
 * monitor are single shared instances, so tests that use them take their own names, clear the
 * pools or compare with a value read beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "track_test_support.h"
#include "animation/AnimPool.h"
#include "animation/PerformanceMonitor.h"
#include "test_values.h"

namespace {

// Counts matches that do not overlap, as each search resumes behind the last hit. The searched
// text must not be empty: the step would then be zero and the loop would not end.
size_t Count(const std::wstring& text, const std::wstring& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Holds one track and the pool of the latest bake. Output is captured for the whole test, so a
// test calls Take first to drop text it does not want to examine.
struct PoolFixture : ::testing::Test {
  PoolFixture() : track(TestObjectId(), 3) { track.SetKind(TrackType::QuaternionKey); }
  void AddKey(double t, double degreesAboutZ = 0.0) {
    QuaternionKeyframe k;
    k.time = t;
    // Position x equals the key's time, so a pose shows which time it belongs to.
    k.position = ON_3dPoint(t, 0, 0);
    k.rotation = ON_Quaternion::Rotation(degreesAboutZ * kPi / 180.0, ON_3dVector::ZAxis);
    ASSERT_TRUE(track.AddQuaternionKey(k));
  }
  // Each call builds a fresh pool and destroys the previous one, so a reference from an earlier
  // call must not be used afterwards. The success flag goes to ok, because the return value is the
  // pool.
  AnimPool& Bake(int strategy, double fps = 30.0, int maxSamples = kAnimPoolDefaultMaxSamples, double threshold = 0.5) {
    AnimPoolConfig c;
    c.strategy = strategy;
    c.fps = fps;
    c.maxSamples = maxSamples;
    c.adaptiveThreshold = threshold;
    pool = std::make_unique<AnimPool>(L"test");
    ok = pool->Bake(&track, c);
    return *pool;
  }
  CommandLineCapture capture;
  AnimationTrack track;
  std::unique_ptr<AnimPool> pool;
  bool ok = false;
};

TEST_F(PoolFixture, OneKeyUnderEveryStrategy) {
  AddKey(0.5);
  EXPECT_EQ(1u, Bake(AnimPoolStrategy::UNIFORM).SampleCount());
  EXPECT_TRUE(ok);
  EXPECT_EQ(1u, Bake(AnimPoolStrategy::KEYFRAME_ONLY).SampleCount());
  EXPECT_TRUE(pool->Samples()[0].isKeyframe);
  capture.Take();
  EXPECT_EQ(1u, Bake(AnimPoolStrategy::ADAPTIVE).SampleCount());
  const std::wstring out = capture.Take();
  // With a single key there is no span to subdivide, so the adaptive bake is expected to take the
  // keyframe-only path and to log that one instead of its own start line.
  EXPECT_NE(std::wstring::npos, out.find(L"[AnimPool] Keyframe-only bake: 1 keys\n"));
  EXPECT_EQ(std::wstring::npos, out.find(L"Adaptive sampling (threshold"));
}

TEST_F(PoolFixture, UniformOverOneSecond) {
  AddKey(0.0);
  AddKey(1.0);
  capture.Take();
  AnimPool& p = Bake(AnimPoolStrategy::UNIFORM);
  const std::wstring out = capture.Take();
  // One second at 30 fps has 30 steps, and the sample at the end makes 31.
  ASSERT_EQ(31u, p.SampleCount());
  EXPECT_FALSE(p.IsDirty());
  EXPECT_TRUE(p.Samples().front().isKeyframe);
  EXPECT_TRUE(p.Samples().back().isKeyframe);
  // Sample 15 lies at 0.5 s, halfway between the two keys.
  EXPECT_FALSE(p.Samples()[15].isKeyframe);
  // Progress is printed at each third sample, a tenth of 31 rounded down: 3, 6 and so on up to 30,
  // ten lines. 3 of 31 prints as 10% and 30 of 31 as 97%.
  EXPECT_EQ(10u, Count(out, L"uniform bake:"));
  EXPECT_NE(std::wstring::npos, out.find(L"uniform bake: 10% (3/31)\n"));
  EXPECT_NE(std::wstring::npos, out.find(L"uniform bake: 97% (30/31)\n"));
  EXPECT_NE(std::wstring::npos, out.find(L"[AnimPool] Uniform sampling 0.000 -> 1.000 @ 30.0 fps\n"));
  EXPECT_NE(std::wstring::npos, out.find(L"Pool built: 31 samples, time "));
  // 2 of 31 samples are keys, which is 6.45 and prints as 6.5%.
  EXPECT_NE(std::wstring::npos, out.find(L"  Keyframes: 2 (6.5%)\n"));
}

TEST_F(PoolFixture, UniformWithZeroFpsSamplesAtThirty) {
  AddKey(0.0);
  AddKey(1.0);
  capture.Take();
  EXPECT_EQ(31u, Bake(AnimPoolStrategy::UNIFORM, 0.0).SampleCount());
  // The log shows the rate as configured, although the samples were taken at 30 fps.
  EXPECT_NE(std::wstring::npos, capture.Take().find(L"@ 0.0 fps\n"));
}

TEST_F(PoolFixture, ZeroSampleLimit) {
  AddKey(0.0);
  AddKey(1.0, 90.0);
  capture.Take();
  // A limit of 0 stops the bake before its first sample, and that still counts as success: ok is
  // true and the pool is empty.
  EXPECT_EQ(0u, Bake(AnimPoolStrategy::UNIFORM, 30.0, 0).SampleCount());
  EXPECT_TRUE(ok);
  EXPECT_NE(std::wstring::npos, capture.Take().find(L"[AnimPool] Reached max samples (0), stopping uniform bake.\n"));
  EXPECT_EQ(0u, Bake(AnimPoolStrategy::ADAPTIVE, 30.0, 0).SampleCount());
  EXPECT_TRUE(ok);
  EXPECT_NE(std::wstring::npos, capture.Take().find(L"[AnimPool] Reached max samples during adaptive bake.\n"));
}

TEST_F(PoolFixture, HugeSpanIsBoundedByTheLimit) {
  AddKey(0.0);
  // 1e12 seconds at 30 fps would be 3e13 samples, more than a 32-bit count holds. The limit has to
  // apply before the number is used as a count, for the progress lines too.
  AddKey(1e12);
  capture.Take();
  EXPECT_EQ(100000u, Bake(AnimPoolStrategy::UNIFORM).SampleCount());
  const std::wstring out = capture.Take();
  EXPECT_NE(std::wstring::npos, out.find(L"uniform bake: 100% (100000/100000)\n"));
  EXPECT_NE(std::wstring::npos, out.find(L"Reached max samples (100000)"));
  EXPECT_EQ(7u, Bake(AnimPoolStrategy::UNIFORM, 30.0, 7).SampleCount());
}

TEST_F(PoolFixture, AdaptiveSubdividesOnlyWhereTheRotationTurns) {
  AddKey(0.0, 0.0);
  AddKey(1.0, 0.8);
  // Under the threshold of 0.5 degrees a turn of 0.8 is still left whole, so only the two keys
  // remain.
  EXPECT_EQ(2u, Bake(AnimPoolStrategy::ADAPTIVE).SampleCount());
  track.SetQuaternionKeys({});
  AddKey(0.0, 0.0);
  AddKey(1.0, 1.5);
  AnimPool& p = Bake(AnimPoolStrategy::ADAPTIVE);
  // A turn of 1.5 degrees is split once, at 0.5 s. The halves turn by 0.75 each and are not split
  // again.
  ASSERT_EQ(3u, p.SampleCount());
  EXPECT_DOUBLE_EQ(0.5, p.Samples()[1].time);
  EXPECT_FALSE(p.Samples()[1].isKeyframe);
}

TEST_F(PoolFixture, UnknownStrategyAndNullTrack) {
  AddKey(0.0);
  AnimPool p(L"p");
  AnimPoolConfig c;
  c.strategy = 7;
  EXPECT_FALSE(p.Bake(&track, c));
  // A refused bake leaves the pool dirty and adds no history entry, so it cannot be mistaken for a
  // finished build.
  EXPECT_TRUE(p.IsDirty());
  EXPECT_TRUE(p.History().empty());
  EXPECT_FALSE(p.Bake(nullptr, AnimPoolConfig()));
  const std::wstring out = capture.Take();
  EXPECT_NE(std::wstring::npos, out.find(L"Warning: unknown sampling strategy: 7\n"));
  EXPECT_NE(std::wstring::npos, out.find(L"Warning: track is empty; cannot build pool.\n"));
}

TEST(AnimPoolLookup, Interpolation) {
  AnimPool p(L"lookup");
  // Tags differ by kind, 5 for keys and 2 for others, so a result shows which sample its tag came
  // from.
  const auto sample = [](double t, double x, bool key) {
    AnimPoolSample s;
    s.time = t;
    s.position = ON_3dPoint(x, 0, 0);
    s.isKeyframe = key;
    s.tag = key ? 5 : 2;
    s.UpdateTransform();
    return s;
  };
  AnimPoolSample out;
  // An empty pool has nothing to return, so the lookup reports failure.
  EXPECT_FALSE(p.GetInterpolatedSampleAtTime(0.0, out));
  p.AddSample(sample(0.0, 0.0, true));
  p.AddSample(sample(1.0, 10.0, false));
  // Only 5e-7 s after the sample before it, closer than the lookup will divide by.
  p.AddSample(sample(1.0000005, 20.0, false));
  p.AddSample(sample(2.0, 30.0, true));
  // A time before the first sample gives that sample itself, with its key flag, and no
  // extrapolation.
  ASSERT_TRUE(p.GetInterpolatedSampleAtTime(-1.0, out));
  EXPECT_TRUE(out.isKeyframe);
  EXPECT_EQ(0.0, out.time);
  ASSERT_TRUE(p.GetInterpolatedSampleAtTime(0.5, out));
  // Halfway from x = 0 to x = 10. The tag is that of the earlier sample, and the matrix must carry
  // the blended x of 5 as its translation.
  EXPECT_EQ(5.0, out.position.x);
  EXPECT_EQ(5, out.tag);
  EXPECT_EQ(5.0, out.transform.m_xform[0][3]);
  ASSERT_TRUE(p.GetInterpolatedSampleAtTime(1.0, out));  // exactly on a sample: u = 1 of the pair ending there
  EXPECT_EQ(10.0, out.position.x);
  // The pair starts at a keyframe, yet the flag must not be carried over to the blended result.
  EXPECT_FALSE(out.isKeyframe);
  ASSERT_TRUE(p.GetInterpolatedSampleAtTime(1.0000003, out));  // pair closer than 1e-6: the earlier sample
  EXPECT_EQ(10.0, out.position.x);
  // NaN compares false with any number, so a bisection has no meaningful place for it. The
  // expected answer is the first sample.
  ASSERT_TRUE(p.GetInterpolatedSampleAtTime(std::nan(""), out));
  EXPECT_EQ(0.0, out.time);
  double first = -1, last = -1;
  p.GetTimeRange(first, last);
  EXPECT_EQ(0.0, first);
  EXPECT_EQ(2.0, last);
}

TEST_F(PoolFixture, HistoryKeepsTwentyBuilds) {
  AddKey(0.0);
  AnimPool p(L"history");
  for (int i = 0; i < 21; ++i) {
    AnimPoolConfig c;
    c.fps = 1.0 + i;
    ASSERT_TRUE(p.Bake(&track, c));
  }
  ASSERT_EQ(20u, p.History().size());
  // The bakes ran at 1 to 21 fps. With room for 20 entries the first one was dropped, so the
  // oldest left is the one at 2 fps, while the build count still says 21.
  EXPECT_EQ(ON_wString(L"strategy=UNIFORM, fps=2.0, adaptive=0.50deg, max=100000, precompute=true, compress=false"),
            p.History().front().configText);
  EXPECT_EQ(21u, p.BuildCount());
}

TEST(AnimPoolManagerTest, LookupAndRemoval) {
  AnimPoolManager& m = AnimPoolManager::Instance();
  AnimPool* a = m.GetOrCreatePool(L"mgr-a");
  EXPECT_EQ(a, m.GetOrCreatePool(L"mgr-a"));
  EXPECT_EQ(a, m.GetPool(L"mgr-a"));
  // Removing a name that was not added is allowed and does nothing to the others.
  m.RemovePool(L"mgr-missing");
  m.RemovePool(L"mgr-a");
  // GetPool only looks up, unlike GetOrCreatePool, so a removed name gives null.
  EXPECT_EQ(nullptr, m.GetPool(L"mgr-a"));
  EXPECT_EQ(ON_wString(L"UNKNOWN"), AnimPoolStrategyName(3));
}

TEST(PerformanceMonitorTest, ProgressBars) {
  BakeProgress p;
  EXPECT_EQ(ON_wString(L"Not baked"), p.ToString());
  p.active = true;
  p.total = 20;
  p.done = 0;
  EXPECT_EQ(ON_wString(L"[                    ] 0.0% (0/20 tracks) elapsed:0ms remaining:0ms"), p.ToString());
  p.percent = 55.0;
  p.done = 11;
  // The bar has 20 cells of 5 percent each, so 55 percent fills 11.
  EXPECT_EQ(0, p.ToString().Find(L"[===========         ] 55.0%"));
}

TEST(PerformanceMonitorTest, ThreeTrackRefreshPrintsEveryTrack) {
  CommandLineCapture capture;
  PerformanceMonitor& monitor = PerformanceMonitor::Instance();
  // The second round shows that BeginBake starts the count afresh on the shared monitor. Without
  // that, the lines would not begin again at 1 of 3.
  for (int round = 0; round < 2; ++round) {
    monitor.BeginBake(3);
    monitor.UpdateBakeProgress(L"a");
    monitor.UpdateBakeProgress(L"b");
    monitor.UpdateBakeProgress(L"c");
    monitor.EndBake();
    const std::wstring out = capture.Take();
    // Filled cells are rounded down: 33.3 / 5 gives 6 and 66.7 / 5 gives 13.
    EXPECT_NE(std::wstring::npos, out.find(L"  Baking progress: [======              ] 33.3% (1/3 tracks)")) << round;
    EXPECT_NE(std::wstring::npos, out.find(L"  Baking progress: [=============       ] 66.7% (2/3 tracks)")) << round;
    EXPECT_NE(std::wstring::npos, out.find(L"  Baking progress: [====================] 100.0% (3/3 tracks)")) << round;
    EXPECT_NE(std::wstring::npos, out.find(L"Baking finished. Time: "));
  }
  monitor.UpdateBakeProgress(L"late");  // inactive: nothing
  EXPECT_EQ(std::wstring(), capture.Take());
  EXPECT_FALSE(monitor.Progress().active);
}

TEST(PerformanceMonitorTest, TwentyFiveTracksPrintEveryTenPercent) {
  CommandLineCapture capture;
  PerformanceMonitor& monitor = PerformanceMonitor::Instance();
  monitor.BeginBake(25);
  // Each track adds 4 percent. A line comes once at least 10 points have passed since the last
  // one: 4 and 8 are silent, 12 prints, then 24. The last track prints at 100, only 4 points after
  // 96.
  for (int i = 0; i < 25; ++i) monitor.UpdateBakeProgress(L"t");
  monitor.EndBake();
  const std::wstring out = capture.Take();
  EXPECT_EQ(9u, Count(out, L"  Baking progress:"));  // 12, 24, 36, 48, 60, 72, 84, 96, 100
  EXPECT_NE(std::wstring::npos, out.find(L"] 12.0% (3/25 tracks)"));
  EXPECT_NE(std::wstring::npos, out.find(L"] 96.0% (24/25 tracks)"));
}

TEST(PerformanceMonitorTest, PoolStatsCountWholeMegabytesPerPool) {
  AnimPoolManager& m = AnimPoolManager::Instance();
  m.ClearAllPools();
  // Fills about 0.6 MiB per pool, whatever the size of a sample is on the platform.
  const size_t perPool = (size_t)(0.6 * 1048576.0 / sizeof(AnimPoolSample));
  for (const wchar_t* name : {L"stat-a", L"stat-b", L"stat-c"}) {
    AnimPool* p = m.GetOrCreatePool(name);
    for (size_t i = 0; i < perPool; ++i) p->AddSample(AnimPoolSample());
  }
  PerformanceMonitor& monitor = PerformanceMonitor::Instance();
  const std::uint64_t refreshes = monitor.Stats().poolRefreshes;
  monitor.UpdatePoolStats();
  EXPECT_EQ(3u, monitor.Stats().poolCount);
  EXPECT_EQ(3 * perPool, monitor.Stats().totalSamples);
  // Megabytes are cut to whole numbers pool by pool, so 0.6 three times sums to 0. Adding the
  // bytes first would give 1.8 and so 1.
  EXPECT_EQ(0u, monitor.Stats().totalMemoryMB);
  // Samples added by hand do not make a pool clean, so the three that were not baked count as
  // dirty.
  EXPECT_EQ(3u, monitor.Stats().dirtyPools);
  EXPECT_EQ(refreshes + 1, monitor.CountPoolRefresh());
  m.ClearAllPools();
}

}  // namespace

namespace {

// The lookup form of a baked pool against the samples read by bisection and
// the library's slerp: turning, still (a chord blend) and half-turn segments,
// changing and constant scale, under every strategy.
TEST(AnimPoolLookup, PoseFormAgreesWithTheSamples) {
  struct Case {
    int strategy;
    double fps;
    bool scaled;
  };
  const Case cases[] = {{AnimPoolStrategy::UNIFORM, 30.0, false}, {AnimPoolStrategy::UNIFORM, 7.0, true},
                        {AnimPoolStrategy::KEYFRAME_ONLY, 30.0, true}, {AnimPoolStrategy::ADAPTIVE, 30.0, false}};
  for (const Case& c : cases) {
    CommandLineCapture capture;
    AnimationTrack track(TestObjectId(), 3);
    track.SetKind(TrackType::QuaternionKey);
    // Equal neighbours make still segments. From 1.2 to 4.3 is 3.1 radians, close to a half turn,
    // and the step of 1e-10 is almost still, where a slerp would divide by a tiny sine.
    const double angles[] = {0.0, 0.0, 1.2, 1.2, 4.3, 4.3 + 1e-10, 2.0};
    std::vector<QuaternionKeyframe> keys;
    for (int i = 0; i < 7; ++i) {
      QuaternionKeyframe k;
      k.time = 0.3 * i;
      k.position = ON_3dPoint(i, 2.0 * i * i, -i);
      k.rotation = ON_Quaternion::Rotation(angles[i], ON_3dVector(0.2, -0.5, 1.0));
      if (c.scaled) k.scale = ON_3dVector(1.0 + 0.1 * i, 1.0, 2.0 - 0.2 * i);
      keys.push_back(k);
    }
    track.SetQuaternionKeys(keys);
    AnimPoolConfig config;
    config.strategy = c.strategy;
    config.fps = c.fps;
    config.adaptiveThreshold = 2.0;
    AnimPool pool(L"lookup");
    ASSERT_TRUE(pool.Bake(&track, config));
    ASSERT_GT(pool.SampleCount(), 2u);
    int answeredByForm = 0;
    for (double t = -0.05; t < 1.9; t += 0.0123) {
      ON_3dPoint position;
      ON_Quaternion rotation;
      ON_3dVector scale;
      AnimPoolSample want;
      ASSERT_TRUE(pool.GetInterpolatedPoseAtTime(t, position, rotation, scale));
      ASSERT_TRUE(pool.GetInterpolatedSampleAtTime(t, want));
      // Writes into the same variables as the general lookup. Where it answers, the comparisons
      // below therefore test its pose, and elsewhere the one from GetInterpolatedPoseAtTime.
      answeredByForm += pool.InteriorPose(t, position, rotation, scale) ? 1 : 0;
      const std::string where = "strategy " + std::to_string(c.strategy) + " at " + std::to_string(t);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(want.position[k], position[k], 1e-12) << where;
        EXPECT_NEAR(want.scale[k], scale[k], 1e-12) << where;
      }
      // Compared component by component, so the sign must agree as well, although q and -q
      // describe the same rotation.
      EXPECT_NEAR(want.rotation.a, rotation.a, 1e-12) << where;
      EXPECT_NEAR(want.rotation.b, rotation.b, 1e-12) << where;
      EXPECT_NEAR(want.rotation.c, rotation.c, 1e-12) << where;
      EXPECT_NEAR(want.rotation.d, rotation.d, 1e-12) << where;
    }
    // The form answers the interior itself, still segments included.
    EXPECT_GT(answeredByForm, 140) << "strategy " << c.strategy;
  }
}

}  // namespace

namespace {

// At a sample's own time (where the adaptive bake puts quarter frames, say)
// the form answers as well, with that sample's pose, as the library's slerp
// does at a parameter of 1 (the last interior sample's segment included).
TEST(AnimPoolLookup, FormAnswersAtSampleTimes) {
  const int strategies[] = {AnimPoolStrategy::UNIFORM, AnimPoolStrategy::KEYFRAME_ONLY, AnimPoolStrategy::ADAPTIVE};
  for (const int strategy : strategies) {
    for (const bool scaled : {false, true}) {
      CommandLineCapture capture;
      AnimationTrack track(TestObjectId(), 3);
      track.SetKind(TrackType::QuaternionKey);
      std::vector<QuaternionKeyframe> keys;
      for (int i = 0; i < 6; ++i) {
        QuaternionKeyframe k;
        k.time = i / 10.0;
        k.position = ON_3dPoint(0.5 * i, -i, 3.0 * i * i);
        // 0.7 radians per key is about 40 degrees, far above the adaptive threshold of 5 degrees,
        // so that strategy adds samples between the keys.
        k.rotation = ON_Quaternion::Rotation(0.7 * i, ON_3dVector(0.3, 0.4, 1.0));
        if (scaled) k.scale = ON_3dVector(1.0 + 0.2 * i, 1.0, 1.0);
        keys.push_back(k);
      }
      track.SetQuaternionKeys(keys);
      AnimPoolConfig config;
      config.strategy = strategy;
      config.fps = 30.0;
      config.adaptiveThreshold = 5.0;
      AnimPool pool(L"sample times");
      ASSERT_TRUE(pool.Bake(&track, config));
      const std::vector<AnimPoolSample>& samples = pool.Samples();
      ASSERT_GT(samples.size(), 3u);
      // Leaves out the first and last sample, which are not interior times. Writing i + 1 < size
      // avoids subtracting from an unsigned count.
      for (size_t i = 1; i + 1 < samples.size(); ++i) {
        const AnimPoolSample& s = samples[i];
        const std::string where = "strategy " + std::to_string(strategy) + " sample " + std::to_string(i);
        ON_3dPoint position;
        ON_Quaternion rotation;
        ON_3dVector scale;
        // Passes the stored time unchanged, so the lookup lands exactly on the border of two
        // segments. It must answer there and return the sample's own pose.
        ASSERT_TRUE(pool.InteriorPose(s.time, position, rotation, scale)) << where;
        EXPECT_NEAR(s.rotation.a, rotation.a, 1e-12) << where;
        EXPECT_NEAR(s.rotation.b, rotation.b, 1e-12) << where;
        EXPECT_NEAR(s.rotation.c, rotation.c, 1e-12) << where;
        EXPECT_NEAR(s.rotation.d, rotation.d, 1e-12) << where;
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(s.position[k], position[k], 1e-12) << where;
          EXPECT_NEAR(s.scale[k], scale[k], 1e-12) << where;
        }
      }
    }
  }
}

}  // namespace
