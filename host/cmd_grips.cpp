// Grips and morph cages: PointsOn and PointsOff switch the grips of objects,
// MoveGrip moves one grip and writes it into its object, Cage makes a box
// cage around objects and holds them captive.
#include "builtin_commands.h"
#include "command_util.h"

#include <cmath>

namespace vorlane::host {
namespace {

// ---- PointsOn / PointsOff ----
class CCommandPointsOn : public CRhinoCommand {
 public:
  // One class serves both commands, and m_on picks the UUID, the name, the prompt and the
  // direction of the switch. It is set only after the CRhinoCommand base is constructed, so the
  // base constructor cannot rely on it.
  explicit CCommandPointsOn(bool on) : m_on(on) {}
  ON_UUID CommandUUID() override { return HostCommandId(m_on ? 0x70 : 0x71); }
  const wchar_t* EnglishCommandName() override { return m_on ? L"PointsOn" : L"PointsOff"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    if (const result rc = AskObjects(m_on ? L"Select objects for control point display" : L"Select objects to turn points off", ids); rc != success)
      return rc;
    int count = 0;
    for (const ON_UUID& id : ids) {
      const CRhinoObject* o = context.Document()->LookupObject(id);
      if (o && !o->IsDeleted() && o->EnableGrips(m_on)) ++count;
    }
    // Turning points on succeeds if at least one object took them, so one out of five is enough.
    // Turning them off is not an error even if no object had any.
    if (m_on && count == 0) return CommandError(EnglishCommandName(), L"no object has control points.");
    return success;
  }

 private:
  bool m_on;
};
CCommandPointsOn theCommandPointsOn(true);
CCommandPointsOn theCommandPointsOff(false);

// ---- MoveGrip INDEX x,y,z: one grip of the one object worked on ----
class CCommandMoveGrip : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x72); }
  const wchar_t* EnglishCommandName() override { return L"MoveGrip"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    double index = 0;
    ON_3dPoint to;
    if (const result rc = AskObjects(L"Select the object whose grip moves", ids); rc != success) return rc;
    if (const result rc = AskNumber(L"Grip index", index); rc != success) return rc;
    if (const result rc = AskPoint(L"New grip location", to); rc != success) return rc;
    // Tested after the questions, so that a script's index and point are consumed even when too
    // many objects were chosen.
    if (ids.size() != 1) return CommandError(EnglishCommandName(), L"one object at a time.");
    CRhinoDoc& doc = *context.Document();
    const CRhinoObject* o = doc.LookupObject(ids.front());
    if (!o || o->IsDeleted()) return CommandError(EnglishCommandName(), L"the object is not in the document.");
    if (!o->GripsOn()) return CommandError(EnglishCommandName(), L"the object's points are off (PointsOn turns them on).");
    std::vector<CRhinoGripObject*> grips;
    const int n = o->GetGrips(grips);
    // The index arrives as a double. With 8 grips, 0 to 7 pass, while 2.5 fails the floor test,
    // and -1 and 8 fail the range tests. These must come before the cast to size_t, which is
    // undefined for values that do not fit.
    if (index != std::floor(index) || index < 0 || index >= n) return CommandError(EnglishCommandName(), L"the object has grips 0 to %d.", n - 1);
    grips[(size_t)index]->MoveGrip(to);
    // MoveGrip only shifts the grip; this call builds the changed object from its grips and puts
    // it in place of the old one. From here on the returned object is used and no longer o.
    const CRhinoObject* replaced = RhinoUpdateGripOwner(o, 0, nullptr);
    if (!replaced) return CommandError(EnglishCommandName(), L"the moved point gives no valid object.");
    SelectOnly(doc, {replaced->Id()});
    return success;
  }
} theCommandMoveGrip;

// ---- Cage: a 2 x 2 x 2 box cage around the objects, holding them captive ----
class CCommandCage : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x73); }
  const wchar_t* EnglishCommandName() override { return L"Cage"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    if (const result rc = AskObjects(L"Select captive objects", ids); rc != success) return rc;
    CRhinoDoc& doc = *context.Document();
    ON_BoundingBox box;
    for (const ON_UUID& id : ids)
      if (const CRhinoObject* o = doc.LookupObject(id); o && !o->IsDeleted()) box.Union(o->BoundingBox());
    // The box starts out empty and becomes valid only through a Union, so this also catches the
    // case where every object is gone.
    if (!box.IsValid()) return CommandError(EnglishCommandName(), L"the objects have no bounding box.");
    // A flat box gets depth so that the cage has volume.
    ON_3dVector size = box.m_max - box.m_min;
    // The least side is 5% of the diagonal, but not below 0.001. A flat 30 x 40 x 0 box has a
    // diagonal of 50, so its z side becomes 2.5 and the others stay. A single point gets a cube of
    // side 0.001.
    const double pad = std::fmax(1e-3, 0.05 * size.Length());
    for (double* d : {&size.x, &size.y, &size.z})
      if (*d < pad) *d = pad;
    // Measured from the center so that added depth is shared by both sides: the flat box above,
    // lying at z = 0, gets a cage from -1.25 to 1.25.
    const ON_3dPoint corner = box.Center() - 0.5 * size;
    ON_MorphControl control;
    if (!control.CreateBoxCage(corner, {size.x, 0, 0}, {0, size.y, 0}, {0, 0, size.z}, 2, 2, 2))
      return CommandError(EnglishCommandName(), L"the cage could not be made.");
    // The object is given a copy on the heap because the local control ends with this function.
    CRhinoObject* cage = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
    if (!doc.AddObject(cage)) return CommandError(EnglishCommandName(), L"the cage could not be added.");
    // Captures follow only once the cage is in the document, so a refused cage leaves the objects
    // free.
    for (const ON_UUID& id : ids) RhinoCaptureObject(cage, doc.LookupObject(id));
    SelectOnly(doc, {cage->Id()});
    return success;
  }
} theCommandCage;

}  // namespace

// Counts command objects, not classes: PointsOn and PointsOff are two objects of one class.
int LinkGripCommands() { return 4; }

}  // namespace vorlane::host
