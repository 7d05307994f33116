#pragma once
// The gravity bakes: bodies fall as points onto horizontal ground planes of
// their own (no contact between bodies, none with colliders), stepped frame
// by frame with the ground bounce step; every body's track receives one
// position and one identity rotation key per frame, the gravity channels on
// its first position key, one rotation clip over the bake and the duration.
// UI thread only.
#include <vector>

#include "simulation/SimulationRecords.h"
#include "on_uuid.h"

class AnimationTrack;

// One body of a multi-body bake: its GravitySim track (not owned) and parameters.
struct GravitySimBody {
  AnimationTrack* track = nullptr;
  GravitySimParams params;
};

// Bakes one body from startTime (0 when not finite) at fps over its own
// duration; the stored sub-step count is raised for thin, fast-falling
// boxes (at most 128). False, the track unchanged, when fps is not finite or
// not above 0.
bool SimulateGravityBody(AnimationTrack& track, double startTime, double fps, const GravitySimParams& params);

// Bakes every body over the longest duration among them, on one frame grid.
// The colliders take no part in the motion. False, nothing written, when fps
// is not finite or not above 0, the list is empty, an entry has no track, or
// colliders are given while there is no animation manager.
bool SimulateGravityBodies(const std::vector<GravitySimBody>& bodies, double startTime, double fps,
                           const std::vector<ON_UUID>* colliderIds);
