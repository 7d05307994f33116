#pragma once
// A command that only reads the animation (an export, a bake's check) poses
// the live document through its sample times, and when it ends the scene and
// the document stand exactly as the user left them. Posing back (a reset to
// rest and a seek of the saved time) gives the objects back only to the
// rounding of the poses it inverts, copies the stored rest shapes again, and
// does not know what the user did by hand since the last pose; so the reading
// keeps, from its start, every object it changes (at its first change) and
// the standing record's poses and hand changes, and gives each back from
// there when it ends: the object as it stood, P through the record's
// give-back of the reading's poses, U through the manager's give-back.
#include <memory>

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

 private:
  class Keeper;
  std::unique_ptr<Keeper> keeper;
};
