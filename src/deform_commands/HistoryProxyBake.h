#pragma once
// The history proxy-frame bake: samples history outputs over the time range
// into hidden mesh frames in the "TMN_HistoryProxyPP" layer tree
// (animation/HistoryProxyTree.h), which history-proxy playback shows in
// place of the outputs. The layer helpers keep one child index of the table
// for the whole bake.
#include <vector>

#include "animation/HistoryProxyTree.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;

// The root layer's index (added with colour 180,200,220 when missing, made
// visible when hidden); negative when it cannot be added.
int EnsureHistoryProxyLayer(CRhinoDoc& doc);

// The tree's layers as one bake edits them: finds children through an index
// built once, adds and changes layers through the table and keeps the index
// in step.
class HistoryProxyLayers {
 public:
  explicit HistoryProxyLayers(CRhinoDoc& doc);
  // The live child of that name (without case), else a new one with the
  // parent's id, the visible flag and, when given, the sample-time string;
  // -1 for a parent index that names no layer or a layer that cannot be added.
  int FindOrAddChildLayer(int parent, const ON_wString& name, const wchar_t* sampleTime, bool visible);
  // The same, then the parent, the visible flag and the sample time (when
  // given) written again onto the layer found.
  int EnsureChildLayer(int parent, const ON_wString& name, const wchar_t* sampleTime, bool visible);
  // The source's sublayer: the base name's when that one is free or names
  // this source (its SourceId empty or equal), else "<base> (2)", "<base> (3)"...
  int EnsureSourceLayer(int root, const ON_wString& baseName, const ON_UUID& sourceId);
  // Replaces the layer at the index; false when the table refuses.
  bool Modify(const ON_Layer& layer, int index);
  // Deletes the frame objects on the frame layers of the sublayer past the
  // first keepCount ("Frame_%03d" for k >= keepCount, and any other frame
  // layer), then the layers that are left empty; a layer that cannot go
  // loses its frame-object id and its sample time. Returns the number of frame layers removed.
  int RemoveFramesFrom(int sublayer, int keepCount);
  const LayerChildIndex& Index() const { return m_index; }

 private:
  CRhinoDoc& m_doc;
  LayerChildIndex m_index;
};

// The TMN_BakeHistoryPP command object (scripts run it by name; this keeps
// it linked into programs that only script it).
class CRhinoCommand;
CRhinoCommand& HistoryProxyBakeCommand();

// "Frame_%03d" of the sample index.
ON_wString HistoryProxyFrameLayerName(int k);

// The object's name; else its short description; else "HistoryProxy".
ON_wString HistoryProxyBaseName(const CRhinoObject& object);

// The output that replaced the reference object during a history update:
// among the visible objects (normal or locked) made by that history record,
// the best by +10 same layer, +5 same non-empty name, +1 same object type;
// ties go to the first. Null for a nil record id or no candidate.
const CRhinoObject* FindHistoryOutputObject(CRhinoDoc& doc, const ON_UUID& recordId, const CRhinoObject& reference);
