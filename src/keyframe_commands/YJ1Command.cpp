// YJ1: keys the size of a curve's corner. The user picks a curve, its corner
// grip and one grip on each side; both side grips move along their own
// direction from the corner to the typed distance, and the three grip
// positions become a grip keyframe at the current time in the curve's active
// track.
//
// The track is resolved before any grip moves, and every failure puts the
// grips back as they were (positions and display), so a refused run leaves
// neither a moved curve nor a track of its own behind. The key and the track
// made for it are part of the run's undo step, beside the grips' move.
#include <cmath>
#include <map>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/PlaybackScopes.h"
#include "common/TimelinePanelService.h"
#include "evaluation/UserChangesGiveBack.h"
#include "keyframe_commands/PositionClips.h"
#include "rhinoSdk.h"

namespace vorlane::commands {

namespace {

void Print(const wchar_t* text) { RhinoApp().Print(L"%ls", text); }

// A grip of the curve, or null (not a grip, owner gone, another curve).
CRhinoGripObject* PickCurveGrip(const wchar_t* prompt, const ON_UUID& curveId) {
  CRhinoGetObject go;
  go.SetCommandPrompt(prompt);
  go.SetGeometryFilter(ON::grip_object);
  go.EnablePreSelect(true, true);
  go.EnableDeselectAllBeforePostSelect(false);
  go.EnableSubObjectSelect(false);
  if (go.GetObjects(1, 1) != CRhinoGet::object || go.ObjectCount() != 1) return nullptr;
  const CRhinoObjRef& ref = go.Object(0);
  CRhinoGripObject* grip = ref.GripObject();
  if (!grip) return nullptr;
  const CRhinoObject* owner = grip->Owner();
  if (!owner || owner->IsDeleted()) return nullptr;
  if (ON_UuidIsNotNil(curveId) && ON_UuidCompare(owner->Id(), curveId) != 0) return nullptr;
  return grip;
}

// The object's enabled listed track of the highest template priority, else
// (enabledOnly false) its listed track of the highest priority; null when it
// has none.
AnimationTrack* FindActiveTrack(const AnimationManager& manager, const ON_UUID& objectId, bool enabledOnly) {
  AnimationTrack* bestEnabled = nullptr;
  AnimationTrack* best = nullptr;
  int bestEnabledPriority = 0, bestPriority = 0;
  for (const AnimationManager::TrackListEntry& e : manager.GetTrackList()) {
    if (!e.track || ON_UuidCompare(e.objectId, objectId) != 0) continue;
    const int priority = manager.Registry().TemplatePriority(e.kind);
    if (e.track->IsEnabled() && (!bestEnabled || priority > bestEnabledPriority)) {
      bestEnabled = e.track;
      bestEnabledPriority = priority;
    }
    if (!best || priority > bestPriority) {
      best = e.track;
      bestPriority = priority;
    }
  }
  return bestEnabled ? bestEnabled : (enabledOnly ? nullptr : best);
}

// Adds the entries the track's initial grip snapshot lacks; entries already
// there keep their stored location.
void MergeGripSnapshot(AnimationTrack& track, const GripEntry (&entries)[3]) {
  GripList stored;
  track.GetGripSnapshot(stored);
  std::map<int, ON_3dPoint> byIndex(stored.begin(), stored.end());
  for (const GripEntry& e : entries)
    if (e.first >= 0 && e.second.IsValid()) byIndex.emplace(e.first, e.second);
  std::vector<int> indices;
  std::vector<ON_3dPoint> locations;
  for (const auto& [index, location] : byIndex) {
    indices.push_back(index);
    locations.push_back(location);
  }
  track.SetGripSnapshot(indices, locations);
}

// One run's undo list: what to put back when the run fails.
class GripRestore {
 public:
  GripRestore(CRhinoDoc& doc, const ON_UUID& curveId, bool gripsWereOn)
      : m_doc(doc), m_curveId(curveId), m_gripsWereOn(gripsWereOn) {}

  // Side grips moved from these locations: a failure moves them back.
  void MovedFrom(int indexA, const ON_3dPoint& a, int indexB, const ON_3dPoint& b) {
    m_moved = true;
    m_indexA = indexA;
    m_indexB = indexB;
    m_a = a;
    m_b = b;
  }

  // A failure puts the grips back where they were, on the curve found now
  // under its id; success only switches off grips the run switched on.
  void Restore(bool failed) {
    const CRhinoObject* curve = m_doc.LookupObject(m_curveId);
    if (!curve || curve->IsDeleted()) return;
    if (failed && m_moved) {
      curve->EnableGrips(true);
      std::vector<CRhinoGripObject*> grips;
      const int count = curve->GetGrips(grips);
      if (m_indexA < count && m_indexB < count) {
        grips[(size_t)m_indexA]->MoveGrip(m_a);
        grips[(size_t)m_indexB]->MoveGrip(m_b);
        if (const CRhinoObject* updated = RhinoUpdateGripOwner(curve, 0, nullptr)) curve = updated;
      }
    }
    if (!m_gripsWereOn) {
      curve->EnableGrips(false);
    } else if (failed) {
      // Rebuilt at the control points: no grip is left marked as moved.
      curve->EnableGrips(false);
      curve->EnableGrips(true);
    }
  }

 private:
  CRhinoDoc& m_doc;
  ON_UUID m_curveId;
  bool m_gripsWereOn;
  bool m_moved = false;
  int m_indexA = -1, m_indexB = -1;
  ON_3dPoint m_a, m_b;
};

bool Unit(const ON_3dVector& v, ON_3dVector& unit) {
  unit = v;
  return unit.Unitize();
}

CRhinoCommand::result Fail(GripRestore& restore, const wchar_t* message) {
  Print(message);
  restore.Restore(true);
  return CRhinoCommand::failure;
}

CRhinoCommand::result RunYJ1(CRhinoDoc& doc, AnimationManager& manager) {
  if (manager.IsPlaying()) {
    // Playback captures the command line; the refusal must still be seen.
    ScopedCommandPrintRelease release;
    Print(L"[YJ1] Please stop playback before editing control points.\n");
    return CRhinoCommand::failure;
  }
  // The track and key the run writes go with its Undo as the grips' move does.
  AnimationUndoScope undo(&doc, &manager, L"YJ1", ON_nil_uuid);

  CRhinoGetObject go;
  go.SetCommandPrompt(L"Select curve to YJ1-animate (control points/grips)");
  go.SetGeometryFilter(ON::curve_object);
  go.EnableSubObjectSelect(false);
  go.EnablePreSelect(true, true);
  go.EnableDeselectAllBeforePostSelect(false);
  go.GetObjects(1, 1);
  if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
  const CRhinoObject* picked = go.Object(0).Object();
  if (!picked || picked->IsDeleted() || ON_UuidIsNil(picked->Id())) return CRhinoCommand::failure;
  const ON_UUID curveId = picked->Id();

  InternalTransformScope internal(&manager);

  const bool gripsWereOn = picked->GripsOn();
  GripRestore restore(doc, curveId, gripsWereOn);
  if (!gripsWereOn) picked->EnableGrips(true);
  if (!picked->GripsOn()) {
    Print(L"[YJ1] ERROR: Failed to enable control points for this curve.\n");
    return CRhinoCommand::failure;
  }

  const CRhinoGripObject* corner = PickCurveGrip(L"Select corner grip (pivot)", curveId);
  if (!corner) return Fail(restore, L"[YJ1] ERROR: Invalid corner grip selection.\n");
  const CRhinoGripObject* sideA = PickCurveGrip(L"Select first grip to move (side A)", curveId);
  if (!sideA) return Fail(restore, L"[YJ1] ERROR: Invalid grip selection.\n");
  const CRhinoGripObject* sideB = PickCurveGrip(L"Select second grip to move (side B)", curveId);
  if (!sideB) return Fail(restore, L"[YJ1] ERROR: Invalid grip selection.\n");

  const int cornerIndex = corner->m_grip_index < 0 ? -1 : corner->m_grip_index;
  const int indexA = sideA->m_grip_index < 0 ? -1 : sideA->m_grip_index;
  const int indexB = sideB->m_grip_index < 0 ? -1 : sideB->m_grip_index;
  if (cornerIndex < 0 || indexA < 0 || indexB < 0 || cornerIndex == indexA || cornerIndex == indexB || indexA == indexB)
    return Fail(restore, L"[YJ1] ERROR: Grip indices must be valid and distinct.\n");

  const ON_3dPoint P = corner->GripLocation();
  const ON_3dPoint A = sideA->GripLocation();
  const ON_3dPoint B = sideB->GripLocation();
  if (!P.IsValid() || !A.IsValid() || !B.IsValid()) return Fail(restore, L"[YJ1] ERROR: Invalid grip locations.\n");

  const double tol = std::max(0.0, doc.AbsoluteTolerance());
  const double minimumSize = std::max(1e-6, tol);
  // Past this a coordinate's double spacing exceeds the size's resolution,
  // so the moved grips could not be placed to the model's tolerance.
  const double maximumSize = minimumSize * 4503599627370496.0;  // 2^52
  const double directionEpsilon = std::max(1e-12, 0.001 * tol);
  const double distanceA = (A - P).Length();
  const double distanceB = (B - P).Length();
  const double defaultSize = std::isfinite(distanceA) && std::isfinite(distanceB)
                                 ? std::max(minimumSize, 0.5 * (distanceA + distanceB))
                                 : minimumSize;
  ON_3dVector unitA, unitB;
  if (!std::isfinite(distanceA) || !std::isfinite(distanceB) || distanceA <= directionEpsilon ||
      distanceB <= directionEpsilon || !Unit(A - P, unitA) || !Unit(B - P, unitB))
    return Fail(restore, L"[YJ1] ERROR: Cannot determine stable move directions (grips too close to pivot).\n");

  CRhinoGetNumber gn;
  gn.SetCommandPrompt(L"YJ1 fillet size (distance from corner along each side)");
  gn.SetDefaultNumber(defaultSize);
  gn.SetLowerLimit(minimumSize, false);
  gn.GetNumber();
  if (gn.CommandResult() != CRhinoCommand::success) {
    restore.Restore(true);
    return gn.CommandResult();
  }
  double size = gn.Number();
  if (!std::isfinite(size)) size = defaultSize;
  size = std::max(minimumSize, size);
  if (size > maximumSize) {
    RhinoApp().Print(L"[YJ1] ERROR: Fillet size %g is larger than the model's tolerance allows (at most %g).\n", size,
                     maximumSize);
    restore.Restore(true);
    return CRhinoCommand::failure;
  }
  const ON_3dPoint movedA = P + size * unitA;
  const ON_3dPoint movedB = P + size * unitB;
  if (!movedA.IsValid() || !movedB.IsValid()) return Fail(restore, L"[YJ1] ERROR: Invalid grip locations.\n");

  // The track before any grip moves: the curve's active track, else the
  // Keyframe track made for it now, which is the one keyed.
  const CRhinoObject* curve = doc.LookupObject(curveId);
  if (!curve || curve->IsDeleted()) return Fail(restore, L"[YJ1] ERROR: The curve is no longer in the document.\n");
  AnimationTrack* track = FindActiveTrack(manager, curveId, true);
  bool created = false;
  if (!track) {
    created = manager.GetTrack(curveId, TrackType::Keyframe) == nullptr;
    track = manager.GetOrCreateTrack(curveId, TrackType::Keyframe);
    if (track && !created && !track->IsEnabled()) track = FindActiveTrack(manager, curveId, false);
  }
  if (!track) return Fail(restore, L"[YJ1] ERROR: Failed to find/create an active track.\n");
  const ON_UUID trackId = track->GetTrackId();
  auto dropCreatedTrack = [&] {
    if (created) manager.RemoveTrack(curveId, TrackType::Keyframe);
  };

  // The grips of the curve as it is now (the picks may have been made on an
  // earlier version of it).
  std::vector<CRhinoGripObject*> grips;
  const int gripCount = curve->GetGrips(grips);
  if (cornerIndex >= gripCount || indexA >= gripCount || indexB >= gripCount) {
    dropCreatedTrack();
    return Fail(restore, L"[YJ1] ERROR: Invalid grip selection.\n");
  }
  restore.MovedFrom(indexA, A, indexB, B);
  grips[(size_t)indexA]->MoveGrip(movedA);
  grips[(size_t)indexB]->MoveGrip(movedB);
  const CRhinoObject* updated = RhinoUpdateGripOwner(curve, 0, nullptr);
  if (!updated) {
    dropCreatedTrack();
    return Fail(restore, L"[YJ1] ERROR: The moved grips give no valid curve; nothing was changed.\n");
  }
  // Meshes and trees cached for the old shape must not be drawn or picked.
  if (const CRhinoObject* now = doc.LookupObject(curveId))
    if (now->Geometry()) const_cast<ON_Geometry*>(now->Geometry())->DestroyRuntimeCache(true);

  track = manager.GetTrackById(trackId);
  const double t = manager.GetCurrentTime();
  AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint::Origin);
  key.SetInterpolation(InterpolationType::Linear);
  key.SetGripOffsets({{cornerIndex, P}, {indexA, movedA}, {indexB, movedB}});
  if (!track || !track->AddKeyframe(key)) {
    dropCreatedTrack();
    return Fail(restore, L"[YJ1] ERROR: Failed to find/create an active track.\n");
  }
  MergeGripSnapshot(*track, {{cornerIndex, P}, {indexA, A}, {indexB, B}});
  EnsureClipListing(manager, trackId, curveId);

  manager.InvalidateTrackCaches(trackId, t, t);
  SeekKeepingOthersChanges(manager, &doc, t, {curveId});

  restore.Restore(false);
  // The key, and a track made for it, show in the timeline at once.
  TimelinePanel().RefreshTimeline();
  RhinoApp().Print(L"[YJ1] Keyed fillet size %.6f at t=%.3f (grips %d/%d moved).\n", size, t, indexA, indexB);
  return CRhinoCommand::success;
}

class CCommandYJ1 : public CRhinoCommand {
 public:
  ~CCommandYJ1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"7C4A6B83-3CB1-4D64-9C7E-3B2C16B2A5F1"); }
  const wchar_t* EnglishCommandName() override { return L"YJ1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager) {
      Print(L"[YJ1] ERROR: AnimationManager is null\n");
      return failure;
    }
    return RunYJ1(*doc, *manager);
  }
};

CCommandYJ1 theYJ1Command;

}  // namespace

}  // namespace vorlane::commands
