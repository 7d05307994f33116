#pragma once
// Which objects an Alembic export takes, in which order, which track speaks
// for each, and which of them count as animated. The candidate list fixes the
// order of every later phase of the export.
//
// Two modes: with nothing selected the export takes every object that owns a
// track plus what those tracks and the constraint engines drag along; with a
// selection it takes the selection plus what selected controllers, groups,
// constraint networks and orbit chains bind to it. Both add through one rule
// (AddExportCandidate) that resolves proxies, skips repeats and decides the
// animated flag. All of it runs on the UI thread, once per export.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "animation/TrackKinds.h"
#include "animation/UuidMaps.h"
#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_uuid_index.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoLayerTable;
class CRhinoObject;
class ExportGroupIndex;

// Id sets and id-keyed maps of the export compare the 16 bytes of the id
// unsigned, as stored (memcmp order): the manager's UuidSet and UuidMap.
using ExportIdSet = UuidSet;
template <typename T>
using ExportIdMap = UuidMap<T>;

// One object chosen for the export.
struct ExportCandidate {
  const CRhinoObject* object = nullptr;  // after proxy resolution; not owned
  AnimationTrack* track = nullptr;       // the primary export track, or null; not owned
  int kind = TrackType::Keyframe;        // TrackType of track; Keyframe when none
  bool animated = false;                 // sampled as moving or deforming
  bool historyDriven = false;            // HistoryTransform, or a history-driven track
  bool isGD1ChainCopy = false;           // an orbit-chain copy made by GD1
  ON_UUID gd1TrackId = ON_nil_uuid;      // the GD1 track that made the copy
  ON_UUID gd1SourceId = ON_nil_uuid;     // the chain object the copy repeats
  int gd1Index = 0;                      // position in the chain, 1 and up
  ON_3dPoint gd1ReferencePivot = ON_3dPoint::UnsetPoint;
  // The path deformation that bends the proxy standing in for the object
  // under the keys of `track`, as the pass plays it (`PathDeformationUnderKeys`):
  // its snapshot is the record's mesh and its bend the samples' shape, which
  // the keys then place. Null otherwise; not owned.
  AnimationTrack* bendUnderKeys = nullptr;
};

// A morph control that its own track moves rigidly: the sampling moves its
// captives with the control's transform instead of baking deformations.
struct RigidMorphController {
  ON_UUID controllerId = ON_nil_uuid;
  AnimationTrack* track = nullptr;
  int kind = TrackType::Keyframe;
  ON_3dPoint pivot = ON_3dPoint::Origin;
  ON_wString pivotSource = L"XYZ";
};

// What the collection and the classification leave for the later phases.
// Lives for one export; entries are only appended, `animated` only raised.
struct ExportCollection {
  std::vector<ExportCandidate> candidates;  // export order
  ON_UuidIndex<size_t> position;            // id -> index in candidates
  bool hasSelection = false;                // the selection export ran
  ExportIdSet selectedMorphControls;        // morph controls among the selection
  // Classification results (ClassifyExportCandidates).
  bool historyFlag = false;                     // a selected, not animated candidate has construction history
  bool deformationFlag = false;                 // deformations driven by controllers must be baked
  std::vector<ON_UUID> deformationControllers;  // non-rigid morph controls to bake, id order
  ExportIdMap<ON_UUID> captiveToRigidController;
  ExportIdMap<RigidMorphController> rigidControllers;  // filled lazily by IsRigidMorphController
};

// The reading of one object's GD1 chain-copy strings.
struct GD1ChainCopyInfo {
  ON_UUID trackId = ON_nil_uuid;
  ON_UUID sourceId = ON_nil_uuid;
  int index = 0;
  ON_3dPoint referencePivot = ON_3dPoint::UnsetPoint;
};

// The collection's view of the scene. The export passes the live manager and
// document; the constraint queries are the engines' own.
struct ExportCollectionContext {
  AnimationManager* manager = nullptr;
  CRhinoDoc* doc = nullptr;
  bool debug = false;  // the export debug switch, read at the start
  // What the user had selected at the click, a proxy as its source
  // (`SelectionKeptScope`); the return to rest may have unselected it since.
  ExportIdSet pickedAtClick;
};

// Collects the candidates: the selection export when whole objects are
// selected, else the track export, then the expansions in both modes.
// Returns false (and prints "[ABC Export] Nothing to export.") when the list
// stays empty.
bool CollectExportCandidates(const ExportCollectionContext& context, ExportCollection& out);

// The history and deformation flags, the deformation controllers to bake and
// the captive-to-rigid-controller map, after the collection.
void ClassifyExportCandidates(const ExportCollectionContext& context, ExportCollection& collection);

// Adds one object (or the proxy source it stands for).
void AddExportCandidate(const ExportCollectionContext& context, ExportCollection& collection,
                        const CRhinoObject* object, bool forced);

// The primary export track of an id and its kind (null and Keyframe when none).
AnimationTrack* FindExportTrack(const AnimationManager& manager, const ON_UUID& objectId, int& kind);

// ResolveProxySourceId (the object's id, or the non-nil id its
// "Tamsorin.ProxySourceId" names, unchecked) is the manager's, in
// animation/IdleQueues.h.

// True when all three GD1 strings are there and valid; the pivot is read then.
bool ReadGD1ChainCopyInfo(const CRhinoObject& object, GD1ChainCopyInfo& info);

// A member of the group (taken by its proxy source) has an enabled track of
// its primary kind that drives the top group.
bool GroupHasDrivingTrack(const ExportCollectionContext& context, int groupIndex);
// The same over group members already gathered.
bool GroupHasDrivingTrack(const ExportCollectionContext& context, ExportGroupIndex& groups, int groupIndex);

// Fixed, pin and slider ids of enabled JX records (distinct, id order).
std::vector<ON_UUID> CollectJXConstrainedIds(const CRhinoDoc& doc);
// Object, second-body and marker ids of enabled JX records (distinct, id order).
std::vector<ON_UUID> CollectJXNetworkIds(const CRhinoDoc& doc);

// Memoising: fills collection.rigidControllers.
bool IsRigidMorphController(const ExportCollectionContext& context, ExportCollection& collection,
                            const ON_UUID& controllerId);

// "Top::Child::Layer" of a layer; empty when the index names none. An
// unnamed layer reads "Layer".
ON_wString BuildLayerPath(const CRhinoLayerTable& layers, int layerIndex);

// The path-parameter shift of chain copy `chainIndex` along its GD1 track's
// path, in [0, 1).
double GD1ChainPhase(CRhinoDoc& doc, const AnimationTrack& gd1Track, int chainIndex);
