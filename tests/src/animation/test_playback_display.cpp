// The playback display's redraw decisions: suppression wins, AGGRESSIVE
// while playing redraws every other pass from a restart, anything else
// redraws every pass.
#include <gtest/gtest.h>

#include <vector>

#include "animation/PlaybackDisplay.h"

namespace {

// Each call can advance the display's pass count, so the display comes by reference and the
// answers depend on the order of the calls.
std::vector<bool> RedrawsOfPasses(PlaybackDisplay& display, bool suppressed, bool playing, int passes) {
  std::vector<bool> out;
  for (int i = 0; i < passes; ++i) out.push_back(display.TakePassRedrawDecision(suppressed, playing));
  return out;
}

TEST(PlaybackDisplayTest, RedrawDecisionsByQualityAndTransport) {
  struct Case {
    int quality;
    bool suppressed, playing;
    std::vector<bool> expected;
  };
  // Three passes are enough to tell alternation from a single skipped redraw. The suppressed rows
  // show that neither quality nor transport can bring a redraw back.
  const Case cases[] = {
      {PlaybackQualityOff, false, true, {true, true, true}},
      {PlaybackQualityGentle, false, true, {true, true, true}},
      {PlaybackQualityAggressive, false, true, {true, false, true}},
      {PlaybackQualityAggressive, false, false, {true, true, true}},
      {PlaybackQualityAggressive, true, true, {false, false, false}},
      {PlaybackQualityOff, true, false, {false, false, false}},
  };
  for (const Case& c : cases) {
    PlaybackDisplay display;
    display.SetQuality(c.quality);
    EXPECT_EQ(RedrawsOfPasses(display, c.suppressed, c.playing, 3), c.expected) << "quality " << c.quality;
  }
}

// Two passes in a row would give true, then false. Each restart in between makes the next answer
// true again, and choosing the quality already set counts as a restart too. The last false shows
// that the alternation still runs after those restarts.
TEST(PlaybackDisplayTest, RestartAndChoosingAggressiveStartTheCountAgain) {
  PlaybackDisplay display;
  display.SetQuality(PlaybackQualityAggressive);
  EXPECT_TRUE(display.TakePassRedrawDecision(false, true));
  display.RestartPassCount();
  EXPECT_TRUE(display.TakePassRedrawDecision(false, true));
  display.SetQuality(PlaybackQualityAggressive);
  EXPECT_TRUE(display.TakePassRedrawDecision(false, true));
  EXPECT_FALSE(display.TakePassRedrawDecision(false, true));
  EXPECT_FALSE(display.IsStateSaved());
  display.Restore();  // nothing applied: nothing to put back
  EXPECT_FALSE(display.IsStateSaved());
}

}  // namespace
