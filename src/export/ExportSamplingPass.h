#pragma once
// The sampling pass: walks the document sample times and appends, to every
// bake record at every time at which it can change, one sample holding its
// world motion about its pivot (and, where its shape changes, a mesh).
//
// Three ways to get there, chosen once before the loop:
//  - fast exploded-view: only BZ1Position tracks and group drivers move
//    things; translations are computed from their keys, nothing is sought and
//    no mesh is touched;
//  - without seek: every record reads its own track; the document is sought
//    only for the viewport preview;
//  - seek: the manager's evaluation pass (tracks, group drive, constraints,
//    mechanisms, history) runs at every sample and the applied poses are read.
// A document with any mechanism record always seeks.
#include <unordered_map>
#include <vector>

#include "animation/UuidMaps.h"
#include "on_plane.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_xform.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;
class ExportPhaseHooks;
struct AbcExportBake;
struct BZ1GroupDriver;
struct RecordWorkState;
struct RigidMorphController;
struct XYZFrame;

enum class SamplingMode {
  FastBZ1,    // translations of exploded-view tracks and group drivers only
  NoSeek,     // tracks read directly
  Seek,       // the evaluation pass at every sample
};

struct SamplingPassInput {
  AnimationManager* manager = nullptr;  // null: no seek, no poses, tracks still evaluated
  CRhinoDoc* document = nullptr;        // null: every object counts as absent
  const std::vector<double>* documentTimes = nullptr;
  const std::vector<double>* archiveTimes = nullptr;  // same count as documentTimes
  // Top group index -> the exploded-view member driving it.
  const std::unordered_map<int, BZ1GroupDriver>* groupDrivers = nullptr;
  // Morph control id -> the rigid controller that moves its captives.
  const UuidMap<RigidMorphController>* rigidControllers = nullptr;
  // Captive object id -> its rigid controller's id.
  const UuidMap<ON_UUID>* captiveControllers = nullptr;
  bool historyFlag = false;      // some candidate is driven by construction history
  bool deformationFlag = false;  // some candidate deforms
  bool hasSelection = false;     // the selection export
  // The command's switches, read once when it starts.
  bool debug = false;        // TMN_ABC_EXPORT_DEBUG
  bool groupDebug = false;   // TMN_ABC_GROUP_DEBUG
  bool viewPreview = true;   // TMN_ABC_EXPORT_VIEW_PREVIEW
  bool gd1FlipDebug = false;  // TMN_ABC_GD1_FLIP_DEBUG
  ExportPhaseHooks* hooks = nullptr;  // progress, pumping, playhead; null: none
};

// The mode the loop runs in (decided once; prints its debug lines).
SamplingMode ChooseSamplingMode(const SamplingPassInput& input, const AbcExportBake& bake,
                                const std::vector<RecordWorkState>& work);

// Runs the loop and then the post-pass of the history-record objects. False,
// with the message in refusal, only when the meshes the samples store would
// exceed kMaxStoredSampleVertices; the bake is then incomplete and must not
// be written.
bool RunSamplingPass(SamplingPassInput& input, AbcExportBake& bake, std::vector<RecordWorkState>& work, ON_wString& refusal);

// ---- exploded-view translations ----

// The translation of an exploded-view track at a time: its Position keys'
// offset in the track's frame carried to world axes (the track's own
// transform when the keys give none). The offset is handed out when asked.
bool EvaluateBZ1Translation(const AnimationTrack& track, double time, const ON_3dPoint& pivot, ON_Xform& transform,
                            ON_3dVector* localOffset);
// The Position keys' offset in the track's frame at a time (speed-curve
// remapped; held at the ends, or extended along the end segment while the
// speed curve's span covers the time).
bool EvaluateBZ1LocalOffset(const AnimationTrack& track, double time, ON_3dVector& offset);
// The track has a speed curve of two keys or more whose span holds the time (within 1e-6 s).
bool IsWithinSpeedCurveSpan(const AnimationTrack& track, double time);
// offset.x X + offset.y Y + offset.z Z of the plane's axes.
ON_3dVector FrameLocalToWorld(const ON_3dVector& offset, const ON_Plane& plane);

// ---- frame relations ----

// The frame's plane with its origin at the frame's point (world axes when it
// has none), orthonormalized.
ON_Plane PlaneFromXYZFrame(const XYZFrame& frame);
// Unit, mutually perpendicular axes in place (world axes where degenerate).
void OrthonormalizePlane(ON_Plane& plane);
// The object's stored base frame, or its bounding-box centre with world axes.
bool CurrentFrameOrBoxCenter(const CRhinoObject* object, XYZFrame& frame);
// c / r (c when |r| <= 2^-32) when finite and above 0; 1 otherwise.
double ExtentRatio(double current, double reference);
// v -> (v.Xr) Sx Xc + (v.Yr) Sy Yc + (v.Zr) Sz Zc, no translation.
ON_Xform RelativeFrameMap(const ON_Plane& reference, const ON_Plane& current, const ON_3dVector& scale);

// The motion from a reference frame to a current one.
struct FrameRelation {
  ON_Xform transform = ON_Xform::IdentityTransformation;  // W
  bool hasTransform = false;
  ON_3dVector translation = ON_3dVector::ZeroVector;
  ON_Quaternion rotation = ON_Quaternion::Identity;
  ON_3dVector scale = ON_3dVector(1.0, 1.0, 1.0);
  bool hasTranslation = false;
  bool hasRotation = false;
  bool hasScale = false;
};
// The relation from reference (pivot as its point when it has none) to
// current; with resetScale a frame that neither moved nor turned keeps unit
// scale whatever its extents did.
FrameRelation RelateFrames(const XYZFrame& reference, const XYZFrame& current, const ON_3dPoint& pivot, bool resetScale);

// The linear part of a transform: translation column zero, last row 0, 0, 0, 1.
ON_Xform LinearPartOf(const ON_Xform& transform);
