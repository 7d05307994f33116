#pragma once
// Document objects made for one track, which go when the track goes: a GD2
// track's automatic preview proxy (the mesh its command made for a target
// that is not a mesh). A GD1 track's chain copies are removed by the
// manager's own track removal. Curl controllers and history-proxy frames are
// the user's or a bake's objects, not a track's, and stay.
#include <vector>

#include "on_uuid.h"

class AnimationManager;
class CRhinoDoc;

// The live generated objects of the track (by track id); empty for an
// unknown track or one that generated nothing.
std::vector<ON_UUID> FindObjectsGeneratedForTrack(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& trackId);
// Deletes them (before the track is removed: the track says what it made),
// drops the proxy from the manager's registry and shows its source again,
// which the proxy had stood in for, unless the user hid it. Returns how many objects were deleted.
// Undo recording is the caller's choice.
int DeleteObjectsGeneratedForTrack(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& trackId);
