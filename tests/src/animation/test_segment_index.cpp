// The evaluated form's building blocks against what they replace: the segment
// index against a binary search, the arc sine and cosine against the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "animation/TrackMath.h"
#include "animation/TrackSegmentIndex.h"

namespace {

// The last s with keys[s] < t (times strictly inside the keys), by bisection.
size_t Expected(const std::vector<double>& keys, double t) {
  return (size_t)(std::lower_bound(keys.begin(), keys.end(), t) - keys.begin()) - 1;
}

void ExpectAgreesWithBisection(const std::vector<double>& keys, const std::vector<double>& times, const char* what) {
  trackmath::SegmentIndex index;
  index.Build(keys);
  for (double t : times) {
    // Where a lookup starts is a segment for any time, outside the keys too.
    ASSERT_LT(index.Guess(t), keys.size() - 1) << what << ", t=" << t;
    if (!(t > keys.front() && t <= keys.back())) continue;
    const size_t s = index.Find(
        t, [&](size_t i) { return keys[i] < t; }, [&](size_t i) { return keys[i + 1] < t; });
    ASSERT_EQ(Expected(keys, t), s) << what << ", t=" << t;
  }
}

// Probes at, just around and between every key, plus random times and
// times outside the keys.
std::vector<double> ProbesFor(const std::vector<double>& keys) {
  std::vector<double> times;
  for (size_t i = 0; i < keys.size(); ++i) {
    times.push_back(keys[i]);
    times.push_back(std::nextafter(keys[i], -HUGE_VAL));
    times.push_back(std::nextafter(keys[i], HUGE_VAL));
    if (i + 1 < keys.size()) times.push_back(0.5 * (keys[i] + keys[i + 1]));
  }
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> draw(keys.front(), keys.back());
  for (int i = 0; i < 2000; ++i) times.push_back(draw(random));
  const double span = keys.back() - keys.front();
  for (double t : {keys.front() - 1.0 - span, keys.back() + 1.0 + span, std::nan(""), HUGE_VAL, -HUGE_VAL}) times.push_back(t);
  return times;
}

TEST(SegmentIndex, AgreesWithBisectionOnEveryKeyLayout) {
  std::vector<double> grid, sums, crowded, duplicates, uneven;
  for (int i = 0; i <= 300; ++i) grid.push_back(i / 30.0);
  for (double t = 0.25; sums.size() < 200; t += 1.0 / 7.0) sums.push_back(t);  // accumulated like a uniform bake
  for (int i = 0; i < 100; ++i) crowded.push_back(1.0 + i * 1e-6);               // all keys in the first bucket
  crowded.push_back(100.0);
  for (int i = 0; i < 50; ++i) duplicates.insert(duplicates.end(), {i * 0.5, i * 0.5, i * 0.5 + 0.1});
  std::mt19937_64 random(3);
  std::exponential_distribution<double> gap(2.0);
  double t = -4.0;
  for (int i = 0; i < 500; ++i) uneven.push_back(t += gap(random) * (i % 50 == 0 ? 200.0 : 1.0));
  const struct {
    const std::vector<double>* keys;
    const char* what;
  } layouts[] = {{&grid, "frame grid"},     {&sums, "accumulated steps"}, {&crowded, "crowded"},
                 {&duplicates, "repeated"}, {&uneven, "uneven"}};
  for (const auto& layout : layouts) ExpectAgreesWithBisection(*layout.keys, ProbesFor(*layout.keys), layout.what);
  ExpectAgreesWithBisection({2.0, 3.0}, ProbesFor({2.0, 3.0}), "one segment");
  ExpectAgreesWithBisection({2.0, 2.0, 2.0, 3.0}, ProbesFor({2.0, 2.0, 2.0, 3.0}), "zero-length segments");
  trackmath::SegmentIndex empty;
  empty.Build({1.0});
  EXPECT_EQ(empty.Guess(1.0), 0u);
}

TEST(ArcSineCosine, StaysWithinItsBoundOfTheLibrary) {
  double worst = 0.0;
  for (int i = 0; i <= 200000; ++i) {
    const double angle = 3.141592653589793 * i / 200000.0;
    double s, c;
    trackmath::ArcSineCosine(angle, s, c);
    worst = std::fmax(worst, std::fmax(std::fabs(s - std::sin(angle)), std::fabs(c - std::cos(angle))));
  }
  EXPECT_LE(worst, trackmath::kArcSineCosineError);
  // Outside the arc range the library answers.
  for (double angle : {-0.5, 4.0, 1e6}) {
    double s, c;
    trackmath::ArcSineCosine(angle, s, c);
    EXPECT_EQ(std::sin(angle), s);
    EXPECT_EQ(std::cos(angle), c);
  }
}

TEST(ArcSineCosine, ShortSeriesStayWithinTheBoundOfTheLibrary) {
  // Each short series on its whole interval, both signs and a little beyond
  // (a smootherstep may round a parameter an ulp past 1).
  const struct {
    void (*series)(double, double&, double&);
    double reach;
    const char* what;
  } series[] = {{trackmath::TinyArcSineCosine, trackmath::kTinyArc, "tiny"}, {trackmath::SmallArcSineCosine, trackmath::kSmallArc, "small"}};
  for (const auto& f : series) {
    double worst = 0.0;
    const double reach = f.reach * (1.0 + 1e-9);
    for (int i = -100000; i <= 100000; ++i) {
      const double angle = reach * i / 100000.0;
      double s, c;
      f.series(angle, s, c);
      worst = std::fmax(worst, std::fmax(std::fabs(s - std::sin(angle)), std::fabs(c - std::cos(angle))));
    }
    EXPECT_LE(worst, trackmath::kArcSineCosineError) << f.what;
  }
  // Every parameter of tiny, small and wide arcs, and of arcs at the switches.
  double worst = 0.0;
  for (double theta : {1e-9, 0.025, trackmath::kTinyArc, std::nextafter(trackmath::kTinyArc, 1.0), 0.175, trackmath::kSmallArc,
                       std::nextafter(trackmath::kSmallArc, 1.0), 1.2, 3.141592653589793})
    for (int i = 0; i <= 1000; ++i) {
      const double u = i / 1000.0;
      double s, c;
      trackmath::ArcStepSineCosine(u, theta, s, c);
      worst = std::fmax(worst, std::fmax(std::fabs(s - std::sin(u * theta)), std::fabs(c - std::cos(u * theta))));
    }
  EXPECT_LE(worst, trackmath::kArcSineCosineError);
}

}  // namespace
