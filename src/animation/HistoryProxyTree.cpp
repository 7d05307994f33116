/*
 * Reads ids and sample times from history-proxy layers, checks that a frame layer's object belongs
 * to it, and indexes layers by parent and name. The index is filled by one walk of the layer table
 * and then follows single changes: Forget before a layer changes, Note after it. Its two maps must
 * be changed together, or lookups by name and by parent disagree.
 */
#include "animation/HistoryProxyTree.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "rhinoSdk.h"

ON_UUID HistoryProxyLayerId(const ON_Layer& layer, const wchar_t* key) {
  ON_wString text;
  if (!layer.GetUserString(key, text)) return ON_nil_uuid;
  text.TrimLeftAndRight();
  return text.IsEmpty() ? ON_nil_uuid : ON_UuidFromString(text.Array());
}

bool HistoryProxySampleTime(const ON_Layer& layer, double& seconds) {
  ON_wString text;
  if (!layer.GetUserString(kHistoryProxySampleTimeKey, text) || text.IsEmpty()) return false;
  wchar_t* end = nullptr;
  const double value = std::wcstod(text.Array(), &end);
  // The end pointer still at the start means that no number was read; text after a number is
  // ignored, so "1.5 s" gives 1.5.
  if (end == text.Array() || !std::isfinite(value)) return false;
  seconds = value;
  return true;
}

bool IsHistoryProxyFrameName(const ON_wString& name) {
  // The prefix is compared with its case: "Frame_012" passes, "frame_012" does not.
  return name.Length() >= 6 && std::wcsncmp(name.Array(), kHistoryProxyFramePrefix, 6) == 0;
}

const CRhinoObject* TrustedHistoryFrameObject(CRhinoDoc& doc, int frameLayerIndex) {
  const CRhinoLayerTable& table = doc.m_layer_table;
  if (frameLayerIndex < 0 || frameLayerIndex >= table.LayerCount()) return nullptr;
  const ON_UUID id = HistoryProxyLayerId(table[frameLayerIndex], kHistoryProxyFrameObjectIdKey);
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  // A string naming a live object on another layer fails here, so an edited or copied id cannot
  // reach outside its frame layer.
  if (!object || object->IsDeleted() || object->Attributes().m_layer_index != frameLayerIndex) return nullptr;
  ON_wString source;
  if (!object->Attributes().GetUserString(kHistoryProxySourceIdKey, source) || source.IsEmpty()) return nullptr;
  return object;
}

// ---- child index ----

std::wstring LayerChildIndex::Key(const ON_wString& name) {
  // Names are folded to lower case both when stored and when looked up, so "Frame_001" and
  // "FRAME_001" share one key.
  ON_wString lower = name;
  lower.MakeLower();
  return std::wstring(lower.Array() ? lower.Array() : L"");
}

void LayerChildIndex::Build(const CRhinoLayerTable& table) {
  m_children.clear();
  m_byName.clear();
  for (int i = 0; i < table.LayerCount(); ++i) Note(table, i);
}

int LayerChildIndex::Find(const ON_UUID& parentId, const ON_wString& name) const {
  const auto it = m_byName.find(std::make_pair(parentId, Key(name)));
  return it == m_byName.end() ? -1 : it->second;
}

const std::vector<int>& LayerChildIndex::Children(const ON_UUID& parentId) const {
  static const std::vector<int> none;
  const auto it = m_children.find(parentId);
  return it == m_children.end() ? none : it->second;
}

void LayerChildIndex::Note(const CRhinoLayerTable& table, int index) {
  if (index < 0 || index >= table.LayerCount()) return;
  const ON_Layer& layer = table[index];
  if (layer.IsDeleted()) return;
  std::vector<int>& children = m_children[layer.ParentLayerId()];
  // The binary search keeps the list in index order and lets a layer be noted twice without a
  // duplicate.
  const auto at = std::lower_bound(children.begin(), children.end(), index);
  if (at == children.end() || *at != index) children.insert(at, index);
  // Of siblings whose names differ only in case, the one noted last holds the name; after Build
  // that is the highest index.
  m_byName[std::make_pair(layer.ParentLayerId(), Key(layer.Name()))] = index;
}

void LayerChildIndex::Forget(const CRhinoLayerTable& table, int index) {
  if (index < 0 || index >= table.LayerCount()) return;
  const ON_Layer& layer = table[index];
  // Parent and name are read from the table as it stands, so a call after a rename or move would
  // look under the new key and leave the old entry behind.
  const auto it = m_children.find(layer.ParentLayerId());
  if (it != m_children.end()) {
    const auto at = std::lower_bound(it->second.begin(), it->second.end(), index);
    if (at != it->second.end() && *at == index) it->second.erase(at);
  }
  const auto named = m_byName.find(std::make_pair(layer.ParentLayerId(), Key(layer.Name())));
  // The name entry goes only if it points at this layer; a sibling that took the name over keeps
  // it.
  if (named != m_byName.end() && named->second == index) m_byName.erase(named);
}
