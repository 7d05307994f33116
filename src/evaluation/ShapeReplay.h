#pragma once
// The shape stage of the evaluation pass: curve snapshots, deformation at a
// time (vertex offsets, control-point deltas, geometry snapshots, channel
// values, grip locations) and the control-point delta replay that turns a
// track's rest snapshot plus its deltas into document geometry.
//
// Control points are edited in the homogeneous form in which the deltas were
// recorded: a delta is added to (x, y, z) as stored and a weight delta to w.
#include <functional>
#include <memory>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/UuidMaps.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;
class ON_Brep;
class ON_Geometry;
class ON_MorphControl;
class ON_NurbsSurface;
class ON_SubD;
struct XYZFrame;

// Significant: |delta|^2 > 1e-18, or a weight delta above 1e-9.
bool IsSignificantDelta(const DeformationComponent& component);

// Replaces an object's geometry with one it takes over (no copy), as the
// system's own change; false when the object is missing or the geometry invalid.
bool ReplaceObjectGeometryOwned(AnimationManager* manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                std::unique_ptr<ON_Geometry> geometry);

struct ShapeReplayResult {
  const CRhinoObject* object = nullptr;  // the object after the replay; null only when it is gone
  bool replaced = false;                 // a stage replaced the geometry
  bool handled = false;                  // the object's shape is complete: skip its transform playback
};

// Rebuilds the object from the track's rest snapshots plus the deltas, in
// the fixed order curve CVs, single surface, B-rep faces, SubD vertices,
// grips (morph cage, then the object's own grips), whole snapshots, mesh
// vertex offsets; the first stage that changes the geometry ends the chain.
ShapeReplayResult ReplayControlPointDeltas(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                           AnimationTrack& track, const CRhinoObject* object,
                                           const std::vector<ON_3dVector>& vertexOffsets,
                                           const std::vector<DeformationComponent>& components,
                                           const ON_NurbsSurface* surfaceSnapshot, const ON_Brep* brepSnapshot,
                                           const ON_SubD* subdSnapshot, bool verbose, bool livePreview);

// Replaces a morph control by one carrying the given control; binds its
// Rhino captives by user string first so they stay bound.
const CRhinoObject* ReplaceMorphControlCage(CRhinoDoc& doc, const ON_UUID& objectId, const ON_MorphControl& control,
                                            bool* replaced);

// The curve of a curve-animated track at t into its curve object, the base
// point's extents refitted. Returns the object after the step.
const CRhinoObject* ApplyCurveSnapshot(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                       AnimationTrack& track, const CRhinoObject* object, double t, bool* replaced);
// Everything else that changes the object's shape at t; with nothing
// animated at t the stored rest geometry goes back. Null when the object
// was lost on the way.
const CRhinoObject* ApplyTrackDeformation(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                          AnimationTrack& track, const CRhinoObject* object, double t,
                                          bool* geometryChanged);
// A captive K keyed: its keys' rest holds its shape, so it stands at its keys'
// shape whatever its cage does (the host reshapes it whenever the cage is
// written; the shape stage and a give-back put it back).
bool CaptiveKeyedByK(const AnimationManager& manager, const ON_UUID& id);
// The pass shaped the object anew (a captive its cage deformed from the
// shape it was captured with, as the host does whenever the cage is
// written): its geometry holds neither the pose the record keeps for it
// nor the user's change over that pose, so a drive after it moves it from
// its rest, and has no change of the user's left to take off. Not a captive
// K keyed, which the shape stage puts back as it stood.
bool ShapedAnewInPass(const AnimationManager& manager, const ON_UUID& id);
// The captives of the cages among `controls` that `keep` picks, as they
// stand; each is put back as it stood when this goes, after the cages were
// written (the host reshapes every captive whenever its cage is written,
// which need not be the pose of one the write was not meant for).
class CaptivesKept {
 public:
  CaptivesKept(AnimationManager& manager, CRhinoDoc& doc, const std::vector<const CRhinoObject*>& controls,
               const std::function<bool(const ON_UUID&)>& keep);
  ~CaptivesKept();
  CaptivesKept(const CaptivesKept&) = delete;
  CaptivesKept& operator=(const CaptivesKept&) = delete;

 private:
  struct Kept {
    ON_UUID id;
    unsigned int serial;
    std::unique_ptr<ON_Geometry> shape;
  };
  AnimationManager& m_manager;
  CRhinoDoc& m_doc;
  std::vector<Kept> m_kept;
};
// The K-keyed captives of the cages among `controls`, but those in `skip`,
// kept so: the host's reshape is no pose of a K-keyed captive's.
class KeyedCaptivesKept : public CaptivesKept {
 public:
  KeyedCaptivesKept(AnimationManager& manager, CRhinoDoc& doc, const std::vector<const CRhinoObject*>& controls,
                    const UuidSet& skip = {});
};
// The pass's call for one object: the curve snapshot, then the deformation.
// False when the object is gone; the pass then ends its work for it.
bool ApplyShapeStage(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                     const CRhinoObject*& object, double t);
// Captives follow the animated morph controls among the objects (after all
// tracks were applied); nothing while the live deform preview shows them or
// a manual morph evaluation runs.
void ApplyAnimatedMorphControls(AnimationManager& manager, CRhinoDoc& doc, const std::vector<ON_UUID>& objectIds);
// Morph controls whose cage the track the pass plays replays go back to that
// track's rest control (its morph-control snapshot) when their shape differs
// from it.
void RestoreMorphControlRests(AnimationManager& manager, CRhinoDoc& doc);
// Extents of a frame fitted to a geometry's box along the frame's axes.
void FitXYZFrameExtents(const ON_Geometry& geometry, XYZFrame& frame);
