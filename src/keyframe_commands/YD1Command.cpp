// YD1 records move keys: the offset of each picked object from its baseline,
// along the axes of its YD1Position track's frame, at the current time. A
// move the user made since the last key is taken back (the track plays it),
// or, without any recorded move or baseline, two picked points give it.
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "animation/AnimationUndo.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/PositionOffset.h"
#include "keyframe_commands/CommandShell.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "keyframe_commands/PositionClips.h"
#include "evaluation/FrameHelpers.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "common/TimelinePanelService.h"

namespace {

// Used in two ways: as the tolerance for calling a transform the identity, and as the shortest
// distance off the baseline that is worth taking back.
constexpr double kZero = 2.3283064365386963e-10;  // 2^-32
// In seconds. It decides whether two times are the same when there is no frame rate to compare by,
// and keeps a baseline key from landing on the new key.
constexpr double kTimeTolerance = 1e-5;

bool IsLiveYD1Object(const CRhinoObject* object) { return object && !object->IsDeleted(); }

// What is read of an object before anything is taken back. The base point stays where the user
// left the object, so the offset can still be measured after the object has gone back. The id is
// kept, not a pointer, because the steps may replace the object.
struct YD1Entry {
  ON_UUID objectId = ON_nil_uuid;
  ON_3dPoint basePoint = ON_3dPoint::UnsetPoint;
  // True without hasFrame when the point is only the centre of the bounding box; hasFrame implies
  // it.
  bool hasBasePoint = false;
  XYZFrame frame;
  bool hasFrame = false;
};

bool GetBoundingBoxCenter(const CRhinoObject& object, ON_3dPoint& out) {
  const ON_BoundingBox box = object.BoundingBox();
  if (!box.IsValid()) return false;
  out = box.Center();
  return out.IsValid();
}

// Reads into a local first, so the caller's frame is untouched when there is no valid point.
bool ReadFramePoint(const CRhinoObject& object, XYZFrame& frame) {
  XYZFrame read;
  if (!BasePointInterop::GetFrame(&object, read) || !read.hasPoint || !read.point.IsValid()) return false;
  frame = read;
  return true;
}

// A record that is invalid or moves nothing does not count: the baseline and the offset then come
// from the points read off the object.
bool UsableRecord(const ON_Xform& x) { return x.IsValid() && !x.IsIdentity(kZero); }

class CCommandYD1 : public CRhinoCommand {
 public:
  ~CCommandYD1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"1DE0D363-ED01-4814-8AB1-86DA64762993"); }
  const wchar_t* EnglishCommandName() override { return L"YD1"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
// Constructing this static object registers the command with Rhino.
CCommandYD1 theYD1Command;

// Goes in passes: read the picks, choose between recorded moves and two points, put moved objects
// back, then key each object. With a baseline at x = 0 and an object dragged to x = 5, the object
// returns to 0 and the key stores 5. Reading must come before putting back, or the offset would
// come out as zero.
CRhinoCommand::result CCommandYD1::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"Animation manager not available.\n");
    return failure;
  }
  // The user's move is taken back below: what the watchers queued about it
  // must not be served after that (before the picks, whose objects the
  // steps may replace).
  vorlane::commands::ServeQueuedUserMoves(manager);
  // The tracks and clips the run writes are part of its undo step.
  AnimationUndoScope undo(doc, manager, EnglishCommandName(), ON_nil_uuid);
  const double T = manager->GetCurrentTime();
  RhinoApp().Print(L"YD1: capturing position keyframes at %.3f seconds.\n", T);

  CRhinoGetObject go;
  go.SetCommandPrompt(L"Select objects to keyframe (YD1 position)");
  go.EnableSubObjectSelect(false);
  go.EnablePreSelect(true, true);
  go.EnableDeselectAllBeforePostSelect(false);
  go.GetObjects(1, 0);
  if (go.CommandResult() != success) return go.CommandResult();

  std::vector<YD1Entry> entries;
  // An object picked together with its proxy, or through several proxies, resolves to one id and
  // gets one key.
  std::set<ON_UUID, ON_UuidByteLess> seen;
  for (int i = 0; i < go.ObjectCount(); ++i) {
    const CRhinoObject* picked = go.Object(i).Object();
    if (!IsLiveYD1Object(picked)) continue;
    // A proxy stands for its source: the source is keyed, as K, XZ1 and BZ1 key it.
    const ON_UUID id = vorlane::commands::ResolveProxySource(*doc, *picked);
    const CRhinoObject* object = doc->LookupObject(id);
    if (!IsLiveYD1Object(object) || ON_UuidIsNil(id) || !seen.insert(id).second) continue;
    YD1Entry entry;
    entry.objectId = id;
    if (ReadFramePoint(*object, entry.frame)) {
      entry.basePoint = entry.frame.point;
      entry.hasFrame = true;
      entry.hasBasePoint = true;
    } else {
      entry.hasBasePoint = GetBoundingBoxCenter(*object, entry.basePoint);
    }
    entries.push_back(entry);
  }
  if (entries.empty()) return success;

  // A negative or NaN rate becomes 0, which turns snapping to frames off.
  const double fps = std::fmax(0.0, manager->GetFrameRate());
  const double start = manager->GetStartTime();
  // Rounds to the nearest frame: at 24 fps, 1.03 s is frame 24.72, so it becomes 25 / 24 = 1.0417
  // s.
  auto snap = [fps](double t) { return (fps > 0.0 && std::isfinite(t)) ? std::round(t * fps) / fps : t; };

  // One object with a baseline or a recorded move is enough to rule out two-point input for the
  // whole pick. The records are only looked at here; they are taken once the mode is settled.
  bool anyInput = false;
  for (const YD1Entry& entry : entries) {
    const AnimationTrack* track = manager->GetTrack(entry.objectId, TrackType::YD1Position);
    ON_Xform record;
    if ((track && track->HasInitialPosition() && track->InitialPosition().IsValid()) ||
        manager->GetAppliedTransform(entry.objectId, record))
      anyInput = true;
  }
  const bool twoPoint = !anyInput;
  ON_3dVector V(0, 0, 0);
  std::map<ON_UUID, ON_Xform, ON_UuidByteLess> records;
  std::set<ON_UUID, ON_UuidByteLess> restored;
  if (twoPoint) {
    RhinoApp().Print(L"YD1: no external move record detected; using two-point vector input.\n");
    CRhinoGetPoint gBase;
    gBase.SetCommandPrompt(L"YD1: Base point");
    if (gBase.GetPoint() != CRhinoGet::point) return gBase.CommandResult();
    const ON_3dPoint base = gBase.Point();
    CRhinoGetPoint gTarget;
    gTarget.SetCommandPrompt(L"YD1: Target point");
    gTarget.SetBasePoint(base, true);
    gTarget.DrawLineFromPoint(base, true);
    if (gTarget.GetPoint() != CRhinoGet::point) return gTarget.CommandResult();
    // One world vector serves all the picked objects. An invalid one becomes zero, which still
    // gives a key.
    V = gTarget.Point() - base;
    if (!V.IsValid()) V = ON_3dVector(0, 0, 0);
    for (const YD1Entry& entry : entries) {
      ON_Xform ignored;
      manager->TakeAppliedTransform(entry.objectId, ignored);
    }
  } else {
    std::map<ON_UUID, ON_3dPoint, ON_UuidByteLess> basePoints;
    for (const YD1Entry& entry : entries) {
      ON_Xform record;
      if (manager->TakeAppliedTransform(entry.objectId, record)) records[entry.objectId] = record;
      if (entry.hasBasePoint) basePoints[entry.objectId] = entry.basePoint;
    }
    int count = 0;
    if (!records.empty()) {
      InternalTransformScope internal(manager);
      for (const auto& [id, record] : records) {
        ON_Xform inverse = record;
        // A record that cannot be inverted leaves its object where it stands. The id then stays
        // out of the restored set, and the baseline is sought in other ways below.
        if (!record.IsValid() || !inverse.Invert()) continue;
        // The track plays moves alone: only the move of the base point is
        // taken back. A turn or scale the user gave the object about it is
        // no move and stays with the object, as it stays with a BZ1 one.
        if (const auto at = basePoints.find(id); at != basePoints.end() && at->second.IsValid()) {
          // Example: a quarter turn about the world origin took the base point from (2, 0, 0) to
          // (0, 2, 0). The inverse gives (2, 0, 0) again, so the object is shifted by (2, -2, 0)
          // and keeps its turn.
          const ON_3dPoint before = inverse * at->second;
          if (before.IsValid()) inverse = ON_Xform::TranslationTransformation(before - at->second);
        }
        if (TransformDocumentObject(*doc, id, inverse)) {
          ++count;
          restored.insert(id);
        }
      }
    }
    if (count > 0) RhinoApp().Print(L"YD1: restored %d object(s) to baseline pose (preview-only playback).\n", count);
  }

  // Counts the new keys at the current time. Baseline keys and keys that were already there do not
  // count.
  int K = 0;
  bool baselineInserted = false;
  for (const YD1Entry& entry : entries) {
    const ON_UUID& id = entry.objectId;
    if (ON_UuidIsNil(id)) continue;
    // Without two points the offset is measured from the base point, so an object lacking one
    // cannot be keyed. With two points the vector is enough.
    if (!twoPoint && !entry.hasBasePoint) continue;
    const CRhinoObject* object = doc->LookupObject(id);
    if (!IsLiveYD1Object(object)) continue;
    // A member carried by its group's keys keeps their poses: it takes them
    // along as keys of its own, on which its moves play, whichever member
    // held them.
    if (vorlane::commands::TakeGroupMotionAlong(*doc, *manager, id, UuidSet())) object = doc->LookupObject(id);
    if (!IsLiveYD1Object(object)) continue;
    // Remembered so that a failure further down removes only a track this run made, never one that
    // was there before.
    const bool existed = manager->GetTrack(id, TrackType::YD1Position) != nullptr;
    AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::YD1Position);
    if (!track) continue;
    track->SetCategory(0);
    track->EnsureFrameDefaults(object, false);
    const ON_3dPoint P = entry.hasBasePoint ? entry.basePoint : ON_3dPoint::UnsetPoint;
    const auto recordIt = records.find(id);
    const bool hasRecord = recordIt != records.end();

    // An object with a baseline but no record may still stand off it. With the baseline at x = 0
    // and the object at x = 3, it is shifted by -3, and the 3 is keyed below from the point read
    // earlier.
    if (!twoPoint && !hasRecord && track->HasInitialPosition() && P.IsValid()) {
      const ON_3dVector D = P - track->InitialPosition();
      if (D.IsValid() && D.Length() > kZero) {
        InternalTransformScope internal(manager);
        if (TransformDocumentObject(*doc, id, ON_Xform::TranslationTransformation(-D))) {
          restored.insert(id);
          object = doc->LookupObject(id);
        }
      }
    }

    bool hasPositionKeys = false, keyAtStart = false;
    double earliest = HUGE_VAL;
    for (const AnimationKeyframe& key : track->Keyframes()) {
      if (key.GetKeyType() != KeyframeType::Position) continue;
      hasPositionKeys = true;
      earliest = std::fmin(earliest, key.GetTime());
      const double kt = key.GetTime();
      // Compared by frame when there is a rate: at 24 fps, 0 s and 0.01 s both round to frame 0,
      // so a key at either counts as the start key.
      if (fps > 0.0 && std::isfinite(kt) && std::isfinite(start) ? std::llround(kt * fps) == std::llround(start * fps)
                                                                 : std::fabs(kt - start) <= kTimeTolerance)
        keyAtStart = true;
    }

    // The baseline is set once, so later runs measure from the same point. Sources are tried in
    // order, each only if the one before gave no valid point: the object put back, the record's
    // inverse applied to the point read, the object as it stands, and last the point read. A frame
    // is stored only while the track has no keys, because existing offsets are measured along the
    // track's axes.
    if (!track->HasInitialPosition()) {
      const bool noKeys = track->Keyframes().empty();
      ON_3dPoint B = ON_3dPoint::UnsetPoint;
      const XYZFrame* frameToStore = nullptr;
      XYZFrame restoredFrame, movedBack, current;
      bool haveMovedBack = false;
      if (restored.count(id) && IsLiveYD1Object(object)) {
        if (ReadFramePoint(*object, restoredFrame)) {
          B = restoredFrame.point;
          if (noKeys) frameToStore = &restoredFrame;
        } else {
          GetBoundingBoxCenter(*object, B);
        }
      }
      if (!B.IsValid() && hasRecord && UsableRecord(recordIt->second)) {
        ON_Xform inverse = recordIt->second;
        if (inverse.Invert() && P.IsValid()) {
          B = inverse * P;
          if (noKeys && entry.hasFrame) {
            movedBack = entry.frame;
            // Works on a copy of the frame read at the pick, since the entry must keep the pose
            // the user left.
            haveMovedBack = BasePointInterop::TransformFrame(inverse, movedBack) && movedBack.point.IsValid();
          }
        }
      }
      if (!B.IsValid() && IsLiveYD1Object(object)) {
        if (ReadFramePoint(*object, current)) {
          B = current.point;
          if (!frameToStore && noKeys) frameToStore = &current;
        } else {
          GetBoundingBoxCenter(*object, B);
        }
      }
      if (!B.IsValid()) B = P;
      if (B.IsValid()) {
        if (noKeys) {
          if (frameToStore) {
            track->SetCurrentXYZFrame(*frameToStore);
          } else if (haveMovedBack) {
            track->SetCurrentXYZFrame(movedBack);
          } else {
            // No frame could be read, so the offsets are measured along the world axes from the
            // baseline.
            XYZFrame fresh;
            fresh.hasPoint = fresh.hasFrame = true;
            fresh.point = B;
            fresh.frame = ON_Plane(B, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
            track->SetCurrentXYZFrame(fresh);
          }
        }
        track->SetInitialPosition(B);
      }
    }
    if (!track->HasPivot() && track->HasInitialPosition()) track->SetPivot(track->InitialPosition());

    // Where the object should end up. A usable record is applied to the baseline: from (1, 0, 0),
    // a move of 4 along X gives (5, 0, 0), hence an offset of 4. Otherwise the point read at the
    // pick serves.
    ON_3dPoint Q = P;
    if (hasRecord && UsableRecord(recordIt->second) && track->HasInitialPosition()) {
      const ON_3dPoint moved = recordIt->second * track->InitialPosition();
      if (moved.IsValid()) Q = moved;
    }

    ON_3dVector offset;
    if (twoPoint) {
      offset = V;
    } else if (Q.IsValid() && track->HasInitialPosition() && track->InitialPosition().IsValid()) {
      offset = Q - track->InitialPosition();
    } else {
      if (!existed) manager->RemoveTrack(id, TrackType::YD1Position);
      continue;
    }
    // Keys hold the offset in the track's own axes. If the frame's X axis is world Y and its Y
    // axis is world -X, a world offset of (5, 0, 0) is stored as (0, -5, 0).
    const ON_3dVector L = WorldToLocalOffset(track->GetOrthonormalFrame(), offset);
    const double tk = snap(T);
    if (!offset.IsValid() || !L.IsValid() || !std::isfinite(tk)) {
      if (!existed) manager->RemoveTrack(id, TrackType::YD1Position);
      continue;
    }

    // A first key later than the start needs a zero offset at the start for the move to run from.
    // With a start of 0 and a key at 2 s, a zero key goes in at 0. None is added if a position key
    // lies on or before the start, or if the new key itself falls there.
    if (!keyAtStart && (!hasPositionKeys || (std::isfinite(earliest) && earliest > start + kTimeTolerance))) {
      const double ts = snap(start);
      if (std::isfinite(ts) && std::fabs(ts - tk) > kTimeTolerance) {
        AnimationKeyframe baseline(ts, KeyframeType::Position, ON_3dPoint(0, 0, 0));
        baseline.SetInterpolation(InterpolationType::Linear);
        track->AddKeyframe(baseline);
        track->SetDuration(std::fmax(track->GetDuration(), ts));
        baselineInserted = true;
      }
    }

    // The same offset is already keyed on this frame, so nothing is added; the track is still
    // given its timeline clip.
    if (HasEqualPositionKeyOnFrame(*track, tk, fps, L)) {
      EnsureYD1Clip(*manager, track->GetTrackId(), id);
      continue;
    }
    AnimationKeyframe key(tk, KeyframeType::Position, ON_3dPoint(L.x, L.y, L.z));
    key.SetInterpolation(InterpolationType::Linear);
    track->AddKeyframe(key);
    // The duration only ever grows, so keying at an earlier time does not cut off later keys.
    track->SetDuration(std::fmax(track->GetDuration(), tk));
    EnsureYD1Clip(*manager, track->GetTrackId(), id);
    ++K;
  }

  if (K == 0) {
    RhinoApp().Print(L"YD1: no position keyframes were recorded.\n");
    return nothing;
  }
  // Extends the range when the key lies past its end; it never shortens it.
  if (manager->GetEndTime() < T) manager->SetEndTime(T);
  TimelinePanel().OpenTimelineTab();
  TimelinePanel().RefreshTimeline();
  doc->Redraw();
  doc->SetModifiedFlag(true);
  if (baselineInserted) RhinoApp().Print(L"YD1: inserted baseline keyframe(s) at start time %.3f seconds.\n", start);
  RhinoApp().Print(L"YD1: stored %d position keyframe(s) at %.3f seconds.\n", K, T);
  RhinoApp().Print(L"Use Vorlane timeline to edit YD1 position keyframes.\n");
  return success;
}

}  // namespace

namespace vorlane::commands {
// Referencing it keeps this file's command objects in a program linked from the static library.
void LinkYD1CommandForTesting() {}
}  // namespace vorlane::commands
