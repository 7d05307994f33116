#pragma once
// The evaluation pass: puts the whole animation onto the active document at
// the manager's current time, object by object, and the reset to rest that
// undoes what the passes applied. The shell installs one EvaluationEngine as
// the manager's PlaybackEvaluator when it loads.
#include "animation/AnimationManager.h"
#include "on_xform.h"

class CRhinoDoc;
class CRhinoObject;

class EvaluationEngine : public PlaybackEvaluator {
 public:
  void ApplyTransforms(AnimationManager& manager) override;
  void ResetObjectsToRest(AnimationManager& manager, bool redraw) override;
  // Curls the target by its control stack (CurlBindings.h).
  bool ApplyCurlToTarget(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId) override;
  // The history update (queued while a pass runs) and ApplyMorphControl
  // (mode 1) of each live morph control among the ids (SeekRefresh.cpp).
  void RefreshAfterSeek(AnimationManager& manager, CRhinoDoc& doc, const UuidSet& objectIds) override;
  // TransformDocumentObject inside an internal-transform scope.
  bool MoveObjectAsAPose(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                         const ON_Xform& move) override;

  // Chooses the track that animates the object now and applies it.
  void ApplyTrackToObject(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId);
  // The same with what the caller already holds: the object's tracks, its
  // pose record (null: none) and the object as the document has it now;
  // `lone`: the object's track when the caller knows it is the only one (the
  // tracks' map is then not walked: at scene size each node read is a miss).
  void ApplyTracksOfObject(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                           const AnimationManager::KindMap& tracks, const AppliedPose* pose, const CRhinoObject* object,
                           AnimationTrack* lone = nullptr);
  // Undoes every recorded pose and forgets the records.
  void RevertAppliedTransforms(AnimationManager& manager, CRhinoDoc& doc);
  // How many passes were refused because one was running (diagnostics and tests).
  unsigned int RefusedPasses() const { return m_refused; }

 private:
  bool m_resetPending = false;
  bool m_resetPendingRedraw = false;
  unsigned int m_refused = 0;
  unsigned int m_calls = 0;
};

// Replaces an object's geometry keeping its id, as a move of the system's
// own (the watchers record nothing); the one way shape changes reach the document.
bool ReplaceObjectGeometry(AnimationManager* manager, CRhinoDoc& doc, const ON_UUID& objectId,
                           const ON_Geometry& geometry);
// Writes the object's stored original geometry back, when the manager holds one.
bool RestoreTrackRestGeometry(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId);

// The evaluation engine the shell installs.
EvaluationEngine& SharedEvaluationEngine();
