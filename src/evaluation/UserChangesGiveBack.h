#pragma once
// The user's unkeyed changes (U of "Where an object stands") given back after
// the plug-in posed the objects for a reading of its own: a command that
// resets the scene to rest (which takes every U over a P back), reads and
// seeks the saved time again leaves what the user did by hand and no key took
// standing as it stood before. The export, the bakes and their validation,
// the morph rebind, the history sampling and the timeline's deletion of
// tracks keep them so (see the folders' READMEs).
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
};

// Gives each kept change back, as the plug-in's own move (no watcher notes
// it, no undo step records it). An object the passes posed again stands at
// its new P: it is moved by its change again and the record is given the
// change as its U since that P. An object no pass poses any more (the
// command took its animation away) stands at rest: it is put where the user
// saw it (its change over the pose it had), as a lone unanimated object
// stays where the user put it, and the record, which holds only animated
// objects' standing, is given nothing.
void GiveBackUserChanges(AnimationManager& manager, CRhinoDoc& doc, const UuidMap<KeptUserChange>& kept);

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
};
