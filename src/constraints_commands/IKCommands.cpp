// TMN_PlanarIK and TMN_IKChain: bind a planar limb (root, mid, end) or a
// chain of three or more joints, picked from the root, to a target and an
// optional pole. The joints turn about their XYZ Z axes, which the prompts
// ask the user to set before binding.
#include <vector>

#include "animation/ConstraintService.h"
#include "common/Localization.h"
#include "constraints/ConstraintAddIK.h"
#include "constraints_commands/ConstraintPairCommand.h"
#include "common/PanelService.h"

namespace {

// The base point notes; the labels of TMN_PlanarIK stay English.
ConstraintPairTexts PlanarIKBasePointTexts() {
  ConstraintPairTexts texts;
  texts.defaultBasePointNote = {"cmd.planarik.info.created_default_xyz_fmt",
                                L"[TMNIK] Created a default XYZ base point (world axes) for \"%ls\". If the Z axis is "
                                L"incorrect, use the XYZ tools to adjust it to the joint axis, then bind again.\n"};
  texts.basePointFailed = {"cmd.planarik.err.create_default_xyz_failed_fmt",
                           L"[TMNIK] Failed to create default XYZ base point for \"%ls\".\n"};
  return texts;
}

ConstraintPairTexts IKChainBasePointTexts() {
  ConstraintPairTexts texts;
  texts.defaultBasePointNote = {"cmd.ikchain.info.created_default_xyz_fmt",
                                L"[TMNIK] Created default XYZ base point for \"%ls\" (world axes). If Z axis is wrong, "
                                L"please use the XYZ tool to align Z axis to the joint axis, then bind again.\n"};
  texts.basePointFailed = {"cmd.ikchain.err.create_default_xyz_failed_fmt",
                           L"[TMNIK] Failed to create default XYZ base point for \"%ls\".\n"};
  return texts;
}

// A required pick, unselected after it so that it does not carry into the next.
CRhinoCommand::result PickIKObject(const ConstraintCommandText& prompt, bool preselect, const CRhinoObject*& picked,
                                   bool optional = false) {
  // A result other than success, such as a cancel, goes back unchanged, so the calling command can
  // return it as its own.
  const CRhinoCommand::result result = PickConstraintObject(prompt.Text(), preselect, picked, optional);
  if (result != CRhinoCommand::success) return result;
  if (picked) picked->Select(false, true);
  // Success without an object means the user pressed Enter. That is a failure for a required pick,
  // while an optional one reports success and leaves picked null for the caller to test.
  return picked || optional ? CRhinoCommand::success : CRhinoCommand::failure;
}

// What every successful bind does after its line.
void AfterIKBind(CRhinoDoc& doc) {
  // The bind has put the timeline at time 0.
  Constraints().Apply(doc, 0.0);
  // The panel and the views are refreshed after Apply, so both show the pose that the new
  // constraint produces.
  Panels().RefreshConstraintsPanel();
  doc.Redraw();
}

// Collects everything before it touches the document: four required picks, an optional pole, then
// the ids. Only after the ids pass are the base points checked and the constraint added. The
// arrays share one slot order throughout: 0 root, 1 mid, 2 end, 3 target, 4 pole.
class CCommandTMNPlanarIK : public CRhinoCommand {
 public:
  CCommandTMNPlanarIK() : CRhinoCommand(false, false, nullptr, false) {}
  ~CCommandTMNPlanarIK() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A7F40F47-96B1-41B4-9A6F-8F3BEA2A65D3"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_PlanarIK"; }

  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    const ConstraintCommandText prompts[] = {
        {"cmd.planarik.prompt.root", L"Select Root joint object: XYZ Z axis = rotation axis"},
        {"cmd.planarik.prompt.mid", L"Select Mid joint object: XYZ Z axis = rotation axis"},
        {"cmd.planarik.prompt.end", L"Select End (effector) object: XYZ Z axis = rotation axis"},
        {"cmd.planarik.prompt.target", L"Select Target object: the End base point will track the target base point"},
    };
    const CRhinoObject* objects[5] = {};
    // Only the root may come from an existing selection; otherwise one preselected object could
    // answer a later prompt too. A cancelled pick ends the command with nothing bound.
    for (int i = 0; i < 4; ++i)
      if (const result picked = PickIKObject(prompts[i], i == 0, objects[i]); picked != success) return picked;
    if (const result picked =
            PickIKObject({"cmd.planarik.prompt.pole_optional", L"Optional: Select Pole object (press Enter to skip)"},
                         false, objects[4], true);
        picked != success)
      return picked;

    ON_UUID ids[5] = {};
    // Picks become the ids that constraints are stored under, with a proxy standing for its
    // source. A skipped pole becomes the nil id.
    for (int i = 0; i < 5; ++i) ids[i] = objects[i] ? ResolveConstraintObjectId(*doc, *objects[i]) : ON_nil_uuid;
    // Slot 4 is left out of the test because a nil pole is how "no pole" reaches AddPlanarIK.
    // Testing before the base point step means a failure here leaves no new default base points
    // behind.
    for (int i = 0; i < 4; ++i)
      if (ON_UuidIsNil(ids[i])) return failure;
    const ConstraintPairTexts texts = PlanarIKBasePointTexts();
    const wchar_t* const labels[5] = {L"Root", L"Mid", L"End", L"Target", L"Pole"};
    // This step does not stop the command. When a default base point with world axes is made, the
    // user is told to correct the Z axis and bind again, and the bind below still goes ahead.
    for (int i = 0; i < 5; ++i)
      if (objects[i]) CheckConstraintBasePoints(*doc, *objects[i], ids[i], texts, labels[i]);

    ON_wString error;
    // Argument order is root, mid, end, target, pole. On failure the reason comes back in error
    // and is put into the %ls of the printed line.
    if (!KinematicConstraints::AddPlanarIK(*doc, ids[0], ids[1], ids[2], ids[3], ids[4], error)) {
      PrintConstraintText({"cmd.planarik.err.add_failed_fmt", L"[TMNIK] Failed to add PlanarIK: %ls\n"}, error.Array());
      return failure;
    }
    RhinoApp().Print(L"%ls", Tr("cmd.planarik.added", L"[TMNIK] PlanarIK added (V1).\n").Array());
    AfterIKBind(*doc);
    return success;
  }
};

// Works like the planar command, but the number of joints is open and a mode is asked first.
// Joints are gathered until Enter, and their picking order is the order of the chain that
// AddIKChain receives.
class CCommandTMNIKChain : public CRhinoCommand {
 public:
  CCommandTMNIKChain() : CRhinoCommand(false, false, nullptr, false) {}
  ~CCommandTMNIKChain() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"2DABF6C0-1C2B-4D8A-9D10-6B1E35A0B3B1"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_IKChain"; }

  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    // The value handed to AddIKChain: 0 for PlanarZ, 1 for Spherical3D.
    int mode = 0;
    {
      CRhinoGetOption go;
      go.SetCommandPrompt(Tr("cmd.ikchain.prompt.mode", L"Select IK mode").Array());
      go.AddCommandOption(RHCMDOPTNAME(L"PlanarZ"));
      const int spherical = go.AddCommandOption(RHCMDOPTNAME(L"Spherical3D"));
      go.GetOption();
      if (go.CommandResult() != success) return go.CommandResult();
      // Without an option the index is -1, which matches no added option, so the mode falls back
      // to 0.
      const int chosen = go.Option() ? go.Option()->m_option_index : -1;
      mode = chosen == spherical ? 1 : 0;
    }

    // Joints until Enter; only the first may come from the selection.
    std::vector<const CRhinoObject*> joints;
    for (;;) {
      // Decides both the wording of the prompt and whether a preselected object is accepted.
      const bool first = joints.empty();
      const CRhinoObject* joint = nullptr;
      const ConstraintCommandText prompt =
          first ? ConstraintCommandText{"cmd.ikchain.prompt.joints_first",
                                        L"Select joint objects in order (at least 3): Root, then Mid... Press Enter "
                                        L"to finish"}
                : ConstraintCommandText{"cmd.ikchain.prompt.joints_next",
                                        L"Select next joint object, or press Enter to finish"};
      // Each joint is picked as optional, so that Enter comes back as success with a null joint
      // and ends the loop. A cancel returns at once and drops the joints picked so far.
      if (const result picked = PickIKObject(prompt, first, joint, true); picked != success) return picked;
      if (!joint) break;
      joints.push_back(joint);
    }
    // Checked before the target is asked for: Enter after two joints fails here and the user is
    // not led through the remaining prompts.
    if (joints.size() < 3) {
      RhinoApp().Print(
          L"%ls", Tr("cmd.ikchain.err.need_at_least_3_joints", L"[TMNIK] IK chain requires at least 3 joint objects.\n")
                      .Array());
      return failure;
    }
    const CRhinoObject* target = nullptr;
    const CRhinoObject* pole = nullptr;
    // A required pick, so success guarantees a non-null target for the dereferences below.
    if (const result picked = PickIKObject(
            {"cmd.ikchain.prompt.target", L"Select Target object: the end effector will track the target origin"},
            false, target);
        picked != success)
      return picked;
    if (const result picked = PickIKObject({"cmd.ikchain.prompt.pole_optional",
                                            L"Optional: select Pole object (elbow direction), or press Enter to skip"},
                                           false, pole, true);
        picked != success)
      return picked;

    const ConstraintPairTexts texts = IKChainBasePointTexts();
    std::vector<ON_UUID> jointIds;
    jointIds.reserve(joints.size());
    for (size_t i = 0; i < joints.size(); ++i) {
      jointIds.push_back(ResolveConstraintObjectId(*doc, *joints[i]));
      // back() is the id pushed on the line before, so id and object belong together. Labels count
      // from zero: three joints are reported as Joint0, Joint1 and Joint2.
      CheckConstraintBasePoints(*doc, *joints[i], jointIds.back(), texts, ON_wString::FormatToString(L"Joint%zu", i));
    }
    const ON_UUID targetId = ResolveConstraintObjectId(*doc, *target);
    CheckConstraintBasePoints(*doc, *target, targetId, texts, Tr("cmd.ikchain.label.target", L"Target"));
    // The nil id stands for no pole, as in the planar command, and the base point check is skipped
    // along with it.
    const ON_UUID poleId = pole ? ResolveConstraintObjectId(*doc, *pole) : ON_nil_uuid;
    if (pole) CheckConstraintBasePoints(*doc, *pole, poleId, texts, Tr("cmd.ikchain.label.pole", L"Pole"));

    ON_wString error;
    if (!KinematicConstraints::AddIKChain(*doc, mode, jointIds, targetId, poleId, error)) {
      PrintConstraintText({"cmd.ikchain.err.add_failed_fmt", L"[TMNIK] Failed to add IKChain: %ls\n"}, error.Array());
      return failure;
    }
    RhinoApp().Print(L"%ls", Tr("cmd.ikchain.added", L"[TMNIK] IKChain added.\n").Array());
    AfterIKBind(*doc);
    return success;
  }
};

// Static instances, since Rhino learns of a command when its object is constructed as the plug-in
// loads.
CCommandTMNPlanarIK theTMNPlanarIKCommand;
CCommandTMNIKChain theTMNIKChainCommand;

}  // namespace
