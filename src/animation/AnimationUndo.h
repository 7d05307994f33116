#pragma once
// Whole-manager undo: an edit of the animation is bracketed by two snapshots
// of the animation block (before and after) and leaves one host undo record
// holding one CAnimationManagerUndoEvent; undo and redo read a snapshot back.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "animation/AppliedPoseMap.h"
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"
#include "common/XYZFrame.h"
#include "on_object.h"
#include "on_string.h"
#include "on_xform.h"
#include "on_uuid.h"
#include "rh_doc.h"

class AnimationManager;

// The animation block in memory (undo form: no embedded audio bytes).
struct AnimationSnapshot {
  std::vector<unsigned char> bytes;
  int archiveVersion = 0;
  unsigned int openNurbsVersion = 0;
  bool HasData() const { return !bytes.empty(); }
  // Byte for byte; the versions are not compared.
  bool operator==(const AnimationSnapshot& other) const { return bytes == other.bytes; }
};
// The same animation, wherever the user stood when each was taken: an edit
// that changed nothing but the time leaves no record.
bool SameAnimation(const AnimationSnapshot& a, const AnimationSnapshot& b);

// The objects the user moved by hand and did not key, as they stand, with
// the move the manager holds for each and the user's change over the pose
// (U, with its parts by undo record): the animation's state in the
// document. An Undo or Redo poses the objects under the restored tracks at
// the current time, then gives these back their place, their move and their
// change, so the next pass takes the change back from where they stand (a
// member its group's motion carries is moved from its pose by that change).
struct UnkeyedMoves {
  struct Moved {
    ON_UUID id = ON_nil_uuid;
    std::shared_ptr<const ON_Geometry> geometry;
    // The base point its attribute strings held with that geometry (none
    // when they held none): the geometry put back alone would stand apart
    // from the frame the strings give, which the engines read its pose from.
    std::optional<XYZFrame> frame;
    ON_Xform move;
    // No transforms: the object held no change over its pose.
    UserChange change;
  };
  double time = 0;
  std::vector<Moved> objects;
  // Every object's pose record on that side: an object the replayed steps
  // write stands as that side held it, at this pose and the change above.
  UuidMap<AppliedPose> poses;
  // The last pass begun when the side was taken.
  std::uint64_t pass = 0;
  // How many passes had begun on that side since the change came: what it
  // is given back with (`StandingRecord::GiveBackUserChange`).
  std::uint64_t PassesSince(const UserChange& change) const { return change.atPass <= pass ? pass - change.atPass : 0; }
};
UnkeyedMoves TakeUnkeyedMoves(const AnimationManager& manager, const CRhinoDoc& doc);

// The pose records no track writes: objects a track taken away left where
// it had posed them (a cleared explosion leaves its object standing). The
// side of a step an Undo or Redo gives back puts them back with their pose,
// as nothing else would: its tracks hold no such pose. The side before an
// edit also holds the records of the objects the edit deleted: an object an
// Undo or Redo brings back keeps only the record its side holds for it.
using UnwrittenPoses = UuidMap<AppliedPose>;
UnwrittenPoses TakeUnwrittenPoses(const AnimationManager& manager);

bool TakeAnimationSnapshot(const AnimationManager& manager, AnimationSnapshot& snapshot);
bool RestoreAnimationSnapshot(AnimationManager& manager, const AnimationSnapshot& snapshot);
// An Undo or Redo command replays the document's steps of a record around
// its animation step; the animation step changes no object (a step of the
// document after it would then land on an object that is no longer there):
// it leaves the snapshot to restore, and once every step is replayed the
// objects go to rest under the tracks in force, the snapshot is restored and
// the objects are put at the rest its tracks hold. Outside such a command
// (an undo called directly) the step does that at once.
// The Undo or Redo command begins: its animation steps are left for the end.
// The document is first put at the time the record to be replayed left it
// at (an Undo) or found it at (a Redo): the record's document steps hold the
// objects posed at that time, and the pose records match them only there.
// An Undo of a record without an animation step then gives back the user's
// hand changes that stood where the record left the document (over poses, or
// of objects with tracks made before any pass posed them) and that a seek
// since dropped (less the record's own parts); its Redo does so once
// its steps are replayed.
void BeginUndoCommand(CRhinoDoc* doc, bool redo);
// Every other command: the time it begins and ends at is the time its undo
// record (when it leaves one) was made at, with whether the scene stood at
// rest there (a Stop before it, no pass since), and the hand changes it left
// standing are kept with it, with those it found where it left the document
// at another time.
void NoteCommandBegins(const CRhinoDoc* doc);
void NoteCommandEnds(CRhinoDoc* doc);
// The mechanism answered a user's move once the command's record was noted
// (`before`: the poses then, `after`: once it answered): each pose it
// changed counts as one the command changed, at the pose the command's own
// steps left it, so the record's Undo takes the answer back with the move.
void NoteMechanismAnswer(const CRhinoDoc& doc, const UuidMap<AppliedPose>& before, const UuidMap<AppliedPose>& after);
// The Undo or Redo command ends: when it restored a snapshot, the objects
// are posed at the current time (unless playback runs) and the ones the user
// had moved by hand without a key then stood are given that place back.
// True when a snapshot was restored or an undo step without one put tracks
// back (the objects are then posed at the current time too).
bool FinishUndoCommand();
// The running Undo or Redo gave the object back (the Undo of its Delete),
// or gave it back a change of the user's (the changes a seek dropped, or
// those the side of an edit held): where it is a body of a mechanism, the
// mechanism answers it when the Undo or Redo ends. The body stands where it
// went, or as the hand left it before the mechanism's answer: the seek
// that posed the time solved the other bodies without it.
void NoteMechanismBodyGivenBack(const CRhinoDoc& doc, const ON_UUID& id);
// The Undo or Redo that ends gave a body a mechanism constrains back, which
// the mechanism has not answered since. Cleared by the call.
bool TakeMechanismChangeGivenBack();
// The mechanisms answer, at the present time and from the arrangement at
// rest, the bodies an Undo or Redo gave back or gave changes back to,
// outside undo recording. Nothing while playing.
void AnswerMechanismFromRest(AnimationManager& manager, CRhinoDoc& doc);
// An undo step that keeps its tracks whole instead of a snapshot put them
// back while an Undo or Redo command runs.
void NoteUndoStepPutTracksBack();
// True while an Undo or Redo takes the objects off the tracks it replaces
// and the object is one the record's replayed document steps wrote: it
// stands as the record holds it, its base point the restored side's, which
// is no witness of a pose the outgoing tracks gave it.
bool WrittenByReplayedSteps(const ON_UUID& objectId);
// True while a restored snapshot's tracks are being put in place: they hold
// the rest frames their objects are to stand at (no frame is taken from the
// objects), and playback is only switched off.
bool RestoringUndoSnapshot();

// An object whose rest an edit took where it stood (a bake writes the body's
// motion from there): the rest its tracks hold after the edit is the one
// they held before, moved by `move`.
struct KeptRest {
  ON_UUID objectId = ON_nil_uuid;
  // The object that stood there: the object itself or its proxy.
  ON_UUID shownId = ON_nil_uuid;
  ON_Xform move = ON_Xform::IdentityTransformation;
  // The part of `move` the edit made by moving the object itself (a bake run
  // again putting its body back at its track's rest): from where the edit
  // found it to where it left it. The identity when it stayed where it stood.
  ON_Xform moved = ON_Xform::IdentityTransformation;
};

// The edit open now takes the object's rest where it stands: the standing
// record says where that is from the rest its tracks hold now (U × P; the
// rest taken is (U × P)^-1 applied to where it stands), and the edit's undo
// step keeps that move. When the step puts either side's tracks back, the
// objects stand at the rest the outgoing tracks hold (the reset under them),
// and a kept object is moved from there to the rest the restored tracks hold
// (by the inverse of the move on Undo, by the move on Redo) before their
// pivots and snapshots are put in place. Its Undo command first puts it at
// the rest the edit's tracks hold, inverting its pose record. A body the
// record neither poses nor holds a change of stands at its rest and is kept
// with no move (its Undo still takes back the pose the edit's tracks gave
// it). Nothing when no edit is open or the edit kept its rest already.
void KeepRestTakenWhereItStands(const AnimationManager& manager, const ON_UUID& objectId);
// The same for an edit that takes into the object's rest part of where it
// stands while a track of it still poses it: `move` carries the rest its
// tracks held to the one the edit leaves (offsets keyed over a path's pose
// take the hand's turn into the rest, under the pose the path still gives).
void KeepRestTaken(const AnimationManager& manager, const ON_UUID& objectId, const ON_Xform& move);
// The edit open now moves an object whose rest it kept further by `move`
// (a bake run again puts its body back at the rest it plays from): the rest
// after the edit is `move` applied to the one kept. Nothing for an object
// whose rest the edit did not keep.
void MoveRestTaken(const AnimationManager& manager, const ON_UUID& objectId, const ON_Xform& move);

// Holds both snapshots; undo restores "before", redo "after" into the
// document's manager (the track link), then asks the timeline to refresh and
// select the owner clip.
class CAnimationManagerUndoEvent : public CRhinoUndoEventHandler {
 public:
  // Takes the snapshots over (no copy of the block is made).
  CAnimationManagerUndoEvent(const wchar_t* label, AnimationSnapshot&& before, AnimationSnapshot&& after,
                             const ON_UUID& ownerId, UnkeyedMoves movedBefore = {}, UnkeyedMoves movedAfter = {},
                             std::vector<KeptRest> keptRests = {}, UnwrittenPoses posesBefore = {},
                             UnwrittenPoses posesAfter = {});
  void Undo(const CRhinoCommand* cmd, CRhinoDoc& doc, bool bUndo, unsigned int undo_event_sn) override;
  int Size() const override { return (int)(m_before.bytes.size() + m_after.bytes.size()); }
  const AnimationSnapshot& Before() const { return m_before; }
  const AnimationSnapshot& After() const { return m_after; }

 private:
  AnimationSnapshot m_before;
  AnimationSnapshot m_after;
  ON_UUID m_ownerId;
  UnkeyedMoves m_movedBefore;
  UnkeyedMoves m_movedAfter;
  std::vector<KeptRest> m_keptRests;
  UnwrittenPoses m_posesBefore;
  UnwrittenPoses m_posesAfter;
};

// Brackets one edit: the "before" snapshot when created, the "after" one at
// Commit (or destruction); an edit that changed nothing leaves no record.
class AnimationUndoScope {
 public:
  AnimationUndoScope(CRhinoDoc* doc, AnimationManager* manager, const wchar_t* label, const ON_UUID& ownerId);
  ~AnimationUndoScope();
  AnimationUndoScope(const AnimationUndoScope&) = delete;
  AnimationUndoScope& operator=(const AnimationUndoScope&) = delete;
  void Commit();
  // The clip the timeline selects after Undo or Redo of the edit, for an
  // edit that made its clip inside the scope; before Commit.
  void SetOwnerId(const ON_UUID& ownerId) { m_ownerId = ownerId; }
  // The animation as it was when the scope opened (empty when it could not be taken).
  const AnimationSnapshot& Before() const { return m_before; }

 private:
  friend void KeepRestTaken(const AnimationManager& manager, const ON_UUID& objectId, const ON_Xform& move);
  friend void MoveRestTaken(const AnimationManager& manager, const ON_UUID& objectId, const ON_Xform& move);
  KeptRest* KeptRestOf(const AnimationManager& manager, const ON_UUID& objectId);
  void RestoreUndoRecordingState();

  CRhinoDoc* m_doc;
  AnimationManager* m_manager;
  ON_wString m_label;
  ON_UUID m_ownerId;
  unsigned int m_undoRecordSn = 0;
  bool m_hasBefore = false;
  bool m_committed = false;
  bool m_undoEnabledBefore = true;
  bool m_enabledByCommit = false;
  double m_timeBefore = 0;
  bool m_atRestBefore = false;
  AnimationSnapshot m_before;
  UnkeyedMoves m_movedBefore;
  UnwrittenPoses m_posesBefore;
  // Every pose record where the scope opened, until Commit keeps those of the objects the edit deleted.
  UnwrittenPoses m_recordsBefore;
  std::vector<KeptRest> m_keptRests;
  // The scope open when this one opened: the one a rest is kept in once this one is committed.
  AnimationUndoScope* m_outer = nullptr;
};

// No host undo records while it lives (unless a record is already open).
class UndoRecordingSuspender {
 public:
  explicit UndoRecordingSuspender(CRhinoDoc* doc);
  ~UndoRecordingSuspender();
  UndoRecordingSuspender(const UndoRecordingSuspender&) = delete;
  UndoRecordingSuspender& operator=(const UndoRecordingSuspender&) = delete;

 private:
  CRhinoDoc* m_doc;
  bool m_undoEnabledBefore = true;
  bool m_changed = false;
};

// Sets the flag while it lives and restores the value it found, so nested
// guards on one flag keep the outer one in force.
class ScopedReentryFlag {
 public:
  explicit ScopedReentryFlag(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
  ~ScopedReentryFlag() { m_flag = m_previous; }
  ScopedReentryFlag(const ScopedReentryFlag&) = delete;
  ScopedReentryFlag& operator=(const ScopedReentryFlag&) = delete;

 private:
  bool& m_flag;
  bool m_previous;
};

// Adds one step a command's open undo record holds at most once: a step
// that keeps what the user's edit will change after the record closes (a
// rebind at idle, a solve at rest). Nothing when no record is open, while an
// undo or redo runs, or when lastRecord (the serial of the record that took
// the last such step, updated here) is the open one. The step is made only
// when it is added.
bool AddUndoStepOncePerRecord(CRhinoDoc& doc, unsigned int& lastRecord,
                              const std::function<std::unique_ptr<CRhinoUndoEventHandler>()>& makeStep);
