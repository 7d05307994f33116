/*
 * Turns baked samples into world matrices and pairs archive times with samples. Matrices are
 * composed in column-vector form and transposed by ToImathMatrix. NearestGroupInverse and
 * ObjectNodeFrames both settle a time on the nearest sample, the earlier on a tie, so object and
 * group follow one rule.
 */
#include "export/AbcTransformSamples.h"

#include <algorithm>
#include <cmath>

ON_Xform SampleWorldTransform(const AbcSampleMesh& s) {
  ON_Xform world =
      ON_Xform::TranslationTransformation(ON_3dVector(s.worldPosition.x, s.worldPosition.y, s.worldPosition.z));
  // The transform acts first and the translation after it; swapped, the offset itself would be
  // rotated and scaled.
  if (s.hasTransform) world = world * s.transform;
  return world;
}

// The negated test makes a NaN entry count as different, since comparing NaN with <= gives false.
bool XformsNearlyEqual(const ON_Xform& a, const ON_Xform& b, double tolerance) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(a.m_xform[i][j] - b.m_xform[i][j]) <= tolerance)) return false;
  return true;
}

bool IsPureTranslation(const ON_Xform& m, double tolerance) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!(std::fabs(m.m_xform[i][j] - (i == j ? 1.0 : 0.0)) <= tolerance)) return false;
  for (int j = 0; j < 4; ++j)
    if (!(std::fabs(m.m_xform[3][j] - (j == 3 ? 1.0 : 0.0)) <= tolerance)) return false;
  return true;
}

Imath::M44d ToImathMatrix(const ON_Xform& xform) {
  Imath::M44d m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = xform.m_xform[j][i];
  return m;
}

ON_Xform NearestGroupInverse(const GroupNodeSamples& group, double t) {
  const std::vector<ON_Xform>& inverses = group.inverseXforms;
  if (inverses.empty()) return ON_Xform::IdentityTransformation;
  if (inverses.size() == 1 || inverses.size() != group.times.size()) return inverses.front();
  const std::vector<double>& times = group.times;
  size_t i = 0;
  while (i < times.size() && times[i] < t) ++i;
  if (i == times.size()) return inverses.back();
  // The scan stops at the first time not before t. With times 0 and 1 and t = 0.5 that is index 1;
  // both distances are 0.5, so <= steps back to 0.
  if (i > 0 && std::fabs(t - times[i - 1]) <= std::fabs(t - times[i])) --i;
  return inverses[i];
}

std::vector<ObjectNodeFrame> ObjectNodeFrames(const AbcAnimatedObject& object, const GroupNodeSamples* movingGroup,
                                              double tolerance) {
  std::vector<ObjectNodeFrame> frames;
  const int n = object.samples.Count();
  for (int i = 0; i < n; ++i) frames.push_back({object.samples[i].time, i});
  if (!movingGroup || n == 0) return frames;
  const auto nearest = [&](double t) {
    int best = 0;
    for (int i = 1; i < n; ++i)
      if (std::fabs(object.samples[i].time - t) < std::fabs(object.samples[best].time - t)) best = i;
    return best;
  };
  for (double t : movingGroup->times) {
    // Object samples at 0 and 2 with group times 0, 1, 2 add only time 1, whose tie goes to sample
    // 0.
    const bool known = std::any_of(frames.begin(), frames.end(),
                                   [&](const ObjectNodeFrame& f) { return std::fabs(f.time - t) <= tolerance; });
    if (!known) frames.push_back({t, nearest(t)});
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const ObjectNodeFrame& a, const ObjectNodeFrame& b) { return a.time < b.time; });
  return frames;
}
