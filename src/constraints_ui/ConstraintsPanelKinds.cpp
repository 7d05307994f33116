#include "constraints_ui/ConstraintsPanelKinds.h"

#include <iterator>

#include "constraints/ConstraintAdd.h"
#include "constraints/ConstraintQueries.h"

namespace cpanel {
namespace {

using namespace KinematicConstraints;
using T = KinematicConstraintType;

constexpr double kPi = 3.141592653589793;

const PanelField kHingeAngle{
    {},
    [](const KeptValues& v) { return FormatFieldNumber(v.hingeAngle * 180.0 / kPi); },
    [](const wchar_t* text, KeptValues& v) { v.hingeAngle = ParseDoubleOr(text, 0.0) * kPi / 180.0; },
};
const PanelField kSliderOffset{
    {},
    [](const KeptValues& v) { return FormatFieldNumber(v.sliderOffset); },
    [](const wchar_t* text, KeptValues& v) { v.sliderOffset = ParseDoubleOr(text, 0.0); },
};
const PanelField kScrewPitch{
    {L"ui.constraints.param.pitch_units_per_rev", L"Pitch (units/rev)"},
    [](const KeptValues& v) { return FormatFieldNumber(v.screwPitch); },
    [](const wchar_t* text, KeptValues& v) { v.screwPitch = ScrewPitchFromField(text); },
};
const PanelField kScrewOffset{
    {},
    [](const KeptValues& v) { return FormatFieldNumber(v.screwOffset); },
    [](const wchar_t* text, KeptValues& v) { v.screwOffset = ParseDoubleOr(text, 0.0); },
};

// The getters' driver output, which the panel does not show.
void ReadFollow(CRhinoDoc& doc, const ON_UUID& id, KeptValues& v, ON_UUID& follower) {
  ON_UUID driver;
  GetFollowParams(doc, id, v.enabled, v.followRotation, driver, follower);
}
void ReadHinge(CRhinoDoc& doc, const ON_UUID& id, KeptValues& v, ON_UUID& follower) {
  ON_UUID driver;
  GetHingeParams(doc, id, v.enabled, v.invert, v.hingeAngle, driver, follower);
}
void ReadSlider(CRhinoDoc& doc, const ON_UUID& id, KeptValues& v, ON_UUID& follower) {
  ON_UUID driver;
  GetSliderParams(doc, id, v.enabled, v.invert, v.sliderOffset, driver, follower);
}
void ReadScrew(CRhinoDoc& doc, const ON_UUID& id, KeptValues& v, ON_UUID& follower) {
  ON_UUID driver;
  GetScrewParams(doc, id, v.enabled, v.invert, v.screwPitch, v.screwOffset, driver, follower);
}
template <void (*Read)(CRhinoDoc&, const ON_UUID&, KeptValues&, ON_UUID&)>
void Keep(CRhinoDoc& doc, const ON_UUID& id, KeptValues& kept) {
  ON_UUID follower;
  Read(doc, id, kept, follower);
}

const PanelKind kKinds[] = {
    {
        .entry = {L"ui.constraints.type.follow", L"Follow", T::Follow},
        .add = [](CRhinoDoc& doc, const ON_UUID& owner, const ON_UUID& target, const KeptValues& kept,
                  ON_wString& error) { return AddFollow(doc, owner, target, kept.followRotation, error); },
        .keep = Keep<ReadFollow>,
        .show = ReadFollow,
    },
    {
        .entry = {L"ui.constraints.type.attach", L"Attach", T::Attach},
        .add = [](CRhinoDoc& doc, const ON_UUID& owner, const ON_UUID& target, const KeptValues&,
                  ON_wString& error) { return AddAttach(doc, owner, target, error); },
        .keep =
            [](CRhinoDoc& doc, const ON_UUID& id, KeptValues& kept) {
              ON_UUID driver, follower;
              GetAttachParams(doc, id, kept.enabled, driver, follower);
            },
    },
    {
        .entry = {L"ui.constraints.type.look", L"Look", T::Look},
        .add = [](CRhinoDoc& doc, const ON_UUID& owner, const ON_UUID& target, const KeptValues&,
                  ON_wString& error) { return AddLook(doc, owner, target, error, 2); },
    },
    {
        .entry = {L"ui.constraints.type.hinge", L"Hinge", T::Hinge},
        .add = [](CRhinoDoc& doc, const ON_UUID& owner, const ON_UUID& target, const KeptValues&,
                  ON_wString& error) { return AddHinge(doc, owner, target, error); },
        .keep = Keep<ReadHinge>,
        .show = ReadHinge,
        .write = [](CRhinoDoc& doc, const ON_UUID& id,
                    const KeptValues& v) { SetHingeParams(doc, id, v.invert, v.hingeAngle); },
        .invert = true,
        .first = kHingeAngle,
    },
    {
        .entry = {L"ui.constraints.type.slider", L"Slider", T::Slider},
        .add = [](CRhinoDoc& doc, const ON_UUID& owner, const ON_UUID& target, const KeptValues&,
                  ON_wString& error) { return AddSlider(doc, owner, target, error); },
        .keep = Keep<ReadSlider>,
        .show = ReadSlider,
        .write = [](CRhinoDoc& doc, const ON_UUID& id,
                    const KeptValues& v) { SetSliderParams(doc, id, v.invert, v.sliderOffset); },
        .invert = true,
        .second = kSliderOffset,
    },
    {
        .entry = {L"ui.constraints.type.screw", L"Screw", T::Screw},
        .add = [](CRhinoDoc& doc, const ON_UUID& owner, const ON_UUID& target, const KeptValues&,
                  ON_wString& error) { return AddScrew(doc, owner, target, error); },
        .keep = Keep<ReadScrew>,
        .show = ReadScrew,
        .write = [](CRhinoDoc& doc, const ON_UUID& id,
                    const KeptValues& v) { SetScrewParams(doc, id, v.invert, v.screwPitch, v.screwOffset); },
        .invert = true,
        .first = kScrewPitch,
        .second = kScrewOffset,
    },
    {
        .entry = {L"ui.constraints.type.distance", L"Distance", T::Distance},
        .add = [](CRhinoDoc& doc, const ON_UUID& owner, const ON_UUID& target, const KeptValues&,
                  ON_wString& error) { return AddDistance(doc, owner, target, error); },
        // The new record measures its own distance.
        .keep =
            [](CRhinoDoc& doc, const ON_UUID& id, KeptValues& kept) {
              ON_UUID driver, follower;
              double distance = 0;
              GetDistanceParams(doc, id, kept.enabled, distance, driver, follower);
            },
    },
    {
        .entry = {L"ui.constraints.type.piston", L"Piston", T::Piston},
        .wizardLine = {L"ui.constraints.info.piston_use_wizard",
                       L"[TMNConstraints] For Piston, use the TMN_Piston wizard command.\n"},
        .wizardDetails = {L"ui.constraints.piston_details", L"For Piston, use the TMN_Piston wizard command."},
    },
};

}  // namespace

int TypeCount() { return 1 + static_cast<int>(std::size(kKinds)); }

const PanelKind* PanelKindAt(int index) { return index >= 1 && index < TypeCount() ? &kKinds[index - 1] : nullptr; }

const PanelKind& PanelKindOfIndex(int index) {
  return index >= 2 && index < TypeCount() ? kKinds[index - 1] : kKinds[0];
}

}  // namespace cpanel
