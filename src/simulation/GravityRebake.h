#pragma once
// Baking a gravity clip again with edited parameters: the inspector page and
// the timeline's drag of a clip share it, so both bake the same keys.
#include "simulation/SimulationRecords.h"

class AnimationManager;
class AnimationTrack;

// Bakes `track` again from startTime at the gravity bake rate with params
// (sanitised here). With applyToGroup and a group id on the track's object,
// every live, visible object of the active document with that group id and
// a gravity track is baked together: each member keeps its own stored
// parameters but takes params' gravity, friction, restitution and duration;
// only the track's own object takes params' gravity scale. The colliders
// stored on the track's object are passed on. The baked tracks' caches are
// invalidated. False when nothing was baked (no active document for a group,
// no member, or the engine refused).
bool RebakeGravityClip(AnimationManager& manager, AnimationTrack& track, double startTime,
                       const GravitySimParams& params, bool applyToGroup);
