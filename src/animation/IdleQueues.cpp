/*
 * Keeps the work that transform notifications leave for later, in queues keyed by event number or
 * document serial, each with its own mutex. The recording functions gather objects and transforms
 * under an event, and a later call marks that event ready. A user's copy opens an event, the
 * copies added meanwhile are filed under it, and marking it ready or closing it ends that.
 * ClearIdleQueues resets all of this state at once.
 */
#include "animation/IdleQueues.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "animation/ConstraintService.h"
#include "animation/DebugSwitches.h"
#include "animation/DeformToolService.h"
#include "animation/MechanismService.h"
#include "common/ProxyLink.h"
#include "common/TransformMath.h"
#include "rhinoSdk.h"
#include "win_api.h"

namespace {

// Drops records from the front, those with the lowest keys, until the limit holds. It takes no
// lock itself: the caller must already hold the queue's mutex.
template <class Record>
void Trim(LockedQueue<Record>& queue) {
  while (queue.records.size() > kMaxQueuedEvents) queue.records.erase(queue.records.begin());
}

// Marks the event ready and drops the records of earlier events that were
// never marked: their after-transform notification has passed.
template <class Record>
void MarkReady(LockedQueue<Record>& queue, std::uint32_t event) {
  // Zero stands for no event.
  if (event == 0) return;
  std::lock_guard<std::mutex> lock(queue.mutex);
  auto it = queue.records.find(event);
  if (it != queue.records.end()) it->second.ready = true;
  // Relies on the records being in key order, so it can stop at the event itself. With 3 ready, 4
  // not ready and 6 being marked, 4 is dropped while 3 stays for its reader.
  for (auto at = queue.records.begin(); at != queue.records.end() && at->first < event;) {
    if (!at->second.ready)
      at = queue.records.erase(at);
    else
      ++at;
  }
}

// The newest transform goes on the left of the product, while last keeps only the newest. Each
// recorded call multiplies in: two objects moved by 5 along X in one event give a product of 10
// and a last of 5.
void Compose(ON_Xform& product, ON_Xform& last, bool& hasProduct, bool& hasLast, const ON_Xform& xform) {
  if (hasProduct)
    product = xform * product;
  else
    product = xform;
  hasProduct = true;
  last = xform;
  hasLast = true;
}

std::atomic<std::uint64_t> g_lastTransformTick{0};
std::atomic<std::uint32_t> g_lastLockedMessageEvent{0};
std::atomic<std::uint32_t> g_openUserCopyEvent{0};  // a user's copy between its two notifications

}  // namespace

// The queue is built on the first call, and later calls return the same one; the other accessors
// below work alike.
LockedQueue<IdSet>& MorphGripSelectionQueue() {
  static LockedQueue<IdSet> queue;
  return queue;
}
LockedQueue<XyzCopyEvent>& XyzCopyQueue() {
  static LockedQueue<XyzCopyEvent> queue;
  return queue;
}
LockedQueue<ConstraintPivotEvent>& ConstraintPivotQueue() {
  static LockedQueue<ConstraintPivotEvent> queue;
  return queue;
}
LockedQueue<RigidPushEvent>& RigidPushQueue() {
  static LockedQueue<RigidPushEvent> queue;
  return queue;
}
LockedQueue<XyzCommandSuspension>& XyzCommandSuspensions() {
  static LockedQueue<XyzCommandSuspension> queue;
  return queue;
}
LockedQueue<ConstraintRefreshRequest>& ConstraintRefreshRequests() {
  static LockedQueue<ConstraintRefreshRequest> queue;
  return queue;
}
// Unlike the queues, this set comes without a mutex, so its use must stay on one thread.
IdSet& RecentlyTransformedMorphControls() {
  static IdSet set;
  return set;
}

bool IsRecordableTransform(const ON_Xform& xform) {
  // Near-identity transforms are left out, so a transform that moves nothing creates no record.
  return xform.IsValid() && !IsIdentityXform(xform, kIdentityXformTolerance);
}

void QueueMorphControlSelection(const CRhinoDoc& doc, const CRhinoObject& object) {
  if (!DeformTools().IsMorphControl(object) || object.IsDeleted() || ON_UuidIsNil(object.Id())) return;
  const unsigned int serial = doc.RuntimeSerialNumber();
  if (serial == 0) return;
  LockedQueue<IdSet>& queue = MorphGripSelectionQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  // Keyed by document rather than by event, so selections pile up in one set per document, and an
  // object selected twice is held once.
  queue.records[serial].insert(object.Id());
  Trim(queue);
}

void RecordXyzCopyTransform(std::uint32_t event, const ON_UUID& objectId, const ON_Xform& xform, bool copy,
                            bool hasBefore, const XYZFrame& before) {
  // Recorded in every document: a user's transform carries the object's own
  // stored base point along whether or not the document has constraints.
  if (copy || event == 0 || ON_UuidIsNil(objectId)) return;
  if (!IsRecordableTransform(xform)) return;
  LockedQueue<XyzCopyEvent>& queue = XyzCopyQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  XyzCopyEvent& record = queue.records[event];
  Compose(record.product, record.last, record.hasProduct, record.hasLast, xform);
  record.objects.insert(objectId);
  // emplace keeps the first frame filed for an object, so several transforms in one event still
  // leave the frame from before the first of them.
  if (hasBefore && before.hasPoint) record.beforeFrames.emplace(objectId, before);
  Trim(queue);
}

void RecordConstraintPivotTransform(std::uint32_t event, std::uint32_t docSerial, const ON_UUID& objectId,
                                    const ON_UUID& resolvedId, const ON_Xform& xform, bool hasBefore,
                                    const XYZFrame& before, bool hasCentre, const ON_3dPoint& centre) {
  if (event == 0 || docSerial == 0 || ON_UuidIsNil(objectId) || !IsRecordableTransform(xform)) return;
  LockedQueue<ConstraintPivotEvent>& queue = ConstraintPivotQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  ConstraintPivotEvent& record = queue.records[event];
  // The first object recorded fixes the event's document; calls for another document under the
  // same event number are dropped before they touch the product.
  if (record.documentSerial == 0) record.documentSerial = docSerial;
  if (record.documentSerial != docSerial) return;
  Compose(record.product, record.last, record.hasProduct, record.hasLast, xform);
  ConstraintPivotObject& entry = record.objects[objectId];
  entry.objectId = objectId;
  // The resolved id follows the latest call, while the frame and the centre below keep the first
  // valid value, the one from before the event moved the object.
  entry.resolvedId = resolvedId;
  if (hasBefore && before.hasPoint && before.point.IsValid() && !entry.hasBefore) {
    entry.hasBefore = true;
    entry.beforeFrame = before;
  }
  if (hasCentre && centre.IsValid() && !entry.hasCentre) {
    entry.hasCentre = true;
    entry.centre = centre;
  }
  Trim(queue);
}

void RecordRigidPushTransform(std::uint32_t event, const ON_UUID& objectId) {
  // No transform is asked for here, so unlike the other recorders it cannot filter out a
  // near-identity one; the event gathers ids only.
  if (event == 0 || ON_UuidIsNil(objectId)) return;
  LockedQueue<RigidPushEvent>& queue = RigidPushQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  queue.records[event].drivers.insert(objectId);
  Trim(queue);
}

void MarkXyzCopyEventReady(std::uint32_t event) {
  // Closes the open copy only if it belongs to this event; another event's copy stays open. The
  // local variable is needed because a failed exchange writes the current value into it.
  std::uint32_t open = event;
  g_openUserCopyEvent.compare_exchange_strong(open, 0);
  MarkReady(XyzCopyQueue(), event);
}

void OpenUserCopyEvent(std::uint32_t event, const ON_Xform& xform) {
  if (event == 0 || !IsRecordableTransform(xform)) return;
  LockedQueue<XyzCopyEvent>& queue = XyzCopyQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  // Creates the record even before a copy exists, because RecordUserCopyAdded files only under a
  // record it finds.
  XyzCopyEvent& record = queue.records[event];
  // One transform makes every copy of the event.
  record.last = xform;
  record.hasLast = true;
  // Set once the record stands and while the lock is held, so whoever reads this number and then
  // takes the lock does not get there before the record.
  g_openUserCopyEvent = event;
  Trim(queue);
}

void CloseUserCopyEvent() { g_openUserCopyEvent = 0; }

void RecordUserCopyAdded(const ON_UUID& objectId, const XYZFrame& strings) {
  // Added objects carry no event number of their own, so the open event decides where they belong;
  // with none open they are not copies to track.
  const std::uint32_t event = g_openUserCopyEvent.load();
  if (event == 0 || ON_UuidIsNil(objectId) || !strings.hasPoint) return;
  LockedQueue<XyzCopyEvent>& queue = XyzCopyQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  // Looked up without creating, so an event trimmed or cleared in the meantime is not brought back
  // to life.
  const auto it = queue.records.find(event);
  if (it != queue.records.end()) it->second.copies.emplace(objectId, strings);
}
void MarkConstraintPivotEventReady(std::uint32_t event) { MarkReady(ConstraintPivotQueue(), event); }
void MarkRigidPushEventReady(std::uint32_t event) { MarkReady(RigidPushQueue(), event); }

void ClearIdleQueues() {
  // A generic lambda, since the queues hold different record types. Each lock is released before
  // the next is taken, so no two are held together.
  auto clear = [](auto& queue) {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.records.clear();
  };
  clear(MorphGripSelectionQueue());
  clear(XyzCopyQueue());
  clear(ConstraintPivotQueue());
  clear(RigidPushQueue());
  clear(XyzCommandSuspensions());
  clear(ConstraintRefreshRequests());
  RecentlyTransformedMorphControls().clear();
  // The numbers are reset along with the queues; an event number left open would otherwise outlive
  // its record.
  g_lastTransformTick = 0;
  g_lastLockedMessageEvent = 0;
  g_openUserCopyEvent = 0;
}

bool HasAnyConstraintSystem(const CRhinoDoc* doc) {
  // Without a document neither service is asked.
  if (!doc) return false;
  return Constraints().HasAnyConstraint(*doc) || Mechanisms().HasAnyConstraint(*doc);
}

bool IsBlockOrExtrusion(const CRhinoObject& object) {
  const int type = static_cast<int>(object.ObjectType());
  return type == 0x1000 || type == 0x40000000;
}

ON_UUID ResolveProxySourceId(const CRhinoObject& object) {
  const ON_UUID id = ReadProxyLink(object.Attributes(), object.Id());
  // An object without a proxy link stands for itself, so callers can use the result as a key
  // without a case of their own.
  return ON_UuidIsNil(id) ? object.Id() : id;
}

bool ParseBasePointText(const wchar_t* text, double& x, double& y, double& z) {
  if (!text || !*text) return false;
  // Blanks are tried first, then commas: "1,2,3" stops after one number here and is read whole by
  // the second form. A failed read may still have written some of the outputs, as "1,2" sets x and
  // y, so they count only on true.
  if (std::swscanf(text, L"%lf %lf %lf", &x, &y, &z) == 3) return true;
  return std::swscanf(text, L"%lf,%lf,%lf", &x, &y, &z) == 3;
}

bool ReadBasePointUserString(const ON_3dmObjectAttributes& attributes, ON_3dPoint& point) {
  // Unset first, so a missing or unreadable string does not leave the caller's old point standing.
  point = ON_3dPoint::UnsetPoint;
  ON_wString text;
  if (!attributes.GetUserString(L"XYZ.BasePoint", text) || text.IsEmpty()) return false;
  double x = 0, y = 0, z = 0;
  if (!ParseBasePointText(text.Array(), x, y, z)) return false;
  point = ON_3dPoint(x, y, z);
  return point.IsValid();
}

std::uint64_t GetLastTransformTick() { return g_lastTransformTick.load(); }
// The tick counts milliseconds since the system started; zero, the initial and cleared value,
// means that no transform has been stamped.
void StampLastTransformTick() { g_lastTransformTick.store(GetTickCount64()); }
std::atomic<std::uint32_t>& LastLockedMessageEvent() { return g_lastLockedMessageEvent; }
