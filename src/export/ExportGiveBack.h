#pragma once
// An export is a read: it poses the live document through every sample time,
// and when it ends the scene and the document stand exactly as the user left
// them. Posing back (a reset to rest and a seek of the saved time) gives the
// objects back only to the rounding of the poses it inverts, and does not
// know what the user did by hand since the last pose; so the export keeps,
// from the click, every object it changes (at its first change) and the
// standing record's poses and hand changes, and gives each back from there
// when it ends: the object as it stood, P through the record's give-back of
// the export's poses, U through the manager's give-back.
#include <memory>

class AnimationManager;
class CRhinoDoc;

// Declared before every other scope of the export but the selection's, so it
// ends after them (after the seek back and the frames written back). A null
// manager or document: nothing either way.
class ExportGiveBackScope {
 public:
  ExportGiveBackScope(AnimationManager* manager, CRhinoDoc* document);
  ~ExportGiveBackScope();
  ExportGiveBackScope(const ExportGiveBackScope&) = delete;
  ExportGiveBackScope& operator=(const ExportGiveBackScope&) = delete;

 private:
  class Keeper;
  std::unique_ptr<Keeper> keeper;
};
