#pragma once
// The animated copies that TMN_MorphBake and TMN_BakeHistoryTransform leave
// in the document: the copy's name, the top-level layer it goes on, the copy
// itself with the user string that names its source, and the size budget
// every sampling bake checks before it changes anything.
#include <cstdint>

#include "on_string.h"
#include "on_uuid.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;
class ON_Mesh;

inline constexpr const wchar_t* kMorphBakeLayerName = L"TMN_MorphBake";
inline constexpr const wchar_t* kHistoryBakeLayerName = L"TMN_HistoryBake";
inline constexpr const wchar_t* kMorphBakeSourceIdKey = L"Tamsorin.MorphBakeSourceId";
inline constexpr const wchar_t* kMorphBakeSampleCountKey = L"Tamsorin.MorphBakeSampleCount";
inline constexpr const wchar_t* kHistoryBakeSourceIdKey = L"Tamsorin.HistoryBakeSourceId";

// The source's name, else its short description, else the fallback, with
// "_baked" appended.
ON_wString BakedCopyName(const CRhinoObject& source, const wchar_t* fallback);

// The top-level bake layers, found by name or added with their colour; an
// existing layer keeps its visibility. Negative when none can be had.
int EnsureMorphBakeLayer(CRhinoDoc& doc);
int EnsureHistoryBakeLayer(CRhinoDoc& doc);

// Adds a copy of the source's geometry with the source's attributes under a
// new id, on the layer, named BakedCopyName, with sourceIdKey holding the
// source's id. Null for geometry without a document form here (points,
// instances, morph controls) or when adding fails.
const CRhinoObject* DuplicateForBake(CRhinoDoc& doc, const CRhinoObject& source, int layerIndex,
                                     const wchar_t* sourceIdKey, const wchar_t* fallback);

// Gives the object the mesh as its geometry (the object becomes a mesh
// object, id and attributes kept), locked or not.
bool ReplaceObjectMesh(CRhinoDoc& doc, const ON_UUID& objectId, const ON_Mesh& mesh);

// The most vertex offsets (keys x vertices) one bake stores.
inline constexpr std::int64_t kBakeOffsetLimit = 64LL * 1024 * 1024;

// Empty when a bake of sampleCount times (CountBakeSampleTimes) over
// sourceCount objects with vertexCount vertices in all fits: at most
// kMaxBakeSampleCount samples in all and kBakeOffsetLimit offsets; else the
// line that refuses it.
ON_wString BakeBudgetRefusal(std::int64_t sampleCount, std::int64_t sourceCount, std::int64_t vertexCount);

// While it lives, live deform preview is on: bound captives are read as
// previews of their controls' shapes, not edited. When it was off, the
// captives get their stored base shapes back first and it is switched off
// again at the end.
class LiveDeformPreviewBakeScope {
 public:
  LiveDeformPreviewBakeScope(AnimationManager* manager, CRhinoDoc* doc);
  ~LiveDeformPreviewBakeScope();
  LiveDeformPreviewBakeScope(const LiveDeformPreviewBakeScope&) = delete;
  LiveDeformPreviewBakeScope& operator=(const LiveDeformPreviewBakeScope&) = delete;

 private:
  AnimationManager* m_manager;
  bool m_switchedOn = false;
};
