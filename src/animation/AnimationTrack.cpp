/*
 * Keeps a track's identity, kind, path-follow members, pivot, frame and sample pool consistent as
 * they are edited. Setters that touch the frame raise a generation number, which makes the frame
 * cache rebuild on its next read, and setters that touch a pivot source end by refreshing the
 * stored effective pivot. Edits that make baked samples wrong also mark the pool stale until the
 * next successful bake. The owner, if there is one, is told by track id which time range or whole
 * track to drop. The frame functions at the top carry vectors and rotations between the track
 * frame and the world.
 */
#include "animation/AnimationTrack.h"

#include <cmath>
#include <limits>

#include "animation/AnimPool.h"
#include "animation/TrackContext.h"
#include "animation/TrackKindTable.h"
#include "animation/TrackMath.h"
#include "animation/TrackOwner.h"
#include "common/TransformMath.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "common/Prefetch.h"

namespace {

constexpr double kZeroScale = 2.220446049250313e-16;

}  // namespace

// ---- module helpers ----

ON_wString MakeTrackPoolName(const ON_UUID& id) { return ON_wString(L"TrackPool_") + ON_UuidToString(id); }

// For example, 0.52 s at 24 fps is 12.48 and gives frame 12. With fps 0 every finite time lands on
// frame 0, so a rate above 0 is needed to tell frames apart.
double FrameIndexOf(double t, double fps) { return std::round(t * fps); }

// ---- frame functions ----

ON_Plane OrthonormalizeFrame(const ON_Plane& plane) { return OrthonormalPlane(plane); }

ON_3dVector FrameVectorToWorld(const ON_Plane& frame, const ON_3dVector& v) {
  return v.x * frame.xaxis + v.y * frame.yaxis + v.z * frame.zaxis;
}

// The dot products undo FrameVectorToWorld only for unit, perpendicular axes. With an x axis of
// length 2, the frame vector (1, 0, 0) goes out as length 2 and comes back as (4, 0, 0). The
// origin plays no part in either direction.
ON_3dVector WorldVectorToFrame(const ON_Plane& frame, const ON_3dVector& v) {
  return ON_3dVector(v * frame.xaxis, v * frame.yaxis, v * frame.zaxis);
}

ON_Quaternion FrameRotationQuaternion(const ON_Plane& frame) {
  return UnitOrIdentity(RotationMatrixQuaternion(frame.xaxis, frame.yaxis, frame.zaxis));
}

ON_Quaternion FrameRotationToWorld(const ON_Plane& frame, const ON_Quaternion& q) {
  const ON_Quaternion f = FrameRotationQuaternion(frame);
  // Read from right to left: world to frame, turn by q, back to world. In a frame turned 90
  // degrees about world Z, a turn about the frame's x axis comes out as the same turn about world
  // Y.
  return UnitOrIdentity(f * q * f.Conjugate());
}

ON_Quaternion WorldRotationToFrame(const ON_Plane& frame, const ON_Quaternion& q) {
  const ON_Quaternion f = FrameRotationQuaternion(frame);
  return UnitOrIdentity(f.Conjugate() * q * f);
}

void FrameAxisMatrices(const ON_Plane& frame, ON_Xform& toWorld, ON_Xform& toFrame) {
  toWorld = ON_Xform::IdentityTransformation;
  const ON_3dVector* axes[3] = {&frame.xaxis, &frame.yaxis, &frame.zaxis};
  // Only the upper 3x3 block is written; the rest stays identity, so neither matrix carries the
  // frame's origin.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) toWorld.m_xform[r][c] = (*axes[c])[r];
  // The transpose is the inverse only while the axes are orthonormal, so pass a frame that has
  // been through OrthonormalizeFrame.
  toFrame = toWorld;
  toFrame.Transpose();
}

bool IsUnitScale(const ON_3dVector& s, double tolerance) {
  return std::fabs(s.x - 1.0) <= tolerance && std::fabs(s.y - 1.0) <= tolerance && std::fabs(s.z - 1.0) <= tolerance;
}

// ---- construction ----

AnimationTrack::AnimationTrack(const ON_UUID& objectOwner, int trackCategory) : category(trackCategory) {
  objectId = objectOwner;
  pathFollow.targetObjectId = objectOwner;
  // The id must exist before the pool name built from it. No pool is made here; that waits for
  // GetOrCreatePool.
  trackId = CreateNewUuid();
  poolName = MakeTrackPoolName(trackId);
  ResolveKindFacts();
  PivotChanged();
}

AnimationTrack::~AnimationTrack() {
  // The owner is reached through a raw pointer here, so it must still be alive or have been
  // detached with SetOwner(nullptr). The pool is then removed by name, which works even when the
  // track never linked to it.
  InvalidateAllCaches();
  if (poolName.IsNotEmpty()) AnimPoolManager::Instance().RemovePool(poolName);
  pool = nullptr;
}

double AnimationTrack::GridFrameRate() const {
  if (!owner) return 0.0;
  const double fps = owner->FrameRateForTracks();
  return (fps > 0.0 && std::isfinite(fps)) ? fps : 0.0;
}

void AnimationTrack::SetTrackId(const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return;
  trackId = id;
  poolName = MakeTrackPoolName(id);
  // Without the old link, the next GetPool searches under the new name.
  pool = nullptr;
}

void AnimationTrack::SetKind(int newKind) {
  if (newKind != kind) InvalidateAllCaches();
  kind = newKind;
  ResolveKindFacts();
  // Has to follow ResolveKindFacts, because UsesQuaternionKeys reads the sampling that it sets.
  // Switching to a kind that does not sample quaternion keys discards them for good.
  if (!UsesQuaternionKeys()) quaternionKeys.clear();
}

void AnimationTrack::ResolveKindFacts() {
  // A kind outside the table is taken as keyframe-driven, sampled by its keyframes.
  const TrackKindRow* row = FindTrackKind(kind);
  sampling = row ? row->sampling : TrackSampling::Keyframes;
  keyframeDriven = !row || row->keyframeDriven;
}

void AnimationTrack::SetDrivesTopGroup(bool on) {
  drivesTopGroup = on;
  if (!on) topGroupIndex = -1;
}

ON_wString AnimationTrack::GetDisplayName(const CRhinoDoc* doc) const {
  ON_wString name;
  const CRhinoObject* object = doc ? doc->LookupObject(objectId) : nullptr;
  // A deleted object counts as absent, so its track is shown by id.
  if (object && !object->IsDeleted()) {
    name = object->Attributes().m_name;
    if (name.IsEmpty()) name = object->ShortDescription(false);
  }
  if (name.IsEmpty()) name = ON_UuidToString(objectId);
  return name;
}

bool AnimationTrack::IsEmpty() const {
  for (const AnimationKeyframe& key : keyframes)
    if (key.type != KeyframeType::Start) return false;
  if (HasRotationClips()) return false;
  if (UsesQuaternionKeys() && !quaternionKeys.empty()) return false;
  return true;
}

void AnimationTrack::SetPathFollow(const PathFollowParams& params) {
  pathFollow = params;
  if (pathFollow.count < 1) pathFollow.count = 1;
}

std::vector<ON_UUID> AnimationTrack::GetGD1ChainMemberIds() const {
  std::vector<ON_UUID> ids;
  for (const GD1ExtraObject& extra : pathFollow.extraObjects)
    if (ON_UuidIsNotNil(extra.objectId)) ids.push_back(extra.objectId);
  return ids;
}

bool AnimationTrack::AddGD1ChainMember(const ON_UUID& id, double startOffset, bool drivesGroup) {
  // Refusing duplicates keeps each id added here unique, which the first-match searches below rely
  // on to find the right entry.
  if (ON_UuidIsNil(id) || id == objectId || id == pathFollow.targetObjectId) return false;
  for (const GD1ExtraObject& extra : pathFollow.extraObjects)
    if (extra.objectId == id) return false;
  pathFollow.extraObjects.push_back({id, startOffset, drivesGroup});
  return true;
}

// Later entries move down by one, so a caller removing several by index should go from the highest
// to the lowest.
bool AnimationTrack::RemoveGD1ExtraObjectAt(int index, ON_UUID& id) {
  id = ON_nil_uuid;
  if (index < 0 || (size_t)index >= pathFollow.extraObjects.size()) return false;
  id = pathFollow.extraObjects[(size_t)index].objectId;
  pathFollow.extraObjects.erase(pathFollow.extraObjects.begin() + index);
  return true;
}

bool AnimationTrack::SetGD1ExtraObjectStartOffset(int index, double value) {
  if (index < 0 || (size_t)index >= pathFollow.extraObjects.size()) return false;
  pathFollow.extraObjects[(size_t)index].startOffset = value;
  return true;
}

// NaN has two meanings here: the id is not a member, or the member's own offset is unset.
double AnimationTrack::GetGD1MemberStartOffset(const ON_UUID& id) const {
  if (ON_UuidIsNil(id)) return std::numeric_limits<double>::quiet_NaN();
  if (id == objectId || id == pathFollow.targetObjectId) return pathFollow.startOffset;
  for (const GD1ExtraObject& extra : pathFollow.extraObjects)
    if (extra.objectId == id) return extra.startOffset;
  return std::numeric_limits<double>::quiet_NaN();
}

bool AnimationTrack::GetGD1MemberDrivesGroup(const ON_UUID& id) const {
  if (ON_UuidIsNil(id)) return false;
  if (id == objectId || id == pathFollow.targetObjectId) return drivesTopGroup;
  for (const GD1ExtraObject& extra : pathFollow.extraObjects)
    if (extra.objectId == id) return extra.drivesGroup;
  return false;
}

void AnimationTrack::ClearGD2StartOffset() { pathDeform.startOffset = std::numeric_limits<double>::quiet_NaN(); }

void AnimationTrack::SetRotationAxisSpace(int space) {
  rotationClip.axisSpace = (kind == TrackType::XZ1Clip) ? 0 : space;
}

// ---- pivot and frame ----

void AnimationTrack::SetInitialPosition(const ON_3dPoint& p) {
  MarkDirty();
  initialPosition = p;
  hasInitialPosition = true;
}

// The frame generation is left alone because GetEffectiveFrame does not read the pivot. The new
// point becomes the effective pivot only when there is neither an override nor an initial frame
// point.
void AnimationTrack::SetPivot(const ON_3dPoint& p) {
  MarkDirty();
  pivot = p;
  hasPivot = true;
  PivotChanged();
}

// An override or an initial frame point survives this call and goes on deciding the effective
// pivot.
void AnimationTrack::ClearPivot() {
  MarkDirty();
  hasPivot = false;
  pivot = ON_3dPoint::Origin;
  PivotChanged();
}

void AnimationTrack::SetFramePlane(const ON_Plane& plane) {
  MarkDirty();
  framePlane = plane;
  // The plane carries its equation beside its origin and axes; this brings it back in step with
  // them.
  framePlane.UpdateEquation();
  hasFramePlane = true;
  FrameChanged();
  // The plane's origin is the last pivot fallback before the world origin, so a new plane can move
  // the effective pivot.
  PivotChanged();
}

void AnimationTrack::SetScale(const ON_3dVector& s) {
  MarkDirty();
  scale = s;
  // For example, (2, 0, -1) is stored as (2, 1, -1): negative factors stay, and only components
  // that would flatten the object are replaced.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(scale[i]) <= kZeroScale) scale[i] = 1.0;
  hasScale = true;
}

// The object is only tested for null. Values already set are left alone, so repeated calls do not
// mark the pool stale again.
void AnimationTrack::EnsureFrameDefaults(const CRhinoObject* object, bool) {
  if (!object) return;
  if (!hasFramePlane) SetFramePlane(ON_Plane::World_xy);
  if (!hasScale) SetScale(ON_3dVector(1, 1, 1));
}

// The first frame with a point becomes the initial frame and later ones do not replace it. With
// points (0, 0, 0) and then (5, 0, 0), the stored pivot ends at (5, 0, 0) while the effective
// pivot, without an override, stays at (0, 0, 0). The pool is not marked stale.
void AnimationTrack::SetCurrentXYZFrame(const XYZFrame& frame) {
  FrameChanged();
  currentFrame = frame;
  currentFrameHasPoint = frame.hasPoint;
  if (frame.hasPoint) {
    pivot = frame.point;
    hasPivot = true;
    if (!hasInitialFrame) {
      initialFrame = frame;
      hasInitialFrame = true;
    }
  }
  PivotChanged();
}

AnimationTrack::FrameBinding AnimationTrack::GetFrameBinding() const {
  FrameBinding b;
  b.initialFrame = initialFrame;
  b.pivot = pivot;
  b.hasInitialFrame = hasInitialFrame;
  b.hasPivot = hasPivot;
  return b;
}

void AnimationTrack::RestoreFrameBinding(const FrameBinding& b) {
  const auto samePoint = [](const ON_3dPoint& p, const ON_3dPoint& q) {
    return p.x == q.x && p.y == q.y && p.z == q.z;
  };
  // An unchanged binding returns before the frame generation moves, so the caches stay usable. If
  // a pass gave the track its first initial frame, the flags differ and the old state is put back.
  const bool sameInitial = hasInitialFrame == b.hasInitialFrame &&
                           (!hasInitialFrame || (initialFrame.hasPoint == b.initialFrame.hasPoint &&
                                                 initialFrame.hasFrame == b.initialFrame.hasFrame &&
                                                 samePoint(initialFrame.point, b.initialFrame.point)));
  if (sameInitial && hasPivot == b.hasPivot && (!hasPivot || samePoint(pivot, b.pivot))) return;
  FrameChanged();
  initialFrame = b.initialFrame;
  pivot = b.pivot;
  hasInitialFrame = b.hasInitialFrame;
  hasPivot = b.hasPivot;
  PivotChanged();
}

void AnimationTrack::BindXYZFrame(const XYZFrame& frame) {
  if (!frame.hasPoint || !frame.point.IsValid()) return;
  XYZFrame copy = frame;
  // A frame or extents missing from the input are taken over from the earlier initial frame, so
  // binding a bare point keeps the known orientation and size.
  if (hasInitialFrame) {
    if (!copy.hasFrame && initialFrame.hasFrame && initialFrame.frame.IsValid()) {
      copy.frame = initialFrame.frame;
      copy.hasFrame = true;
    }
    if (!copy.hasExtents && initialFrame.hasExtents) {
      copy.extents = initialFrame.extents;
      copy.hasExtents = true;
    }
  }
  const bool planeValid = copy.hasFrame && copy.frame.IsValid();
  if (planeValid) {
    // The plane is moved to the bound point so that pivot and frame origin coincide.
    copy.frame.origin = copy.point;
    copy.frame.UpdateEquation();
  }
  MarkDirty();
  FrameChanged();
  // Unlike SetCurrentXYZFrame, this replaces an initial frame that is already there.
  initialFrame = copy;
  currentFrame = copy;
  hasInitialFrame = true;
  currentFrameHasPoint = true;
  pivot = copy.point;
  hasPivot = true;
  SetInitialPosition(copy.point);
  if (planeValid) SetFramePlane(copy.frame);
  // The extents serve as the scale. A flat object with extents (4, 3, 0) gets (4, 3, 1), since
  // SetScale turns zeros into 1.
  if (copy.hasExtents && copy.extents.IsValid()) SetScale(copy.extents);
  // Still needed when no valid plane was given, as SetFramePlane is skipped then.
  PivotChanged();
}

void AnimationTrack::PivotChanged() {
  effectivePivot = GetEffectivePivot();
  effectivePivotValid = trackmath::IsValidPoint(effectivePivot);
}

// A stored pivot or frame origin does not count as explicit, although GetEffectivePivot falls back
// to them.
bool AnimationTrack::HasExplicitPivot() const { return hasPivotOverride || (hasInitialFrame && initialFrame.hasPoint); }

// An initial frame with a plane hides whatever SetFramePlane stored. The axes come back as stored;
// GetOrthonormalFrame gives the cleaned-up form.
ON_Plane AnimationTrack::GetEffectiveFrame() const {
  if (hasInitialFrame && initialFrame.hasFrame) return initialFrame.frame;
  if (hasFramePlane) return framePlane;
  return ON_Plane::World_xy;
}

const trackform::FrameCache& AnimationTrack::RebuildFrameCache() const {
  frameCache.frame = OrthonormalizeFrame(GetEffectiveFrame());
  frameCache.rotation = FrameRotationQuaternion(frameCache.frame);
  // The comparison is exact, so a frame that is off by a rounding error is not world aligned.
  frameCache.worldAligned = frameCache.rotation == ON_Quaternion::Identity;
  // This stamp is what GetFrameCache compares; without it the cache would be rebuilt on every
  // read.
  frameCache.generation = frameGeneration;
  return frameCache;
}

void AnimationTrack::SetPivotOverride(const ON_3dPoint& p) {
  pivotOverride = p;
  hasPivotOverride = true;
  PivotChanged();
}

// ---- pool link ----

void AnimationTrack::MarkPoolDirty() {
  poolDirty = true;
  // GetPool searches by name when no link is held, so a pool already registered under the track's
  // name is marked too.
  if (AnimPool* p = GetPool()) p->MarkDirty();
}

// The manager holds the pool under its name; the track keeps a plain pointer and may get null.
AnimPool* AnimationTrack::GetOrCreatePool() {
  if (poolName.IsEmpty()) poolName = MakeTrackPoolName(trackId);
  if (!pool) pool = AnimPoolManager::Instance().GetOrCreatePool(poolName);
  return pool;
}

void AnimationTrack::Prefetch(int trackKind) const {
  if (trackKind == TrackType::QuaternionKey) {
    // Line 0, then lines 3 to 5 (see the members' order; the grip snapshot starts line 5).
    const void* lines[] = {&kind, &effectivePivot, &keyframes, &gripSnapshot};
    for (const void* line : lines) vorlane::PrefetchLine(line);
    return;
  }
  // Each address stands for the cache line it lies on, so reordering the class members changes
  // what is fetched and this list must be checked again.
  const void* parts[] = {&kind,         &speedCurveKeys,    &pool,         &quaternionKeys,    &trackId,  &pathFollow,
                         &rotationClip, &speedCurveEnabled, &remapValid,   &keyframes,         &category, &framePlane,
                         &hasScale,     &snapshots,         &gripSnapshot, &positionOffsetForm};
  for (const void* part : parts) vorlane::PrefetchLine(part);
}

// A failed search stores null, so the next GetPool searches again and can find a pool made in the
// meantime.
AnimPool* AnimationTrack::FindPool() const {
  ON_wString name = poolName.IsEmpty() ? MakeTrackPoolName(trackId) : poolName;
  pool = AnimPoolManager::Instance().GetPool(name);
  return pool;
}

bool AnimationTrack::BakePool(const TrackContext& context, const AnimPoolConfig& config) {
  AnimPool* p = GetOrCreatePool();
  if (!p) return false;
  AnimPoolConfig copy = config;
  // Written as a negated comparison so that NaN is replaced as well as zero and negative rates.
  if (!(copy.fps > 0.0)) copy.fps = 30.0;
  const bool ok = p->Bake(context, this, copy);
  // The configuration is kept only after a successful bake; a failed one leaves the previous
  // settings and marks both track and pool stale.
  if (ok) {
    poolConfig = copy;
    poolDirty = false;
  } else {
    MarkPoolDirty();
  }
  return ok;
}

// ---- cache invalidation ----

void AnimationTrack::InvalidateEditRange(double t0, double t1) const {
  if (!owner) return;
  const double start = owner->StartTimeForTracks();
  const double end = owner->EndTimeForTracks();
  double lo = t0, hi = t1;
  // With no keys left there are no neighbours to bound the change, so the owner's whole time range
  // is reported.
  if (keyframes.empty() && quaternionKeys.empty()) {
    lo = start;
    hi = end;
  } else {
    const double tol = TimeTolerance(false);
    // A key shapes the segments on both sides of it, so the range must reach the neighbouring
    // keys. With keys at 0, 1, 2 and 3 and an edit at 2, f is 2 and g is 3, which gives 1 to 3. An
    // edit at 3 has no later key and reaches to the owner's end time.
    const auto widen = [&](double x) {
      if (!std::isfinite(x)) return;
      const auto widenList = [&](const auto& list) {
        // Sorted with finite times first; keys without a finite time cannot bound a segment.
        size_t finiteCount = list.size();
        while (finiteCount > 0 && !std::isfinite(list[finiteCount - 1].time)) --finiteCount;
        if (finiteCount == 0) return;
        // Binary search for the first index whose time passes pred, or finiteCount if none does.
        // It needs ascending times.
        const auto firstWhere = [&](size_t from, auto pred) {
          size_t a = from, b = finiteCount;
          while (a < b) {
            const size_t m = a + (b - a) / 2;
            if (pred(list[m].time))
              b = m;
            else
              a = m + 1;
          }
          return a;
        };
        const size_t f = firstWhere(0, [&](double t) { return t >= x - tol; });
        // Keys from f up to g lie within the tolerance of x, such as keys of several types on one
        // frame; the neighbours are the keys just outside that run.
        const size_t g = firstWhere(f, [&](double t) { return t > x + tol; });
        double previous = (f == 0) ? start : list[f - 1].time;
        double next = (g >= finiteCount) ? end : list[g].time;
        // Only the owner's start or end can be non-finite here, and the first or last finite key
        // then stands in.
        if (!std::isfinite(previous)) previous = list.front().time;
        if (!std::isfinite(next)) next = list[finiteCount - 1].time;
        // fmin and fmax pass over a NaN operand, so a NaN t0 or t1 gives way to a finite bound
        // found for the other time.
        lo = std::fmin(lo, previous);
        hi = std::fmax(hi, next);
      };
      widenList(keyframes);
      widenList(quaternionKeys);
    };
    widen(t0);
    widen(t1);
  }
  owner->TrackTimesChanged(trackId, lo, hi);
}

// Changes nothing in the track itself: its own forms go by generation numbers, and the pool by
// MarkPoolDirty.
void AnimationTrack::InvalidateAllCaches() const {
  if (owner) owner->TrackChanged(trackId);
}
