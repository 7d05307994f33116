#pragma once
// Where each animated object stands, in one record with one owner:
//
//   P  the pose the animation last applied to the object: an `AppliedPose`
//      (transform from rest, pivot, driver, time and pass id). Everything
//      that reads "the pose the pass gave" reads this map (`Applied`, also
//      reached as `PlaybackPass::AppliedPoses`), which only the record
//      writes, through operations named for their callers: the evaluation
//      pass and its drives (`PassPose`, `DropPose`), the mechanism solver
//      (`MechanismMoved`), K (`KeyPoseAndDriven`,
//      `KeyPoseShownBy`, `HandDriverOver`), a bake taking a rest where the
//      body stands (`PoseAtRestTaken`, `DropPose`), the reset to rest
//      (`DropPoses`), Undo (`SetPosesAside`, `PutPoseBack`,
//      `PutSidePoseBack`, `PosesOfObjectsBroughtBack`) and the export
//      (`GiveBackPose`). A follower a constraint places has no transform
//      from rest: its P is where the constraint pass last placed it
//      (`NotePlacement`).
//   U  the user's own change since P: the exact matrix product of the host's
//      transforms of the object in the order they came (the newest on the
//      left), with the pivot it started from. Noted only by the transform
//      watcher (`NoteUserTransform`); the plug-in's own moves (inside an
//      internal-transform scope) and copies never reach it. Besides, only
//      what gives back a change the user made changes it: an Undo or Redo of
//      the record it came in, an Undo or Redo of an edit (the change the
//      side it gives back held), an Undo or Redo of a record after a seek
//      that dropped the changes standing where the record left them, a member given its group's motion (the
//      change it stood with), and the export's and an Open's give-back
//      (`GiveBackUserChange`); and the constraint pass, which leaves a
//      follower's change only what its rebind did not take
//      (`PlacementLeavesChange`).
//
// So, while U holds, the object stands at U × P.transform from its rest (U
// alone when it has no P). U holds from the first host transform after P was
// written until the next P (a pass that poses the object again, or K), the
// reset to rest or a forgetting: `UserChangeOf` answers only a U taken since
// the object's current P, so a reader never sees a change the animation
// already answered. A change noted while the object had no P holds until a
// pass after the next one begins (a pass that poses the object makes it a
// change before that P, and one that does not leaves nothing to answer it).
//
// An Undo takes off U the part its record made (keeping it for the Redo,
// which puts it back): the record puts back exactly the objects it changed,
// and every other object keeps the change it stands with.
//
// U is kept beside the manager's `externalTransforms` (the TRS sum K folds
// into its key, translations added and rotations composed apart): the two answer different
// questions. That sum follows U's life (it answers only while the object's
// P is the one it began after) and is folded again from U's steps when an
// Undo or Redo changes U.
// One record per manager, in its pass state; it reads no document.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "animation/AppliedPoseMap.h"
#include "animation/UuidMaps.h"
#include "on_point.h"
#include "on_uuid.h"
#include "on_xform.h"

// The user's unkeyed change of one object since the animation last posed it.
struct UserChange {
  // X_n × … × X_1 of the host's transforms X_1 … X_n, exactly (no TRS split).
  ON_Xform xform = ON_Xform::IdentityTransformation;
  // The object's base point (else its box centre) before X_1; the change
  // carries it to xform × pivot.
  ON_3dPoint pivot = ON_3dPoint::UnsetPoint;
  // The manager's time at X_1.
  double time = -1.0;
  // How many host transforms it holds.
  int transforms = 0;
  // The pass id of the P it follows; 0 when the object had none.
  std::uint64_t sincePass = 0;
  // The last pass begun when X_1 came.
  std::uint64_t atPass = 0;
  // The animation posed the object when X_1 came (a track of its own or of
  // its group): a look at a pose even where the record held no P under it (a
  // document just opened), which the next pass drops. A change of an object
  // nothing animated yet moved its rest.
  bool overAnimation = false;
  // The constraint pass's placement of a follower it stands over
  // (`StandingRecord::Placement::serial`, `PlacementLeavesChange`); 0 when
  // over none. It holds while that placement is the follower's last.
  std::uint64_t placementSerial = 0;
  // The change by the document's undo record each part was made in, oldest
  // first (record 0: made in none); `xform` is their product.
  struct Part {
    unsigned record = 0;
    ON_Xform xform = ON_Xform::IdentityTransformation;
    int transforms = 0;
    // The host's transforms themselves, oldest first (for a change given
    // back whole, its product): what the manager folds its
    // `externalTransforms` from again when an Undo takes a part off or a
    // Redo puts it back.
    std::vector<ON_Xform> steps;
  };
  std::vector<Part> parts;
};

// The change's product and count again from its parts, oldest first.
void RecomposeFromParts(UserChange& change);

class StandingRecord {
 public:
  // ---- P ----
  // Read by everyone; written only through the operations below, each named
  // for the one who writes: the pass, K, the reset, Undo, the export.
  const AppliedPoseMap& Applied() const { return m_applied; }
  // The object's P; null when the animation has not posed it since rest.
  const AppliedPose* AppliedTo(const ON_UUID& id) const;
  // The pass id of the object's P; 0 when it has none.
  std::uint64_t AppliedPassOf(const ON_UUID& id) const {
    const AppliedPose* p = AppliedTo(id);
    return p ? p->passId : 0;
  }
  // The pass of the pose a change made now follows: P's, else the shape's
  // (`NoteShapePose`), else 0. A change holds while it is still that pass.
  std::uint64_t PosePass(const ON_UUID& id) const;

  // The pass's pose: the evaluation pass and its drives (the controller road,
  // the group-member and position drives, the orbit chains) write the pose
  // they gave the object. `found` is what the pass already found for it.
  void PassPose(const ON_UUID& id, const AppliedPose& pose);
  void PassPose(const ON_UUID& id, const AppliedPose& pose, const AppliedPoseMap::Found& found);
  // The object no longer stands at a pose the record holds: a shape took
  // over (`NoteShapePose`), the orbit copy the pass posed went, a bake took
  // the object's rest where it stands, an Undo put it at a rest, or the
  // export stood it as it found it, posed by nothing. True when it had a pose.
  bool DropPose(const ON_UUID& id);
  // A bake took the object's rest where it stands: its pose, if it has one,
  // becomes the rest's own (no transform, driven by itself). True when it had one.
  bool PoseAtRestTaken(const ON_UUID& id);
  // The reset to rest inverted every pose it could: none is left but those
  // `keep` picks (a deleted object's, which no reset moves: the Undo of its
  // deletion brings it back where it went, at that pose).
  template <class Pick>
  void DropPoses(Pick keep) {
    std::vector<ON_UUID> dropped;
    for (const auto& [id, pose] : m_applied)
      if (!keep(id, pose)) dropped.push_back(id);
    for (const ON_UUID& id : dropped) m_applied.erase(id);
  }
  // The mechanism solver moved an object the record poses (the pass's solve
  // of a time bringing a keyed body back onto its pins, an Undo's solve from
  // the arrangement at rest): `move` is the world move it made, inside an
  // internal-transform scope, so no U notes it. P takes it, conjugated by U
  // when the object holds one (U × P' = move × U × P), so the object still
  // stands at U × P from its rest: the next pass moves it from there, the
  // reset and a bake run again take it back to its rest, and an Undo inverts
  // the pose where it stands. False when the record poses no such object
  // (nothing to keep: the object stands where the solve left it).
  bool MechanismMoved(const ON_UUID& id, const ON_Xform& move);

  // Undo's set-aside: the poses `aside` picks leave the record (its steps
  // must neither take nor keep them), in id order.
  template <class Pick>
  UuidMap<AppliedPose> SetPosesAside(Pick aside) {
    UuidMap<AppliedPose> taken;
    for (const auto& [id, pose] : m_applied)
      if (aside(id, pose)) taken.emplace(id, pose);
    for (const auto& entry : taken) m_applied.erase(entry.first);
    return taken;
  }
  // Undo's put-back of a pose it set aside or found given back by its side
  // of the step, and the reset's of a deleted object's pose through its
  // forgetting of the passes: only where no pass wrote one meanwhile. True
  // when put back.
  bool PutPoseBack(const ON_UUID& id, const AppliedPose& pose);
  // Undo's put-back of the pose the side of a step it gives back held for an
  // object its replayed steps wrote, or one it puts back where that side held
  // it with its unkeyed change, over the one the pass at the seek gave it
  // (only where it has one). True when put back.
  bool PutSidePoseBack(const ON_UUID& id, const AppliedPose& pose);
  // Undo's put-back of the objects its replayed steps brought back: each
  // stands as its side holds it, with the pose that side kept for it, else
  // none (a record left from when it went is no witness of that version).
  void PosesOfObjectsBroughtBack(const std::vector<ON_UUID>& broughtBack, const UuidMap<AppliedPose>& side);
  // The export's give-back of a pose it found: the object was put back at
  // it (a pose it took to read the objects at rest, or the one the click
  // found when the export ends).
  void GiveBackPose(const ON_UUID& id, const AppliedPose& pose);
  // The group's motion went from `from` to `to` (K handed it on): the poses
  // of the members it carried name `to` as their driver.
  void HandDriverOver(const ON_UUID& from, const ON_UUID& to);
  // K keyed the object where it stands and the poses the object drives
  // (its group's members) with it: `keyed` rewrites each.
  template <class Rewrite>
  void KeyPoseAndDriven(const ON_UUID& id, Rewrite keyed) {
    m_atRest.erase(id);
    AppliedPose& own = m_applied[id];
    own.driverId = id;
    own.objectId = id;
    // The key holds the pose where the object stands: a mechanism's move is in it.
    keyed(own);
    own.mechanismMove = ON_Xform::IdentityTransformation;
    for (auto& [objectId, pose] : m_applied)
      if (!ON_UuidBytesEqual(objectId, id) && ON_UuidBytesEqual(pose.driverId, id)) {
        keyed(pose);
        pose.mechanismMove = ON_Xform::IdentityTransformation;
      }
  }
  // K keyed the object through its proxy: the proxy stands at the pose.
  void KeyPoseShownBy(const ON_UUID& id, const ON_UUID& shownId);

  // The pass's note that it posed the object by its shape: a deformation from
  // its track's rest (a GD2 bend of the object or of the proxy standing in
  // for it), which is no transform from rest and so writes no `AppliedPose`.
  // A change the user makes after it is a change over the animation's pose
  // all the same: the reset to rest takes it back with the shape, an export
  // gives it back and a Save stores it. The note holds until the object is
  // shaped again or a pass after the next one begins.
  void NoteShapePose(const ON_UUID& id);
  // True while the object stands at a shape the pass noted.
  bool PosedByShape(const ON_UUID& id) const { return ShapePass(id) != 0; }
  // True when pass `pass` shaped the object (a pose it held before is gone).
  bool ShapedInPass(const ON_UUID& id, std::uint64_t pass) const { return pass != 0 && ShapePass(id) == pass; }

  // ---- rest ----
  // The reset to rest put the object at its rest (its pose and the change
  // over it taken back): the record knows where it stands, posed by nothing,
  // until the animation poses, shapes or places it again, the mechanism
  // solver moves it, or the record is forgotten. The next pass then starts
  // it from its rest and reads no pose from its geometry: a rest a key or a
  // move took where the hand had turned the object carries its base point
  // turned, which is no pose.
  void PutAtRest(const ON_UUID& id);
  // True while the object stands where the reset put it (with the user's
  // change since over it, when one holds: `UserChangeOf`).
  bool KnownAtRest(const ON_UUID& id) const { return !m_atRest.empty() && m_atRest.count(id) != 0; }
  // Every object the record knows at rest, in id order.
  std::vector<ON_UUID> ObjectsKnownAtRest() const { return {m_atRest.begin(), m_atRest.end()}; }

  // ---- placements ----
  // Where the constraint pass last placed a follower: the pose of its
  // base-point frame its records give it (`frame`, world) and the pass it
  // came in. A follower has no transform from rest (its rest is the
  // engine's), so no `AppliedPose`; the placement is its P for U all the
  // same: a change the user makes after it is a change over the animation's
  // pose, which an edit of another object gives back, a Save stores and the
  // next placement drops.
  struct Placement {
    ON_Xform frame = ON_Xform::IdentityTransformation;
    std::uint64_t pass = 0;
    // Written anew with every placement: tells a placement made since
    // (within one pass too: an idle pass begins none) from the one a
    // change followed.
    std::uint64_t serial = 0;
  };
  // The constraint pass placed the follower at `frame`: it stands there, and a
  // change it held over an earlier placement is answered (dropped).
  void NotePlacement(const ON_UUID& id, const ON_Xform& frame);
  // The constraint pass found the follower led by the user's change: the
  // rebind that followed the change took into the bind what the kind keeps
  // (an Attach the whole pose, a Follow with rotation its offset), so the
  // records place it at `frame` now, and it stands at `remaining` × that
  // placement. The change becomes `remaining`, a change over this placement
  // (the parts by undo record kept as one part of the newest record, which
  // an Undo of that record takes off); none when `remaining` is no change.
  void PlacementLeavesChange(const ON_UUID& id, const ON_Xform& frame, const ON_Xform& remaining);
  // The follower's last placement; null when the constraint pass never
  // placed it (or the record forgot it).
  const Placement* PlacementOf(const ON_UUID& id) const;
  // Every follower's last placement, by id.
  const UuidMap<Placement>& Placements() const { return m_placed; }
  // A reading that placed the followers for its own passes and then stands
  // them as it found them (the export, a bake's sampling) gives each back
  // the placement it stood at, or none where it had none, before the
  // changes over those placements come back (`GiveBackUserChange`).
  void GiveBackPlacement(const ON_UUID& id, const Placement& placement);
  void ForgetPlacement(const ON_UUID& id);

  // ---- U ----
  // The transform watcher's note of one host transform of the object (the
  // user's: the watcher skips the plug-in's own and copies); `pivot` is the
  // object's base point, else its box centre, before this transform;
  // `undoRecord` the document's undo record it is made in (0 for none);
  // `animated`: the animation poses the object now (`UserChange::overAnimation`). A
  // transform after which the change is no longer one the object can be
  // taken back by (`IsReversibleTransform`: a collapsing scale, a vanishing
  // or huge axis, a move past every coordinate) ends the object's U instead.
  void NoteUserTransform(const ON_UUID& id, const ON_Xform& xform, const ON_3dPoint& pivot, double time,
                         unsigned undoRecord = 0, bool animated = false);
  // The object's U since its current P; null when the user changed nothing
  // since. Inline, so the pass, which asks for every object it poses, pays
  // only an empty test while no object holds a change.
  const UserChange* UserChangeOf(const ON_UUID& id) const { return m_user.empty() ? nullptr : HeldChangeOf(id); }
  // True when some object may hold a U: a pass tests this before it looks
  // any object up.
  bool AnyUserChange() const { return !m_user.empty(); }
  // Where the object stands from its rest as far as the record knows: U × P
  // (identity for what is missing). False when the record knows neither.
  bool StandsFromRest(const ON_UUID& id, ON_Xform& fromRest) const;
  // A reader that answers the change (drops it, or keys it) takes it: it is
  // gone, and the object stands at its P again as far as the record goes.
  bool TakeUserChange(const ON_UUID& id, UserChange* taken = nullptr);

  // An Undo of the document's record `undoRecord` puts the objects it changed
  // back without a transform the watcher sees: the part of each U made in
  // that record goes (a U left with no part goes whole), kept for the Redo.
  // The part of a change a pass has answered since goes too, with nothing
  // kept: a pose given back later must not make it hold again.
  // Answers the objects whose U it changed.
  std::vector<ON_UUID> UndoUserChanges(unsigned undoRecord);
  // Its Redo puts the parts back, on objects that stand at the pose their
  // change followed: the same P, or one a pass wrote since at the same
  // transform (the Redo first seeks to the time its record was made at, and
  // the passes of the steps undone and redone between rewrote the record);
  // answers the objects whose U it changed. Called once the Redo's seek is done.
  std::vector<ON_UUID> RedoUserChanges(unsigned undoRecord);
  // Every U that holds over a P, by object id: the changes the reset to rest
  // takes back with the poses they follow, which the plug-in gives back after
  // it posed the objects for its own reading (an export), and which a Save
  // stores; a change noted with no P under it while the animation posed the
  // object (a document just opened, `UserChange::overAnimation`) is one of
  // them. Any other change noted while the object had no P is not: the reset
  // leaves it on the object, and it holds no further than the next pass.
  UuidMap<UserChange> ChangesOverPoses() const;
  // Every U that holds, over a P or not: what the export, which poses the
  // objects for its own reading and then stands them as it found them, gives
  // back to the record.
  UuidMap<UserChange> HeldChanges() const;
  // Gives the object the change back as its U since its current P or shape
  // (or since rest when it has neither): the object was moved by it again, outside the
  // watcher, so the record says what the user did, not what was replayed.
  // Its parts by undo record come back with it (a stored change comes back
  // as one part made in no record: no Undo takes it off). `passesSince`: how
  // many passes had begun since the change came where it is given back from
  // (an undo record's side): a change with no P under it holds into the next
  // pass and no further, so one that had lived through a pass there holds
  // until the next pass here begins, as it would have there.
  void GiveBackUserChange(const ON_UUID& id, const UserChange& change, std::uint64_t passesSince = 0);

  // ---- frame edits ----
  // The XYZ tools' note that they wrote the object's base point or axes as
  // such (not carried by a transform of the object, which U notes): the
  // stored copies of the frame may then disagree by the tool's edit, not by
  // a hand change that carried one copy only.
  void NoteFrameEdit(const ON_UUID& id);
  // True when the XYZ tools edited the object's frame since the last pass
  // before the current one began (between the passes that pose it).
  bool FrameEditedSinceLastPass(const ON_UUID& id) const;

  // ---- the pass's clock ----
  // Told by the pass state when a pass begins; frame edits older than the
  // pass before it are forgotten.
  void PassBegins(std::uint64_t pass);

  // Drops P and U of every object and what it knew at rest (the reset to
  // rest, which then says which objects it put there, an Open, an Undo);
  // the parts kept for a Redo stay until a new change ends the redo history.
  void Clear();

 private:
  bool Holds(const ON_UUID& id, const UserChange& change) const;
  // The pass that shaped the object while its note holds, else 0.
  std::uint64_t ShapePass(const ON_UUID& id) const;
  const UserChange* HeldChangeOf(const ON_UUID& id) const;

  // One undone part of an object's change, kept for the Redo.
  struct UndonePart {
    ON_UUID id = ON_nil_uuid;
    UserChange change;  // the change as it stood, `parts` holding the undone part alone
    // The P the change followed, when it followed one.
    bool posed = false;
    ON_Xform pose = ON_Xform::IdentityTransformation;
    // The change followed a follower's placement.
    bool placed = false;
  };
  // True when the object stands at the pose the kept part's change followed.
  bool StandsAtPoseOf(const UndonePart& kept) const;

  // Notes by object of the pass that wrote them, each held until a pass
  // after the next one begins (the frame edits, the shape poses).
  class PassNotes {
   public:
    void Note(const ON_UUID& id, std::uint64_t pass) {
      if (!ON_UuidIsNil(id)) m_notes[id] = pass;
    }
    // The pass of the object's note while it holds at `now`, else 0.
    std::uint64_t HeldAt(const ON_UUID& id, std::uint64_t now) const;
    // Forgets the notes that no longer hold at `now`.
    void Sweep(std::uint64_t now);
    void Clear() { m_notes.clear(); }

   private:
    UuidMap<std::uint64_t> m_notes;
  };

  AppliedPoseMap m_applied;
  // The objects the reset put at rest that nothing posed or moved since.
  UuidSet m_atRest;
  UuidMap<Placement> m_placed;
  std::uint64_t m_placementSerial = 0;
  UuidMap<UserChange> m_user;
  // By undo record, the parts its Undo took off; emptied by a new change,
  // which ends the host's redo.
  std::map<unsigned, std::vector<UndonePart>> m_undone;
  // The last pass begun when the XYZ tools last edited each object's frame.
  PassNotes m_frameEdits;
  // The pass that last shaped each object (`NoteShapePose`).
  PassNotes m_shaped;
  std::uint64_t m_pass = 0;
};
