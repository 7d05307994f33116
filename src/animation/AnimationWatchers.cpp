#include "animation/AnimationWatchers.h"

#include <utility>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationUndo.h"
#include "animation/BasePointService.h"
#include "animation/ConstraintService.h"
#include "animation/DeformToolService.h"
#include "animation/HistoryAfterPoses.h"
#include "animation/IdleQueues.h"
#include "animation/MechanismService.h"
#include "animation/ShellService.h"
#include "animation/SimulationService.h"
#include "animation/UserMoveHandOff.h"
#include "common/Localization.h"
#include "common/ProxyLink.h"
#include "common/UndoRecordingPause.h"

namespace {

bool XyzCopyDebug() { return DiagOn(Diag::DebugPrint) && DiagOn(Diag::XyzCopy); }

// The frame an object had before a transform: its own base point (or its
// live proxy source's), else its bounding-box centre with world axes.
bool BeforeFrame(CRhinoDoc* doc, const CRhinoObject& object, const ON_UUID& resolvedId, XYZFrame& frame,
                 bool& hasCentre, ON_3dPoint& centre) {
  frame = XYZFrame();
  hasCentre = false;
  centre = ON_3dPoint::UnsetPoint;
  const ON_BoundingBox box = object.BoundingBox();
  if (box.IsValid()) {
    centre = box.Center();
    hasCentre = centre.IsValid();
  }
  const CRhinoObject* source = &object;
  if (doc && ON_UuidCompare(resolvedId, object.Id()) != 0) {
    const CRhinoObject* resolved = doc->LookupObject(resolvedId);
    if (resolved && !resolved->IsDeleted()) source = resolved;
  }
  if (BasePoints().GetFrame(*source, frame) && frame.hasPoint) return true;
  frame = XYZFrame();
  const ON_BoundingBox sourceBox = source->BoundingBox();
  if (!sourceBox.IsValid()) return false;
  frame.hasPoint = true;
  frame.point = sourceBox.Center();
  if (!frame.point.IsValid()) return false;
  frame.hasFrame = true;
  frame.frame = ON_Plane(frame.point, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
  frame.frame.UpdateEquation();
  return true;
}

CRhinoDoc* CommandDocument(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  return doc ? doc : RhinoApp().ActiveDoc();
}

bool NameIs(const wchar_t* name, const wchar_t* expected) { return ON_wString(name).CompareNoCase(expected) == 0; }

// The host's commands by which the user hides or shows objects.
bool HidesOrShowsAtTheUsersWord(const wchar_t* name) {
  return NameIs(name, L"Hide") || NameIs(name, L"Show") || NameIs(name, L"ShowSelected");
}

// A track of the object's own, or of a member of its top group (the group's
// motion lives on one member's track), poses it.
bool PosedByTracks(const AnimationManager& manager, const CRhinoDoc* doc, const CRhinoObject& object) {
  std::vector<ON_UUID> ids = {object.Id()};
  if (const int group = object.Attributes().TopGroup(); doc && group >= 0) {
    std::vector<const CRhinoObject*> members;
    doc->m_group_table.GroupMembers(group, members);
    for (const CRhinoObject* member : members)
      if (member) ids.push_back(member->Id());
  }
  for (const AnimationManager::TrackListEntry& entry : manager.GetTrackList())
    if (entry.track && manager.IsTrackEntryEnabled(entry))
      for (const ON_UUID& id : ids)
        if (ON_UuidCompare(entry.objectId, id) == 0) return true;
  return false;
}

// A user's move of a mechanism body in the running command, which the
// mechanism has not answered yet (AnswerMechanismMoves).
bool g_mechanismAnswerOwed = false;

// The running command's moves of the user's that the constraint pass has not
// answered yet (FollowMovedLeaders): whether it moved any object, and whether
// one of them is one the records place or hold, whose rebind comes first.
struct LeadsOwed {
  bool moved = false;
  bool bindOwed = false;
};
LeadsOwed g_leadsOwed;

// The mechanism answers a user's move of one of its bodies in the command
// that made it, once the base points the move carried are written and the
// command's side is noted: the next command then finds the bodies where the
// answer put them, whether or not an idle step came between (a script runs
// its commands with none). Left to the idle step, a command right after the
// move (a Group) kept in its undo record the body as the move left it, and
// its Undo put that body's base point back off its pins, from which every
// later solve read it. The followers' rebind stays the idle step's, and so
// does their placing after a move the rebind answers (FollowMovedLeaders).
void AnswerMechanismMoves(CRhinoDoc& doc) {
  if (!g_mechanismAnswerOwed) return;
  g_mechanismAnswerOwed = false;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager || manager->IsPlaying() || doc.UndoActive() || doc.RedoActive()) return;
  const InternalTransformScope internal(manager);
  // The engine's answer, as the idle step makes it: no step of the user's.
  const UndoRecordingPause paused(doc);
  const UuidMap<AppliedPose> before = manager->Pass().AppliedPoses().Sorted();
  if (Mechanisms().Apply(doc, manager->GetCurrentTime()))
    NoteMechanismAnswer(doc, before, manager->Pass().AppliedPoses().Sorted());
}

// The followers of an object the user moved in the running command follow it
// in that command, once its base points are written, its side noted and the
// mechanism answered, as the idle step would place them: the next command
// then finds them where that move carries them, whether or not an idle step
// came between (a script runs its commands with none). Left to the idle
// step, a command right after the move that moved a follower of another
// record rebound every record first, the moved leader where the user left it
// and its followers where they stood, so they never followed that move. A
// command that moved an object the records place or hold leaves it all to
// the idle step, which rebinds before it places.
void FollowMovedLeaders(CRhinoDoc& doc) {
  const LeadsOwed owed = std::exchange(g_leadsOwed, LeadsOwed{});
  if (!owed.moved || owed.bindOwed || doc.UndoActive() || doc.RedoActive()) return;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager || manager->IsPlaying() || !Constraints().HasAnyConstraint(doc)) return;
  manager->ApplyPendingConstraints();
}

// The mechanism answers a body an Undo or Redo gave back, or a change of the
// user's it gave back to one, as it answered the user's own, once the Undo's steps are
// replayed and the scene posed: the other bodies then stand where that answer
// put them. The seek that posed the time the change came back at solved them
// for the body's pose without it, and they stood there with the body off
// their pins, so far from the answer that a later solve read them as moved.
void AnswerChangesGivenBack(CRhinoDoc& doc) {
  if (!TakeMechanismChangeGivenBack()) return;
  if (AnimationManager* manager = GetTrackAnimationManager()) AnswerMechanismFromRest(*manager, doc);
}

}  // namespace

void CAnimationTransformWatcher::Notify(const CParameters& params) {
  const bool debug = XyzCopyDebug();
  if (debug)
    RhinoApp().Print(L"[XYZCopy] transform watcher: event=%u bCopy=%d objs=%d grips=%d\n", params.m_event_serial_number,
                     params.m_bCopy ? 1 : 0, params.m_objectCount, params.m_gripCount);
  if (!IsRecordableTransform(params.m_xform)) {
    if (debug) RhinoApp().Print(L"[XYZCopy]   ignored: invalid/identity xform\n");
    return;
  }
  if (debug && params.m_bCopy) {
    RhinoApp().Print(L"[XYZCopy] transform watcher: event=%u bCopy=1 objs=%d grips=%d\n", params.m_event_serial_number,
                     params.m_objectCount, params.m_gripCount);
    for (int i = 0; i < params.m_objectCount; ++i)
      if (params.m_objects && params.m_objects[i])
        RhinoApp().Print(L"[XYZCopy]   obj=%ls\n", ON_UuidToString(params.m_objects[i]->Id()).Array());
  }
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager || manager->IsInternalTransformActive()) return;

  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  const std::uint32_t event = params.m_event_serial_number;
  // The copies carry their base points as a move would (XYZCopyStep.cpp).
  if (params.m_bCopy) OpenUserCopyEvent(event, params.m_xform);
  // A rebind an earlier edit asked for, which no idle step has served yet
  // (the transforms came one right after the other), is made first, while
  // the objects still stand where that edit left them, whatever this
  // transform moves: made after it, it would bind a follower the edit moved
  // to a driver this transform moves, so that the follower never follows
  // that move and the move's Undo puts it elsewhere than the edit left it.
  if (doc && !params.m_bCopy && !PendingUserMove().IsPending() && !doc->UndoActive() && !doc->RedoActive())
    ServeConstraintRefresh(*doc);
  bool morphMoved = false;
  for (int i = 0; i < params.m_objectCount && params.m_objects; ++i) {
    const CRhinoObject* object = params.m_objects[i];
    if (!object) continue;
    const double time = manager->GetCurrentTime();
    const ON_UUID objectId = object->Id();
    const ON_UUID resolvedId = ResolveProxySourceId(*object);
    XYZFrame before;
    bool hasCentre = false;
    ON_3dPoint centre;
    bool hasBefore = BeforeFrame(doc, *object, resolvedId, before, hasCentre, centre);
    const bool fixed = doc && Constraints().IsObjectFixed(*doc, resolvedId);
    // The move's undo step waits for the after-transform notification (UserMoveHandOff.h).
    if (doc && (fixed || (!params.m_bCopy && Constraints().IsObjectPlaced(*doc, resolvedId)))) {
      // That step keeps the binds as they stand before the move: a rebind an
      // earlier edit asked for, which no idle step has served yet, is made
      // first (above; here for the drag of a fixed object's copy). Kept
      // unmade, the step would hold binds that never matched where the
      // earlier edit left them, and its Undo would put the follower back by
      // them.
      if (!PendingUserMove().IsPending() && !doc->UndoActive() && !doc->RedoActive()) ServeConstraintRefresh(*doc);
      PendingUserMove().MarkConstraints(event);
      g_leadsOwed.bindOwed = true;
    }
    if (doc && !params.m_bCopy && Mechanisms().IsObjectConstrained(*doc, resolvedId))
      PendingUserMove().MarkMechanisms(event);
    if (fixed) {
      ON_Xform inverse = params.m_xform;
      if (inverse.Invert())
        RecordConstraintPivotTransform(event, doc ? doc->RuntimeSerialNumber() : 0, objectId, resolvedId,
                                       params.m_xform, hasBefore, before, hasCentre, centre);
      if (LastLockedMessageEvent().exchange(event) != event)
        RhinoApp().Print(L"%ls", Tr(L"msg.constraints.locked_drag_edits_basepoint_only",
                                    L"[TMNConstraints] Object is locked by constraints: dragging will only modify the "
                                    L"XYZ base point (the object stays in place). To move the object, please clear or "
                                    L"detach the constraints first.\n")
                                     .Array());
    } else if (!params.m_bCopy && !DeformTools().IsCurlController(*object)) {
      // A copy leaves its source objects where they were: nothing to record
      // for them. Nor for a Curl controller: it stands where its parameters
      // put it (every write of them moves it onto its anchor), so no move of
      // it is a change of the user's over a pose.
      RecordExternalTransform(manager, objectId, params.m_xform, time);
      if (RhinoApp().InCommand() > 0) g_leadsOwed.moved = true;
      // The user's change since the last pose, exactly (StandingRecord.h).
      manager->Pass().Standing().NoteUserTransform(objectId, params.m_xform, hasBefore ? before.point : centre, time,
                                                   doc ? doc->CurrentUndoRecordSerialNumber() : 0,
                                                   PosedByTracks(*manager, doc, *object));
    }
    const HistoryCaptureState& capture = HistoryCapture();
    if (!hasBefore && capture.armed && doc &&
        (capture.documentSerial == 0 || capture.documentSerial == doc->RuntimeSerialNumber()) &&
        DeformTools().IsHistoryRecording(*doc) && HasActiveTrack(*manager, objectId)) {
      XYZFrame made;
      if (BasePoints().GetFrame(*object, made) && made.hasPoint && made.point.IsValid()) {
        before = made;
        hasBefore = true;
      }
    }
    if (!fixed) RecordXyzCopyTransform(event, objectId, params.m_xform, params.m_bCopy, hasBefore, before);
    if (Simulations().IsRigidPushDriver(*object)) RecordRigidPushTransform(event, objectId);
    if (DeformTools().IsMorphControl(*object)) {
      RecentlyTransformedMorphControls().insert(objectId);
      morphMoved = true;
    }
  }
  if (morphMoved) {
    StampLastTransformTick();
    manager->HoldPlaybackForTransform();
  }
}

void CAnimationAfterTransformWatcher::Notify(const CParameters& params) {
  const std::uint32_t event = params.m_event_serial_number;
  if (XyzCopyDebug()) {
    LockedQueue<XyzCopyEvent>& queue = XyzCopyQueue();
    std::size_t objects = 0;
    int hasLast = 0, hasProduct = 0;
    {
      std::lock_guard<std::mutex> lock(queue.mutex);
      const auto it = queue.records.find(event);
      if (it != queue.records.end()) {
        objects = it->second.objects.size();
        hasLast = it->second.hasLast ? 1 : 0;
        hasProduct = it->second.hasProduct ? 1 : 0;
      }
    }
    RhinoApp().Print(L"[XYZCopy] after transform: event=%u isCopy=%d objs=%zu copied=%zu hasLast=%d hasProduct=%d\n",
                     event, 0, objects, static_cast<std::size_t>(0), hasLast, hasProduct);
  }
  // The objects are replaced: the records keep what the move changes, so
  // that its Undo runs while the objects stand where the move put them.
  if (const UserMoveHandOff::Mark mark = PendingUserMove().Take(event); mark.event != 0)
    if (CRhinoDoc* doc = CRhinoDoc::FromRuntimeSerialNumber(params.m_rhino_doc_sn)) {
      if (mark.constraints) Constraints().RecordBindUndo(*doc);
      if (mark.mechanisms) {
        Mechanisms().RecordRestUndo(*doc);
        g_mechanismAnswerOwed = RhinoApp().InCommand() > 0;
      }
    }
  MarkXyzCopyEventReady(event);
  MarkConstraintPivotEventReady(event);
  MarkRigidPushEventReady(event);
}

void CAnimationIdleWatcher::Notify(const CParameter&) {
  // Nothing may escape into the host's idle processing.
  try {
    Shell().RunIdleStep();
    if (AnimationManager* manager = GetTrackAnimationManager()) {
      manager->ProcessGumballFix();
      manager->ApplyPendingConstraints();
    }
    Shell().LateIdleStep();
  } catch (...) {
  }
}

void CAnimationHistoryBasePointWatcher::OnCloseDocument(CRhinoDoc& doc) { Constraints().ClearDocument(doc); }

// A Save right after a user's move of a follower, before the idle step, would
// write the records as they stood before the move, with the Apply suspension
// the request holds until its rebind: the document opened from it would
// never place a follower again. So the constraint work the idle step owes is
// done first, as it would have been: the rebind the move asked for, then the
// re-apply (left owed, it would place the followers of the document opened
// next, which saw no move).
void CAnimationHistoryBasePointWatcher::OnBeginSaveDocument(CRhinoDoc& doc, const wchar_t*, bool) {
  try {
    if (PendingUserMove().IsPending() || doc.UndoActive() || doc.RedoActive()) return;
    ServeConstraintRefresh(doc);
    if (AnimationManager* manager = GetTrackAnimationManager(); manager && RhinoApp().ActiveDoc() == &doc)
      manager->ApplyPendingConstraints();
  } catch (...) {
    // Nothing may escape into the host's save.
  }
}

void CAnimationHistoryBasePointWatcher::OnAddObject(CRhinoDoc&, CRhinoObject& object) {
  // A copy's strings are its original's, as they were before the copy moved.
  XYZFrame strings;
  if (BasePoints().GetFrameFromAttributes(object, strings)) RecordUserCopyAdded(object.Id(), strings);
}

void CAnimationHistoryBasePointWatcher::OnBeginCommand(const CRhinoCommand& command,
                                                       const CRhinoCommandContext& context) {
  const wchar_t* name = const_cast<CRhinoCommand&>(command).EnglishCommandName();
  if (!name || !*name) return;
  CRhinoDoc* doc = CommandDocument(context);
  BeginCommandForHistory();
  CloseUserCopyEvent();
  if (NameIs(name, L"Undo") || NameIs(name, L"Redo")) {
    // The step puts objects back with no transform the watcher sees: the
    // user's changes made in it go, or come back, with it.
    // An Undo takes its changes off before its seek, which would drop them
    // with the pose they follow; a Redo puts them back after its seek, over
    // the pose the objects stand at when the record was made.
    AnimationManager* manager = GetTrackAnimationManager();
    const bool redo = NameIs(name, L"Redo");
    if (manager && doc && !redo) manager->UndoUserChanges(doc->NextUndoRecordSerialNumber());
    const unsigned redoRecord = doc ? doc->NextRedoRecordSerialNumber() : 0;
    BeginUndoCommand(doc, redo);
    if (manager && doc && redo) manager->RedoUserChanges(redoRecord);
  } else {
    // A rebind an earlier command asked for, which no idle step has served
    // yet (the commands came one right after the other), is made before the
    // next of the user's commands changes anything, while the objects still
    // stand where that command left them, as the idle step between them
    // would have made it: made after it, it would bind a follower to where a
    // driver this command deletes no longer stands, and keep the binds from
    // before the earlier edit.
    if (doc && !command.IsTransparent() && !RhinoApp().InScriptRunnerCommand() && !PendingUserMove().IsPending() &&
        !doc->UndoActive() && !doc->RedoActive())
      ServeConstraintRefresh(*doc);
    NoteCommandBegins(doc);
  }
  if (doc && IsXyzBasePointCommand(name)) BeginXyzCommandSuspension(*doc);
  if (command.IsTransparent()) return;
  if (doc && NameIs(name, L"Delete")) BeginCurlControllerDelete(*doc);
  if (NameIs(name, L"FlowAlongCrv")) BeginHistoryCapture(doc);
  if (AnimationManager* manager = GetTrackAnimationManager(); manager && doc && HidesOrShowsAtTheUsersWord(name))
    manager->BeginUserVisibilityChange(*doc);
}

void CAnimationHistoryBasePointWatcher::OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext& context,
                                                     CRhinoCommand::result) {
  const wchar_t* name = const_cast<CRhinoCommand&>(command).EnglishCommandName();
  if (!name || !*name) return;
  CRhinoDoc* doc = CommandDocument(context);
  // Last, once everything the plug-in does at the command's end is done.
  struct HistoryAtEnd {
    CRhinoDoc* doc;
    ~HistoryAtEnd() { EndCommandForHistory(doc); }
  } historyAtEnd{doc};
  if (doc && IsXyzBasePointCommand(name)) EndXyzCommandSuspension(*doc);
  // An Undo or Redo that restored the animation, once all of its steps are
  // replayed, poses the objects at the current time.
  const bool undoOrRedo = NameIs(name, L"Undo") || NameIs(name, L"Redo");
  if (AnimationManager* manager = GetTrackAnimationManager(); manager && doc && !undoOrRedo) {
    manager->ShowSourcesOfDeletedProxies(*doc);
    // The user's choice is kept in the Hide's or Show's own step.
    if (!command.IsTransparent() && HidesOrShowsAtTheUsersWord(name)) manager->EndUserVisibilityChange(*doc);
  }
  if (undoOrRedo) {
    FinishUndoCommand();
    if (doc) AnswerChangesGivenBack(*doc);
  }
  CloseUserCopyEvent();
  FollowUserCopies();
  // The base point a user's transform carries is written in that
  // transform's undo step, so its Undo takes the base point back with the
  // object (both copies) and its Redo carries it again; the idle step serves
  // transforms made outside a command.
  if (!undoOrRedo) XYZCopy();
  // The bodies a user's move of a driver pushes move in that move's undo
  // step, so that its Undo takes them back and its Redo pushes them again.
  // An Undo or Redo replays versions and moves no driver itself.
  if (!undoOrRedo) UpdateRigidPushLive();
  // The record's side is taken once the command's own work is done: the
  // hand changes it left keep the base points their transforms carried,
  // which an Undo of a later step writes back with them.
  if (!undoOrRedo) NoteCommandEnds(doc);
  if (!undoOrRedo && doc) AnswerMechanismMoves(*doc);
  if (command.IsTransparent()) return;
  if (doc && NameIs(name, L"Delete")) EndCurlControllerDelete(*doc);
  if (NameIs(name, L"FlowAlongCrv")) EndHistoryCapture();
  if (doc && Constraints().HasAnyConstraint(*doc)) RequestConstraintReapply(GetTrackAnimationManager());
  if (doc && !undoOrRedo) FollowMovedLeaders(*doc);
}

namespace {

// The object's base point from its attribute string or its frame, attributes
// first when preferAttr is set; fromUserData tells which gave it.
bool ReadStoredBasePoint(bool preferAttr, const CRhinoObject& object, XYZFrame& frame, bool& fromUserData) {
  frame = XYZFrame();
  fromUserData = false;
  auto fromAttributes = [&]() {
    ON_3dPoint point;
    if (!ReadBasePointUserString(object.Attributes(), point)) return false;
    frame = XYZFrame();
    frame.hasPoint = true;
    frame.point = point;
    return true;
  };
  auto fromFrame = [&]() {
    XYZFrame read;
    if (!BasePoints().GetFrame(object, read) || !read.hasPoint || !read.point.IsValid()) return false;
    frame = read;
    return true;
  };
  if (preferAttr) {
    if (fromAttributes()) return true;
    if (fromFrame()) return fromUserData = true;
  } else {
    if (fromFrame()) return fromUserData = true;
    if (fromAttributes()) return true;
  }
  frame = XYZFrame();
  return false;
}

// A stored frame's axis that moved further than this turned with its object.
constexpr double kAxisTurnTolerance = 1e-9;

bool BasePointChanged(const CRhinoObject& oldObject, const CRhinoObject& newObject, XYZFrame& newFrame,
                      bool& newFromUserData) {
  const bool preferAttr = IsBlockOrExtrusion(newObject);
  XYZFrame oldFrame;
  bool oldFromUserData = false;
  const bool hasOld = ReadStoredBasePoint(preferAttr, oldObject, oldFrame, oldFromUserData);
  const bool hasNew = ReadStoredBasePoint(preferAttr, newObject, newFrame, newFromUserData);
  if (hasOld != hasNew) return true;
  if (!hasOld) return false;
  if (oldFrame.point.DistanceTo(newFrame.point) > 1e-9) return true;
  // A turn about the base point moves the object as much as a shift does.
  if (oldFrame.hasFrame != newFrame.hasFrame) return true;
  return oldFrame.hasFrame && ((oldFrame.frame.xaxis - newFrame.frame.xaxis).Length() > kAxisTurnTolerance ||
                               (oldFrame.frame.zaxis - newFrame.frame.zaxis).Length() > kAxisTurnTolerance);
}

// Whether the axis string `key` ("x,y,z") turned between the two attributes:
// one there and not in the other, or further apart than a stored axis of the
// frame may move and stay put.
bool AxisStringTurned(const ON_3dmObjectAttributes& before, const ON_3dmObjectAttributes& after, const wchar_t* key) {
  ON_wString a, b;
  const bool hasA = before.GetUserString(key, a) && !a.IsEmpty(), hasB = after.GetUserString(key, b) && !b.IsEmpty();
  if (hasA != hasB) return true;
  if (!hasA || a == b) return false;
  double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
  if (!ParseBasePointText(a.Array(), ax, ay, az) || !ParseBasePointText(b.Array(), bx, by, bz)) return true;
  return !((ON_3dVector(ax, ay, az) - ON_3dVector(bx, by, bz)).Length() <= kAxisTurnTolerance);
}

bool UndoOrRedo(const CRhinoDoc& doc) { return doc.UndoActive() || doc.RedoActive(); }

// Asks for the rebind a user's edit of a held object's base point makes.
// The rebind runs after the edit's undo record closed: the record keeps the
// binds before it, so that its Undo takes the follower back too (a
// transform's step waits for its replacements, the after-transform watcher
// adds it).
void RequestEditRebind(CRhinoDoc& doc) {
  if (!PendingUserMove().IsPending()) Constraints().RecordBindUndo(doc);
  RequestConstraintRefresh(doc);
}

bool PassOrInternal() {
  const AnimationManager* manager = GetTrackAnimationManager();
  return manager && (manager->IsApplyingTransforms() || manager->IsInternalTransformActive());
}

// Whether a moved base point of a held object is a new bind. The engine's
// own moves (a pass committing its followers, an internal transform) never
// are: a rebind then would make the pass's result the rest state. Nor is the
// user's move of an object the records only lead by (a Rivet's or Rail's
// anchor, a PinJoint's body A or pin marker): the next pass solves the
// followers to it. The user's move of an object a record places is, and so
// is every base-point edit of an XYZ base-point command (a new pivot). An
// undo or redo never is: it puts back objects and base points, not binds
// (the records keep no undo history), so each follower keeps the bind it had.
bool BasePointEditRebinds(CRhinoDoc& doc, const ON_UUID& id) {
  if (PassOrInternal() || UndoOrRedo(doc)) return false;
  return Constraints().IsObjectPlaced(doc, id) || (IsXyzCommandRunning(doc) && Constraints().IsObjectOccupied(doc, id));
}

// An undo or redo that puts back a held object: what it changed is no lead
// for the next pass, which places each follower from its drivers again.
void ForgetPassAfterUndo(CRhinoDoc& doc, const ON_UUID& id) {
  if (UndoOrRedo(doc) && Constraints().IsObjectOccupied(doc, id)) Constraints().InvalidateApplyCache(doc);
}

}  // namespace

void CAnimationHistoryBasePointWatcher::OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) {
  NoteHistoryInputChange(doc, object);
  // The user's delete of a proxy gives its source back at the command's end
  // (an Undo's or a Redo's replay puts back what its step held itself).
  if (!UndoOrRedo(doc))
    if (AnimationManager* manager = GetTrackAnimationManager()) manager->NoteProxyDeleted(object.Id());
}

void CAnimationHistoryBasePointWatcher::OnUnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) {
  NoteHistoryInputChange(doc, object);
  // A proxy brought back (the Undo of its Delete) stands in for its source
  // again: the map forgot it when it went, and only a rebuild from the
  // document's links takes it back, so the pass bends and shows it as before.
  if (IsLinkedProxy(object.Attributes(), object.Id()))
    if (AnimationManager* manager = GetTrackAnimationManager()) manager->RescanProxiesLater();
  // A mechanism body brought back stands where it went, not where the time
  // puts it: solved as the user's move of it, the loop closed around it and
  // the bodies stood elsewhere than a seek to the time stands them.
  if (UndoOrRedo(doc)) NoteMechanismBodyGivenBack(doc, ResolveProxySourceId(object));
}

void CAnimationHistoryBasePointWatcher::OnReplaceObject(CRhinoDoc& doc, CRhinoObject& oldObject,
                                                        CRhinoObject& newObject) {
  NoteHistoryInputChange(doc, newObject);
  const ON_UUID oldId = oldObject.Id(), newId = newObject.Id();
  AnimationManager* manager = GetTrackAnimationManager();
  if (!ON_UuidIsNil(oldId) && !ON_UuidIsNil(newId) && ON_UuidCompare(oldId, newId) != 0) {
    const bool occupied = Constraints().IsObjectOccupied(doc, oldId);
    Constraints().RemapObjectId(doc, oldId, newId);
    RequestConstraintReapply(manager);
    if (occupied) {
      ForgetPassAfterUndo(doc, newId);
      XYZFrame frame;
      bool fromUserData = false;
      if (BasePointChanged(oldObject, newObject, frame, fromUserData)) {
        if (fromUserData && !UndoOrRedo(doc)) BasePoints().WriteFrame(doc, newId, frame);
        if (BasePointEditRebinds(doc, newId)) RequestEditRebind(doc);
      }
    }
    return;
  }
  const ON_UUID constrained = ResolveProxySourceId(newObject);
  // An undo or redo that puts back a body of a mechanism: the next pass
  // solves the mechanism to it, as it does after the user's own move.
  if (UndoOrRedo(doc) && Mechanisms().IsObjectConstrained(doc, constrained)) RequestConstraintReapply(manager);
  if (!Constraints().HasAnyConstraint(doc)) return;
  if (!ON_UuidIsNil(constrained) && Constraints().IsObjectOccupied(doc, constrained)) {
    ForgetPassAfterUndo(doc, constrained);
    XYZFrame frame;
    bool fromUserData = false;
    if (BasePointChanged(oldObject, newObject, frame, fromUserData)) {
      // An undo or redo puts back each version of the object as its record
      // holds it, and then the frame writes that followed it: written here
      // from a version the replay passes through, the frame would outlast
      // the replay, turned away from the geometry it ends with. A proxy's
      // frame is its own: the source it stands in for keeps its frame at
      // rest, and the constraints read the source there, carried where the
      // record says the proxy stands. Given the proxy's frame too, the
      // source stood moved twice over, and where the pass puts the proxy
      // back by that frame, the proxy with it.
      if (fromUserData && !UndoOrRedo(doc)) BasePoints().WriteFrame(doc, newId, frame);
      if (BasePointEditRebinds(doc, constrained)) RequestEditRebind(doc);
    }
  }
  RequestConstraintReapply(manager);
}

void CAnimationHistoryBasePointWatcher::OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                                                 const CRhinoObjectAttributes& oldAttributes) {
  if (!Constraints().HasAnyConstraint(doc) || PassOrInternal()) return;
  if (ON_UuidIsNil(object.Id())) return;
  const ON_UUID constrained = ResolveProxySourceId(object);
  ForgetPassAfterUndo(doc, constrained);
  if (!BasePointEditRebinds(doc, constrained)) return;
  ON_3dPoint before, after;
  if (!ReadBasePointUserString(oldAttributes, before) || !ReadBasePointUserString(object.Attributes(), after)) return;
  const double tolerance = std::max(1e-6, 0.25 * std::max(0.0, doc.AbsoluteTolerance()));
  const ON_3dVector delta = after - before;
  if (delta.IsValid() && delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > tolerance * tolerance) {
    RequestEditRebind(doc);
    return;
  }
  // A turn about the base point leaves the point and turns the axes: the
  // object stands otherwise all the same, and its bind follows it.
  for (const wchar_t* key : {L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ"})
    if (AxisStringTurned(oldAttributes, object.Attributes(), key)) {
      RequestEditRebind(doc);
      return;
    }
}

void CAnimationMorphGripAutoSelectWatcher::OnSelectObject(CRhinoDoc& doc, const CRhinoObject& object) {
  QueueMorphControlSelection(doc, object);
}

void CAnimationMorphGripAutoSelectWatcher::OnSelectObjects(CRhinoDoc& doc,
                                                           const std::vector<const CRhinoObject*>& objects) {
  for (const CRhinoObject* object : objects)
    if (object) QueueMorphControlSelection(doc, *object);
}
