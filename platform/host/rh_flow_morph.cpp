// The flow morph: two sampled curves, each with cumulative lengths and a
// rotation-minimizing frame per sample, so a point costs a scan of the
// samples, a few Newton steps and two short length integrals.
#include "rh_flow_morph.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Passed to GetLength as a fractional tolerance, so the error allowed in each measured piece
// scales with that piece's own length.
constexpr double kFlowLengthTolerance = 1e-8;

// Z is the reference direction unless the tangent is within about 11.5 degrees of it (cosine above
// 0.98), where the cross product would be too short to trust; Y then takes over. A tangent along X
// gives normal Y, and one along Z gives X.
ON_3dVector FlowStartNormal(const ON_3dVector& tangent) {
  const ON_3dVector up = std::fabs(tangent * ON_3dVector::ZAxis) > 0.98 ? ON_3dVector::YAxis : ON_3dVector::ZAxis;
  ON_3dVector n = ON_CrossProduct(up, tangent);
  if (!n.Unitize()) n = ON_3dVector::YAxis;
  return n;
}

// n made perpendicular to the unit tangent t and unit length.
ON_3dVector FlowPerpendicular(const ON_3dVector& n, const ON_3dVector& t) {
  // Subtracts the part of n along t. When n is parallel to t nothing is left to unitize, so a
  // fresh start normal is used.
  ON_3dVector p = n - (n * t) * t;
  if (!p.Unitize()) return FlowStartNormal(t);
  return p;
}

}  // namespace

// One curve of the morph, as parallel arrays indexed by sample. Build must succeed before any
// lookup, and runs once per Path because it appends to the arrays.
struct CRhinoFlowSpaceMorph::Path {
  std::unique_ptr<ON_Curve> curve;
  std::vector<double> t;
  std::vector<ON_3dPoint> p;
  std::vector<double> length;  // from the start to sample i
  std::vector<ON_3dVector> tangent;
  std::vector<ON_3dVector> normal;
  double total = 0.0;

  bool Build(const ON_Curve& source, bool reverse) {
    curve.reset(ON_Curve::Cast(source.DuplicateObject()));
    if (!curve || !curve->IsValid() || (reverse && !curve->Reverse())) return false;
    const int spans = std::max(1, curve->SpanCount());
    std::vector<double> breaks((size_t)spans + 1);
    if (!curve->GetSpanVector(breaks.data())) return false;
    // One span gets 64 pieces (65 samples), 100 spans get 20 each and 1000 spans get 8 each.
    // Samples fall on every span boundary, and there are always at least two, which SampleBelow
    // relies on.
    const int per = std::clamp(2048 / spans, 8, 64);
    for (int s = 0; s < spans; ++s)
      for (int k = 0; k < per; ++k) t.push_back(breaks[(size_t)s] + (breaks[(size_t)s + 1] - breaks[(size_t)s]) * k / per);
    t.push_back(breaks.back());
    p.resize(t.size());
    tangent.resize(t.size());
    normal.resize(t.size());
    length.assign(t.size(), 0.0);
    for (size_t i = 0; i < t.size(); ++i) {
      p[i] = curve->PointAt(t[i]);
      tangent[i] = curve->TangentAt(t[i]);
      if (!p[i].IsValid() || !tangent[i].IsValid()) return false;
      // A vanishing derivative gives no direction, so the previous sample's tangent is carried on
      // to keep the frames defined.
      if (tangent[i].IsZero()) tangent[i] = i > 0 ? tangent[i - 1] : ON_3dVector::XAxis;
    }
    for (size_t i = 1; i < t.size(); ++i) {
      double piece = 0.0;
      const ON_Interval span(t[i - 1], t[i]);
      if (!curve->GetLength(&piece, kFlowLengthTolerance, &span) || !std::isfinite(piece)) return false;
      length[i] = length[i - 1] + piece;
    }
    total = length.back();
    // Written as a negation so that NaN fails too. MorphPoint divides by this total when
    // stretching.
    if (!(total > ON_ZERO_TOLERANCE) || !std::isfinite(total)) return false;
    BuildBlocks();
    // Double reflection carries the normal along with the least turning.
    normal[0] = FlowStartNormal(tangent[0]);
    // Each step reflects the frame across the plane midway between two samples, then again to
    // bring the reflected tangent onto the next one. On a straight run along X, the tangent X
    // reflects to -X, v2 is 2X, and a normal Y comes through unchanged.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      const ON_3dVector v1 = p[i + 1] - p[i];
      const double c1 = v1 * v1;
      // Coincident samples define no reflection plane, so the normal is only squared up to the new
      // tangent.
      if (!(c1 > 0.0)) {
        normal[i + 1] = FlowPerpendicular(normal[i], tangent[i + 1]);
        continue;
      }
      const ON_3dVector rL = normal[i] - (2.0 / c1) * (v1 * normal[i]) * v1;
      const ON_3dVector tL = tangent[i] - (2.0 / c1) * (v1 * tangent[i]) * v1;
      const ON_3dVector v2 = tangent[i + 1] - tL;
      const double c2 = v2 * v2;
      const ON_3dVector r = c2 > 0.0 ? rL - (2.0 / c2) * (v2 * rL) * v2 : rL;
      normal[i + 1] = FlowPerpendicular(r, tangent[i + 1]);
    }
    return true;
  }

  size_t SampleBelow(double param) const {
    const auto it = std::upper_bound(t.begin(), t.end(), param);
    // Capped at the last sample but one, so that k + 1 is a valid index even at the curve's end.
    return it == t.begin() ? 0 : std::min((size_t)(it - t.begin()) - 1, t.size() - 2);
  }

  double LengthTo(double param) const {
    const size_t k = SampleBelow(param);
    if (!(param > t[k])) return length[k];
    double piece = 0.0;
    const ON_Interval span(t[k], param);
    if (!curve->GetLength(&piece, kFlowLengthTolerance, &span)) piece = p[k].DistanceTo(curve->PointAt(param));
    return length[k] + piece;
  }

  // Samples in blocks, each with a sphere around its points, so the
  // nearest-sample search passes over blocks that cannot hold it.
  static constexpr size_t kBlock = 32;
  std::vector<ON_3dPoint> blockCentre;
  std::vector<double> blockRadius;

  void BuildBlocks() {
    for (size_t b = 0; b < p.size(); b += kBlock) {
      const size_t e = std::min(b + kBlock, p.size());
      ON_BoundingBox box;
      // The false grow flag on the first point starts a new box; later points enlarge it.
      for (size_t i = b; i < e; ++i) box.Set(p[i], i > b);
      const ON_3dPoint c = box.Center();
      double r = 0;
      for (size_t i = b; i < e; ++i) r = std::max(r, c.DistanceTo(p[i]));
      blockCentre.push_back(c);
      blockRadius.push_back(r);
    }
  }

  double ClosestParameter(const ON_3dPoint& point) const {
    size_t best = 0;
    double bestD = point.DistanceToSquared(p[0]);
    // The block whose centre is nearest first, then the others it cannot rule out.
    size_t first = 0;
    double firstD = point.DistanceToSquared(blockCentre[0]);
    for (size_t b = 1; b < blockCentre.size(); ++b) {
      const double d = point.DistanceToSquared(blockCentre[b]);
      if (d < firstD) firstD = d, first = b;
    }
    // Pass 0 scans the block with the nearest centre, which makes bestD small early so that more
    // of the other blocks can be skipped.
    for (size_t n = 0; n <= blockCentre.size(); ++n) {
      const size_t b = n == 0 ? first : n - 1;
      if (n > 0 && b == first) continue;
      // No sample in the block is nearer than this. With the centre 10 away and radius 3, reach is
      // 7, and the block is skipped once bestD is under 49. A point inside the sphere gives a
      // negative reach, whose square would mean nothing, hence the sign test.
      const double reach = std::sqrt(point.DistanceToSquared(blockCentre[b])) - blockRadius[b];
      if (n > 0 && reach > 0 && reach * reach > bestD) continue;
      const size_t e = std::min(b * kBlock + kBlock, p.size());
      for (size_t i = b * kBlock; i < e; ++i) {
        const double d = point.DistanceToSquared(p[i]);
        if (d < bestD) bestD = d, best = i;
      }
    }
    // Newton stays between the neighbours of the best sample, so it cannot jump to another part of
    // the curve.
    const double lo = t[best > 0 ? best - 1 : 0];
    const double hi = t[std::min(best + 1, t.size() - 1)];
    double u = t[best];
    for (int iter = 0; iter < 12; ++iter) {
      ON_3dPoint c;
      ON_3dVector d1, d2;
      if (!curve->Ev2Der(u, c, d1, d2)) break;
      const ON_3dVector w = c - point;
      // f is half the derivative of the squared distance and df is its own derivative. Where df is
      // not positive a step could head for a maximum, so the current u is kept.
      const double f = w * d1;
      const double df = d1 * d1 + w * d2;
      if (!(df > 0.0)) break;
      const double next = std::clamp(u - f / df, lo, hi);
      if (std::fabs(next - u) <= 1e-14 * (1.0 + std::fabs(u))) {
        u = next;
        break;
      }
      u = next;
    }
    return u;
  }

  double ParameterAtLength(double s) const {
    s = std::clamp(s, 0.0, total);
    const auto it = std::upper_bound(length.begin(), length.end(), s);
    const size_t k = it == length.begin() ? 0 : std::min((size_t)(it - length.begin()) - 1, t.size() - 2);
    const double seg = length[k + 1] - length[k];
    // Linear first guess: with lengths 10 and 14 at the two samples and s = 11, u starts a quarter
    // of the way along. Newton then corrects it, using speed as the derivative of length.
    double u = seg > 0.0 ? t[k] + (t[k + 1] - t[k]) * (s - length[k]) / seg : t[k];
    for (int iter = 0; iter < 8; ++iter) {
      const double speed = curve->DerivativeAt(u).Length();
      if (!(speed > 0.0) || !std::isfinite(speed)) break;
      const double residual = LengthTo(u) - s;
      if (std::fabs(residual) <= 1e-12 * total) break;
      const double step = residual / speed;
      const double next = std::clamp(u - step, t[k], t[k + 1]);
      if (std::fabs(next - u) <= 1e-14 * (1.0 + std::fabs(u))) break;
      u = next;
    }
    return u;
  }

  // Origin, tangent, normal and binormal at param.
  void Frame(double param, ON_3dPoint& origin, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) const {
    const size_t k = SampleBelow(param);
    origin = curve->PointAt(param);
    x = curve->TangentAt(param);
    if (x.IsZero() || !x.IsValid()) x = tangent[k];
    // The stored normal belongs to the sample below, so it is made perpendicular to the tangent at
    // param itself.
    y = FlowPerpendicular(normal[k], x);
    z = ON_CrossProduct(x, y);
  }
};

// Defined after Path, so that destroying m_from and m_to sees the complete type.
CRhinoFlowSpaceMorph::CRhinoFlowSpaceMorph() = default;
CRhinoFlowSpaceMorph::~CRhinoFlowSpaceMorph() = default;

bool CRhinoFlowSpaceMorph::FlowInit(const ON_Curve* curve0, bool bReverse0, const ON_Curve* curve1, bool bReverse1,
                                    bool bStretch, const ON_Surface* surface) {
  // Clearing first means a failed call leaves no morph, and MorphPoint then returns points
  // unchanged. Both members are set only after both builds succeed, which is why MorphPoint tests
  // m_from alone.
  FlowCleanup();
  if (!curve0 || !curve1 || surface) return false;
  auto from = std::make_unique<Path>();
  auto to = std::make_unique<Path>();
  if (!from->Build(*curve0, bReverse0) || !to->Build(*curve1, bReverse1)) return false;
  m_from = std::move(from);
  m_to = std::move(to);
  m_stretch = bStretch;
  return true;
}

void CRhinoFlowSpaceMorph::FlowCleanup() {
  m_from.reset();
  m_to.reset();
}

ON_3dPoint CRhinoFlowSpaceMorph::MorphPoint(ON_3dPoint point) const {
  if (!m_from || !point.IsValid()) return point;
  const double t0 = m_from->ClosestParameter(point);
  ON_3dPoint o0;
  ON_3dVector x0, y0, z0;
  m_from->Frame(t0, o0, x0, y0, z0);
  const ON_3dVector w = point - o0;
  // Near zero where the closest point is a true perpendicular foot; it carries the overshoot of
  // points beyond an open curve's ends.
  double along = w * x0;
  const double l0 = m_from->LengthTo(t0);
  double l1 = m_stretch ? l0 / m_from->total * m_to->total : l0;
  // Length that does not fit on the target continues straight along its end tangent. Unstretched,
  // l0 = 2.5 on a target of length 2 gives l1 = 2 and adds 0.5 to along.
  if (l1 > m_to->total) {
    along += l1 - m_to->total;
    l1 = m_to->total;
  }
  // Stretching scales the overshoot like the lengths: from length 10 to 20, a point 1 past the end
  // lands 2 past it. The offsets along y and z keep their size.
  if (m_stretch) along *= m_to->total / m_from->total;
  const double t1 = m_to->ParameterAtLength(l1);
  ON_3dPoint o1;
  ON_3dVector x1, y1, z1;
  m_to->Frame(t1, o1, x1, y1, z1);
  return o1 + along * x1 + (w * y0) * y1 + (w * z0) * z1;
}
