/*
 * Connects the rotation page to the animation data: it reads the page's texts from a clip's track,
 * commits an angle to that track and lets the user choose a new Z axis. Reading, committing and
 * choosing each resolve the clip id afresh through ResolveXZ1Target. CustomZAxis raises
 * m_customAxisPending, which makes the next Commit read the object's frame again; only a commit
 * that succeeds clears it. m_committing is up for the length of a commit and turns a nested one
 * away.
 */
#include "panels/XZ1PageModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TimelineClips.h"
#include "animation/TrackKinds.h"
#include "common/Localization.h"
#include "common/XYZFrame.h"
#include "evaluation/UserChangesGiveBack.h"
#include "panels/InspectorFieldRules.h"
#include "panels/XZ1InspectorRules.h"
#include "rh_app.h"
#include "rh_command.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "common/TimelinePanelService.h"

namespace inspectors {

// The clip and its track are set together or not at all, so one test of the target covers both. A
// clip owned by another kind of track gives an empty target.
XZ1Target ResolveXZ1Target(AnimationManager* manager, const ON_UUID& clipId) {
  XZ1Target target;
  if (!manager || ON_UuidIsNil(clipId)) return target;
  AnimationClip* clip = manager->FindClip(clipId);
  if (!clip || ON_UuidIsNil(clip->ownerTrackId)) return target;
  AnimationTrack* track = manager->GetTrackById(clip->ownerTrackId);
  if (!track || track->GetKind() != TrackType::XZ1Clip) return target;
  target.clip = clip;
  target.track = track;
  return target;
}

XZ1PageTexts ReadXZ1PageTexts(AnimationManager* manager, const ON_UUID& clipId, const CRhinoDoc* doc) {
  XZ1PageTexts texts;
  const XZ1Target target = ResolveXZ1Target(manager, clipId);
  // Without a target this still gives the trackbar a sensible state: one turn, so maximum 10 and
  // position 1.
  double angle = 360.0;
  if (target) {
    texts.valid = true;
    texts.name = target.track->GetDisplayName(doc);
    angle = target.track->GetRotationClipAngle();
    texts.cycles = FormatCycles(angle / 360.0);
    texts.angle = FormatTenDigits(angle);
    texts.reverse = angle < 0.0;
  }
  // The trackbar shows the size only. An angle of -900 reads -2.5 in the cycles field with reverse
  // set, while the trackbar stands at 3 of 10.
  const double turns = std::fabs(angle / 360.0);
  texts.trackbarMaximum = TrackbarMaximumForTurns(turns);
  texts.trackbarPosition = TrackbarPositionForTurns(turns, texts.trackbarMaximum);
  return texts;
}

// Tries the spellings in order and stops at the first that runs. False means either that none ran
// or that a known command ended without success.
bool RunFirstAcceptedScript(unsigned int docSerial, std::initializer_list<const wchar_t*> scripts) {
  for (const wchar_t* script : scripts) {
    if (!script || !*script) continue;
    if (RhinoApp().RunScript(docSerial, script, 0)) return true;
    // Without its prefix the script can be looked up as a command name. A registered name means
    // the command exists, so trying the next spelling would only start it a second time.
    const wchar_t* name = script;
    while (*name == L'_' || *name == L'-') ++name;
    // The command ran and was cancelled or failed; it said why itself.
    if (CRhinoCommandTable::Instance().FindByEnglishName(name)) return false;
  }
  return false;
}

// ---- commit ----

namespace {

// A frame with a valid point, read from the object's user data, else its
// attribute strings, else made by the base-point command; object becomes
// the object as it now stands.
bool ReadObjectFrame(CRhinoDoc* doc, const CRhinoObject*& object, XYZFrame& frame) {
  XYZFrame read;
  if (object && BasePointInterop::GetFrameFromUserData(object, read) && read.hasPoint && read.point.IsValid()) {
    frame = read;
    return true;
  }
  read = XYZFrame();
  if (object && BasePointInterop::GetFrameFromAttributes(object, read) && read.hasPoint && read.point.IsValid()) {
    frame = read;
    return true;
  }
  if (!doc || !object) return false;
  // Starts from an empty frame, so nothing from the failed reads above is carried over.
  read = XYZFrame();
  const CRhinoObject* current = object;
  const bool made = BasePointInterop::EnsureBasePoint(*doc, object, read, current, false);
  // Assigned before the success test, so the caller holds the current object even when false is
  // returned.
  object = current;
  if (!made || !read.hasPoint || !read.point.IsValid()) return false;
  frame = read;
  return true;
}

// Lowers the flag on every way out of Commit, early failures included. A copy would lower it too
// soon, so copying is disabled.
class CommitScope {
 public:
  explicit CommitScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~CommitScope() { m_flag = false; }
  CommitScope(const CommitScope&) = delete;
  CommitScope& operator=(const CommitScope&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

bool XZ1PageEditor::Commit(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, bool angleRead,
                           double angleValue, bool reverse) {
  if (m_committing) return false;
  const XZ1Target target = ResolveXZ1Target(manager, clipId);
  if (!target) return false;
  CommitScope scope(m_committing);
  AnimationTrack& track = *target.track;

  const double stored = track.GetRotationClipAngle();
  double signedAngle = 0.0;
  if (angleRead) {
    signedAngle = AngleFromEntry(angleValue, reverse);
  } else {
    // With no readable entry the stored size is kept and only the direction follows the check box:
    // -720 with reverse off becomes 720.
    const double magnitude = std::min(std::fabs(std::isfinite(stored) ? stored : 360.0), kXZ1MaxAngle);
    signedAngle = reverse ? -magnitude : magnitude;
  }

  const double now = manager->GetCurrentTime();
  const double s0 = manager->GetStartTime();
  std::vector<RotationClip> clips = track.RotationClips();
  std::vector<std::pair<double, double>> spans;
  for (const RotationClip& c : clips) spans.emplace_back(c.start, c.end);
  double start = 0.0, end = 0.0;
  RotationClipSpan(spans, s0, start, end);
  // A track without clips gets one here, so the clip list is not empty from this point on.
  if (clips.empty()) {
    const auto clip = DefaultRotationClip(start, track.GetDuration());
    clips.push_back(RotationClip{clip.first, clip.second});
  }
  double latestEnd = clips.front().end;
  for (const RotationClip& c : clips) latestEnd = std::max(latestEnd, c.end);
  // Up to the first clip's start the object is taken as not yet turned, so its shown frame is also
  // its rest frame.
  const bool atStart = now <= start + 1e-6;
  // An explicit pivot is kept unless the user has just asked for another axis.
  const bool frameNeeded = !track.HasExplicitPivot() || m_customAxisPending;
  const CRhinoObject* object = doc ? doc->LookupObject(track.GetObjectId()) : nullptr;

  XYZFrame a, b;
  if (frameNeeded) {
    // None of the track setters below has run yet, so this return keeps the stored angle and
    // clips, and a pending axis stays pending.
    if (!ReadObjectFrame(doc, object, a)) {
      RhinoApp().Print(L"[XZ1] Unable to establish XYZ base point for object.\n");
      return false;
    }
    if (!a.hasFrame || !a.frame.IsValid()) {
      // The object supplied a point but no usable axes; these come from the track's frame, or
      // failing that from the default plane.
      ON_Plane plane = track.GetEffectiveFrame();
      a.frame = plane.IsValid() ? plane : ON_Plane();
      a.hasFrame = true;
    }
    a.frame.origin = a.point;
    // The plane stores its equation separately, so moving the origin leaves it out of date until
    // this call.
    a.frame.UpdateEquation();
    b = a;
    XYZFrame rest;
    // From here a is the frame as shown now and b the frame before rotation. Binding a in place of
    // b would count the current turn twice.
    if (!atStart && ComputeRestFrame(manager->EvaluationContext(doc), track, now, a, rest)) b = rest;
    if (doc) BasePointInterop::WriteFrameAttributes(*doc, track.GetObjectId(), a);
  }

  track.SetDuration(latestEnd);
  track.SetRotationAxis(2);
  track.SetRotationAxisSpace(0);
  // The keys are rebuilt from these clips and this angle, so the assignment has to come first.
  track.AssignRotationClips(clips, signedAngle, !clips.empty());
  track.RebuildRotationKeys();
  if (frameNeeded) {
    track.BindXYZFrame(b);
    track.SetCurrentXYZFrame(a);
  }
  if (doc) {
    track.EnsureFrameDefaults(object);
    doc->SetModifiedFlag(true);
    doc->Redraw();
  }
  // Cached results go before the seek, so that the seek to the same time evaluates the new keys.
  manager->InvalidateTrackCaches(track.GetTrackId(), 0.0, std::max(0.0, latestEnd));
  SeekKeepingOthersChanges(*manager, doc, now, {track.GetObjectId()});
  TimelinePanel().RefreshTimeline();
  m_customAxisPending = false;
  return true;
}

// ---- custom Z axis ----

namespace {

// The selection is cleared before the lookup, so a false result leaves nothing selected.
bool SelectOnly(CRhinoDoc& doc, const ON_UUID& id) {
  doc.UnselectAll();
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted()) return false;
  object->Select(true, true);
  doc.Redraw();
  return true;
}

}  // namespace

void XZ1PageEditor::CustomZAxis(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc) {
  // Raised before any check, so the next commit reads the frame again even if this call stops
  // early.
  m_customAxisPending = true;
  const XZ1Target target = ResolveXZ1Target(manager, clipId);
  if (!target || !doc) return;
  const ON_UUID objectId = target.track->GetObjectId();
  const unsigned int serial = doc->RuntimeSerialNumber();
  if (ON_UuidIsNil(objectId) || serial == 0) return;
  // The scripts below name no object, so the selection has to point to it.
  if (!SelectOnly(*doc, objectId)) return;

  const CRhinoObject* object = doc->LookupObject(objectId);
  const bool block = object && !object->IsDeleted() && object->ObjectType() == ON::instance_reference;
  // A block instance gets its frame directly, from its attributes or through EnsureBasePoint,
  // instead of through the two scripts.
  if (block) {
    XYZFrame a;
    bool usable = BasePointInterop::GetFrameFromAttributes(object, a) && a.hasPoint && a.point.IsValid();
    if (!usable) {
      a = XYZFrame();
      const CRhinoObject* current = object;
      usable = BasePointInterop::EnsureBasePoint(*doc, object, a, current, false) && a.hasPoint && a.point.IsValid();
    }
    if (usable) BasePointInterop::WriteFrameAttributes(*doc, objectId, a);
  } else {
    const bool wasCapturing = RhinoApp().CaptureCommandWindowPrint(true);
    std::vector<ON_wString> captured;
    // Fetching with the clear flag empties the buffer. The second fetch below likewise discards
    // what the scripts printed, and only then is the earlier capture state restored, so the
    // failure message can be seen.
    RhinoApp().CommandWindowCapturedStrings(captured, true);
    captured.clear();
    const bool deleted = RunFirstAcceptedScript(serial, {L"XYZDelete", L"_XYZDelete", L"_-XYZDelete"});
    const bool set = RunFirstAcceptedScript(serial, {L"XYZSetBasePoint", L"_XYZSetBasePoint", L"_-XYZSetBasePoint"});
    RhinoApp().CommandWindowCapturedStrings(captured, true);
    RhinoApp().CaptureCommandWindowPrint(wasCapturing);
    // Both scripts are run even if the first fails, and the message names just those that failed.
    if (!deleted || !set) {
      RhinoApp().PrintText(TrFormat("cmd.xz1.err.custom_z_failed_fmt",
                                    L"[XZ1] Failed to set custom rotation Z axis: %ls%ls\n",
                                    deleted ? L"" : L"XYZDelete ", set ? L"" : L"XYZSetBasePoint ")
                               .Array());
      return;
    }
  }
  // The commands may have changed the selection, so it is made again.
  if (!SelectOnly(*doc, objectId)) return;
  // Looked up anew, since the commands may have replaced the object. The attributes are edited as
  // a copy and handed back whole, which keeps the other settings.
  if (const CRhinoObject* marked = doc->LookupObject(objectId)) {
    ON_3dmObjectAttributes attributes = marked->Attributes();
    attributes.SetUserString(L"Tamsorin.XZ1Widget", L"1");
    doc->ModifyObjectAttributes(CRhinoObjRef(objectId), attributes, true);
  }
  RunFirstAcceptedScript(serial, {L"XYZR", L"xyzR", L"_XYZR"});
}

}  // namespace inspectors
