#pragma once
// How a track's sample pool is baked.
#include "on_string.h"

struct AnimPoolStrategy {
  enum Value : int { UNIFORM = 0, KEYFRAME_ONLY = 1, ADAPTIVE = 2 };
};

// "UNIFORM", "KEYFRAME_ONLY", "ADAPTIVE", else "UNKNOWN".
ON_wString AnimPoolStrategyName(int strategy);

// Upper bound of samples a UNIFORM or ADAPTIVE bake writes by default.
inline constexpr int kAnimPoolDefaultMaxSamples = 100000;

struct AnimPoolConfig {
  int strategy = AnimPoolStrategy::UNIFORM;
  double fps = 30.0;               // sampling rate of UNIFORM
  double adaptiveThreshold = 0.5;  // degrees; largest rotation change ADAPTIVE accepts between samples
  bool precompute = true;          // carried and shown only
  bool compress = false;           // carried and shown only
  int maxSamples = kAnimPoolDefaultMaxSamples;

  // UNIFORM at 30 fps: what new tracks and the pool manager start with.
  static AnimPoolConfig Uniform30() { return AnimPoolConfig(); }
};

// "strategy=%s, fps=%.1f, adaptive=%.2fdeg, max=%d, precompute=%s, compress=%s".
ON_wString AnimPoolConfigToString(const AnimPoolConfig& config);
