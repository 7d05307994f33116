// The manager's side of the proxy registry: the switches that act on the
// active document at once, and when the transport wants proxies shown.
#include "animation/AnimationManager.h"
#include "animation/MorphBindings.h"
#include "common/ProxyLink.h"
#include "rh_app.h"
#include "rh_doc.h"

void AnimationManager::SetProxyCacheEnabled(bool on) {
  proxies.SetCacheEnabled(on);
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  UpdateProxyVisibility(*doc);
  if (!suppressRedraw) doc->Redraw();
}

void AnimationManager::SwitchProxyCacheOnForProxiedPaths(const CRhinoDoc& doc) {
  if (proxies.IsCacheEnabled()) return;
  for (const CRhinoObject* object : doc.Objects()) {
    if (!object || object->IsDeleted() || !IsLinkedProxy(object->Attributes(), object->Id())) continue;
    if (!HasGD2ProxyMark(object->Attributes())) continue;
    if (GetTrack(ReadProxyLink(object->Attributes(), object->Id()), TrackType::GD2Clip)) {
      proxies.SetCacheEnabled(true);
      return;
    }
  }
}

void AnimationManager::SetProxiesHidden(bool hidden) {
  if (!proxies.SetProxiesHidden(hidden)) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  UpdateProxyVisibility(*doc);
  if (!suppressRedraw) doc->Redraw();
}

void AnimationManager::SetHistoryProxyPlayback(bool on) {
  proxies.SetHistoryPlayback(on);
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  UpdateHistoryProxyFrames(*doc);
  if (!suppressRedraw) doc->Redraw();
}

void AnimationManager::UpdateProxyVisibility(CRhinoDoc& doc) {
  const bool wasStandingIn = proxies.IsCacheActive();
  // Proxies stand in while the time moves, and in the document preview once it left the start.
  proxies.UpdateVisibility(doc, playing || transport.IsSeeking() || (bz1PreviewMode == 0 && currentTime > 1e-6));
  if (!wasStandingIn || proxies.IsCacheActive()) return;
  // Back in hiding, a proxy the pass reshaped (a path bend) takes back its
  // rest shape: a proxy at rest shows no pose, whichever step hid it.
  for (const auto& [source, proxy] : proxies.Map()) {
    const auto original = storedOriginals.Geometry().find(proxy);
    const CRhinoObject* object = ON_UuidIsNil(proxy) ? nullptr : doc.LookupObject(proxy);
    if (original != storedOriginals.Geometry().end() && object && !object->IsDeleted() && object->IsHidden())
      WriteStoredGeometry(doc, proxy, original->second);
  }
}
