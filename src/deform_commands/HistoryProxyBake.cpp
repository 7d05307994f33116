// The history-proxy layer tree as the bake edits it, and how the bake finds
// a source's name and its output after a history update.
#include "deform_commands/HistoryProxyBake.h"

#include <map>

#include "common/MadeObjectMark.h"
#include "rhinoSdk.h"

namespace {

// How many "<base> (n)" names a source sublayer tries before giving up.
constexpr int kMaxSourceLayerSuffix = 10000;

}  // namespace

int EnsureHistoryProxyLayer(CRhinoDoc& doc) {
  CRhinoLayerTable& table = doc.m_layer_table;
  const int found = table.FindLayerFromName(kHistoryProxyRootName, true, -1);
  if (found < 0) {
    ON_Layer root;
    root.SetName(kHistoryProxyRootName);
    root.m_color = ON_Color(180, 200, 220);
    root.SetVisible(true);
    return table.AddLayer(root);
  }
  if (!table[found].IsVisible()) {
    ON_Layer visible = table[found];
    visible.SetVisible(true);
    table.ModifyLayer(visible, found);
  }
  return found;
}

ON_wString HistoryProxyFrameLayerName(int k) {
  ON_wString name;
  name.Format(L"Frame_%03d", k);
  return name;
}

// ---- the tree's layers ----

namespace {

// A frame object a bake made: the one its frame layer names, or one
// carrying its own mark (a user's copy carries the mark of the frame it was
// copied from). Both carry the source id.
bool IsBakedHistoryFrame(const CRhinoObject& object, const ON_UUID& namedByLayer) {
  ON_wString source;
  if (!object.Attributes().GetUserString(kHistoryProxySourceIdKey, source) || source.IsEmpty()) return false;
  return ON_UuidCompare(object.Id(), namedByLayer) == 0 ||
         ReadMadeMark(object.Attributes(), object.Id()) == MadeMark::Own;
}

}  // namespace

HistoryProxyLayers::HistoryProxyLayers(CRhinoDoc& doc) : m_doc(doc) { m_index.Build(doc.m_layer_table); }

int HistoryProxyLayers::FindOrAddChildLayer(int parent, const ON_wString& name, const wchar_t* sampleTime,
                                            bool visible) {
  CRhinoLayerTable& table = m_doc.m_layer_table;
  if (parent < 0 || parent >= table.LayerCount() || table[parent].IsDeleted()) return -1;
  const ON_UUID parentId = table[parent].Id();
  const int found = m_index.Find(parentId, name);
  if (found >= 0) return found;
  ON_Layer layer;
  layer.SetName(name.Array());
  layer.SetParentId(parentId);
  layer.SetVisible(visible);
  if (sampleTime) layer.SetUserString(kHistoryProxySampleTimeKey, sampleTime);
  const int added = table.AddLayer(layer);
  if (added >= 0) m_index.Note(table, added);
  return added;
}

int HistoryProxyLayers::EnsureChildLayer(int parent, const ON_wString& name, const wchar_t* sampleTime, bool visible) {
  const int index = FindOrAddChildLayer(parent, name, sampleTime, visible);
  if (index < 0) return index;
  CRhinoLayerTable& table = m_doc.m_layer_table;
  ON_Layer layer = table[index];
  layer.SetParentId(table[parent].Id());
  layer.SetVisible(visible);
  if (sampleTime) layer.SetUserString(kHistoryProxySampleTimeKey, sampleTime);
  Modify(layer, index);
  return index;
}

int HistoryProxyLayers::EnsureSourceLayer(int root, const ON_wString& baseName, const ON_UUID& sourceId) {
  CRhinoLayerTable& table = m_doc.m_layer_table;
  if (root < 0 || root >= table.LayerCount()) return -1;
  ON_wString name = baseName;
  for (int n = 2; n <= kMaxSourceLayerSuffix; ++n) {
    const int found = m_index.Find(table[root].Id(), name);
    if (found < 0) break;
    const ON_UUID named = HistoryProxyLayerId(table[found], kHistoryProxySourceIdKey);
    if (ON_UuidIsNil(named) || ON_UuidCompare(named, sourceId) == 0) break;
    name.Format(L"%ls (%d)", baseName.Array(), n);
  }
  return EnsureChildLayer(root, name, nullptr, true);
}

bool HistoryProxyLayers::Modify(const ON_Layer& layer, int index) {
  CRhinoLayerTable& table = m_doc.m_layer_table;
  m_index.Forget(table, index);
  const bool ok = table.ModifyLayer(layer, index);
  m_index.Note(table, index);
  return ok;
}

int HistoryProxyLayers::RemoveFramesFrom(int sublayer, int keepCount) {
  CRhinoLayerTable& table = m_doc.m_layer_table;
  if (sublayer < 0 || sublayer >= table.LayerCount()) return 0;
  std::map<int, int> kept;  // the frame layers of this bake, by index
  for (int k = 0; k < keepCount; ++k) {
    const int index = m_index.Find(table[sublayer].Id(), HistoryProxyFrameLayerName(k));
    if (index >= 0) kept[index] = k;
  }
  std::vector<int> going;
  for (const int child : m_index.Children(table[sublayer].Id()))
    if (IsHistoryProxyFrameName(table[child].Name()) && kept.count(child) == 0) going.push_back(child);
  if (going.empty()) return 0;
  // One walk of the objects for all the layers that go: only the frames a
  // bake made are deleted (the one its layer names, or one carrying its own
  // mark); anything else keeps its layer, a user's copy of a frame too,
  // although it carries the source id.
  std::map<int, ON_UUID> named;  // layer -> the frame object it names
  for (const int layer : going) named[layer] = HistoryProxyLayerId(table[layer], kHistoryProxyFrameObjectIdKey);
  std::vector<CRhinoObjRef> frames;
  CRhinoObjectIterator it(m_doc, CRhinoObjectIterator::undeleted_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    const auto at = named.find(object->Attributes().m_layer_index);
    if (at != named.end() && IsBakedHistoryFrame(*object, at->second)) frames.emplace_back(object);
  }
  for (const CRhinoObjRef& frame : frames) m_doc.DeleteObject(frame, true, true);
  int removed = 0;
  for (const int layer : going) {
    m_index.Forget(table, layer);
    if (table.DeleteLayer(layer, true)) {
      ++removed;
      continue;
    }
    // Still holding other objects or layers: it stays, naming no frame and
    // no time, so the nearest-time rule never picks it over a frame of this bake.
    ON_Layer kept = table[layer];
    kept.SetUserString(kHistoryProxyFrameObjectIdKey, nullptr);
    kept.SetUserString(kHistoryProxySampleTimeKey, nullptr);
    table.ModifyLayer(kept, layer);
    m_index.Note(table, layer);
  }
  return removed;
}

// ---- sources and outputs ----

ON_wString HistoryProxyBaseName(const CRhinoObject& object) {
  const ON_wString& name = object.Attributes().m_name;
  if (!name.IsEmpty()) return name;
  const wchar_t* description = object.ShortDescription(false);
  if (description && *description) return ON_wString(description);
  return ON_wString(L"HistoryProxy");
}

const CRhinoObject* FindHistoryOutputObject(CRhinoDoc& doc, const ON_UUID& recordId, const CRhinoObject& reference) {
  if (ON_UuidIsNil(recordId)) return nullptr;
  const int layer = reference.Attributes().m_layer_index;
  const ON_wString& name = reference.Attributes().m_name;
  const ON::object_type type = reference.ObjectType();
  const CRhinoObject* best = nullptr;
  int bestScore = -1;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted()) continue;
    const CRhinoHistoryRecord* record = object->HistoryRecord();
    if (!record || ON_UuidCompare(record->HistoryRecordId(), recordId) != 0) continue;
    int score = 0;
    if (object->Attributes().m_layer_index == layer) score += 10;
    if (!name.IsEmpty() && name == object->Attributes().m_name) score += 5;
    if (object->ObjectType() == type) score += 1;
    if (score > bestScore) {
      best = object;
      bestScore = score;
    }
  }
  return best;
}
