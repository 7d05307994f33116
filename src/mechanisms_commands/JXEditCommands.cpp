// JXCX1 pins two bodies at a marker, JXHK1 keeps a body on a rail marker,
// JXGD1 fixes objects where they are. The slider and fixed commands apply
// the mechanisms at once; a new pin moves its bodies at the next pass.
#include "common/Localization.h"
#include "mechanisms/JXConstraints.h"
#include "mechanisms_commands/JXCommandSteps.h"

using namespace vorlane::mechanisms;

namespace {

// Message keys with their English fallbacks, in pairs: pose not ensured, base point missing, frame
// missing, Z axis invalid. The order is positional, so a swapped pair would still compile and
// report the wrong problem.
const JXCheckTexts kPinTexts = {"cmd.jxcx1.xyz_pose_not_ensured_fmt",
                                L"[JXCX1] Unable to ensure XYZ pose for %ls.\n",
                                "cmd.jxcx1.err.marker_missing_basepoint",
                                L"[JXCX1] Marker object is missing a valid XYZ base point.\n",
                                "cmd.jxcx1.err.marker_missing_frame",
                                L"[JXCX1] Marker object is missing a valid XYZ pose frame (must include Z axis).\n",
                                "cmd.jxcx1.err.marker_z_invalid",
                                L"[JXCX1] Marker object's Z axis is invalid.\n"};

// Same layout as the pin texts, worded for a rail, so the shared checks can report under this
// command's own name.
const JXCheckTexts kSliderTexts = {
    "cmd.jxhk1.xyz_pose_not_ensured_fmt",
    L"[JXHK1] Unable to ensure XYZ pose for %ls.\n",
    "cmd.jxhk1.err.rail_missing_basepoint",
    L"[JXHK1] Rail marker object is missing a valid XYZ base point.\n",
    "cmd.jxhk1.err.rail_missing_frame",
    L"[JXHK1] Rail marker object is missing a valid XYZ pose frame (must include Z axis).\n",
    "cmd.jxhk1.err.rail_z_invalid",
    L"[JXHK1] Rail marker object's Z axis is invalid.\n"};

// The marker entries are null because JXGD1 has no marker and hands this table to EnsureXYZPose
// alone. A marker check added to that command would need these texts filled in first.
const JXCheckTexts kFixedTexts = {"cmd.jxgd1.xyz_pose_not_ensured_fmt",
                                  L"[JXGD1] Unable to ensure XYZ pose for %ls.\n",
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr};

// Runs picks, checks and creation strictly in that order, so a cancelled prompt or a refused
// selection ends the command before AddPin is reached.
class CCommandJXCX1 : public CRhinoCommand {
 public:
  ~CCommandJXCX1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"2AF0DD23-E41A-4F6B-A1A6-6E6C53D5F16A"); }
  const wchar_t* EnglishCommandName() override { return L"JXCX1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    ON_UUID a, b, marker;
    // A result other than success is returned unchanged, so cancelling any of the three prompts
    // ends the command as cancelled and not as failed.
    if (const result r =
            PickStoredId(*doc, Tr("cmd.jxcx1.prompt.pick_a", L"JXCX1: Select object A (groups supported)"), a);
        r != success)
      return r;
    if (const result r =
            PickStoredId(*doc, Tr("cmd.jxcx1.prompt.pick_b", L"JXCX1: Select object B (groups supported)"), b);
        r != success)
      return r;
    if (const result r =
            PickStoredId(*doc,
                         Tr("cmd.jxcx1.prompt.pick_marker",
                            L"JXCX1: Select marker object (must have XYZ base point + Z axis, groups supported)"),
                         marker);
        r != success)
      return r;
    // All three pairs are compared, since each coincidence is a different mistake: A with B would
    // pin a body to itself, and a marker that is also a body would make that body its own
    // reference.
    if (ON_UuidCompare(a, b) == 0 || ON_UuidCompare(a, marker) == 0 || ON_UuidCompare(b, marker) == 0) {
      PrintText("cmd.jxcx1.err.must_be_distinct",
                L"[JXCX1] Object A, object B, and marker object must be three different objects.\n");
      return failure;
    }
    // Checked before the pose step, so an object still held by the older constraints is refused
    // before anything is done to its pose.
    if (IsOccupiedWithGroup(*doc, a) || IsOccupiedWithGroup(*doc, b) || IsOccupiedWithGroup(*doc, marker)) {
      PrintText("cmd.jxcx1.err.occupied",
                L"[JXCX1] Selected objects are occupied by legacy TMN/YS constraints. Please delete the old "
                L"constraints first.\n");
      return failure;
    }
    // The bodies need a pose, while the marker needs a full frame with a usable Z axis, hence the
    // different check. Evaluation stops at the first failure, so a bad body A is reported without
    // looking at B or the marker. No message is added here, as the texts are passed to the checks.
    if (!EnsureXYZPose(*doc, a, L"body A", kPinTexts) || !EnsureXYZPose(*doc, b, L"body B", kPinTexts) ||
        !CheckMarkerFrame(*doc, marker, kPinTexts))
      return failure;
    ON_wString error;
    // The error string has two uses: on failure it holds the reason, and on success it can hold a
    // status word that is read below.
    if (!JXConstraints::AddPin(*doc, a, b, marker, error)) {
      RhinoApp().Print(L"%ls", TrFormat("cmd.jxcx1.err.create_failed_fmt",
                                        L"[JXCX1] Failed to create pin constraint: %ls\n", error.Array())
                                   .Array());
      return failure;
    }
    doc->Redraw();
    // The pair already had a pin and that record was changed instead of a second one being added.
    // The comparison ignores case, and any other text on success is reported as a new pin.
    const bool updated = error.CompareNoCase(L"updated-pair") == 0;
    RhinoApp().Print(L"%ls", TrFormat(updated ? "cmd.jxcx1.updated_fmt" : "cmd.jxcx1.created_fmt",
                                      updated ? L"[JXCX1] Updated JX pin constraint: %ls <-> %ls (marker=%ls)\n"
                                              : L"[JXCX1] Created JX pin constraint: %ls <-> %ls (marker=%ls)\n",
                                      FormatObjectLabel(*doc, a).Array(), FormatObjectLabel(*doc, b).Array(),
                                      FormatObjectLabel(*doc, marker).Array())
                                 .Array());
    return success;
  }
};

// Follows the same order as the pin command with two picks instead of three. The body is the
// object that slides, and the rail supplies the base point and Z axis.
class CCommandJXHK1 : public CRhinoCommand {
 public:
  ~CCommandJXHK1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"6D35D1CB-3A7E-46A7-86D0-2E2EBCF2DFA0"); }
  const wchar_t* EnglishCommandName() override { return L"JXHK1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    ON_UUID body, rail;
    if (const result r = PickStoredId(
            *doc, Tr("cmd.jxhk1.prompt.pick_slider", L"JXHK1: Select slider object (groups supported)"), body);
        r != success)
      return r;
    if (const result r =
            PickStoredId(*doc,
                         Tr("cmd.jxhk1.prompt.pick_rail",
                            L"JXHK1: Select rail marker object (must have XYZ base point + Z axis, groups supported)"),
                         rail);
        r != success)
      return r;
    // Comes before the equality test, because two nil ids would compare as equal and bring up the
    // message about different objects.
    if (ON_UuidIsNil(body) || ON_UuidIsNil(rail)) return failure;
    if (ON_UuidCompare(body, rail) == 0) {
      PrintText("cmd.jxhk1.err.must_be_distinct",
                L"[JXHK1] Slider object and rail marker object must be different objects.\n");
      return failure;
    }
    if (IsOccupiedWithGroup(*doc, body) || IsOccupiedWithGroup(*doc, rail)) {
      PrintText("cmd.jxhk1.err.occupied",
                L"[JXHK1] Selected objects are occupied by legacy TMN/YS constraints. Please delete the old "
                L"constraints first.\n");
      return failure;
    }
    // The sliding body needs a pose, the rail a complete marker frame. The body is handled first,
    // and a failure there leaves the rail unchecked.
    if (!EnsureXYZPose(*doc, body, L"slider body", kSliderTexts) || !CheckMarkerFrame(*doc, rail, kSliderTexts))
      return failure;
    ON_wString error;
    // The true argument turns on the twist lock that the closing message reports as lockTwist=on,
    // so the two have to be changed together.
    if (!JXConstraints::AddSlider(*doc, body, rail, true, error)) {
      RhinoApp().Print(L"%ls", TrFormat("cmd.jxhk1.err.create_failed_fmt",
                                        L"[JXHK1] Failed to create slider constraint: %ls\n", error.Array())
                                   .Array());
      return failure;
    }
    // Runs at the current animation time, so the constraint is solved for the moment on display,
    // and before the redraw, so the view shows the result.
    JXConstraints::Apply(*doc, CurrentAnimationTime());
    doc->Redraw();
    PrintText("cmd.jxhk1.created", L"[JXHK1] Created JX slider constraint (lockTwist=on).\n");
    return success;
  }
};

// Handles one picked object per run and reports through a summary line, so after a completed pick
// the user gets the counts whatever the outcome.
class CCommandJXGD1 : public CRhinoCommand {
 public:
  ~CCommandJXGD1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"0A9DFE28-E441-4C4D-9F40-C8147444BC01"); }
  const wchar_t* EnglishCommandName() override { return L"JXGD1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    ON_UUID stored;
    if (const result r = PickStoredId(
            *doc, Tr("cmd.jxgd1.prompt.pick_object", L"JXGD1: Select the object to pin (groups supported)"), stored);
        r != success)
      return r;
    // One object takes exactly one branch below, so one of these counters ends at 1 and the others
    // at 0. An occupied object, for example, prints added=0 skipped=1 failed=0.
    int added = 0, skipped = 0, failed = 0;
    // The occupied test comes first, so such an object counts as skipped rather than failed and
    // its pose is never touched.
    if (IsOccupiedWithGroup(*doc, stored)) {
      ++skipped;
      PrintText("cmd.jxgd1.skip_occupied",
                L"[JXGD1] Skipped: object is already occupied by legacy TMN/YS constraints.\n");
    } else if (!EnsureXYZPose(*doc, stored, L"fixed object", kFixedTexts)) {
      ++failed;
    } else {
      ON_wString error;
      if (JXConstraints::AddFixed(*doc, stored, error)) {
        ++added;
      } else {
        ++failed;
        RhinoApp().Print(L"%ls", TrFormat("cmd.jxgd1.create_failed_fmt",
                                          L"[JXGD1] Failed to create fixed constraint: %ls\n", error.Array())
                                     .Array());
      }
    }
    // With nothing added there is no new constraint to solve, so neither the pass nor the redraw
    // is needed.
    if (added > 0) {
      JXConstraints::Apply(*doc, CurrentAnimationTime());
      doc->Redraw();
    }
    RhinoApp().Print(
        L"%ls",
        TrFormat("cmd.jxgd1.summary_fmt", L"[JXGD1] added=%d skipped=%d failed=%d\n", added, skipped, failed).Array());
    // A skipped or failed object ends the command as cancelled, so a script that looks at the
    // result can tell that no constraint was made.
    return added > 0 ? success : cancel;
  }
};

// One static instance per command; constructing it is what registers the command with Rhino.
CCommandJXCX1 theJXCX1Command;
CCommandJXHK1 theJXHK1Command;
CCommandJXGD1 theJXGD1Command;

}  // namespace
