/*
 * Carries out work that commands and document changes leave for later: curving back to pivots,
 * morph captives, rigid pushes, constraint bindings, history base points and Curl control stacks.
 * Requests wait in mutex-guarded records, mostly keyed by document serial number. The steps that
 * drain a queue move what they can serve out under the lock and do the document work after
 * releasing it; a step that returns before that leaves the request for a later call. XYZ command
 * suspension, history capture and Curl deletion are Begin/End pairs that share state between the
 * two calls, so Begin has to come before the command's work and End after it.
 */
#include "animation/AnimationIdleSteps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cwctype>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/BasePointService.h"
#include "animation/ConstraintService.h"
#include "animation/DeformToolService.h"
#include "animation/ShellService.h"
#include "animation/SimulationService.h"
#include "animation/TrackKindTable.h"
#include "common/GuidList.h"
#include "rhinoSdk.h"
#include "common/PanelService.h"
#include "animation/HistoryHintService.h"

namespace {

CRhinoDoc* ActiveDoc() { return RhinoApp().ActiveDoc(); }

// Gives null for a nil id, an unknown id and a deleted object alike, so callers need one test
// before they use the result.
const CRhinoObject* LiveObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

bool Contains(const std::vector<ON_UUID>& ids, const ON_UUID& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const ON_UUID& other) { return ON_UuidCompare(other, id) == 0; });
}

// Keeps the order of first insertion and drops nil ids. The search is linear, which suits the
// short lists built here.
void AddOnce(std::vector<ON_UUID>& ids, const ON_UUID& id) {
  if (!ON_UuidIsNil(id) && !Contains(ids, id)) ids.push_back(id);
}

// Restores the document's Apply-suspended flag when it ends.
class ApplySuspendRestoreGuard {
 public:
  ApplySuspendRestoreGuard(const CRhinoDoc& doc, bool saved) : m_doc(doc), m_saved(saved) {}
  ~ApplySuspendRestoreGuard() { Constraints().SetApplySuspended(m_doc, m_saved); }
  ApplySuspendRestoreGuard(const ApplySuspendRestoreGuard&) = delete;
  ApplySuspendRestoreGuard& operator=(const ApplySuspendRestoreGuard&) = delete;

 private:
  // Held by reference: the document must outlive the guard.
  const CRhinoDoc& m_doc;
  bool m_saved;
};

}  // namespace

// ---- idle steps ----

bool AreGripLocationsCollinear(const std::vector<ON_3dPoint>& points, double tolerance) {
  // One point or none defines no line, so the answer is false, whereas several coinciding points
  // count as collinear further down.
  if (points.size() < 2) return false;
  const ON_3dPoint p0 = points.front();
  // Index 0 doubles as "none found", since the search starts at 1. The first point farther than
  // the tolerance from p0 gives the direction; a nearer one would make it depend on noise.
  size_t far = 0;
  for (size_t i = 1; i < points.size() && far == 0; ++i)
    if (p0.DistanceTo(points[i]) > tolerance) far = i;
  if (far == 0) return true;
  ON_3dVector direction = points[far] - p0;
  if (!direction.Unitize()) return true;
  // The floor keeps a zero tolerance from failing points on rounding error alone.
  const double limit = std::max(1e-9, tolerance);
  // With a unit direction, the cross product's length is the point's distance from the line. For
  // p0 at the origin and direction (1,0,0), the point (5,0.02,0) gives 0.02, which fails a limit
  // of 0.01.
  for (const ON_3dPoint& p : points)
    if (ON_CrossProduct(p - p0, direction).Length() > limit) return false;
  return true;
}

// Serves a queued request to leave a morph control's grips on when they lie in one line. The
// request is taken off the queue before the selection is checked, so it gets one attempt: if the
// selection is no longer exactly one requested control, nothing happens and nothing is retried.
void AutoSelectMorphGrips() {
  CRhinoDoc* doc = ActiveDoc();
  if (!doc || doc->RuntimeSerialNumber() == 0) return;
  IdSet requested;
  {
    LockedQueue<IdSet>& queue = MorphGripSelectionQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    const auto it = queue.records.find(doc->RuntimeSerialNumber());
    if (it == queue.records.end()) return;
    requested = std::move(it->second);
    queue.records.erase(it);
  }
  if (requested.empty()) return;
  const std::vector<const CRhinoObject*> selected = doc->SelectedObjects();
  if (selected.size() != 1 || !requested.count(selected.front()->Id())) return;
  const CRhinoObject* control = selected.front();
  if (!CRhinoMorphControl::Cast(control) || control->IsDeleted()) return;
  std::vector<const CRhinoObject*> captives;
  AnimationManager* manager = GetTrackAnimationManager();
  // Captives known to either Rhino or the manager are enough; a control with neither is left
  // alone.
  if (!RhinoGetCaptiveObjects(control, captives) && !(manager && manager->HasMorphCaptives(control->Id()))) return;
  // Remembered so that the exits below turn off only grips this step turned on, never ones the
  // user already had showing.
  const bool wereOn = control->GripsOn();
  if (!wereOn) control->EnableGrips(true);
  if (!control->GripsOn()) return;
  std::vector<CRhinoGripObject*> grips;
  const int count = control->GetGrips(grips);
  if (count == 0 || count > 128) {
    if (!wereOn) control->EnableGrips(false);
    return;
  }
  std::vector<ON_3dPoint> locations;
  for (const CRhinoGripObject* g : grips)
    if (g) locations.push_back(g->GripLocation());
  const double a = std::max(1e-6, doc->AbsoluteTolerance());
  // The tolerance starts at a tenth of the document's, grows with the control's size and is capped
  // at ten times the document's. With a = 0.001 it starts at 0.0001; a diagonal of 100000 raises
  // it to 0.001, and one of 10000000 would give 0.1 but is held to 0.01.
  double t = std::max(1e-6, 0.1 * a);
  const ON_BoundingBox box = control->BoundingBox();
  const double d = box.IsValid() ? box.Diagonal().Length() : 0.0;
  if (std::isfinite(d) && d > 0) t = std::max(t, 1e-8 * d);
  t = std::min(t, std::max(1e-6, 10 * a));
  if (AreGripLocationsCollinear(locations, t)) {
    control->Select(true, true);
    doc->Redraw();
  } else if (!wereOn) {
    control->EnableGrips(false);
  }
}

namespace {
// An enabled track of the kinds a moved morph control is animated by.
bool IsAnimatedMorphControl(const AnimationManager& manager, const ON_UUID& id) {
  // One enabled track of a kind whose row has movesMorphControl set is enough. A track that uses
  // rotation clips only does not count.
  for (const TrackKindRow& row : TrackKindRows()) {
    if (!row.movesMorphControl) continue;
    const AnimationTrack* track = manager.GetTrack(id, row.kind);
    if (track && track->IsEnabled() && !track->UsesRotationClipsOnly()) return true;
  }
  return false;
}
}  // namespace

// Brings captives up to date once transforms of morph controls have settled. The ids stay in the
// shared set until a pass gets through, so an early return here means a later call tries again.
void RefreshMorphCaptivesAfterTransform() {
  AnimationManager* manager = GetTrackAnimationManager();
  CRhinoDoc* doc = ActiveDoc();
  IdSet& moved = RecentlyTransformedMorphControls();
  if (!manager || !doc || moved.empty()) return;
  const std::uint64_t last = GetLastTransformTick();
  const std::uint64_t now = GetTickCount64();
  // Waits for 250 ms without a transform: with last = 1000, a call at 1200 returns and one at 1250
  // goes on. A last of 0 skips the wait, and the now > last test keeps the unsigned difference
  // from wrapping.
  if (last != 0 && now > last && now - last < 250) return;
  bool animated = false;
  for (const ON_UUID& id : moved) animated = animated || IsAnimatedMorphControl(*manager, id);
  // With no animated control in the set there is nothing to refresh, and clearing it spares later
  // calls the same search.
  if (!animated) {
    moved.clear();
    return;
  }
  manager->RebuildMorphBindings(*doc);
  // With the live preview on, the stored geometry is restored and the preview cache dropped for
  // everything, so no control is handled singly and the loop below is skipped.
  if (manager->IsLiveDeformPreviewEnabled()) {
    manager->BeginManualMorphEvaluation();
    manager->RestoreAllStoredGeometry(*doc);
    manager->ClearLiveDeformPreviewCache();
    manager->EndManualMorphEvaluation();
    doc->Redraw();
    moved.clear();
    return;
  }
  bool changed = false;
  // A copy, so that the loop stays valid even if applying a control changes the shared set.
  const IdSet ids = moved;
  for (const ON_UUID& id : ids) {
    const CRhinoObject* control = LiveObject(*doc, id);
    if (!IsAnimatedMorphControl(*manager, id) || !CRhinoMorphControl::Cast(control)) continue;
    std::vector<const CRhinoObject*> captives;
    // Applies the manager's own binding only where Rhino reports no captives for the control.
    if (!RhinoGetCaptiveObjects(control, captives) && manager->HasMorphCaptives(id)) {
      InternalTransformScope internal(manager);
      manager->ApplyMorphControl(*doc, control, 1);
      changed = true;
    }
  }
  if (changed) doc->Redraw();
  moved.clear();
}

// Picks which recorded transform brought the object to where it is now. Both candidates are tried
// by undoing them on the object's present box centre; the one that lands nearest the stored centre
// wins.
ON_Xform ChoosePivotUndoTransform(const ConstraintPivotEvent& item, const ConstraintPivotObject& pivot,
                                  const CRhinoObject* object) {
  std::vector<ON_Xform> candidates;
  // The last transform goes in first, so it wins ties and is also the fallback when no centre can
  // be compared.
  if (item.hasLast && item.last.IsValid()) candidates.push_back(item.last);
  if (item.hasProduct && item.product.IsValid()) candidates.push_back(item.product);
  if (candidates.empty()) return ON_Xform::IdentityTransformation;
  if (candidates.size() == 1) return candidates.front();
  if (pivot.hasCentre && pivot.centre.IsValid() && object && !object->IsDeleted()) {
    const ON_BoundingBox box = object->BoundingBox();
    const ON_3dPoint c = box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
    if (c.IsValid()) {
      double best = DBL_MAX;
      int winner = -1;
      for (int i = 0; i < (int)candidates.size(); ++i) {
        ON_Xform inverse = candidates[i];
        // A singular transform cannot be undone, so it drops out of the comparison.
        if (!inverse.Invert()) continue;
        const ON_3dPoint p = inverse * c;
        if (!p.IsValid()) continue;
        // Example: stored centre at x = 0, centre now at x = 10, last moves by 4 and product by
        // 10. Undoing them gives distances 6 and 0, so product is chosen.
        const double distance = p.DistanceTo(pivot.centre);
        if (distance < best) {
          best = distance;
          winner = i;
        }
      }
      if (winner >= 0) return candidates[winner];
    }
  }
  return candidates.front();
}

// Turns a move of an object into a move of its pivot: the object is put back by the inverse
// transform, and its base point frame is carried forward by the transform itself. An object
// dragged 5 along x ends where it began, with its frame 5 further along x.
void ConstraintPivot() {
  CRhinoDoc* doc = ActiveDoc();
  if (!doc) return;
  AnimationManager* manager = GetTrackAnimationManager();
  // Returns before touching the queue, so events wait until the manager has finished its own
  // transforms.
  if (manager && (manager->IsApplyingTransforms() || manager->IsInternalTransformActive())) return;

  std::vector<std::pair<std::uint32_t, ConstraintPivotEvent>> work;
  {
    LockedQueue<ConstraintPivotEvent>& queue = ConstraintPivotQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    for (auto it = queue.records.begin(); it != queue.records.end();) {
      ConstraintPivotEvent& record = it->second;
      if (!CRhinoDoc::FromRuntimeSerialNumber(record.documentSerial)) {
        it = queue.records.erase(it);  // its document is gone: it can never be served
        continue;
      }
      // Records that are not ready, carry no transform or belong to another open document stay
      // queued.
      if (record.documentSerial == doc->RuntimeSerialNumber() && record.ready &&
          (record.hasLast || record.hasProduct)) {
        work.emplace_back(it->first, std::move(record));
        it = queue.records.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (work.empty()) return;

  const bool debug = DiagOn(Diag::DebugPrint) && DiagOn(Diag::ConstraintPivot);
  bool committed = false;
  {
    // Declared before the transform scope, so it is destroyed after it: the suspended flag comes
    // back only once the rebind and redraw below are done and the scope has ended.
    ApplySuspendRestoreGuard restore(*doc, Constraints().IsApplySuspended(*doc));
    Constraints().SetApplySuspended(*doc, true);
    InternalTransformScope internal(manager);
    for (const auto& [event, item] : work) {
      for (const auto& [objectId, pivot] : item.objects) {
        const CRhinoObject* object = LiveObject(*doc, objectId);
        if (!object) continue;
        const ON_Xform undo = ChoosePivotUndoTransform(item, pivot, object);
        if (!IsRecordableTransform(undo)) continue;
        ON_Xform inverse = undo;
        if (!inverse.Invert()) continue;
        if (!doc->TransformObject(CRhinoObjRef(object), inverse, true)) continue;
        // Objects are looked up by id again from here on, because the transform replaces the
        // document's object and the earlier pointer may no longer be current.
        const CRhinoObject* resolved = LiveObject(*doc, pivot.resolvedId);
        const ON_UUID target = resolved ? pivot.resolvedId : objectId;
        XYZFrame frame;
        // The frame from before the move is preferred. Failing that, the object's present frame is
        // read, and as a last resort one is created.
        bool haveFrame = pivot.hasBefore && pivot.beforeFrame.hasPoint && pivot.beforeFrame.point.IsValid();
        if (haveFrame) {
          frame = pivot.beforeFrame;
        } else {
          const CRhinoObject* source = resolved ? resolved : doc->LookupObject(objectId);
          if (source && BasePoints().GetFrame(*source, frame) && frame.hasPoint && frame.point.IsValid())
            haveFrame = true;
          else if (source && BasePoints().EnsureBasePoint(*doc, *source, frame) && frame.hasPoint &&
                   frame.point.IsValid())
            haveFrame = true;
        }
        if (!haveFrame || !BasePoints().TransformFrame(undo, frame)) continue;
        bool commit = BasePoints().WriteFrame(*doc, target, frame);
        // When the pivot resolves to another object, both objects get the frame. The write stands
        // left of the || so that it runs even if the first one succeeded.
        if (ON_UuidCompare(target, objectId) != 0) commit = BasePoints().WriteFrame(*doc, objectId, frame) || commit;
        if (debug)
          RhinoApp().Print(L"[ConstraintPivot] event=%u object=%ls target=%ls commit=%d\n", event,
                           ON_UuidToString(objectId).Array(), ON_UuidToString(target).Array(), commit ? 1 : 0);
        committed = committed || commit;
      }
    }
    // One rebind serves all the events, made while applying is still suspended.
    if (committed) {
      Constraints().Rebind(*doc);
      Panels().RefreshConstraintsPanel();
      doc->Redraw();
    }
  }
}

// Runs the rigid push for drivers whose events are ready. During playback it returns at once and
// the queue keeps its records.
void UpdateRigidPushLive() {
  CRhinoDoc* doc = ActiveDoc();
  if (!doc) return;
  const AnimationManager* manager = GetTrackAnimationManager();
  if (manager && manager->IsPlaying()) return;
  std::vector<IdSet> work;
  {
    LockedQueue<RigidPushEvent>& queue = RigidPushQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    for (auto it = queue.records.begin(); it != queue.records.end();) {
      if (it->second.ready && !it->second.drivers.empty()) {
        work.push_back(std::move(it->second.drivers));
        it = queue.records.erase(it);
      } else {
        ++it;
      }
    }
  }
  int handled = 0;
  for (const IdSet& drivers : work)
    for (const ON_UUID& id : drivers) {
      // The limit counts across all the sets taken, not per set, which bounds the time one call
      // can spend.
      if (handled == 10) return;
      Simulations().ApplyRigidPushForDriver(*doc, id);
      ++handled;
    }
}

// ---- constraint refresh after edits ----

bool IsXyzBasePointCommand(const wchar_t* englishName) {
  if (!englishName || !*englishName) return false;
  static const wchar_t* const kNames[] = {
      L"XYZMoveFromBasePoint", L"XYZSetBasePoint", L"XYZResetBasePoint", L"XYZDelete", L"xyzR", L"XYZ3"};
  // The whole name has to match, in any letter case; a null or empty name was refused above.
  const ON_wString name(englishName);
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const wchar_t* n) { return name.CompareNoCase(n) == 0; });
}

// Suspends constraint applying for the length of an XYZ command. Calls nest by depth, and without
// constraints no record is made, in which case EndXyzCommandSuspension finds none and returns.
void BeginXyzCommandSuspension(CRhinoDoc& doc) {
  if (!Constraints().HasAnyConstraint(doc)) return;
  LockedQueue<XyzCommandSuspension>& queue = XyzCommandSuspensions();
  std::lock_guard<std::mutex> lock(queue.mutex);
  XyzCommandSuspension& record = queue.records[doc.RuntimeSerialNumber()];
  // Only the outermost call saves the flag. A nested one would read the true set here and the end
  // would then leave the document suspended.
  if (record.depth == 0) {
    record.savedSuspended = Constraints().IsApplySuspended(doc);
    record.refreshRequested = false;
    Constraints().SetApplySuspended(doc, true);
  }
  ++record.depth;
}

// While an XYZ command runs, the live flag only shows that command's own suspension, so the saved
// value is returned instead.
bool IsApplySuspendedBeforeXyzCommand(const CRhinoDoc& doc) {
  {
    LockedQueue<XyzCommandSuspension>& queue = XyzCommandSuspensions();
    std::lock_guard<std::mutex> lock(queue.mutex);
    const auto it = queue.records.find(doc.RuntimeSerialNumber());
    if (it != queue.records.end() && it->second.depth > 0) return it->second.savedSuspended;
  }
  return Constraints().IsApplySuspended(doc);
}

void EndXyzCommandSuspension(CRhinoDoc& doc) {
  bool saved = false, refresh = false;
  {
    LockedQueue<XyzCommandSuspension>& queue = XyzCommandSuspensions();
    std::lock_guard<std::mutex> lock(queue.mutex);
    auto it = queue.records.find(doc.RuntimeSerialNumber());
    if (it == queue.records.end()) return;
    // Inner ends just count down: a depth of 2 becomes 1 and returns, while 1 becomes 0 and goes
    // on to restore.
    if (it->second.depth > 0 && --it->second.depth > 0) return;
    saved = it->second.savedSuspended;
    refresh = it->second.refreshRequested;
    // The values are copied out first, and the lock is released before the rebind: the mutex is
    // not recursive, and other functions here that the rebind might reach lock it too.
    queue.records.erase(it);
  }
  if (Constraints().HasAnyConstraint(doc) && refresh) {
    Constraints().Rebind(doc);
    Panels().RefreshConstraintsPanel();
    doc.Redraw();
  }
  // Comes after the rebind, so that the rebind still runs suspended.
  Constraints().SetApplySuspended(doc, saved);
}

bool IsXyzCommandRunning(const CRhinoDoc& doc) {
  LockedQueue<XyzCommandSuspension>& queue = XyzCommandSuspensions();
  std::lock_guard<std::mutex> lock(queue.mutex);
  const auto it = queue.records.find(doc.RuntimeSerialNumber());
  return it != queue.records.end() && it->second.depth > 0;
}

// Asks for a rebind later and suspends applying until then, so that constraints are not applied
// with outdated bindings in between.
void RequestConstraintRefresh(CRhinoDoc& doc) {
  if (!Constraints().HasAnyConstraint(doc)) return;
  const unsigned int serial = doc.RuntimeSerialNumber();
  {
    LockedQueue<XyzCommandSuspension>& queue = XyzCommandSuspensions();
    std::lock_guard<std::mutex> lock(queue.mutex);
    auto it = queue.records.find(serial);
    // Inside an XYZ command the request is folded into its record, and EndXyzCommandSuspension
    // does the refresh.
    if (it != queue.records.end() && it->second.depth > 0) {
      it->second.refreshRequested = true;
      Constraints().SetApplySuspended(doc, true);
      return;
    }
  }
  const bool wasSuspended = Constraints().IsApplySuspended(doc);
  if (!wasSuspended) Constraints().SetApplySuspended(doc, true);
  LockedQueue<ConstraintRefreshRequest>& requests = ConstraintRefreshRequests();
  std::lock_guard<std::mutex> lock(requests.mutex);
  ConstraintRefreshRequest& request = requests.records[serial];
  // Only a request that itself did the suspending records a flag to restore. A second request
  // finds applying already suspended and must not replace the saved false with true.
  if (!wasSuspended && !request.restore) {
    request.restore = true;
    request.savedSuspended = false;
  }
}

// Cancels a waiting refresh without rebinding, for a caller that takes over that work; the
// suspended flag is still put back. True means a request was waiting.
bool TakeConstraintRefresh(CRhinoDoc& doc) {
  ConstraintRefreshRequest request;
  {
    LockedQueue<ConstraintRefreshRequest>& requests = ConstraintRefreshRequests();
    std::lock_guard<std::mutex> lock(requests.mutex);
    auto it = requests.records.find(doc.RuntimeSerialNumber());
    if (it == requests.records.end()) return false;
    request = it->second;
    requests.records.erase(it);
  }
  if (request.restore) Constraints().SetApplySuspended(doc, request.savedSuspended);
  return true;
}

// Does the waiting refresh for this document and reports whether there was one. Several requests
// since the last call share one record, so they cost a single rebind.
bool ServeConstraintRefresh(CRhinoDoc& doc) {
  ConstraintRefreshRequest request;
  {
    LockedQueue<ConstraintRefreshRequest>& requests = ConstraintRefreshRequests();
    std::lock_guard<std::mutex> lock(requests.mutex);
    // Requests of documents that no longer exist can never be served.
    for (auto it = requests.records.begin(); it != requests.records.end();)
      it = CRhinoDoc::FromRuntimeSerialNumber(it->first) ? std::next(it) : requests.records.erase(it);
    auto it = requests.records.find(doc.RuntimeSerialNumber());
    if (it == requests.records.end()) return false;
    request = it->second;
    requests.records.erase(it);
  }
  if (Constraints().HasAnyConstraint(doc)) {
    Constraints().Rebind(doc);
    // Applying is released only once the bindings are new.
    if (request.restore) Constraints().SetApplySuspended(doc, request.savedSuspended);
    Panels().RefreshConstraintsPanel();
    doc.Redraw();
  } else if (request.restore) {
    Constraints().SetApplySuspended(doc, request.savedSuspended);
  }
  return true;
}

void RefreshConstraintsAfterEdit() {
  if (CRhinoDoc* doc = ActiveDoc()) ServeConstraintRefresh(*doc);
}

void RequestConstraintReapply(AnimationManager* manager) {
  // Requests raised while the manager moves objects itself are dropped, so an apply pass cannot
  // ask for another one from within.
  if (!manager || manager->IsApplyingTransforms() || manager->IsInternalTransformActive()) return;
  manager->RequestConstraintReapply();
}

// ---- history base-point capture ----

HistoryCaptureState& HistoryCapture() {
  static HistoryCaptureState state;
  return state;
}

// Adds to the captured ids without clearing them, so repeated calls gather everything that was
// selected at some point during the capture.
void CollectSelectedIds(const CRhinoDoc& doc) {
  for (const CRhinoObject* object : doc.Objects(false))
    if (object && object->IsSelected() && !ON_UuidIsNil(object->Id())) HistoryCapture().ids.insert(object->Id());
}

// Counts disabled tracks and those using rotation clips only, both of which HasActiveTrack leaves
// out.
bool HasAnyTrack(const AnimationManager& manager, const ON_UUID& id) {
  for (const AnimationManager::TrackListEntry& entry : manager.GetTrackList())
    if (entry.track && ON_UuidCompare(entry.objectId, id) == 0) return true;
  return false;
}

bool HasActiveTrack(const AnimationManager& manager, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return false;
  for (const AnimationManager::TrackListEntry& entry : manager.GetTrackList())
    if (entry.track && ON_UuidCompare(entry.objectId, id) == 0 && manager.IsTrackEntryEnabled(entry) &&
        !entry.track->UsesRotationClipsOnly())
      return true;
  return false;
}

void BeginHistoryCapture(CRhinoDoc* doc) {
  HistoryCaptureState& state = HistoryCapture();
  state.armed = true;
  state.captured = false;
  state.ids.clear();
  // A serial of 0 means no document was known at the start; the timer step then accepts whichever
  // document is active.
  state.documentSerial = doc ? doc->RuntimeSerialNumber() : 0;
  if (doc) CollectSelectedIds(*doc);
  HistoryHint().StartHistoryHintTimer();
}

void EndHistoryCapture() {
  HistoryCaptureState& state = HistoryCapture();
  state = HistoryCaptureState();
  // The timer is shared with the history hint, so it keeps running while that hint is enabled.
  if (!HistoryHint().IsHistoryHintEnabled()) HistoryHint().StopHistoryHintTimer();
}

// Gives selected objects a base point while history is being recorded. Until the conditions hold,
// each tick returns with captured still false and the next one tries again; after one full pass,
// later ticks do nothing until a new capture begins.
void CaptureHistoryBasePointsOnTimer() {
  HistoryCaptureState& state = HistoryCapture();
  if (!state.armed || state.captured) return;
  CRhinoDoc* doc = ActiveDoc();
  if (!doc || (state.documentSerial != 0 && state.documentSerial != doc->RuntimeSerialNumber())) return;
  if (!DeformTools().IsHistoryRecording(*doc)) return;
  const AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return;
  CollectSelectedIds(*doc);
  // One tracked object is enough to go on, and then every captured object is handled, tracked or
  // not.
  if (std::none_of(state.ids.begin(), state.ids.end(), [&](const ON_UUID& id) { return HasAnyTrack(*manager, id); }))
    return;
  bool created = false;
  for (const ON_UUID& id : state.ids) {
    const CRhinoObject* object = LiveObject(*doc, id);
    if (!object) continue;
    XYZFrame frame;
    // An object with a valid base point keeps it, and does not by itself cause a redraw.
    if (BasePoints().GetFrame(*object, frame) && frame.hasPoint && frame.point.IsValid()) continue;
    if (BasePoints().EnsureBasePoint(*doc, *object, frame) && frame.hasPoint && frame.point.IsValid()) created = true;
  }
  state.captured = true;
  if (created) doc->Redraw();
}

// ---- Curl controller clean-up after Delete ----

CurlDeleteState& CurlDelete() {
  static CurlDeleteState state;
  return state;
}

// Notes the selected Curl controllers and the objects they curl. It has to run before the
// deletion, since it reads the selection and asks the controllers themselves which targets are
// theirs.
void BeginCurlControllerDelete(CRhinoDoc& doc) {
  CurlDeleteState& state = CurlDelete();
  state = CurlDeleteState();
  state.documentSerial = doc.RuntimeSerialNumber();
  const std::vector<const CRhinoObject*> objects = doc.Objects(false);
  for (const CRhinoObject* object : objects)
    if (object && object->IsSelected() && DeformTools().IsCurlController(*object))
      AddOnce(state.controllers, object->Id());
  if (state.controllers.empty()) return;
  for (const CRhinoObject* object : objects) {
    if (!object || ON_UuidIsNil(object->Id()) || Contains(state.controllers, object->Id())) continue;
    ON_wString stack;
    object->Attributes().GetUserString(L"Tamsorin.Curl1.ControlStack", stack);
    stack.TrimLeft();
    stack.TrimRight();
    std::vector<ON_UUID> ids;
    // An object whose stack is blank, unreadable or empty of ids cannot be a target.
    if (stack.IsEmpty() || !ParseGuidList(stack.Array(), ids) || ids.empty()) continue;
    // Only the controllers' own targets: a user's copy of one names them too
    // and keeps its stack.
    const auto curls = [&](const ON_UUID& id) {
      if (!Contains(state.controllers, id)) return false;
      const CRhinoObject* controller = doc.LookupObject(id);
      return controller && DeformTools().CurlsTarget(*controller, object->Id());
    };
    if (std::any_of(ids.begin(), ids.end(), curls)) AddOnce(state.targets, object->Id());
  }
}

// Cleans up after the deletion, using what BeginCurlControllerDelete noted. The state is reset on
// the way out, so a second call does nothing.
void EndCurlControllerDelete(CRhinoDoc& doc) {
  CurlDeleteState& state = CurlDelete();
  if (state.controllers.empty()) return;
  AnimationManager* manager = GetTrackAnimationManager();
  if ((state.documentSerial != 0 && state.documentSerial != doc.RuntimeSerialNumber()) || !manager) {
    state = CurlDeleteState();
    return;
  }
  std::vector<ON_UUID> removed;
  bool changed = false;
  for (const ON_UUID& id : state.controllers) {
    // A controller that is still there, for instance after a cancelled command, keeps its track
    // and its place in the stacks.
    if (LiveObject(doc, id)) continue;
    removed.push_back(id);
    if (manager->RemoveTrack(id, TrackType::Curl)) changed = true;
  }
  std::vector<ON_UUID> changedTargets;
  for (const ON_UUID& target : state.targets) {
    bool targetChanged = false;
    // No early exit: one target may carry several of the removed controllers, and each has to
    // leave its stack.
    for (const ON_UUID& controller : removed)
      if (DeformTools().RemoveFromControlStack(doc, target, controller)) targetChanged = true;
    if (targetChanged) {
      changed = true;
      changedTargets.push_back(target);
    }
  }
  if (changed) {
    manager->EndCurlEdit();
    // The old bindings go before the targets are curled again, so that what remains in each stack
    // is applied without the removed controllers.
    manager->InvalidateCurlBindings();
    if (!removed.empty()) Shell().SetPendingCurlController(ON_nil_uuid);
    for (const ON_UUID& id : changedTargets) manager->ApplyCurlToTarget(&doc, id);
    doc.SetModifiedFlag(true);
    doc.Redraw();
  }
  state = CurlDeleteState();
}
