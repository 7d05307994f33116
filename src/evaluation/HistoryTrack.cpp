#include "evaluation/HistoryTrack.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/PlaybackScopes.h"
#include "common/Localization.h"
#include "common/UndoRecordingPause.h"
#include "evaluation/PoseHelpers.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "xyz/XYZFrameStore.h"

namespace {

// Extents below this are no extent; a ratio by them counts as by 1.
constexpr double kExtentDivisorFloor = 2.3283064365386963e-10;

enum PivotSource { kPivotNone = 0, kPivotStored = 1, kPivotSetBasePoint = 3 };

ON_wString PivotSourceText(int source) {
  return source == kPivotStored ? Tr("history.pivot_source.stored", L"Stored")
                                : Tr("history.pivot_source.xyz_set_base_point", L"XYZSetBasePoint");
}

const CRhinoObject* LiveHistoryObject(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

bool FreshBasePoint(CRhinoDoc& doc, const CRhinoObject* object, XYZFrame& frame) {
  // A group member's own motion is sampled: the tools' base point of a
  // member sits at its group's centre (and is written on every member), and
  // the group's box changes whenever the other members stay behind. Its
  // own box centre, world axes and no extents (a box's size changes as the
  // object turns, and would read as a scale).
  if (object && object->Attributes().TopGroup() >= 0) {
    XYZFrame own;
    BasePointInterop::MakeDefaultFrame(doc, object, own, false);
    if (!own.hasPoint || !own.point.IsValid()) return false;
    BasePointInterop::WriteFrameAttributes(doc, object->Id(), own);
    frame = own;
    return true;
  }
  XYZFrame made;
  const CRhinoObject* current = object;
  if (!BasePointInterop::EnsureBasePoint(doc, object, made, current, false) || !made.hasPoint) return false;
  frame = made;
  return true;
}

double ExtentRatio(double now, double first) {
  if (!std::isfinite(now) || !std::isfinite(first)) return 1.0;
  const double divisor = std::fabs(first) <= kExtentDivisorFloor ? 1.0 : first;
  const double ratio = now / divisor;
  return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

// The plane the key's rotation is taken from: the frame's, or world XY, at the point.
ON_Plane KeyPlane(const XYZFrame& frame) {
  ON_Plane plane = frame.hasFrame ? frame.frame : ON_Plane::World_xy;
  plane.origin = frame.point;
  plane.UpdateEquation();
  return plane;
}

}  // namespace

bool SampleHistoryPose(const AnimationManager& manager, const ON_UUID& objectId, double time, QuaternionKeyframe& key,
                       XYZFrame* out) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(objectId)) return false;
  const CRhinoObject* object = LiveHistoryObject(*doc, objectId);
  if (!object) return false;

  XYZFrame frame;
  int source = kPivotNone;
  bool found = false;
  if (BasePointInterop::GetFrame(object, frame)) {
    found = true;
    source = kPivotStored;
    // A history-driven object whose geometry carries no base-point data has
    // strings that the history update did not carry along: ask anew.
    const bool hasUserData = object->Geometry() && object->Geometry()->GetUserData(XYZBasePointUserDataId) != nullptr;
    XYZFrame fresh;
    if (object->HistoryRecord() && !hasUserData && FreshBasePoint(*doc, object, fresh)) {
      frame = fresh;
      source = kPivotSetBasePoint;
    }
  } else {
    frame = XYZFrame();
    if (FreshBasePoint(*doc, object, frame)) {
      found = true;
      source = kPivotSetBasePoint;
    }
  }
  if (!found || !frame.hasPoint) {
    if (manager.IsVerbose())
      RhinoApp().Print(TrFormat("msg.history.pivot_unresolved_fmt",
                                L"[HistoryTrack] Object %s: cannot infer pivot; skipping sampling.\n",
                                ON_UuidToString(objectId).Array()));
    return false;
  }
  if (out) *out = frame;
  if (manager.IsVerbose() && source != kPivotNone)
    RhinoApp().Print(TrFormat("msg.history.pivot_log_fmt",
                              L"[HistoryTrack] t=%.3f pivot_source=%s, pos=(%.3f, %.3f, %.3f)\n", time,
                              PivotSourceText(source).Array(), frame.point.x, frame.point.y, frame.point.z));
  key.time = time;
  key.position = frame.point;
  key.rotation = QuaternionFromFrame(KeyPlane(frame));
  key.scale = ON_3dVector(1, 1, 1);
  return true;
}

bool BuildHistoryTrack(AnimationManager& manager, const ON_UUID& objectId, const std::vector<double>& times,
                       int* keysWritten, int* timesSampled, bool* anyPose) {
  auto setOutputs = [&](int written, int sampled, bool any) {
    if (keysWritten) *keysWritten = written;
    if (timesSampled) *timesSampled = sampled;
    if (anyPose) *anyPose = any;
  };
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (ON_UuidIsNil(objectId) || !doc) return false;
  const CRhinoObject* object = LiveHistoryObject(*doc, objectId);
  if (!object) return false;
  if (!object->HistoryRecord()) {
    setOutputs(0, 0, false);
    return false;
  }
  XYZFrame pivot;
  if (!BasePointInterop::GetFrameFromUserData(object, pivot) || !pivot.hasPoint || !pivot.point.IsValid()) {
    pivot = XYZFrame();
    if (!FreshBasePoint(*doc, object, pivot) || !pivot.point.IsValid()) {
      setOutputs(0, 0, false);
      return false;
    }
  }

  std::vector<double> sorted = times;
  if (sorted.empty()) sorted.push_back(manager.GetCurrentTime());
  sorted.push_back(0.0);
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> sampleTimes;
  for (double t : sorted)
    if (std::isfinite(t) && (sampleTimes.empty() || t - sampleTimes.back() > TimeTolerance(true)))
      sampleTimes.push_back(t);

  AnimationTrack* track = manager.GetOrCreateTrack(objectId, TrackType::HistoryTransform);
  if (!track) return false;
  track->ClearQuaternionKeys();
  track->SetHistoryDriven(true);
  track->SetDuration(0.0);
  const ON_UUID trackId = track->GetTrackId();

  int written = 0, sampled = 0;
  bool any = false;
  double minTime = 0.0, maxTime = -1.0;
  {
    // The pass poses no object by a history-driven track (the host's history
    // shapes it), so sampling one only reads the scene: it is given back as
    // found, every object exactly as it stood, with its standing. Nothing of
    // it goes into the command's undo record either: the shapes the history
    // update and the base points gave the object at each time would be the
    // versions that record's Redo steps through, leaving the object at the
    // last time sampled.
    const UndoRecordingPause paused(*doc);
    PlaybackSamplingScope sampling(&manager, false);
    setOutputs(0, 0, false);
    bool havePrevious = false, haveFirst = false;
    ON_Quaternion previous;
    XYZFrame first;
    ON_Plane firstPlane;
    for (double t : sampleTimes) {
      manager.ResetObjectsToRest(false);
      manager.Seek(t);
      if (CRhinoHistoryManager* history = RhinoHistoryManager(*doc); history && history->HistoryUpdateEnabled()) {
        ScopedCommandPrintCapture capture(true);
        history->UpdateDescendants();
      }
      ++sampled;
      QuaternionKeyframe key;
      XYZFrame frame;
      if (!SampleHistoryPose(manager, objectId, t, key, &frame)) continue;
      any = true;
      ON_Plane plane = frame.frame;
      const bool hasPlane = frame.hasFrame && plane.IsValid();
      if (hasPlane) {
        plane.origin = frame.point;
        plane.UpdateEquation();
        if (havePrevious) plane = MatchPlaneToRotation(plane, previous);
        ON_Quaternion q = QuaternionFromFrame(plane);
        if (q.IsValid() && q.Unitize()) {
          previous = q;
          havePrevious = true;
        }
      }
      if (!haveFirst) {
        if (frame.hasPoint) {
          track->SetInitialPosition(frame.point);
          track->SetPivotOverride(frame.point);
        }
        if (hasPlane) track->SetFramePlane(plane);
        XYZFrame stored = frame;
        if (hasPlane) stored.frame = plane;
        track->SetCurrentXYZFrame(stored);
        first = stored;
        firstPlane = plane;
        haveFirst = true;
      }
      key.rotation = ON_Quaternion(1, 0, 0, 0);
      if (hasPlane && first.hasFrame && firstPlane.IsValid()) {
        ON_Quaternion relative = QuaternionFromFrame(plane) * QuaternionFromFrame(firstPlane).Conjugate();
        key.rotation = relative.Unitize() ? relative : ON_Quaternion(1, 0, 0, 0);
      }
      key.scale = ON_3dVector(1, 1, 1);
      if (frame.hasExtents && first.hasExtents)
        key.scale =
            ON_3dVector(ExtentRatio(frame.extents.x, first.extents.x), ExtentRatio(frame.extents.y, first.extents.y),
                        ExtentRatio(frame.extents.z, first.extents.z));
      ON_wString error;
      if (key.Validate(error)) {
        track->AddQuaternionKey(key);
        if (key.time > track->GetDuration()) track->SetDuration(key.time);
        ++written;
        if (maxTime < minTime) {
          minTime = maxTime = key.time;
        } else {
          minTime = std::min(minTime, key.time);
          maxTime = std::max(maxTime, key.time);
        }
      } else if (manager.IsVerbose()) {
        RhinoApp().Print(TrFormat("msg.history.key_validation_failed_fmt",
                                  L"[HistoryTrack] Keyframe %.3f validation failed: %s\n", key.time, error.Array()));
      }
    }
    manager.ResetObjectsToRest(false);
    setOutputs(written, sampled, any);
    // The flags are the sampling scope's while it lasts: messages of the
    // result follow the caller's verbose flag, restored at its end.
  }
  if (written > 0) {
    if (maxTime >= minTime) manager.InvalidateTrackCaches(trackId, minTime, maxTime);
    return true;
  }
  if (manager.IsVerbose())
    RhinoApp().Print(
        TrFormat("msg.history.no_keyframes_fallback_fmt",
                 L"[HistoryTrack] Object %s has no history keyframes to write; falling back to normal track.\n",
                 ON_UuidToString(objectId).Array()));
  manager.RemoveTrack(objectId, TrackType::HistoryTransform);
  return false;
}
