#pragma once
// Which object stands in for which source while the animation plays (the
// proxy's "Tamsorin.ProxySourceId" string names its source, common/ProxyLink.h;
// the map is keyed by source), the switch that shows proxies in place of their sources, and
// the baked history-proxy frames shown in place of theirs. A cache of the
// document: rebuilt from the strings, never written.
#include "animation/UuidMaps.h"
#include "on_uuid.h"

class CRhinoDoc;

class ProxyRegistry {
 public:
  // ---- registry ----
  // Nil ids are ignored; a second proxy of a source replaces the first,
  // which the next visibility update hides (it stays in the document, no
  // longer shown or hidden with its source).
  void Register(const ON_UUID& sourceId, const ON_UUID& proxyId);
  void Unregister(const ON_UUID& sourceId);
  // The source's proxy, else nil.
  ON_UUID ProxyOf(const ON_UUID& sourceId) const {
    const auto it = m_proxyOfSource.find(sourceId);
    return it == m_proxyOfSource.end() ? ON_nil_uuid : it->second;
  }
  bool Has(const ON_UUID& sourceId) const { return m_proxyOfSource.count(sourceId) != 0; }
  const UuidMap<ON_UUID>& Map() const { return m_proxyOfSource; }
  // Reads every live object's link (common/ProxyLink.h: a user's copy of a
  // proxy has none). A link naming the object itself, or an
  // object that is itself a proxy (a chain or a cycle of links), is left out
  // with one message; a link naming a missing source is kept (the update
  // shows the proxy and drops it) and reported. A proxy taken that carries
  // no mark (a document written before proxies carried one) is marked. A
  // map that differs from the one before has the visibility worked out
  // again at the next update.
  void Rebuild(CRhinoDoc& doc);
  // No map read from the document yet (or it must be read again).
  bool IsRescanPending() const { return m_mapStale; }
  // The next update reads the map from the document again: an undo step may
  // have taken proxies out of it or brought them back. The visibility is
  // worked out again only when the map read differs (Rebuild): an Undo that
  // left every proxy standing for its source leaves the switch where it
  // stands, and a proxy the user hid hidden.
  void RequestRescan() { m_mapStale = true; }
  // A proxy the user deleted (not an Undo's or a Redo's replay): its source
  // is noted for ShowSourcesOfDeleted.
  void NoteDeleted(const ON_UUID& proxyId);
  // Run at the end of the command that deleted proxies: each noted source
  // that no live proxy stands in for any more leaves the map and shows, as
  // the switch shows a source whose proxy cannot be shown. The show is the
  // command's own change, in its undo step: its Undo hides the source again
  // as it brings the proxy back, its Redo shows it again.
  void ShowSourcesOfDeleted(CRhinoDoc& doc);
  // The visibility must be worked out again at the next update.
  bool IsStateDirty() const { return m_stateDirty; }
  // The document's visibility was put back behind the switch (a reading's
  // objects given back as found, as an Open's file holds them): the switch
  // stands where the document's pairs show it to stand. A pair only the
  // switch leaves so tells it (its source hidden and its proxy shown:
  // standing in; the reverse: at rest); a pair of which the user hid or
  // showed one (both hidden, both shown, or either marked with the user's
  // choice) tells nothing, and the switch keeps
  // its own standing, as the session that left the document so would: a
  // switch worked out again at whatever pass came next would show a proxy
  // the user hid. Pairs that disagree are worked out again at the next update.
  void ReadStandingFrom(CRhinoDoc& doc);
  // Which of each pair's members (a linked proxy and its live source) is
  // hidden, read from the links (the map may wait for a rescan).
  static UuidMap<bool> PairsHidden(const CRhinoDoc& doc);
  // Each member of a pair now that `hidden` holds is hidden or shown as it
  // says, outside undo recording, and the switch reads its standing from
  // them (ReadStandingFrom). An Undo or a Redo gives back how the side it
  // gives back showed its pairs: the host's replay brings back each version
  // as it was last shown or hidden, which may be by the switch at a seek
  // made after the step, and the switch may have left a pair for its next
  // update (a bake's proxy, hidden until the time moves).
  void ShowPairsAsHeld(CRhinoDoc& doc, const UuidMap<bool>& hidden);

  // ---- the user's own hide and show ----
  // Around a command of the host's that hides or shows objects at the
  // user's word (Hide, Show, ShowSelected): each source or proxy whose
  // visibility it changed keeps the user's choice as its mark
  // (common/ProxyLink.h) where the choice differs from what the switch
  // leaves it at now, and loses its mark where the two agree, written in
  // that command's undo step. The switch leaves a marked object as marked
  // whichever way it stands (Play, Stop, a seek, an Undo's working out
  // again), so a proxy the user hid stays hidden, and a source the user
  // showed shown, until the user's next Hide or Show, or the Undo of this one.
  void BeginUserVisibilityChange(const CRhinoDoc& doc);
  void EndUserVisibilityChange(CRhinoDoc& doc);

  // ---- switches ----
  bool IsCacheEnabled() const { return m_cacheEnabled; }
  // Proxies stand in for their sources now.
  bool IsCacheActive() const { return m_cacheActive; }
  bool AreProxiesHidden() const { return m_proxiesHidden; }
  bool IsHistoryPlaybackEnabled() const { return m_historyPlayback; }
  // Each marks the state dirty; switching the cache off deactivates it.
  void SetCacheEnabled(bool on);
  // False (nothing changed) when the value is the same.
  bool SetProxiesHidden(bool hidden);
  void SetHistoryPlayback(bool on) { m_historyPlayback = on; }

  // ---- the document ----
  // With the cache on: sources hidden and proxies shown when useProxies
  // (a proxy that cannot be shown leaves its source shown), the reverse
  // otherwise; entries whose source or proxy is gone are dropped. With the
  // cache off: sources shown, proxies hidden as AreProxiesHidden says. An
  // object the user marked hidden or shown stays so.
  void UpdateVisibility(CRhinoDoc& doc, bool useProxies);
  // Hides the proxies replaced since the last update that no source names
  // now: nothing else would hide them. The update starts with it.
  void HideReplaced(CRhinoDoc& doc);
  // Shows the sources that left the map (unregistered, or no longer named
  // by a link at a rebuild: an Undo took their proxy away) while their
  // proxies stood in, and that no proxy stands in for now: the switch hid
  // them and nothing else would show them again. The update runs it after
  // any rebuild.
  void ShowLetGo(CRhinoDoc& doc);
  // Shows, per source baked under the "TMN_HistoryProxyPP" layer, the frame
  // object sampled nearest the time while history playback is on, hiding
  // the source; hides what it showed when it goes off. While it shows the
  // baked frames the document's history update is off (the frames exist so
  // that the outputs are not rebuilt); the user's own setting comes back
  // when playback goes off or the baked layers are gone.
  void UpdateHistoryFrames(CRhinoDoc& doc, double time);
  // The cache is on and the source's proxy is a live object on visible layers.
  bool ShouldUseProxyFor(CRhinoDoc& doc, const ON_UUID& sourceId) const;

 private:
  UuidMap<ON_UUID> m_proxyOfSource;
  // Proxies a newer one replaced since the last visibility update.
  UuidSet m_replacedProxies;
  // Sources that left the map while their proxies stood in, since the last update.
  UuidSet m_letGoSources;
  // Sources of the proxies the command running now deleted.
  UuidSet m_sourcesOfDeleted;
  // The sources and proxies as the user's Hide or Show running now found them.
  struct PairMember {
    bool isProxy = false;
    ON_UUID partner = ON_nil_uuid;
    bool hidden = false;
  };
  UuidMap<PairMember> m_membersBeforeUserChange;
  // Whether the proxies stood in as the user's Hide or Show running now found them.
  bool m_standingInBeforeUserChange = false;
  bool m_cacheEnabled = false;
  bool m_proxiesHidden = false;
  bool m_cacheActive = false;
  bool m_stateDirty = true;
  bool m_mapStale = true;
  bool m_historyPlayback = false;
  UuidMap<ON_UUID> m_shownHistoryFrames;  // source layer id -> frame object shown for it
  bool m_historyFramesShown = false;
  // History update switched off by playback: the setting before, and the
  // document whose setting it is (its runtime serial number).
  bool m_historyUpdateSuspended = false;
  bool m_savedHistoryUpdate = true;
  unsigned int m_suspendedDocSerial = 0;

  // Notes a source leaving the map.
  void LetGo(const ON_UUID& sourceId);
  // Whether the switch, as it stands now, hides the member of that id.
  bool SwitchHides(CRhinoDoc& doc, const ON_UUID& id, const PairMember& member) const;
  void SuspendHistoryUpdate(CRhinoDoc& doc);
  void RestoreHistoryUpdate();
};

// Shows or hides a source, a proxy or a baked frame as the display of what
// stands in for what does: no edit, so the object's mode (a user's lock) is
// kept whichever way it goes.
void SetShownAsDisplayed(CRhinoDoc& doc, const ON_UUID& id, bool hidden);

// The layer and its parents (at most 64 in all) are visible; false for an index outside the table.
bool IsLayerChainVisible(CRhinoDoc& doc, int layerIndex);
