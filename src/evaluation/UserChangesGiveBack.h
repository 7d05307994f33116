#pragma once
// The user's unkeyed changes (U of "Where an object stands") given back after
// the plug-in posed the objects for a reading of its own: an export resets
// the scene to rest, which takes every U back, and seeks; what the user did
// by hand and no key took stands again afterwards, as it stood before.
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"

class AnimationManager;
class CRhinoDoc;

// Moves each object by its change again, as the plug-in's own move (no
// watcher notes it, no undo step records it), and gives the record the
// change back as the object's U since the P the passes left it at.
void GiveBackUserChanges(AnimationManager& manager, CRhinoDoc& doc, const UuidMap<UserChange>& changes);
