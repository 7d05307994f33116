// The Curl1 commands in vorlane-host as a user runs them: a strip (a
// 20-segment polyline extruded) bound with the defaults at every prompt,
// kept by Save and Open, deleted with Curl1Delete and brought back by Undo.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class CurlCommandsHost : public HostMacroTest {
 protected:
  HostRun Run(const std::vector<std::string>& macros) {
    return RunHostProgram(MacroArgs(macros));
  }
  static std::vector<std::string> Strip() {
    std::string polyline = "Polyline";
    for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
    return {polyline + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast"};
  }
  // The controller is hidden; clicking the widget's negative axis tip (where
  // the controller point sits, seen from the front) shows and selects it.
  // The view is drawn first, as the screen is before a user clicks.
  std::vector<std::string> PickController(const std::string& picture) {
    return {"SelNone", "Snapshot Front " + dir.File(picture), "Click Front 200,158"};
  }
};

TEST_F(CurlCommandsHost, DefaultsBindTheStripAndDeleteUndoesWhole) {
  std::vector<std::string> macros = Strip();
  const std::string file = dir.File("curl.vdoc");
  macros.insert(macros.end(), {"Curl1 _Enter _Enter _Enter", "Save " + file, "Open " + file, "List"});
  for (const std::string& m : PickController("f.png")) macros.push_back(m);
  macros.insert(macros.end(), {"TMN_DumpKeys", "Curl1Delete", "List", "Undo", "List"});
  for (const std::string& m : PickController("g.png")) macros.push_back(m);
  macros.push_back("TMN_DumpKeys");
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;

  std::smatch created;
  ASSERT_TRUE(std::regex_search(run.out, created, std::regex(R"(Curl1: created controller ([0-9a-f-]{36}), bound 1 object\(s\)\.)"))) << run.out;
  const std::string controller = created[1];
  // Enter everywhere: origin at the strip's start, axis Z, tangent X; the
  // controller point hangs below the roll's axis, 1.2 outer radii down.
  const std::string point = controller + " \"Curl\" point bbox=(0,-1.00499,-0.507481)";
  EXPECT_EQ(Count(run.out, point), 2u) << run.out;  // after Open and after Undo, not after Delete
  // The Curl track survives Save and Open and comes back with the controller on Undo.
  EXPECT_EQ(Count(run.out, "Object id: " + controller), 2u) << run.out;
  EXPECT_EQ(Count(run.out, "-- Track: Curl --"), 2u) << run.out;
  std::smatch track;
  ASSERT_TRUE(std::regex_search(run.out, track, std::regex(R"(-- Track: Curl --\nEnabled: 1  TrackId: ([0-9a-f-]{36}))"))) << run.out;
  EXPECT_EQ(Count(run.out, "TrackId: " + std::string(track[1])), 2u) << run.out;
  EXPECT_TRUE(Has(run.out, "Curl1Delete: deleted 1 controller(s).\n")) << run.out;
  const std::vector<ListLine> lines = ListLines(run.out);
  ASSERT_EQ(lines.size(), 3u + 2u + 3u) << run.out;
  EXPECT_EQ(lines[4].rest, "\"\" extrusion bbox=(0,0,0)-(20,0,2)") << run.out;  // freed and left as it was
}

TEST_F(CurlCommandsHost, CommandsWithoutAControllerSayWhatIsMissing) {
  std::vector<std::string> macros = Strip();
  macros.insert(macros.end(), {"Curl1 _Enter _Enter _Enter", "SelNone", "Curl1Delete", "Curl1ReAxisDir", "Curl1ReAxis"});
  for (const std::string& m : PickController("f.png")) macros.push_back(m);
  // The point of a deleted controller cannot be picked again: the commands find none.
  macros.insert(macros.end(), {"Curl1Delete", "Curl1Delete", "Curl1ReAxis", "List"});
  const HostRun run = Run(macros);
  EXPECT_EQ(run.exitCode, 1) << run.out;  // the commands that found no controller were cancelled
  EXPECT_EQ(Count(run.out, "Curl1Delete: select at least one Curl1 controller first.\n"), 2u) << run.out;
  EXPECT_EQ(Count(run.out, "Curl1Delete: deleted 1 controller(s).\n"), 1u) << run.out;
  EXPECT_EQ(ListLines(run.out).size(), 2u) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
