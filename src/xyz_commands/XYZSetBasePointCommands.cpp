// XYZSetBasePoint and XYZResetBasePoint: a default frame at the centre of the
// object's box (of its top group's box for group members), world axes,
// extents of 15 % of the box diagonal. Texts are fixed English texts.
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameStore.h"
#include "xyz/FrameEditService.h"

namespace {

// One group (or one ungrouped object) of the chosen objects.
struct TargetSet {
  // A single id for an ungrouped object, otherwise the ids collected for its top group.
  std::vector<ON_UUID> ids;
  bool grouped = false;
  ON_3dPoint centre;
  double extent = 0.0;  // 0.15 of the box diagonal, 0 when the box is degenerate
};

// Fills the targets of one chosen object; false when the object is skipped.
bool CollectTargets(CRhinoDoc& doc, const CRhinoObject* object, std::set<int>& groupsDone, TargetSet& set) {
  // TopGroup is negative for an object outside any group. The caller keeps groupsDone for the
  // whole run, so a group picked through three of its members is handled at the first and skipped
  // at the other two.
  const int group = object->Attributes().TopGroup();
  set.grouped = group >= 0;
  if (group < 0) {
    set.ids.push_back(object->Id());
  } else {
    if (!groupsDone.insert(group).second) return false;
    xyz::AppendGroupTargetIds(doc, group, set.ids);
  }
  return !set.ids.empty();
}

// Unites the boxes of the set and derives centre and extent from the result. Boxes (0,0,0)-(2,2,2)
// and (4,0,0)-(6,2,2) give the centre (3,1,1), a diagonal of about 6.63 and an extent of about
// 0.99. Targets without a box are passed over; false when none has one or the result is not valid.
bool CombinedCentre(CRhinoDoc& doc, TargetSet& set, bool skipDeleted) {
  ON_BoundingBox united;
  bool any = false;
  for (const ON_UUID& id : set.ids) {
    const CRhinoObject* target = doc.LookupObject(id);
    if (!target || (skipDeleted && target->IsDeleted())) continue;
    ON_BoundingBox box;
    if (!GetObjectBoundingBox(target, box)) continue;
    if (any) {
      united.Union(box);
    } else {
      // The first box is assigned rather than united, so the default value of united never enters
      // the result.
      united = box;
      any = true;
    }
  }
  if (!any || !united.IsValid()) return false;
  set.centre = united.Center();
  // A lone block instance takes its insertion point as centre when that can be read. The extent
  // below still comes from the box.
  if (!set.grouped && set.ids.size() == 1) {
    ON_3dPoint insertion;
    const CRhinoObject* only = doc.LookupObject(set.ids[0]);
    if (only && only->ObjectType() == ON::instance_reference && GetInstanceReferenceOrigin(only, insertion))
      set.centre = insertion;
  }
  set.extent = BasePointInterop::DefaultAxisExtent(united);
  return set.centre.IsValid();
}

class CCommandXYZSetBasePoint : public CRhinoCommand {
 public:
  CCommandXYZSetBasePoint() : CRhinoCommand(true) {}
  ~CCommandXYZSetBasePoint() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"1F301D1B-B635-44E9-AA03-F1549F5F1D48"); }
  const wchar_t* EnglishCommandName() override { return L"XYZSetBasePoint"; }
  // Writes user data on a replaced copy first and the strings just where they are needed. It stops
  // at the first failure, and objects handled before that keep their new base point;
  // XYZResetBasePoint counts failures and goes on instead.
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    std::vector<ON_UUID> chosen;
    // Nothing selected: ask, rather than edit whatever object came last.
    const result picked = xyz::ChooseObjects(*doc, L"Select objects to set base point", chosen);
    if (picked != success) return picked;
    // Lives across the whole loop so that each group is written once, however many of its members
    // were chosen.
    std::set<int> groupsDone;
    int written = 0;
    for (const ON_UUID& chosenId : chosen) {
      const CRhinoObject* object = doc->LookupObject(chosenId);
      if (!object || object->IsDeleted()) continue;
      TargetSet set;
      if (!CollectTargets(*doc, object, groupsDone, set)) continue;
      if (!CombinedCentre(*doc, set, false)) {
        RhinoApp().Print(L"Unable to determine object center.\n");
        return failure;
      }
      for (const ON_UUID& id : set.ids) {
        const CRhinoObject* target = doc->LookupObject(id);
        if (!target || target->IsDeleted() || !target->Geometry()) return failure;
        // Read before the replace, because target points to the version that the replace
        // supersedes.
        const bool hadStrings = xyz::HasFrameStrings(*target);
        std::unique_ptr<ON_Geometry> copy(target->Geometry()->DuplicateGeometry());
        if (!copy) return failure;
        CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(copy.get(), true);
        if (!data) {
          RhinoApp().Print(L"Unable to allocate base point user data.\n");
          return failure;
        }
        data->SetBasePoint(set.centre);
        // Group members share the extent of the united box. For an ungrouped object the extents in
        // the user data are left as they are.
        if (set.grouped && set.extent > kXYZZeroLength)
          data->SetExtents(ON_3dVector(set.extent, set.extent, set.extent));
        const bool replaced = xyz::ReplaceObjectGeometryByType(*doc, id, *copy);
        // Strings the object already carried would win over the new user
        // data at the next read; they are brought in line so the command lasts.
        if (!replaced || hadStrings) {
          // Starts with world axes at the centre. These stand when the geometry was not replaced,
          // since the strings then have to carry the whole default frame.
          XYZFrame frame;
          frame.hasPoint = true;
          frame.point = set.centre;
          frame.hasFrame = true;
          frame.frame = ON_Plane(set.centre, ON_3dVector::XAxis, ON_3dVector::YAxis);
          if (replaced) {
            const CRhinoObject* now = doc->LookupObject(id);
            ON_Plane plane;
            ON_3dVector extents;
            // After a replace the frame is read back from the stored user data, so axes that the
            // object already had go into the strings instead of world axes and both forms agree.
            if (now && CXYZBasePointUserData::GetPlaneAndExtents(now->Geometry(), plane, extents)) {
              frame.frame = plane;
              frame.hasExtents = std::fmax(extents.x, std::fmax(extents.y, extents.z)) > kXYZZeroLength;
              frame.extents = extents;
            }
          } else if (set.extent > kXYZZeroLength) {
            frame.hasExtents = true;
            frame.extents = ON_3dVector(set.extent, set.extent, set.extent);
          }
          // Fails the command even after a successful replace, unlike the warning
          // XYZMoveFromBasePoint gives in that case.
          if (!BasePointInterop::WriteFrameAttributes(*doc, id, frame)) {
            RhinoApp().Print(L"Failed to update object attributes for base point.\n");
            return failure;
          }
        }
        FrameEdits().NoteFrameEdit(*doc, id);
        ++written;
      }
    }
    // Reached with 0 when, for example, the chosen objects were all deleted meanwhile or their
    // groups had no targets.
    if (written == 0) {
      RhinoApp().Print(L"No objects updated.\n");
      return nothing;
    }
    RhinoApp().Print(L"Stored base point for %d object(s).\n", written);
    doc->Redraw();
    return success;
  }
};

class CCommandXYZResetBasePoint : public CRhinoCommand {
 public:
  ~CCommandXYZResetBasePoint() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A99264BC-DF2B-4D1C-A4C3-AA2AC30B5AD2"); }
  const wchar_t* EnglishCommandName() override { return L"XYZResetBasePoint"; }
  // Builds one complete default frame per set and writes it to each target through
  // BasePointInterop::WriteFrame. Axes stored earlier are replaced by world axes, whereas
  // XYZSetBasePoint keeps those found in the user data.
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    std::vector<ON_UUID> chosen;
    const result picked = xyz::ChooseObjects(*doc, L"Select objects to reset base point", chosen);
    if (picked != success) return picked;
    std::set<int> groupsDone;
    int written = 0, failed = 0;
    for (const ON_UUID& chosenId : chosen) {
      const CRhinoObject* object = doc->LookupObject(chosenId);
      if (!object || object->IsDeleted()) continue;
      TargetSet set;
      if (!CollectTargets(*doc, object, groupsDone, set)) continue;
      // Deleted targets are left out of the box here, so they do not shift the centre of the
      // remaining ones.
      if (!CombinedCentre(*doc, set, true)) {
        RhinoApp().Print(L"Warning: unable to determine object center for reset.\n");
        // A set without a centre counts as one failure, however many objects it has; in the loop
        // below failures count per object.
        ++failed;
        continue;
      }
      XYZFrame frame;
      frame.hasPoint = true;
      frame.point = set.centre;
      frame.hasFrame = true;
      frame.frame = ON_Plane(set.centre, ON_3dVector::XAxis, ON_3dVector::YAxis);
      // A box that shrinks to a point gives extent 0; the frame is then written without extents
      // rather than with zero ones.
      frame.hasExtents = set.extent > kXYZZeroLength;
      frame.extents = frame.hasExtents ? ON_3dVector(set.extent, set.extent, set.extent) : ON_3dVector(0, 0, 0);
      for (const ON_UUID& id : set.ids) {
        const CRhinoObject* target = doc->LookupObject(id);
        if (!target || target->IsDeleted()) {
          ++failed;
          continue;
        }
        // Both forms; user data only where it is already attached.
        if (!BasePointInterop::WriteFrame(*doc, id, frame)) {
          RhinoApp().Print(L"Warning: failed to update XYZ base point attributes.\n");
          ++failed;
          continue;
        }
        FrameEdits().NoteFrameEdit(*doc, id);
        ++written;
      }
    }
    if (written == 0) {
      RhinoApp().Print(L"No objects updated.\n");
      // Separates "tried and failed" from "nothing to do", such as when no chosen object still
      // exists.
      return failed ? failure : nothing;
    }
    RhinoApp().Print(L"Reset base point for %d object(s).%ls\n", written, failed ? L" (some objects failed)" : L"");
    doc->Redraw();
    return success;
  }
};

CCommandXYZSetBasePoint theXYZSetBasePointCommand;
CCommandXYZResetBasePoint theXYZResetBasePointCommand;

}  // namespace

// Accessors through which other object files can refer to the static commands and so keep them
// linked.
CRhinoCommand& XYZSetBasePointCommand() { return theXYZSetBasePointCommand; }
CRhinoCommand& XYZResetBasePointCommand() { return theXYZResetBasePointCommand; }
