#pragma once
// A command that only reads the animation (an export, a bake's check, a bake's
// sampling) poses the live document through its sample times, and when it
// ends the scene and the document stand exactly as the user left them, but
// for what the command made or changed of its own. Posing back (a reset to
// rest and a seek of the saved time) gives the objects back only to the
// rounding of the poses it inverts, copies the stored rest shapes again, and
// does not know what the user did by hand since the last pose; so the reading
// keeps, from its start, every object it changes (at its first change) and
// the standing record's poses and hand changes, and gives each back from
// there when it ends: the object as it stood, P through the record's
// give-back of the reading's poses, U through the manager's give-back.
#include <memory>

#include "on_uuid.h"

class AnimationManager;
class CRhinoDoc;

// Declared before every other scope of the reading but the selection's (or
// as the first member of a scope whose destructor resets and seeks back), so
// it ends after them (after the seek back and the frames written back). A
// null manager or document: nothing either way.
class AsFoundGiveBackScope {
 public:
  AsFoundGiveBackScope(AnimationManager* manager, CRhinoDoc* document);
  ~AsFoundGiveBackScope();
  AsFoundGiveBackScope(const AsFoundGiveBackScope&) = delete;
  AsFoundGiveBackScope& operator=(const AsFoundGiveBackScope&) = delete;

  // An object the command changes of its own (a target it binds, a source a
  // proxy now stands in for): it stays as the command left it, with the
  // standing its seek back gave it. The objects the command adds stay so
  // too, unasked.
  void Leave(const ON_UUID& objectId);

 private:
  class Keeper;
  std::unique_ptr<Keeper> keeper;
};

// An edit of the animation that resets the scene to rest, changes the
// animation and seeks back (the timeline's deletion of tracks) changes only
// the objects whose animation it changes. The others it gives back as the
// reading does, from where they stood at its start: each object whose P the
// seek back gave as it was (`SamePoseAfterAnEdit`), or, with no P, that
// stands where it stood within a pass's rounding, as it stood, its P and its
// hand change as the record held them. An object whose animation went (it
// had a P and the seek back gave none, or the edit names it) with a hand
// change stands where the user saw it, as an unanimated object stays where
// the user put it, and the record keeps nothing of it; one without stays at
// rest. An object posed otherwise follows the edit, its hand change over its
// new P (`GiveBackUserChanges`). Declared before the reset; ends after the
// seek back.
class EditGiveBackScope {
 public:
  EditGiveBackScope(AnimationManager* manager, CRhinoDoc* document);
  ~EditGiveBackScope();
  EditGiveBackScope(const EditGiveBackScope&) = delete;
  EditGiveBackScope& operator=(const EditGiveBackScope&) = delete;

  // The object's animation goes with the edit (its track is removed):
  // whatever the seek back gives, it is not given back as it stood.
  void AnimationGoes(const ON_UUID& objectId);

 private:
  class Keeper;
  std::unique_ptr<Keeper> keeper;
};
