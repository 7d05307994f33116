// The proxy registry: which object stands in for which source, the
// visibility switch between them, and the history-proxy frames.
#include "animation/ProxyRegistry.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>
#include <vector>

#include "animation/HistoryProxyTree.h"
#include "animation/IdleQueues.h"
#include "animation/PlaybackScopes.h"
#include "common/Localization.h"
#include "common/MadeObjectMark.h"
#include "common/ProxyLink.h"
#include "common/UndoRecordingPause.h"
#include "rhinoSdk.h"

namespace {

// A chain of parent layers is walked at most this far.
constexpr int kMaxLayerDepth = 64;

const CRhinoObject* LiveObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

ON_wString IdText(const ON_UUID& id) { return ON_UuidToString(id); }

void PrintProxyWarning(const ON_wString& line) {
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"%ls", line.Array());
}

}  // namespace

void SetShownAsDisplayed(CRhinoDoc& doc, const ON_UUID& id, bool hidden) {
  const CRhinoObject* object = LiveObject(doc, id);
  if (!object) return;
  if (!hidden) {
    // A show clears the visibility and a hidden mode; a lock stays.
    doc.ShowObject(CRhinoObjRef(id));
    return;
  }
  if (object->IsHidden()) return;
  // An object's mode holds one of hidden and locked: hidden by its mode, a
  // locked object would come back unlocked. What shows in place of what is
  // no edit of the object, so it hides by the visibility and leaves the
  // mode as the user set it.
  ON_3dmObjectAttributes attributes = object->Attributes();
  attributes.SetVisible(false);
  doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes, true);
}

namespace {

// A source or a proxy set as the switch leaves it, unless the user chose otherwise.
void SetHiddenAsChosen(CRhinoDoc& doc, const ON_UUID& id, bool switchHides) {
  if (const CRhinoObject* object = LiveObject(doc, id))
    SetShownAsDisplayed(doc, id, HiddenAsChosen(object->Attributes(), switchHides));
}

// A history-proxy source as its frames leave it: hidden while one of them
// shows in its place, else shown again, but only where they hid it (by its
// visibility). A source the user hid (by its mode) or marked stays as the
// user chose: the frames stand in while they play, no more.
void SetSourceAsFramesLeaveIt(CRhinoDoc& doc, const ON_UUID& id, bool framesShow) {
  const CRhinoObject* object = LiveObject(doc, id);
  if (!object) return;
  const ON_3dmObjectAttributes& attributes = object->Attributes();
  const bool hidden = HiddenAsChosen(attributes, framesShow);
  if (!hidden && attributes.Mode() == ON::object_mode::hidden_object &&
      ReadUserVisibility(attributes) != UserVisibility::Shown)
    return;
  SetShownAsDisplayed(doc, id, hidden);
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

namespace {

// Which way a pair tells the switch stands, where only the switch left it:
// its source hidden and its proxy shown (standing in), or the reverse (at
// rest). A proxy that cannot be shown leaves its source shown whichever way
// the switch stands, and a pair the user marked stands as the user chose:
// neither tells.
enum class PairTells { Nothing, StandingIn, AtRest };

PairTells HowPairStands(CRhinoDoc& doc, const CRhinoObject* source, const CRhinoObject* proxy) {
  if (!source || !proxy || !IsLayerChainVisible(doc, proxy->Attributes().m_layer_index)) return PairTells::Nothing;
  if (ReadUserVisibility(source->Attributes()) != UserVisibility::None ||
      ReadUserVisibility(proxy->Attributes()) != UserVisibility::None)
    return PairTells::Nothing;
  if (source->IsHidden() && !proxy->IsHidden()) return PairTells::StandingIn;
  if (!source->IsHidden() && proxy->IsHidden()) return PairTells::AtRest;
  return PairTells::Nothing;
}

}  // namespace

// ---- registry ----

void ProxyRegistry::Register(const ON_UUID& sourceId, const ON_UUID& proxyId) {
  if (ON_UuidIsNil(sourceId) || ON_UuidIsNil(proxyId)) return;
  const ON_UUID replaced = ProxyOf(sourceId);
  if (!ON_UuidIsNil(replaced) && ON_UuidCompare(replaced, proxyId) != 0) m_replacedProxies.insert(replaced);
  m_replacedProxies.erase(proxyId);
  m_letGoSources.erase(sourceId);
  m_proxyOfSource[sourceId] = proxyId;
  m_mapStale = false;
  m_stateDirty = true;
}

void ProxyRegistry::Unregister(const ON_UUID& sourceId) {
  if (m_proxyOfSource.count(sourceId)) LetGo(sourceId);
  m_proxyOfSource.erase(sourceId);
  m_stateDirty = true;
}

void ProxyRegistry::LetGo(const ON_UUID& sourceId) {
  // Hidden by the switch while its proxy stood in: nothing else would show it again.
  if (m_cacheActive) m_letGoSources.insert(sourceId);
}

void ProxyRegistry::NoteDeleted(const ON_UUID& proxyId) {
  for (const auto& [source, proxy] : m_proxyOfSource)
    if (ON_UuidCompare(proxy, proxyId) == 0) m_sourcesOfDeleted.insert(source);
}

void ProxyRegistry::ShowSourcesOfDeleted(CRhinoDoc& doc) {
  // Without its proxy a source stands for itself again; left hidden, it
  // would show only once the switch next worked the visibility out (a Stop,
  // an Undo of any later step), which is no step of the user's.
  for (const ON_UUID& source : m_sourcesOfDeleted) {
    if (LiveObject(doc, ProxyOf(source))) continue;
    Unregister(source);
    SetHiddenAsChosen(doc, source, false);
  }
  m_sourcesOfDeleted.clear();
}

void ProxyRegistry::ReadStandingFrom(CRhinoDoc& doc) {
  if (m_mapStale || !m_cacheEnabled) {
    m_stateDirty = true;
    return;
  }
  bool standingIn = false, atRest = false;
  for (const auto& [sourceId, proxyId] : m_proxyOfSource) {
    const PairTells tells = HowPairStands(doc, LiveObject(doc, sourceId), LiveObject(doc, proxyId));
    standingIn = standingIn || tells == PairTells::StandingIn;
    atRest = atRest || tells == PairTells::AtRest;
  }
  if (standingIn && atRest)
    m_stateDirty = true;
  else if (standingIn || atRest)
    m_cacheActive = standingIn;
}

namespace {

// Each linked proxy of the document with its source (null when it is not a
// live object), read from the links: the map may wait for a rescan.
template <class Visit>
void ForEachLinkedPair(const CRhinoDoc& doc, Visit visit) {
  CRhinoObjectIterator it(const_cast<CRhinoDoc&>(doc), CRhinoObjectIterator::undeleted_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted() || !IsLinkedProxy(object->Attributes(), object->Id())) continue;
    const ON_UUID sourceId = ReadProxyLink(object->Attributes(), object->Id());
    visit(*object, sourceId, LiveObject(doc, sourceId));
  }
}

}  // namespace

UuidMap<bool> ProxyRegistry::PairsHidden(const CRhinoDoc& doc) {
  UuidMap<bool> hidden;
  ForEachLinkedPair(doc, [&](const CRhinoObject& proxy, const ON_UUID& sourceId, const CRhinoObject* source) {
    hidden[proxy.Id()] = proxy.IsHidden();
    if (source) hidden[sourceId] = source->IsHidden();
  });
  return hidden;
}

void ProxyRegistry::ShowPairsAsHeld(CRhinoDoc& doc, const UuidMap<bool>& hidden) {
  if (hidden.empty()) return;
  const UuidMap<bool> now = PairsHidden(doc);
  const UndoRecordingPause display(doc);
  for (const auto& [id, isHidden] : now) {
    const auto held = hidden.find(id);
    if (held != hidden.end() && held->second != isHidden) SetShownAsDisplayed(doc, id, held->second);
  }
  ReadStandingFrom(doc);
}

// ---- the user's own hide and show ----

void ProxyRegistry::BeginUserVisibilityChange(const CRhinoDoc& doc) {
  m_membersBeforeUserChange.clear();
  ForEachLinkedPair(doc, [&](const CRhinoObject& proxy, const ON_UUID& sourceId, const CRhinoObject* source) {
    m_membersBeforeUserChange[proxy.Id()] = {true, sourceId, proxy.IsHidden()};
    if (source) m_membersBeforeUserChange[sourceId] = {false, proxy.Id(), source->IsHidden()};
  });
  // What the switch leaves a pair at is its standing once it has worked the
  // pairs out. Until then (a document just opened, before any pass) the
  // pairs stand as the file holds them, and those only the switch left so
  // tell where it stands, as ReadStandingFrom reads them: judged by the
  // standing it would work out at its next update instead, a Hide of a proxy
  // standing in would be no choice of the user's, and the next seek would
  // show it again.
  m_standingInBeforeUserChange = m_cacheActive;
  if (!m_mapStale && !m_stateDirty) return;
  bool standingIn = false, atRest = false;
  for (const auto& [id, member] : m_membersBeforeUserChange) {
    if (!member.isProxy) continue;
    CRhinoDoc& document = const_cast<CRhinoDoc&>(doc);
    const PairTells tells = HowPairStands(document, LiveObject(document, member.partner), LiveObject(document, id));
    standingIn = standingIn || tells == PairTells::StandingIn;
    atRest = atRest || tells == PairTells::AtRest;
  }
  if (standingIn != atRest) m_standingInBeforeUserChange = standingIn;
}

bool ProxyRegistry::SwitchHides(CRhinoDoc& doc, const ON_UUID& id, const PairMember& member) const {
  if (!m_cacheEnabled) return member.isProxy && m_proxiesHidden;
  const ON_UUID proxyId = member.isProxy ? id : member.partner;
  const CRhinoObject* proxy = LiveObject(doc, proxyId);
  const bool standingIn =
      m_standingInBeforeUserChange && proxy && IsLayerChainVisible(doc, proxy->Attributes().m_layer_index);
  if (!member.isProxy) return standingIn;
  // A proxy whose source is gone shows at rest too.
  return !standingIn && LiveObject(doc, member.partner) != nullptr;
}

void ProxyRegistry::EndUserVisibilityChange(CRhinoDoc& doc) {
  UuidMap<PairMember> members;
  members.swap(m_membersBeforeUserChange);
  for (const auto& [id, before] : members) {
    const CRhinoObject* object = LiveObject(doc, id);
    if (!object || object->IsHidden() == before.hidden) continue;
    const bool hidden = object->IsHidden();
    const UserVisibility chosen = hidden == SwitchHides(doc, id, before) ? UserVisibility::None
                                  : hidden                               ? UserVisibility::Hidden
                                                                         : UserVisibility::Shown;
    if (ReadUserVisibility(object->Attributes()) == chosen) continue;
    ON_3dmObjectAttributes marked = object->Attributes();
    WriteUserVisibility(marked, chosen);
    doc.ModifyObjectAttributes(CRhinoObjRef(id), marked, true);
  }
}

void ProxyRegistry::SetCacheEnabled(bool on) {
  m_cacheEnabled = on;
  m_stateDirty = true;
  if (!on) m_cacheActive = false;
}

bool ProxyRegistry::SetProxiesHidden(bool hidden) {
  if (m_proxiesHidden == hidden) return false;
  m_proxiesHidden = hidden;
  m_stateDirty = true;
  return true;
}

bool ProxyRegistry::ShouldUseProxyFor(CRhinoDoc& doc, const ON_UUID& sourceId) const {
  if (!m_cacheEnabled || ON_UuidIsNil(sourceId)) return false;
  const ON_UUID proxyId = ProxyOf(sourceId);
  const CRhinoObject* proxy = LiveObject(doc, proxyId);
  return proxy && IsLayerChainVisible(doc, proxy->Attributes().m_layer_index);
}

void ProxyRegistry::Rebuild(CRhinoDoc& doc) {
  // Every link first (proxy -> source), so a link can be judged by the others.
  UuidMap<ON_UUID> links;
  std::vector<ON_UUID> order;
  // Hidden objects too: a proxy is hidden whenever its source shows.
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::undeleted_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted() || ON_UuidIsNil(object->Id())) continue;
    // A user's copy of a proxy names no source here: it is the user's.
    const ON_UUID source = ReadProxyLink(object->Attributes(), object->Id());
    if (ON_UuidIsNil(source)) continue;
    links[object->Id()] = source;
    order.push_back(object->Id());
  }

  UuidMap<ON_UUID> map;
  UuidSet reported;
  for (const ON_UUID& proxyId : order) {
    const ON_UUID source = links[proxyId];
    if (ON_UuidCompare(source, proxyId) == 0) {
      PrintProxyWarning(TrFormat("warn.proxy.self_link_fmt",
                                 L"[TMN] Proxy %ls names itself as its source; the link is ignored.\n",
                                 IdText(proxyId).Array()));
      continue;
    }
    const auto next = links.find(source);
    if (next != links.end() && LiveObject(doc, source)) {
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
          PrintProxyWarning(TrFormat("warn.proxy.cycle_fmt",
                                     L"[TMN] Proxy links form a cycle (%ls); these links are ignored.\n",
                                     chain.Array()));
        }
      } else {
        PrintProxyWarning(TrFormat("warn.proxy.chain_fmt",
                                   L"[TMN] Proxy %ls names %ls, which is itself a proxy; the link is ignored.\n",
                                   IdText(proxyId).Array(), IdText(source).Array()));
      }
      continue;
    }
    if (!LiveObject(doc, source))
      PrintProxyWarning(TrFormat("warn.proxy.missing_source_fmt",
                                 L"[TMN] Proxy %ls names the missing object %ls as its source.\n",
                                 IdText(proxyId).Array(), IdText(source).Array()));
    map[source] = proxyId;  // a later proxy of the same source replaces an earlier one
  }
  for (const auto& [source, proxy] : m_proxyOfSource)
    if (!map.count(source)) LetGo(source);
  const bool same = map.size() == m_proxyOfSource.size() &&
                    std::equal(map.begin(), map.end(), m_proxyOfSource.begin(), [](const auto& a, const auto& b) {
                      return ON_UuidCompare(a.first, b.first) == 0 && ON_UuidCompare(a.second, b.second) == 0;
                    });
  m_proxyOfSource.swap(map);
  m_mapStale = false;
  if (!same) m_stateDirty = true;
  // A proxy of a document written before proxies carried their mark is
  // marked once it is taken as its source's: a copy the user makes of it
  // later is then told apart.
  for (const auto& [source, proxyId] : m_proxyOfSource) {
    const CRhinoObject* proxy = LiveObject(doc, proxyId);
    if (!proxy || ReadMadeMark(proxy->Attributes(), proxyId) != MadeMark::Unmarked) continue;
    ON_3dmObjectAttributes marked = proxy->Attributes();
    WriteMadeMark(marked, proxyId);
    doc.ModifyObjectAttributes(CRhinoObjRef(proxyId), marked, true);
  }
}

// ---- visibility ----

void ProxyRegistry::HideReplaced(CRhinoDoc& doc) {
  if (m_replacedProxies.empty()) return;
  UuidSet registered;
  for (const auto& [source, proxy] : m_proxyOfSource) registered.insert(proxy);
  for (const ON_UUID& proxy : m_replacedProxies)
    if (!registered.count(proxy)) SetShownAsDisplayed(doc, proxy, true);
  m_replacedProxies.clear();
}

void ProxyRegistry::ShowLetGo(CRhinoDoc& doc) {
  for (const ON_UUID& source : m_letGoSources)
    if (!m_proxyOfSource.count(source)) SetHiddenAsChosen(doc, source, false);
  m_letGoSources.clear();
}

void ProxyRegistry::UpdateVisibility(CRhinoDoc& doc, bool useProxies) {
  // Which of a source and its proxy shows follows the transport (Play, Stop,
  // a seek) and the switches, none of which is an edit: an Undo gives back
  // the user's last step, never a switch the transport made.
  const UndoRecordingPause display(doc);
  HideReplaced(doc);
  if (m_mapStale) Rebuild(doc);
  ShowLetGo(doc);
  if (!m_cacheEnabled) {
    for (const auto& [source, proxy] : m_proxyOfSource) {
      if (ON_UuidIsNil(source) || ON_UuidIsNil(proxy)) continue;
      SetHiddenAsChosen(doc, source, false);
      SetHiddenAsChosen(doc, proxy, m_proxiesHidden);
    }
    m_cacheActive = false;
    m_stateDirty = false;
    return;
  }
  if (m_proxyOfSource.empty()) {
    m_cacheActive = false;
    m_stateDirty = false;
    return;
  }
  if (useProxies == m_cacheActive && !m_stateDirty) return;
  std::vector<ON_UUID> gone;
  for (const auto& [source, proxy] : m_proxyOfSource) {
    if (ON_UuidIsNil(source) || ON_UuidIsNil(proxy)) continue;
    const bool sourceAlive = LiveObject(doc, source) != nullptr;
    const CRhinoObject* proxyObject = LiveObject(doc, proxy);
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
    if (sourceAlive) SetHiddenAsChosen(doc, source, sourceHidden);
    if (proxyAlive) SetHiddenAsChosen(doc, proxy, proxyHidden);
  }
  for (const ON_UUID& source : gone) m_proxyOfSource.erase(source);
  m_cacheActive = useProxies && !m_proxyOfSource.empty();
  m_stateDirty = false;
}

void ProxyRegistry::SuspendHistoryUpdate(CRhinoDoc& doc) {
  CRhinoHistoryManager* history = RhinoHistoryManager(doc);
  if (!history) return;
  if (m_historyUpdateSuspended && m_suspendedDocSerial != doc.RuntimeSerialNumber()) RestoreHistoryUpdate();
  if (!m_historyUpdateSuspended) {
    m_savedHistoryUpdate = history->HistoryUpdateEnabled();
    m_suspendedDocSerial = doc.RuntimeSerialNumber();
    m_historyUpdateSuspended = true;
  }
  if (history->HistoryUpdateEnabled()) history->EnableHistoryUpdate(false);
}

void ProxyRegistry::RestoreHistoryUpdate() {
  if (!m_historyUpdateSuspended) return;
  m_historyUpdateSuspended = false;
  // A document closed since keeps nothing to restore.
  CRhinoDoc* doc = CRhinoDoc::FromRuntimeSerialNumber(m_suspendedDocSerial);
  if (!doc) return;
  if (CRhinoHistoryManager* history = RhinoHistoryManager(*doc)) history->EnableHistoryUpdate(m_savedHistoryUpdate);
}

void ProxyRegistry::UpdateHistoryFrames(CRhinoDoc& doc, double time) {
  // The frame shown follows the time, as a proxy's visibility does: no edit.
  const UndoRecordingPause display(doc);
  const int root = doc.m_layer_table.FindLayerFromName(kHistoryProxyRootName);
  if (root < 0) {
    RestoreHistoryUpdate();
    for (const auto& [layer, frame] : m_shownHistoryFrames) SetShownAsDisplayed(doc, frame, true);
    m_shownHistoryFrames.clear();
    m_historyFramesShown = false;
    return;
  }
  const bool playback = m_historyPlayback;
  if (playback && !doc.m_layer_table[root].m_visible) {
    ON_Layer visible = doc.m_layer_table[root];
    visible.m_visible = true;
    doc.m_layer_table.ModifyLayer(visible, root);
  }
  if (playback)
    SuspendHistoryUpdate(doc);
  else
    RestoreHistoryUpdate();
  if (!playback && m_historyFramesShown) {
    for (const auto& [layer, frame] : m_shownHistoryFrames) SetShownAsDisplayed(doc, frame, true);
    m_shownHistoryFrames.clear();
  }
  m_historyFramesShown = playback;
  const CRhinoLayerTable& table = doc.m_layer_table;
  const ON_UUID rootId = table[root].m_id;
  if (ON_UuidIsNil(rootId)) return;
  // Two walks of the table, not one per source: the sublayers first, then
  // each frame layer against its sublayer.
  struct Nearest {
    int sublayer = -1;
    int frameLayer = -1;
    double distance = 0.0;
  };
  UuidMap<Nearest> sources;
  for (int s = 0; s < table.LayerCount(); ++s) {
    const ON_Layer& layer = table[s];
    if (!layer.IsDeleted() && ON_UuidCompare(layer.ParentLayerId(), rootId) == 0 && !ON_UuidIsNil(layer.m_id))
      sources[layer.m_id].sublayer = s;
  }
  if (sources.empty()) return;
  for (int f = 0; f < table.LayerCount(); ++f) {
    const ON_Layer& frame = table[f];
    if (frame.IsDeleted() || !IsHistoryProxyFrameName(frame.m_name)) continue;
    const auto it = sources.find(frame.ParentLayerId());
    if (it == sources.end()) continue;
    Nearest& nearest = it->second;
    // The frame sampled nearest to the time; on ties within 1e-6 the earlier
    // one. A frame whose time does not read (damaged, "nan") comes after
    // every frame that has one, so it never stands for a time it lacks.
    double distance = std::numeric_limits<double>::max();
    double sampleTime = 0.0;
    if (HistoryProxySampleTime(frame, sampleTime)) distance = std::fabs(sampleTime - time);
    if (nearest.frameLayer < 0 || nearest.distance > distance + 1e-6) {
      nearest.frameLayer = f;
      nearest.distance = distance;
    }
  }
  for (const auto& [sublayerId, nearest] : sources) {
    const ON_UUID source = HistoryProxyLayerId(table[nearest.sublayer], kHistoryProxySourceIdKey);
    const CRhinoObject* chosenObject =
        nearest.frameLayer >= 0 ? TrustedHistoryFrameObject(doc, nearest.frameLayer) : nullptr;
    const ON_UUID chosen = chosenObject ? chosenObject->Id() : ON_nil_uuid;
    const bool show = playback && chosenObject != nullptr;
    if (!ON_UuidIsNil(source) && ON_UuidCompare(source, chosen) != 0) SetSourceAsFramesLeaveIt(doc, source, show);
    const auto shown = m_shownHistoryFrames.find(sublayerId);
    const ON_UUID current = shown == m_shownHistoryFrames.end() ? ON_nil_uuid : shown->second;
    if (!show) {
      if (!ON_UuidIsNil(current)) SetShownAsDisplayed(doc, current, true);
      m_shownHistoryFrames.erase(sublayerId);
    } else if (ON_UuidCompare(current, chosen) != 0) {
      if (!ON_UuidIsNil(current)) SetShownAsDisplayed(doc, current, true);
      SetShownAsDisplayed(doc, chosen, false);
      m_shownHistoryFrames[sublayerId] = chosen;
    }
  }
}
