#pragma once
// The user's unkeyed changes (U of "Where an object stands") given back after
// the plug-in posed the objects for a reading of its own: a command that
// resets the scene to rest (which takes every U over a P back), reads and
// seeks the saved time again leaves what the user did by hand and no key took
// standing as it stood before. The bakes and their validation,
// the morph rebind, the history sampling and the timeline's deletion of
// tracks keep them so (see the folders' READMEs); a command that edits the
// animation and poses the scene at the current time again keeps those of the
// objects whose pose it left as it was (`SeekKeepingOthersChanges`).
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"
#include "on_xform.h"

class AnimationManager;
class CRhinoDoc;

// One change kept over a command: the change and the pose it followed (P's
// transform from rest when the change was taken).
struct KeptUserChange {
  UserChange change;
  ON_Xform pose = ON_Xform::IdentityTransformation;
  // The mechanism solver's moves folded into `pose` (its answer to the
  // change, `AppliedPose::mechanismMove`): a pass that gives the object the
  // same pose again gives it without them.
  ON_Xform mechanismMove = ON_Xform::IdentityTransformation;
  // The object stood at a P or a shape when the change was taken: the reset
  // to rest takes the change back with it. A change made over the animation
  // with no pose under it (a YD1 move, which plays as a preview and writes
  // no pose) stays on the object through the reset.
  bool posed = false;
  // The constraint pass's placement the change followed (a follower's P for
  // U), when it followed one.
  bool placed = false;
  StandingRecord::Placement placement;
};

// The same pose of the object, as far as an edit goes: the same driver (or
// the object's own track where its group's controller drove it, or the
// other way round), and transform and
// pivot within 2^-32 (the pass that shows the edit builds a member's pose
// again from its group's, which can differ from the one it gave before in
// the last bits; the one is then no transform from the other).
bool SamePoseAfterAnEdit(const ON_UUID& objectId, const AppliedPose& a, const AppliedPose& b);

// Gives each kept change back, as the plug-in's own move (no watcher notes
// it, no undo step records it). An object the passes posed again stands at
// its new P: it is moved by its change again and the record is given the
// change as its U since that P. Where the pass gave the pose it had (the
// same pass transform), the mechanism's answer to the change that pose held
// is kept with it: the object stands where it stood, as the user left it
// and the mechanism answered, not at the change over the pass's pose alone
// (a keyed crank moved by hand stood off its pins again after a bake
// elsewhere). A follower the constraint pass placed again likewise, over its
// new placement, while one it did not place again still
// stands with its change and the record still holds it. An object no pass
// poses any more (the
// command took its animation away) stands at rest: it is put where the user
// saw it (its change over the pose it had), as a lone unanimated object
// stays where the user put it, and the record, which holds only animated
// objects' standing, is given nothing. An object that stood at no pose and
// that no pass posed since still stands with its change: it is not moved,
// and the record is given the change back.
void GiveBackUserChanges(AnimationManager& manager, CRhinoDoc& doc, const UuidMap<KeptUserChange>& kept);

// Poses the scene again after an edit of the animation, so the edit shows:
// a Seek of `time`, or one pass at the current time. The hand changes the
// record still holds are kept for every object the edit did not change: one
// whose P the pass gives as it was (transform, pivot and driver, as
// `SamePoseAfterAnEdit` tells them), that
// stands posed by its shape again, or a follower the constraint pass placed
// again where it placed it before the change, and that is not in
// `animatedAnew` (the
// objects the command animates from where they stand, whose changes follow
// the command's own rule). A change the command answered (taken into a key
// or a rest) is no longer held and is not given back. Without a document, or
// asked for inside a pass, it is a plain Seek or pass.
bool SeekKeepingOthersChanges(AnimationManager& manager, CRhinoDoc* doc, double time, const UuidSet& animatedAnew = {});
void ApplyTransformsKeepingOthersChanges(AnimationManager& manager, CRhinoDoc* doc, const UuidSet& animatedAnew = {});

// What the constraint passes had taken of the user's moves and read of the
// objects' poses (`ConstraintService::TransformsTaken`, `PosesLastRead`)
// where the changes given back were kept.
struct ConstraintReadings {
  UuidMap<ON_Xform> transformsTaken, posesRead;
};

// The changes over a P the record holds when the scope begins, given back
// when it ends. Declared before every other scope of the command (or as the
// first member of a scope whose destructor resets and seeks back), so that it
// ends after them (after the seek back and the frames written back).
class UserChangesKeptScope {
 public:
  UserChangesKeptScope(AnimationManager* manager, CRhinoDoc* document);
  // The active document's.
  explicit UserChangesKeptScope(AnimationManager* manager);
  ~UserChangesKeptScope();
  UserChangesKeptScope(const UserChangesKeptScope&) = delete;
  UserChangesKeptScope& operator=(const UserChangesKeptScope&) = delete;

 private:
  AnimationManager* manager;
  CRhinoDoc* document;
  UuidMap<KeptUserChange> kept;
  ConstraintReadings found;
};
