#pragma once
// The run context of K and the small operations its per-object recording
// uses: debug switches, re-lookup of objects after steps that may replace
// them, frames made sure of, a frame copied onto a track, the own-track test
// of group members, extrusions made Breps, and the scopes K opens.
#include <memory>

#include "animation/TrackContext.h"
#include "animation/UuidMaps.h"
#include "common/XYZFrame.h"
#include "rhinoSdk.h"

class AnimationManager;
class AnimationTrack;

namespace vorlane::commands {

// One run of K: every key of the run is recorded at `time`.
struct KRecordContext {
  CRhinoDoc* document = nullptr;        // borrowed
  AnimationManager* manager = nullptr;  // borrowed
  double time = 0.0;                    // seconds: the manager's current time when the run started
  double timeTolerance = 1e-5;          // TimeTolerance(false)
  double positionTolerance = 1e-4;      // PositionTolerance(absolute tolerance, true)
  double controlPointTolerance = 1e-4;
  int* attempts = nullptr;            // may be null; +1 per RecordObjectKeys call
  int* explosionConflicts = nullptr;  // may be null; +1 per object refused for its exploded-view track
  // The ids the run keys (may be null): a member keyed apart from its group
  // never hands the group's motion to one of them.
  const UuidSet* keyedIds = nullptr;
};

// Fields document to control-point tolerance; the counters stay null.
KRecordContext MakeKRecordContext(CRhinoDoc* document, AnimationManager* manager);
// What K evaluates tracks with: the run's document and its manager's frame rate and pass.
TrackContext TrackEvaluationContext(const KRecordContext& ctx);

// The manager's verbose flag (the command manager's when none is given).
bool IsKVerbose(const AnimationManager* manager);
// IsKVerbose or the channel TMN_K_GROUP_DEBUG / TMN_K_BASEPOINT_DEBUG (read once per process).
bool IsKGroupDebug(const AnimationManager* manager);
bool IsKBasePointDebug(const AnimationManager* manager);

// The object under the id now; prints "  [K] Object %s is unavailable after %s." when it is missing.
// A deleted object that is still present is returned.
const CRhinoObject* LookupObjectAfterStep(KRecordContext& ctx, const ON_UUID& id, const wchar_t* idText,
                                          const wchar_t* label);

// The object's stored frame with a valid point, else one EnsureBasePoint makes.
bool GetOrEnsureFrame(CRhinoDoc* document, const ON_UUID& id, XYZFrame& out);

// Pivot, frame plane (with axes), scale (with extents) and current frame of
// the track from the frame; false when the frame has no point.
bool ApplyFrameToTrack(const XYZFrame& frame, AnimationTrack& track);

// The object has an enabled, not history-driven, non-empty track of kind 1, 2, 0, 5, 4, 7, 6 or 3.
bool HasOwnActiveTrack(const AnimationManager* manager, const ON_UUID& id);

// A live, valid extrusion object replaced by its valid Brep form (a
// polysurface) under the same id, its attributes written back; returns the
// object now under the id. Any other object, and a failed replacement, give
// the object as passed (replaced false).
const CRhinoObject* ReplaceExtrusionWithBrep(CRhinoDoc* document, const ON_UUID& id, const CRhinoObject* object,
                                             bool* replaced);
// The same for K, printing "[TMN] <label>: converted extrusion -> brep
// (polysurface)" after a replacement when K is verbose.
const CRhinoObject* ConvertExtrusionToBrep(CRhinoDoc* document, const ON_UUID& id, const CRhinoObject* object,
                                           const wchar_t* label);

// When the object's two stored base points (attribute strings, user data)
// disagree, writes the one lying within tol of `where` to both forms, so later
// readers that take the strings first do not read a point a transform left
// behind. True when it wrote.
bool SyncStoredFrameForms(CRhinoDoc& document, const ON_UUID& id, const ON_3dPoint& where, double tol);

// The track's snapshot of the geometry's own kind (SubD, Brep, NURBS surface,
// NURBS curve or mesh), else null: the shape the track started the object from.
const ON_Geometry* TrackSnapshotOfKind(const AnimationTrack& track, const ON_Geometry& geometry);

// Where the object stands from its rest as the record of where an object
// stands says: the pose the pass last applied with the user's exact change
// since (U x P). False, `fromRest` untouched, when the pass has not posed it
// (a document just opened, an object never posed): the caller then keeps its
// own reading of the pose.
bool PosedWithUserChange(const AnimationManager& manager, const ON_UUID& id, ON_Xform& fromRest);

// A copy of the object outside the document with `pose` undone (its
// geometry at rest under that pose), with its attributes; null when the pose
// does not invert or the geometry does not take it.
std::unique_ptr<CRhinoObject> CopyWithPoseUndone(const CRhinoObject& object, const ON_Xform& pose);

// Runs the construction-history update of the document.
void RefreshHistory(CRhinoDoc* document);

// Undo recording off for a scope, whatever record is active; restored at its end.
class ScopedUndoRecordingOff {
 public:
  explicit ScopedUndoRecordingOff(CRhinoDoc* document);
  ~ScopedUndoRecordingOff();
  ScopedUndoRecordingOff(const ScopedUndoRecordingOff&) = delete;
  ScopedUndoRecordingOff& operator=(const ScopedUndoRecordingOff&) = delete;

 private:
  CRhinoDoc* m_document;
  bool m_wasEnabled = false;
};

// "(%.6f, %.6f, %.6f)" of a valid point, else "(missing)".
ON_wString FormatPointOrMissing(bool has, const ON_3dPoint& point);

}  // namespace vorlane::commands
