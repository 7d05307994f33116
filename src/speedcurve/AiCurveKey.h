#pragma once
// A curve key as the AI exchange carries it: the seven fields of a
// SpeedCurveKey, with flat (0) slopes by default.
#include "common/SpeedCurveKey.h"

struct AiCurveKey {
  double t = 0.0;
  double value = 0.0;
  double inSlope = 0.0;
  double outSlope = 0.0;
  double inWeight = 1.0 / 3.0;
  double outWeight = 1.0 / 3.0;
  int mode = 1;
};

SpeedCurveKey ToSpeedCurveKey(const AiCurveKey& key);
AiCurveKey ToAiCurveKey(const SpeedCurveKey& key);
