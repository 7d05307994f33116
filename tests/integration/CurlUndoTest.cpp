// Undo of Curl1 with the plug-in loaded: the controller goes, and with it its
// Curl track and clip; Redo brings them back under the same ids.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_app.h"
#include "rh_hostapi.h"

namespace {

class CurlUndoTest : public LoadedPlugInTest {
 protected:
  std::wstring Run(const std::wstring& macro) {
    RhinoApp().TakeCommandLineHistory();
    EXPECT_TRUE(vorlane::host::RunMacro(macro, L"test", 1, 0).Ok()) << ON_wString(macro.c_str()).Array();
    return RhinoApp().TakeCommandLineHistory();
  }
};

TEST_F(CurlUndoTest, UndoOfCurl1LeavesNoOrphanTrack) {
  Run(L"Mesh 0,0,0 20,0,2\nSelAll");
  const std::wstring out = Run(L"Curl1 _Enter _Enter _Enter");
  std::wsmatch created;
  ASSERT_TRUE(std::regex_search(out, created, std::wregex(LR"(created controller ([0-9a-f-]{36}))"))) << out;
  const ON_UUID controller = ON_UuidFromString(created[1].str().c_str());
  const AnimationTrack* track = Manager().GetTrack(controller, TrackType::Curl);
  ASSERT_NE(track, nullptr);
  const ON_UUID trackId = track->GetTrackId();

  Run(L"Undo");
  EXPECT_EQ(Manager().GetTrack(controller, TrackType::Curl), nullptr);
  EXPECT_EQ(Manager().GetTrackById(trackId), nullptr);  // not kept under another object either
  const CRhinoObject* gone = doc.LookupObject(controller);
  EXPECT_TRUE(!gone || gone->IsDeleted());

  Run(L"Redo");
  const AnimationTrack* back = Manager().GetTrack(controller, TrackType::Curl);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ON_UuidCompare(back->GetTrackId(), trackId), 0);
}

}  // namespace
