#pragma once
// What the event watchers leave for the idle steps: process-wide queues keyed
// by the host's transform event number or by a document's runtime serial,
// each guarded by a mutex of its own that is held for one insertion or one
// take-out only (never two at once). A transform record becomes ready only
// when the after-transform notification of its event marks it; marking event
// N drops the records of earlier events that were never marked, since the
// host finishes its transform operations in order and such a record can no
// longer become ready. Each queue also keeps at most kMaxQueuedEvents
// records (the oldest go first), so the queues stay bounded.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "on_point.h"
#include "on_uuid.h"
#include "on_xform.h"
#include "common/DiagnosticChannels.h"
#include "common/XYZFrame.h"

class CRhinoDoc;
class CRhinoObject;
class ON_3dmObjectAttributes;

using IdSet = std::set<ON_UUID, ON_UuidByteLess>;

constexpr std::size_t kMaxQueuedEvents = 1024;

struct XyzCopyEvent {
  ON_Xform product = ON_Xform::IdentityTransformation;  // all transforms, the latest applied last
  ON_Xform last = ON_Xform::IdentityTransformation;
  bool hasProduct = false;
  bool hasLast = false;
  bool ready = false;
  IdSet objects;
  std::map<ON_UUID, XYZFrame, ON_UuidByteLess> beforeFrames;  // the first frame recorded per object
  // A user's copy: the objects the event added, each with the frame its
  // attribute strings held as it was added (its original's, not carried).
  std::map<ON_UUID, XYZFrame, ON_UuidByteLess> copies;
};

struct ConstraintPivotObject {
  ON_UUID objectId = ON_nil_uuid;
  ON_UUID resolvedId = ON_nil_uuid;  // the proxy's source, else the object
  bool hasBefore = false;
  XYZFrame beforeFrame;
  bool hasCentre = false;
  ON_3dPoint centre = ON_3dPoint::UnsetPoint;  // bounding-box centre at the first recording
};

struct ConstraintPivotEvent {
  ON_Xform product = ON_Xform::IdentityTransformation;
  ON_Xform last = ON_Xform::IdentityTransformation;
  bool hasProduct = false;
  bool hasLast = false;
  bool ready = false;
  std::uint32_t documentSerial = 0;  // the document of the first recording
  std::map<ON_UUID, ConstraintPivotObject, ON_UuidByteLess> objects;
};

struct RigidPushEvent {
  bool ready = false;
  IdSet drivers;
};

struct XyzCommandSuspension {
  int depth = 0;  // nesting of running XYZ base-point commands
  bool savedSuspended = false;
  bool refreshRequested = false;
};

struct ConstraintRefreshRequest {
  bool restore = false;  // the request switched the Apply suspension on itself
  bool savedSuspended = false;
};

// A queue of records keyed by number, with its own mutex.
template <class Record>
struct LockedQueue {
  std::mutex mutex;
  std::map<std::uint32_t, Record> records;
};

LockedQueue<IdSet>& MorphGripSelectionQueue();
LockedQueue<XyzCopyEvent>& XyzCopyQueue();
LockedQueue<ConstraintPivotEvent>& ConstraintPivotQueue();
LockedQueue<RigidPushEvent>& RigidPushQueue();
LockedQueue<XyzCommandSuspension>& XyzCommandSuspensions();
LockedQueue<ConstraintRefreshRequest>& ConstraintRefreshRequests();
// UI thread only, no lock.
IdSet& RecentlyTransformedMorphControls();

// ---- producers (a failed precondition records nothing) ----
void QueueMorphControlSelection(const CRhinoDoc& doc, const CRhinoObject& object);
void RecordXyzCopyTransform(std::uint32_t event, const ON_UUID& objectId, const ON_Xform& xform, bool copy,
                            bool hasBefore, const XYZFrame& before);
void RecordConstraintPivotTransform(std::uint32_t event, std::uint32_t docSerial, const ON_UUID& objectId,
                                    const ON_UUID& resolvedId, const ON_Xform& xform, bool hasBefore,
                                    const XYZFrame& before, bool hasCentre, const ON_3dPoint& centre);
void RecordRigidPushTransform(std::uint32_t event, const ON_UUID& objectId);
void MarkXyzCopyEventReady(std::uint32_t event);
// A user's copy: the event's transform is recorded, and until the event is
// marked ready each object the document adds is taken for one of its copies
// (the host adds the copies between the two notifications of the event).
void OpenUserCopyEvent(std::uint32_t event, const ON_Xform& xform);
// An object added while a user's copy event is open, with the frame its
// attribute strings hold; nothing when none is open or the frame has no point.
void RecordUserCopyAdded(const ON_UUID& objectId, const XYZFrame& strings);
// No user's copy is open any more: a command began or ended (an event whose
// after-transform notification never came takes no later object for a copy).
void CloseUserCopyEvent();
void MarkConstraintPivotEventReady(std::uint32_t event);
void MarkRigidPushEventReady(std::uint32_t event);
// Empties every queue and scalar (the plug-in's unload, tests).
void ClearIdleQueues();

// ---- readers ----
// Channels of the switchboard (common/DiagnosticChannels.h).
inline bool IsDebugPrintEnabled() { return DiagOn(Diag::DebugPrint); }     // TMN_DEBUG_PRINT
inline bool IsBZ1WidgetDebugEnabled() { return DiagOn(Diag::BZ1Widget); }  // TMN_BZ1_WIDGET_DEBUG
bool HasAnyConstraintSystem(const CRhinoDoc* doc);
bool IsBlockOrExtrusion(const CRhinoObject& object);
// The source a proxy names (common/ProxyLink.h), else the object's id: a
// user's copy of a proxy is its own object.
ON_UUID ResolveProxySourceId(const CRhinoObject& object);
// "x y z" or "x,y,z".
bool ParseBasePointText(const wchar_t* text, double& x, double& y, double& z);
// The "XYZ.BasePoint" user string of the attributes; true for a valid point.
bool ReadBasePointUserString(const ON_3dmObjectAttributes& attributes, ON_3dPoint& point);

std::uint64_t GetLastTransformTick();
void StampLastTransformTick();
std::atomic<std::uint32_t>& LastLockedMessageEvent();

// A transform that is valid and differs from the identity by 2^-32 or more.
bool IsRecordableTransform(const ON_Xform& xform);
