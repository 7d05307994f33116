// The timeline's track menu in vorlane-host: a right click on a row's name
// opens it, the macro's answer picks "Hide track", and the hidden track's
// box no longer moves when the animation plays.
#include <gtest/gtest.h>

#include <string>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {


// The "bbox=..." part of the box's List line.
std::string BoxOf(const std::string& out) {
  const size_t line = out.rfind("polysurface");
  if (line == std::string::npos) return std::string();
  const size_t at = out.find("bbox=", line);
  if (at == std::string::npos) return std::string();
  return out.substr(at, out.find('\n', at) - at);
}

class TimelineMenusHost : public HostMacroTest {
 protected:
  // A box keyed at 0 s and, moved 4 along X, at 1 s; then `menu` runs and
  // the animation plays for half a second.
  HostRun PlayAfter(const std::string& menu) {
    const std::string macro = "OpenPanel " + kTimelineTabId +
                              "\nBox 0,0,0 2,2,2\nSelAll\nK\nTMN_Seek 1\nSelAll Move 0,0,0 4,0,0\nK\nTMN_Seek 0\n"
                              "SelNone\nWait 100\n" +
                              menu + "TMN_Transport Play\nWait 500\nTMN_Transport Pause\nList\n";
    WriteFileBytes(dir.File("menu.macro"), macro);
    return RunHostProgram({"--script", dir.File("menu.macro")});
  }
};

TEST_F(TimelineMenusHost, HideTrackFromTheRowMenuStopsTheObjectMoving) {
  const HostRun played = PlayAfter("");
  ASSERT_EQ(played.exitCode, 0) << played.out << played.err;
  const HostRun hidden = PlayAfter("Answer \"Hide track\"\nClick " + kTimelineTabId + " right:63000\n");
  ASSERT_EQ(hidden.exitCode, 0) << hidden.out << hidden.err;
  EXPECT_NE(hidden.out.find("Menu: Rename | Show track | Hide track | Show only | Delete track -> Hide track"),
            std::string::npos)
      << hidden.out;
  EXPECT_EQ(BoxOf(hidden.out), "bbox=(0,0,0)-(2,2,2)") << hidden.out;
  EXPECT_NE(BoxOf(played.out), BoxOf(hidden.out)) << played.out;
}

}  // namespace
}  // namespace vorlane::host::test
