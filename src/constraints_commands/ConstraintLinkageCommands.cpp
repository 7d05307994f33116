// TMN_Link2Pin and TMN_Piston: each binds a mechanism of three picked
// objects (a rod and its two pins; a crank, its rod and its piston) through
// the engine, with the recipe of the pair commands stretched to three picks.
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "common/Localization.h"
#include "constraints/ConstraintAddLinkage.h"
#include "constraints_commands/ConstraintPairCommand.h"
#include "common/PanelService.h"

namespace {

struct ThreePickTexts {
  ConstraintCommandText prompts[3];
  ConstraintCommandText labels[3];
  // The base-point note (english null: silent) and failure.
  ConstraintPairTexts basePoints;
  // Printed when two picks are one object; english null: silently.
  ConstraintCommandText distinct;
  ConstraintCommandText added;      // printed through "%ls"
  ConstraintCommandText addFailed;  // one %ls: the engine's error
};

using AddThree = bool (*)(CRhinoDoc&, const ON_UUID&, const ON_UUID&, const ON_UUID&, ON_wString&);

// Picks the three objects in order (the first may come from the selection;
// the first two are unselected before the next pick), resolves proxies,
// notes base points, adds, and on success applies at the given time,
// refreshes the Constraints panel and redraws.
CRhinoCommand::result RunThreePickCommand(const CRhinoCommandContext& context, const ThreePickTexts& texts,
                                          AddThree add, bool applyAtCurrentTime) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return CRhinoCommand::failure;
  const CRhinoObject* picked[3] = {};
  for (int i = 0; i < 3; ++i) {
    const CRhinoCommand::result result = PickConstraintObject(texts.prompts[i].Text(), i == 0, picked[i]);
    if (result != CRhinoCommand::success) return result;
    if (i < 2) picked[i]->Select(false, true);
  }
  ON_UUID ids[3];
  for (int i = 0; i < 3; ++i) {
    ids[i] = ResolveConstraintObjectId(*doc, *picked[i]);
    if (ON_UuidIsNil(ids[i])) return CRhinoCommand::failure;
  }
  if (ON_UuidCompare(ids[0], ids[1]) == 0 || ON_UuidCompare(ids[0], ids[2]) == 0 ||
      ON_UuidCompare(ids[1], ids[2]) == 0) {
    if (texts.distinct.english) RhinoApp().Print(L"%ls", texts.distinct.Text().Array());
    return CRhinoCommand::failure;
  }
  for (int i = 0; i < 3; ++i)
    CheckConstraintBasePoints(*doc, *picked[i], ids[i], texts.basePoints, texts.labels[i].Text());

  ON_wString error;
  if (!add(*doc, ids[0], ids[1], ids[2], error)) {
    PrintConstraintText(texts.addFailed, error.Array());
    return CRhinoCommand::failure;
  }
  RhinoApp().Print(L"%ls", texts.added.Text().Array());
  double t = 0.0;
  if (applyAtCurrentTime) {
    const AnimationManager* manager = GetTrackAnimationManager();
    t = manager ? manager->GetCurrentTime() : 0.0;
    if (!std::isfinite(t)) t = 0.0;
  }
  Constraints().Apply(*doc, t);
  Panels().RefreshConstraintsPanel();
  doc->Redraw();
  return CRhinoCommand::success;
}

const wchar_t* const kLinkageBasePointFailed =
    L"[TMNConstraints] Failed to create default XYZ base point for \"%ls\".\n";

ThreePickTexts Link2PinTexts() {
  ThreePickTexts texts;
  texts.prompts[0] = {"cmd.link2pin.prompt.rod", L"Select rod object (Rod)"};
  texts.prompts[1] = {"cmd.link2pin.prompt.sharedpin", L"Select shared pin (SharedPin)"};
  texts.prompts[2] = {"cmd.link2pin.prompt.endpin", L"Select end pin (EndPin)"};
  texts.labels[0] = {"cmd.link2pin.label.rod", L"Rod"};
  texts.labels[1] = {"cmd.link2pin.label.shared_pin", L"Shared Pin"};
  texts.labels[2] = {"cmd.link2pin.label.end_pin", L"End Pin"};
  texts.basePoints.basePointFailed = {"cmd.link2pin.err.create_default_xyz_failed_fmt", kLinkageBasePointFailed};
  texts.distinct = {"cmd.link2pin.err.objects_must_be_distinct",
                    L"[TMNConstraints] Rod and both pins must be different objects.\n"};
  texts.added = {"cmd.link2pin.added", L"[TMNConstraints] Link2Pin constraint added.\n"};
  texts.addFailed = {"cmd.link2pin.err.add_failed_fmt", L"[TMNConstraints] Failed to add Link2Pin constraint: %ls\n"};
  return texts;
}

ThreePickTexts PistonTexts() {
  ThreePickTexts texts;
  texts.prompts[0] = {"cmd.piston.prompt.select_crank", L"Select crank object (XYZ Z axis = rotation axis)"};
  texts.prompts[1] = {"cmd.piston.prompt.select_rod",
                      L"Select rod object (XYZ Z axis = crank pin axis; base point should be at the crank pin center)"};
  texts.prompts[2] = {
      "cmd.piston.prompt.select_piston",
      L"Select piston object (XYZ Z axis = piston pin axis; base point should be at the piston pin center)"};
  texts.labels[0] = {"cmd.piston.label.crank", L"crank"};
  texts.labels[1] = {"cmd.piston.label.rod", L"rod"};
  texts.labels[2] = {"cmd.piston.label.piston", L"piston"};
  texts.basePoints.defaultBasePointNote = {
      "cmd.piston.msg.created_default_xyz_fmt",
      L"[TMNConstraints] Created default XYZ base point for \"%ls\" (world axes). If the axis is incorrect, use the "
      L"XYZ tools to adjust the Z axis to the object axis, then bind again.\n"};
  texts.basePoints.basePointFailed = {"cmd.piston.err.create_default_xyz_failed_fmt", kLinkageBasePointFailed};
  texts.added = {"cmd.piston.msg.added", L"[TMNConstraints] Added piston mechanism (crank/rod/piston).\n"};
  texts.addFailed = {"cmd.piston.err.add_failed_fmt", L"[TMNConstraints] Failed to add piston mechanism: %ls\n"};
  return texts;
}

class CCommandTMNLink2Pin : public CRhinoCommand {
 public:
  ~CCommandTMNLink2Pin() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"43DFF74F-5E8D-4B43-A98C-4D55A09F13A8"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Link2Pin"; }
  // Applied at the current time, which the bind has put at 0.
  result RunCommand(const CRhinoCommandContext& context) override {
    static const ThreePickTexts texts = Link2PinTexts();
    return RunThreePickCommand(context, texts, KinematicConstraints::AddLink2Pin, true);
  }
};

class CCommandTMNPiston : public CRhinoCommand {
 public:
  ~CCommandTMNPiston() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"D3F7D0AE-7B90-4B69-9AB0-6F3A4A5A4E12"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Piston"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    static const ThreePickTexts texts = PistonTexts();
    return RunThreePickCommand(context, texts, KinematicConstraints::AddPistonMechanism, false);
  }
};

CCommandTMNLink2Pin theTMNLink2PinCommand;
CCommandTMNPiston theTMNPistonCommand;

}  // namespace
