#include "evaluation/PoseHelpers.h"

#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"

namespace {
constexpr double kPoseTiny = 2.3283064365386963e-10;  // 2^-32

ON_3dVector UnitOr(ON_3dVector v, const ON_3dVector& fallback) { return v.Unitize() ? v : fallback; }
}  // namespace

ON_Plane OrthonormalizePlane(const ON_Plane& p) {
  ON_Plane r = p;
  const ON_3dVector X = UnitOr(p.xaxis, ON_3dVector(1, 0, 0));
  ON_3dVector Y = UnitOr(p.yaxis - (p.yaxis * X) * X, ON_3dVector(0, 1, 0));
  ON_3dVector Z = UnitOr(ON_CrossProduct(X, Y), ON_3dVector(0, 0, 1));
  Y = UnitOr(ON_CrossProduct(Z, X), ON_3dVector(0, 1, 0));
  Z = ON_CrossProduct(X, Y);
  Z.Unitize();
  r.xaxis = X;
  r.yaxis = Y;
  r.zaxis = Z;
  r.UpdateEquation();
  return r;
}

ON_Quaternion QuaternionFromFrame(const ON_Plane& plane) {
  const ON_Plane p = OrthonormalizePlane(plane);
  const double R00 = p.xaxis.x, R10 = p.xaxis.y, R20 = p.xaxis.z;
  const double R01 = p.yaxis.x, R11 = p.yaxis.y, R21 = p.yaxis.z;
  const double R02 = p.zaxis.x, R12 = p.zaxis.y, R22 = p.zaxis.z;
  const double T = R00 + R11 + R22;
  double w, x, y, z;
  if (T > 0) {
    const double s = std::sqrt(T + 1.0);
    w = s / 2;
    const double f = 0.5 / s;
    x = (R21 - R12) * f;
    y = (R02 - R20) * f;
    z = (R10 - R01) * f;
  } else if (R00 >= R11 && R00 >= R22) {
    const double s = std::sqrt(1 + R00 - R11 - R22);
    const double f = s > kPoseTiny ? 0.5 / s : 0.0;
    x = s / 2;
    y = (R01 + R10) * f;
    z = (R02 + R20) * f;
    w = (R21 - R12) * f;
  } else if (R11 > R22) {
    const double s = std::sqrt(1 + R11 - R00 - R22);
    const double f = s > kPoseTiny ? 0.5 / s : 0.0;
    x = (R01 + R10) * f;
    y = s / 2;
    z = (R12 + R21) * f;
    w = (R02 - R20) * f;
  } else {
    const double s = std::sqrt(1 + R22 - R00 - R11);
    const double f = s > kPoseTiny ? 0.5 / s : 0.0;
    x = (R02 + R20) * f;
    y = (R12 + R21) * f;
    z = s / 2;
    w = (R10 - R01) * f;
  }
  ON_Quaternion q(w, x, y, z);
  q.Unitize();
  return q;
}

double RotationSimilarity(const ON_Quaternion& reference, const ON_Plane& p) {
  ON_Quaternion q = QuaternionFromFrame(p);
  if (!q.Unitize()) return -1.0;
  return std::fabs(ON_Quaternion::DotProduct(q, reference));
}

ON_Plane MatchPlaneToRotation(const ON_Plane& p, const ON_Quaternion& reference) {
  ON_Quaternion ref = reference;
  if (!ref.Unitize()) return OrthonormalizePlane(p);
  const ON_Plane base = OrthonormalizePlane(p);
  ON_Plane best = base;
  double bestScore = RotationSimilarity(ref, base);
  const int flips[3][3] = {{-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
  for (const auto& f : flips) {
    ON_Plane c = base;
    c.xaxis = f[0] * base.xaxis;
    c.yaxis = f[1] * base.yaxis;
    c.zaxis = f[2] * base.zaxis;
    c = OrthonormalizePlane(c);
    const double score = RotationSimilarity(ref, c);
    if (score > bestScore) {
      best = c;
      bestScore = score;
    }
  }
  best.origin = p.origin;
  best.UpdateEquation();
  return best;
}

double SafeExtentRatio(double current, double stored) {
  if (!std::isfinite(current) || !std::isfinite(stored)) return 1.0;
  const double d = std::fabs(stored) <= kPoseTiny ? 1.0 : stored;
  const double r = current / d;
  return (std::isfinite(r) && r > 0.0) ? r : 1.0;
}

ON_Quaternion RotateQuaternionIntoFrame(const ON_Plane& plane, const ON_Quaternion& q) {
  const ON_Quaternion f = QuaternionFromFrame(plane);
  ON_Quaternion r = f * q * f.Conjugate();
  if (!r.IsValid() || !r.Unitize()) return ON_Quaternion::Identity;
  return r;
}

bool HasActiveRotationKeyTrack(const AnimationManager& manager, const ON_UUID& objectId) {
  const auto it = manager.Tracks().find(objectId);
  if (it == manager.Tracks().end()) return false;
  for (const auto& [kind, track] : it->second)
    if (track && !track->IsHistoryDriven() && track->IsEnabled() && !track->UsesRotationClipsOnly() &&
        (kind == TrackType::QuaternionKey || kind == TrackType::XZ1Clip))
      return true;
  return false;
}

PlaybackSamplingScope::PlaybackSamplingScope(AnimationManager* manager) : m_manager(manager) {
  if (!m_manager) return;
  m_time = m_manager->GetCurrentTime();
  m_wasPlaying = m_manager->IsPlaying();
  m_verbose = m_manager->IsVerbose();
  m_bakeScope = m_manager->GetBakeScopeFlag();
  if (m_wasPlaying) m_manager->Pause();
  m_manager->SetVerbose(false);
  m_manager->SetBakeScopeFlag(true);
}

PlaybackSamplingScope::~PlaybackSamplingScope() {
  if (!m_manager) return;
  m_manager->ResetObjectsToRest(true);
  if (m_wasPlaying) m_manager->Play();
  m_manager->Seek(m_time);
  m_manager->SetVerbose(m_verbose);
  m_manager->SetBakeScopeFlag(m_bakeScope);
}

bool PlaybackSamplingScope::SeekTo(double t) { return m_manager ? m_manager->Seek(t) : false; }
