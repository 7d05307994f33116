// FL1 and FL2: objects that were flowed along a curve are carried back onto
// the line (or curve) they came from. FL1 flows copies back through one flow
// morph, keeping each object's structure; FL2 moves each copy rigidly, by
// the frames at the same fraction of length on both curves. Results are new
// objects; with history on each keeps a record so that editing the input or
// either curve replays it.
#include <cmath>
#include <memory>
#include <vector>

#include "common/Localization.h"
#include "deform_commands/FlowCommands.h"
#include "deform_commands/FlowSupport.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"

namespace {

// Stamped into each FL1 record and compared on replay, where a record with another number is
// refused. Changing it therefore stops results already made from updating.
constexpr int kFl1HistoryVersion = 20260210;
constexpr int kFl2HistoryVersion = 20260216;
// Ids under which values sit in a history record: the run writes with them and the replay reads
// with them. Records can be saved with the document, so renumbering an id would leave existing
// results unable to find their inputs.
enum FlowHistoryValue {
  kFlowInput = 1,
  kFlowSource = 2,
  kFlowTarget = 3,
  kFlowReverse = 4,
  kFlowStretch = 5,
  kFlowPreserve = 6
};
// A fraction of the length, not a distance: a curve 1000 units long is measured to about 0.00001.
constexpr double kFlowCurveLengthTolerance = 1e-8;
// With 45 results the loops redraw after 20 and 40, and the redraw after the loop shows the last
// five.
constexpr int kFlowRedrawEvery = 20;

// The text is passed as an argument and not as the format, so a percent sign in a translated
// message is printed as it stands.
void FlowPrint(const ON_wString& text) { RhinoApp().Print(L"%ls", text.Array()); }

// The keys and English texts of one command's picks and curve checks.
struct FlowPickTexts {
  // Fields come in pairs, key then English text, and the two tables below fill them by position.
  // Key and text types alternate, so two swapped pairs would still compile and show the wrong
  // message; change the struct and both tables together.
  const char* objectsKey;
  const wchar_t* objects;
  const char* sourceKey;
  const wchar_t* source;
  const char* targetKey;
  const wchar_t* target;
  const char* invalidKey;
  const wchar_t* invalid;
  const char* sourceLengthKey;
  const wchar_t* sourceLength;
  const char* targetLengthKey;
  const wchar_t* targetLength;
  const char* sameKey;
  const wchar_t* same;
};

const FlowPickTexts kFl1Texts = {
    "cmd.fl1.prompt.objects",
    L"FL1: Select flowed objects",
    "cmd.fl1.prompt.source_curve",
    L"FL1: Select the current flow curve (source curve)",
    "cmd.fl1.prompt.target_curve",
    L"FL1: Select the original line / target curve",
    "cmd.fl1.err.curve_select_invalid",
    L"FL1: Invalid curve selection. Please try again.\n",
    "cmd.fl1.err.source_length_invalid",
    L"FL1: Source curve length is invalid.\n",
    "cmd.fl1.err.target_length_invalid",
    L"FL1: Target curve length is invalid.\n",
    "cmd.fl1.err.source_target_same",
    L"FL1: Source curve and target curve cannot be the same. Please run the command again.\n"};

const FlowPickTexts kFl2Texts = {
    "cmd.fl2.prompt.objects",
    L"FL2: Select flowed rigid objects",
    "cmd.fl2.prompt.source_curve",
    L"FL2: Select the current flow curve (source curve)",
    "cmd.fl2.prompt.target_curve",
    L"FL2: Select the original line / target curve",
    "cmd.fl2.err.curve_select_invalid",
    L"FL2: Invalid curve selection. Please try again.\n",
    "cmd.fl2.err.source_length_invalid",
    L"FL2: Source curve length is invalid.\n",
    "cmd.fl2.err.target_length_invalid",
    L"FL2: Target curve length is invalid.\n",
    "cmd.fl2.err.source_target_same",
    L"FL2: Source curve and target curve cannot be the same. Please run the command again.\n"};

// What the three picks give a run.
struct FlowPicks {
  CRhinoDoc* doc = nullptr;
  std::vector<CRhinoObjRef> objects;
  CRhinoObjRef sourceRef, targetRef;
  // These pointers are borrowed from the document and never freed here. After PickFlowInputs
  // succeeds, both objects and both curves are non-null, and later code dereferences them without
  // testing again.
  const CRhinoObject* sourceObject = nullptr;
  const CRhinoObject* targetObject = nullptr;
  const ON_Curve* source = nullptr;
  const ON_Curve* target = nullptr;
  // Decided once per run and stored in each record, so a replay keeps the same pairing of curve
  // directions after a curve is edited.
  bool reverse = false;
  bool history = false;
};

// Fails when the length can't be measured, is not finite, or is not above the tolerance. With a
// tolerance of 0.001 a curve of length 0.001 is refused and one of 0.002 passes; later steps can
// then work with fractions of length.
bool FlowCurveLengthValid(const ON_Curve& curve, double tolerance) {
  double length = 0;
  return curve.GetLength(&length, kFlowCurveLengthTolerance) && std::isfinite(length) && length > tolerance;
}

// The picks and curve checks both commands share; success or the result to end with.
CRhinoCommand::result PickFlowInputs(const CRhinoCommandContext& context, const FlowPickTexts& t, FlowPicks& picks) {
  // The command's own document comes first; the active one is only a fallback when the context has
  // none.
  picks.doc = context.Document() ? context.Document() : RhinoApp().ActiveDoc();
  if (!picks.doc) return CRhinoCommand::failure;
  {
    CRhinoGetObject go;
    go.SetCommandPrompt(Tr(t.objectsKey, t.objects));
    go.EnableSubObjectSelect(false);
    go.EnablePreSelect(true, true);
    // At least one object, and zero as the maximum means no upper limit: the user ends the pick.
    // The curve picks below use 1, 1 and end at the first curve.
    go.GetObjects(1, 0);
    if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
    for (int i = 0; i < go.ObjectCount(); ++i) picks.objects.push_back(go.Object(i));
  }
  // Asks for one curve and returns the getter's result, so a cancelled prompt ends the command
  // with that same result. The ref is only written on success.
  const auto pickCurve = [&](const char* key, const wchar_t* prompt, CRhinoObjRef& ref) {
    CRhinoGetObject go;
    go.SetCommandPrompt(Tr(key, prompt));
    go.SetGeometryFilter(ON::curve_object);
    go.EnableSubObjectSelect(false);
    // An earlier selection belongs to the object prompt; accepting it here could answer the curve
    // prompt without the user having chosen a curve.
    go.EnablePreSelect(false);
    go.GetObjects(1, 1);
    if (go.CommandResult() == CRhinoCommand::success && go.ObjectCount() > 0) ref = go.Object(0);
    return go.CommandResult();
  };
  if (const CRhinoCommand::result rc = pickCurve(t.sourceKey, t.source, picks.sourceRef); rc != CRhinoCommand::success)
    return rc;
  if (const CRhinoCommand::result rc = pickCurve(t.targetKey, t.target, picks.targetRef); rc != CRhinoCommand::success)
    return rc;
  picks.sourceObject = picks.sourceRef.Object();
  picks.targetObject = picks.targetRef.Object();
  // The cast gives null for geometry that is not a curve, so a missing object, a deleted one and a
  // wrong type all end in the one check below. That check must come before the length tests, which
  // dereference the curves.
  picks.source =
      picks.sourceObject && !picks.sourceObject->IsDeleted() ? ON_Curve::Cast(picks.sourceObject->Geometry()) : nullptr;
  picks.target =
      picks.targetObject && !picks.targetObject->IsDeleted() ? ON_Curve::Cast(picks.targetObject->Geometry()) : nullptr;
  if (!picks.source || !picks.target) {
    FlowPrint(Tr(t.invalidKey, t.invalid));
    return CRhinoCommand::cancel;
  }
  const double tolerance = picks.doc->AbsoluteTolerance();
  if (!FlowCurveLengthValid(*picks.source, tolerance)) {
    FlowPrint(Tr(t.sourceLengthKey, t.sourceLength));
    return CRhinoCommand::cancel;
  }
  if (!FlowCurveLengthValid(*picks.target, tolerance)) {
    FlowPrint(Tr(t.targetLengthKey, t.targetLength));
    return CRhinoCommand::cancel;
  }
  // Two nil ids are equal without naming the same object, so they are not taken as proof that one
  // curve was picked twice.
  const ON_UUID a = picks.sourceObject->Id(), b = picks.targetObject->Id();
  if (!ON_UuidIsNil(a) && !ON_UuidIsNil(b) && a == b) {
    FlowPrint(Tr(t.sameKey, t.same));
    return CRhinoCommand::cancel;
  }
  picks.history = RhinoHistoryManager(*picks.doc)->RecordingThisCommand();
  // Comes last because it dereferences both curves, which are known to be present and long enough
  // only at this point.
  picks.reverse = FlowTargetReversed(*picks.source, *picks.target);
  return CRhinoCommand::success;
}

// FL1 counts each reason separately for its report; FL2 only asks whether the value is none.
enum class FlowSkip { none, deleted, invalidId, curve, nullGeometry };

// Why a picked object cannot be flowed (none: it can).
FlowSkip FlowSkipReason(const FlowPicks& picks, const CRhinoObject* object) {
  // The null test has to come first, since each later test reads the object. The picks must come
  // from a successful PickFlowInputs, because the curve objects are dereferenced as well.
  if (!object || object->IsDeleted()) return FlowSkip::deleted;
  if (ON_UuidIsNil(object->Id())) return FlowSkip::invalidId;
  // A window selection can easily catch the flow curves too. They are left out here, and the rest
  // of the pick still runs.
  if (object->Id() == picks.sourceObject->Id() || object->Id() == picks.targetObject->Id()) return FlowSkip::curve;
  if (!object->Geometry()) return FlowSkip::nullGeometry;
  return FlowSkip::none;
}

// Builds the part of a record that both commands share. The caller may add values of its own and
// then attaches the record to the finished result.
CRhinoHistory FlowHistory(CRhinoCommand& command, int version, const FlowPicks& picks, const CRhinoObjRef& input) {
  CRhinoHistory history(command);
  history.SetHistoryVersion(version);
  // Keeps the record with the result when that object is itself replaced, so it goes on following
  // its inputs.
  history.SetCopyOnReplaceObject(true);
  // Storing an object reference also makes that object an antecedent, which is why editing the
  // input or either curve sets off a replay.
  history.SetObjRefValue(kFlowInput, input);
  history.SetObjRefValue(kFlowSource, picks.sourceRef);
  history.SetObjRefValue(kFlowTarget, picks.targetRef);
  history.SetBoolValue(kFlowReverse, picks.reverse);
  return history;
}

// The curves and input a replay reads; false when any does not resolve.
struct FlowReplayInputs {
  const CRhinoObject* input = nullptr;
  const ON_Curve* source = nullptr;
  const ON_Curve* target = nullptr;
  bool reverse = false;
};

// On false the struct may be only partly filled, so callers must stop without using it.
bool ReadFlowReplayInputs(const CRhinoHistoryRecord& record, FlowReplayInputs& in) {
  CRhinoObjRef inputRef, sourceRef, targetRef;
  if (!record.GetRhinoObjRef(kFlowInput, inputRef) || !record.GetRhinoObjRef(kFlowSource, sourceRef) ||
      !record.GetRhinoObjRef(kFlowTarget, targetRef))
    return false;
  in.input = inputRef.Object();
  const CRhinoObject* sourceObject = sourceRef.Object();
  const CRhinoObject* targetObject = targetRef.Object();
  if (!in.input || !sourceObject || !targetObject) return false;
  // The objects are resolved afresh, so an antecedent that has since become something other than a
  // curve casts to null and ends the replay.
  in.source = ON_Curve::Cast(sourceObject->Geometry());
  in.target = ON_Curve::Cast(targetObject->Geometry());
  if (!in.source || !in.target) return false;
  // A result is never its own input, nor one of the curves.
  for (const ON_UUID& id : record.m_descendants)
    if (id == in.input->Id() || id == sourceObject->Id() || id == targetObject->Id()) return false;
  // A record without the flag gets its direction from the curves as they are now.
  if (!record.GetBoolValue(kFlowReverse, &in.reverse)) in.reverse = FlowTargetReversed(*in.source, *in.target);
  return true;
}

// ---- FL1 ----

struct Fl1Counts {
  // Each picked object ends in exactly one of these two, so together they give the number picked.
  // The counters below only add detail and can overlap: an extrusion that can't be morphed raises
  // both extrusions and its morphFail slot.
  int processed = 0, skipped = 0;
  int deleted = 0, invalidId = 0, curves = 0, nullGeometry = 0, extrusions = 0;
  int morphFail[7] = {0, 0, 0, 0, 0, 0, 0};  // curve, surface, brep, mesh, subd, extrusion, other
  // A component failure is not a skipped object, since the B-rep then goes through the general
  // morph and may still succeed.
  int componentOk = 0, componentFail = 0;
  int rejects = 0;
  int rejectKinds[5] = {0, 0, 0, 0, 0};  // curve, surface, brep, mesh, subd
  // Covers a failed add, a failed attribute change, and a document morph that returned an object
  // without geometry.
  int addFail = 0;
};

// The slot numbers must match the order of morphFail and of the arguments in the report line. The
// switch has no default, so a compiler can warn when a new kind is not handled.
int Fl1MorphFailSlot(FlowGeometryKind kind) {
  switch (kind) {
    case FlowGeometryKind::curve: return 0;
    case FlowGeometryKind::surface: return 1;
    case FlowGeometryKind::brep: return 2;
    case FlowGeometryKind::mesh: return 3;
    case FlowGeometryKind::subd: return 4;
    case FlowGeometryKind::extrusion: return 5;
    case FlowGeometryKind::other: break;
  }
  return 6;
}

// -1 for kinds without a reject slot.
int Fl1RejectSlot(FlowGeometryKind kind) {
  switch (kind) {
    case FlowGeometryKind::curve: return 0;
    // Rejected extrusions are counted as surfaces, because the reject line has no column for them.
    case FlowGeometryKind::extrusion:
    case FlowGeometryKind::surface: return 1;
    case FlowGeometryKind::brep: return 2;
    case FlowGeometryKind::mesh: return 3;
    case FlowGeometryKind::subd: return 4;
    case FlowGeometryKind::other: break;
  }
  return -1;
}

// The totals and the parameter line are printed on each call; a detail line appears only when one
// of its counters is above zero, and then with its zero columns too.
void PrintFl1Report(const Fl1Counts& c) {
  FlowPrint(TrFormat("cmd.fl1.result.applied_skipped_fmt", L"FL1: Processed %d objects, skipped %d objects.\n",
                     c.processed, c.skipped));
  FlowPrint(Tr("cmd.fl1.params_default", L"FL1: Params: copy original; preserve structure; Stretch=Yes.\n"));
  // Counts only the extrusions for which both the copy morph and the document's morph gave
  // nothing, not each extrusion picked.
  if (c.extrusions > 0)
    FlowPrint(TrFormat("cmd.fl1.skipped_extrusions_fmt",
                       L"FL1: Skipped %d extrusions (no type conversion when preserving structure).\n", c.extrusions));
  if (c.curves > 0)
    FlowPrint(TrFormat("cmd.fl1.skipped_curves_fmt",
                       L"FL1: Skipped %d source/target curves (do not select these in the first object-pick step).\n",
                       c.curves));
  if (c.invalidId > 0 || c.deleted > 0 || c.nullGeometry > 0)
    FlowPrint(TrFormat("cmd.fl1.skip_reasons_fmt", L"FL1: Skip reasons: invalidId=%d, deleted=%d, nullGeometry=%d.\n",
                       c.invalidId, c.deleted, c.nullGeometry));
  if (c.rejects > 0) {
    FlowPrint(TrFormat("cmd.fl1.topology_reject_fmt",
                       L"FL1: Rejected %d objects with topology changes (to preserve original topology).\n",
                       c.rejects));
    FlowPrint(TrFormat("cmd.fl1.reject_types_fmt",
                       L"FL1: Reject types: curve=%d, surface=%d, brep=%d, mesh=%d, subd=%d.\n", c.rejectKinds[0],
                       c.rejectKinds[1], c.rejectKinds[2], c.rejectKinds[3], c.rejectKinds[4]));
  }
  if (c.componentOk > 0 || c.componentFail > 0)
    FlowPrint(TrFormat("cmd.fl1.brep_component_morph_fmt", L"FL1: Brep preserve (component morph): ok=%d, fail=%d.\n",
                       c.componentOk, c.componentFail));
  bool anyMorphFail = false;
  for (int n : c.morphFail) anyMorphFail = anyMorphFail || n > 0;
  if (anyMorphFail)
    FlowPrint(
        TrFormat("cmd.fl1.morph_fail_types_fmt",
                 L"FL1: Morph fail types: curve=%d, surface=%d, brep=%d, mesh=%d, subd=%d, extrusion=%d, other=%d.\n",
                 c.morphFail[0], c.morphFail[1], c.morphFail[2], c.morphFail[3], c.morphFail[4], c.morphFail[5],
                 c.morphFail[6]));
  if (c.addFail > 0)
    FlowPrint(TrFormat("cmd.fl1.add_replace_fail_fmt",
                       L"FL1: Add/replace failed for %d objects (maybe invalid geometry or doc write failure).\n",
                       c.addFail));
  if (c.processed < 1)
    FlowPrint(Tr(
        "cmd.fl1.no_topology_preserve_result",
        L"FL1: No results satisfy the 'preserve topology' condition. Check curve direction/length, or relax the requirement.\n"));
}

// The morph both the run and a replay use. Structure is preserved from the
// start, so a result never depends on the objects flowed before it.
bool InitFl1Morph(CRhinoFlowSpaceMorph& morph, const ON_Curve& source, const ON_Curve& target, bool reverse,
                  double tolerance) {
  // The flag beside the source stays false and reverse goes with the target, so a single bool
  // carries the relative direction of the two curves.
  if (!morph.FlowInit(&source, false, &target, reverse, true, nullptr)) return false;
  // Quick preview trades accuracy for speed, which does not suit geometry that stays in the
  // document.
  morph.SetQuickPreview(false);
  morph.SetTolerance(tolerance);
  morph.SetPreserveStructure(true);
  return true;
}

// The structure-keeping morph of a copy: B-rep surface by surface first.
std::unique_ptr<ON_Geometry> Fl1MorphCopy(const ON_Geometry& geometry, const CRhinoFlowSpaceMorph& morph,
                                          double tolerance, Fl1Counts* counts) {
  // A null from the component morph is not final: the B-rep falls through to the general morph at
  // the end. Replay passes null for counts, hence the test before counting.
  if (const ON_Brep* brep = ON_Brep::Cast(&geometry)) {
    std::unique_ptr<ON_Brep> result = MorphBrepComponents(*brep, morph, tolerance);
    if (counts) ++(result ? counts->componentOk : counts->componentFail);
    if (result) return result;
  }
  return MorphGeometryCopy(geometry, morph);
}

// Both steps only warn on failure: the result stays in the document and the caller still counts it
// as processed. A null history means that recording was off.
void Fl1WriteHistoryAndSelect(CRhinoDoc& doc, const CRhinoObject* result, const CRhinoHistory* history) {
  if (history && !doc.HistoryRecordTable().CreateObjectHistory(result, *history))
    FlowPrint(Tr("cmd.fl1.warn.write_history_failed", L"FL1: Warning: failed to write build history.\n"));
  // Looked up by id instead of reusing the pointer, so an object no longer found in the document
  // gets the same warning as one that can't be selected.
  const CRhinoObject* again = doc.LookupObject(result->Id());
  if (!again || again->Select(true, true) == 0)
    FlowPrint(Tr("cmd.fl1.warn.object_not_selectable",
                 L"FL1: Warning: created object is not selectable (maybe locked/hidden/layer state).\n"));
}

class CCommandFL1 : public CRhinoCommand {
 public:
  ~CCommandFL1() override = default;
  // Rhino uses this id to find the command that replays a history record, so changing it would cut
  // existing results off from their replay.
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"5196D3CA-C36D-4A3B-8CB6-1313A9D1F1F9"); }
  const wchar_t* EnglishCommandName() override { return L"FL1"; }
  result RunCommand(const CRhinoCommandContext& context) override;
  bool ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) override;
};
// Constructing this static object registers the command with Rhino, so there must be just one
// instance.
CCommandFL1 theFL1Command;

// Each object is first morphed as a copy outside the document, and only if that fails does the
// document morph it. So built set means nothing has been added yet, while result set means an
// object is already in the document and has to be deleted again on any later failure.
CRhinoCommand::result CCommandFL1::RunCommand(const CRhinoCommandContext& context) {
  FlowPicks picks;
  if (const result rc = PickFlowInputs(context, kFl1Texts, picks); rc != success) return rc;
  CRhinoDoc& doc = *picks.doc;
  const double tolerance = doc.AbsoluteTolerance();
  FlowPrint(Tr("cmd.fl1.info.running", L"FL1: Running inverse flow (native Flow mapping)...\n"));
  CRhinoFlowSpaceMorph morph;
  Fl1Counts c;
  if (!InitFl1Morph(morph, *picks.source, *picks.target, picks.reverse, tolerance)) {
    // Both curves passed the length test, so this is not expected; nothing can be flowed.
    c.skipped = (int)picks.objects.size();
    PrintFl1Report(c);
    return cancel;
  }
  for (const CRhinoObjRef& ref : picks.objects) {
    const CRhinoObject* object = ref.Object();
    // The continue statements act on the for loop, not the switch, so a skipped object goes
    // straight to the next one; only none breaks out to the work below.
    switch (FlowSkipReason(picks, object)) {
      case FlowSkip::deleted: ++c.deleted, ++c.skipped; continue;
      case FlowSkip::invalidId: ++c.invalidId, ++c.skipped; continue;
      case FlowSkip::curve: ++c.curves, ++c.skipped; continue;
      case FlowSkip::nullGeometry: ++c.nullGeometry, ++c.skipped; continue;
      case FlowSkip::none: break;
    }
    const ON_Geometry& geometry = *object->Geometry();
    const FlowGeometryKind kind = FlowKindOf(&geometry);
    // Made anew for each object, since the record names that object as its input; it stays null
    // when history is off.
    std::unique_ptr<CRhinoHistory> history;
    if (picks.history) {
      history = std::make_unique<CRhinoHistory>(FlowHistory(*this, kFl1HistoryVersion, picks, ref));
      history->SetBoolValue(kFlowStretch, true);
      history->SetBoolValue(kFlowPreserve, true);
    }
    std::unique_ptr<ON_Geometry> built = Fl1MorphCopy(geometry, morph, tolerance, &c);
    const CRhinoObject* result = nullptr;
    if (!built) {
      // The document's morph adds a morphed copy and keeps the input.
      result = doc.MorphObject(object, morph, false, false);
      if (!result) {
        if (kind == FlowGeometryKind::extrusion) ++c.extrusions;
        ++c.morphFail[Fl1MorphFailSlot(kind)];
        ++c.skipped;
        continue;
      }
      // The document may return an object that has no geometry to compare, so it is removed before
      // the topology check would dereference it.
      if (!result->Geometry()) {
        doc.DeleteObject(CRhinoObjRef(result), true, true);
        ++c.addFail, ++c.skipped;
        continue;
      }
    }
    // Exactly one of built and result is non-null here, so the check compares the original with
    // whichever route produced the shape.
    if (!PreservesTopology(geometry, built ? *built : *result->Geometry())) {
      if (result) doc.DeleteObject(CRhinoObjRef(result), true, true);
      ++c.rejects, ++c.skipped;
      // Kinds without a slot raise only rejects, so the five columns can add up to less than the
      // total.
      if (const int slot = Fl1RejectSlot(kind); slot >= 0) ++c.rejectKinds[slot];
      continue;
    }
    if (result) {
      // This route starts from the attributes the morphed object already carries; the other one
      // takes them from the picked object. Both go through FlowResultAttributes with the same
      // suffix.
      const ON_3dmObjectAttributes renamed = FlowResultAttributes(result->Attributes(), L"_FL1");
      if (!doc.ModifyObjectAttributes(CRhinoObjRef(result), renamed, true)) {
        doc.DeleteObject(CRhinoObjRef(result), true, true);
        ++c.addFail, ++c.skipped;
        continue;
      }
    } else {
      // Only now does the copy enter the document, which is why a rejected copy needed no delete
      // above.
      result = AddFlowResultObject(doc, *built, FlowResultAttributes(object->Attributes(), L"_FL1"));
      if (!result) {
        ++c.addFail, ++c.skipped;
        continue;
      }
    }
    Fl1WriteHistoryAndSelect(doc, result, history.get());
    if (++c.processed % kFlowRedrawEvery == 0) doc.Redraw();
  }
  if (c.processed > 0) {
    doc.SetModifiedFlag(true);
    doc.Redraw();
  }
  PrintFl1Report(c);
  // All objects share this one morph, so it is cleaned up only after the loop has finished with
  // it.
  morph.FlowCleanup();
  // A run that produced nothing ends as cancel, after the report has said why.
  return c.processed < 1 ? cancel : success;
}

bool CCommandFL1::ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) {
  // A record from another version, or one that has lost an input or curve, is refused before any
  // of its values are read.
  if (record.HistoryVersion() != kFl1HistoryVersion || record.MissingAntecedents()) return false;
  FlowReplayInputs in;
  if (!ReadFlowReplayInputs(record, in) || !in.input->Geometry()) return false;
  bool preserve = true;
  if (!record.GetBoolValue(kFlowPreserve, &preserve)) preserve = true;
  CRhinoFlowSpaceMorph morph;
  // Takes the document's tolerance as it is now, so a replay follows a changed setting; without a
  // document it falls back to Rhino's zero tolerance.
  const double tolerance = record.Document() ? record.Document()->AbsoluteTolerance() : ON_ZERO_TOLERANCE;
  if (!InitFl1Morph(morph, *in.source, *in.target, in.reverse, tolerance)) return false;
  const ON_Geometry& geometry = *in.input->Geometry();
  std::unique_ptr<ON_Geometry> result =
      preserve ? Fl1MorphCopy(geometry, morph, tolerance, nullptr) : MorphGeometryCopy(geometry, morph);
  // The run's topology rule holds here too: an edit that would change the structure fails the
  // whole replay before any pair is touched.
  if (!result || (preserve && !PreservesTopology(geometry, *result))) return false;
  // A record has one input, so the shape is computed once above and serves each pair. Slot 0 holds
  // the existing result and slot 1 takes its replacement.
  for (CRhinoObjectPair& pair : pairs) {
    pair.m_object[1] = nullptr;
    if (!pair.m_object[0]) continue;
    pair.m_object[1] = FlowReplacementObject(*pair.m_object[0], *result);
    // Without a replacement both slots are cleared, so the pair no longer asks for anything to be
    // replaced.
    if (!pair.m_object[1]) pair.m_object[0] = nullptr;
  }
  return true;
}

// ---- FL2 ----

class CCommandFL2 : public CRhinoCommand {
 public:
  ~CCommandFL2() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"D9CE97D5-7CB7-4508-9E9D-80B5527885A0"); }
  const wchar_t* EnglishCommandName() override { return L"FL2"; }
  result RunCommand(const CRhinoCommandContext& context) override;
  bool ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) override;
};
CCommandFL2 theFL2Command;

// Each object gets its own rigid transform, applied to a duplicate, so the picked object stays
// where it is and the shape is not bent. An object that fails at any step before it is added only
// raises skipped.
CRhinoCommand::result CCommandFL2::RunCommand(const CRhinoCommandContext& context) {
  FlowPicks picks;
  if (const result rc = PickFlowInputs(context, kFl2Texts, picks); rc != success) return rc;
  CRhinoDoc& doc = *picks.doc;
  FlowPrint(Tr("cmd.fl2.info.running", L"FL2: Running rigid inverse flow (translate to target curve only)...\n"));
  int processed = 0, skipped = 0;
  // Built once before the loop, as the curves are the same for each object.
  const FlowCurveLengths sourceLengths(*picks.source), targetLengths(*picks.target);
  for (const CRhinoObjRef& ref : picks.objects) {
    const CRhinoObject* object = ref.Object();
    if (FlowSkipReason(picks, object) != FlowSkip::none) {
      ++skipped;
      continue;
    }
    ON_Xform xform;
    XYZFrame frame;
    bool hasFrame = false;
    std::unique_ptr<ON_Geometry> moved;
    // Without a transform nothing is duplicated and moved stays null, so the next test handles a
    // failed transform, a failed duplicate and a failed move alike.
    if (ComputeRigidFlowTransform(object, *object->Geometry(), sourceLengths, targetLengths, picks.reverse, xform,
                                  frame, hasFrame))
      moved.reset(object->Geometry()->DuplicateGeometry());
    if (!moved || !moved->Transform(xform)) {
      ++skipped;
      continue;
    }
    const CRhinoObject* result = AddFlowResultObject(doc, *moved, FlowResultAttributes(object->Attributes(), L"_FL2"));
    if (!result) {
      ++skipped;
      continue;
    }
    // From here on only the id is used: writing the frame changes the object's attributes in the
    // document, so the later steps look the object up again and don't rely on the earlier pointer.
    const ON_UUID resultId = result->Id();
    // The frame describes the input where it stood, so it must go through the same transform as
    // the geometry before it is written to the result.
    if (hasFrame && BasePointInterop::TransformFrame(xform, frame))
      BasePointInterop::WriteFrameAttributes(doc, resultId, frame);
    if (picks.history) {
      const CRhinoHistory history = FlowHistory(*this, kFl2HistoryVersion, picks, ref);
      const CRhinoObject* current = doc.LookupObject(resultId);
      if (!current || !doc.HistoryRecordTable().CreateObjectHistory(current, history))
        FlowPrint(Tr("cmd.fl2.warn.write_history_failed", L"FL2: Warning: failed to write build history.\n"));
    }
    if (const CRhinoObject* current = doc.LookupObject(resultId)) current->Select(true, true);
    if (++processed % kFlowRedrawEvery == 0) doc.Redraw();
  }
  if (processed > 0) {
    doc.SetModifiedFlag(true);
    doc.Redraw();
  }
  FlowPrint(TrFormat("cmd.fl2.result.applied_skipped_fmt", L"FL2: Processed %d objects, skipped %d objects.\n",
                     processed, skipped));
  return processed < 1 ? cancel : success;
}

// Starts from the input's present geometry and the present curves, not from the last result, so
// repeated edits don't pile up one movement on another.
bool CCommandFL2::ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) {
  FlowReplayInputs in;
  if (!ReadFlowReplayInputs(record, in)) return false;
  CRhinoDoc* doc = record.Document();
  const FlowCurveLengths sourceLengths(*in.source), targetLengths(*in.target);
  for (CRhinoObjectPair& pair : pairs) {
    pair.m_object[1] = nullptr;
    // The replacement slot was cleared first, so each continue in this loop leaves its pair
    // without a replacement and lets the others go on.
    if (!pair.m_object[0] || !in.input->Geometry()) continue;
    ON_Xform xform;
    XYZFrame frame;
    bool hasFrame = false;
    if (!ComputeRigidFlowTransform(in.input, *in.input->Geometry(), sourceLengths, targetLengths, in.reverse, xform,
                                   frame, hasFrame))
      continue;
    std::unique_ptr<ON_Geometry> moved(in.input->Geometry()->DuplicateGeometry());
    // The input may have been edited into another kind of geometry. If the result is a curve and
    // the moved input is now a mesh, for example, the pair is passed over.
    if (!moved || !moved->Transform(xform) || FlowKindOf(moved.get()) != FlowKindOf(pair.m_object[0]->Geometry()))
      continue;
    // The replacement keeps the result's attributes, so the input's frame,
    // moved by the new transform, goes there first: a stale frame would lag.
    if (doc && hasFrame && BasePointInterop::TransformFrame(xform, frame))
      BasePointInterop::WriteFrameAttributes(*doc, pair.m_object[0]->Id(), frame);
    // Fetched after the frame was written, so that FlowReplacementObject works from an object that
    // has the new attributes. Without a document the pair's own object has to do.
    const CRhinoObject* existing = doc ? doc->LookupObject(pair.m_object[0]->Id()) : pair.m_object[0];
    if (!existing || existing->IsDeleted()) continue;
    pair.m_object[0] = existing;
    pair.m_object[1] = FlowReplacementObject(*existing, *moved);
  }
  // True means that the inputs could be read, even if some pairs got no replacement.
  return true;
}

}  // namespace

// Both classes and their instances are local to this file, so other code reaches the commands
// through these two references.
CRhinoCommand& FL1Command() { return theFL1Command; }
CRhinoCommand& FL2Command() { return theFL2Command; }
