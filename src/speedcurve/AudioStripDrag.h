#pragma once
// The placement of an audio clip on the speed-curve editor's time axis and
// how a drag of its strip changes it, without a window. Times in seconds:
// the clip plays the file from `in` to `out` at timeline `start` for
// `length`. Without Alt a drag moves the strip (body) or resizes it (an
// edge) inside the page range [S, E], an edge keeping the file time at its
// fixed end; with Alt the strip stays put and the file slides under it
// (body) or its in or out point is trimmed (edge).
#include "speedcurve/SpeedCurveView.h"

struct AudioPlacement {
  double start = 0.0;
  double length = 0.0;
  double in = 0.0;
  double out = 0.0;
};

// Pixels around a strip edge where the cursor shows the sizing arrow, and
// the narrower zone in which a press takes the edge.
inline constexpr int kAudioEdgeHitPixels = 10;
inline constexpr int kAudioEdgePressPixels = 6;

// How far file times may run outside the file: 30 s either side, up to
// 3600 s while the file's duration is unknown (0).
inline constexpr double kAudioFileSlackSeconds = 30.0;
inline constexpr double kAudioUnknownFileSeconds = 3600.0;

struct AudioDragStep {
  AudioPlacement placement;      // what the strip shows afterwards
  bool setsPlacement = false;    // the owner gets start and length
  bool setsSourceRange = false;  // the owner gets in and out
};

// One step of a drag of `kind` (HitAudioBody, HitAudioLeftEdge or
// HitAudioRightEdge) by ds seconds from the placement at the press.
AudioDragStep ComputeAudioDragStep(EditorHitKind kind, const AudioPlacement& press, double ds, bool alt,
                                   double rangeStart, double rangeEnd, double sourceDuration);
