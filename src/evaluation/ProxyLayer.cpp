/*
 * Finds or adds the layer for proxies and builds their names, neither step needing the other.
 */
#include "evaluation/ProxyLayer.h"

#include "rhinoSdk.h"

int EnsureProxyLayer(CRhinoDoc& doc) {
  CRhinoLayerTable& layers = doc.LayerTable();
  int index = layers.FindLayerFromName(L"TMN_Proxy", true, -1);
  // A layer already there keeps its own colour and visibility.
  if (index < 0) {
    ON_Layer layer;
    layer.m_name = L"TMN_Proxy";
    layer.m_color = ON_Color(160, 160, 160);
    layer.m_visible = true;
    index = layers.AddLayer(layer);
  }
  return index >= 0 && index < layers.LayerCount() ? index : -1;
}

ON_wString MakeProxyName(const CRhinoObject& object, const wchar_t* unnamedBase) {
  ON_wString name = object.Attributes().m_name;
  // A null unnamedBase leaves an unnamed object's proxy called just "_proxy".
  if (name.IsEmpty()) name = unnamedBase ? unnamedBase : L"";
  name += L"_proxy";
  return name;
}
