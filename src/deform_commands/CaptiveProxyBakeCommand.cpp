// BakeCaptiveProxy: picks morph controls (standing for their captives) or
// captives, and bakes each captive's cage deformation into a hidden proxy
// with its own track and clip (CaptiveProxyBake.h).
#include <vector>

#include "animation/AnimationManager.h"
#include "deform_commands/CaptiveProxyBake.h"
#include "rhinoSdk.h"

namespace {

// Holds no state of its own: the command turns the picks into a plain list of objects, and
// BakeCaptiveProxies decides what each one stands for.
class CCommandBakeCaptiveProxy : public CRhinoCommand {
 public:
  ~CCommandBakeCaptiveProxy() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"3A2C6541-0D7D-4F11-8FEB-3BEC8DD3BBD0"); }
  const wchar_t* EnglishCommandName() override { return L"BakeCaptiveProxy"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
// Constructing this static object registers the command with Rhino, which then keeps using it
// while the plug-in is loaded.
CCommandBakeCaptiveProxy theBakeCaptiveProxyCommand;

CRhinoCommand::result CCommandBakeCaptiveProxy::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"Animation manager not available.\n");
    return failure;
  }
  CRhinoGetObject go;
  go.SetCommandPrompt(L"Select morph control OR captive objects to bake");
  go.EnableSubObjectSelect(false);
  go.EnablePreSelect(true, true);
  go.EnableDeselectAllBeforePostSelect(false);
  // At least one object is required; the maximum of 0 sets no upper limit, so picking goes on
  // until Enter.
  go.GetObjects(1, 0);
  if (go.CommandResult() != success) return go.CommandResult();
  std::vector<const CRhinoObject*> picked;
  for (int i = 0; i < go.ObjectCount(); ++i) picked.push_back(go.Object(i).Object());
  // Only the result is passed on; the report's proxy ids and counts are for callers that need
  // them.
  return BakeCaptiveProxies(*doc, *manager, picked).result;
}

}  // namespace
