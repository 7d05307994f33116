/*
 * Turns plane frames into unit quaternions, compares and re-expresses rotations through them, and
 * lets a command sample the animation and then hand it back. The rotation functions share one
 * path: a plane is orthonormalised first and its axes then become a quaternion, so skewed input
 * axes are accepted. Seeks belong inside the sampling scope's lifetime, because its destructor
 * restores the state its constructor read.
 */
#include "evaluation/PoseHelpers.h"

#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/TransformMath.h"
#include "rh_app.h"

namespace {
constexpr double kPoseTiny = 2.3283064365386963e-10;  // 2^-32
}  // namespace

ON_Plane OrthonormalizePlane(const ON_Plane& p) { return OrthonormalPlane(p); }

ON_Quaternion QuaternionFromFrame(const ON_Plane& plane) {
  const ON_Plane p = OrthonormalPlane(plane);
  ON_Quaternion q = RotationMatrixQuaternion(p.xaxis, p.yaxis, p.zaxis);
  q.Unitize();
  return q;
}

double RotationSimilarity(const ON_Quaternion& reference, const ON_Plane& p) {
  ON_Quaternion q = QuaternionFromFrame(p);
  if (!q.Unitize()) return -1.0;
  // q and -q are the same rotation, so the sign is dropped: 1 means equal, 0 means a half-turn
  // apart. This scale holds only for a unit reference.
  return std::fabs(ON_Quaternion::DotProduct(q, reference));
}

ON_Plane MatchPlaneToRotation(const ON_Plane& p, const ON_Quaternion& reference) {
  ON_Quaternion ref = reference;
  if (!ref.Unitize()) return OrthonormalizePlane(p);
  const ON_Plane base = OrthonormalizePlane(p);
  ON_Plane best = base;
  double bestScore = RotationSimilarity(ref, base);
  // Each row negates two axes, which keeps the frame right-handed: {-1, -1, 1} is the half-turn
  // about z.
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
  // With current 6, a stored 0 gives 6 / 1 = 6, while a stored -2 gives -3, which the return below
  // replaces by 1.
  const double d = std::fabs(stored) <= kPoseTiny ? 1.0 : stored;
  const double r = current / d;
  return (std::isfinite(r) && r > 0.0) ? r : 1.0;
}

ON_Quaternion RotateQuaternionIntoFrame(const ON_Plane& plane, const ON_Quaternion& q) {
  const ON_Quaternion f = QuaternionFromFrame(plane);
  // Conjugation carries the turn's axis into the frame: a quarter turn about z becomes one about
  // the plane's z axis.
  ON_Quaternion r = f * q * f.Conjugate();
  if (!r.IsValid() || !r.Unitize()) return ON_Quaternion::Identity;
  return r;
}

bool HasActiveRotationKeyTrack(const AnimationManager& manager, const ON_UUID& objectId) {
  const auto it = manager.Registry().Tracks().find(objectId);
  if (it == manager.Registry().Tracks().end()) return false;
  for (const auto& [kind, track] : it->second)
    if (track && !track->IsHistoryDriven() && track->IsEnabled() && !track->UsesRotationClipsOnly() &&
        TrackKindIs(kind, &TrackKindRow::controller))
      return true;
  return false;
}

PlaybackSamplingScope::PlaybackSamplingScope(AnimationManager* manager, bool bakeScope)
    : m_asFound(manager, manager ? RhinoApp().ActiveDoc() : nullptr),
      m_userChanges(bakeScope ? manager : nullptr),
      m_manager(manager),
      m_setBakeScope(bakeScope) {
  if (!m_manager) return;
  m_time = m_manager->GetCurrentTime();
  m_wasPlaying = m_manager->IsPlaying();
  // Read before the pause below, so a scene that was playing is not taken for one at rest.
  m_wasAtRest = !m_wasPlaying && m_manager->StandsAtRest();
  m_verbose = m_manager->IsVerbose();
  m_bakeScope = m_manager->GetBakeScopeFlag();
  if (m_wasPlaying) m_manager->Pause();
  m_manager->SetVerbose(false);
  if (m_setBakeScope) m_manager->SetBakeScopeFlag(true);
}

PlaybackSamplingScope::~PlaybackSamplingScope() {
  if (!m_manager) return;
  // The reset still runs silenced and under a bake's flag; the return to the kept time comes last,
  // under the restored settings.
  m_manager->ResetObjectsToRest();
  m_manager->SetVerbose(m_verbose);
  if (m_setBakeScope) m_manager->SetBakeScopeFlag(m_bakeScope);
  if (m_wasPlaying) m_manager->Play();
  // A scene found at rest (a Stop before the command, no pass since) is given back at rest.
  m_manager->GoBackAsFound(m_time, m_wasAtRest);
}

bool PlaybackSamplingScope::Seek(double t) { return m_manager ? m_manager->Seek(t) : false; }
