#pragma once
// The user's unkeyed changes (U of "Where an object stands") given back after
// the plug-in posed the objects for a reading of its own: a command that
// resets the scene to rest (which takes every U over a P back), reads and
// seeks the saved time again leaves what the user did by hand and no key took
// standing as it stood before (the export does; see its README).
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"

class AnimationManager;
class CRhinoDoc;

// Moves each object by its change again, as the plug-in's own move (no
// watcher notes it, no undo step records it), and gives the record the
// change back as the object's U since the P the passes left it at.
void GiveBackUserChanges(AnimationManager& manager, CRhinoDoc& doc, const UuidMap<UserChange>& changes);

// The changes over a P the record holds when the scope begins, given back
// when it ends. Declared before every other scope of the command, so that it
// ends after them (after the seek back and the frames written back).
class UserChangesKeptScope {
 public:
  UserChangesKeptScope(AnimationManager* manager, CRhinoDoc* document);
  ~UserChangesKeptScope();
  UserChangesKeptScope(const UserChangesKeptScope&) = delete;
  UserChangesKeptScope& operator=(const UserChangesKeptScope&) = delete;

 private:
  AnimationManager* manager;
  CRhinoDoc* document;
  UuidMap<UserChange> changes;
};
