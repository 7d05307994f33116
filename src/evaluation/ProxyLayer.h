#pragma once
// The layer and names of the proxies that commands and bakes add in place of
// their sources.
#include "on_string.h"

class CRhinoDoc;
class CRhinoObject;

// The index of the layer "TMN_Proxy": found by name, else added (visible,
// colour (160, 160, 160)); -1 when the layer table gives no valid index.
// Found first because the layer table refuses a repeated name.
int EnsureProxyLayer(CRhinoDoc& doc);
// The object's name, or unnamedBase when it has none, followed by "_proxy".
ON_wString MakeProxyName(const CRhinoObject& object, const wchar_t* unnamedBase);
