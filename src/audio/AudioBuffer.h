#pragma once
// Decoded audio held by value: one channel, one value per frame.
#include <vector>

struct AudioBuffer {
  std::vector<float> samples;  // mono, nominally -1..1
  int sampleRate = 0;          // frames per second; 0 when empty
  double duration = 0.0;       // seconds
};
