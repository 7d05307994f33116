#pragma once
// Resolving what the keyframe and motion commands act on, and the document
// strings they share with the timeline.

#include "rhinoSdk.h"

namespace vorlane::commands {

// The object a proxy stands for: the id its "Tamsorin.ProxySourceId" string
// names when that string parses to a non-nil id of a live object of the
// document, else the object's own id. Every command that keys a target goes
// through this, so an object and its proxy are one target.
ON_UUID ResolveProxySource(const CRhinoDoc& document, const CRhinoObject& object);

// "Tamsorin.ClipTypeLabel." + the clip id in openNURBS text form: the document
// user string holding the role label the timeline shows for that clip.
ON_wString ClipTypeLabelKey(const ON_UUID& clipId);
// "Tamsorin.ClipTypeLabelHidden." + the clip id: its hidden flag.
ON_wString ClipTypeLabelHiddenKey(const ON_UUID& clipId);

}  // namespace vorlane::commands
