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
#include <functional>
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
class ExportProgressSink;
struct ExportSession;
struct SampleTimeline;
struct AbcExportBake;
struct BZ1GroupDriver;
struct RecordWorkState;
struct RigidMorphController;
struct TrackContext;

// How the loop evaluates, decided once before it starts.
struct SamplingMode {
  // Only exploded-view tracks and group drivers move the records: samples
  // hold their translations and no mesh.
  bool fastBZ1 = false;
  // The tracks are read directly; the document is sought only for the
  // viewport preview. Off whenever the document holds a mechanism record.
  bool noSeek = false;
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
  bool debug = false;                      // TMN_ABC_EXPORT_DEBUG
  bool groupDebug = false;                 // TMN_ABC_GROUP_DEBUG
  bool viewPreview = true;                 // TMN_ABC_EXPORT_VIEW_PREVIEW
  bool gd1FlipDebug = false;               // TMN_ABC_GD1_FLIP_DEBUG
  ExportProgressSink* progress = nullptr;  // the "Sampling" line and message pumping; null: none
  // Shows a document time in the timeline panel (the pass calls it on the
  // first and the last sample and at most every 33 ms); empty: none.
  std::function<void(double)> showTime;
};

// The mode the loop runs in (decided once; prints its debug lines).
// ownMotion[j]: record j's source has a motion track of its own (then a
// group driver or a rigid morph controller does not move it).
SamplingMode ChooseSamplingMode(const SamplingPassInput& input, const AbcExportBake& bake,
                                const std::vector<RecordWorkState>& work, const std::vector<bool>& ownMotion);

// Runs the loop and then the post-pass of the history-record objects. False,
// with the message in refusal, only when the meshes the samples store would
// exceed kMaxExportSampleVertices; the bake is then incomplete and must not
// be written. After each sample the document's replaced object versions are
// released (vorlane::host::ReleaseReplacedObjects): the caller holds no
// pointer to a document object across the pass.
bool RunSamplingPass(SamplingPassInput& input, AbcExportBake& bake, std::vector<RecordWorkState>& work,
                     ON_wString& refusal);
// The same for the export command: its session's manager, document, maps,
// flags, switches and progress, the timeline's times, into session.bake.
bool RunSamplingPass(ExportSession& session, const SampleTimeline& timeline, std::vector<RecordWorkState>& work,
                     std::function<void(double)> showTime, ON_wString& refusal);

// ---- exploded-view translations ----

// The translation of an exploded-view track at a time: its Position keys'
// offset in the track's frame carried to world axes (the track's own
// transform when the keys give none). The offset is handed out when asked.
bool EvaluateBZ1Translation(const AnimationTrack& track, const TrackContext& context, double time,
                            const ON_3dPoint& pivot, ON_Xform& transform, ON_3dVector* localOffset);
// The Position keys' offset in the track's frame at a time (speed-curve
// remapped; held at the ends, or extended along the end segment while the
// speed curve's span covers the time).
bool EvaluateBZ1LocalOffset(const AnimationTrack& track, const TrackContext& context, double time, ON_3dVector& offset);
// The track has a speed curve of two keys or more whose span holds the time (within 1e-6 s).
bool IsWithinSpeedCurveSpan(const AnimationTrack& track, double time);
