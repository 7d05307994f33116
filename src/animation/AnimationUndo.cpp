#include "animation/AnimationUndo.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "animation/AnimationBlock.h"
#include "animation/AnimationManager.h"
#include "animation/MorphState.h"
#include "animation/AnimationTrack.h"
#include "animation/BasePointService.h"
#include "animation/ConstraintService.h"
#include "animation/MechanismService.h"
#include "animation/TrackRegistry.h"
#include "animation/UuidMaps.h"
#include "common/TimelinePanelService.h"
#include "common/UndoRecordingPause.h"
#include "common/TransformMath.h"
#include "on_archive.h"
#include "rh_app.h"
#include "rh_object.h"

namespace {

constexpr const wchar_t* kDefaultLabel = L"Animation Edit";

// The archive version every snapshot is stamped with.
constexpr int kSnapshotArchiveVersion = 70;
constexpr unsigned int kSnapshotOpenNurbsVersion = 0;

// Per object whose rest the replayed steps moved: the pose it stands at, at
// the rest the outgoing tracks hold, from the rest the restored ones hold.
using RestPoses = UuidMap<KeptRest>;

// A time and whether the scene stood at rest there (a Stop, no pass since).
struct CommandBegin {
  double time = 0;
  bool atRest = false;
  // At rest: the poses written since the Stop (a K), which a return to rest
  // there gives again (`PoseAgainAtRest`).
  UuidMap<AppliedPose> posesAtRest;
  // Which member of each proxy pair was hidden (ProxyRegistry::PairsHidden).
  UuidMap<bool> pairsHidden;
};

// An object's version: its runtime serial number (a new one when it is
// replaced) and its attributes' strings.
struct ObjectVersion {
  unsigned int serial = 0;
  size_t strings = 0;
};

// The Undo or Redo command that runs now, and the snapshot its animation
// steps left to restore (the last one replayed wins: the earliest "before"
// on undo, the latest "after" on redo), with the rests of every step replayed.
struct UndoCommandState {
  bool running = false;
  bool pending = false;
  // A step without a snapshot put tracks back.
  bool tracksPutBack = false;
  AnimationSnapshot snapshot;
  ON_UUID ownerId = ON_nil_uuid;
  UnkeyedMoves moved;
  UnwrittenPoses poses;
  RestPoses restPoses;
  // The objects a Redo put at the rest the redone edit left them at before
  // its steps replayed: no rest move is applied to them afterwards.
  UuidSet restsPlaced;
  // Each object's version where the record's document steps are about to be
  // replayed: one replaced since is one those steps wrote (and, for the
  // reset under the outgoing tracks, one whose strings they rewrote).
  UuidMap<ObjectVersion> versions;
  // A Redo of a record without an animation step: where it left the user's
  // changes over poses, given back once its document steps are replayed.
  UnkeyedMoves redoneChanges;
  // An Undo of a record without an animation step whose command moved the
  // time (a bind seeks to 0 s first): the hand changes it found, given back
  // at the time it found them once its steps are replayed.
  UnkeyedMoves foundChanges;
  // A record without an animation step: the poses its side given back held
  // for the objects whose pose its command changed (none: the object had
  // none there), taken by those its steps rewrite once they are replayed.
  UuidMap<AppliedPose> sidePoses;
  UuidSet posesChanged;
  // Where the side given back stood (the time, at rest or posed), when the
  // record's times are known.
  CommandBegin sideGivenBack;
  bool sideKnown = false;
};
UndoCommandState g_undoCommand;

// The objects the replayed steps wrote, while the outgoing tracks are reset.
UuidSet g_writtenByReplay;

bool g_restoringSnapshot = false;

// The running Undo or Redo gave a body a mechanism constrains back, or gave
// it back a change of the user's (`NoteMechanismBodyGivenBack`): the
// mechanism answers it once the Undo ends (`TakeMechanismChangeGivenBack`).
bool g_mechanismChangeGivenBack = false;

// The time each undo record was made at: where the command found the
// document and where it left it. Keyed by the record's serial number.
struct RecordTimes {
  double found = 0;
  double left = 0;
  // The scene stood at rest there (a Stop, no pass since), not at the pose
  // of the time: a proxy hidden and its source shown, every object at rest.
  bool foundAtRest = false;
  bool leftAtRest = false;
  // The objects whose rest the record's edit took where they stood, with the
  // move the edit made of each object itself (KeptRest::moved).
  UuidMap<ON_Xform> restsTaken;
  // The record holds an animation step, which gives back the changes its
  // sides held itself.
  bool edit = false;
  // The user's hand changes where the record left the document (over poses,
  // or of objects with tracks made before any pass posed them): a seek since
  // drops them, and the steps before the record stand with them.
  UnkeyedMoves changesLeft;
  // Where the command found them, when it left the document at another time
  // (or at rest where it found it posed, or the reverse): its own seek
  // dropped them, and the steps before the record stand with them.
  UnkeyedMoves changesFound;
  // The user's hand changes of the objects whose rest the edit took where
  // they stood, as the edit found them: the record's steps hold their
  // attributes as the edit left them from there, so a Redo after a seek that
  // dropped the changes gives them back before its steps replay.
  UnkeyedMoves changesOfRestsTaken;
  // The objects whose pose the command changed (as a bind's seek posed a
  // captive over its new shape), with the pose each held where the command
  // found it and where it left it (absent: none). A step without an
  // animation step that rewrites such an object gives back the version
  // those poses were given to: the record must not keep the other's.
  UuidSet posesChanged;
  UuidMap<AppliedPose> posesFound, posesLeft;
  // Each side that stood at rest: the poses it held all the same (a K there).
  UuidMap<AppliedPose> posesAtRestFound, posesAtRestLeft;
  // How each side showed the proxy pairs.
  UuidMap<bool> pairsHiddenFound, pairsHiddenLeft;
};
std::map<unsigned int, RecordTimes> g_recordTimes;
// Where the commands running now began (a script may run one inside another),
// with the hand changes the outermost one found (TakeHandChangesLeft).
struct BegunCommand {
  CommandBegin at;
  UnkeyedMoves changes;
  UuidMap<AppliedPose> poses;
};
std::vector<BegunCommand> g_commandBegins;

// The objects the user moved by hand, as they stand: over their poses, over
// the animation as it came (a group member in a document just opened, posed
// by its group's track), and objects with tracks of their own moved before
// any pass posed them (right after an Open, where the file put them), since
// the next pass drops such a change as well. Any other change is no record's
// to give back: an object without a track keeps its place, and a body the
// mechanisms place follows their own rule for a hand change.
UnkeyedMoves TakeHandChangesLeft(AnimationManager& manager, const CRhinoDoc& doc) {
  UnkeyedMoves moves = TakeUnkeyedMoves(manager, doc);
  // A follower stands where its records place it, as a keyed object stands
  // at its track's pose: what its bind does not keep of a hand change (a
  // Follow's turn where it takes its driver's axes) is a look the next seek
  // drops, which the Undo of a later step gives back. So does a captive
  // whose cage a track animates: the next pass shapes it as the cage stands,
  // even from a scene a Stop left at rest. The bindings are read from the
  // document as it is, not as the last pass found it: an Undo that put
  // tracks back since has them read again, with no pass in between.
  auto shapedByAnimatedCage = [&](const ON_UUID& id) {
    ON_UUID control;
    return manager.GetMorphControlOfCaptive(id, control) && manager.HasActivePrimaryTrack(control);
  };
  std::erase_if(moves.objects, [&](const UnkeyedMoves::Moved& object) {
    return object.change.transforms <= 0 ||
           (object.change.sincePass == 0 && !object.change.overAnimation && !manager.Registry().HasObject(object.id) &&
            !Constraints().IsObjectPlaced(doc, object.id) && !shapedByAnimatedCage(object.id));
  });
  // The poses of those objects alone: each is given back over the pose it
  // stood at (`GiveBackDroppedChanges`).
  UuidMap<AppliedPose> poses;
  for (const UnkeyedMoves::Moved& object : moves.objects)
    if (const auto pose = moves.poses.find(object.id); pose != moves.poses.end()) poses.insert(*pose);
  moves.poses = std::move(poses);
  return moves;
}

// The two frames are the same, bit for bit as stored.
bool SameFrame(const XYZFrame& a, const XYZFrame& b) {
  return a.hasPoint == b.hasPoint && a.hasFrame == b.hasFrame && a.hasExtents == b.hasExtents && a.point == b.point &&
         a.frame.origin == b.frame.origin && a.frame.xaxis == b.frame.xaxis && a.frame.yaxis == b.frame.yaxis &&
         a.frame.zaxis == b.frame.zaxis && a.extents == b.extents;
}

// Puts an object back as a side holds it: its geometry, and the base point
// its attribute strings held with it, so that where the object stands and
// the pose the engines read from its frame agree again.
bool PutObjectBack(CRhinoDoc& doc, const UnkeyedMoves::Moved& object) {
  if (!doc.ReplaceObject(CRhinoObjRef(object.id), *object.geometry, true)) return false;
  const CRhinoObject* live = doc.LookupObject(object.id);
  XYZFrame now;
  if (object.frame && live && !(BasePoints().GetFrameFromAttributes(*live, now) && SameFrame(now, *object.frame)))
    BasePoints().WriteFrameAttributes(doc, object.id, *object.frame);
  return true;
}

// The pass gave both poses the same transform, to within the last bits,
// whatever the mechanism's moves folded into either.
bool SamePassPose(const AppliedPose& a, const AppliedPose& b) {
  ON_Xform back = b.PassTransform();
  return back.Invert() && IsIdentityXform(a.PassTransform() * back, kIdentityXformTolerance);
}

// The changes over poses `side` held that the objects no longer hold (a seek
// dropped them with the poses they followed) are given back, each object put
// where it stood with it, at the time the side was taken at (a pass at
// another time poses the objects elsewhere). The parts made in `undone`, the
// record an Undo takes off, stay off: its steps put those objects back.
// `rewritten`: the objects the replayed steps wrote as the side holds them,
// which stand with the side's change whatever change they hold now (an
// earlier part a seek had answered, which the pose given back made hold
// again, or the record's own part come back alone): the geometry is that
// side's, so its change is the one to stand with.
void GiveBackDroppedChanges(AnimationManager& manager, CRhinoDoc& doc, const UnkeyedMoves& side, unsigned undone,
                            const UuidSet& rewritten = {}) {
  if (side.objects.empty() || manager.IsPlaying() || std::abs(manager.GetCurrentTime() - side.time) > 1e-9) return;
  StandingRecord& standing = manager.Pass().Standing();
  InternalTransformScope internal(&manager);
  // Part of the Undo or Redo: no record of its own.
  const UndoRecordingPause paused(doc);
  for (const UnkeyedMoves::Moved& object : side.objects) {
    if (standing.UserChangeOf(object.id) && !rewritten.count(object.id)) {
      // The change still holds over the placement it was left over, but
      // the steps put back make the next constraint pass place followers
      // from their drivers again: it takes the change as the user's, as
      // for one given back, rather than the move as one it has led.
      Constraints().UserChangeGivenBack(doc, object.id);
      continue;
    }
    UserChange change = object.change;
    if (undone != 0) {
      std::erase_if(change.parts, [&](const UserChange::Part& part) { return part.record == undone; });
      RecomposeFromParts(change);
    }
    const CRhinoObject* live = doc.LookupObject(object.id);
    if (change.transforms <= 0 || !live || live->IsDeleted() || !object.geometry) continue;
    if (!PutObjectBack(doc, object)) continue;
    // It stands over the pose it stood at there: the same pose of the
    // animation as the pass at that time gives it now, with the mechanism's
    // answer to the change folded in, which that pass does not give
    // (`MechanismMoved`); over the pass's pose alone, the next seek put a
    // keyed crank off its key by that move.
    if (const auto pose = side.poses.find(object.id); pose != side.poses.end())
      if (const AppliedPose* now = standing.AppliedTo(object.id); now && SamePassPose(pose->second, *now))
        standing.PutSidePoseBack(object.id, pose->second);
    manager.GiveBackUserChange(object.id, change, side.PassesSince(object.change));
    NoteMechanismBodyGivenBack(doc, object.id);
    // A follower stands with the change again: the next constraint pass
    // takes it as the user's, as the pass right after it did.
    Constraints().UserChangeGivenBack(doc, object.id);
  }
  doc.Redraw();
}

// The mechanism answers the changes given back to its bodies before the
// record's steps replay, as the command that made them answered them: the
// other bodies then stand where the side given back held them. The seek to
// the record's time solved them for the bodies without the changes, and a
// step that puts back only attributes (a Group's) wrote over them the base
// points they held at the answer, which their geometry no longer stood at:
// the solve after the steps, reading them by those base points, found them
// where the answer puts them and left them where the seek had, off their
// frames for good. The answer is made again once the steps are in
// (`TakeMechanismChangeGivenBack`), from the arrangement they put back.
void AnswerChangesBeforeTheSteps(AnimationManager& manager, CRhinoDoc& doc) {
  if (g_mechanismChangeGivenBack) AnswerMechanismFromRest(manager, doc);
}

// The same pose of the same object, bit for bit: a pass that gives it again
// changes nothing the record must know.
bool SamePose(const AppliedPose& a, const AppliedPose& b) {
  return a.transform == b.transform && a.mechanismMove == b.mechanismMove &&
         ON_UuidBytesEqual(a.objectId, b.objectId) && ON_UuidBytesEqual(a.driverId, b.driverId);
}

void NotePosesChanged(RecordTimes& times, const UuidMap<AppliedPose>& found, const UuidMap<AppliedPose>& left) {
  times.posesChanged.clear();
  times.posesFound.clear();
  times.posesLeft.clear();
  auto note = [&](const ON_UUID& id) {
    if (!times.posesChanged.insert(id).second) return;
    if (const auto it = found.find(id); it != found.end()) times.posesFound.insert(*it);
    if (const auto it = left.find(id); it != left.end()) times.posesLeft.insert(*it);
  };
  for (const auto& [id, pose] : found)
    if (const auto it = left.find(id); it == left.end() || !SamePose(pose, it->second)) note(id);
  for (const auto& [id, pose] : left)
    if (!found.count(id)) note(id);
}

void NoteRecordTimes(unsigned int record, double found, double left, bool foundAtRest, bool leftAtRest) {
  if (record == 0) return;
  RecordTimes& times = g_recordTimes[record];
  times.found = found;
  times.left = left;
  times.foundAtRest = foundAtRest;
  times.leftAtRest = leftAtRest;
  // Records the host dropped long ago are of no use; serial numbers only grow.
  constexpr size_t kKept = 4096;
  while (g_recordTimes.size() > kKept) g_recordTimes.erase(g_recordTimes.begin());
}

void NoteRestsTaken(unsigned int record, const std::vector<KeptRest>& kept) {
  if (record == 0) return;
  for (const KeptRest& rest : kept) g_recordTimes[record].restsTaken[rest.objectId] = rest.moved;
}

void NoteChangesOfRestsTaken(unsigned int record, const UnkeyedMoves& found, const std::vector<KeptRest>& kept) {
  if (record == 0) return;
  UnkeyedMoves changes;
  changes.time = found.time;
  for (const UnkeyedMoves::Moved& object : found.objects)
    if (object.change.transforms > 0 && std::any_of(kept.begin(), kept.end(), [&](const KeptRest& rest) {
          return ON_UuidCompare(rest.objectId, object.id) == 0;
        })) {
      changes.objects.push_back(object);
      // With the pose it stood over: a keyed body the mechanism answered
      // stands over its pass's pose with that answer folded in, and the
      // change given back over the pass's pose alone left the record off
      // where the body stands, so the resets that carry it to the outgoing
      // rest and back took its base point elsewhere.
      if (const auto pose = found.poses.find(object.id); pose != found.poses.end()) changes.poses.insert(*pose);
    }
  g_recordTimes[record].changesOfRestsTaken = std::move(changes);
}

double CurrentTimeOr(double fallback) {
  const AnimationManager* manager = GetTrackAnimationManager();
  return manager ? manager->GetCurrentTime() : fallback;
}

// The scene stands at rest, stopped (a Stop, no pass since).
bool StoppedAtRest(const AnimationManager* manager) {
  return manager && !manager->IsPlaying() && manager->StandsAtRest();
}

bool StandsAtRestNow() { return StoppedAtRest(GetTrackAnimationManager()); }

// The driver that writes an object's pose record: its track's object, or the object.
ON_UUID PoseDriver(const ON_UUID& id, const AppliedPose& pose) {
  return ON_UuidIsNil(pose.driverId) ? id : pose.driverId;
}

// A scene at rest holds the poses written since the Stop: K keys an object
// where it stands, and it stands at its keys' pose of the time while the
// others stay at rest. The reset to rest that stands the scene as such a side
// did drops them: each object a track still poses goes back to its pose.
void PoseAgainAtRest(AnimationManager& manager, const UuidMap<AppliedPose>& poses) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (poses.empty() || !doc || manager.IsPlaying() || !manager.StandsAtRest()) return;
  StandingRecord& standing = manager.Pass().Standing();
  InternalTransformScope internal(&manager);
  const UndoRecordingPause paused(*doc);
  for (const auto& [id, pose] : poses) {
    if (standing.AppliedTo(id) || !manager.Registry().HasObject(PoseDriver(id, pose)) || !pose.transform.IsValid())
      continue;
    const ON_UUID shown = ON_UuidIsNil(pose.objectId) ? id : pose.objectId;
    const CRhinoObject* object = doc->LookupObject(shown);
    if (!object || object->IsDeleted()) continue;
    if (IsIdentityXform(pose.transform, kIdentityXformTolerance) ||
        manager.MoveObjectAsAPose(*doc, shown, pose.transform))
      standing.PutPoseBack(id, pose);
  }
}

// The scene where a side of a record stood: at rest (every object at its
// rest, a proxy hidden and its source shown, as a Stop leaves them) or at
// the pose of the time. Neither the time alone nor the objects tell which.
// `posesAtRest`: the poses a side at rest held (`PoseAgainAtRest`).
void StandAsTheSideDid(AnimationManager& manager, double time, bool atRest, const UuidMap<AppliedPose>& posesAtRest) {
  if (manager.IsPlaying()) return;
  const bool sameTime = std::abs(manager.GetCurrentTime() - time) <= 1e-9;
  if (atRest) {
    if (!sameTime || !manager.StandsAtRest()) {
      manager.ReturnToRestAt(time);
      PoseAgainAtRest(manager, posesAtRest);
    }
  } else if (!sameTime || manager.StandsAtRest()) {
    manager.Seek(time);
  }
}

// Pose records set aside, with the user's changes over them: a change holds
// only over the pose it followed, so one left in the record while its pose
// is away would be forgotten by the resets, and the object, given its pose
// back, would stand with the change taken for part of its rest.
struct PosesSetAside {
  UuidMap<AppliedPose> poses;
  UuidMap<UserChange> changes;
};

// Pose records no outgoing track writes (an object left where a track taken
// away since put it, as a cleared explosion leaves it) and records of
// deleted objects (an Undo may bring the object back as it stood): the
// step did not write them and its resets must not take them. Taken out of
// the pass's records.
PosesSetAside SetAsideUnwrittenPoses(AnimationManager& manager) {
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  StandingRecord& standing = manager.Pass().Standing();
  const UuidMap<UserChange> held = standing.HeldChanges();
  PosesSetAside aside;
  aside.poses = standing.SetPosesAside([&](const ON_UUID& id, const AppliedPose& pose) {
    const CRhinoObject* object = doc ? doc->LookupObject(id) : nullptr;
    const bool deleted = object && object->IsDeleted();
    return deleted || !manager.Registry().HasObject(PoseDriver(id, pose));
  });
  for (const auto& [id, change] : held)
    if (aside.poses.count(id)) aside.changes.emplace(id, change);
  return aside;
}

// A record set aside goes back where no pass wrote one meanwhile, and the
// change over it with it (a pass that posed the object since answered it).
void PutBackPoseSetAside(AnimationManager& manager, const PosesSetAside& aside, const ON_UUID& id,
                         const AppliedPose& pose) {
  if (!manager.Pass().Standing().PutPoseBack(id, pose)) return;
  if (const auto change = aside.changes.find(id); change != aside.changes.end())
    manager.GiveBackUserChange(id, change->second);
}

void PutBackUnwrittenPoses(AnimationManager& manager, const PosesSetAside& aside) {
  for (const auto& [id, pose] : aside.poses) PutBackPoseSetAside(manager, aside, id, pose);
}

// The side given back holds objects at poses no track of it writes: an object
// without a record stands at its rest and is put at that pose.
void PoseUnwrittenObjects(AnimationManager& manager, const UnwrittenPoses& side) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (side.empty() || !doc) return;
  StandingRecord& standing = manager.Pass().Standing();
  InternalTransformScope internal(&manager);
  const UndoRecordingPause paused(*doc);
  for (const auto& [id, pose] : side) {
    if (standing.AppliedTo(id) || manager.Registry().HasObject(PoseDriver(id, pose))) continue;
    const ON_UUID shown = ON_UuidIsNil(pose.objectId) ? id : pose.objectId;
    const CRhinoObject* object = doc->LookupObject(shown);
    if (!object || object->IsDeleted()) continue;
    // Moved as a pose is, with its base point: a base point left at the rest
    // would be the pivot of the next key, which a fresh run keys where the
    // object stands.
    if (manager.MoveObjectAsAPose(*doc, shown, pose.transform)) standing.PutPoseBack(id, pose);
  }
}

// The innermost edit scope open now: the one a rest taken is kept in.
AnimationUndoScope* g_openScope = nullptr;

// A step replayed after those already in `poses`: on undo its rests lie
// nearer the restored tracks (its kept pose applies first), on redo the
// objects leave its rests for those after it (its inverse pose).
void AddRestPoses(RestPoses& poses, const std::vector<KeptRest>& kept, bool bUndo) {
  for (const KeptRest& rest : kept) {
    ON_Xform step = rest.move;
    if (!bUndo && !step.Invert()) continue;
    const auto [it, made] = poses.try_emplace(rest.objectId, rest);
    it->second.move = made ? step : it->second.move * step;
    it->second.shownId = rest.shownId;
  }
}

// The attributes' strings of an object, as one number: a step that puts
// back only its attributes (a base point's strings) keeps the object.
size_t StringsOf(const CRhinoObject& object) {
  size_t seed = 0;
  const std::hash<std::wstring> hash;
  for (const auto& [key, value] : object.Attributes().GetUserStrings())
    for (const ON_wString* text : {&key, &value})
      seed ^= hash(std::wstring(text->Array() ? text->Array() : L"")) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
  return seed;
}

// Each live object's version.
UuidMap<ObjectVersion> ObjectVersions(const CRhinoDoc& doc) {
  UuidMap<ObjectVersion> versions;
  for (const CRhinoObject* object : doc.Objects())
    versions[object->Attributes().m_uuid] = {object->RuntimeSerialNumber(), StringsOf(*object)};
  return versions;
}

// The live objects replaced since `versions` were taken (none without them),
// and with `strings`, those whose attributes' strings were rewritten too.
UuidSet ChangedSince(const UuidMap<ObjectVersion>& versions, bool strings) {
  UuidSet written;
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || versions.empty()) return written;
  for (const CRhinoObject* object : doc->Objects()) {
    const auto found = versions.find(object->Attributes().m_uuid);
    if (found == versions.end() || found->second.serial != object->RuntimeSerialNumber() ||
        (strings && found->second.strings != StringsOf(*object)))
      written.insert(object->Attributes().m_uuid);
  }
  return written;
}

UuidSet WrittenSince(const UuidMap<ObjectVersion>& versions) { return ChangedSince(versions, false); }

// Each object whose rest an edit took where it stood, from the rest the
// outgoing tracks hold to the one the restored tracks hold: the inverse of
// the rest moves kept between them (AddRestPoses), as a pose is moved (its
// base point with it, no undo record). No pose record is written for it: it
// stands at the restored tracks' rest, as the record then says.
void MoveToRestoredRests(AnimationManager& manager, const RestPoses& restPoses) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (restPoses.empty() || !doc) return;
  const UndoRecordingPause paused(*doc);
  for (const auto& [id, rest] : restPoses) {
    ON_Xform back = rest.move;
    if (!back.IsValid() || IsIdentityXform(back, kIdentityXformTolerance) || !back.Invert()) continue;
    const CRhinoObject* object = doc->LookupObject(rest.shownId);
    // There the record knows it at rest: a base point turned with a rest
    // the edit took is no pose for the next pass to read.
    if (object && !object->IsDeleted() && manager.MoveObjectAsAPose(*doc, rest.shownId, back))
      manager.Pass().Standing().PutAtRest(id);
  }
}

// The cage of each morph control whose rest an edit took where it stood, as
// it stands before the reset under the outgoing tracks: that reset gives it
// the cage its keys' first key stored, and a move cannot carry a cage's
// shape back from there, as it carries a pose.
UuidMap<std::shared_ptr<const ON_Geometry>> CagesOfRestsTaken(const RestPoses& restPoses) {
  UuidMap<std::shared_ptr<const ON_Geometry>> cages;
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return cages;
  for (const auto& [id, rest] : restPoses) {
    const CRhinoObject* object = doc->LookupObject(rest.shownId);
    if (!object || object->IsDeleted() || !CRhinoMorphControl::Cast(object) || !object->Geometry()) continue;
    if (std::shared_ptr<const ON_Geometry> cage{object->Geometry()->DuplicateGeometry()}) cages[rest.shownId] = cage;
  }
  return cages;
}

// A control whose restored track holds no cage of its own (a bake that took
// its rest where it stood, outranking its keys) has that rest as its cage:
// it is put back. One whose restored track holds a cage is given it by the
// reset that follows.
void PutCagesAtRestsTaken(AnimationManager& manager, const UuidMap<std::shared_ptr<const ON_Geometry>>& cages) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (cages.empty() || !doc) return;
  const UndoRecordingPause paused(*doc);
  for (const auto& [id, cage] : cages) {
    const TrackRegistry::KindMap* kinds = manager.Registry().ObjectTracks(id);
    const AnimationTrack* track = kinds ? manager.SelectPrimaryTrack(*kinds) : nullptr;
    if (!track || track->HasMorphControlSnapshot()) continue;
    const CRhinoObject* object = doc->LookupObject(id);
    if (object && !object->IsDeleted()) doc->ReplaceObject(CRhinoObjRef(id), *cage, true);
  }
}

// The objects to rest under the tracks in force, the snapshot back, and the
// objects to the rest the restored tracks hold; the timeline then shows the
// restored tracks and selects the owner clip.
// Answers the pose records set aside (SetAsideUnwrittenPoses) that the
// restored tracks do not write either: they go back once the objects are posed.
PosesSetAside PutSnapshotInPlace(AnimationManager& manager, const AnimationSnapshot& snapshot, const ON_UUID& ownerId,
                                 const RestPoses& restPoses, const UuidMap<ObjectVersion>& versions) {
  PosesSetAside unwritten = SetAsideUnwrittenPoses(manager);
  const UuidMap<std::shared_ptr<const ON_Geometry>> cages = CagesOfRestsTaken(restPoses);
  // Objects posed by tracks the snapshot takes away would keep that pose for good.
  // A step that put back only an object's base point wrote it as well: the
  // reset reads no pose from that point (a keyed group's member given its
  // own base point back by the K's Undo is no controller off its pivot).
  g_writtenByReplay = ChangedSince(versions, true);
  manager.ResetObjectsToRest(false);
  g_writtenByReplay.clear();
  {
    ScopedReentryFlag restoring(g_restoringSnapshot);
    RestoreAnimationSnapshot(manager, snapshot);
    // An object whose rest the edit took where it stood stands at the rest
    // the outgoing tracks hold: the move kept from the standing record
    // carries it to the rest the restored ones hold, before the reset below
    // puts their pivots and snapshots in place.
    MoveToRestoredRests(manager, restPoses);
    PutCagesAtRestsTaken(manager, cages);
    // A pose a restored track writes is taken back by the reset below, as
    // the restored tracks' rest is where the object goes.
    const CRhinoDoc* doc = RhinoApp().ActiveDoc();
    for (auto it = unwritten.poses.begin(); it != unwritten.poses.end();) {
      const CRhinoObject* object = doc ? doc->LookupObject(it->first) : nullptr;
      if (object && !object->IsDeleted() && manager.Registry().HasObject(PoseDriver(it->first, it->second))) {
        PutBackPoseSetAside(manager, unwritten, it->first, it->second);
        it = unwritten.poses.erase(it);
      } else {
        ++it;
      }
    }
    // A base point the reset above left where the outgoing tracks hold it
    // must not become the restored tracks' pivot: they are put at their own rest.
    manager.ResetObjectsToRest(false);
  }
  // The resets moved the objects the outgoing tracks posed, a follower among
  // them (its own track taken away), after the host's replay, where no
  // watcher tells the constraint pass: what the step changed is no lead for
  // the next pass, which places each follower from its drivers again.
  if (const CRhinoDoc* doc = RhinoApp().ActiveDoc()) Constraints().InvalidateApplyCache(*doc);
  manager.RescanProxiesLater();
  // Asked after the resets, whose idle step would serve it with the tracks replaced.
  TimelinePanel().RequestClipSelection(ownerId);
  return unwritten;
}

// The objects the user had moved by hand without a key go back where they
// stood, their moves held again, when the time is the one they were taken
// at (a seek takes such a move back).
void PutUnkeyedMovesBack(AnimationManager& manager, const UnkeyedMoves& moved) {
  if (moved.objects.empty() || std::abs(manager.GetCurrentTime() - moved.time) > 1e-9) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  InternalTransformScope internal(&manager);
  // Part of the Undo or Redo, as the pose before it: no record of its own
  // (which would end the redo history).
  const UndoRecordingPause paused(*doc);
  for (const UnkeyedMoves::Moved& object : moved.objects) {
    const CRhinoObject* live = doc->LookupObject(object.id);
    if (!live || live->IsDeleted() || !object.geometry) continue;
    if (!PutObjectBack(*doc, object)) continue;
    // It stands over the pose it stood at there, not over the one the pass
    // at the same time gave it since: the mechanism solver's move of a
    // keyed body is folded into its pose (`MechanismMoved`), and a pose
    // without it put the body off its key by that move at the next seek.
    if (const auto pose = moved.poses.find(object.id); pose != moved.poses.end())
      manager.Pass().Standing().PutSidePoseBack(object.id, pose->second);
    manager.SetAppliedTransform(object.id, object.move);
    if (object.change.transforms > 0) {
      manager.Pass().Standing().GiveBackUserChange(object.id, object.change, moved.PassesSince(object.change));
      NoteMechanismBodyGivenBack(*doc, object.id);
    }
  }
  doc->Redraw();
}

// An object the replayed steps brought back (deleted or absent where they
// began) stands as the record holds it: a record left from when it went is
// no witness of that version. It keeps the record the side given back holds
// for it, else none.
void TakeRecordsOfObjectsBroughtBack(AnimationManager& manager, const UnwrittenPoses& side,
                                     const UuidMap<ObjectVersion>& versions) {
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || versions.empty()) return;
  std::vector<ON_UUID> broughtBack;
  for (const CRhinoObject* object : doc->Objects())
    if (const ON_UUID id = object->Attributes().m_uuid; !versions.count(id)) broughtBack.push_back(id);
  manager.Pass().Standing().PosesOfObjectsBroughtBack(broughtBack, side);
}

// An object the replayed steps wrote (not brought back) stands as the side
// given back held it: at that side's pose record and the user's change over
// it. The record the seek to the record's time wrote holds the outgoing
// tracks' pose there, which need not be that pose (a key made between frames
// keys the object where it stands, and a pass at that time poses it on the
// key's frame), and the resets take the object to rest from the record they
// find. An object whose rest the edit took where it stood keeps the record
// its rest moves are measured from (and one put at that rest, none).
void TakeStandingOfObjectsRewritten(AnimationManager& manager, const UnkeyedMoves& side,
                                    const UuidMap<ObjectVersion>& versions, const RestPoses& restPoses) {
  if (versions.empty()) return;
  StandingRecord& standing = manager.Pass().Standing();
  for (const ON_UUID& id : WrittenSince(versions)) {
    const auto pose = side.poses.find(id);
    if (!versions.count(id) || restPoses.count(id) || pose == side.poses.end()) continue;
    if (!standing.PutSidePoseBack(id, pose->second)) continue;
    standing.TakeUserChange(id);
    for (const UnkeyedMoves::Moved& object : side.objects)
      if (ON_UuidCompare(object.id, id) == 0 && object.change.transforms > 0) {
        standing.GiveBackUserChange(id, object.change, side.PassesSince(object.change));
        if (const CRhinoDoc* doc = RhinoApp().ActiveDoc()) NoteMechanismBodyGivenBack(*doc, id);
      }
  }
}

// Poses the objects at the current time. With the proxy cache off the seek
// shows every registered proxy; the ones the replayed steps left hidden stay
// hidden, as the command that made them left them until the timeline moves.
// (With the cache on, the visibility update hides their sources in turn.)
void PoseAtCurrentTime(AnimationManager& manager) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  std::vector<ON_UUID> hidden;
  if (doc && !manager.IsProxyCacheEnabled())
    for (const auto& [source, proxy] : manager.Proxies().Map())
      if (const CRhinoObject* object = doc->LookupObject(proxy); object && !object->IsDeleted() && object->IsHidden())
        hidden.push_back(proxy);
  manager.Seek(manager.GetCurrentTime());
  if (!doc) return;
  const UndoRecordingPause paused(*doc);
  for (const ON_UUID& proxy : hidden)
    if (const CRhinoObject* object = doc->LookupObject(proxy); object && !object->IsDeleted() && !object->IsHidden())
      SetShownAsDisplayed(*doc, proxy, true);
}

// An object whose rest the edit took where it stood was found there: the
// document steps about to be undone hold its attributes (its base point) as
// they were at that pose, not at the pose the edit's tracks give it now (a
// bake that starts by lifting the body onto the ground). It is put back at
// the outgoing tracks' rest by inverting its pose record, which it leaves,
// moved as a pose is, with its base point: a base point left where the pose
// put it is read by the next reset as the pivot of a pose the body no
// longer stands at (a push bake run again on a body with BZ1 offsets).
// Before a Redo's steps replay, the steps hold its attributes as the edit
// left them, and the Redo found it where the edit found it: a body the edit
// moved itself (a bake run again put it back at its track's rest) is moved
// the same way (`moved`), leaves its record and is noted in `placed`: no rest
// move is applied to it once the steps are in. A body the edit did not move
// keeps its record: the resets take it to the outgoing rest and the kept
// rest move brings it back (a controller's record carries its members' reset).
void PutAtRestsTaken(AnimationManager& manager, CRhinoDoc& doc, const UuidMap<ON_Xform>& restsTaken, bool redo,
                     UuidSet& placed) {
  if (restsTaken.empty()) return;
  StandingRecord& standing = manager.Pass().Standing();
  InternalTransformScope internal(&manager);
  const UndoRecordingPause paused(doc);
  for (const auto& [id, moved] : restsTaken) {
    const AppliedPose* found = standing.AppliedTo(id);
    const AppliedPose pose = found ? *found : AppliedPose();
    const ON_UUID shown = ON_UuidIsNil(pose.objectId) ? id : pose.objectId;
    const CRhinoObject* object = doc.LookupObject(shown);
    if (!object || object->IsDeleted()) continue;
    if (redo) {
      if (!moved.IsValid() || IsIdentityXform(moved, kIdentityXformTolerance)) continue;
      // Moved with its base point, as a pose is: the steps' attributes then match it.
      if (manager.MoveObjectAsAPose(doc, shown, moved)) {
        standing.DropPose(id);
        placed.insert(id);
      }
      continue;
    }
    if (!found) continue;
    ON_Xform inverse = pose.transform;
    if (!inverse.IsValid() || !inverse.Invert()) continue;
    if (IsIdentityXform(pose.transform, kIdentityXformTolerance) || manager.MoveObjectAsAPose(doc, shown, inverse))
      standing.DropPose(id);
  }
}

}  // namespace

UnwrittenPoses TakeUnwrittenPoses(const AnimationManager& manager) {
  UnwrittenPoses poses;
  for (const auto& [id, pose] : manager.Pass().AppliedPoses())
    if (!manager.Registry().HasObject(PoseDriver(id, pose)) && pose.transform.IsValid() &&
        !IsIdentityXform(pose.transform, kIdentityXformTolerance))
      poses.emplace(id, pose);
  return poses;
}

UnkeyedMoves TakeUnkeyedMoves(const AnimationManager& manager, const CRhinoDoc& doc) {
  UnkeyedMoves moved;
  moved.time = manager.GetCurrentTime();
  moved.pass = manager.Pass().PassCounter();
  moved.poses = manager.Pass().AppliedPoses().Sorted();
  for (const auto& [id, move] : manager.AppliedTransforms()) {
    const CRhinoObject* object = doc.LookupObject(id);
    // A deleted object is held as it went, with its change: the edit its
    // deletion begins (a group's motion handed on by the member that goes)
    // finds it deleted already, and the Undo that brings it back stands it
    // as it stood when it went.
    if (!object || !object->Geometry()) continue;
    std::shared_ptr<const ON_Geometry> geometry(object->Geometry()->DuplicateGeometry());
    if (!geometry) continue;
    std::optional<XYZFrame> frame;
    if (XYZFrame held; BasePoints().GetFrameFromAttributes(*object, held)) frame = held;
    const UserChange* change = manager.Pass().Standing().UserChangeOf(id);
    moved.objects.push_back({id, std::move(geometry), frame, move, change ? *change : UserChange()});
  }
  // Given back in this order: a cage's control before its captives.
  PutMorphControlsFirst(doc, moved.objects.begin(), moved.objects.end(),
                        [](const UnkeyedMoves::Moved& object) { return object.id; });
  return moved;
}

void BeginUndoCommand(CRhinoDoc* doc, bool redo) {
  g_undoCommand = UndoCommandState();
  g_mechanismChangeGivenBack = false;
  g_undoCommand.running = true;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!doc || !manager || manager->IsPlaying()) return;
  const auto record = g_recordTimes.find(redo ? doc->NextRedoRecordSerialNumber() : doc->NextUndoRecordSerialNumber());
  if (record == g_recordTimes.end()) return;
  // A seek to the time the user stands at would take back an unkeyed move
  // the record's steps may hold: only a scene that stands elsewhere (another
  // time, at rest where the record posed it or the reverse) moves.
  const double time = redo ? record->second.found : record->second.left;
  StandAsTheSideDid(*manager, time, redo ? record->second.foundAtRest : record->second.leftAtRest,
                    redo ? record->second.posesAtRestFound : record->second.posesAtRestLeft);
  g_undoCommand.sideGivenBack = {redo ? record->second.left : record->second.found,
                                 redo ? record->second.leftAtRest : record->second.foundAtRest,
                                 redo ? record->second.posesAtRestLeft : record->second.posesAtRestFound,
                                 redo ? record->second.pairsHiddenLeft : record->second.pairsHiddenFound};
  g_undoCommand.sideKnown = true;
  const bool edit = record->second.edit;
  if (!edit || redo) {
    // The side the command found stands with the changes it left, less its
    // own parts, before the steps replay, either way for a record without
    // an animation step, and on the Redo of an edit: a track the edit gave a
    // body of its own takes its rest where the body stands (YD1 of a rocker
    // a mechanism answered a crank's turn with), which the seek to the
    // record's time solved without the turn a later seek dropped.
    GiveBackDroppedChanges(*manager, *doc, record->second.changesLeft, record->first);
    AnswerChangesBeforeTheSteps(*manager, *doc);
  }
  if (!edit) {
    g_undoCommand.posesChanged = record->second.posesChanged;
    g_undoCommand.sidePoses = redo ? record->second.posesLeft : record->second.posesFound;
    if (redo)
      g_undoCommand.redoneChanges = record->second.changesLeft;
    else
      g_undoCommand.foundChanges = record->second.changesFound;
  }
  if (redo) GiveBackDroppedChanges(*manager, *doc, record->second.changesOfRestsTaken, 0);
  PutAtRestsTaken(*manager, *doc, record->second.restsTaken, redo, g_undoCommand.restsPlaced);
  g_undoCommand.versions = ObjectVersions(*doc);
}

void NoteUndoStepPutTracksBack() {
  if (g_undoCommand.running) g_undoCommand.tracksPutBack = true;
}

void NoteCommandBegins(const CRhinoDoc* doc) {
  BegunCommand begin{{CurrentTimeOr(0), StandsAtRestNow(), {}, {}}, {}, {}};
  // A command run inside another one adds to the outer one's record.
  if (AnimationManager* manager = GetTrackAnimationManager(); manager && doc && g_commandBegins.empty()) {
    begin.changes = TakeHandChangesLeft(*manager, *doc);
    begin.poses = manager->Pass().AppliedPoses().Sorted();
    begin.at.pairsHidden = ProxyRegistry::PairsHidden(*doc);
  }
  g_commandBegins.push_back(std::move(begin));
}

void NoteCommandEnds(CRhinoDoc* doc) {
  if (g_commandBegins.empty()) return;
  BegunCommand found = std::move(g_commandBegins.back());
  g_commandBegins.pop_back();
  // A command run inside another one adds to the outer one's record.
  if (!g_commandBegins.empty() || !doc) return;
  const unsigned int record = doc->CurrentUndoRecordSerialNumber();
  const double left = CurrentTimeOr(found.at.time);
  const bool leftAtRest = StandsAtRestNow();
  NoteRecordTimes(record, found.at.time, left, found.at.atRest, leftAtRest);
  if (AnimationManager* manager = GetTrackAnimationManager(); manager && record != 0) {
    g_recordTimes[record].changesLeft = TakeHandChangesLeft(*manager, *doc);
    // The command's own pass at the time it found (a bind's seek to the
    // time it stands at) dropped them just as well.
    const StandingRecord& standing = manager->Pass().Standing();
    const bool dropped =
        std::any_of(found.changes.objects.begin(), found.changes.objects.end(), [&](const UnkeyedMoves::Moved& object) {
          return object.change.transforms > 0 && !standing.UserChangeOf(object.id);
        });
    if (std::abs(left - found.at.time) > 1e-9 || leftAtRest != found.at.atRest || dropped)
      g_recordTimes[record].changesFound = std::move(found.changes);
    UuidMap<AppliedPose> posesLeft = manager->Pass().AppliedPoses().Sorted();
    NotePosesChanged(g_recordTimes[record], found.poses, posesLeft);
    g_recordTimes[record].posesAtRestFound = found.at.atRest ? found.poses : UuidMap<AppliedPose>();
    g_recordTimes[record].posesAtRestLeft = leftAtRest ? std::move(posesLeft) : UuidMap<AppliedPose>();
    g_recordTimes[record].pairsHiddenFound = std::move(found.at.pairsHidden);
    g_recordTimes[record].pairsHiddenLeft = ProxyRegistry::PairsHidden(*doc);
  }
}

void NoteMechanismAnswer(const CRhinoDoc& doc, const UuidMap<AppliedPose>& before, const UuidMap<AppliedPose>& after) {
  const auto record = g_recordTimes.find(doc.CurrentUndoRecordSerialNumber());
  if (record == g_recordTimes.end()) return;
  RecordTimes& times = record->second;
  // The record's steps hold the body as the move left it, before the
  // answer (made outside the record): both sides keep the pose noted then,
  // so the Undo stands the body at the pose it found and the Redo at the
  // one the move left, which the mechanism then answers again.
  auto note = [&](const ON_UUID& id) {
    if (!times.posesChanged.insert(id).second) return;
    if (const auto it = before.find(id); it != before.end()) {
      times.posesFound.insert(*it);
      times.posesLeft.insert(*it);
    }
  };
  for (const auto& [id, pose] : after)
    if (const auto it = before.find(id); it == before.end() || !SamePose(pose, it->second)) note(id);
  for (const auto& [id, pose] : before)
    if (!after.count(id)) note(id);
}

bool FinishUndoCommand() {
  UndoCommandState state = std::move(g_undoCommand);
  g_undoCommand = UndoCommandState();
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return false;
  // The replayed steps may have bound or freed captives (their binding
  // strings, the host's captives) behind the morph bindings, which are a
  // cache of the document: they are read again before the next pose.
  manager->Morph().MarkDirty();
  // Which of a source and its proxy shows is given back as the side showed
  // it, once the steps are replayed and the scene stands as that side did.
  struct PairsAsTheSideShowedThem {
    AnimationManager& manager;
    const UndoCommandState& state;
    ~PairsAsTheSideShowedThem() {
      CRhinoDoc* doc = RhinoApp().ActiveDoc();
      if (doc && state.sideKnown && !manager.IsPlaying())
        manager.ShowProxyPairsAsHeld(*doc, state.sideGivenBack.pairsHidden);
    }
  } pairsAtEnd{*manager, state};
  // The side given back stood at rest (a Stop before it, no pass since): the
  // scene goes back to rest, not to the pose of the time.
  const bool backToRest = state.sideKnown && state.sideGivenBack.atRest && !manager->IsPlaying();
  if (!state.pending) {
    // An object whose pose the record's command changed and its steps
    // rewrote stands as the version they gave back: at the pose that side
    // held for it, else none, before any pass reads the record (a position
    // drive reads its move from the pose it stood at).
    UuidSet written;
    std::vector<ON_UUID> rewritten;
    for (const ON_UUID& id : WrittenSince(state.versions)) {
      if (!state.versions.count(id)) continue;
      written.insert(id);
      if (state.posesChanged.count(id)) rewritten.push_back(id);
    }
    manager->Pass().Standing().PosesOfObjectsBroughtBack(rewritten, state.sidePoses);
    // The objects the tracks put back write stand as the replayed steps hold
    // them, at rest: they are posed at the time the record brought back.
    // A record whose command moved the time itself (a bind seeks to 0 s
    // first) gives back the time its side stood at, as the steps before it
    // (an Undo) or the step itself (a Redo) left the scene.
    if (state.sideKnown && !manager->IsPlaying() &&
        std::abs(manager->GetCurrentTime() - state.sideGivenBack.time) > 1e-9) {
      StandAsTheSideDid(*manager, state.sideGivenBack.time, state.sideGivenBack.atRest,
                        state.sideGivenBack.posesAtRest);
    } else if (backToRest) {
      if (state.tracksPutBack || !manager->StandsAtRest()) {
        manager->ReturnToRestAt(manager->GetCurrentTime());
        PoseAgainAtRest(*manager, state.sideGivenBack.posesAtRest);
      }
    } else if (state.tracksPutBack && !manager->IsPlaying()) {
      PoseAtCurrentTime(*manager);
    }
    // The redone steps put their objects back as they left them, with the
    // changes a seek since their Undo had dropped: an object they wrote
    // stands with the change its record left, not with one it held before.
    // An undone step whose command moved the time gives back the changes it
    // found there, which its own seek had dropped.
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
      GiveBackDroppedChanges(*manager, *doc, state.redoneChanges, 0, written);
      GiveBackDroppedChanges(*manager, *doc, state.foundChanges, 0);
    }
    return state.tracksPutBack;
  }
  TakeRecordsOfObjectsBroughtBack(*manager, state.poses, state.versions);
  TakeStandingOfObjectsRewritten(*manager, state.moved, state.versions, state.restPoses);
  for (const ON_UUID& id : state.restsPlaced) state.restPoses.erase(id);
  const PosesSetAside unwritten =
      PutSnapshotInPlace(*manager, state.snapshot, state.ownerId, state.restPoses, state.versions);
  if (!manager->IsPlaying()) {
    if (backToRest) {
      manager->ReturnToRestAt(manager->GetCurrentTime());
      PoseAgainAtRest(*manager, state.moved.poses);
    } else {
      PoseAtCurrentTime(*manager);
    }
    PutUnkeyedMovesBack(*manager, state.moved);
  }
  PutBackUnwrittenPoses(*manager, unwritten);
  PoseUnwrittenObjects(*manager, state.poses);
  return true;
}

KeptRest* AnimationUndoScope::KeptRestOf(const AnimationManager& manager, const ON_UUID& objectId) {
  if (m_manager != &manager || ON_UuidIsNil(objectId)) return nullptr;
  for (KeptRest& kept : m_keptRests)
    if (ON_UuidCompare(kept.objectId, objectId) == 0) return &kept;
  return nullptr;
}

void KeepRestTakenWhereItStands(const AnimationManager& manager, const ON_UUID& objectId) {
  // Where the body stands from the rest its tracks hold now: U × P, as the
  // standing record has it. A body the record neither poses nor holds a
  // change of stands at that rest (the scene at rest after a Stop, a body
  // nothing animates), and is kept all the same, with no move: the edit's
  // tracks pose it from there (a gravity bake lifts it onto the ground), and
  // its Undo puts it back before the steps write its base point back there.
  ON_Xform move = ON_Xform::IdentityTransformation;
  if (manager.Pass().Standing().StandsFromRest(objectId, move) && !move.IsValid()) return;
  KeepRestTaken(manager, objectId, move);
}

void KeepRestTaken(const AnimationManager& manager, const ON_UUID& objectId, const ON_Xform& move) {
  AnimationUndoScope* scope = g_openScope;
  if (!scope || scope->m_manager != &manager || ON_UuidIsNil(objectId) || !move.IsValid() ||
      scope->KeptRestOf(manager, objectId))
    return;
  const AppliedPose* pose = manager.Pass().Standing().AppliedTo(objectId);
  KeptRest kept;
  kept.objectId = objectId;
  kept.shownId = pose && !ON_UuidIsNil(pose->objectId) ? pose->objectId : objectId;
  kept.move = move;
  scope->m_keptRests.push_back(kept);
}

void MoveRestTaken(const AnimationManager& manager, const ON_UUID& objectId, const ON_Xform& move) {
  if (KeptRest* kept = g_openScope ? g_openScope->KeptRestOf(manager, objectId) : nullptr) {
    kept->move = move * kept->move;
    kept->moved = move * kept->moved;
  }
}

void NoteMechanismBodyGivenBack(const CRhinoDoc& doc, const ON_UUID& id) {
  if (Mechanisms().IsObjectConstrained(doc, id)) g_mechanismChangeGivenBack = true;
}

bool TakeMechanismChangeGivenBack() { return std::exchange(g_mechanismChangeGivenBack, false); }

void AnswerMechanismFromRest(AnimationManager& manager, CRhinoDoc& doc) {
  if (manager.IsPlaying()) return;
  const InternalTransformScope internal(&manager);
  // The engine's answer, part of the Undo or Redo: no step of the user's.
  const UndoRecordingPause paused(doc);
  Mechanisms().SolveFromRestNext(doc);
  Mechanisms().Apply(doc, manager.GetCurrentTime());
}

bool RestoringUndoSnapshot() { return g_restoringSnapshot; }

bool WrittenByReplayedSteps(const ON_UUID& objectId) { return g_writtenByReplay.count(objectId) != 0; }

bool SameAnimation(const AnimationSnapshot& a, const AnimationSnapshot& b) {
  return SameAnimationButTheTime(a.bytes, b.bytes);
}

bool TakeAnimationSnapshot(const AnimationManager& manager, AnimationSnapshot& snapshot) {
  snapshot = AnimationSnapshot();
  ON_Write3dmBufferArchive archive(0, 0, kSnapshotArchiveVersion, kSnapshotOpenNurbsVersion);
  if (!manager.WriteAnimationBlock(archive, false)) return false;
  if (archive.SizeOfArchive() == 0) return false;
  snapshot.archiveVersion = kSnapshotArchiveVersion;
  snapshot.openNurbsVersion = kSnapshotOpenNurbsVersion;
  snapshot.bytes = archive.ReleaseBuffer();
  return true;
}

bool RestoreAnimationSnapshot(AnimationManager& manager, const AnimationSnapshot& snapshot) {
  if (!snapshot.HasData()) return false;
  ON_Read3dmBufferArchive archive(snapshot.bytes.size(), snapshot.bytes.data(), false, snapshot.archiveVersion,
                                  snapshot.openNurbsVersion);
  return manager.ReadAnimationBlock(archive, true);
}

// ---- the undo event ----

CAnimationManagerUndoEvent::CAnimationManagerUndoEvent(const wchar_t* label, AnimationSnapshot&& before,
                                                       AnimationSnapshot&& after, const ON_UUID& ownerId,
                                                       UnkeyedMoves movedBefore, UnkeyedMoves movedAfter,
                                                       std::vector<KeptRest> keptRests, UnwrittenPoses posesBefore,
                                                       UnwrittenPoses posesAfter)
    : m_before(std::move(before)),
      m_after(std::move(after)),
      m_ownerId(ownerId),
      m_movedBefore(std::move(movedBefore)),
      m_movedAfter(std::move(movedAfter)),
      m_keptRests(std::move(keptRests)),
      m_posesBefore(std::move(posesBefore)),
      m_posesAfter(std::move(posesAfter)) {
  m_description = (label && *label) ? label : kDefaultLabel;
}

void CAnimationManagerUndoEvent::Undo(const CRhinoCommand*, CRhinoDoc&, bool bUndo, unsigned int) {
  try {
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager) return;
    const AnimationSnapshot& snapshot = bUndo ? m_before : m_after;
    if (!snapshot.HasData()) return;
    if (g_undoCommand.running) {
      // The document's steps of the record are replayed around this one:
      // the snapshot is put in place once all of them are.
      g_undoCommand.snapshot = snapshot;
      g_undoCommand.ownerId = m_ownerId;
      g_undoCommand.moved = bUndo ? m_movedBefore : m_movedAfter;
      g_undoCommand.poses = bUndo ? m_posesBefore : m_posesAfter;
      g_undoCommand.pending = true;
      AddRestPoses(g_undoCommand.restPoses, m_keptRests, bUndo);
    } else {
      RestPoses restPoses;
      AddRestPoses(restPoses, m_keptRests, bUndo);
      PutBackUnwrittenPoses(*manager, PutSnapshotInPlace(*manager, snapshot, m_ownerId, restPoses, {}));
      PoseUnwrittenObjects(*manager, bUndo ? m_posesBefore : m_posesAfter);
    }
  } catch (...) {
    // Nothing may escape into the host's undo machinery.
  }
}

// ---- the edit scope ----

AnimationUndoScope::AnimationUndoScope(CRhinoDoc* doc, AnimationManager* manager, const wchar_t* label,
                                       const ON_UUID& ownerId)
    : m_doc(doc), m_manager(manager), m_label(label ? label : L""), m_ownerId(ownerId) {
  if (m_doc && m_manager) {
    m_undoEnabledBefore = m_doc->UndoRecordingEnabled();
    m_hasBefore = TakeAnimationSnapshot(*m_manager, m_before);
    m_timeBefore = m_manager->GetCurrentTime();
    m_atRestBefore = StoppedAtRest(m_manager);
    if (m_hasBefore) {
      m_movedBefore = TakeUnkeyedMoves(*m_manager, *m_doc);
      m_posesBefore = TakeUnwrittenPoses(*m_manager);
      m_recordsBefore = m_manager->Pass().AppliedPoses().Sorted();
    }
  }
  m_outer = g_openScope;
  g_openScope = this;
}

AnimationUndoScope::~AnimationUndoScope() {
  try {
    Commit();
  } catch (...) {
  }
}

void AnimationUndoScope::RestoreUndoRecordingState() {
  if (m_enabledByCommit && m_doc) {
    m_doc->EnableUndoRecording(m_undoEnabledBefore);
    m_enabledByCommit = false;
  }
}

void AnimationUndoScope::Commit() {
  if (m_committed) return;
  m_committed = true;
  // No rest is kept in a committed scope: out of the chain of open ones.
  if (g_openScope == this) {
    g_openScope = m_outer;
  } else {
    for (AnimationUndoScope* inner = g_openScope; inner; inner = inner->m_outer)
      if (inner->m_outer == this) {
        inner->m_outer = m_outer;
        break;
      }
  }
  if (!m_doc || !m_manager || !m_hasBefore) {
    RestoreUndoRecordingState();
    return;
  }
  // The objects the edit deleted keep, on the side before it, the record
  // they stood at: an Undo brings them back as they stood.
  const UnwrittenPoses recordsBefore = std::move(m_recordsBefore);
  m_recordsBefore.clear();
  for (const auto& [id, pose] : recordsBefore) {
    const CRhinoObject* object = m_doc->LookupObject(id);
    if ((!object || object->IsDeleted()) && pose.transform.IsValid()) m_posesBefore.emplace(id, pose);
  }
  AnimationSnapshot after;
  if (!TakeAnimationSnapshot(*m_manager, after) || SameAnimation(after, m_before)) {
    RestoreUndoRecordingState();
    return;
  }
  const bool wasActive = m_doc->UndoRecordingIsActive();
  if (!m_undoEnabledBefore) {
    m_doc->EnableUndoRecording(true);
    m_enabledByCommit = true;
  }
  const wchar_t* label = m_label.IsEmpty() ? kDefaultLabel : m_label.Array();
  unsigned int serial = 0;
  if (!wasActive) serial = m_doc->BeginUndoRecordEx(label);
  m_undoRecordSn = serial;
  // A record of its own is made outside any command: its times are the edit's.
  NoteRecordTimes(serial, m_timeBefore, m_manager->GetCurrentTime(), m_atRestBefore, StoppedAtRest(m_manager));
  if (!m_keptRests.empty()) {
    const unsigned int record = serial != 0 ? serial : m_doc->CurrentUndoRecordSerialNumber();
    NoteRestsTaken(record, m_keptRests);
    NoteChangesOfRestsTaken(record, m_movedBefore, m_keptRests);
  }
  if (m_doc->UndoRecordingIsActive() || serial != 0) {
    if (const unsigned int record = serial != 0 ? serial : m_doc->CurrentUndoRecordSerialNumber(); record != 0)
      g_recordTimes[record].edit = true;
    auto* event = new CAnimationManagerUndoEvent(label, std::move(m_before), std::move(after), m_ownerId,
                                                 std::move(m_movedBefore), TakeUnkeyedMoves(*m_manager, *m_doc),
                                                 std::move(m_keptRests), std::move(m_posesBefore),
                                                 TakeUnwrittenPoses(*m_manager));
    if (!m_doc->AddCustomUndoEvent(event)) delete event;
    if (serial != 0) m_doc->EndUndoRecord(serial);
  }
  m_before = AnimationSnapshot();
  m_keptRests.clear();
  RestoreUndoRecordingState();
}

// ---- suspender ----

UndoRecordingSuspender::UndoRecordingSuspender(CRhinoDoc* doc) : m_doc(doc) {
  if (!m_doc) return;
  m_undoEnabledBefore = m_doc->UndoRecordingEnabled();
  if (!m_doc->UndoRecordingIsActive()) {
    m_doc->EnableUndoRecording(false);
    m_changed = true;
  }
}

UndoRecordingSuspender::~UndoRecordingSuspender() {
  if (m_doc && m_changed) m_doc->EnableUndoRecording(m_undoEnabledBefore);
}

bool AddUndoStepOncePerRecord(CRhinoDoc& doc, unsigned int& lastRecord,
                              const std::function<std::unique_ptr<CRhinoUndoEventHandler>()>& makeStep) {
  if (!doc.UndoRecordingIsActive() || doc.UndoActive() || doc.RedoActive()) return false;
  const unsigned int record = doc.CurrentUndoRecordSerialNumber();
  if (record == 0 || record == lastRecord) return false;
  std::unique_ptr<CRhinoUndoEventHandler> step = makeStep();
  // The document owns a step it took.
  if (!step || !doc.AddCustomUndoEvent(step.get())) return false;
  step.release();
  lastRecord = record;
  return true;
}
