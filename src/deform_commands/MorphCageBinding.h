#pragma once
// What KZQ1 and TMN_UnbindMorphTargets decide, apart from their prompts:
// which ids a pick or the recorded bindings give, how each target is
// captured by a morph control, the command's result, and the playback scope
// that keeps the scene at rest at time 0 while the bindings are taken.
#include <vector>

#include "animation/AppliedPoseMap.h"
#include "animation/UuidMaps.h"
#include "evaluation/AsFoundGiveBack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "on_uuid.h"
#include "on_xform.h"
#include "rh_command.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;
class CRhinoObjRef;
class RebindPlaybackScope;

// How KZQ1 classified its targets.
struct MorphCaptureCounts {
  int ok = 0;            // captured now
  int already = 0;       // already captured by this control
  int otherControl = 0;  // captured by another control
  int failed = 0;        // missing, deleted, a morph control, or capture refused
};

struct MorphCapturePlan {
  std::vector<ON_UUID> bindList;  // in target order: what the manager is asked to bind
  MorphCaptureCounts counts;
  std::vector<ON_UUID> captured;  // the targets the host captured now
};

// The ids of picked objects in pick order (a grip stands for its owner),
// nil ids and `skipId` left out; repeats kept.
std::vector<ON_UUID> MorphPickedTargetIds(const std::vector<CRhinoObjRef>& picked, const ON_UUID& skipId);

// The targets KZQ1 takes when nothing was picked: the captives the manager
// records for the control, else the host's own captives of the control.
std::vector<ON_UUID> RecordedMorphTargets(AnimationManager& manager, const CRhinoObject& control);

// Captures each target for the control (turning a target's grips off
// first) and builds the bind list. A target the host refuses to capture
// stays in the bind list: the plug-in's binding still deforms it. The
// capture's Undo gives each target back in the shape it stood in where the
// command found it (`scope`, the command's: the pose it stood at there, not
// the one of the rest the capture took it at; without one, as it stands).
MorphCapturePlan CaptureMorphTargets(CRhinoDoc& doc, const CRhinoObject& control, const std::vector<ON_UUID>& targets,
                                     const RebindPlaybackScope* scope = nullptr);

// The last step of the capture's record, once the command has posed the
// scene back: its Redo gives each captured target the shape it stands in
// now, as the command leaves it (the host's deformation of a captive its
// keys pose is not its shape; the Redo gives back the pose it stands at).
void KeepCapturedAsLeft(CRhinoDoc& doc, const std::vector<ON_UUID>& captured);

// success when something was captured now or bound; else failure when a
// target failed; else nothing.
CRhinoCommand::result MorphBindResult(const MorphCaptureCounts& counts, bool bound);

// Holds the transport still while bindings are taken: on entry pauses,
// puts the objects back to rest, goes to time 0 and switches the live
// deform preview off; on exit switches the preview back on, plays on and
// seeks back to the saved time (a scene found at rest is put back at rest
// there), each only when it was so on entry; then gives the user's unkeyed
// changes back over the poses of what the command bound (`Leave`), and every
// other object back exactly as it found it, with its standing: the rebind
// only read the scene of those.
class RebindPlaybackScope {
 public:
  explicit RebindPlaybackScope(AnimationManager* manager);
  ~RebindPlaybackScope();
  RebindPlaybackScope(const RebindPlaybackScope&) = delete;
  RebindPlaybackScope& operator=(const RebindPlaybackScope&) = delete;
  // The command bound the object (a target, or the control that records its
  // targets): it stands as the seek back posed it.
  void Leave(const ON_UUID& objectId) { m_asFound.Leave(objectId); }
  // From where the object stands now, in the scope, to where it stood posed
  // when the scope opened: its pose found after the inverse of its pose now
  // (the identity for an object posed by neither, or whose pose a proxy
  // shows).
  ON_Xform BackToPoseFound(const AnimationManager& manager, const ON_UUID& objectId) const;

 private:
  // First: they give back after the seek back, the changes, then the rest as found.
  AsFoundGiveBackScope m_asFound;
  UserChangesKeptScope m_userChanges;
  AnimationManager* m_manager;
  // The poses the objects stood at where the scope opened, before its reset.
  UuidMap<AppliedPose> m_posesFound;
  double m_savedTime = 0.0;
  bool m_wasPlaying = false;
  bool m_wasAtRest = false;
  bool m_livePreviewWasOn = false;
};
