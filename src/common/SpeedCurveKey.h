#pragma once
// One key of a clip's speed curve: a weighted cubic Bezier segment runs
// between neighbouring keys, its handles given by slopes and by weights that
// are fractions (0..1) of the segment's duration.
struct SpeedCurveKey {
  double t = 0.0;  // seconds
  double value = 0.0;
  double inSlope = 1.0;
  double outSlope = 1.0;
  double inWeight = 1.0 / 3.0;
  double outWeight = 1.0 / 3.0;
  int mode = 1;
};
