// The Curl1 commands: Curl1 binds the selected objects to a new controller,
// Curl1Delete removes controllers and frees their targets, Curl1ReAxis and
// Curl1ReAxisDir move a controller's origin and axis. They change
// controllers, stacks, tracks and clips only; the curl itself is the
// evaluation pass's.
#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/ShellService.h"
#include "common/GuidList.h"
#include "common/Localization.h"
#include "common/TimelinePanelService.h"
#include "deform/CurlStorage.h"
#include "deform_commands/CurlClip.h"
#include "deform_commands/CurlCommandMath.h"
#include "evaluation/CurlBindings.h"
#include "rhinoSdk.h"
#include "common/PanelService.h"

namespace {

// Same orange as the controller point gets in AddCurlControllerPoint.
const ON_Color kCurlAxisColour(255, 149, 0);
const ON_Color kCurlTangentColour(0, 122, 204);

// Looks the object up by id on each call, so callers need not keep a pointer across document
// changes. A lookup can still find a deleted object, which Rhino keeps for Undo, hence the
// IsDeleted test.
const CRhinoObject* LiveCurlCommandObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// A nil, unknown or deleted id reaches IsCurlController as a null pointer.
bool IsLiveCurlController(const CRhinoDoc& doc, const ON_UUID& id) {
  return IsCurlController(LiveCurlCommandObject(doc, id));
}

ON_3dVector UnitOrZ(ON_3dVector v) { return v.Unitize() ? v : ON_3dVector::ZAxis; }

// Reverses `axis` when axis x tangent points away from the centre.
void TurnBinormalTowards(ON_3dVector& axis, const ON_3dVector& tangent, const ON_3dPoint& origin,
                         const ON_3dPoint& centre) {
  // With axis Z and tangent X the binormal is Y; a centre 5 units towards -Y gives -5, so the axis
  // becomes -Z and the binormal -Y. The tangent is not touched and stays perpendicular. Parallel
  // vectors have no binormal and leave the axis as it is, as does a centre level with the origin.
  ON_3dVector binormal = ON_CrossProduct(axis, tangent);
  if (binormal.Unitize() && (centre - origin) * binormal < 0) axis = -axis;
}

// A picked point P answers with P; Enter with the fallback; anything else is false.
bool AnswerPoint(CRhinoGetPoint& gp, const ON_3dPoint& fallback, ON_3dPoint& answer) {
  // Without this, Enter would not come back as the result "nothing" and the fallback could not be
  // chosen. The caller's answer is written only when true is returned, and it may be the same
  // variable as the fallback, as in Curl1ReAxis.
  gp.AcceptNothing(true);
  const CRhinoGet::result r = gp.GetPoint();
  if (r == CRhinoGet::point) {
    answer = gp.Point();
    return true;
  }
  if (r == CRhinoGet::nothing) {
    answer = fallback;
    return true;
  }
  return false;
}

// Draws the axis through the base point in both directions while the user moves the mouse; shared
// by Curl1 and Curl1ReAxisDir.
class CCurl1AxisPreviewGetPoint : public CRhinoGetPoint {
 public:
  CCurl1AxisPreviewGetPoint(const ON_3dPoint& base, double halfLength)
      : m_base(base), m_halfLength(std::max(0.0, halfLength)) {}
  ~CCurl1AxisPreviewGetPoint() override = default;
  void DynamicDraw(CRhinoDisplayPipeline& dp, const ON_3dPoint& point) override {
    ON_3dVector d = point - m_base;
    // With the mouse on the base point there is no direction; Z is the same choice UnitOrZ makes
    // for a click there.
    if (!d.Unitize()) d = ON_3dVector::ZAxis;
    const double L = m_halfLength > kCurlEpsilon ? m_halfLength : 10.0;
    dp.DrawLine(m_base - L * d, m_base + L * d, kCurlAxisColour, 3, 0xFFFFFFFF);
    // The base class adds its own feedback, such as the line from the base point that the commands
    // switch on.
    CRhinoGetPoint::DynamicDraw(dp, point);
  }

 private:
  ON_3dPoint m_base;
  double m_halfLength;
};

// Draws the tangent to one side only, because its sign matters. The axis must be a unit vector, as
// PerpendicularUnit relies on it; Curl1 passes the result of UnitOrZ.
class CCurl1TangentPreviewGetPoint : public CRhinoGetPoint {
 public:
  CCurl1TangentPreviewGetPoint(const ON_3dPoint& base, const ON_3dVector& axis, double length)
      : m_base(base), m_axis(axis), m_length(std::max(0.0, length)) {}
  ~CCurl1TangentPreviewGetPoint() override = default;
  void DynamicDraw(CRhinoDisplayPipeline& dp, const ON_3dPoint& point) override {
    // The same projection Curl1 applies to the clicked point, so the line shows the direction the
    // click will give, before Curl1 reverses it for objects lying wholly behind the origin.
    const ON_3dVector d = PerpendicularUnit(point - m_base, m_axis);
    const double L = m_length > kCurlEpsilon ? m_length : 10.0;
    dp.DrawLine(m_base, m_base + L * d, kCurlTangentColour, 3, 0xFFFFFFFF);
    CRhinoGetPoint::DynamicDraw(dp, point);
  }

 private:
  ON_3dPoint m_base;
  ON_3dVector m_axis;
  double m_length;
};

// ---- Curl1 ----

class CCommandCurl1 : public CRhinoCommand {
 public:
  ~CCommandCurl1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"F4AA0990-287D-4472-96EE-B4612CF85997"); }
  const wchar_t* EnglishCommandName() override { return L"Curl1"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
// The static instance registers the command with Rhino when it is constructed; the other commands
// below do the same.
CCommandCurl1 theCurl1Command;

// The controller point at the origin, hidden; nil (after the message) when it cannot be made.
ON_UUID AddCurlControllerPoint(CRhinoDoc& doc, const ON_3dPoint& origin, bool& failedWithMessage) {
  // Set only on the path that has already printed a message, so a caller can tell that failure
  // from a nil id.
  failedWithMessage = false;
  ON_3dmObjectAttributes a;
  a.m_name = Tr(L"obj.curl1.controller_name", L"Curl");
  a.m_color = ON_Color(255, 149, 0);
  a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  CRhinoPointObject* point = doc.AddPointObject(origin, &a);
  if (!point) {
    // The translated text goes in as an argument of "%ls", not as the format itself, so a percent
    // sign in a translation cannot be read as a format field.
    RhinoApp().Print(
        L"%ls", Tr(L"cmd.curl1.err.create_controller_failed", L"Curl1: failed to create controller object.\n").Array());
    failedWithMessage = true;
    return ON_nil_uuid;
  }
  const ON_UUID id = point->Id();
  if (!ON_UuidIsNil(id)) doc.HideObject(CRhinoObjRef(id), true);
  return id;
}

// The controller is created as soon as the origin is known, and its record is rewritten after each
// later pick. Targets, track and clip are touched only after the last pick, so a cancel in between
// has just the point object to remove.
CRhinoCommand::result CCommandCurl1::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  AnimationManager* manager = GetTrackAnimationManager();
  if (!doc || !manager) return failure;

  CRhinoGetObject go;
  go.SetCommandPrompt(Tr(L"cmd.curl1.prompt.select_objects", L"Select objects to curl"));
  go.EnableSubObjectSelect(false);
  go.GetObjects(1, 0);
  if (go.CommandResult() != success) return go.CommandResult();
  std::vector<ON_UUID> ids;
  ON_BoundingBox box;
  for (int i = 0; i < go.ObjectCount(); ++i) {
    const CRhinoObject* object = go.Object(i).Object();
    if (!object || object->IsDeleted() || ON_UuidIsNil(object->Id())) continue;
    // An object that comes up twice in the selection is bound and counted once.
    if (std::find(ids.begin(), ids.end(), object->Id()) != ids.end()) continue;
    ids.push_back(object->Id());
    box.Union(object->BoundingBox());
  }
  if (ids.empty()) return cancel;

  // When no object gave a valid box, the world origin and a size of 10 stand in, so the picks
  // below still have a default and a scale.
  const ON_3dPoint centre = box.IsValid() ? box.Center() : ON_3dPoint::Origin;
  const double e = CurlSelectionSize(box);
  // Preview lengths follow the selection but have a floor: a size of 100 gives a tangent of 100
  // and a half axis of 25, a size of 4 gives 10 and 2.
  const double tangentPreview = std::max(e, 10.0);
  const double axisHalf = std::max(0.25 * e, 2.0);

  ON_3dPoint O;
  {
    CRhinoGetPoint gp;
    gp.SetCommandPrompt(Tr(L"cmd.curl1.prompt.set_axis_origin", L"Set curl axis origin"));
    // Nothing has been added to the document yet, so a cancel here needs no clean-up.
    if (!AnswerPoint(gp, centre, O)) return cancel;
  }
  bool reported = false;
  const ON_UUID controller = AddCurlControllerPoint(*doc, O, reported);
  if (ON_UuidIsNil(controller)) return failure;
  // For every cancel after the controller exists. The two flags mean quiet and ignore modes; the
  // second lets the delete reach the point although it is hidden.
  const auto abandon = [&]() {
    doc->DeleteObject(CRhinoObjRef(controller), true, true);
    return cancel;
  };

  CurlParams p;
  p.Origin = O;
  // Radii and lengths stay 0 until the axis is known; this first record gives the controller its
  // origin.
  p.InnerRadius = p.OuterRadius = p.Length = p.DomainLength = 0;
  p.Rolling = true;
  WriteCurlParams(*doc, controller, p);
  doc->Redraw();

  ON_3dPoint picked;
  {
    CCurl1AxisPreviewGetPoint gp(O, axisHalf);
    gp.SetCommandPrompt(
        Tr(L"cmd.curl1.prompt.set_axis_direction", L"Set curl axis direction (pick a direction point)"));
    gp.SetBasePoint(O, false);
    gp.DrawLineFromPoint(O, true);
    // Enter answers with a point one unit above the origin, which makes the axis Z.
    if (!AnswerPoint(gp, O + ON_3dVector::ZAxis, picked)) return abandon();
  }
  ON_3dVector dir = UnitOrZ(picked - O);

  p.Axis = dir;
  // A provisional tangent: world X laid into the plane across the axis. It is also what Enter
  // confirms at the next prompt.
  p.Tangent = PerpendicularUnit(ON_3dVector::XAxis, dir);
  // A size of 100 gives an inner radius of 5 and an outer one of 6.25; a size of 4 meets the 0.5
  // floor and gives 0.5 and 0.625.
  p.InnerRadius = std::max(0.5, 0.05 * e);
  p.OuterRadius = p.InnerRadius + std::max(0.1, 0.25 * p.InnerRadius);
  p.Length = p.DomainLength = 0;
  WriteCurlParams(*doc, controller, p);
  doc->Redraw();

  {
    CCurl1TangentPreviewGetPoint gp(O, dir, tangentPreview);
    gp.SetCommandPrompt(
        Tr(L"cmd.curl1.prompt.preview_tangent", L"Move the mouse to preview the tangent, click to confirm"));
    gp.SetBasePoint(O, false);
    gp.DrawLineFromPoint(O, true);
    gp.ClearConstraints();
    // Keeps the pick in the plane through the origin across the axis, so that the point gives a
    // tangent direction and has no part along the axis.
    gp.Constrain(ON_Plane(O, dir), false);
    if (!AnswerPoint(gp, O + p.Tangent, picked)) return abandon();
  }
  // Projected again to cover a pick on the origin itself, which has no direction: for axis Z the
  // fallback is then Z x X, which is Y.
  ON_3dVector t = PerpendicularUnit(picked - O, dir);

  if (box.IsValid()) TurnBinormalTowards(dir, t, O, centre);
  p.Axis = dir;
  p.Tangent = t;
  double lo = 0, hi = 0;
  // False for a selection without a valid box; the curl then gets zero lengths further down.
  const bool measured = ExtentAlongDirection(box, O, t, lo, hi);
  if (measured && !(hi > kCurlEpsilon) && lo < -kCurlEpsilon) {
    // Everything lies behind the origin: the domain runs the other way.
    t = -t;
    // Reversing the direction negates and swaps the range, so the old lo must be kept before it is
    // overwritten: -10 to 0 becomes 0 to 10.
    const double oldLo = lo;
    lo = -hi;
    hi = -oldLo;
    p.Tangent = t;
  }
  // Reversing the tangent also reversed the binormal, so the axis is tested again with the final
  // tangent. If the tangent was kept, this changes nothing.
  if (box.IsValid()) TurnBinormalTowards(p.Axis, t, O, centre);

  const double extent = measured ? std::max(0.0, hi - lo) : 0.0;
  if (extent > kCurlEpsilon) {
    // Fully unrolled: the curl starts with no visible effect.
    p.Rolling = true;
    p.DomainLength = extent;
    p.Length = extent;
    // The domain starts where the objects start: with a range of -3 to 7 the extent is 10 and the
    // origin moves 3 back along the tangent. It stays at the picked point when nothing lies behind
    // it.
    p.Origin = O + (lo < -kCurlEpsilon ? lo : 0.0) * t;
  } else {
    // Without an extent, as for a flat object lying across the tangent, there is no length to
    // roll, so rolling is switched off and the picked origin is kept.
    p.Rolling = false;
    p.DomainLength = 0;
    p.Length = 0;
    p.Origin = O;
  }
  WriteCurlParams(*doc, controller, p);

  // Counts the objects whose stack took the controller; the closing message reports this number,
  // not the size of the selection.
  int bound = 0;
  for (const ON_UUID& id : ids)
    if (AddToControlStack(*doc, id, controller)) ++bound;
  if (const CRhinoObject* object = LiveCurlCommandObject(*doc, controller)) {
    ON_3dmObjectAttributes a = object->Attributes();
    // Lists the whole selection, including an object whose stack did not take the controller.
    // Curl1ReAxis reads this list back to measure the targets.
    a.SetUserString(L"Tamsorin.Curl1.Targets", FormatGuidList(ids, L';').Array());
    doc->ModifyObjectAttributes(CRhinoObjRef(controller), a, true);
  }

  ON_UUID clip = ON_nil_uuid;
  {
    // The track and clip are part of the command's undo step.
    AnimationUndoScope undo(doc, manager, L"Curl1", ON_nil_uuid);
    // A track already held for this controller is dropped first, so the clip below is attached to
    // a newly made one.
    manager->RemoveTrack(controller, TrackType::Curl);
    if (AnimationTrack* track = manager->GetOrCreateTrack(controller, TrackType::Curl))
      clip = EnsureCurlClip(*manager, track->GetTrackId(), controller);
    // Redo selects the clip again, so its page shows the controller once more.
    undo.SetOwnerId(clip);
    undo.Commit();
  }
  // The stacks changed above, so the bindings are invalidated before the refresh that works with
  // them.
  manager->InvalidateCurlBindings();
  RefreshCurlController(*manager, *doc, controller);
  // The new track's row shows at once, as a Redo of the command shows it.
  TimelinePanel().RefreshTimeline();
  // Without a clip there is no page to open, and the result keeps its default value.
  const InspectorPageShown page =
      ON_UuidIsNil(clip) ? InspectorPageShown() : Panels().ShowInspectorForCommand(InspectorPages::Curl1, clip);
  doc->Redraw();
  doc->SetModifiedFlag(true);
  RhinoApp().Print(
      L"%ls", TrFormat(L"cmd.curl1.created_controller_fmt", L"Curl1: created controller %ls, bound %d object(s).\n",
                       ON_UuidToString(controller).Array(), bound)
                  .Array());
  // The panel the user works in stayed in front: say where its page waits.
  if (page.panel != InspectorPageShown::Waiting && !page.inFront)
    RhinoApp().Print(L"%ls",
                     Tr(page.panel == InspectorPageShown::Inspector ? L"cmd.curl1.page_behind_inspector"
                                                                    : L"cmd.curl1.page_behind_tools",
                        page.panel == InspectorPageShown::Inspector
                            ? L"Curl1: its page is open on the Animation Inspector panel, behind the panel in front: "
                              L"its tab shows it.\n"
                            : L"Curl1: its page is open on the Tools panel's Animation Parameters page, behind the "
                              L"panel in front: its tab shows it.\n")
                         .Array());
  return success;
}

// ---- Curl1Delete ----

class CCommandCurl1Delete : public CRhinoCommand {
 public:
  ~CCommandCurl1Delete() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"78D8078E-A051-4B29-8314-2BC43A33EA4D"); }
  const wchar_t* EnglishCommandName() override { return L"Curl1Delete"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandCurl1Delete theCurl1DeleteCommand;

// Works on the current selection and never prompts. Each controller is taken off its targets'
// stacks before it is deleted, and the targets are evaluated again once all controllers are gone.
CRhinoCommand::result CCommandCurl1Delete::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  AnimationManager* manager = GetTrackAnimationManager();
  if (!doc || !manager) return failure;

  // The ids are gathered first because deleting objects while the iterator runs would change the
  // list it walks.
  std::vector<ON_UUID> controllers;
  CRhinoObjectIterator it(*doc, CRhinoObjectIterator::undeleted_objects, CRhinoObjectIterator::active_objects);
  it.EnableSelectedFilter(true);
  for (const CRhinoObject* object = it.First(); object; object = it.Next())
    if (!object->IsDeleted() && IsCurlController(object)) controllers.push_back(object->Id());
  if (controllers.empty()) {
    RhinoApp().Print(
        L"%ls", Tr(L"cmd.curl1_delete.select_controller", L"Curl1Delete: select at least one Curl1 controller first.\n")
                    .Array());
    return cancel;
  }

  // A record is opened only when none is being recorded; 0 means there is none of our own, and the
  // matching end below is then skipped.
  const unsigned int record = doc->UndoRecordingIsActive() ? 0 : doc->BeginUndoRecordEx(L"Curl1 Delete Controller");
  std::vector<ON_UUID> affected;
  int deleted = 0;
  {
    // The tracks removed here come back with the controllers on Undo.
    AnimationUndoScope undo(doc, manager, L"Curl1 Delete Controller", ON_nil_uuid);
    for (const ON_UUID& controller : controllers) {
      // Looked up again for each pass, since the document has changed since the ids were gathered.
      if (!IsLiveCurlController(*doc, controller)) continue;
      std::vector<ON_UUID> targets;
      // The targets come from the control stacks, not from the id list on the controller, so
      // objects bound after Curl1 ran are found too.
      FindControlStackTargets(*doc, controller, targets);
      // A target bound to two of the deleted controllers is listed once, and so evaluated once
      // below.
      for (const ON_UUID& target : targets)
        if (RemoveFromControlStack(*doc, target, controller) &&
            std::find(affected.begin(), affected.end(), target) == affected.end())
          affected.push_back(target);
      manager->RemoveTrack(controller, TrackType::Curl);
      if (doc->DeleteObject(CRhinoObjRef(controller), true, true)) ++deleted;
    }
    undo.Commit();
  }
  manager->EndCurlEdit();
  manager->InvalidateCurlBindings();
  // Runs after the stacks are cleared and the bindings invalidated, so each target is evaluated
  // without the deleted controllers.
  for (const ON_UUID& target : affected) manager->ApplyCurlToTarget(doc, target);
  // A controller left pending here could otherwise be handed to a later re-axis command after its
  // deletion.
  Shell().SetPendingCurlController(ON_nil_uuid);
  // Closed after the targets were evaluated, so that those changes belong to the same undo step as
  // the deletion.
  if (record != 0) doc->EndUndoRecord(record);

  if (deleted == 0) return cancel;
  doc->SetModifiedFlag(true);
  doc->Redraw();
  RhinoApp().Print(
      L"%ls", TrFormat(L"cmd.curl1_delete.deleted_fmt", L"Curl1Delete: deleted %d controller(s).\n", deleted).Array());
  return success;
}

// ---- Curl1ReAxis and Curl1ReAxisDir ----

// Writes the re-axed record and lets the targets follow.
CRhinoCommand::result FinishCurlReAxis(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& controller,
                                       const CurlParams& p) {
  // Shared end of both re-axis commands. When the record cannot be written, the targets are not
  // refreshed and the document is not marked as modified.
  if (!WriteCurlParams(doc, controller, p)) return CRhinoCommand::failure;
  RefreshCurlController(manager, doc, controller);
  doc.Redraw();
  doc.SetModifiedFlag(true);
  return CRhinoCommand::success;
}

class CCommandCurl1ReAxis : public CRhinoCommand {
 public:
  ~CCommandCurl1ReAxis() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"93C52B4C-C72C-4A5D-9E6E-2C8680D2B7D2"); }
  const wchar_t* EnglishCommandName() override { return L"Curl1ReAxis"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandCurl1ReAxis theCurl1ReAxisCommand;

// Moves origin and axis, then measures the targets again along the new tangent. The record is
// written once, at the end, so a cancel at either prompt leaves the controller as it was.
CRhinoCommand::result CCommandCurl1ReAxis::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  AnimationManager* manager = GetTrackAnimationManager();
  if (!doc || !manager) return failure;
  // A pending controller takes precedence; without one, the first selected controller is used and
  // any further ones are ignored.
  ON_UUID controller = Shell().TakePendingCurlController();
  if (ON_UuidIsNil(controller)) {
    CRhinoObjectIterator it(*doc, CRhinoObjectIterator::normal_or_locked_objects, CRhinoObjectIterator::active_objects);
    it.EnableSelectedFilter(true);
    for (const CRhinoObject* object = it.First(); object; object = it.Next())
      if (!object->IsDeleted() && IsCurlController(object)) {
        controller = object->Id();
        break;
      }
  }
  // Covers both an empty selection and a pending controller that has been deleted since.
  if (!IsLiveCurlController(*doc, controller)) return cancel;
  // This pointer is used again after the picks to read the target list; that relies on nothing
  // here changing the controller before FinishCurlReAxis.
  const CRhinoObject* object = LiveCurlCommandObject(*doc, controller);
  CurlParams p;
  if (!ReadCurlParamsFromObject(object, p)) return failure;
  const ON_3dVector keptTangent = p.Tangent;
  ON_3dPoint O = p.Origin;
  {
    CRhinoGetPoint gp;
    gp.SetCommandPrompt(Tr(L"cmd.curl1_reaxis.prompt.set_axis_origin", L"Reset curl axis origin"));
    // Enter keeps the stored origin, as O is both fallback and answer.
    if (!AnswerPoint(gp, O, O)) return cancel;
  }
  ON_3dPoint picked;
  {
    CRhinoGetPoint gp;
    gp.SetCommandPrompt(
        Tr(L"cmd.curl1_reaxis.prompt.set_axis_direction", L"Reset curl axis direction (pick a direction point)"));
    gp.SetBasePoint(O, false);
    gp.DrawLineFromPoint(O, true);
    if (!AnswerPoint(gp, O + p.Axis, picked)) return cancel;
  }
  p.Axis = UnitOrZ(picked - O);
  // Keeps the old tangent as far as the new axis allows: X with the axis tilted to (1,0,1) becomes
  // (1,0,-1), unitized.
  p.Tangent = PerpendicularUnit(keptTangent, p.Axis);

  ON_BoundingBox box;
  ON_wString listed;
  std::vector<ON_UUID> targets;
  if (object->Attributes().GetUserString(L"Tamsorin.Curl1.Targets", listed)) ParseGuidList(listed.Array(), targets);
  // Deleted targets are skipped. If none is left, the box stays invalid and only the origin and
  // directions change.
  for (const ON_UUID& id : targets)
    if (const CRhinoObject* target = LiveCurlCommandObject(*doc, id)) box.Union(target->BoundingBox());
  if (box.IsValid()) TurnBinormalTowards(p.Axis, p.Tangent, O, box.Center());

  double lo = 0, hi = 0;
  // The order matters: lo and hi are filled only after the cheaper tests pass, and the extent test
  // at the end reads them. A curl that is not rolling or has no domain is not measured.
  const bool remeasure = p.Rolling && p.DomainLength > kCurlEpsilon && box.IsValid() &&
                         ExtentAlongDirection(box, O, p.Tangent, lo, hi) && std::max(0.0, hi - lo) > kCurlEpsilon;
  if (remeasure) {
    const double extent = std::max(0.0, hi - lo);
    p.Origin = O + (lo < -kCurlEpsilon ? lo : 0.0) * p.Tangent;
    p.DomainLength = extent;
    // The rolled length is kept as a distance, not as a share of the domain: with a new extent of
    // 6, a length of 3 stays 3 and a length of 8 becomes 6.
    p.Length = std::clamp(p.Length, 0.0, extent);
  } else {
    p.Origin = O;
  }
  return FinishCurlReAxis(*doc, *manager, controller, p);
}

class CCommandCurl1ReAxisDir : public CRhinoCommand {
 public:
  ~CCommandCurl1ReAxisDir() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"0C4B74EA-2D01-4E1E-A2D7-4B966E7E6D2D"); }
  const wchar_t* EnglishCommandName() override { return L"Curl1ReAxisDir"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandCurl1ReAxisDir theCurl1ReAxisDirCommand;

// Takes the pending controller only, with no look at the selection. Origin, radii and lengths keep
// their values, and the axis stays on the side the user picked, as it is not turned towards the
// targets.
CRhinoCommand::result CCommandCurl1ReAxisDir::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  AnimationManager* manager = GetTrackAnimationManager();
  if (!doc || !manager) return failure;
  const ON_UUID controller = Shell().TakePendingCurlController();
  if (!IsLiveCurlController(*doc, controller)) return cancel;
  CurlParams p;
  if (!ReadCurlParamsFromObject(LiveCurlCommandObject(*doc, controller), p)) return failure;
  const ON_3dPoint O = p.Origin;
  ON_3dPoint picked;
  {
    // The line reaches a little beyond the larger radius: 6.25 gives a half length of 7.5, and
    // tiny curls still get 2.
    CCurl1AxisPreviewGetPoint gp(O, std::max(1.2 * std::max(p.OuterRadius, p.InnerRadius), 2.0));
    gp.SetCommandPrompt(
        Tr(L"cmd.curl1_reaxisdir.prompt.adjust_axis_direction", L"Adjust curl axis direction (origin fixed)"));
    gp.SetBasePoint(O, false);
    gp.DrawLineFromPoint(O, true);
    if (!AnswerPoint(gp, O + p.Axis, picked)) return cancel;
  }
  const ON_3dVector keptTangent = p.Tangent;
  p.Axis = UnitOrZ(picked - O);
  // The tangent must follow the axis, or the two would no longer be perpendicular.
  p.Tangent = PerpendicularUnit(keptTangent, p.Axis);
  return FinishCurlReAxis(*doc, *manager, controller, p);
}

}  // namespace
