// The manager's share of the idle work.
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/GumballWorkarounds.h"
#include "animation/MechanismService.h"
#include "common/UndoRecordingPause.h"
#include "rhinoSdk.h"

namespace {
// The gumball of Rhino 8 and later keeps drifted axes on an object the
// animation moved; earlier versions need none of the workarounds.
bool GumballVersion() { return RhinoApp().ExeVersion() > 7; }

// The single selected object; nil for none or more than one.
ON_UUID SingleSelected(const CRhinoDoc& doc, int& count) {
  const std::vector<const CRhinoObject*> selected = doc.SelectedObjects();
  count = static_cast<int>(selected.size());
  return count == 1 ? selected.front()->Id() : ON_nil_uuid;
}
}  // namespace

bool AnimationManager::HasQualifyingGumballObject(const ON_UUID& id) const {
  const AnimationTrack* t = GetTrack(id, TrackType::QuaternionKey);
  return t && t->IsEnabled() && !t->IsHistoryDriven() && !t->UsesRotationClipsOnly() && t->UsesQuaternionKeys();
}

void AnimationManager::SuspendSelectionForPlayback() {
  if (gumball.IsSelectionSuspended() || !DiagOn(Diag::GumballWorkarounds) || !GumballVersion()) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  int count = 0;
  const ON_UUID id = SingleSelected(*doc, count);
  if (ON_UuidIsNil(id) || !HasQualifyingGumballObject(id)) return;
  gumball.SuspendSelection(id);
  doc->UnselectAll(true);
  VORLANE_DIAG_PRINT(Diag::GumballAutoResetLog, L"[TMN][GumballFix] Selection OFF during playback obj=%ls\n",
                     ON_UuidToString(id).Array());
  if (!suppressRedraw) doc->Redraw();
}

// The selection suspension runs first and deselects the object: this acts
// only when a qualifying object is selected again while the selection is
// already suspended.
void AnimationManager::SuspendAutoGumballForPlayback() {
  if (gumball.IsAutoGumballSuspended() || !DiagOn(Diag::GumballWorkarounds) || !GumballVersion() ||
      !RhinoApp().AppSettings().ShowAutoGumball())
    return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  int count = 0;
  const ON_UUID id = SingleSelected(*doc, count);
  if (ON_UuidIsNil(id) || !HasQualifyingGumballObject(id)) return;
  gumball.SuspendAutoGumball(id);
  RhinoApp().AppSettings().SetShowAutoGumball(false);
  VORLANE_DIAG_PRINT(Diag::GumballAutoResetLog, L"[TMN][GumballFix] AutoGumball OFF during playback obj=%ls\n",
                     ON_UuidToString(id).Array());
  if (!suppressRedraw) doc->Redraw();
}

void AnimationManager::RestoreAutoGumballAfterPlayback() {
  if (!gumball.IsAutoGumballSuspended()) return;
  const ON_UUID id = gumball.AutoGumballObject();
  if (gumball.WasAutoGumballShown() && !RhinoApp().AppSettings().ShowAutoGumball())
    RhinoApp().AppSettings().SetShowAutoGumball(true);
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (doc && GumballVersion() && RhinoApp().AppSettings().ShowAutoGumball() && !ON_UuidIsNil(id)) {
    int count = 0;
    const ON_UUID selected = SingleSelected(*doc, count);
    if (count == 1 && ON_UuidCompare(selected, id) == 0) gumball.ArmRefresh(id);
  }
  VORLANE_DIAG_PRINT(Diag::GumballAutoResetLog, L"[TMN][GumballFix] AutoGumball restore (defer refresh) obj=%ls\n",
                     ON_UuidToString(id).Array());
  gumball.EndAutoGumballSuspension();
}

void AnimationManager::RequestGumballReset(const wchar_t* reason) { RunGumballResetScript(reason); }

void AnimationManager::RestoreSelectionAfterPlayback() {
  if (!gumball.IsSelectionSuspended()) return;
  const ON_UUID id = gumball.TakeSuspendedSelection();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(id)) return;
  int count = 0;
  SingleSelected(*doc, count);
  if (count > 0) return;  // the user's new selection is kept
  const CRhinoObject* object = doc->LookupObject(id);
  if (!object || object->IsDeleted()) return;
  object->Select(true, true);
  VORLANE_DIAG_PRINT(Diag::GumballAutoResetLog, L"[TMN][GumballFix] Selection restore after playback obj=%ls\n",
                     ON_UuidToString(id).Array());
  if (!suppressRedraw) doc->Redraw();
}

void AnimationManager::ProcessGumballFix() {
  const auto clear = [this] { gumball.ClearRefresh(); };
  const std::vector<ON_UUID>& candidates = gumball.RefreshCandidates();
  if (!gumball.IsRefreshPending() || candidates.empty()) return;
  if (!DiagOn(Diag::GumballWorkarounds)) return clear();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  if (!GumballVersion()) return clear();
  if (RhinoApp().InCommand(true) > 0 || RhinoApp().IsRunningScript()) return;
  int count = 0;
  const ON_UUID selected = SingleSelected(*doc, count);
  if (candidates.size() != 1 || ON_UuidIsNil(candidates.front())) return clear();
  const ON_UUID candidate = candidates.front();
  const bool log = DiagOn(Diag::GumballAutoResetLog);
  if (!gumball.IsSecondStage()) {
    if (count != 1 || ON_UuidCompare(selected, candidate) != 0) return clear();
    if (log) RhinoApp().Print(L"[TMN][GumballFix] Stage1: _SelNone obj=%ls\n", ON_UuidToString(candidate).Array());
    RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"_-SelNone _Enter", 0);
    gumball.EnterSecondStage();
    if (!suppressRedraw) doc->Redraw();
    return;
  }
  if (count > 0) return clear();
  if (log) RhinoApp().Print(L"[TMN][GumballFix] Stage2: _SelID obj=%ls\n", ON_UuidToString(candidate).Array());
  const ON_wString select = ON_wString::FormatToString(L"_-SelID %ls _Enter", ON_UuidToString(candidate).Array());
  const bool autoGumball = RhinoApp().AppSettings().ShowAutoGumball();
  if (autoGumball) RhinoApp().AppSettings().SetShowAutoGumball(false);
  RhinoApp().RunScript(doc->RuntimeSerialNumber(), select.Array(), 0);
  if (autoGumball) RhinoApp().AppSettings().SetShowAutoGumball(true);
  RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"_-Gumball _Reset _Enter", 0);
  if (!suppressRedraw) doc->Redraw();
  clear();
}

void AnimationManager::ApplyPendingConstraints() {
  if (!transport.IsExternalTransformPending()) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // An undo or redo puts the objects back itself, and a script-runner command
  // is still moving them: the refresh waits for a later idle pass, as it
  // does without a document.
  if (!doc || doc->UndoActive() || doc->RedoActive() || RhinoApp().InScriptRunnerCommand()) return;
  PlaceConstrainedObjects(*doc);
  if (!suppressRedraw) doc->Redraw();
}

void AnimationManager::PlaceConstrainedObjects(CRhinoDoc& doc) {
  transport.ClearConstraintReapply();
  InternalTransformScope scope(this);
  // The followers and bodies take the poses their engines give at the time,
  // as a pass poses an object: no step of the user's (a Stop's placing them
  // at rest would otherwise be the step the next Undo gives back).
  const UndoRecordingPause pose(doc);
  ApplyConstraintEngines(doc, currentTime);
}

bool AnimationManager::IsTrackEntryEnabled(const TrackListEntry& entry) const {
  return entry.track != nullptr && entry.track->IsEnabled();
}

void AnimationManager::EndCurlEdit() {
  if (!curl.editActive) return;
  curl.editActive = false;
  curl.editController = ON_nil_uuid;
  curl.editedTargets.clear();
  curl.editPreviews.clear();
  ++curl.editGeneration;
}

bool AnimationManager::ApplyCurlToTarget(CRhinoDoc* doc, const ON_UUID& targetId) {
  if (ON_UuidIsNil(targetId) || !doc || !playbackEvaluator) return false;
  return playbackEvaluator->ApplyCurlToTarget(*this, *doc, targetId);
}

bool AnimationManager::MoveObjectAsAPose(CRhinoDoc& doc, const ON_UUID& objectId, const ON_Xform& move) {
  return playbackEvaluator && playbackEvaluator->MoveObjectAsAPose(*this, doc, objectId, move);
}
