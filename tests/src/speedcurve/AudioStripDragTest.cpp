// Drag steps of the audio strip: moving, resizing, sliding and trimming, kept
// inside the page range and the file's limits.
#include <gtest/gtest.h>

#include <vector>

#include "speedcurve/AudioStripDrag.h"

namespace {

// Placements read start, length, in, out. `press` is the strip as it was when the drag began, and
// `ds` is the offset in seconds from there, not from the previous step.
struct StripDragCase {
  const char* name;
  EditorHitKind kind;
  bool alt;
  double ds;
  AudioPlacement expected;
  double duration = 20.0;
  AudioPlacement press = {2, 4, 1, 5};
};

}  // namespace

TEST(AudioStripDrag, EachKindOfDragChangesWhatItShould) {
  constexpr double e = 1e-6;
  // The page range is 0..10 s; the strip plays file 1..5 s at 2..6 s.
  const std::vector<StripDragCase> cases = {
      {"body moves", HitAudioBody, false, 3, {5, 4, 1, 5}},
      {"body stops at the range end", HitAudioBody, false, 20, {6, 4, 1, 5}},
      {"body stops at the range start", HitAudioBody, false, -5, {0, 4, 1, 5}},
      {"alt body slides the file", HitAudioBody, true, 2, {2, 4, 3, 7}},
      {"left edge resizes, the end's file time kept", HitAudioLeftEdge, false, 1, {3, 3, 2, 5}},
      {"left edge past the right edge leaves 1e-6 s", HitAudioLeftEdge, false, 10, {6 - e, e, 5 - e, 5}},
      {"right edge resizes from the file's in point", HitAudioRightEdge, false, 2, {2, 6, 1, 7}},
      {"right edge past the range: the strip fills it", HitAudioRightEdge, false, 100, {0, 10, 1, 11}},
      {"alt left edge trims in, never past out less 1e-6", HitAudioLeftEdge, true, 10, {2, e, 5 - e, 5}},
      {"alt right edge trims out, never before in plus 1e-6", HitAudioRightEdge, true, -10, {2, e, 1, 1 + e}},
      {"alt body: file times stop 30 s past the file", HitAudioBody, true, 100, {2, e, 50, 50}},
      {"unknown duration: file times up to 3600 s", HitAudioBody, true, 4000, {2, e, 3600, 3600}, 0.0},
      {"unknown duration: file times down to -30 s", HitAudioBody, true, -4000, {2, e, -30, -30 + e}, 0.0},
      {"strip longer than the range fills it", HitAudioBody, false, 1, {0, 10, 0, 15}, 20.0, {2, 15, 0, 15}},
  };
  for (const StripDragCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AudioDragStep step = ComputeAudioDragStep(c.kind, c.press, c.ds, c.alt, 0, 10, c.duration);
    EXPECT_NEAR(step.placement.start, c.expected.start, 1e-9);
    EXPECT_NEAR(step.placement.length, c.expected.length, 1e-9);
    EXPECT_NEAR(step.placement.in, c.expected.in, 1e-9);
    EXPECT_NEAR(step.placement.out, c.expected.out, 1e-9);
    EXPECT_EQ(step.setsPlacement, !c.alt);
    EXPECT_EQ(step.setsSourceRange, c.alt || c.kind != HitAudioBody);
    // Under alt the step's length is only out minus in and is not meant to be applied, so the
    // strip on the page still has its pressed length.
    EXPECT_LE(step.placement.start + (c.alt ? c.press.length : step.placement.length), 10 + 1e-9);
  }
}
