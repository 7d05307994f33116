#pragma once
// The layer and names of the preview proxies the commands make.
#include "rhinoSdk.h"

namespace vorlane::commands {

// The index of the layer "TMN_Proxy" (found by name, else added with the
// colour (160, 160, 160)); -1 when the layer table gives no valid index.
int EnsureProxyLayer(CRhinoDoc& doc);
// The object's name, or "GD2" when it has none, followed by "_proxy".
ON_wString MakeProxyName(const CRhinoObject& object);

}  // namespace vorlane::commands
