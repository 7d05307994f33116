// libFuzzer target: the history-proxy layer tree as a document may hold it.
// The bytes build layers under and around "TMN_HistoryProxyPP" (names,
// parents, parent chains that loop or run deeper than 64, and the
// SampleTime, FrameObjectId and SourceId strings) and objects on them; then
// the history-proxy pass runs at a few times and TMN_BakeHistoryPP bakes a
// history output again. Promises: no object outside the tree (one that
// carries no "Tamsorin.HistoryProxy.SourceId" and that no sublayer names as
// its source) is hidden, shown or deleted; and the document writes back
// what its reader accepted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/HistoryProxyTree.h"
#include "deform_commands/HistoryProxyBake.h"
#include "doc_file.h"
#include "evaluation/EvaluationPass.h"
#include "rhinoSdk.h"

namespace {

class TreeFuzzBytes {
 public:
  TreeFuzzBytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  unsigned Next() { return m_at < m_size ? m_data[m_at++] : 0u; }
  bool More() const { return m_at < m_size; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

ON_Mesh TreeFuzzMesh() {
  ON_Mesh mesh;
  mesh.m_V = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0)};
  ON_MeshFace f;
  f.vi[0] = 0, f.vi[1] = 1, f.vi[2] = 2, f.vi[3] = 2;
  mesh.m_F = {f};
  return mesh;
}

struct ObjectState {
  bool hidden, deleted;
};

ObjectState StateOf(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* o = doc.LookupObject(id);
  return o ? ObjectState{o->IsHidden(), o->IsDeleted()} : ObjectState{false, true};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return true;
  }();
  (void)quiet;
  TreeFuzzBytes bytes(data, size);
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  EvaluationEngine engine;
  AnimationManager manager;
  manager.SetPlaybackEvaluator(&engine);
  manager.SetFrameRate(30.0);
  manager.SetEndTime(0.1);
  SetTrackAnimationManager(&manager);
  CRhinoCommand& bake = HistoryProxyBakeCommand();

  // The history output the re-bake samples, made by a record of its own.
  const CRhinoObject* output = doc.AddMeshObject(TreeFuzzMesh());
  ON_HistoryRecord record;
  record.m_record_id = ON_CreateUuid();
  record.m_command_id = bake.CommandUUID();
  record.AddDescendant(output->Id());
  if (!doc.HistoryRecordTable().AddRecord(record)) __builtin_trap();
  const ON_UUID outputId = output->Id();

  // Layers: the root first (or not), then up to 24 chosen by the bytes.
  CRhinoLayerTable& table = doc.m_layer_table;
  std::vector<ON_UUID> ids;
  static const wchar_t* const kNames[] = {L"TMN_HistoryProxyPP", L"Mesh", L"Frame_000", L"Frame_001", L"Frame_",
                                          L"frame_000",          L"Other", L"Mesh (2)",  L"Frame_002"};
  static const wchar_t* const kTimes[] = {L"nan", L"1e308", L"", L"0.05", L"0.05", L"-1", L"abc", L"0.033333", L"inf"};
  std::vector<ON_UUID> objects;
  const CRhinoObject* bystander = doc.AddPointObject(ON_3dPoint(5, 5, 5));
  objects.push_back(bystander->Id());
  ON_3dmObjectAttributes hiddenAttributes;
  hiddenAttributes.m_mode = ON::object_mode::hidden_object;
  objects.push_back(doc.AddPointObject(ON_3dPoint(6, 6, 6), &hiddenAttributes)->Id());
  objects.push_back(outputId);
  const int layerCount = (int)(bytes.Next() % 25);
  for (int i = 0; i < layerCount && bytes.More(); ++i) {
    ON_Layer layer;
    layer.SetName(kNames[bytes.Next() % 9]);
    const unsigned parent = bytes.Next() % 4;
    if (parent == 1 && !ids.empty()) layer.SetParentId(ids[0]);
    if (parent == 2 && !ids.empty()) layer.SetParentId(ids[bytes.Next() % ids.size()]);
    if (parent == 3) layer.SetParentId(ON_CreateUuid());  // names no layer
    layer.SetVisible(bytes.Next() % 2 == 0);
    const unsigned strings = bytes.Next();
    if (strings & 1) layer.SetUserString(kHistoryProxySampleTimeKey, kTimes[bytes.Next() % 9]);
    if (strings & 2) {
      const ON_UUID named = objects[bytes.Next() % objects.size()];
      layer.SetUserString(strings & 8 ? kHistoryProxySourceIdKey : kHistoryProxyFrameObjectIdKey,
                          strings & 16 ? L"not an id" : ON_UuidToString(named).Array());
    }
    const int index = table.AddLayer(layer);
    if (index < 0) continue;
    ids.push_back(table[index].Id());
    // An object on the new layer: a frame-like mesh (carrying a source id or not).
    if (strings & 4) {
      ON_3dmObjectAttributes a;
      a.m_layer_index = index;
      if (strings & 32) a.m_mode = ON::object_mode::hidden_object;
      if (strings & 64) a.SetUserString(kHistoryProxySourceIdKey, ON_UuidToString(objects[bytes.Next() % objects.size()]).Array());
      const CRhinoObject* placed = doc.AddMeshObject(TreeFuzzMesh(), &a);
      if (placed) {
        objects.push_back(placed->Id());
        if (strings & 128) {
          ON_Layer named = table[index];
          named.SetUserString(kHistoryProxyFrameObjectIdKey, ON_UuidToString(placed->Id()).Array());
          table.ModifyLayer(named, index);
        }
      }
    }
  }
  // Loops: a layer made the child of a later one (or of a chain of 70).
  if (ids.size() > 1 && bytes.Next() % 2) {
    const int a = (int)(bytes.Next() % ids.size()), b = (int)(bytes.Next() % ids.size());
    ON_Layer looped = table[a];
    looped.SetParentId(ids[(size_t)b]);
    table.ModifyLayer(looped, a);
  }
  if (bytes.Next() % 4 == 0) {
    ON_UUID parent = ids.empty() ? ON_nil_uuid : ids[0];
    for (int d = 0; d < 70; ++d) {
      ON_Layer deep;
      deep.SetName(L"Frame_000");
      deep.SetParentId(parent);
      const int index = table.AddLayer(deep);
      if (index < 0) break;
      parent = table[index].Id();
    }
  }

  // Who may change: objects carrying a source id, and the sublayers' sources.
  const auto outsider = [&](const ON_UUID& id) {
    const CRhinoObject* o = doc.LookupObject(id);
    ON_wString text;
    if (!o || (o->Attributes().GetUserString(kHistoryProxySourceIdKey, text) && !text.IsEmpty())) return false;
    for (int i = 0; i < table.LayerCount(); ++i)
      if (HistoryProxyLayerId(table[i], kHistoryProxySourceIdKey) == id) return false;
    return id != outputId;  // the re-bake's own source
  };
  std::vector<std::pair<ON_UUID, ObjectState>> before;
  for (const ON_UUID& id : objects)
    if (outsider(id)) before.emplace_back(id, StateOf(doc, id));

  manager.SetHistoryProxyPlayback(true);
  for (const double t : {0.0, 0.05, 0.1}) manager.Seek(t);
  doc.UnselectAll();
  RhinoApp().RunScript((L"TMN_BakeHistoryPP " + std::wstring(ON_UuidToString(outputId).Array()) + L" _Enter").c_str());
  for (const double t : {0.1, 0.0}) manager.Seek(t);
  manager.SetHistoryProxyPlayback(false);

  for (const auto& [id, state] : before) {
    const ObjectState now = StateOf(doc, id);
    if (now.deleted != state.deleted || now.hidden != state.hidden) __builtin_trap();
  }

  std::vector<unsigned char> first, second;
  std::wstring reason;
  if (!vorlane::host::WriteDocumentBuffer(doc, {}, first, reason)) __builtin_trap();
  std::unique_ptr<CRhinoDoc> back = vorlane::host::ReadDocumentBuffer(first.data(), first.size(), {}, reason);
  if (!back || !vorlane::host::WriteDocumentBuffer(*back, {}, second, reason) || second != first) __builtin_trap();
  back.reset();
  SetTrackAnimationManager(nullptr);
  RhinoApp().SetActiveDoc(nullptr);
  return 0;
}
