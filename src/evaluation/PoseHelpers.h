#pragma once
// Frames turned into rotations: orthonormalising a plane, its unit
// quaternion, the half-turn of a frame that best continues a rotation, the
// extent ratio of sampled scale, and the scope in which a sampler seeks the
// animation and gets the transport back afterwards.
#include "evaluation/AsFoundGiveBack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "on_plane.h"
#include "on_quaternion.h"
#include "on_uuid.h"

class AnimationManager;

// Origin kept; unit perpendicular right-handed axes, world axes where degenerate.
ON_Plane OrthonormalizePlane(const ON_Plane& p);
// The unit quaternion of the matrix whose columns are the plane's axes.
ON_Quaternion QuaternionFromFrame(const ON_Plane& p);
// |q . reference| with q = QuaternionFromFrame(p); -1 when q does not unitize.
double RotationSimilarity(const ON_Quaternion& reference, const ON_Plane& p);
// The plane or one of its three half-turns, whichever is nearest the reference (ties keep the earlier).
ON_Plane MatchPlaneToRotation(const ON_Plane& p, const ON_Quaternion& reference);
// current / stored, 1 where that is not finite and positive (stored of ~0 counts as 1).
double SafeExtentRatio(double current, double stored);
// f * q * conjugate(f) with f = QuaternionFromFrame(plane), unit; identity when degenerate.
ON_Quaternion RotateQuaternionIntoFrame(const ON_Plane& plane, const ON_Quaternion& q);
// The object has an active QuaternionKey or XZ1Clip track.
bool HasActiveRotationKeyTrack(const AnimationManager& manager, const ON_UUID& objectId);

// Pauses the transport while a command poses the scene for its own reading
// (a sampling run, a bake, a bake's check) and puts it back: on entry it
// keeps the time, pauses when playing, silences the manager's logs and, for
// a bake, sets its bake-scope flag; on exit it puts every object at rest,
// restores the logs and the flag, plays on when it was playing and seeks to
// the kept time, or, when the scene stood at rest on entry (a Stop before
// the command, no pass since), returns to rest there, as the command found
// it. Then every object it posed is given back exactly as it found it,
// with its standing and the stored rest shapes (the seek back stands only to
// the rounding of the poses it inverts, and the reset copies the stored rest
// shapes again): a check or a sampling only reads, and a bake changes
// nothing of the scene but the objects it adds and those it names
// (`Leave`), which stand as its seek back posed them, the user's unkeyed
// changes given back over their poses. A null manager does nothing, and
// Seek answers false.
class PlaybackSamplingScope {
 public:
  // `bakeScope`: the bake-scope flag is set for the scope; a check or a
  // sampling that writes nothing the pass poses by leaves it.
  explicit PlaybackSamplingScope(AnimationManager* manager, bool bakeScope = true);
  ~PlaybackSamplingScope();
  PlaybackSamplingScope(const PlaybackSamplingScope&) = delete;
  PlaybackSamplingScope& operator=(const PlaybackSamplingScope&) = delete;
  // Puts every animated object into its state at the time, in seconds; the
  // manager's Seek answer.
  bool Seek(double t);
  // The bake changes the object of its own: it is not given back as found.
  void Leave(const ON_UUID& objectId) { m_asFound.Leave(objectId); }

 private:
  // First: they give back after the seek back, the changes over the poses of
  // a bake's own objects (a reading's holds none), then everything else as
  // found.
  AsFoundGiveBackScope m_asFound;
  UserChangesKeptScope m_userChanges;
  AnimationManager* m_manager;
  double m_time = 0.0;
  bool m_wasPlaying = false;
  bool m_wasAtRest = false;
  bool m_verbose = false;
  bool m_setBakeScope = true;
  bool m_bakeScope = false;
};
