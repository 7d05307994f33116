#pragma once
// The export moves the animated objects of the live document through every
// sample time. Before it starts, the scopes here put the manager, the
// document's history updates and the viewport previews into a quiet,
// predictable export mode; when the export ends, on every path, each scope
// puts back what it changed. Beside them: where every object is seen at the
// click (the call pose), the proxy-source reading used there, and the GD1
// restore diagnostics that compare path-following objects after the export
// with a snapshot taken before the sampling.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/AppliedPoseMap.h"
#include "common/XYZFrame.h"
#include "export/ExportStartPose.h"
#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"
#include "xyz/BasePointInterop.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;
class ON_Geometry;

// The objects the user had selected at the click, selected again when the
// export ends: its return to rest hides the proxies that stood in, and the
// host drops a hidden object from the selection. The collection reads what
// the user picked from here (`Picked`, a proxy as its source), not from the
// selection the return to rest left.
class SelectionKeptScope {
 public:
  explicit SelectionKeptScope(CRhinoDoc* doc);
  ~SelectionKeptScope();
  SelectionKeptScope(const SelectionKeptScope&) = delete;
  SelectionKeptScope& operator=(const SelectionKeptScope&) = delete;

  const ExportIdSet& Picked() const { return picked; }

 private:
  CRhinoDoc* doc;
  std::vector<ON_UUID> selected;
  ExportIdSet picked;
};

// Puts the manager into export mode (playback paused, verbose logging and
// redraw off, proxy sources hidden, history-proxy playback off, the bake
// scope flag on, document history updates on) and back at its end: objects
// at rest, the saved time sought again (playback resumed when it played),
// every flag as it was, the document redrawn unless redraw was suppressed.
// An exploded-view preview mode other than Document leaves the objects its
// tracks place where they stood, which the seek does not change: back at
// rest, those objects take again the poses they had when the export began.
// A scene that stood at rest ends at rest, and exactly as it stood: the
// return to rest inverts the export's own last poses, which gives the rest
// back only to the rounding of those poses (a Stop left it to the rounding
// of the poses it inverted), so each object the passes can move (a tracked
// object and the members of its top group) is kept at the click and, where
// its shape is not the kept one after the return, given it back.
// A null manager: nothing either way.
class ExportStateScope {
 public:
  explicit ExportStateScope(AnimationManager* manager);
  ~ExportStateScope();
  ExportStateScope(const ExportStateScope&) = delete;
  ExportStateScope& operator=(const ExportStateScope&) = delete;

  double SavedTime() const { return savedTime; }

 private:
  void RestorePreviewedPoses();
  void KeepRestShapes();
  void GiveBackRestShapes();

  AnimationManager* manager;
  // The poses the last passes gave the objects, as the export found them.
  UuidMap<AppliedPose> savedPoses;
  // Every track's frame binding as the export found it, by track id: the
  // reference phase binds a track to its object's base point for its own
  // reading, and nothing of that is the user's to save.
  UuidMap<AnimationTrack::FrameBinding> savedBindings;
  double savedTime = 0.0;
  // No pass had posed the objects since the last reset to rest (a Stop, a
  // Play's end): the scene stood at rest, which is not the pose of its time
  // for a path follower or a path deformation, so the export ends at rest.
  bool wasAtRest = false;
  // The geometry of each object the passes can move, as it stood at rest at
  // the click (kept only when the scene stood at rest).
  std::vector<std::pair<ON_UUID, std::unique_ptr<ON_Geometry>>> restShapes;
  bool wasPlaying = false;
  bool wasVerbose = false;
  bool savedBakeScopeFlag = false;
  bool savedProxyCacheEnabled = false;
  bool savedProxyVisibilityOverride = false;
  bool savedHistoryProxyPlayback = false;
  bool savedRedrawSuppressed = false;
  bool savedHistoryUpdate = true;
  bool changedHistoryUpdate = false;
};

// The export reads and writes base-point frames through a batch cache; a
// frame its passes write (the restore's last seek among them) reaches the
// cache only. When the cache is gone, every object that has a stored frame
// other than the one the cache holds for it takes that frame, so that a
// read after the export finds the object where it stands; an object without
// one stays without one (the frames the phases made for it were the
// export's own). Declared before the cache's scope, it runs after that
// scope ended. It writes as the plug-in's own change: the watchers take it
// for no edit of the user's (a follower's base point written back would
// otherwise ask for a rebind, with its undo step and a suspension of the
// constraints until the next idle step, which a Save in between writes).
class FrameCacheWriteBack {
 public:
  FrameCacheWriteBack(AnimationManager* manager, CRhinoDoc* document, const XYZFrameBatchCache& cache)
      : manager(manager), document(document), cache(cache) {}
  ~FrameCacheWriteBack();
  FrameCacheWriteBack(const FrameCacheWriteBack&) = delete;
  FrameCacheWriteBack& operator=(const FrameCacheWriteBack&) = delete;

 private:
  AnimationManager* manager;
  CRhinoDoc* document;
  const XYZFrameBatchCache& cache;
};

// Samples in the BZ1 preview's Document mode; the previous mode comes back at the end.
class BZ1PreviewModeScope {
 public:
  BZ1PreviewModeScope(AnimationManager* manager, bool debug);
  ~BZ1PreviewModeScope();
  BZ1PreviewModeScope(const BZ1PreviewModeScope&) = delete;
  BZ1PreviewModeScope& operator=(const BZ1PreviewModeScope&) = delete;

 private:
  AnimationManager* manager;
  int savedMode = 0;
};

// Morph captives follow their controls during the export: the bindings are
// rebuilt, the preview caches cleared and the live preview switched on
// while the export runs (off again at the end when it was off).
class LiveDeformPreviewScope {
 public:
  LiveDeformPreviewScope(AnimationManager* manager, CRhinoDoc* document);
  ~LiveDeformPreviewScope();
  LiveDeformPreviewScope(const LiveDeformPreviewScope&) = delete;
  LiveDeformPreviewScope& operator=(const LiveDeformPreviewScope&) = delete;

 private:
  AnimationManager* manager;
  bool wasEnabled = false;
};

// The bounding-box centre of every object at the click (keyed by id; a
// visible proxy's centre stands for its source while the proxy cache is
// active), with the user's unkeyed change (the standing record's U) taken off
// and the BZ1 preview's offsets put back when a preview mode other than
// Document shows them.
CallPoseMap CallPoseCapture(AnimationManager* manager, CRhinoDoc& document, double savedTime);

// The trimmed "Tamsorin.ProxySourceId" of the object as an id: true when the
// key exists and names a non-nil id (sourceId is nil otherwise).
bool ReadProxySourceId(const CRhinoObject& object, ON_UUID& sourceId);

// One path-following object before the sampling.
struct GD1PoseSnapshot {
  bool isChainCopy = false;
  int chainIndex = 0;
  ON_UUID sourceId = ON_nil_uuid;
  ON_UUID trackId = ON_nil_uuid;
  ON_wString name;
  ON_3dPoint centre = ON_3dPoint::UnsetPoint;
  bool hasCentre = false;
  XYZFrame frame;
  bool hasFrame = false;
};

// The snapshot and its time, shared by the classification (which fills it)
// and the restore check at the end of the export.
struct GD1SnapshotStore {
  ExportIdMap<GD1PoseSnapshot> entries;
  double time = 0.0;
};

// Records the path-following candidates (GD1 tracks and chain copies) when
// the store is empty, at `callTime`, and says how many it took.
void TakeGD1PreExportSnapshot(const ExportCollection& collection, double callTime, GD1SnapshotStore& store);

// Compares the snapshot objects with where they stand now, moves back one
// that drifted while its base frame agrees, and prints the mismatches (at
// most 60 detail lines) and a summary. Nothing unless enabled.
void CheckGD1Restore(CRhinoDoc* document, const GD1SnapshotStore* snapshot, bool enabled);

// "(x,y,z)" with six decimals, or "(invalid)": the export's GD1 lines (the
// evaluation pass's FormatPointForLog writes its own form).
ON_wString FormatExportPointForLog(const ON_3dPoint& point);
ON_wString FormatExportPointForLog(const ON_3dVector& vector);

// Runs CheckGD1Restore when the export ends, on every path.
class GD1RestoreGuard {
 public:
  GD1RestoreGuard(CRhinoDoc* document, const GD1SnapshotStore& store, bool enabled)
      : document(document), store(store), enabled(enabled) {}
  ~GD1RestoreGuard() { CheckGD1Restore(document, &store, enabled); }
  GD1RestoreGuard(const GD1RestoreGuard&) = delete;
  GD1RestoreGuard& operator=(const GD1RestoreGuard&) = delete;

 private:
  CRhinoDoc* document;
  const GD1SnapshotStore& store;
  bool enabled;
};
