// The manager's side of the exploded-view (BZ1) and move (YD1) previews: the
// mode, the caches the group drive fills during a pass and the conduits read
// while drawing, the offsets that grow the view's box, and display meshes.
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PositionOffset.h"
#include "animation/RenderMesh.h"
#include "rhinoSdk.h"

namespace {

// The translation of a 4x4 transform is the fourth column of its first three rows; any rotation or
// scale is left out.
ON_3dVector TranslationColumn(const ON_Xform& x) {
  return ON_3dVector(x.m_xform[0][3], x.m_xform[1][3], x.m_xform[2][3]);
}

// The comparison is exact, so even an offset of 1e-12 counts as a move.
bool IsZero(const ON_3dVector& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

}  // namespace

// Setting the current mode again keeps the caches. A real change drops poses, pivots and meshes
// together, so nothing gathered under the old mode is drawn under the new one.
void AnimationManager::SetBZ1PreviewMode(int mode) {
  if (mode == bz1PreviewMode) return;
  bz1PreviewMode = mode;
  passState.BumpPreviewGeneration();
  passState.BZ1PreviewPoses().clear();
  passState.BZ1PreviewPivots().clear();
  passState.BZ1PreviewMeshes().clear();
}

// Unlike a mode change this keeps the poses: the last applied offsets stay available while pivots
// and meshes are made anew.
void AnimationManager::InvalidateBZ1PreviewCache() {
  passState.BumpPreviewGeneration();
  passState.BZ1PreviewPivots().clear();
  passState.BZ1PreviewMeshes().clear();
}

namespace {

// Half a frame: a pose further than this from the current time is stale.
double PreviewTolerance(double fps) {
  // A rate that is NaN, infinite, zero or negative falls back to 30. At 25 fps the tolerance is
  // 0.5 / 25 = 0.02 s; the floor of 1e-6 keeps it above zero at extreme rates.
  if (!std::isfinite(fps) || !(fps > 0.0)) fps = 30.0;
  return std::fmax(1e-6, 0.5 / fps);
}

// A pose with a negative time never goes stale.
bool IsStale(const AppliedPose& pose, double now, double fps) {
  return pose.time >= 0.0 && std::fabs(pose.time - now) > PreviewTolerance(fps);
}

}  // namespace

namespace {
// The driver rule of both previews. allowProxy: the entry of the proxy the
// driver registered is accepted too.
bool DriverAccepts(const AnimationManager& manager, const ON_UUID& objectId, const AppliedPose& pose, int kind,
                   bool allowProxy) {
  // A nil driver in the pose means that the object drives itself.
  const ON_UUID driver = ON_UuidIsNil(pose.driverId) ? objectId : pose.driverId;
  if (ON_UuidIsNil(driver)) return false;
  const AnimationTrack* track = manager.GetTrack(driver, kind);
  if (!track || !track->IsEnabled() || track->UsesRotationClipsOnly()) return false;
  if (ON_UuidCompare(driver, objectId) == 0) return true;
  // A track that drives its top group vouches for any object whose pose names it; otherwise only
  // the driver itself or, where allowed, its registered proxy passes.
  if (track->DrivesTopGroup()) return true;
  return allowProxy && ON_UuidCompare(manager.GetProxyForSource(driver), objectId) == 0;
}
}  // namespace

// The output is written before its validity is tested, so callers must go by the return value and
// not by the contents of xform.
bool AnimationManager::GetBZ1PreviewTransform(const ON_UUID& objectId, ON_Xform& xform) const {
  const auto it = passState.BZ1PreviewPoses().find(objectId);
  if (it == passState.BZ1PreviewPoses().end()) return false;
  if (!DriverAccepts(*this, objectId, it->second, TrackType::BZ1Position, true)) return false;
  if (IsStale(it->second, currentTime, frameRate)) return false;
  xform = it->second.transform;
  return xform.IsValid();
}

// Same checks as for BZ1, except that a pose held for the driver's proxy is refused unless the
// track drives its top group.
bool AnimationManager::GetYD1PreviewTransform(const ON_UUID& objectId, ON_Xform& xform) const {
  const auto it = passState.YD1PreviewPoses().find(objectId);
  if (it == passState.YD1PreviewPoses().end()) return false;
  if (!DriverAccepts(*this, objectId, it->second, TrackType::YD1Position, false)) return false;
  if (IsStale(it->second, currentTime, frameRate)) return false;
  xform = it->second.transform;
  return xform.IsValid();
}

namespace {
// The evaluated world offset of a BZ1 track at t (valid, or invalid when none).
ON_3dVector EvaluatedOffset(const TrackContext& context, const AnimationTrack& track, double t) {
  // A valid recorded initial position takes precedence over the effective pivot.
  const ON_3dPoint pivot = track.HasInitialPosition() && track.InitialPosition().IsValid() ? track.InitialPosition()
                                                                                           : track.GetEffectivePivot();
  ON_3dVector world;
  if (!EvaluateBZ1WorldOffset(context, track, t, pivot, world)) return ON_3dVector::UnsetVector;
  return world;
}
}  // namespace

// Offsets come from three places: the cached matrix while it is fresh, an evaluation at the
// current time when it is stale or has no offset, and an evaluation for tracks with no cached
// pose. One object can appear twice in the list, so callers must not treat the ids as unique.
void AnimationManager::ComputeBZ1PreviewDeltas(std::vector<std::pair<ON_UUID, ON_3dVector>>& out) const {
  out.clear();
  if (bz1PreviewMode == 0) return;
  const TrackContext context = EvaluationContext(RhinoApp().ActiveDoc());
  out.reserve(passState.BZ1PreviewPoses().size() + registry.ObjectCount());
  const double now = currentTime;
  const bool debug = DiagOn(Diag::BZ1Preview);
  int staleCount = 0, staleIncluded = 0;
  double maxEval = 0.0, maxMatrix = 0.0;
  auto grow = [&](double& largest, const ON_3dVector& v) {
    const double length = v.Length();
    if (std::isfinite(length) && length > largest) largest = length;
  };
  UuidSet seen;
  for (const auto& [objectId, pose] : passState.BZ1PreviewPoses()) {
    // Marked before the driver test, so that an object whose cached pose is refused is not picked
    // up again by the registry walk below.
    seen.insert(objectId);
    if (!DriverAccepts(*this, objectId, pose, TrackType::BZ1Position, false)) continue;
    const bool stale = IsStale(pose, now, frameRate);
    ON_3dVector matrix(0, 0, 0);
    if (pose.transform.IsValid()) matrix = TranslationColumn(pose.transform);
    const bool hasMatrix = matrix.IsValid() && !IsZero(matrix);
    if (debug) {
      staleCount += stale ? 1 : 0;
      if (hasMatrix) grow(maxMatrix, matrix);
    }
    // A fresh matrix is what the last pass applied, so it needs no evaluation of the track.
    if (!stale && hasMatrix) {
      out.emplace_back(objectId, matrix);
      continue;
    }
    const ON_UUID driver = ON_UuidIsNil(pose.driverId) ? objectId : pose.driverId;
    if (const AnimationTrack* track = GetTrack(driver, TrackType::BZ1Position)) {
      const ON_3dVector e = EvaluatedOffset(context, *track, now);
      if (e.IsValid() && !IsZero(e)) {
        out.emplace_back(objectId, e);
        if (debug) grow(maxEval, e);
      }
    }
    // Only a stale matrix gets here. While the time is moving it is added beside the evaluated
    // offset, so the box covers both the last applied place and the current one.
    if (hasMatrix && (playing || transport.IsSeeking())) {
      out.emplace_back(objectId, matrix);
      ++staleIncluded;
    }
  }
  for (const auto& [objectId, kinds] : registry.Tracks()) {
    if (ON_UuidIsNil(objectId) || seen.count(objectId)) continue;
    const auto it = kinds.find(TrackType::BZ1Position);
    if (it == kinds.end() || !it->second) continue;
    const AnimationTrack& track = *it->second;
    if (track.IsHistoryDriven() || !track.IsEnabled() || track.UsesRotationClipsOnly()) continue;
    const ON_3dVector e = EvaluatedOffset(context, track, now);
    if (e.IsValid() && !IsZero(e)) out.emplace_back(objectId, e);
  }
  // At most one line every 500 ms.
  static DWORD lastLine = 0;
  // The unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFF00 to 0x00000100
  // it gives 512, and a line is printed.
  if (debug && GetTickCount() - lastLine > 500) {
    lastLine = GetTickCount();
    RhinoApp().Print(
        L"[BZ1Preview] t=%.3f mode=%d play=%d scrub=%d deltas=%d stale=%d stale_included=%d max_eval=%.2f max_matrix=%.2f\n",
        now, bz1PreviewMode, playing ? 1 : 0, transport.IsSeeking() ? 1 : 0, static_cast<int>(out.size()), staleCount,
        staleIncluded, maxEval, maxMatrix);
  }
}

// The mesh belongs to the preview cache. The pointer must not be kept across a mode change or an
// invalidation, both of which clear that cache.
const ON_Mesh* AnimationManager::GetBZ1PreviewMesh(const CRhinoObject* object) {
  if (!object || ON_UuidIsNil(object->ModelObjectId())) return nullptr;
  const ON_UUID id = object->ModelObjectId();
  if (const auto it = passState.BZ1PreviewMeshes().find(id); it != passState.BZ1PreviewMeshes().end())
    return it->second.valid ? &it->second.mesh : nullptr;
  BZ1PreviewMeshEntry entry;
  entry.attempted = true;
  if (BuildRenderMesh(object, entry.mesh)) {
    entry.vertexCount = entry.mesh.VertexCount();
    entry.faceCount = entry.mesh.FaceCount();
    entry.valid = true;
  } else {
    // Whatever a failed build left in the mesh is freed, since the entry itself stays in the
    // cache.
    entry.mesh.Destroy();
  }
  // Failures are stored as well, so an object that yields no mesh is not tried again at every draw
  // until the cache is cleared.
  BZ1PreviewMeshEntry& stored = passState.BZ1PreviewMeshes()[id] = std::move(entry);
  return stored.valid ? &stored.mesh : nullptr;
}
