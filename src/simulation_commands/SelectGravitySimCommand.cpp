// TMNSelectGravitySim: selects every object whose GravitySim track carries a
// gravity simulation, so the objects a gravity bake animated can be found.
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "simulation/SimulationTracks.h"

namespace {

class CCommandTMNSelectGravitySim : public CRhinoCommand {
 public:
  ~CCommandTMNSelectGravitySim() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"9D7D9E1F-4F44-4D51-8C9B-4D3B0E2B8D9D"); }
  const wchar_t* EnglishCommandName() override { return L"TMNSelectGravitySim"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNSelectGravitySim theTMNSelectGravitySimCommand;

// The selection is replaced, not extended: afterwards it holds just the objects found here. Both
// early returns come before the old selection is cleared, so a failure leaves it as it was.
CRhinoCommand::result CCommandTMNSelectGravitySim::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  const AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"TMNSelectGravitySim: animation manager not available.\n");
    return failure;
  }
  doc->UnselectAll(false);
  int count = 0;
  for (const CRhinoObject* object : doc->Objects(false)) {
    // Hidden objects are passed over even when they carry a simulation, so they are missing from
    // the selection and from the count.
    if (!object || object->IsDeleted() || object->IsHidden() || ON_UuidIsNil(object->Id())) continue;
    const AnimationTrack* track = manager->GetTrack(object->Id(), TrackType::GravitySim);
    // Having a GravitySim track is not enough; it must also hold a simulation.
    if (!track || !HasGravitySimulation(*track)) continue;
    object->Select(true, true);
    ++count;
  }
  // One redraw after the loop shows the cleared and the new selection together, instead of
  // redrawing for each object.
  doc->Redraw();
  RhinoApp().Print(L"TMNSelectGravitySim: selected %d object(s).\n", count);
  if (count > 0)
    RhinoApp().Print(
        L"%ls",
        Tr(L"cmd.tmnselectgravitysim.zoom_hint", L"Hint: you can run _Zoom _Selected to find the object.\n").Array());
  return success;
}

}  // namespace
