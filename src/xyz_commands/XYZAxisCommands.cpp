// XYZMoveAlongAxis, XYZScaleAlongAxis and XYZRotateAlongAxis: the drags that
// start on the axis handles of the base-point display. Each takes the axis
// request the handle posted, picks a distance, factor or angle, and
// transforms the object's top group; the frame follows in both stored forms
// (the user data through its transform hook, the strings here).
#include <cmath>
#include <vector>

#include "rhinoSdk.h"
#include "xyz/XYZAxisRequest.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz/XYZFrameStore.h"
#include "xyz_commands/XYZAxisCommands.h"
#include "xyz_commands/XYZGetPointArrows.h"

namespace {

// Spacing of doubles just above 1, so a factor such as 1.0001 still scales while 1 itself, give or
// take one rounding step, counts as no change.
constexpr double kUnitTolerance = 2.220446049250313e-16;  // 2^-52
// Indexed by the request's axisIndex, in the order X, Y, Z.
const ON_Color kAxisColors[3] = {ON_Color(255, 0, 0), ON_Color(0, 200, 0), ON_Color(0, 128, 255)};

// Tests each component on its own rather than the length, so a vector counts as tiny only when all
// three lie within the limit.
bool Tiny(const ON_3dVector& v) {
  return std::fabs(v.x) <= kXYZZeroLength && std::fabs(v.y) <= kXYZZeroLength && std::fabs(v.z) <= kXYZZeroLength;
}

// The negated comparison also turns away a NaN length. The vector is taken by value and out is
// written only on success, so a caller's old value survives a failure.
bool Unit(ON_3dVector v, ON_3dVector& out) {
  if (!(v.Length() > kXYZZeroLength) || !v.Unitize()) return false;
  out = v;
  return true;
}

// Which of the object's string axes (world axes where a key does not read)
// lies along the unit direction u, or -1: group members need not share the
// frame of the object whose handle was dragged.
int LocalAxisAlong(const CRhinoObject& object, const ON_3dVector& u) {
  ON_3dVector axes[3] = {ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis};
  xyz::ReadAxisUserStrings(object.Attributes(), axes[0], axes[1], axes[2]);
  OrthonormalizeAxes(axes[0], axes[1], axes[2]);
  // The absolute value accepts an axis that points the opposite way, because scaling along -u is
  // the same as along u. The limit 1 - 1e-9 on the cosine allows about 0.0026 degrees of
  // deviation. The axes are orthonormal by now, so no more than one can match.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(axes[i] * u) >= 1.0 - 1e-9) return i;
  return -1;
}

// Transforms the request's group with T, carrying the frame strings along.
// For a scale by factor along the unit direction scaleAlong, each member's
// strings multiply the extent of its own axis along that direction (none when
// no axis is), as its user data does. A request whose object is gone moves
// nothing.
bool ApplyToGroup(CRhinoDoc& doc, const XYZAxisRequest& request, const ON_Xform& T,
                  const ON_3dVector* scaleAlong = nullptr, double factor = 1.0) {
  // Checked before the group is expanded, since the object may have been deleted between the
  // request and the pick.
  const CRhinoObject* requested = doc.LookupObject(request.objectId);
  if (!requested || requested->IsDeleted()) return false;
  const std::vector<ON_UUID> targets = xyz::GetGroupTargetIds(doc, request.objectId);
  if (targets.empty()) return false;
  for (const ON_UUID& id : targets) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (!object || object->IsDeleted()) return false;
    ON_3dmObjectAttributes attributes;
    // Move and rotate pass no direction and get -1 here, so no single axis is named as scaled for
    // them.
    const int scaledAxis = scaleAlong ? LocalAxisAlong(*object, *scaleAlong) : -1;
    // Must come before TransformObject: the new strings are worked out from the object as it
    // stands now. Afterwards the document holds a new version, which is why the write below goes
    // by id and not through this pointer.
    const bool carried = xyz::TransformFrameUserStrings(*object, T, scaledAxis, factor, attributes);
    if (!doc.TransformObject(CRhinoObjRef(id), T, true)) return false;
    // By this point the geometry has changed, so strings that cannot be written give a warning and
    // the loop goes on. An object whose strings were not carried skips the write.
    if (carried && !doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes))
      RhinoApp().Print(L"Warning: failed to update XYZ base point attributes after transform.\n");
  }
  doc.Redraw();
  return true;
}

// The request of the command's kind, its live object and unit axis; prints and fails otherwise.
bool StartAxisCommand(CRhinoDoc& doc, int kind, const wchar_t* missing, const wchar_t* mismatched,
                      XYZAxisRequest& request, ON_3dVector& u) {
  if (!TakeXYZAxisRequest(request) || !request.IsValid()) {
    // Printed through %ls so that a percent sign in the caller's text is not read as a format.
    RhinoApp().Print(L"%ls", missing);
    return false;
  }
  if (request.kind != kind) {
    RhinoApp().Print(L"%ls", mismatched);
    return false;
  }
  const CRhinoObject* object = doc.LookupObject(request.objectId);
  if (!object || object->IsDeleted()) {
    RhinoApp().Print(L"Unable to find target object.\n");
    return false;
  }
  // The unit length matters to the callers: a dot product with u is then a distance in model
  // units.
  if (!Unit(request.axisLine.Direction(), u)) {
    RhinoApp().Print(L"Invalid axis direction.\n");
    return false;
  }
  return true;
}

// Move and scale pick: a typed number, or the picked point's distance along u from O.
CRhinoCommand::result PickAlongAxis(const XYZAxisRequest& request, const ON_3dVector& u, const wchar_t* prompt,
                                    double& value, bool& typed) {
  // The axisIndex must be 0, 1 or 2, since it picks the colour here and the prompt in the callers.
  const ON_3dPoint O = request.axisLine.from;
  CXYZGetPointWithArrow gp;
  gp.SetArrow(O, kAxisColors[request.axisIndex], 3);
  gp.SetCommandPrompt(prompt);
  gp.SetBasePoint(O, true);
  gp.EnableDrawLineFromPoint(true);
  gp.AcceptNumber(true, true);
  // Holds the pick on the axis line, so the cursor's sideways offset does not enter the result.
  gp.Constrain(ON_Line(O, O + u), true);
  const CRhinoGet::result r = gp.GetPoint(nullptr, false);
  // Comes before the result is examined, so that a cancel goes back to the caller as a cancel and
  // not as a failure.
  if (gp.CommandResult() != CRhinoCommand::success) return gp.CommandResult();
  // The typed flag matters to the scale, where a typed number is the factor itself but a picked
  // point gives a distance. For a move both are distances, so that command ignores it.
  if (r == CRhinoGet::number) {
    value = gp.Number();
    typed = true;
  } else if (r == CRhinoGet::point) {
    // Signed: with O at (10,0,0) and u = (1,0,0), a pick at (7,0,0) gives -3, a drag backwards
    // along the axis.
    value = (gp.Point() - O) * u;
    typed = false;
  } else {
    return CRhinoCommand::failure;
  }
  return CRhinoCommand::success;
}

class CCommandXYZMoveAlongAxis : public CRhinoCommand {
 public:
  ~CCommandXYZMoveAlongAxis() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"9B68A1C7-5788-4E7E-B8C1-0F5584180614"); }
  const wchar_t* EnglishCommandName() override { return L"XYZMoveAlongAxis"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    XYZAxisRequest request;
    ON_3dVector u;
    if (!StartAxisCommand(*doc, XYZAxisMove, L"No pending axis move request.\n", L"Incompatible axis move request.\n",
                          request, u))
      return failure;
    static const wchar_t* prompts[3] = {L"Drag along X axis", L"Drag along Y axis", L"Drag along Z axis"};
    double d = 0;
    bool typed = false;
    if (const result rc = PickAlongAxis(request, u, prompts[request.axisIndex], d, typed); rc != success) return rc;
    // A zero move ends quietly here. ApplyXYZAxisMove returns false for the same value, which
    // would be reported as a failed move.
    if (Tiny(u * d)) return nothing;
    if (!ApplyXYZAxisMove(*doc, request, d)) {
      RhinoApp().Print(L"Failed to move object(s).\n");
      return failure;
    }
    return success;
  }
} theXYZMoveAlongAxisCommand;

class CCommandXYZScaleAlongAxis : public CRhinoCommand {
 public:
  ~CCommandXYZScaleAlongAxis() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"5E5A53E8-4F10-4B00-BD73-5F7BC38750A6"); }
  const wchar_t* EnglishCommandName() override { return L"XYZScaleAlongAxis"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    XYZAxisRequest request;
    ON_3dVector u;
    const wchar_t* missing = L"No pending axis scale request.\n";
    if (!StartAxisCommand(*doc, XYZAxisScale, missing, missing, request, u)) return failure;
    static const wchar_t* prompts[3] = {L"Scale along X axis (drag or enter factor)",
                                        L"Scale along Y axis (drag or enter factor)",
                                        L"Scale along Z axis (drag or enter factor)"};
    double value = 0;
    bool typed = false;
    if (const result rc = PickAlongAxis(request, u, prompts[request.axisIndex], value, typed); rc != success) return rc;
    // A drag is measured against the reference length: with a length of 50, a drag of 25 gives 1.5
    // and a drag of -25 gives 0.5. A drag of -50 gives 0 and is refused below, as is anything
    // further back.
    const double s = typed ? value : 1.0 + value / request.referenceLength;
    if (!(s > kXYZZeroLength)) {
      RhinoApp().Print(L"Scale factor must be positive.\n");
      return failure;
    }
    // The same test as in ApplyXYZAxisScale, made first so that a factor of 1 ends as nothing and
    // not as a failure. Change both together.
    if (std::fabs(s - 1.0) <= kUnitTolerance) return nothing;
    if (!ApplyXYZAxisScale(*doc, request, s)) {
      RhinoApp().Print(L"Failed to scale object(s).\n");
      return failure;
    }
    return success;
  }
} theXYZScaleAlongAxisCommand;

class CCommandXYZRotateAlongAxis : public CRhinoCommand {
 public:
  ~CCommandXYZRotateAlongAxis() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"6B3A4563-84F2-4CEB-8B5E-82F050AE1F1B"); }
  const wchar_t* EnglishCommandName() override { return L"XYZRotateAlongAxis"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    XYZAxisRequest request;
    ON_3dVector u;
    const wchar_t* missing = L"No pending axis rotate request.\n";
    if (!StartAxisCommand(*doc, XYZAxisRotate, missing, missing, request, u)) return failure;
    const ON_3dPoint O = request.axisLine.from;
    const ON_3dVector worlds[3] = {ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)};
    ON_3dVector r;
    // The reference direction marks the zero angle, so it cannot lie along the axis. A cosine
    // above 0.999 means within about 2.6 degrees of it. The replacement is the first non-zero
    // cross product with a world axis: for u = (1,0,0), world X gives zero and world Y gives r =
    // (0,0,1).
    if (!Unit(request.referenceDirection, r) || std::fabs(r * u) > 0.999) {
      bool found = false;
      for (const ON_3dVector& w : worlds)
        if ((found = Unit(ON_CrossProduct(u, w), r))) break;
      if (!found) r = worlds[0];
    }
    CRhinoGetAngle ga;
    ga.SetCommandPrompt(L"Rotate around axis (drag or enter angle)");
    ga.AcceptNumber(true, true);
    ON_3dVector y;
    // The order u x r sets the sign of the angle. With u = (0,0,1) and r = (1,0,0), y is (0,1,0)
    // and r x y gives u back, so a positive angle in this frame turns the same way as the rotation
    // applied about u.
    if (!Unit(ON_CrossProduct(u, r), y)) {
      for (const ON_3dVector& w : worlds)
        if (Unit(ON_CrossProduct(u, w), y)) break;
      r = ON_CrossProduct(y, u);
    }
    r.Unitize();
    y.Unitize();
    ON_Plane frame;
    frame.origin = O;
    frame.xaxis = r;
    frame.yaxis = y;
    frame.zaxis = ON_CrossProduct(r, y).UnitVector();
    frame.UpdateEquation();
    ga.SetFrame(frame);
    ga.SetBase(O);
    // The radius is preferred and the length stands in for it. If neither is above the limit, no
    // reference point is set and the user picks without one.
    const double R = request.referenceRadius > kXYZZeroLength ? request.referenceRadius : request.referenceLength;
    if (R > kXYZZeroLength) ga.SetReferencePoint(O + r * R);
    // A picked angle is used as radians, while a typed number is taken as degrees: 90 becomes
    // about 1.5708. If the getter reports success without either result, the command ends as a
    // failure.
    const CRhinoGet::result res = ga.GetAngle();
    double a = 0;
    if (res == CRhinoGet::angle)
      a = ga.Angle();
    else if (res == CRhinoGet::number)
      a = ga.Number() * ON_PI / 180.0;
    else
      return ga.CommandResult() == success ? failure : ga.CommandResult();
    if (std::fabs(a) <= kXYZZeroLength) return nothing;
    if (!ApplyXYZAxisRotate(*doc, request, a)) {
      RhinoApp().Print(L"Failed to rotate object.\n");
      return failure;
    }
    return success;
  }
} theXYZRotateAlongAxisCommand;

}  // namespace

// The guards repeat those of the command because this function can also be called directly with a
// request and a distance.
bool ApplyXYZAxisMove(CRhinoDoc& doc, const XYZAxisRequest& request, double d) {
  ON_3dVector u;
  if (!request.IsValid() || !(std::fabs(d) > kXYZZeroLength) || !Unit(request.axisLine.Direction(), u) || Tiny(u * d))
    return false;
  return ApplyToGroup(doc, request, ON_Xform::TranslationTransformation(u * d));
}

bool ApplyXYZAxisScale(CRhinoDoc& doc, const XYZAxisRequest& request, double s) {
  ON_3dVector u;
  if (!request.IsValid() || !(s > kXYZZeroLength) || std::fabs(s - 1.0) <= kUnitTolerance ||
      !Unit(request.axisLine.Direction(), u))
    return false;
  // The direction and factor go along with the matrix so that each group member can find which of
  // its own axes, if any, is the one scaled.
  return ApplyToGroup(doc, request, xyz::AxisScaleTransform(request.axisLine.from, u, s), &u, s);
}

bool ApplyXYZAxisRotate(CRhinoDoc& doc, const XYZAxisRequest& request, double a) {
  ON_3dVector u;
  if (!request.IsValid() || !(std::fabs(a) > kXYZZeroLength) || !Unit(request.axisLine.Direction(), u)) return false;
  // The angle is in radians, about the axis through the request's origin and not through each
  // member's own base point, so the group turns as one body.
  return ApplyToGroup(doc, request, ON_Xform::RotationTransformation(a, u, request.axisLine.from));
}

// The command objects sit in the unnamed namespace, so other files reach them through these
// functions.
CRhinoCommand& XYZMoveAlongAxisCommand() { return theXYZMoveAlongAxisCommand; }
CRhinoCommand& XYZScaleAlongAxisCommand() { return theXYZScaleAlongAxisCommand; }
CRhinoCommand& XYZRotateAlongAxisCommand() { return theXYZRotateAlongAxisCommand; }
