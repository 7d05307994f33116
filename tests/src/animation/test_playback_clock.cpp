// The fixed-step playback clock on its own: readings in, whole frame periods
// out, the rest kept for the next reading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "animation/PlaybackClock.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Reading {
  double now;              // seconds
  std::int64_t expected;   // periods the reading steps
};

struct ClockCase {
  const char* name;
  double rate;
  bool restartAtZero;  // Restart(0) first; else the clock has no reading
  std::vector<Reading> readings;
  double remainder;  // kept after the last reading
};

const ClockCase kClockCases[] = {
    {"late readings step several periods, the rest is kept", 30, true,
     {{0.050, 1}, {0.067, 1}, {0.167, 3}}, 0.167 - 5.0 / 30},
    {"a reading that did not move steps one period", 30, true, {{0.050, 1}, {0.050, 1}}, 0.050 - 1.0 / 30},
    {"a reading of 0 is a reading", 30, true, {{0.200, 6}}, 0.0},
    {"without a reading the first steps one period", 30, false, {{5.0, 1}, {5.0 + 1.0 / 60, 0}}, 1.0 / 60},
    {"a reading short of whole by under 1e-9 s is whole", 10, true, {{0.1 - 5e-10, 1}}, 0.0},
    {"short of whole by more waits", 10, true, {{0.1 - 1e-6, 0}, {0.1, 1}}, 0.0},
    {"a rate below 1 counts as 1", 0, true, {{2.5, 2}}, 0.5},
    {"a rate that is not a number counts as 1", kNaN, true, {{1.0, 1}}, 0.0},
    {"a reading backwards steps one period", 30, true, {{-1.0, 1}}, 0.0},
    {"a reading that is not a number steps one period", 30, true, {{kNaN, 1}}, 0.0},
    {"an infinite reading steps one period", 30, true, {{kInf, 1}}, 0.0},
    {"a step is cut at 9e15 periods", 1, true, {{1e300, 9000000000000000}}, 1e300 - 9.0e15},
};

TEST(PlaybackClock, AdvanceStepsWholePeriodsAndKeepsTheRest) {
  for (const ClockCase& c : kClockCases) {
    SCOPED_TRACE(c.name);
    PlaybackClock clock;
    if (c.restartAtZero) clock.Restart(0.0);
    for (size_t i = 0; i < c.readings.size(); ++i)
      EXPECT_EQ(clock.Advance(c.readings[i].now, c.rate), c.readings[i].expected) << "reading " << i;
    EXPECT_NEAR(clock.Remainder(), c.remainder, 1e-12 * std::fmax(1.0, std::fabs(c.remainder)));
    EXPECT_TRUE(clock.HasReading());
  }
}

TEST(PlaybackClock, RestartResetAndDropStartAfresh) {
  PlaybackClock clock;
  EXPECT_FALSE(clock.HasReading());
  clock.Restart(1.0);
  EXPECT_EQ(clock.Advance(1.05, 30), 1);
  clock.DropRemainder();
  EXPECT_EQ(clock.Remainder(), 0.0);
  EXPECT_EQ(clock.Advance(1.05 + 1.0 / 60, 30), 0);  // the kept 16.7 ms were dropped
  clock.Restart(2.0);
  EXPECT_EQ(clock.LastReading(), 2.0);
  EXPECT_EQ(clock.Remainder(), 0.0);
  EXPECT_EQ(clock.Advance(2.1, 30), 3);
  clock.Reset();
  EXPECT_FALSE(clock.HasReading());
  EXPECT_EQ(clock.LastReading(), 0.0);
  EXPECT_EQ(clock.Advance(100.0, 30), 1);  // no reading: one period, not 98 s of them
}

struct SnapCase {
  double t, rate, snapped;
  std::int64_t frame;
};

TEST(PlaybackClock, SnapAndFrameIndexOnTheFrameGrid) {
  const SnapCase cases[] = {
      {0.05, 30, 2.0 / 30, 1},   // half a frame rounds away from zero; the frame it lies in is 1
      {-0.05, 30, -2.0 / 30, -2},
      {0.1, 30, 3.0 / 30, 3},
      {1.26, 0, 1.0, 1},  // rates below 1 count as 1
      {1.5, kNaN, 2.0, 1},
      {2.9999999999, 1, 3.0, 3},  // within 1e-9 of the next frame
      {2.99999, 1, 3.0, 2},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "t=" << c.t << " rate=" << c.rate);
    EXPECT_DOUBLE_EQ(PlaybackClock::Snap(c.t, c.rate), c.snapped);
    EXPECT_EQ(PlaybackClock::FrameIndex(c.t, c.rate), c.frame);
  }
  EXPECT_EQ(PlaybackClock::FramesPerSecond(kInf), 1.0);
  EXPECT_EQ(PlaybackClock::FramesPerSecond(24), 24.0);
  EXPECT_EQ(PlaybackClock::Period(0.5), 1.0);
}

}  // namespace
