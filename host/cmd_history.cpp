// Construction history, extrusions and blocks: History, RecordHistory,
// ExtrudeCrv, Block, Insert.
//
//   History [Record|Update Yes|No]... _Enter   the document's history switches;
//                                               prints them as they end up
//   RecordHistory                               records history for the next command
//   ExtrudeCrv OBJECTS DISTANCE                 extrudes each curve along world Z;
//                                               with history the extrusion follows
//                                               its curve when the curve changes
//   Block OBJECTS BASE NAME                     defines a block from the objects
//                                               (relative to BASE) and puts one
//                                               instance of it in their place
//   Insert NAME POINT                           places an instance of a block
#include <memory>

#include "builtin_commands.h"
#include "command_util.h"

namespace vorlane::host {
namespace {

const wchar_t* YesNo(bool b) { return b ? L"Yes" : L"No"; }

// ---- History ----
class CCommandHistory : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x51); }
  const wchar_t* EnglishCommandName() override { return L"History"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoHistoryManager& history = *RhinoHistoryManager(*context.Document());
    // Each pass reads an option and its answer and applies them at once, as in "Record Yes Update
    // No" followed by Enter. A later mistake or cancel therefore does not take back switches that
    // were already set.
    for (;;) {
      CRhinoGetString gs;
      gs.SetCommandPrompt(L"History option (Record, Update). Press Enter when done");
      // Without this, Enter could not be told from a cancelled prompt, and it is the only way out
      // of the loop that reaches the printout.
      gs.AcceptNothing(true);
      gs.GetString();
      if (gs.Result() == CRhinoGet::nothing) break;
      if (gs.Result() != CRhinoGet::string) return cancel;
      const ON_wString option = gs.String();
      ON_wString answer;
      if (const result rc = AskString(L"Yes or No", answer); rc != success) return rc;
      // The answer is judged before the option, so with both wrong the message is about the
      // answer. Case does not matter, but the word must be whole: "YES" is accepted, "Y" is not.
      bool on = false;
      if (answer.CompareNoCase(L"Yes") == 0)
        on = true;
      else if (answer.CompareNoCase(L"No") != 0)
        return CommandError(EnglishCommandName(), L"answer Yes or No, not %ls.", answer.Array());
      if (option.CompareNoCase(L"Record") == 0)
        history.EnableHistoryRecording(on);
      else if (option.CompareNoCase(L"Update") == 0)
        history.EnableHistoryUpdate(on);
      else
        return CommandError(EnglishCommandName(), L"unknown option %ls.", option.Array());
    }
    // Read back from the manager, so that switches not mentioned are shown too. Pressing Enter
    // straight away thus just reports the current state.
    RhinoApp().Print(L"History: Record=%ls Update=%ls\n", YesNo(history.HistoryRecordingEnabled()),
                     YesNo(history.HistoryUpdateEnabled()));
    return success;
  }
} theCommandHistory;

// ---- RecordHistory ----
class CCommandRecordHistory : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x52); }
  const wchar_t* EnglishCommandName() override { return L"RecordHistory"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    // Sets a request that outlives this command; ExtrudeCrv learns whether it is being recorded
    // from RecordingThisCommand.
    RhinoHistoryManager(*context.Document())->SetRecordNextCommand(true);
    RhinoApp().Print(L"History will be recorded for the next command.\n");
    return success;
  }
} theCommandRecordHistory;

// ---- ExtrudeCrv ----
// History values: the curve, the distance.
constexpr int kExtrudeCurveValue = 0;
// RunCommand stores the values under these numbers and ReplayHistory fetches them by the same
// ones, so a changed number would make existing records unreadable or misread.
constexpr int kExtrudeDistanceValue = 1;
// Has to change whenever the stored values change in number or meaning. ReplayHistory refuses
// records with another version, which keeps it from misinterpreting them.
constexpr int kExtrudeHistoryVersion = 1;

// Used for both the first extrusion and the replay, so that the two give the same shape. A
// negative distance extrudes downward: -5 gives the vector (0,0,-5). The result can be null, and
// both callers test for that.
std::unique_ptr<ON_Extrusion> ExtrudeAlongZ(const ON_Curve& curve, double distance) {
  return std::unique_ptr<ON_Extrusion>(ON_Extrusion::CreateFrom3dCurve(curve, ON_3dVector(0, 0, distance)));
}

// RunCommand makes one extrusion for each curve and, if asked, stores its inputs in a history
// record. ReplayHistory later rebuilds the extrusion from that record without asking the user
// anything.
class CCommandExtrudeCrv : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x53); }
  const wchar_t* EnglishCommandName() override { return L"ExtrudeCrv"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc& doc = *context.Document();
    std::vector<ON_UUID> ids;
    double distance = 0;
    if (const result rc = AskObjects(L"Select curves to extrude", ids); rc != success) return rc;
    if (const result rc = AskNumber(L"Extrusion distance", distance); rc != success) return rc;
    if (distance == 0) return CommandError(EnglishCommandName(), L"the distance must not be 0.");
    const bool record = RhinoHistoryManager(doc)->RecordingThisCommand();
    std::vector<ON_UUID> made;
    for (const ON_UUID& id : ids) {
      const CRhinoObject* object = doc.LookupObject(id);
      // ON_Curve::Cast gives null for geometry of another kind, so missing, deleted and unsuitable
      // objects all end in the same message.
      const ON_Curve* curve = object && !object->IsDeleted() ? ON_Curve::Cast(object->Geometry()) : nullptr;
      if (!curve) return CommandError(EnglishCommandName(), L"%ls is not a curve.", ON_UuidToString(id).Array());
      const std::unique_ptr<ON_Extrusion> extrusion = ExtrudeAlongZ(*curve, distance);
      const CRhinoObject* added = extrusion ? doc.AddExtrusionObject(*extrusion) : nullptr;
      if (!added) return CommandError(EnglishCommandName(), L"the result is not finite or not valid; nothing was added.");
      made.push_back(added->Id());
      // The record is tied to the added object, so it can only be made after the object exists.
      // Each extrusion gets its own record that names just its own curve.
      if (record) {
        CRhinoHistory history(*this);
        history.SetHistoryVersion(kExtrudeHistoryVersion);
        // The curve is stored as a reference to the object and not as a shape, so a replay sees
        // the curve as it is then. The distance is stored as a plain number and stays fixed.
        history.SetObjRefValue(kExtrudeCurveValue, CRhinoObjRef(object));
        history.SetDoubleValue(kExtrudeDistanceValue, distance);
        // A failed record costs only the link to the curve; the extrusion stays and the command
        // goes on.
        if (!doc.HistoryRecordTable().CreateObjectHistory(added, history))
          RhinoApp().Print(L"ExtrudeCrv: the history could not be recorded.\n");
      }
    }
    SelectOnly(doc, made);
    doc.Redraw();
    return success;
  }

  bool ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) override {
    CRhinoObjRef ref;
    double distance = 0;
    // The version is tested first, and the values are read only if it matches. Returning false
    // tells the caller that this record could not be replayed.
    if (record.HistoryVersion() != kExtrudeHistoryVersion || !record.GetRhinoObjRef(kExtrudeCurveValue, ref) ||
        !record.GetDoubleValue(kExtrudeDistanceValue, &distance))
      return false;
    const ON_Curve* curve = ref.Curve();
    if (!curve) return false;
    // In each pair m_object[0] is the existing object and m_object[1] receives its replacement. A
    // pair that cannot be rebuilt is skipped and keeps no replacement, while the others are still
    // updated.
    for (CRhinoObjectPair& pair : pairs) {
      std::unique_ptr<ON_Extrusion> extrusion = ExtrudeAlongZ(*curve, distance);
      if (!extrusion || !pair.m_object[0]) continue;
      // The new object takes over the extrusion, hence release() and a fresh extrusion for every
      // pair. Passing on the old attributes keeps such things as the name and layer.
      pair.m_object[1] = CRhinoObject::CreateForGeometry(extrusion.release(), pair.m_object[0]->Attributes());
    }
    return true;
  }
} theCommandExtrudeCrv;

// ---- Block ----
class CCommandBlock : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x54); }
  const wchar_t* EnglishCommandName() override { return L"Block"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc& doc = *context.Document();
    std::vector<ON_UUID> ids;
    ON_3dPoint base;
    ON_wString name;
    if (const result rc = AskObjects(L"Select objects to define block", ids); rc != success) return rc;
    if (const result rc = AskPoint(L"Block base point", base); rc != success) return rc;
    if (const result rc = AskString(L"Block definition name", name); rc != success) return rc;
    // Owns the duplicates, while geometry holds plain pointers to them for the call below, so it
    // must live until that call is done. Growth of the vector moves the smart pointers but not the
    // geometries they point to.
    std::vector<std::unique_ptr<ON_Geometry>> owned;
    std::vector<const ON_Geometry*> geometry;
    // Brings the base point to the origin, and the instance below is shifted back by the same
    // amount. With base (10,0,0), a point at (12,0,0) is stored at (2,0,0) and appears at (12,0,0)
    // again.
    const ON_Xform toDefinition = ON_Xform::TranslationTransformation(ON_3dPoint(0, 0, 0) - base);
    for (const ON_UUID& id : ids) {
      const CRhinoObject* object = doc.LookupObject(id);
      if (!object || object->IsDeleted() || !object->Geometry()) continue;
      owned.emplace_back(object->Geometry()->DuplicateGeometry());
      if (!owned.back() || !owned.back()->Transform(toDefinition)) return CommandError(EnglishCommandName(), L"an object could not be copied.");
      geometry.push_back(owned.back().get());
    }
    // The definition is made before any original is deleted, so a name already in use, or a list
    // with nothing in it, leaves the objects as they were.
    const int index = doc.InstanceDefinitionTable().AddInstanceDefinition(name, geometry);
    if (index < 0) return CommandError(EnglishCommandName(), L"a block named %ls exists already, or nothing could go into it.", name.Array());
    for (const ON_UUID& id : ids) doc.DeleteObject(CRhinoObjRef(id));
    const CRhinoObject* instance =
        doc.AddInstanceObject(index, ON_Xform::TranslationTransformation(base - ON_3dPoint(0, 0, 0)));
    if (!instance) return CommandError(EnglishCommandName(), L"the instance could not be placed.");
    SelectOnly(doc, {instance->Id()});
    doc.Redraw();
    return success;
  }
} theCommandBlock;

// ---- Insert ----
class CCommandInsert : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x55); }
  const wchar_t* EnglishCommandName() override { return L"Insert"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc& doc = *context.Document();
    ON_wString name;
    ON_3dPoint point;
    if (const result rc = AskString(L"Name of block to insert", name); rc != success) return rc;
    const int index = doc.InstanceDefinitionTable().FindInstanceDefinition(name);
    // An unknown name ends the command before a point is asked for.
    if (index < 0) return CommandError(EnglishCommandName(), L"there is no block named %ls.", name.Array());
    if (const result rc = AskPoint(L"Insertion point", point); rc != success) return rc;
    // The definition's origin stands for its base point, so that point lands on the chosen one.
    // Geometry stored at (2,0,0) and inserted at (5,5,0) appears at (7,5,0).
    const CRhinoObject* instance =
        doc.AddInstanceObject(index, ON_Xform::TranslationTransformation(point - ON_3dPoint(0, 0, 0)));
    if (!instance) return CommandError(EnglishCommandName(), L"the instance could not be placed.");
    SelectOnly(doc, {instance->Id()});
    doc.Redraw();
    return success;
  }
} theCommandInsert;

}  // namespace

// Equals the number of command objects defined above, one for each of the five classes.
int LinkHistoryCommands() { return 5; }

}  // namespace vorlane::host
