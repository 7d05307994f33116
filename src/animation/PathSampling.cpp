#include "animation/PathSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

namespace {

bool Measure(const ON_Curve& curve, double minLength, PathSampling& out) {
  const ON_Interval domain = curve.Domain();
  if (!domain.IsIncreasing()) return false;
  double length = 0.0;
  if (!curve.GetLength(&length, 1e-8) || !std::isfinite(length) || !(length > minLength)) return false;
  out.length = length;
  out.closed = curve.IsClosed();
  constexpr int n = PathSampling::kCount;
  // The curve's spans are measured once for all the points (a point that
  // does not solve is taken alone).
  double fractions[n], params[n];
  for (int k = 0; k < n; ++k) fractions[k] = (double)k / (n - 1);
  const bool solved = curve.GetNormalizedArcLengthPoints(n, fractions, params, 0.0, 1e-8);
  for (int k = 0; k < n; ++k) {
    const double f = fractions[k];
    // Unsolved, the batch may have left its parameters unwritten.
    double t = solved ? params[k] : domain.ParameterAt(f);
    if (!solved && !curve.GetNormalizedArcLengthPoint(f, &t, 1e-8)) t = domain.ParameterAt(f);
    if (!std::isfinite(t)) t = domain.ParameterAt(f);
    out.points[(size_t)k] = curve.PointAt(t);
    if (!out.points[(size_t)k].IsValid()) out.points[(size_t)k] = ON_3dPoint::Origin;
  }
  return true;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

struct Entry {
  ON_NurbsCurve shape;
  double minLength = 0.0;
  PathSampling sampling;

  bool Holds(const ON_NurbsCurve& c, double min) const {
    return std::memcmp(&minLength, &min, sizeof min) == 0 && shape.m_dim == c.m_dim && shape.m_is_rat == c.m_is_rat &&
           shape.m_order == c.m_order && shape.m_cv_count == c.m_cv_count && SameBits(shape.m_knot, c.m_knot) &&
           SameBits(shape.m_cv, c.m_cv);
  }
};

// A few paths bend objects at once in a scene; more shapes than this are
// measured again when they come round.
constexpr size_t kKeptShapes = 8;

std::mutex g_mutex;
std::list<Entry> g_kept;  // the most recently used first

}  // namespace

bool SamplePathAtEqualLengths(const ON_Curve& curve, double minLength, PathSampling& out) {
  const ON_NurbsCurve* nurbs = ON_NurbsCurve::Cast(&curve);
  if (!nurbs) return Measure(curve, minLength, out);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_kept.begin(); it != g_kept.end(); ++it) {
    if (!it->Holds(*nurbs, minLength)) continue;
    g_kept.splice(g_kept.begin(), g_kept, it);
    out = it->sampling;
    return true;
  }
  Entry entry{*nurbs, minLength, {}};
  if (!Measure(*nurbs, minLength, entry.sampling)) return false;
  out = entry.sampling;
  g_kept.push_front(std::move(entry));
  if (g_kept.size() > kKeptShapes) g_kept.pop_back();
  return true;
}
