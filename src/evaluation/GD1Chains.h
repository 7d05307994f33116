#pragma once
// GD1 orbit chains: Count objects travelling one path one behind the other.
// Each chain source (the track's owner, its target and its extra followers)
// gets Count - 1 copies in the document, tagged with "Tamsorin.GD1.TrackId",
// "Tamsorin.GD1.SourceId", "Tamsorin.GD1.Index" and a rest pivot in
// "Tamsorin.GD1.ReferencePivot" (sources carry their rest pivot too), with
// "Tamsorin.GD1.ReferencePivotOwner" naming whose pivot it is. The
// copies are ordinary document objects, saved with it. The chain tells its
// own copies by what it recorded (animation/GD1ChainCopyRecord.h), not by
// those strings alone: a user's copy of a chain copy inherits them and stays
// the user's, and a pivot a copy brought along is not its own. Every scan includes hidden objects, so a hidden copy is reused
// or removed, never orphaned or duplicated.
#include <vector>

#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;
class ON_3dmObjectAttributes;

// "%.17g,%.17g,%.17g"; read back with "%lf,%lf,%lf" into a valid point, else unset (false).
ON_wString FormatPointString(const ON_3dPoint& point);
bool ParsePointString(const ON_wString& text, ON_3dPoint& point);
// fmod(x, 1) in [0, 1); 0 for values that are not finite.
double WrapUnit(double x);

// A chain holds at most this many objects per source (the source and its
// copies); a larger Count, from a damaged document or a typing slip, is
// reported and cut to it rather than filling the document.
inline constexpr int kMaxGD1ChainCount = 1000;
// max(1, min(Count, kMaxGD1ChainCount)).
int GD1ChainCount(const AnimationTrack& track);

// How far along the path copy i sits, as a fraction of the path.
struct GD1ChainSpacing {
  int count = 1;  // GD1ChainCount of the track
  bool spacingMode = false;
  double spacing = 0.0;  // model units
  double length = 0.0;   // the path's length in spacing mode
  double Fraction(int index) const;
};
GD1ChainSpacing ReadGD1ChainSpacing(CRhinoDoc& doc, const AnimationTrack& track);

// The base point when the object has one, else its bounding-box centre, else fallback.
ON_3dPoint ObjectAnchorPoint(const CRhinoObject& object, const ON_3dPoint& fallback);
// The owner first (unless among the members), then the path target and the extra followers.
std::vector<ON_UUID> GD1ChainSources(const AnimationTrack& track);
// Adds a copy of the source's geometry with the attributes; null for kinds
// that are not copied (points, instances, annotations).
const CRhinoObject* AddDuplicateObject(CRhinoDoc& doc, const CRhinoObject& source,
                                       const ON_3dmObjectAttributes& attributes);

// Creates, moves and deletes copies so each live chain source has exactly
// Count - 1 at their rest places; records the copy ids under the track id.
// Nothing for tracks that are not GD1 clips or whose owner is gone.
void SyncGD1ChainObjects(AnimationManager& manager, CRhinoDoc& doc, AnimationTrack& track);
// Deletes the copies of one source of one track.
void DeleteGD1ChainObjects(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& trackId, const ON_UUID& sourceId);
// Moves the sources, copies and carried group members back to rest before
// the chain is edited; nothing during a pass.
void RestoreGD1ChainRestPose(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& trackId);
// The pass's placement of a chain after the owner moved at time t: the other
// sources and every copy go to their places along the path.
void PlaceGD1ChainObjects(AnimationManager& manager, CRhinoDoc& doc, AnimationTrack& track, double t,
                          bool geometryReplaced);
