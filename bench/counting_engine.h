#pragma once
// The evaluation engine, counting the passes it runs: benchmarks report the
// passes an action costs next to its time.
#include "evaluation/EvaluationPass.h"

class CountingEngine : public EvaluationEngine {
 public:
  void ApplyTransforms(AnimationManager& manager) override {
    ++passes;
    EvaluationEngine::ApplyTransforms(manager);
  }
  long passes = 0;
};
