// The idle step that carries base points along after the user transformed
// objects: each object's own stored frame always, its group's and the
// group-controller deferral in a document with constraints.
#include <cmath>
#include <vector>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/BasePointService.h"
#include "animation/MechanismService.h"
#include "animation/UuidMaps.h"
#include "rhinoSdk.h"

namespace {

constexpr double kCopyIdentityTolerance = 2.3283064365386963e-10;  // 2^-32
// How far two stored base points may lie apart and still be the same one.
double CopyPointTolerance(const CRhinoDoc& doc) {
  return std::fmax(kCopyIdentityTolerance, 0.001 * doc.AbsoluteTolerance());
}
constexpr double kAxisTolerance = 1e-5;

bool Usable(const ON_Xform& x) { return x.IsValid() && !x.IsIdentity(kCopyIdentityTolerance); }

bool HasPoint(const XYZFrame& f) { return f.hasPoint && f.point.IsValid(); }

// Queued at the end of an object's processing, whichever way it ends.
class GumballRefreshAtEnd {
 public:
  GumballRefreshAtEnd(AnimationManager* manager, const ON_UUID& id) : m_manager(manager), m_id(id) {}
  ~GumballRefreshAtEnd() {
    if (m_manager && RhinoApp().ExeVersion() >= 8 && !m_manager->IsPlaying()) m_manager->QueueGumballRefresh(m_id);
  }
  GumballRefreshAtEnd(const GumballRefreshAtEnd&) = delete;
  GumballRefreshAtEnd& operator=(const GumballRefreshAtEnd&) = delete;

 private:
  AnimationManager* m_manager;
  ON_UUID m_id;
};

bool WriteOne(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame, bool attributesOnly) {
  return attributesOnly ? BasePoints().WriteFrameAttributes(doc, id, frame) : BasePoints().WriteFrame(doc, id, frame);
}

// The frame the attribute strings hold, carried by a user's transform and
// written back to them alone (the geometry carried its user data already).
// Strings without axes stay so while they still mean world axes or the user
// data holds the plane the geometry carried.
bool CarryStrings(CRhinoDoc& doc, const CRhinoObject& object, const XYZFrame& strings, const ON_Xform& xform) {
  XYZFrame carried = strings;
  if (!BasePoints().TransformFrame(xform, carried)) return false;
  XYZFrame userData;
  const bool worldAxes = (carried.frame.xaxis - ON_3dVector::XAxis).Length() <= kAxisTolerance &&
                         (carried.frame.yaxis - ON_3dVector::YAxis).Length() <= kAxisTolerance &&
                         (carried.frame.zaxis - ON_3dVector::ZAxis).Length() <= kAxisTolerance;
  if (!strings.hasFrame && (worldAxes || (BasePoints().GetFrameFromUserData(object, userData) && userData.hasFrame)))
    carried.hasFrame = false;
  return BasePoints().WriteFrameAttributes(doc, object.Id(), carried);
}

// A user's copy of an object: its geometry and the user data on it came
// transformed, while its attribute strings still hold the original's frame
// (what they held as the copy was added, unless changed since). The strings
// are carried by the copy's transform, as a move carries them. The original
// keeps its own.
bool FollowCopy(CRhinoDoc& doc, const ON_Xform& xform, const ON_UUID& id, const XYZFrame& added) {
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted()) return false;
  XYZFrame strings;
  if (!BasePoints().GetFrameFromAttributes(*object, strings) || !strings.hasPoint) return false;
  const double pointTolerance = CopyPointTolerance(doc);
  if (!FramesEqual(pointTolerance, kAxisTolerance, added, strings)) return false;
  return CarryStrings(doc, *object, strings, xform);
}

// Steps 6 to 10 for one live object; true when a redraw is wanted. Without
// constraints only a frame the object stores is carried: its group's frames
// and a frame the object never had are the constraints' business.
bool FollowObject(CRhinoDoc& doc, AnimationManager* manager, const XyzCopyEvent& item, const CRhinoObject& object,
                  bool constraints) {
  const ON_UUID id = object.Id();
  GumballRefreshAtEnd refresh(manager, id);
  XYZFrame attributeFrame, userDataFrame;
  const bool hasAttribute = BasePoints().GetFrameFromAttributes(object, attributeFrame) && attributeFrame.hasPoint;
  const bool hasUserData = BasePoints().GetFrameFromUserData(object, userDataFrame) && userDataFrame.hasPoint;
  const bool preferAttr = IsBlockOrExtrusion(object);
  const double pointTolerance = CopyPointTolerance(doc);
  XYZFrame before;
  bool hasBefore = false;
  if (const auto it = item.beforeFrames.find(id); it != item.beforeFrames.end() && HasPoint(it->second)) {
    before = it->second;
    hasBefore = true;
  }
  ON_Xform picked;
  const bool hasPicked = PickEventTransform(item, picked);

  // Without constraints a frame the geometry's user data holds went along
  // with the geometry already; strings beside it, which the reads take
  // first, are carried too, unless something moved them meanwhile.
  if (!constraints && hasUserData) {
    if (!hasAttribute || !hasBefore || !hasPicked || !(before.point.DistanceTo(attributeFrame.point) <= pointTolerance))
      return false;
    return CarryStrings(doc, object, attributeFrame, picked);
  }
  if (!hasAttribute && !hasUserData) {
    if (!constraints || !hasBefore || !hasPicked) return false;
    XYZFrame moved = before;
    return BasePoints().TransformFrame(picked, moved) && WriteOne(doc, id, moved, preferAttr);
  }
  const XYZFrame stored = hasAttribute ? attributeFrame : userDataFrame;

  const ON_Xform E = item.hasLast ? item.last : (item.hasProduct ? item.product : ON_Xform::IdentityTransformation);
  // The record of where the object stands holds the user's change (U) when
  // the watcher saw it: the next pass and the reset take it back from there,
  // and a deferred copy would take it back a second time.
  if (constraints && manager && Usable(E) && manager->IsDrivenByGroupController(doc, id) &&
      !manager->Pass().Standing().UserChangeOf(id))
    manager->RecordDeferredCopyTransform(id, E, hasBefore ? &before : nullptr);

  const bool equal = hasBefore && FramesEqual(pointTolerance, kAxisTolerance, before, stored);
  if (!hasBefore || equal) {
    XYZFrame base = equal ? before : stored;
    if (!hasPicked || !BasePoints().TransformFrame(picked, base)) return false;
    const bool wrote = WriteOne(doc, id, base, preferAttr);
    const bool group = WriteFrameToGroup(doc, object, base, preferAttr, constraints, item.objects);
    return wrote || group;
  }
  // The stored frame moved with the object (user data carried by the
  // geometry): the strings and the group follow it.
  const bool wrote = BasePoints().WriteFrameAttributes(doc, id, stored);
  const bool group = WriteFrameToGroup(doc, object, stored, true, constraints, item.objects);
  return wrote || group;
}

}  // namespace

bool PickEventTransform(const XyzCopyEvent& item, ON_Xform& xform) {
  if (item.hasLast && Usable(item.last)) {
    xform = item.last;
    return true;
  }
  if (item.hasProduct && Usable(item.product)) {
    xform = item.product;
    return true;
  }
  return false;
}

bool FramesEqual(double pointTolerance, double axisTolerance, const XYZFrame& a, const XYZFrame& b) {
  if (!a.hasPoint || !b.hasPoint) return false;
  if (!(a.point.DistanceTo(b.point) <= pointTolerance)) return false;
  if (a.hasFrame != b.hasFrame) return false;
  if (!a.hasFrame) return true;
  return (a.frame.xaxis - b.frame.xaxis).Length() <= axisTolerance &&
         (a.frame.yaxis - b.frame.yaxis).Length() <= axisTolerance &&
         (a.frame.zaxis - b.frame.zaxis).Length() <= axisTolerance;
}

bool WriteFrameToGroup(CRhinoDoc& doc, const CRhinoObject& object, const XYZFrame& frame, bool attributesOnly,
                       bool allowed, const IdSet& carried) {
  if (!allowed) return false;
  const int group = object.Attributes().TopGroup();
  if (group < 0 || group >= doc.m_group_table.GroupCount() || doc.m_group_table[group].IsDeleted()) return false;
  std::vector<const CRhinoObject*> members;
  doc.m_group_table.GroupMembers(group, members);
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* member : members) {
    if (!member || member->IsDeleted() || ON_UuidIsNil(member->Attributes().m_uuid)) continue;
    const ON_UUID id = member->Attributes().m_uuid;
    // A mechanism's pins are bound in each body's own frame: a member that a
    // mechanism names keeps its own, which its own transform carried along.
    if (member != &object && ON_UuidCompare(id, object.Id()) != 0 && Mechanisms().IsObjectConstrained(doc, id))
      continue;
    // A member the transform did not carry stands where it stood: its frame
    // stays with it (a hand turn of one member is no move of the group's
    // pivot, which the controller's pose is read from).
    if (ON_UuidCompare(id, object.Id()) != 0 && !carried.count(id)) continue;
    ids.push_back(id);
  }
  bool any = false;
  for (const ON_UUID& id : ids) any = WriteOne(doc, id, frame, attributesOnly) || any;
  return any;
}

namespace {

// The ready records, taken out of the queue: every one, or only those of
// user's copies.
std::vector<XyzCopyEvent> TakeReady(bool copiesOnly, size_t& pending) {
  std::vector<XyzCopyEvent> work;
  LockedQueue<XyzCopyEvent>& queue = XyzCopyQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  pending = queue.records.size();
  for (auto it = queue.records.begin(); it != queue.records.end();) {
    if (it->second.ready && (it->second.hasLast || it->second.hasProduct) &&
        (!copiesOnly || !it->second.copies.empty())) {
      work.push_back(std::move(it->second));
      it = queue.records.erase(it);
    } else {
      ++it;
    }
  }
  return work;
}

bool FollowCopies(CRhinoDoc& doc, const XyzCopyEvent& item) {
  ON_Xform xform;
  if (item.copies.empty() || !PickEventTransform(item, xform)) return false;
  bool any = false;
  for (const auto& [id, added] : item.copies) any = FollowCopy(doc, xform, id, added) || any;
  return any;
}

}  // namespace

void FollowUserCopies() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  size_t pending = 0;
  bool redraw = false;
  for (const XyzCopyEvent& item : TakeReady(true, pending)) redraw = FollowCopies(*doc, item) || redraw;
  if (redraw) doc->Redraw();
}

void XYZCopy() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  const bool constraints = HasAnyConstraintSystem(doc);
  AnimationManager* manager = GetTrackAnimationManager();
  size_t pending = 0;
  const std::vector<XyzCopyEvent> work = TakeReady(false, pending);
  if (DiagOn(Diag::DebugPrint) && DiagOn(Diag::XyzCopy) && (!work.empty() || pending != 0))
    RhinoApp().Print(L"[XYZCopy] idle: pending=%zu ready=%zu copyPending=%zu copyReady=%zu\n", pending, work.size(),
                     size_t{0}, size_t{0});
  // Transforms that came back to back (a move, then a turn, with no idle
  // step between) each read the frame before any was carried: the later
  // one's frame is the earlier one's, the strings not yet carried. Such a
  // run of an object's transforms is carried once, by their product in the
  // order they came, from the frame before the first, and written once: a
  // write made between commands stays with the version it was made on, and
  // a Redo of the last transform puts back that version. A frame written
  // in between (a base-point command) ends the run.
  struct Run {
    XyzCopyEvent merged;
    size_t lastEvent = 0;
    size_t count = 0;
  };
  const double pointTolerance = CopyPointTolerance(*doc);
  UuidMap<std::vector<Run>> runs;
  for (size_t k = 0; k < work.size(); ++k) {
    ON_Xform picked;
    if (!PickEventTransform(work[k], picked)) continue;
    for (const ON_UUID& id : work[k].objects) {
      const auto before = work[k].beforeFrames.find(id);
      std::vector<Run>& list = runs[id];
      if (!list.empty() && before != work[k].beforeFrames.end()) {
        Run& run = list.back();
        const auto first = run.merged.beforeFrames.find(id);
        if (first != run.merged.beforeFrames.end() &&
            FramesEqual(pointTolerance, kAxisTolerance, first->second, before->second)) {
          run.merged.last = picked * run.merged.last;
          run.lastEvent = k;
          ++run.count;
          continue;
        }
      }
      Run run;
      run.merged.objects.insert(id);
      if (before != work[k].beforeFrames.end()) run.merged.beforeFrames.emplace(id, before->second);
      run.merged.last = picked;
      run.merged.hasLast = run.merged.ready = true;
      run.lastEvent = k;
      run.count = 1;
      list.push_back(std::move(run));
    }
  }
  // The run an object's event k belongs to; null when none does.
  const auto runOf = [&runs](const ON_UUID& id, size_t k) -> const Run* {
    const auto list = runs.find(id);
    if (list == runs.end()) return nullptr;
    for (const Run& run : list->second)
      if (k <= run.lastEvent) return &run;
    return nullptr;
  };
  bool redraw = false;
  for (size_t k = 0; k < work.size(); ++k) {
    const XyzCopyEvent& item = work[k];
    redraw = FollowCopies(*doc, item) || redraw;
    for (const ON_UUID& id : item.objects) {
      const CRhinoObject* object = ON_UuidIsNil(id) ? nullptr : doc->LookupObject(id);
      if (!object || object->IsDeleted()) continue;
      const Run* run = runOf(id, k);
      if (run && run->count > 1 && run->lastEvent != k) continue;  // carried with the run's last
      const XyzCopyEvent& served = run && run->count > 1 ? run->merged : item;
      redraw = FollowObject(*doc, manager, served, *object, constraints) || redraw;
    }
  }
  if (redraw) doc->Redraw();
}
