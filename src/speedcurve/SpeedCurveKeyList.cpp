/*
 * Edits and evaluates a list of speed-curve keys in which neighbouring keys span cubic Bezier
 * segments. The setters check the index, clamp what they store and copy it to the key's other side
 * where its mode ties the two. Selection is a plain index into the same list, so whatever inserts,
 * erases or sorts keys must adjust it in the same step. Lookups and slope evaluation rely on keys
 * ordered by t; Assign does not sort, so the caller supplies them in order or calls
 * SortKeysAndReselect afterwards.
 */
#include "speedcurve/SpeedCurveKeyList.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSlopeLimit = 1000000.0;
// Segments narrower than this have no handles and no slope of their own.
constexpr double kMinSegment = 1e-9;
// AddKeyAt reuses a key this close (normalised) instead of inserting one.
constexpr double kAddKeyReuse = 1e-4;
constexpr double kReselectTolerance = 1e-6;
// The default handle weight. With both weights of a segment at one third, the Bezier's t runs
// evenly with its parameter, so matching slopes give a straight line.
constexpr double kOneThird = 1.0 / 3.0;

double BandWeight(double w) { return std::isfinite(w) ? std::clamp(w, 0.0, 1.0) : kOneThird; }

// The tolerance is relative for steep slopes and absolute near zero: 0.001 up to slope 1, about
// 0.1 at slope 100. A value that is not finite never matches.
bool NearlyEqualSlope(double slope, double secant) {
  if (!std::isfinite(slope) || !std::isfinite(secant)) return false;
  return std::fabs(slope - secant) <= 0.001 * std::max({1.0, std::fabs(slope), std::fabs(secant)});
}

// Accepts about 0.3313 to 0.3353, so a weight rounded to 0.333 still counts as the default while
// 0.33 does not.
bool IsDefaultWeight(double w) { return std::isfinite(w) && std::fabs(w - kOneThird) <= 0.002; }

}  // namespace

double ClampSlope(double slope) { return std::isfinite(slope) ? std::clamp(slope, -kSlopeLimit, kSlopeLimit) : 0.0; }

double ClampWeight(double weight) { return std::isfinite(weight) ? std::clamp(weight, 0.0, 1.0) : kOneThird; }

bool SpeedCurveKeyList::GetKey(int i, SpeedCurveKey& key) const {
  if (!IsIndex(i)) return false;
  key = keys[(size_t)i];
  return true;
}

bool SpeedCurveKeyList::SelectKey(int i) {
  // A bad index is turned into -1 before the comparison, so clearing an already empty selection
  // reports no change.
  const int next = IsIndex(i) ? i : -1;
  if (next == selected) return false;
  selected = next;
  return true;
}

void SpeedCurveKeyList::Assign(std::vector<SpeedCurveKey> newKeys, int newSelection) {
  keys = std::move(newKeys);
  // Checked against the new keys, which is why the move comes first.
  selected = IsIndex(newSelection) ? newSelection : -1;
}

void SpeedCurveKeyList::SetDefaultCurve() { Assign(DefaultSpeedCurve(), 0); }

void SpeedCurveKeyList::SortKeysAndReselect(double t, double value) {
  // Sorting can move the selected key to another index, so the key is found again by its position;
  // the old index serves only as a fallback.
  const int atEntry = selected;
  SortSpeedCurveKeys(keys);
  selected = -1;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (std::fabs(keys[i].t - t) <= kReselectTolerance && std::fabs(keys[i].value - value) <= kReselectTolerance) {
      selected = (int)i;
      return;
    }
  }
  // No key matched. An entry selection of -1 becomes 0 here, so a list with keys always leaves
  // with one selected.
  if (!keys.empty()) selected = std::min(std::max(atEntry, 0), (int)keys.size() - 1);
}

bool SpeedCurveKeyList::SetKeyPosition(int i, double t, double value) {
  if (!IsIndex(i) || !std::isfinite(t) || !std::isfinite(value)) return false;
  const int last = (int)keys.size() - 1;
  t = std::clamp(t, 0.0, 1.0);
  if (i == 0) t = 0.0;
  if (i == last) t = 1.0;
  // Inner keys may not pass or touch a neighbour, which keeps the list sorted without a sort after
  // each move.
  if (i > 0 && i < last) {
    const double before = keys[(size_t)i - 1].t, after = keys[(size_t)i + 1].t;
    const double gap = after - before;
    if (!std::isfinite(gap) || !(gap > kMinSegment)) return false;
    // The margin is capped at a tenth of the gap so that both margins fit between close
    // neighbours. Between 0.2 and 0.6 with a minimum gap of 0.01 the key may go from 0.21 to 0.59;
    // between 0.20 and 0.25 the cap gives 0.005, so 0.205 to 0.245.
    const double margin = std::min(std::max(1e-6, minimumKeyGap), 0.1 * gap);
    const double low = before + margin, high = after - margin;
    t = low <= high ? std::clamp(t, low, high) : std::clamp(t, before, after);
  }
  keys[(size_t)i].t = t;
  keys[(size_t)i].value = value;
  return true;
}

bool SpeedCurveKeyList::SetKeyInSlope(int i, double slope) {
  if (!IsIndex(i)) return false;
  SpeedCurveKey& k = keys[(size_t)i];
  k.inSlope = ClampSlope(slope);
  // Modes 1 and 2 keep one slope for both sides, so the side set last wins.
  if (k.mode == 1 || k.mode == 2) k.outSlope = k.inSlope;
  return true;
}

bool SpeedCurveKeyList::SetKeyOutSlope(int i, double slope) {
  if (!IsIndex(i)) return false;
  SpeedCurveKey& k = keys[(size_t)i];
  k.outSlope = ClampSlope(slope);
  if (k.mode == 1 || k.mode == 2) k.inSlope = k.outSlope;
  return true;
}

bool SpeedCurveKeyList::SetKeyInWeight(int i, double weight) {
  if (!IsIndex(i)) return false;
  SpeedCurveKey& k = keys[(size_t)i];
  k.inWeight = ClampWeight(weight);
  // Only mode 1 ties the weights; in mode 2 the two handles share a direction but keep their own
  // lengths.
  if (k.mode == 1) k.outWeight = k.inWeight;
  return true;
}

bool SpeedCurveKeyList::SetKeyOutWeight(int i, double weight) {
  if (!IsIndex(i)) return false;
  SpeedCurveKey& k = keys[(size_t)i];
  k.outWeight = ClampWeight(weight);
  if (k.mode == 1) k.inWeight = k.outWeight;
  return true;
}

bool SpeedCurveKeyList::SetSelectedHandleMode(int mode) {
  if (!IsIndex(selected)) return false;
  SpeedCurveKey& k = keys[(size_t)selected];
  mode = std::clamp(mode, 0, 2);
  // All four values are read and made finite before any is written, so the averages below use the
  // key's old state.
  const double in = ClampSlope(k.inSlope), out = ClampSlope(k.outSlope);
  const double wi = ClampWeight(k.inWeight), wo = ClampWeight(k.outWeight);
  if (mode == 0) {
    k.inSlope = in;
    k.outSlope = out;
  } else {
    // Slopes 1 and 3 both become 2. Averaging favours neither side.
    k.inSlope = k.outSlope = (in + out) / 2.0;
  }
  if (mode == 1) {
    k.inWeight = k.outWeight = (wi + wo) / 2.0;
  } else {
    k.inWeight = wi;
    k.outWeight = wo;
  }
  k.mode = mode;
  return true;
}

bool SpeedCurveKeyList::MakeSelectedKeyLinear() {
  if (!IsIndex(selected)) return false;
  const size_t b = (size_t)selected;
  // The two sides usually need different slopes, which only mode 0 allows.
  keys[b].mode = 0;
  keys[b].inWeight = keys[b].outWeight = kOneThird;
  // The division needs a segment of real width. At an end key, or beside a key at the same t, that
  // side is left alone.
  if (b > 0 && keys[b].t - keys[b - 1].t > kMinSegment) {
    const double s = ClampSlope((keys[b].value - keys[b - 1].value) / (keys[b].t - keys[b - 1].t));
    keys[b].inSlope = s;
    // The neighbour's facing handle must follow the same secant or the segment would still bend.
    // Its mode is set to 0 so that its far side can keep its own slope. With keys (0, 0), (0.5,
    // 0.8) and (1, 1) and the middle one selected, the left segment gets slope 1.6 and the right
    // one 0.4.
    keys[b - 1].mode = 0;
    keys[b - 1].outSlope = s;
    keys[b - 1].outWeight = kOneThird;
  }
  if (b + 1 < keys.size() && keys[b + 1].t - keys[b].t > kMinSegment) {
    const double s = ClampSlope((keys[b + 1].value - keys[b].value) / (keys[b + 1].t - keys[b].t));
    keys[b].outSlope = s;
    keys[b + 1].mode = 0;
    keys[b + 1].inSlope = s;
    keys[b + 1].inWeight = kOneThird;
  }
  return true;
}

bool SpeedCurveKeyList::MakeSelectedKeySmooth() {
  if (!IsIndex(selected)) return false;
  const int n = (int)keys.size();
  SpeedCurveKey& k = keys[(size_t)selected];
  k.mode = 1;
  k.inWeight = k.outWeight = kOneThird;
  double s = 0.0;
  if (n >= 2) {
    // An inner key takes the secant across both neighbours and ignores its own value; an end key
    // has one segment and takes the secant of that. A lone key, or a span too narrow to divide by,
    // leaves the slope at 0.
    int c = selected - 1, d = selected + 1;
    if (selected == 0) {
      c = 0;
      d = 1;
    } else if (selected == n - 1) {
      c = n - 2;
      d = n - 1;
    }
    const double dt = keys[(size_t)d].t - keys[(size_t)c].t;
    if (dt > kMinSegment) s = (keys[(size_t)d].value - keys[(size_t)c].value) / dt;
  }
  k.inSlope = k.outSlope = ClampSlope(s);
  return true;
}

bool SpeedCurveKeyList::DeleteSelectedKey() {
  const int n = (int)keys.size();
  // The end keys hold the curve at t 0 and 1, so they cannot be deleted.
  if (!IsIndex(selected) || n <= 2 || selected == 0 || selected == n - 1) return false;
  keys.erase(keys.begin() + selected);
  if (selected >= (int)keys.size()) selected = (int)keys.size() - 1;
  return true;
}

bool SpeedCurveKeyList::AddKeyAt(double t, int& index) {
  index = -1;
  if (keys.size() < 2 || !std::isfinite(t)) return false;
  // Reuse is tried before the range tests, so a hit close to a key returns that key and no
  // near-duplicate is created.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (std::fabs(keys[i].t - t) <= kAddKeyReuse) {
      index = (int)i;
      return true;
    }
  }
  // Also catches a t before the first key, so that nothing is inserted outside the ends.
  if (t <= keys.front().t + kAddKeyReuse) {
    index = 0;
    return true;
  }
  if (t >= keys.back().t - kAddKeyReuse) {
    index = (int)keys.size() - 1;
    return true;
  }
  SpeedCurveKey k;
  k.t = t;
  // Value and slope are taken from the curve as it is before the insertion, so the new key lies on
  // it with the same direction on both sides.
  k.value = EvaluateCurve(t);
  k.inSlope = k.outSlope = EvaluateCurveSlope(t);
  const auto at = std::find_if(keys.begin(), keys.end(), [t](const SpeedCurveKey& key) { return !(key.t < t); });
  // Computed before the insertion, which may reallocate the keys and invalidate the iterator.
  index = (int)(at - keys.begin());
  keys.insert(at, k);
  if (selected >= index) ++selected;  // the selection stays on its key
  return true;
}

void SpeedCurveKeyList::GetValueViewRange(double& low, double& high) const {
  low = 0.0;
  high = 1.0;
  bool any = false;
  double lo = 0.0, hi = 0.0;
  for (const SpeedCurveKey& k : keys) {
    if (!std::isfinite(k.value)) continue;
    lo = any ? std::min(lo, k.value) : k.value;
    hi = any ? std::max(hi, k.value) : k.value;
    any = true;
  }
  if (!any) return;
  // The unit range is always included. Key values from 0.2 to 1.5 give 0 to 1.5, and the margin of
  // 0.15 widens that to -0.15 to 1.65.
  low = std::min(0.0, lo);
  high = std::max(1.0, hi);
  if (high - low < 1e-6) {
    low -= 0.5;
    high += 0.5;
  } else {
    const double margin = 0.1 * (high - low);
    low -= margin;
    high += margin;
  }
}

// Finds the segment holding x, solves its Bezier for the parameter u at which t equals x, and
// returns dy/dx there. Fewer than two keys count as the identity curve with slope 1.
double SpeedCurveKeyList::EvaluateCurveSlope(double x) const {
  const size_t n = keys.size();
  if (n < 2) return 1.0;
  const auto finiteOr1 = [](double s) { return std::isfinite(s) ? s : 1.0; };
  if (x <= keys.front().t) return finiteOr1(keys.front().outSlope);
  if (x >= keys.back().t) return finiteOr1(keys.back().inSlope);
  // An x exactly on an inner key belongs to the segment ending there, so the result is the slope
  // arriving at that key.
  size_t b = 1;
  while (b < n && !(x <= keys[b].t)) ++b;
  if (b >= n) return finiteOr1(keys.back().inSlope);
  const SpeedCurveKey& ka = keys[b - 1];
  const SpeedCurveKey& kb = keys[b];
  const double dt = kb.t - ka.t;
  if (!std::isfinite(dt) || !(dt > kMinSegment)) return 0.0;
  double wa = BandWeight(ka.outWeight), wb = BandWeight(kb.inWeight);
  // Handles that together exceed the segment would cross and make t run backwards. Weights 0.8 and
  // 0.7 are scaled by 0.666 to about 0.533 and 0.466, which keeps their ratio and a total of
  // 0.999.
  if (wa + wb > 0.999) {
    const double scale = 0.999 / (wa + wb);
    wa *= scale;
    wb *= scale;
  }
  double x1 = ka.t + wa * dt, x2 = kb.t - wb * dt;
  if (x1 > x2) x1 = x2 = (ka.t + kb.t) / 2.0;
  const double secant = (kb.value - ka.value) / dt;
  const double sa = std::isfinite(ka.outSlope) ? ka.outSlope : secant;
  const double sb = std::isfinite(kb.inSlope) ? kb.inSlope : secant;
  // Each inner control point lies on the tangent of its key, at the distance in t that the weight
  // gives.
  const double y1 = ka.value + sa * (x1 - ka.t), y2 = kb.value - sb * (kb.t - x2);
  // The even-spacing guess is already exact for default weights; Newton steps refine it for
  // others.
  double u = std::clamp((x - ka.t) / dt, 0.0, 1.0);
  for (int step = 0; step < 10; ++step) {
    const double X = CubicBezier(ka.t, x1, x2, kb.t, u);
    const double D = CubicBezierDerivative(ka.t, x1, x2, kb.t, u);
    if (std::fabs(X - x) <= 1e-6 || !std::isfinite(D) || std::fabs(D) < 1e-12) break;
    const double next = u - (X - x) / D;
    // A step far outside the segment means the iteration is diverging, so the last usable u is
    // kept.
    if (!std::isfinite(next) || next < -0.25 || next > 1.25) break;
    u = std::clamp(next, 0.0, 1.0);
  }
  const double dx = CubicBezierDerivative(ka.t, x1, x2, kb.t, u);
  const double dy = CubicBezierDerivative(ka.value, y1, y2, kb.value, u);
  // Where t hardly changes with u, the quotient has no usable value and the straight slope of the
  // segment stands in.
  if (!std::isfinite(dx) || std::fabs(dx) < 1e-12 || !std::isfinite(dy)) return secant;
  const double slope = dy / dx;
  return std::isfinite(slope) ? slope : secant;
}

bool SpeedCurveKeyList::IsSegmentLinear(int a, int b) const {
  if (!(a >= 0 && a < b && b < (int)keys.size())) return false;
  const SpeedCurveKey& ka = keys[(size_t)a];
  const SpeedCurveKey& kb = keys[(size_t)b];
  const double dt = kb.t - ka.t;
  if (!std::isfinite(dt) || !(dt > kMinSegment)) return false;
  const double s = (kb.value - ka.value) / dt;
  // Slopes alone are not enough: the weights must be the default ones too, as
  // MakeSelectedKeyLinear leaves them.
  return NearlyEqualSlope(ka.outSlope, s) && NearlyEqualSlope(kb.inSlope, s) && IsDefaultWeight(ka.outWeight) &&
         IsDefaultWeight(kb.inWeight);
}
