// Deleting a Curl controller with the host's Delete in the loaded plug-in:
// the shell's deformation tools take it out of every target's control stack
// and its Curl track goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "builtin_commands.h"
#include "common/GuidList.h"
#include "deform/CurlStorage.h"
#include "integration/loaded_plugin_fixture.h"
#include "rhinoSdk.h"

namespace {

// Each step is a macro run through the host, and the checks then read the outcome from the
// document and the animation manager. The commands work on the current selection, so the order of
// the calls matters.
class CurlDeleteEndToEndTest : public LoadedPlugInTest {
 protected:
  // The history is emptied first, so the text shown on a failure comes from this macro alone.
  void Run(const std::wstring& macro) {
    RhinoApp().TakeCommandLineHistory();
    const bool ok = vorlane::host::RunMacro(macro, L"test", 1, 0).Ok();
    const std::wstring out = RhinoApp().TakeCommandLineHistory();
    EXPECT_TRUE(ok) << std::string(macro.begin(), macro.end()) << ": " << std::string(out.begin(), out.end());
  }
  // Takes the last object in the document's list, so call it right after the command that makes
  // the object.
  ON_UUID Newest() { return doc.Objects().back()->Id(); }
  void Select(const ON_UUID& id) { Run(L"SelID " + std::wstring(ON_UuidToString(id).Array())); }
  std::vector<ON_UUID> Stack(const ON_UUID& target) {
    ON_wString text;
    doc.LookupObject(target)->Attributes().GetUserString(L"Tamsorin.Curl1.ControlStack", text);
    std::vector<ON_UUID> ids;
    ParseGuidList(text.Array(), ids);
    return ids;
  }
};

TEST_F(CurlDeleteEndToEndTest, DeletingAControllerFreesItsTargetsStacks) {
  Run(L"Polyline 0,0,0 5,0,0 10,0,0 _Enter");
  Select(Newest());
  Run(L"ExtrudeCrv 2");
  const ON_UUID strip = Newest();
  for (int i = 0; i < 2; ++i) {  // two controllers over the strip
    // SelID adds to the selection, so it is cleared to leave the strip alone selected.
    Run(L"SelNone");
    Select(strip);
    Run(L"Curl1 _Enter _Enter _Enter");
  }
  std::vector<ON_UUID> controllers;
  for (const CRhinoObject* o : doc.Objects())
    if (!o->IsDeleted() && IsCurlController(o)) controllers.push_back(o->Id());
  ASSERT_EQ(controllers.size(), 2u);
  // Vector equality also checks order: the stack must list the controllers as the document does.
  ASSERT_EQ(Stack(strip), controllers);

  Run(L"SelNone");
  // A hidden object cannot be selected, so the controller is shown before Delete.
  ASSERT_TRUE(doc.ShowObject(CRhinoObjRef(controllers[0]), true));
  doc.LookupObject(controllers[0])->Select(true);
  Run(L"Delete");
  EXPECT_EQ(Stack(strip), std::vector<ON_UUID>{controllers[1]});
  EXPECT_EQ(Manager().GetTrack(controllers[0], TrackType::Curl), nullptr);
  // The second controller was not deleted, so its track must survive.
  EXPECT_NE(Manager().GetTrack(controllers[1], TrackType::Curl), nullptr);
}

}  // namespace
