// The proxy registry of the manager: which object stands in for which
// source, the visibility switch between them, and the history-proxy frames.
#include <cmath>
#include <cwchar>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/IdleQueues.h"
#include "animation/PlaybackScopes.h"
#include "common/Localization.h"
#include "rhinoSdk.h"

namespace {

constexpr wchar_t kProxySourceKey[] = L"Tamsorin.ProxySourceId";
constexpr wchar_t kHistoryProxyRoot[] = L"TMN_HistoryProxyPP";
// A chain of parent layers is walked at most this far.
constexpr int kMaxLayerDepth = 64;

const CRhinoObject* LiveProxyObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// The id a proxy's link names (its own id for a link to itself), nil when
// it has none or it does not parse.
ON_UUID LinkedSource(const CRhinoObject& object) {
  const ON_UUID resolved = ResolveProxySourceId(object);
  if (ON_UuidCompare(resolved, object.Id()) != 0) return resolved;
  ON_wString text;
  object.Attributes().GetUserString(kProxySourceKey, text);
  text.TrimLeftAndRight();
  return !text.IsEmpty() && ON_UuidCompare(ON_UuidFromString(text.Array()), resolved) == 0 ? resolved : ON_nil_uuid;
}

ON_wString IdText(const ON_UUID& id) { return ON_UuidToString(id); }

void PrintProxyWarning(const ON_wString& line) {
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"%ls", line.Array());
}

void SetHidden(CRhinoDoc& doc, const ON_UUID& id, bool hidden) {
  const CRhinoObject* object = LiveProxyObject(doc, id);
  if (!object) return;
  if (hidden)
    doc.HideObject(CRhinoObjRef(id));
  else
    doc.ShowObject(CRhinoObjRef(id));
}

}  // namespace

bool IsLayerChainVisible(CRhinoDoc& doc, int layerIndex) {
  const CRhinoLayerTable& table = doc.m_layer_table;
  if (layerIndex < 0 || layerIndex >= table.LayerCount()) return false;
  int index = layerIndex;
  for (int depth = 0; depth < kMaxLayerDepth && index >= 0; ++depth) {
    const ON_Layer& layer = table[index];
    if (!layer.m_visible) return false;
    index = table.FindLayerFromId(layer.ParentLayerId());
  }
  return true;
}

// ---- registry ----

void AnimationManager::RegisterProxy(const ON_UUID& sourceId, const ON_UUID& proxyId) {
  if (ON_UuidIsNil(sourceId) || ON_UuidIsNil(proxyId)) return;
  proxyOfSource[sourceId] = proxyId;
  proxyMapStale = false;
  proxyStateDirty = true;
}

void AnimationManager::UnregisterProxy(const ON_UUID& sourceId) {
  proxyOfSource.erase(sourceId);
  proxyStateDirty = true;
}

ON_UUID AnimationManager::GetProxyForSource(const ON_UUID& sourceId) const {
  const auto it = proxyOfSource.find(sourceId);
  return it == proxyOfSource.end() ? ON_nil_uuid : it->second;
}

bool AnimationManager::HasProxy(const ON_UUID& sourceId) const { return proxyOfSource.count(sourceId) != 0; }

void AnimationManager::SetProxyCacheEnabled(bool on) {
  proxyCacheEnabled = on;
  proxyStateDirty = true;
  if (!on) proxyCacheActive = false;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  UpdateProxyVisibility(*doc);
  if (!suppressRedraw) doc->Redraw();
}

void AnimationManager::SetProxiesHidden(bool hidden) {
  if (proxyVisibilityFlag == hidden) return;
  proxyVisibilityFlag = hidden;
  proxyStateDirty = true;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  UpdateProxyVisibility(*doc);
  if (!suppressRedraw) doc->Redraw();
}

void AnimationManager::SetHistoryProxyPlayback(bool on) {
  historyProxyPlayback = on;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  UpdateHistoryProxyFrames(*doc);
  if (!suppressRedraw) doc->Redraw();
}

bool AnimationManager::ShouldUseProxyFor(CRhinoDoc& doc, const ON_UUID& sourceId) const {
  if (!proxyCacheEnabled || ON_UuidIsNil(sourceId)) return false;
  const ON_UUID proxyId = GetProxyForSource(sourceId);
  const CRhinoObject* proxy = LiveProxyObject(doc, proxyId);
  return proxy && IsLayerChainVisible(doc, proxy->Attributes().m_layer_index);
}

void AnimationManager::RebuildProxyMap(CRhinoDoc& doc) {
  // Every link first (proxy -> source), so a link can be judged by the others.
  UuidMap<ON_UUID> links;
  std::vector<ON_UUID> order;
  // Hidden objects too: a proxy is hidden whenever its source shows.
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::undeleted_objects, CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted() || ON_UuidIsNil(object->Id())) continue;
    ON_wString text;
    if (!object->Attributes().GetUserString(kProxySourceKey, text)) continue;
    const ON_UUID source = LinkedSource(*object);
    if (ON_UuidIsNil(source)) continue;
    links[object->Id()] = source;
    order.push_back(object->Id());
  }

  UuidMap<ON_UUID> map;
  UuidSet reported;
  for (const ON_UUID& proxyId : order) {
    const ON_UUID source = links[proxyId];
    if (ON_UuidCompare(source, proxyId) == 0) {
      PrintProxyWarning(TrFormat("warn.proxy.self_link_fmt", L"[TMN] Proxy %ls names itself as its source; the link is ignored.\n",
                                 IdText(proxyId).Array()));
      continue;
    }
    const auto next = links.find(source);
    if (next != links.end() && LiveProxyObject(doc, source)) {
      // The source is a proxy itself: follow the links to tell a cycle from a chain.
      ON_UUID walk = source;
      UuidSet seen{proxyId};
      bool cycle = false;
      while (true) {
        if (seen.count(walk)) {
          cycle = true;
          break;
        }
        seen.insert(walk);
        const auto step = links.find(walk);
        if (step == links.end()) break;
        walk = step->second;
      }
      if (cycle) {
        if (!reported.count(proxyId)) {
          ON_wString chain = IdText(proxyId);
          ON_UUID at = source;
          for (int guard = 0; guard < 64 && ON_UuidCompare(at, proxyId) != 0; ++guard) {
            chain += L" -> ";
            chain += IdText(at);
            reported.insert(at);
            const auto step = links.find(at);
            if (step == links.end()) break;
            at = step->second;
          }
          chain += L" -> ";
          chain += IdText(proxyId);
          reported.insert(proxyId);
          PrintProxyWarning(TrFormat("warn.proxy.cycle_fmt", L"[TMN] Proxy links form a cycle (%ls); these links are ignored.\n", chain.Array()));
        }
      } else {
        PrintProxyWarning(TrFormat("warn.proxy.chain_fmt", L"[TMN] Proxy %ls names %ls, which is itself a proxy; the link is ignored.\n",
                                   IdText(proxyId).Array(), IdText(source).Array()));
      }
      continue;
    }
    if (!LiveProxyObject(doc, source))
      PrintProxyWarning(TrFormat("warn.proxy.missing_source_fmt", L"[TMN] Proxy %ls names the missing object %ls as its source.\n",
                                 IdText(proxyId).Array(), IdText(source).Array()));
    map[source] = proxyId;  // a later proxy of the same source replaces an earlier one
  }
  proxyOfSource.swap(map);
  proxyMapStale = false;
  proxyStateDirty = true;
}

// ---- visibility ----

void AnimationManager::UpdateProxyVisibility(CRhinoDoc& doc) {
  if (!proxyCacheEnabled) {
    if (proxyMapStale) RebuildProxyMap(doc);
    for (const auto& [source, proxy] : proxyOfSource) {
      if (ON_UuidIsNil(source) || ON_UuidIsNil(proxy)) continue;
      SetHidden(doc, source, false);
      SetHidden(doc, proxy, proxyVisibilityFlag);
    }
    proxyCacheActive = false;
    proxyStateDirty = false;
    return;
  }
  const bool useProxies = playing || seeking || (bz1PreviewMode == 0 && currentTime > 1e-6);
  if (proxyMapStale) RebuildProxyMap(doc);
  if (proxyOfSource.empty()) {
    proxyCacheActive = false;
    proxyStateDirty = false;
    return;
  }
  if (useProxies == proxyCacheActive && !proxyStateDirty) return;
  std::vector<ON_UUID> gone;
  for (const auto& [source, proxy] : proxyOfSource) {
    if (ON_UuidIsNil(source) || ON_UuidIsNil(proxy)) continue;
    const bool sourceAlive = LiveProxyObject(doc, source) != nullptr;
    const CRhinoObject* proxyObject = LiveProxyObject(doc, proxy);
    const bool proxyAlive = proxyObject != nullptr;
    const bool proxyShowable = proxyAlive && IsLayerChainVisible(doc, proxyObject->Attributes().m_layer_index);
    if (!sourceAlive || !proxyAlive) gone.push_back(source);
    bool sourceHidden = useProxies;
    bool proxyHidden = !useProxies;
    if (useProxies && !proxyShowable) {
      sourceHidden = false;
      proxyHidden = true;
    }
    if (!useProxies && !sourceAlive && proxyShowable) proxyHidden = false;
    if (sourceAlive) SetHidden(doc, source, sourceHidden);
    if (proxyAlive) SetHidden(doc, proxy, proxyHidden);
  }
  for (const ON_UUID& source : gone) proxyOfSource.erase(source);
  proxyCacheActive = useProxies && !proxyOfSource.empty();
  proxyStateDirty = false;
}

void AnimationManager::UpdateHistoryProxyFrames(CRhinoDoc& doc) {
  const int root = doc.m_layer_table.FindLayerFromName(kHistoryProxyRoot);
  if (root < 0) {
    for (const auto& [layer, frame] : shownHistoryFrames) SetHidden(doc, frame, true);
    shownHistoryFrames.clear();
    historyFramesShown = false;
    return;
  }
  if (doc.m_layer_table.LayerCount() == 0) return;
  const bool playback = historyProxyPlayback;
  if (playback && !doc.m_layer_table[root].m_visible) {
    ON_Layer visible = doc.m_layer_table[root];
    visible.m_visible = true;
    doc.m_layer_table.ModifyLayer(visible, root);
  }
  if (!playback && historyFramesShown) {
    for (const auto& [layer, frame] : shownHistoryFrames) SetHidden(doc, frame, true);
    shownHistoryFrames.clear();
  }
  historyFramesShown = playback;
  const CRhinoLayerTable& table = doc.m_layer_table;
  const ON_UUID rootId = table[root].m_id;
  const double t = currentTime;
  for (int s = 0; s < table.LayerCount(); ++s) {
    const ON_Layer& sourceLayer = table[s];
    if (ON_UuidIsNil(rootId) || ON_UuidCompare(sourceLayer.ParentLayerId(), rootId) != 0) continue;
    ON_wString text;
    sourceLayer.GetUserString(L"Tamsorin.HistoryProxy.SourceId", text);
    text.TrimLeftAndRight();
    const ON_UUID source = text.IsEmpty() ? ON_nil_uuid : ON_UuidFromString(text.Array());
    // The frame layer sampled nearest to t; on ties within 1e-6 the earlier one.
    bool found = false;
    double best = 0.0;
    ON_UUID chosen = ON_nil_uuid;
    int n = 0;
    for (int f = 0; f < table.LayerCount(); ++f) {
      const ON_Layer& frame = table[f];
      if (ON_UuidCompare(frame.ParentLayerId(), sourceLayer.m_id) != 0 || frame.m_name.Length() < 6 ||
          std::wcsncmp(frame.m_name.Array(), L"Frame_", 6) != 0)
        continue;
      double distance = n;
      double sampleTime = 0.0;
      if (frame.GetUserString(L"Tamsorin.HistoryProxy.SampleTime", text) && std::swscanf(text.Array(), L"%lf", &sampleTime) == 1)
        distance = std::fabs(sampleTime - t);
      if (!found || best > distance + 1e-6) {
        found = true;
        best = distance;
        frame.GetUserString(L"Tamsorin.HistoryProxy.FrameObjectId", text);
        text.TrimLeftAndRight();
        chosen = text.IsEmpty() ? ON_nil_uuid : ON_UuidFromString(text.Array());
      }
      ++n;
    }
    const bool show = playback && found && LiveProxyObject(doc, chosen) != nullptr;
    if (!ON_UuidIsNil(source)) SetHidden(doc, source, show);
    const auto shown = shownHistoryFrames.find(sourceLayer.m_id);
    const ON_UUID current = shown == shownHistoryFrames.end() ? ON_nil_uuid : shown->second;
    if (!show) {
      if (!ON_UuidIsNil(current)) SetHidden(doc, current, true);
      shownHistoryFrames.erase(sourceLayer.m_id);
    } else if (ON_UuidCompare(current, chosen) != 0) {
      if (!ON_UuidIsNil(current)) SetHidden(doc, current, true);
      SetHidden(doc, chosen, false);
      shownHistoryFrames[sourceLayer.m_id] = chosen;
    }
  }
}
