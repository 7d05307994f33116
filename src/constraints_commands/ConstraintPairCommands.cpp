// TMN_Follow, TMN_Look, TMN_Attach, TMN_Hinge, TMN_Slider, TMN_Screw and
// TMN_Distance: each binds one constraint of its kind between a driver and
// a follower picked in that order. Follow and Look speak fixed English; the
// others look their texts up.
#include <cmath>
#include <vector>

#include "constraints/ConstraintAdd.h"
#include "constraints/ConstraintQueries.h"
#include "common/Localization.h"
#include "constraints_commands/ConstraintPairCommand.h"

namespace {

// Shared by the commands whose result depends on the Z axis of the picked objects and whose
// wording is the same. The %ls receives the label of the picked object, not its name in the
// document.
const wchar_t* const kWorldAxesNote =
    L"[TMNConstraints] Created default XYZ base point for \"%ls\" (world axes). If the axis is incorrect, use the XYZ "
    L"tools to adjust the Z axis to the object axis, then bind again.\n";
// The common English default for each command here that checks base points. Each passes it under
// its own key, so translations can still differ.
const wchar_t* const kBasePointFailed = L"[TMNConstraints] Failed to create default XYZ base point for \"%ls\".\n";

// Binds a follower to a driver, with a choice of whether the rotation is followed too. The answer
// travels in the options from AskOption to Add, and again to AddedValue for the success line.
class CCommandTMNFollow : public CConstraintPairCommand {
 public:
  // The braces fill ConstraintPairTexts strictly in field order: prompts, labels, base-point note
  // and failure, success, add failure, then the base-point switch. The four empty entries are the
  // labels and base-point texts, which RunCommand reads only when the switch is true. Inserting a
  // field in the struct would shift the values in each constructor here.
  CCommandTMNFollow()
      : CConstraintPairCommand({{nullptr, L"Select driver object (B)"},
                                {nullptr, L"Select follower object (A)"},
                                {},
                                {},
                                {},
                                {},
                                {nullptr, L"[TMNConstraints] Follow added: A follows B (rotation=%d).\n"},
                                {nullptr, L"[TMNConstraints] AddFollow failed: %ls\n"},
                                false}) {}
  ~CCommandTMNFollow() override = default;
  // Rhino identifies a command by this id, so it must stay the same between builds and differ from
  // that of every other command.
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"1A58F88A-9C6C-46D5-9C09-2C916C8037DF"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Follow"; }

 protected:
  result AskOption(ConstraintPairOptions& options) override {
    CRhinoGetOption go;
    go.SetCommandPrompt(L"Follow rotation?");
    go.AcceptNothing(true);
    // Only the index of "On" is kept, because any other answer counts as off.
    const int on = go.AddCommandOption(RHCMDOPTNAME(L"On"));
    go.AddCommandOption(RHCMDOPTNAME(L"Off"));
    const CRhinoGet::result answer = go.GetOption();
    // Cancel ends the command here, before Add, so no constraint is made.
    if (answer == CRhinoGet::cancel) return cancel;
    // Enter, or anything but "On", keeps the follower's own orientation.
    options.followRotation = answer == CRhinoGet::option && go.Option() && go.Option()->m_option_index == on;
    return success;
  }
  bool Add(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, const ConstraintPairOptions& options,
           ON_wString& error) override {
    return KinematicConstraints::AddFollow(doc, driverId, followerId, options.followRotation, error);
  }
  // Fills the %d of the success text, which therefore ends in rotation=1 or rotation=0.
  int AddedValue(const ConstraintPairOptions& options) const override { return options.followRotation ? 1 : 0; }
};

// Aims one object at another. The base class treats the first pick as the driver, so the target
// takes the driver's place and the looker the follower's, and the looker is the object checked for
// keys of its own.
class CCommandTMNLook : public CConstraintPairCommand {
 public:
  // The last entry replaces the default keyed-follower note with one that speaks of the looker.
  // Since the fields are positional, the false before it has to be written out to reach it. It is
  // also the one text of this command that is looked up by key.
  CCommandTMNLook()
      : CConstraintPairCommand({{nullptr, L"Select target object (B)"},
                                {nullptr, L"Select looker object (A)"},
                                {},
                                {},
                                {},
                                {},
                                {nullptr, L"[TMNConstraints] Look added: A axis aims at B.\n"},
                                {nullptr, L"[TMNConstraints] AddLook failed: %ls\n"},
                                false,
                                {"cmd.constraint.note.looker_keyed",
                                 L"[TMNConstraints] Note: the looker has keys of its own; its keys hold it and the "
                                 L"constraint will not move it.\n"}}) {}
  ~CCommandTMNLook() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A6EED1BE-5D4C-4D1C-9E14-1E2FA9D0F5B6"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Look"; }

 protected:
  // The looker's X axis aims at the target, its Z axis up.
  bool Add(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& lookerId, const ConstraintPairOptions&,
           ON_wString& error) override {
    return KinematicConstraints::AddLook(doc, targetId, lookerId, error, 0);
  }
};

// Binds a child to a parent with no option to ask: the inherited AskOption returns success at once
// and Add ignores the options.
class CCommandTMNAttach : public CConstraintPairCommand {
 public:
  // Only keys and English defaults are stored here. The lookup waits until a text is shown, so the
  // constructor needs no language to be loaded. The empty fifth entry makes a computed default
  // base point silent, while a failure to compute one is still reported. The base-point switch is
  // left out and so keeps its default, true.
  CCommandTMNAttach()
      : CConstraintPairCommand(
            {{"cmd.attach.prompt.driver", L"Select driver object (parent/controller)"},
             {"cmd.attach.prompt.follower", L"Select follower object (child/followed)"},
             {"cmd.attach.label.driver", L"Driver"},
             {"cmd.attach.label.follower", L"Follower"},
             {},
             {"cmd.attach.err.create_default_xyz_failed_fmt", kBasePointFailed},
             {"cmd.attach.added", L"[TMNConstraints] Attach constraint added.\n"},
             {"cmd.attach.err.add_failed_fmt", L"[TMNConstraints] Failed to add Attach constraint: %ls\n"}}) {}
  ~CCommandTMNAttach() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"F0C5D89D-02D8-4B05-A2C4-2B1A40B6BBAF"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Attach"; }

 protected:
  bool Add(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, const ConstraintPairOptions&,
           ON_wString& error) override {
    return KinematicConstraints::AddAttach(doc, driverId, followerId, error);
  }
};

// Binds a follower that turns about an axis. Both prompts refer to the Z axis of an object's XYZ
// frame, so a default frame on world axes may give the wrong axis, and the note given here tells
// the user so before the constraint is added.
class CCommandTMNHinge : public CConstraintPairCommand {
 public:
  CCommandTMNHinge()
      : CConstraintPairCommand(
            {{"cmd.hinge.prompt.select_driver", L"Select driver object (XYZ Z axis = hinge axis)"},
             {"cmd.hinge.prompt.select_follower",
              L"Select constrained object (can only rotate around its own XYZ Z axis)"},
             {"cmd.hinge.label.driver", L"driver"},
             {"cmd.hinge.label.follower", L"follower"},
             {"cmd.hinge.msg.created_default_xyz_fmt", kWorldAxesNote},
             {"cmd.hinge.err.create_default_xyz_failed_fmt", kBasePointFailed},
             {"cmd.hinge.msg.added", L"[TMNConstraints] Added Hinge constraint.\n"},
             {"cmd.hinge.err.add_failed_fmt", L"[TMNConstraints] Failed to add Hinge constraint: %ls\n"}}) {}
  ~CCommandTMNHinge() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"B8B4472B-8E83-4A0F-8A91-0E3B55C8E0D1"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Hinge"; }

 protected:
  bool Add(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, const ConstraintPairOptions&,
           ON_wString& error) override {
    return KinematicConstraints::AddHinge(doc, driverId, followerId, error);
  }
};

// Binds a follower that moves along a slide axis. It runs like the hinge command, with the same
// world-axes note and base-point check, and differs in its texts and the engine call.
class CCommandTMNSlider : public CConstraintPairCommand {
 public:
  CCommandTMNSlider()
      : CConstraintPairCommand(
            {{"cmd.slider.prompt.select_driver", L"Select driver object (move it to drive the slider)"},
             {"cmd.slider.prompt.select_follower",
              L"Select constrained object (can only move linearly along the slide axis)"},
             {"cmd.slider.label.driver", L"driver"},
             {"cmd.slider.label.follower", L"follower"},
             {"cmd.slider.msg.created_default_xyz_fmt", kWorldAxesNote},
             {"cmd.slider.err.create_default_xyz_failed_fmt", kBasePointFailed},
             {"cmd.slider.msg.added", L"[TMNConstraints] Added Slider constraint.\n"},
             {"cmd.slider.err.add_failed_fmt", L"[TMNConstraints] Failed to add Slider constraint: %ls\n"}}) {}
  ~CCommandTMNSlider() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"0E1B19E3-6C5D-4A80-8F89-35C39D7E8D8F"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Slider"; }

 protected:
  bool Add(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, const ConstraintPairOptions&,
           ON_wString& error) override {
    return KinematicConstraints::AddSlider(doc, driverId, followerId, error);
  }
};

// Binds a rotating driver to a follower that travels along the screw axis. The pitch takes a
// detour: AskOption stores it in the options, Add creates the record without it, and AfterAdd
// writes it to that record before the first apply.
class CCommandTMNScrew : public CConstraintPairCommand {
 public:
  // The note has its own wording, with the label after the parenthesis, so it cannot share the
  // constant above. It must still hold exactly one %ls, the only argument it is printed with.
  CCommandTMNScrew()
      : CConstraintPairCommand(
            {{"cmd.screw.prompt.driver", L"Select driver object (rotation; XYZ Z axis = screw axis)"},
             {"cmd.screw.prompt.follower", L"Select follower object (translation along screw axis)"},
             {"cmd.screw.label.driver", L"Driver"},
             {"cmd.screw.label.follower", L"Follower"},
             {"cmd.screw.info.created_default_xyz_fmt",
              L"[TMNConstraints] Created a default XYZ base point (world axes) for \"%ls\". If the axis is incorrect, "
              L"use the XYZ tools to adjust the Z axis to the object axis, then bind again.\n"},
             {"cmd.screw.err.create_default_xyz_failed_fmt", kBasePointFailed},
             {"cmd.screw.added", L"[TMNConstraints] Screw constraint added.\n"},
             {"cmd.screw.err.add_failed_fmt", L"[TMNConstraints] Failed to add Screw constraint: %ls\n"}}) {}
  ~CCommandTMNScrew() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"7A4C4C8C-5C65-4F05-9D9B-2F4B1B43E5A1"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Screw"; }

 protected:
  result AskOption(ConstraintPairOptions& options) override {
    CRhinoGetNumber gn;
    gn.SetCommandPrompt(Tr("cmd.screw.prompt.pitch", L"Enter screw pitch (units per revolution)").Array());
    // Equal to the initial pitch in ConstraintPairOptions, so taking the default and typing an
    // unusable number both end at one unit per revolution.
    gn.SetDefaultNumber(1.0);
    gn.AcceptNothing(true);
    gn.GetNumber();
    if (gn.CommandResult() != success) return gn.CommandResult();
    // A pitch that cannot drive a screw leaves the default.
    const double pitch = gn.Number();
    // Zero, negative, infinite and NaN values are dropped without a message: 2.5 is stored, while
    // -2 leaves the pitch at 1.0 and the command carries on.
    if (std::isfinite(pitch) && pitch > 0.0) options.pitch = pitch;
    return success;
  }
  // AddScrew has no parameter for the pitch, so the options stay unused here and are applied in
  // AfterAdd.
  bool Add(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, const ConstraintPairOptions&,
           ON_wString& error) override {
    return KinematicConstraints::AddScrew(doc, driverId, followerId, error);
  }
  // The pitch goes onto the record just added: the last Screw of this pair.
  void AfterAdd(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId,
                const ConstraintPairOptions& options) override {
    std::vector<KinematicConstraintInfo> list;
    KinematicConstraints::ListConstraints(doc, list);
    // A pair may already have a Screw from an earlier run, so the search goes from the back,
    // relying on new records being listed last. With Screw, Hinge, Screw on one pair, the third
    // entry is taken and the first keeps its pitch.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      // The roles must match as well as the objects: a Screw that runs from this follower to this
      // driver is passed over.
      if (it->type != KinematicConstraintType::Screw || ON_UuidCompare(it->driverId, driverId) != 0 ||
          ON_UuidCompare(it->followerId, followerId) != 0)
        continue;
      KinematicConstraints::SetScrewParams(doc, it->id, false, options.pitch, 0.0);
      // Stop at the first match, or older Screws of the same pair would be given the new pitch
      // too.
      return;
    }
  }
};

// Binds a follower at a distance from a reference object. The user is not asked for a length: the
// engine receives only the document, the two ids and the error text.
class CCommandTMNDistance : public CConstraintPairCommand {
 public:
  // As with Attach, the empty fifth entry means a default base point is used without telling the
  // user.
  CCommandTMNDistance()
      : CConstraintPairCommand(
            {{"cmd.distance.prompt.driver", L"Select driver object (reference point)"},
             {"cmd.distance.prompt.follower", L"Select follower object (distance will be maintained)"},
             {"cmd.distance.label.driver", L"Driver"},
             {"cmd.distance.label.follower", L"Follower"},
             {},
             {"cmd.distance.err.create_default_xyz_failed_fmt", kBasePointFailed},
             {"cmd.distance.added", L"[TMNConstraints] Distance constraint added.\n"},
             {"cmd.distance.err.add_failed_fmt", L"[TMNConstraints] Failed to add Distance constraint: %ls\n"}}) {}
  ~CCommandTMNDistance() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"4B7A4A46-927A-44B6-B2E2-85E7C4B18C4A"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Distance"; }

 protected:
  bool Add(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, const ConstraintPairOptions&,
           ON_wString& error) override {
    return KinematicConstraints::AddDistance(doc, driverId, followerId, error);
  }
};

// Constructing a CRhinoCommand registers it with the plug-in, so each class needs exactly one
// instance with static lifetime. A new command class without a line here would not be available in
// Rhino.
CCommandTMNFollow theTMNFollowCommand;
CCommandTMNLook theTMNLookCommand;
CCommandTMNAttach theTMNAttachCommand;
CCommandTMNHinge theTMNHingeCommand;
CCommandTMNSlider theTMNSliderCommand;
CCommandTMNScrew theTMNScrewCommand;
CCommandTMNDistance theTMNDistanceCommand;

}  // namespace
