#pragma once
// One undo step for tracks a command added to objects it made (a bake's
// copies): Undo takes each track out whole, with its clips, and keeps it;
// Redo puts it back. No copy of the animation is taken, so a bake that
// stores hundreds of megabytes of vertex offsets costs its undo step
// nothing more, where a before-and-after snapshot would hold them twice.
#include <memory>
#include <vector>

#include "animation/TimelineClips.h"
#include "on_uuid.h"
#include "rh_doc.h"

class AnimationTrack;

struct AddedTrack {
  ON_UUID objectId = ON_nil_uuid;
  int kind = 0;
};

class CAddedTracksUndoEvent : public CRhinoUndoEventHandler {
 public:
  CAddedTracksUndoEvent(const wchar_t* label, std::vector<AddedTrack> tracks);
  ~CAddedTracksUndoEvent() override;
  void Undo(const CRhinoCommand* cmd, CRhinoDoc& doc, bool bUndo, unsigned int undo_event_sn) override;

 private:
  struct Held {
    ON_UUID objectId;
    std::unique_ptr<AnimationTrack> track;
    std::vector<AnimationClip> clips;
  };
  std::vector<AddedTrack> m_tracks;
  std::vector<Held> m_held;  // filled while undone
};

// Adds the step to the document's open undo record (to a record of its own
// when none is open); false, recording nothing, when undo is off.
bool RecordAddedTracksUndo(CRhinoDoc& doc, const wchar_t* label, std::vector<AddedTrack> tracks);
