#pragma once
// The deferred work of the event watchers, run by the plug-in's idle step in
// this order, and the command-bracketing work of the history base-point
// watcher. Everything runs on the UI thread.
#include <cstdint>
#include <vector>

#include "animation/IdleQueues.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;

// ---- idle steps ----
// Selecting a line-like morph control with captives alone turns its grips
// on and selects it; the request is used up by the next idle pass.
void AutoSelectMorphGrips();
// 250 ms after the last transform of an animated morph control: rebuilds the
// bindings and deforms again the captives the host no longer lists (with the
// live deform preview on, puts the stored originals back instead).
void RefreshMorphCaptivesAfterTransform();
// All points within tolerance of one line (fewer than two points: false).
bool AreGripLocationsCollinear(const std::vector<ON_3dPoint>& points, double tolerance);
// Base-point follow-up after user transforms (XYZCopyStep.cpp): in every
// document, brings a transformed object's frame its attribute strings hold
// (nothing else carries those; user data went with the geometry) to where
// the transform put the object, and a user's copy's strings to where the
// copy was put; in a document with constraints, every stored frame, its top
// group's frames and the frame of an object that stored none, and defers the
// transforms of objects a group controller drives.
void XYZCopy();
// The same for the copies of a user's copy alone (each copy's strings carried
// by the copy's transform; its original keeps its own): run at the end of
// every command too, so the command that copied leaves its copies right.
void FollowUserCopies();
// The event's last transform, else its product; false when neither is valid
// and different from the identity by 2^-32 or more.
bool PickEventTransform(const XyzCopyEvent& item, ON_Xform& xform);
// Both frames have points within pointTolerance and the same has-axes flag;
// with axes, each axis differs by at most axisTolerance.
bool FramesEqual(double pointTolerance, double axisTolerance, const XYZFrame& a, const XYZFrame& b);
// Writes the frame to the object and to each live member of its top group
// that the same transform carried (`carried`), except the other members a
// mechanism names (each keeps its own frame); false when not allowed,
// without a live group, or when no write succeeded.
bool WriteFrameToGroup(CRhinoDoc& doc, const CRhinoObject& object, const XYZFrame& frame, bool attributesOnly,
                       bool allowed, const IdSet& carried);
// Takes back drags of objects the constraints hold and moves their base points instead.
void ConstraintPivot();
void RefreshConstraintsAfterEdit();
// Pushes at most 10 moved rigid-push drivers per call; the rest are dropped.
// Run at the end of every command but Undo and Redo too, so the pushes of a
// command's moves are in its undo step; the idle step serves the moves made
// outside a command.
void UpdateRigidPushLive();

// The transform of an event to take back for one object: the last transform,
// or the product when its inverse brings the object's current bounding-box
// centre closer to the centre recorded at the first notification.
ON_Xform ChoosePivotUndoTransform(const ConstraintPivotEvent& item, const ConstraintPivotObject& pivot,
                                  const CRhinoObject* object);

// ---- constraint refresh after edits ----
bool IsXyzBasePointCommand(const wchar_t* englishName);
void BeginXyzCommandSuspension(CRhinoDoc& doc);
void EndXyzCommandSuspension(CRhinoDoc& doc);
// An XYZ base-point command runs in the document (its suspension is open).
bool IsXyzCommandRunning(const CRhinoDoc& doc);
// Whether applying was suspended before the running XYZ base-point command
// suspended it itself (the current state when none runs): what the user
// chose, which a command's own bracket must give back.
bool IsApplySuspendedBeforeXyzCommand(const CRhinoDoc& doc);
void RequestConstraintRefresh(CRhinoDoc& doc);
// Takes back the document's rebind that a user's edit asked for and no idle
// step has served yet (an undo of that edit), giving back the Apply
// suspension the request set; false when none waits.
bool TakeConstraintRefresh(CRhinoDoc& doc);
// Serves the document's rebind that an earlier edit asked for and no idle
// step has served yet, as the idle step would (`RefreshConstraintsAfterEdit`
// serves the active document's). True when one waited.
bool ServeConstraintRefresh(CRhinoDoc& doc);
// Sets the manager's pending constraint re-apply flag unless a pass or an internal transform runs.
void RequestConstraintReapply(AnimationManager* manager);

// ---- history base-point capture while "FlowAlongCrv" runs ----
struct HistoryCaptureState {
  bool armed = false;
  bool captured = false;
  std::uint32_t documentSerial = 0;  // 0: any document
  IdSet ids;
};
HistoryCaptureState& HistoryCapture();
void CollectSelectedIds(const CRhinoDoc& doc);
bool HasAnyTrack(const AnimationManager& manager, const ON_UUID& id);
bool HasActiveTrack(const AnimationManager& manager, const ON_UUID& id);
void BeginHistoryCapture(CRhinoDoc* doc);
void EndHistoryCapture();
// Run by the history-hint timer on each tick while a command runs.
void CaptureHistoryBasePointsOnTimer();

// ---- Curl controller clean-up after Delete ----
struct CurlDeleteState {
  std::uint32_t documentSerial = 0;
  std::vector<ON_UUID> controllers;
  std::vector<ON_UUID> targets;
};
CurlDeleteState& CurlDelete();
void BeginCurlControllerDelete(CRhinoDoc& doc);
void EndCurlControllerDelete(CRhinoDoc& doc);
