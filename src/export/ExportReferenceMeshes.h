#pragma once
// The export's reference meshes: one bake record per export candidate (one per
// piece for a block instance animated as a whole) with its node name, layer
// path, pivot, base frame and the mesh every later sample is compared with,
// stored relative to the pivot; and the comparisons of a sampled mesh with it.
#include <cstdint>
#include <string>
#include <vector>

#include "animation/UuidMaps.h"
#include "common/XYZFrame.h"
#include "on_mesh.h"
#include "on_plane.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;
struct AbcAnimatedObject;
struct AbcExportBake;
struct AbcSampleMesh;
struct ExportCandidate;
class ExportProgressSink;
struct ExportSession;

// The command's working state beside bake record i (entry i of the list
// belongs to objects[i]): where the record came from and what the sampling
// pass carries from one sample to the next.
struct RecordWorkState {
  ON_UUID sourceId = ON_nil_uuid;   // the Rhino object; a block piece's instance
  AnimationTrack* track = nullptr;  // the candidate's track; not owned, may be null
  // The candidate's path deformation bent under the keys of `track`; not owned, may be null.
  AnimationTrack* bendUnderKeys = nullptr;
  ON_3dPoint pivot = ON_3dPoint::Origin;
  bool pivotFromBZ1Baseline = false;
  bool isGD1ChainCopy = false;
  ON_UUID gd1TrackId = ON_nil_uuid;
  int gd1Index = 0;
  XYZFrame xyzFrame;  // the reference frame (the default frame when none was read)
  bool meshFromTrackSnapshot = false;
  bool animated = false;
  bool historyDriven = false;
  bool historyRecordOnly = false;
  int topGroup = -1;
  bool isBlockPiece = false;
  // Owned by the sampling pass.
  ON_Quaternion previousRotation = ON_Quaternion::Identity;
  bool hasPreviousRotation = false;
  bool frameCaptured = false;
  bool meshDeformed = false;
  ON_Quaternion previousPathRotation = ON_Quaternion::Identity;
  bool hasPreviousPathRotation = false;
};

// ---- mesh comparisons ----

// Equal non-zero vertex counts, equal non-zero face counts and identical face
// index lists, face by face.
bool SameTopology(const ON_Mesh& a, const ON_Mesh& b);
// The largest distance between vertices of equal index whose points are both
// valid (+infinity for different vertex counts); true when it exceeds the
// tolerance (a tolerance that is not finite and above 0 counts as 0).
bool MaxVertexDeviation(const ON_Mesh& a, const ON_Mesh& b, double tolerance, double& deviation);
// Stores sampleMesh in the sample when it differs from the record's reference
// mesh by more than kAbcDeformationTolerance, has another topology, or is
// forced; otherwise the sample keeps no mesh and its flags stay false.
void ClassifySampleMesh(const AbcAnimatedObject& record, AbcSampleMesh& sample, const ON_Mesh& sampleMesh, bool forced);

// ---- meshes of objects ----

// out = base with every vertex moved by its valid offset, compacted; false
// when base has no vertex or the offsets do not match its vertex count.
bool ApplyVertexOffsets(const ON_Mesh& base, const std::vector<ON_3dVector>& offsets, ON_Mesh& out);

// An ASCII node name: letters, digits, '_' and '-' kept, every other unit '_',
// runs of '_' collapsed and trimmed; the fallback ("Object" when null or
// empty) for an empty result; a name that lost characters outside printable
// ASCII or fell back gets "_" and the last 8 hex digits of the id.
std::wstring SanitizeNodeName(const ON_wString& name, const wchar_t* fallback, const ON_UUID* id);

// The full path of each layer of a document, built at most once per export.
class LayerPathCache {
 public:
  explicit LayerPathCache(CRhinoDoc* document);
  // Empty for an index outside the layer table or without a document.
  const wchar_t* Get(int layerIndex);

 private:
  CRhinoDoc* document = nullptr;
  std::vector<bool> computed;
  std::vector<ON_wString> paths;
};

// ---- the preparation step ----

struct ReferenceMeshInput {
  AnimationManager* manager = nullptr;
  CRhinoDoc* document = nullptr;
  const std::vector<ExportCandidate>* candidates = nullptr;
  // Objects were selected: the selection export, where an unanimated object
  // with a construction-history record is sampled through its history.
  bool hasSelection = false;
  // The pivots of grouped objects moved by an exploded-view group driver, without its offset.
  const UuidMap<ON_3dPoint>* bz1BaselinePivots = nullptr;
  int* skippedNoMesh = nullptr;            // counts the candidates skipped for want of a mesh; null: not counted
  std::size_t sampleTimeCount = 1;         // room reserved in each record's samples
  bool debug = false;                      // TMN_ABC_EXPORT_DEBUG
  bool groupDebug = false;                 // TMN_ABC_GROUP_DEBUG
  ExportProgressSink* progress = nullptr;  // the "Preparing meshes" line and message pumping; null: none
};

// Appends one record (and its work state) per candidate that yields a mesh,
// in candidate order; returns how many candidates were skipped for want of
// a mesh.
int BuildReferenceMeshes(const ReferenceMeshInput& input, AbcExportBake& bake, std::vector<RecordWorkState>& work);
// The same for the export command, into session.bake (whose scene-evaluation
// flag it sets): the session's candidates, selection, baseline pivots,
// switches and progress; the skipped count goes to session.skippedNoMesh.
void BuildReferenceMeshes(ExportSession& session, std::size_t sampleTimeCount, std::vector<RecordWorkState>& work);

// Mesh vertices one sample time may store over all records: the reference
// vertex counts of the records whose shape can change (a deforming track, a
// curl target, a morph captive, construction history). Times the sample
// count it bounds what the sampling pass stores.
std::uint64_t PossibleSampleVertices(const AbcExportBake& bake, const std::vector<RecordWorkState>& work,
                                     AnimationManager* manager, const CRhinoDoc* document);
