// XYZMoveFromBasePoint: moves the base point of the picked objects (their
// groups and proxy sources included) to a picked point, freely or along an
// axis of the reference object's frame, with an arrow from the old base
// point to the cursor. The objects do not move and their axes do not turn.
// It lives with the getters it draws with.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/Localization.h"
#include "rhinoSdk.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz/XYZFrameStore.h"
#include "xyz/FrameEditService.h"
#include "xyz_commands/XYZFrameEdit.h"
#include "xyz_commands/XYZGetPointArrows.h"
#include "xyz_commands/XYZMoveFromBasePoint.h"

namespace {

using xyzui::FindReference;
using xyzui::Reference;

// Sets "XYZ.BasePoint" only; false when the attributes cannot be committed.
bool WriteBasePointString(CRhinoDoc& doc, const ON_UUID& id, const ON_3dPoint& point) {
  // Looked up by id, since the caller may just have replaced the object and an older pointer would
  // show the previous version.
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object) return false;
  ON_3dmObjectAttributes a = object->Attributes();
  if (!a.SetUserString(L"XYZ.BasePoint", FormatTriple(point).Array())) return false;
  return doc.ModifyObjectAttributes(CRhinoObjRef(id), a);
}

// Indexed by mode, as are the prompts and the option list: 0 is free, 1 to 3 are the X, Y and Z
// axes. The three lists must keep the same order.
const ON_Color kModeColors[4] = {ON_Color(255, 128, 0), ON_Color(255, 0, 0), ON_Color(0, 200, 0),
                                 ON_Color(0, 128, 255)};

class CCommandXYZMoveFromBasePoint : public CRhinoCommand {
 public:
  ~CCommandXYZMoveFromBasePoint() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"0F51128F-8923-4F43-91D3-7F1F9DE3CB69"); }
  const wchar_t* EnglishCommandName() override { return L"XYZMoveFromBasePoint"; }
  // Works in two phases. The loop asks for the new point without touching the document, so
  // cancelling there changes nothing; then the targets are written one by one. A failure in the
  // second phase returns at once, and the targets written before it keep the new point.
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    // Declared before the selection so that it covers the picking and each later return.
    xyz::ConstraintSuspendScope scope(*doc);
    std::vector<ON_UUID> picked;
    const ON_wString prompt = Tr("xyz.prompt.select_object_with_basepoint", L"Select object(s) with a base point");
    if (const result rc = xyz::ChooseObjects(*doc, prompt.Array(), picked); rc != success) return rc;
    std::vector<const CRhinoObject*> pickedObjects;
    for (const ON_UUID& id : picked)
      if (const CRhinoObject* object = doc->LookupObject(id); object && !object->IsDeleted())
        pickedObjects.push_back(object);
    // The targets widen the pick to groups and proxy sources, while FindReference below looks at
    // the picked ids themselves.
    const std::vector<ON_UUID> targets = xyz::ResolveFrameTargetIds(*doc, pickedObjects);
    if (targets.empty()) return failure;
    Reference ref;
    if (!FindReference(*doc, picked, ref)) {
      RhinoApp().Print(Tr("xyz.err.no_stored_basepoint", L"Selected object has no stored base point.\n"));
      return failure;
    }
    // World axes are the default; a frame axis that is too short to be made unit length leaves its
    // world axis in place.
    ON_3dVector axes[3] = {ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)};
    if (ref.hasFrame) {
      const ON_3dVector frameAxes[3] = {ref.plane.xaxis, ref.plane.yaxis, ref.plane.zaxis};
      for (int i = 0; i < 3; ++i) {
        ON_3dVector a = frameAxes[i];
        if (a.Length() > kXYZZeroLength && a.Unitize()) axes[i] = a;
      }
    }

    int mode = 0;
    ON_3dPoint newPoint;
    // Choosing an option ends GetPoint, so each change of mode goes round again with a new getter
    // that has the prompt, colour and constraint of that mode.
    for (;;) {
      static const struct {
        const char* key;
        const wchar_t* text;
      } prompts[4] = {{"xyz.prompt.drag_basepoint", L"Drag base point"},
                      {"xyz.prompt.drag_basepoint_x", L"Drag base point along X axis"},
                      {"xyz.prompt.drag_basepoint_y", L"Drag base point along Y axis"},
                      {"xyz.prompt.drag_basepoint_z", L"Drag base point along Z axis"}};
      CXYZGetPointWithArrow gp;
      gp.SetCommandPrompt(Tr(prompts[mode].key, prompts[mode].text).Array());
      gp.SetArrow(ref.basePoint, kModeColors[mode], 2);
      int modeOption = 0;
      // Without a frame no Mode list is offered; mode then stays 0 and the axes go unused.
      if (ref.hasFrame) {
        modeOption = gp.AddCommandOptionList(
            RHCMDOPTNAME(L"Mode"),
            {RHCMDOPTVALUE(L"Free"), RHCMDOPTVALUE(L"X"), RHCMDOPTVALUE(L"Y"), RHCMDOPTVALUE(L"Z")}, mode);
        // Mode 0 has no axis, hence the shift by one: mode 2 (Y) uses axes[1].
        if (mode > 0) gp.Constrain(ON_Line(ref.basePoint, ref.basePoint + axes[mode - 1]), true);
      }
      const CRhinoGet::result r = gp.GetPoint(nullptr, false);
      // The range check keeps mode a valid index into the four prompts and colours.
      if (r == CRhinoGet::option && gp.Option() && gp.Option()->m_option_index == modeOption &&
          gp.Option()->m_list_current_index >= 0 && gp.Option()->m_list_current_index <= 3) {
        mode = gp.Option()->m_list_current_index;
        continue;
      }
      if (gp.CommandResult() != success) return gp.CommandResult();
      // The getter can end without a point and without an error result; that counts as a cancel.
      if (r != CRhinoGet::point) return cancel;
      newPoint = gp.Point();
      break;
    }
    // Picking the old base point again returns before the first write, so no object gets a new
    // version for nothing.
    if (newPoint.DistanceTo(ref.basePoint) <= kXYZZeroLength) {
      RhinoApp().Print(Tr("xyz.msg.basepoint_unchanged", L"Base point unchanged.\n"));
      return nothing;
    }

    int written = 0;
    for (const ON_UUID& id : targets) {
      // Looked up afresh: a replace in an earlier step gives the object a new version.
      const CRhinoObject* object = doc->LookupObject(id);
      // A missing object, a deleted one and one without geometry all give a null copy and share
      // the message below.
      std::unique_ptr<ON_Geometry> copy(object && !object->IsDeleted() && object->Geometry()
                                            ? static_cast<ON_Geometry*>(object->Geometry()->DuplicateObject())
                                            : nullptr);
      if (!copy) {
        RhinoApp().Print(Tr("xyz.err.target_missing", L"An object is gone; its base point was not moved.\n"));
        return failure;
      }
      // Must be asked of the original: GetOrCreate attaches data to the copy, after which existing
      // and new data look alike.
      const bool hadData = CXYZBasePointUserData::Get(object->Geometry()) != nullptr;
      CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(copy.get(), true);
      if (!data) {
        RhinoApp().Print(Tr("xyz.err.access_userdata", L"Cannot access base point user data.\n"));
        return failure;
      }
      if (!hadData) {
        // New user data takes the object's own frame from its strings (world axes where a key does not read).
        ON_3dVector x = ON_3dVector::XAxis, y = ON_3dVector::YAxis, z = ON_3dVector::ZAxis;
        xyz::ReadAxisUserStrings(object->Attributes(), x, y, z);
        OrthonormalizeAxes(x, y, z);
        data->SetAxes(x, y, z);
        ON_3dVector extents;
        // When the extents string does not read, the new user data keeps the extents it was
        // created with.
        if (xyz::ReadVectorUserString(object->Attributes(), L"XYZ.Extents", extents)) data->SetExtents(extents);
      }
      // Data that came along with the copy changes in this one value; its axes and extents stay as
      // they were.
      data->SetBasePoint(newPoint);
      const bool replaced = xyz::ReplaceObjectGeometryByType(*doc, id, *copy);
      if (replaced) scope.RequestRebind();
      // Written after a successful replace too, so that user data and string name the same point.
      // If the geometry was not replaced, the string is the one place left for the point, and
      // failing to write it ends the command; otherwise it is a warning.
      if (!WriteBasePointString(*doc, id, newPoint)) {
        if (!replaced) {
          RhinoApp().Print(Tr("xyz.err.update_attrs_failed", L"Failed to update object base point attributes.\n"));
          return failure;
        }
        RhinoApp().Print(Tr("xyz.warn.update_attrs_failed",
                            L"Warning: failed to update XYZ base point attributes for an object.\n"));
      }
      // Reached once at least one of the two forms holds the new point, which also covers targets
      // where just the string was written.
      scope.RequestRebind();
      FrameEdits().NoteFrameEdit(*doc, id);
      ++written;
    }
    RhinoApp().Print(TrFormat("xyz.msg.moved_fmt", L"Base point moved to (%.3f, %.3f, %.3f), %d object(s).\n",
                              newPoint.x, newPoint.y, newPoint.z, written));
    doc->Redraw();
    return success;
  }
} theXYZMoveFromBasePointCommand;

}  // namespace

CRhinoCommand& XYZMoveFromBasePointCommand() { return theXYZMoveFromBasePointCommand; }
