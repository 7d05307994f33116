#pragma once
// Offsets of exploded-view (BZ1Position) and move (YD1Position) tracks:
// their keys hold displacements along the axes of the track's orthonormal
// frame; these turn them into world vectors and back.
#include "on_plane.h"
#include "on_point.h"

class AnimationTrack;
struct TrackContext;

// Components along the frame's axes would be v.X, v.Y, v.Z: world -> frame.
ON_3dVector WorldToLocalOffset(const ON_Plane& frame, const ON_3dVector& world);
// local.x * X + local.y * Y + local.z * Z (no origin added): frame -> world.
ON_3dVector LocalToWorldOffset(const ON_Plane& frame, const ON_3dVector& local);
// The same, for a local offset held as a point (a key's value).
ON_3dVector FrameLocalToWorldVector(const ON_Plane& frame, const ON_3dPoint& local);

// The world offset of a BZ1 or YD1 track at time t: the Position-key offset
// mapped through the track's orthonormal frame; when the track has no usable
// Position keys, the translation of its transform about pivot at t, and when
// that offset is degenerate (length <= 2^-32) the transform's translation
// column. False when t is not finite or the result is not a valid vector.
// local, when given, receives the offset in the track's frame.
bool EvaluateBZ1WorldOffset(const TrackContext& context, const AnimationTrack& track, double t, const ON_3dPoint& pivot,
                            ON_3dVector& world, ON_3dVector* local = nullptr);
