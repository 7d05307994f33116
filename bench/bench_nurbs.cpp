// NURBS curve evaluation, length and closest point on a rational circle and
// an interpolating cubic through 20 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "on_nurbscurve.h"
#include "on_plane.h"

namespace {

ON_NurbsCurve MakeCircle() {
  ON_NurbsCurve c;
  c.CreateCircle(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 1, 0), ON_3dVector(0, 1, 1)), 2.5);
  return c;
}

ON_NurbsCurve MakeCubic() {
  std::vector<ON_3dPoint> pts;
  // A rising spiral of radius 3 that turns 0.5 radians per point, about one and a half turns in
  // all. The i % 3 term makes the climb uneven: the first heights are 0, 0.5, 1.0 and 1.2.
  for (int i = 0; i < 20; ++i) pts.emplace_back(3.0 * std::cos(0.5 * i), 3.0 * std::sin(0.5 * i), 0.4 * i + 0.1 * (i % 3));
  ON_NurbsCurve c;
  c.CreateInterpolatedCubic(pts);
  return c;
}

// Zero selects the circle and any other value the cubic; CurveName must make the same choice or
// the labels would be wrong.
ON_NurbsCurve MakeCurve(int which) { return which == 0 ? MakeCircle() : MakeCubic(); }
const char* CurveName(int which) { return which == 0 ? "circle" : "cubic"; }

void BM_PointAt(benchmark::State& state) {
  const ON_NurbsCurve c = MakeCurve((int)state.range(0));
  state.SetLabel(CurveName((int)state.range(0)));
  const ON_Interval d = c.Domain();
  int i = 0;
  for (auto _ : state) {
    // Dividing by 999 makes the 1,000 samples run from 0 to 1 inclusive, so both ends of the
    // domain are evaluated.
    const double t = d.ParameterAt((i++ % 1000) / 999.0);
    benchmark::DoNotOptimize(c.PointAt(t));
  }
}

void BM_Ev2Der(benchmark::State& state) {
  const ON_NurbsCurve c = MakeCurve((int)state.range(0));
  state.SetLabel(CurveName((int)state.range(0)));
  const ON_Interval d = c.Domain();
  int i = 0;
  // Kept across iterations so that each call can start from the span the last one left. The
  // parameters rise in small steps, except when i wraps and t jumps back to the start.
  int hint = 0;
  for (auto _ : state) {
    const double t = d.ParameterAt((i++ % 1000) / 999.0);
    ON_3dPoint p;
    ON_3dVector d1, d2;
    benchmark::DoNotOptimize(c.Ev2Der(t, p, d1, d2, 0, &hint));
    benchmark::DoNotOptimize(d2);
  }
}

void BM_GetLength(benchmark::State& state) {
  const ON_NurbsCurve c = MakeCurve((int)state.range(0));
  state.SetLabel(CurveName((int)state.range(0)));
  for (auto _ : state) {
    double length = 0;
    benchmark::DoNotOptimize(c.GetLength(&length));
    benchmark::DoNotOptimize(length);
  }
}

// The cubic moved 10^range away from the origin: the length takes about
// the same time anywhere.
void BM_GetLengthFarAway(benchmark::State& state) {
  ON_NurbsCurve c = MakeCubic();
  // The argument is an exponent, so 0 still moves the curve by 1. At 1e12 neighbouring doubles are
  // about 0.00012 apart, so the moved coordinates are themselves rounded to that step.
  const double offset = std::pow(10.0, (double)state.range(0));
  c.Translate(ON_3dVector(offset, offset, offset));
  state.SetLabel("cubic at 1e" + std::to_string(state.range(0)));
  for (auto _ : state) {
    double length = 0;
    benchmark::DoNotOptimize(c.GetLength(&length, 1e-8));
    benchmark::DoNotOptimize(length);
  }
}

void BM_GetNormalizedArcLengthPoint(benchmark::State& state) {
  const ON_NurbsCurve c = MakeCurve((int)state.range(0));
  state.SetLabel(CurveName((int)state.range(0)));
  int i = 0;
  for (auto _ : state) {
    double t = 0;
    // Asks for 97 evenly spaced fractions of the length, 0 and 1 included.
    benchmark::DoNotOptimize(c.GetNormalizedArcLengthPoint((i++ % 97) / 96.0, &t));
    benchmark::DoNotOptimize(t);
  }
}

void BM_GetClosestPoint(benchmark::State& state) {
  const ON_NurbsCurve c = MakeCurve((int)state.range(0));
  state.SetLabel(CurveName((int)state.range(0)));
  std::vector<ON_3dPoint> tests;
  // The 64 test points reach up to 4 from the axis, beyond the cubic's radius of 3, and rise to z
  // = 9.45, above its last point at 7.7. They are made before the loop, so only the search is
  // timed.
  for (int i = 0; i < 64; ++i) tests.emplace_back(4.0 * std::cos(0.7 * i), 4.0 * std::sin(1.1 * i), 0.15 * i);
  size_t i = 0;
  for (auto _ : state) {
    double t = 0;
    benchmark::DoNotOptimize(c.GetClosestPoint(tests[i++ % tests.size()], &t));
    benchmark::DoNotOptimize(t);
  }
}

}  // namespace

BENCHMARK(BM_PointAt)->Arg(0)->Arg(1);
BENCHMARK(BM_Ev2Der)->Arg(0)->Arg(1);
BENCHMARK(BM_GetLength)->Arg(0)->Arg(1);
// These arguments are powers of ten, not curve choices as in the other registrations.
BENCHMARK(BM_GetLengthFarAway)->Arg(0)->Arg(9)->Arg(12);
BENCHMARK(BM_GetNormalizedArcLengthPoint)->Arg(0)->Arg(1);
BENCHMARK(BM_GetClosestPoint)->Arg(0)->Arg(1);
