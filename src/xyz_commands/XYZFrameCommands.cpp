// xyzR (align the Z axis by two points) and XYZ3 (a frame by three points):
// every target gets the same absolute frame and the reference's extents; the
// objects do not move.
#include <cmath>
#include <vector>

#include "common/Localization.h"
#include "rhinoSdk.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz/XYZFrameStore.h"
#include "xyz_commands/XYZFrameCommands.h"
#include "xyz_commands/XYZFrameEdit.h"
#include "xyz_commands/XYZGetPointArrows.h"

namespace {

// The negated comparison also rejects a NaN length, and out keeps its value on failure. The frame
// functions below chain these calls with || and rely on the false to stop at the first degenerate
// vector.
bool UnitFrameAxis(ON_3dVector v, ON_3dVector& out) {
  if (!(v.Length() > kXYZZeroLength) || !v.Unitize()) return false;
  out = v;
  return true;
}

// Targets and reference of a frame edit; prints and returns the result to end with, or success.
CRhinoCommand::result Prepare(CRhinoDoc& doc, const wchar_t* prompt, std::vector<ON_UUID>& targets,
                              xyzui::Reference& ref) {
  std::vector<ON_UUID> picked;
  if (const CRhinoCommand::result rc = xyz::ChooseObjects(doc, prompt, picked); rc != CRhinoCommand::success) return rc;
  // Objects that no longer exist are dropped before the selection is expanded to its groups.
  std::vector<const CRhinoObject*> pickedObjects;
  for (const ON_UUID& id : picked)
    if (const CRhinoObject* object = doc.LookupObject(id); object && !object->IsDeleted())
      pickedObjects.push_back(object);
  targets = xyz::ResolveFrameTargetIds(doc, pickedObjects);
  if (targets.empty()) return CRhinoCommand::failure;
  // Searches the picked objects and not the expanded targets, so a base point held only by an
  // unpicked group member does not serve as the reference.
  if (!xyzui::FindReference(doc, picked, ref)) {
    RhinoApp().Print(Tr("xyz.err.no_stored_basepoint_data", L"Selected object has no stored base point data.\n"));
    return CRhinoCommand::failure;
  }
  return CRhinoCommand::success;
}

class CCommandXYZAlignZAxis : public CRhinoCommand {
 public:
  ~CCommandXYZAlignZAxis() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"8C2B5BE2-3E45-4D07-9A3D-ADAFB24BB3E2"); }
  const wchar_t* EnglishCommandName() override { return L"xyzR"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    // Opened before the first prompt and alive until RunCommand returns, so it spans the picks and
    // ends on each early return too. WriteFrameToTargets receives it to request a rebind.
    xyz::ConstraintSuspendScope scope(*doc);
    std::vector<ON_UUID> targets;
    xyzui::Reference ref;
    if (const result rc =
            Prepare(*doc, Tr("xyz.prompt.select_object_for_zaxis", L"Select object(s) to align the Z axis").Array(),
                    targets, ref);
        rc != success)
      return rc;
    CRhinoGetPoint start;
    start.SetCommandPrompt(Tr("xyz.prompt.select_new_z_start", L"Select new Z-axis start point").Array());
    start.SetBasePoint(ref.basePoint, true);
    start.EnableDrawLineFromPoint(false);
    // Enter is not accepted here, because the start point becomes the new base point and has no
    // default.
    start.AcceptNothing(false);
    start.GetPoint();
    if (start.CommandResult() != success) return start.CommandResult();
    const ON_3dPoint S = start.Point();
    CXYZGetPointWithColoredArrow end;
    end.SetCommandPrompt(Tr("xyz.prompt.select_new_z_end", L"Select new Z-axis end point").Array());
    end.SetArrow(S, ON_Color(0, 128, 255), 2);
    end.GetPoint();
    if (end.CommandResult() != success) return end.CommandResult();
    ON_3dVector axes[3];
    // Passing the present X axis as the hint keeps the turn about the new Z small. Without a
    // stored frame, world X takes its place.
    const ON_3dVector hint = ref.hasFrame ? ref.plane.xaxis : ON_3dVector(1, 0, 0);
    // Two picks at the same place give a zero direction and end here, before any target has been
    // written.
    if (!CompleteXYZFrameFromZ(end.Point() - S, hint, axes[0], axes[1], axes[2])) {
      RhinoApp().Print(
          Tr("xyz.err.cannot_build_frame_from_dir", L"Cannot build coordinate system from the selected direction.\n"));
      return failure;
    }
    int written = 0;
    // Each target receives S itself as its base point, not an offset from its old one. The extents
    // stay at zero if the reference stored none.
    const bool ok = xyzui::WriteFrameToTargets(*doc, targets, S, axes, ref.extents, scope, written);
    // Nothing more is printed, since WriteFrameToTargets has already given the reason.
    if (!ok) return failure;
    RhinoApp().Print(TrFormat("xyz.msg.zaxis_set_fmt",
                              L"Z axis set from two points; base point set to start point, %d object(s).\n", written));
    doc->Redraw();
    return success;
  }
} theXYZAlignZAxisCommand;

class CCommandXYZDefineFrame : public CRhinoCommand {
 public:
  ~CCommandXYZDefineFrame() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"19D6F4DF-44FA-4388-BC13-5B2535E3A143"); }
  const wchar_t* EnglishCommandName() override { return L"XYZ3"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    xyz::ConstraintSuspendScope scope(*doc);
    std::vector<ON_UUID> targets;
    xyzui::Reference ref;
    if (const result rc = Prepare(
            *doc,
            Tr("xyz.prompt.select_object_define_frame", L"Select object(s) to define a reference coordinate system")
                .Array(),
            targets, ref);
        rc != success)
      return rc;
    // The stored frame's own origin is preferred, with the base point used only when no frame was
    // found.
    ON_3dPoint O = ref.hasFrame ? ref.plane.origin : ref.basePoint;
    CRhinoGetPoint origin;
    origin.SetCommandPrompt(
        Tr("xyz.prompt.select_new_origin_or_enter", L"Select new origin (press Enter to use stored base point)")
            .Array());
    origin.SetBasePoint(O, true);
    origin.EnableDrawLineFromPoint(false);
    origin.AcceptNothing(true);
    const CRhinoGet::result r = origin.GetPoint();
    // Only a cancel ends the command at this prompt. Enter yields no point, so O keeps the stored
    // origin.
    if (origin.CommandResult() == cancel) return cancel;
    if (r == CRhinoGet::point) O = origin.Point();
    ON_3dPoint picks[2];
    const char* keys[2] = {"xyz.prompt.select_x_dir_point", "xyz.prompt.select_xy_plane_point"};
    const wchar_t* texts[2] = {L"Select a point on the positive X direction", L"Select a point to define the XY plane"};
    // Both picks are measured from the final O, with a line drawn from it. Leaving either prompt
    // ends the command before anything is written.
    for (int i = 0; i < 2; ++i) {
      CRhinoGetPoint gp;
      gp.SetCommandPrompt(Tr(keys[i], texts[i]).Array());
      gp.SetBasePoint(O, true);
      gp.EnableDrawLineFromPoint(true);
      gp.GetPoint();
      if (gp.CommandResult() != success) return gp.CommandResult();
      picks[i] = gp.Point();
    }
    ON_3dVector axes[3];
    if (!XYZFrameFromThreePoints(O, picks[0], picks[1], axes[0], axes[1], axes[2])) {
      RhinoApp().Print(Tr("xyz.err.cannot_build_orthonormal_frame",
                          L"Cannot build an orthonormal coordinate system from the selected points.\n"));
      return failure;
    }
    int written = 0;
    const bool ok = xyzui::WriteFrameToTargets(*doc, targets, O, axes, ref.extents, scope, written);
    if (!ok) return failure;
    RhinoApp().Print(TrFormat("xyz.msg.frame_set_fmt",
                              L"Reference coordinate system updated from three points, %d object(s).\n", written));
    doc->Redraw();
    return success;
  }
} theXYZDefineFrameCommand;

}  // namespace

bool CompleteXYZFrameFromZ(const ON_3dVector& direction, const ON_3dVector& hint, ON_3dVector& X, ON_3dVector& Y,
                           ON_3dVector& Z) {
  // Worked out in locals, so X, Y and Z are untouched when the function returns false.
  ON_3dVector z, x, h;
  if (!UnitFrameAxis(direction, z)) return false;
  // A cosine of 0.999 is about 2.6 degrees. Closer than that, little of the hint is left across Z
  // to give a steady X. Otherwise the part along Z is subtracted: direction (1,0,1) with hint
  // (1,0,0) leaves (0.5,0,-0.5), so X is (0.707,0,-0.707) and Y is (0,1,0).
  if (!UnitFrameAxis(hint, h) || std::fabs(h * z) > 0.999) {
    // For z = (1,0,0) the first cross product is zero and fails, and the second gives x = (0,0,1),
    // from which y becomes (0,-1,0).
    if (!UnitFrameAxis(ON_CrossProduct(z, ON_3dVector(1, 0, 0)), x) &&
        !UnitFrameAxis(ON_CrossProduct(z, ON_3dVector(0, 1, 0)), x) &&
        !UnitFrameAxis(ON_CrossProduct(z, ON_3dVector(0, 0, 1)), x))
      return false;
  } else if (!UnitFrameAxis(h - z * (h * z), x)) {
    return false;
  }
  ON_3dVector y;
  // Taking y from z x x makes the frame right-handed. X is then rebuilt from y and z, which
  // removes rounding left by the subtraction, while Z stays exactly on the requested direction.
  if (!UnitFrameAxis(ON_CrossProduct(z, x), y) || !UnitFrameAxis(ON_CrossProduct(y, z), x)) return false;
  X = x;
  Y = y;
  Z = z;
  return true;
}

bool XYZFrameFromThreePoints(const ON_3dPoint& origin, const ON_3dPoint& onX, const ON_3dPoint& inXY, ON_3dVector& X,
                             ON_3dVector& Y, ON_3dVector& Z) {
  ON_3dVector x, y, z;
  // Coincident origin and X points have no direction and fail here.
  if (!UnitFrameAxis(onX - origin, x)) return false;
  const ON_3dVector b = inXY - origin;
  // Each step uses the vector produced by the one before, so the order must stay. With the origin
  // at zero, onX (2,0,0) and inXY (1,3,0), removing the part along x leaves (0,3,0), so y is
  // (0,1,0) and z is (0,0,1). With inXY at (1,-3,0), both y and z flip. Collinear points leave
  // nothing and return false.
  if (!UnitFrameAxis(b - x * (b * x), y) || !UnitFrameAxis(ON_CrossProduct(x, y), z) ||
      !UnitFrameAxis(ON_CrossProduct(z, x), y))
    return false;
  X = x;
  Y = y;
  Z = z;
  return true;
}

CRhinoCommand& XYZAlignZAxisCommand() { return theXYZAlignZAxisCommand; }
CRhinoCommand& XYZDefineFrameCommand() { return theXYZDefineFrameCommand; }
