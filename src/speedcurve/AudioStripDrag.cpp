// Drag steps of the audio strip.
#include "speedcurve/AudioStripDrag.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinAudioSeconds = 1e-6;

// Keeps [start, start + length] inside [S, E]. When the length exceeds
// E - S the strip fills the range (a clamp with its bounds crossed has no
// meaning).
void KeepStripInRange(double& start, double& length, double rangeStart, double rangeEnd) {
  // In a range of 0 to 10, a strip of length 12 becomes start 0 and length 10.
  if (length > rangeEnd - rangeStart) {
    start = rangeStart;
    length = std::max(kMinAudioSeconds, rangeEnd - rangeStart);
    return;
  }
  start = std::clamp(start, rangeStart, rangeEnd - length);
  // Rounding in the subtraction above can leave the end a hair past the range, so the length gives
  // way.
  if (rangeEnd < start + length) length = std::max(kMinAudioSeconds, rangeEnd - start);
}

void KeepFileTimesInLimits(double& in, double& out, double duration) {
  const double lo = -kAudioFileSlackSeconds;
  const double hi = duration > 1e-6 ? duration + kAudioFileSlackSeconds : kAudioUnknownFileSeconds;
  in = std::clamp(in, lo, hi);
  out = std::clamp(out, lo, hi);
  // The cap at the upper limit wins over the minimum length, so the two times coincide when the
  // start already sits at that limit.
  if (out < in + kMinAudioSeconds) out = std::min(hi, in + kMinAudioSeconds);
}

}  // namespace

// Each step is computed from the placement at the press and the whole offset since then, so
// rounding and clamping do not build up during a drag.
AudioDragStep ComputeAudioDragStep(EditorHitKind kind, const AudioPlacement& press, double ds, bool alt,
                                   double rangeStart, double rangeEnd, double sourceDuration) {
  const double st0 = press.start;
  const double len0 = std::max(kMinAudioSeconds, press.length);
  const double end0 = st0 + len0;
  const double in0 = press.in, out0 = press.out;
  double st = st0, len = len0, in = in0, out = out0;
  const bool left = kind == HitAudioLeftEdge, right = kind == HitAudioRightEdge;
  if (kind == HitAudioBody) {
    if (alt) {
      in = in0 + ds;
      out = out0 + ds;
    } else {
      st = st0 + ds;
    }
  } else if (left) {
    if (alt) {
      in = std::min(in0 + ds, out0 - kMinAudioSeconds);
    } else {
      // The right end stays fixed. With start 2, length 4, file range 1 to 5 and an offset of 1,
      // the strip becomes start 3, length 3 and the file start moves to 2.
      st = st0 + ds;
      len = end0 - st;
      out = out0;
      in = out0 - len;
    }
  } else if (right) {
    if (alt) {
      out = std::max(in0 + kMinAudioSeconds, out0 + ds);
    } else {
      len = len0 + ds;
      in = in0;
      out = in0 + len;
    }
  }
  // Dragging an edge past the opposite one would make the length negative.
  len = std::max(kMinAudioSeconds, len);
  if (!(alt && kind == HitAudioBody)) KeepStripInRange(st, len, rangeStart, rangeEnd);
  const double duration = std::max(0.0, sourceDuration);
  KeepFileTimesInLimits(in, out, duration);
  const bool edge = left || right;
  if (!alt && edge) {
    // The file range follows the strip again, anchored at the fixed end.
    len = std::max(kMinAudioSeconds, out - in);
    // The file limits may have shortened the range, so the strip takes its length from it. A left
    // drag moves the start to keep the old end in place.
    st = left ? end0 - len : st0;
    KeepStripInRange(st, len, rangeStart, rangeEnd);
    if (left) {
      out = out0;
      in = out - len;
    } else {
      in = in0;
      out = in + len;
    }
    if (duration > 1e-6) {
      KeepFileTimesInLimits(in, out, duration);
      len = std::max(kMinAudioSeconds, out - in);
    }
  }
  // The flags tell which fields changed, and the others keep their values from the press. With alt
  // the start stays put and the length follows the file range.
  AudioDragStep step;
  step.placement = press;
  if (alt) {
    step.setsSourceRange = true;
    step.placement.in = in;
    step.placement.out = out;
    step.placement.length = std::max(kMinAudioSeconds, out - in);
  } else {
    step.setsPlacement = true;
    step.placement.start = st;
    step.placement.length = len;
    if (edge) {
      step.setsSourceRange = true;
      step.placement.in = in;
      step.placement.out = out;
    }
  }
  return step;
}
