// TMN_Seek: sets the animation's current time from the command line, as the
// timeline's scrubber does (clamped to the range, every track applied), so
// scripts can record keys at several times.
#include <cmath>

#include "animation/AnimationManager.h"
#include "rhinoSdk.h"

namespace vorlane::commands {
namespace {

class CCommandTMNSeek : public CRhinoCommand {
 public:
  ~CCommandTMNSeek() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"5B8C0E2A-7D41-4F3B-9A61-2E7C4D9B1F08"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Seek"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    if (!context.Document()) return failure;
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager) {
      RhinoApp().Print(L"[TMN] ERROR: AnimationManager is null\n");
      return failure;
    }
    CRhinoGetNumber gn;
    gn.SetCommandPrompt(L"Time in seconds");
    gn.SetDefaultNumber(manager->GetCurrentTime());
    if (gn.GetNumber() != CRhinoGet::number) return gn.CommandResult();
    const double time = gn.Number();
    if (!std::isfinite(time)) {
      RhinoApp().Print(L"[TMN] Seek: the time must be a finite number.\n");
      return failure;
    }
    if (manager->IsPlaying()) manager->Pause();
    manager->Seek(time);
    RhinoApp().Print(L"[TMN] Time: %.3f\n", manager->GetCurrentTime());
    return success;
  }
};

CCommandTMNSeek theSeekCommand;

}  // namespace
}  // namespace vorlane::commands
