#pragma once
// What the gravity and impact commands share: picking, measuring the bodies'
// boxes, tagging the objects, and the one undoable edit a bake is (put back
// whole when the bake fails).
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "animation/AnimationUndo.h"

#include "simulation/GravityBake.h"
#include "rhinoSdk.h"

class AnimationManager;
class AnimationTrack;
struct BakeClipStyle;

namespace vorlane::simulation {

// 64-bit FNV-1a over the id's 16 bytes.
struct GuidHash {
  size_t operator()(const ON_UUID& id) const;
};
struct GuidEqual {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return ON_UuidCompare(a, b) == 0; }
};
using GuidSet = std::unordered_set<ON_UUID, GuidHash, GuidEqual>;

inline constexpr const wchar_t* kGravityGroupIdKey = L"Tamsorin.GravitySim.GroupId";
inline constexpr const wchar_t* kGravityKinematicIdsKey = L"Tamsorin.GravitySim.KinematicIds";

// The centre and half size per axis of the object's world box; false when
// the box or its centre is not valid.
bool GetObjectBoxCenter(const CRhinoObject& object, ON_3dPoint& centre, double& hx, double& hy, double& hz);
// The non-nil ids as id strings joined by ";"; empty when there are none.
ON_wString JoinGuidList(const std::vector<ON_UUID>& ids);
// Appends, in pick order, every picked object that exists, is not deleted,
// has an id, is not in `exclude` and is new to `seen`.
void CollectSelectedObjects(const CRhinoGetObject& get, std::vector<const CRhinoObject*>& objects, GuidSet& seen,
                            const GuidSet* exclude);

// A body that passed its checks before any track is touched.
struct MeasuredBody {
  ON_UUID objectId = ON_nil_uuid;
  ON_3dPoint centre = ON_3dPoint::Origin;
  double halfExtents[3] = {0, 0, 0};
  double gravityScale = 1.0;
};
// False for an object without an id or a usable box.
bool MeasureBody(const CRhinoObject& object, double gravityScale, MeasuredBody& body);

// Asks for a number with `value` as the default: a number is stored; Enter
// keeps the default; false (the command cancels) on cancel.
bool AskBakeNumber(const ON_wString& prompt, double& value);

// The manager's current time, 0 when not finite.
double BakeStartTime(const AnimationManager& manager);

// Puts a baked body's base point on its track's rest frame: its pivot, with
// the axes of the track's frame `axes` (a default frame at its own box centre
// when it has none, its other parts kept when it has one). The base point
// witnesses where the body stands, so a document saved mid-motion plays
// from the rest pose again after opening, and a base point elsewhere (a
// group member's default one sits at its group's centre) would read as the
// body standing off its rest, as axes turned off the track's (a path that
// turned the body where the bake found it) would read as a turn. Only that
// body is written; nothing happens for a missing or deleted object or a
// pivot that is not valid.
void GiveBakedBodyBasePoint(CRhinoDoc& doc, const ON_UUID& objectId, const ON_3dPoint& pivot, const ON_Plane& axes);

// One bake as one undo step: the animation's snapshot is taken when it
// opens, the user strings it sets are written when it finishes, and a failed
// bake puts the animation back and writes none. A bake that finds nothing to
// change (run again with the result it had) writes no string either, so it
// leaves no undo record.
class GravityBakeEdit {
 public:
  GravityBakeEdit(CRhinoDoc& doc, AnimationManager& manager, const wchar_t* label);
  // The body's GravitySim track, enabled, category 3, initial position and
  // pivots at the box centre, with its bake clip, and a base point on the
  // object when it has none; null when no track can be made. A body its
  // gravity track poses (a bake run again) is first put at that track's
  // rest with the user's change, and measured again there (`body`).
  AnimationTrack* PrepareTrack(MeasuredBody& body, const BakeClipStyle& style);
  // Sets (a non-empty value) or removes (an empty one) the user string when
  // the bake finishes.
  void SetUserString(const ON_UUID& objectId, const wchar_t* key, const ON_wString& value);
  // Puts the animation back as it was; no string is written.
  void RollBack();
  // Writes the strings (none when neither the animation nor any string
  // changes), invalidates the baked tracks' caches, seeks to the start,
  // redraws, refreshes the timeline and marks the document modified.
  void Finish(const std::vector<GravitySimBody>& bodies, double startTime);

 private:
  struct PendingString {
    ON_UUID objectId;
    const wchar_t* key;
    ON_wString value;
  };
  bool WriteUserString(const ON_UUID& objectId, const wchar_t* key, const ON_wString& value);
  // True when a string differs from what the object holds.
  bool StringsChangeSomething() const;

  CRhinoDoc& m_doc;
  AnimationManager& m_manager;
  AnimationUndoScope m_undo;
  std::vector<PendingString> m_pending;
};

}  // namespace vorlane::simulation
