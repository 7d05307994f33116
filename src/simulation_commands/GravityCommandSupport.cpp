/*
 * Measures objects, filters picks and asks for numbers on behalf of the bake commands, and wraps
 * their changes in a GravityBakeEdit. A command measures its bodies first, then opens the edit,
 * calls PrepareTrack for each body, queues user strings, simulates, and ends with either Finish or
 * RollBack. Both endings close the undo scope that the constructor opened. Queued strings sit in
 * m_pending and reach the objects only through Finish, so a bake that fails has no string to take
 * back.
 */
#include "simulation_commands/GravityCommandSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "simulation/BakeClip.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "simulation_commands/BakeRest.h"
#include "evaluation/FrameHelpers.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "xyz/BasePointInterop.h"
#include "common/TimelinePanelService.h"

namespace vorlane::simulation {

size_t GuidHash::operator()(const ON_UUID& id) const {
  unsigned char bytes[sizeof(ON_UUID)];
  // Copied to a byte array so the loop covers the whole id, whatever its fields are. Equal ids
  // have equal bytes, so the hash agrees with GuidEqual, as the set requires.
  std::memcpy(bytes, &id, sizeof bytes);
  unsigned long long h = 1469598103934665603ull;
  for (const unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  // Where size_t has 32 bits, the cast keeps the low half of the hash.
  return static_cast<size_t>(h);
}

bool GetObjectBoxCenter(const CRhinoObject& object, ON_3dPoint& centre, double& hx, double& hy, double& hz) {
  const ON_BoundingBox box = object.BoundingBox();
  if (!box.IsValid()) return false;
  const ON_3dPoint c = box.Center();
  if (!c.IsValid()) return false;
  // The outputs are written only once both checks have passed, so a false result leaves the
  // caller's values as they were.
  centre = c;
  // Half the box's extent: a box from x = 2 to x = 6 gives 2. A flat box gives 0 on its thin axis
  // and still counts as measured.
  hx = std::max(0.0, 0.5 * (box.m_max.x - box.m_min.x));
  hy = std::max(0.0, 0.5 * (box.m_max.y - box.m_min.y));
  hz = std::max(0.0, 0.5 * (box.m_max.z - box.m_min.z));
  return true;
}

ON_wString JoinGuidList(const std::vector<ON_UUID>& ids) {
  ON_wString text;
  for (const ON_UUID& id : ids) {
    if (ON_UuidIsNil(id)) continue;
    // The separator depends on the text so far and not on the index, so a nil id at the front or
    // in the middle leaves no stray ";".
    if (!text.IsEmpty()) text += L";";
    text += ON_UuidToString(id);
  }
  return text;
}

void CollectSelectedObjects(const CRhinoGetObject& get, std::vector<const CRhinoObject*>& objects, GuidSet& seen,
                            const GuidSet* exclude) {
  for (int i = 0; i < get.ObjectCount(); ++i) {
    const CRhinoObject* object = get.Object(i).Object();
    if (!object || object->IsDeleted()) continue;
    const ON_UUID id = object->Id();
    // The insert comes last on purpose: an id that is nil or excluded never enters `seen`. An
    // object picked twice fails the insert the second time and is listed once.
    if (ON_UuidIsNil(id) || (exclude && exclude->count(id)) || !seen.insert(id).second) continue;
    objects.push_back(object);
  }
}

bool MeasureBody(const CRhinoObject& object, double gravityScale, MeasuredBody& body) {
  if (ON_UuidIsNil(object.Id())) return false;
  // Filled in a local and copied at the end, so a failed measurement leaves `body` untouched.
  // PrepareTrack relies on this: it ignores the result and carries on with the earlier centre and
  // sizes.
  MeasuredBody measured;
  measured.objectId = object.Id();
  measured.gravityScale = gravityScale;
  if (!GetObjectBoxCenter(object, measured.centre, measured.halfExtents[0], measured.halfExtents[1],
                          measured.halfExtents[2]))
    return false;
  body = measured;
  return true;
}

bool AskBakeNumber(const ON_wString& prompt, double& value) {
  CRhinoGetNumber get;
  get.SetCommandPrompt(prompt.Array());
  get.SetDefaultNumber(value);
  get.AcceptNothing(true);
  const CRhinoGet::result r = get.GetNumber();
  if (r == CRhinoGet::number) {
    // The number is stored unchecked, even outside the range a prompt names; callers bring it into
    // range afterwards.
    value = get.Number();
    return true;
  }
  return r != CRhinoGet::cancel;
}

double BakeStartTime(const AnimationManager& manager) {
  const double t = manager.GetCurrentTime();
  return std::isfinite(t) ? t : 0.0;
}

namespace {
// Compares directions only; the caller checks the origin separately against the document's
// tolerance. For unit axes the length of the difference is close to the angle between them in
// radians, so this accepts turns of about 1e-9.
bool SameAxes(const ON_Plane& a, const ON_Plane& b) {
  constexpr double kAxisTolerance = 1e-9;
  return (a.xaxis - b.xaxis).Length() <= kAxisTolerance && (a.yaxis - b.yaxis).Length() <= kAxisTolerance &&
         (a.zaxis - b.zaxis).Length() <= kAxisTolerance;
}
}  // namespace

void GiveBakedBodyBasePoint(CRhinoDoc& doc, const ON_UUID& objectId, const ON_3dPoint& pivot, const ON_Plane& axes) {
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted() || !pivot.IsValid()) return;
  XYZFrame frame;
  const bool framed = BasePointInterop::GetFrame(object, frame) && frame.hasPoint && frame.point.IsValid();
  // Axes that are not valid ask for nothing, so they count as matched and the pivot alone decides.
  const bool onAxes = !axes.IsValid() || (frame.hasFrame && frame.frame.IsValid() && SameAxes(frame.frame, axes));
  // A base point that already fits is left alone, which spares the object a needless write.
  if (framed && onAxes && frame.point.DistanceTo(pivot) <= FrameDistanceTolerance(doc)) return;
  // The body's own frame, never its group's: a group member's default base
  // point sits at the group's centre, and the other members are not baked.
  if (!framed) BasePointInterop::MakeDefaultFrame(doc, object, frame, false);
  frame.hasPoint = true;
  frame.point = pivot;
  if (axes.IsValid()) {
    frame.hasFrame = true;
    frame.frame = axes;
  }
  // Reached also when `axes` is not valid but the object's frame has axes of its own: they are
  // kept and moved to the pivot. The plane stores its equation apart from its origin, so the
  // equation must be updated after the move.
  if (frame.hasFrame && frame.frame.IsValid()) {
    frame.frame.origin = pivot;
    frame.frame.UpdateEquation();
  }
  BasePointInterop::WriteFrame(doc, objectId, frame);
}

// ---- the bake as one edit ----

GravityBakeEdit::GravityBakeEdit(CRhinoDoc& doc, AnimationManager& manager, const wchar_t* label)
    : m_doc(doc), m_manager(manager), m_undo(&doc, &manager, label, ON_nil_uuid) {}

// The order matters: the body is put at rest and measured before its centre is used for the
// track's position, its pivots and the base point. On a null return the body may already have been
// moved to its rest, so the caller still has to end the edit.
AnimationTrack* GravityBakeEdit::PrepareTrack(MeasuredBody& body, const BakeClipStyle& style) {
  // Run again, the body falls from the rest its gravity track holds, with
  // the user's change: measured again there.
  if (PutBodyAtRestForRunAgain(m_manager, m_doc, body.objectId, TrackType::GravitySim))
    if (const CRhinoObject* object = m_doc.LookupObject(body.objectId)) MeasureBody(*object, body.gravityScale, body);
  commands::HandGroupMotionOnBeforeBake(m_doc, m_manager, body.objectId, commands::BakeTakes::Motion);
  AnimationTrack* track = m_manager.GetOrCreateTrack(body.objectId, TrackType::GravitySim);
  if (!track) return nullptr;
  track->SetEnabled(true);
  track->SetCategory(3);
  TakeRestShapeWhereItStands(m_manager, m_doc, body.objectId, *track);
  // Position, pivot and pivot override all take the same box centre, and the base point written
  // below takes it too, so they agree on where the body rests.
  track->SetInitialPosition(body.centre);
  track->SetPivot(body.centre);
  track->SetPivotOverride(body.centre);
  GiveBakedBodyBasePoint(m_doc, body.objectId, body.centre, track->GetEffectiveFrame());
  CreateBakeClip(m_manager, style, track->GetTrackId(), body.objectId);
  return track;
}

bool GravityBakeEdit::WriteUserString(const ON_UUID& objectId, const wchar_t* key, const ON_wString& value) {
  const CRhinoObject* object = m_doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return false;
  ON_3dmObjectAttributes attributes = object->Attributes();
  // A null value removes the key, which is how an empty string comes to mean removal.
  attributes.SetUserString(key, value.IsEmpty() ? nullptr : value.Array());
  return m_doc.ModifyObjectAttributes(CRhinoObjRef(objectId), attributes, true);
}

void GravityBakeEdit::SetUserString(const ON_UUID& objectId, const wchar_t* key, const ON_wString& value) {
  const CRhinoObject* object = m_doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return;
  // One entry per object and key: a later value replaces the queued one. The key is kept as a
  // pointer, so it must outlive the edit, as the string constants in the header do.
  for (PendingString& pending : m_pending)
    if (pending.objectId == objectId && std::wcscmp(pending.key, key) == 0) {
      pending.value = value;
      return;
    }
  m_pending.push_back({objectId, key, value});
}

bool GravityBakeEdit::StringsChangeSomething() const {
  for (const PendingString& pending : m_pending) {
    const CRhinoObject* object = m_doc.LookupObject(pending.objectId);
    if (!object || object->IsDeleted()) continue;
    ON_wString held;
    const bool had = object->Attributes().GetUserString(pending.key, held);
    // `had` is compared with whether a value is wanted. No string held and an empty value pending
    // gives false != false, so no change; "a" held and an empty value pending gives true != false,
    // a change. Text is compared only when both exist.
    if (had != !pending.value.IsEmpty() || (had && held != pending.value)) return true;
  }
  return false;
}

void GravityBakeEdit::RollBack() {
  // Restored before Commit, so the undo scope closes on the animation it opened with.
  if (m_undo.Before().HasData()) RestoreAnimationSnapshot(m_manager, m_undo.Before());
  m_pending.clear();
  m_undo.Commit();
  TimelinePanel().RefreshTimeline();
}

void GravityBakeEdit::Finish(const std::vector<GravitySimBody>& bodies, double startTime) {
  // Each string is written, even one that holds its value, once the bake
  // changed something: its undo step gives the body back the attributes it
  // found (its base point where the bake took it).
  AnimationSnapshot now;
  // If either snapshot is missing there is nothing to compare, and the bake counts as a change, so
  // the strings are written rather than lost.
  const bool animationChanged =
      !m_undo.Before().HasData() || !TakeAnimationSnapshot(m_manager, now) || !SameAnimation(now, m_undo.Before());
  if (animationChanged || StringsChangeSomething())
    for (const PendingString& pending : m_pending) WriteUserString(pending.objectId, pending.key, pending.value);
  m_pending.clear();
  // The stale span is the body's own: a start of 2 s and a duration of 5 s invalidates 2 to 7 s.
  for (const GravitySimBody& body : bodies)
    if (body.track)
      m_manager.InvalidateTrackCaches(body.track->GetTrackId(), startTime,
                                      startTime + SanitizeGravitySimParams(body.params).duration);
  // Names the objects this bake owns, so the seek can tell them from the others, whose changes it
  // keeps.
  UuidSet baked;
  for (const GravitySimBody& body : bodies)
    if (body.track) baked.insert(body.track->GetObjectId());
  SeekKeepingOthersChanges(m_manager, &m_doc, startTime, baked);
  m_undo.Commit();
  m_doc.Redraw();
  TimelinePanel().RefreshTimeline();
  m_doc.SetModifiedFlag(true);
}

}  // namespace vorlane::simulation
