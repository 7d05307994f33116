#pragma once
// The history-proxy layer tree as stored in a document: under the top-level
// layer "TMN_HistoryProxyPP", one sublayer per baked source (the source's
// and its history record's ids as user strings) and under each sublayer one
// frame layer "Frame_%03d" per sample (the sample time and the id of the
// frame object, a hidden mesh on that layer). History bakes write it, the
// manager's history-proxy pass reads it. Everything read here comes from a
// document, so every id is checked against where it must point.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "animation/UuidMaps.h"
#include "on_string.h"
#include "on_uuid.h"

class CRhinoDoc;
class CRhinoLayerTable;
class CRhinoObject;
class ON_Layer;

inline constexpr wchar_t kHistoryProxyRootName[] = L"TMN_HistoryProxyPP";
inline constexpr wchar_t kHistoryProxySourceIdKey[] = L"Tamsorin.HistoryProxy.SourceId";
inline constexpr wchar_t kHistoryProxyRecordIdKey[] = L"Tamsorin.HistoryProxy.HistoryRecordId";
inline constexpr wchar_t kHistoryProxySampleTimeKey[] = L"Tamsorin.HistoryProxy.SampleTime";
inline constexpr wchar_t kHistoryProxyFrameObjectIdKey[] = L"Tamsorin.HistoryProxy.FrameObjectId";
inline constexpr wchar_t kHistoryProxyFramePrefix[] = L"Frame_";

// The id a layer's user string holds (blanks trimmed); nil when it is
// missing or does not parse.
ON_UUID HistoryProxyLayerId(const ON_Layer& layer, const wchar_t* key);
// The layer's sample time; false when it is missing or not a finite number.
bool HistoryProxySampleTime(const ON_Layer& layer, double& seconds);
// The name marks a frame layer ("Frame_" and more).
bool IsHistoryProxyFrameName(const ON_wString& name);

// The frame object a frame layer names, trusted only when it is a live
// object on that very layer that carries "Tamsorin.HistoryProxy.SourceId":
// a document string never picks an object outside the tree. Null otherwise.
const CRhinoObject* TrustedHistoryFrameObject(CRhinoDoc& doc, int frameLayerIndex);

// Live child layers by parent id and by (parent id, name without case),
// built in one walk of the table and kept up to date by whoever adds,
// renames or deletes layers through it, so that a tree of sources x samples
// is never searched by walking the whole table per lookup.
class LayerChildIndex {
 public:
  void Build(const CRhinoLayerTable& table);
  // -1 when the parent has no live child of that name.
  int Find(const ON_UUID& parentId, const ON_wString& name) const;
  // In index order; empty for none.
  const std::vector<int>& Children(const ON_UUID& parentId) const;
  // After the table added or changed the layer at the index.
  void Note(const CRhinoLayerTable& table, int index);
  // Before the layer at the index is deleted or changed.
  void Forget(const CRhinoLayerTable& table, int index);

 private:
  static std::wstring Key(const ON_wString& name);
  UuidMap<std::vector<int>> m_children;
  std::map<std::pair<ON_UUID, std::wstring>, int> m_byName;
};
