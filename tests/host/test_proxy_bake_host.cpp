// The captive proxy bake and the history recording switches as a user
// drives them: a box in a cage whose corner is keyed up over a second,
// bound with KZQ1, baked with BakeCaptiveProxy into a hidden proxy with its
// own keyed track, the transport left where it was, and one Undo taking the
// bake back; JLLS1 and JLJG1 print their lines and History shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// The lines that start with one of the prefixes, in the order printed.
std::vector<std::string> LinesStarting(const std::string& out, const std::vector<std::string>& prefixes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    for (const std::string& prefix : prefixes)
      if (line.rfind(prefix, 0) == 0) {
        lines.push_back(line);
        break;
      }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

class ProxyBakeHost : public HostMacroTest {};

TEST_F(ProxyBakeHost, TheBakedProxyIsHiddenKeyedLeavesTheTransportAndGoesWithOneUndo) {
  const HostRun run = RunHostProgram(MacroArgs({
      "Box 0,0,0 2,2,2", "SelLast", "Name Box1", "Cage", "SelNone", "SelLast", "Name Cage1", "SelNone",
      "TMN_Seek 0", "SelName Cage1", "K", "TMN_Seek 1", "PointsOn", "MoveGrip 7 2,2,4", "K", "SelNone",
      "KZQ1 @Cage1 _Enter", "TMN_Seek 0.5", "Vorlane",
      "BakeCaptiveProxy @Cage1 _Enter", "List", "TMN_TimelineLayout",                            // baked
      "Undo", "Wait 50", "List", "TMN_TimelineLayout", "TMN_DiagMorph _Enter",                    // taken back
      "Redo", "TMN_Seek 1", "List", "SelNone", "TMN_DumpKeys @Box1_proxy",                        // and again
  }));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "BakeCaptiveProxy: baked 1 proxy object(s), 120 frame(s) at 30 fps.\n"
                           "BakeCaptiveProxy: proxies are hidden by default; scrub/play the timeline to view cached animation.\n"))
      << run.out;

  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 8u) << run.out;
  // The box stays where 0.5 s puts it; the proxy, deformed alike, is hidden on its layer.
  EXPECT_EQ(lists[0], "\"Box1\" polysurface bbox=(0,0,0)-(2,2,3)");
  EXPECT_EQ(lists[2], "\"Box1_proxy\" polysurface bbox=(0,0,0)-(2,2,3) layer=\"TMN_Proxy\" hidden");
  // Undo takes the proxy, its track and its registration back, nothing more.
  EXPECT_EQ(lists[3], "\"Box1\" polysurface bbox=(0,0,0)-(2,2,3)");
  EXPECT_EQ(lists[4].rfind("\"Cage1\" morph control", 0), 0u) << lists[4];
  // Redone and played to 1 s, the proxy shows its cached shape there.
  EXPECT_EQ(lists[7], "\"Box1_proxy\" polysurface bbox=(0,0,0)-(2,2,4) layer=\"TMN_Proxy\"");

  const std::vector<std::string> rows = LinesStarting(run.out, {"Timeline: row "});
  ASSERT_EQ(rows.size(), 3u) << run.out;
  EXPECT_EQ(rows[1].rfind("Timeline: row 2 \"Box1_proxy (Keyframe)\" keys", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("Timeline: row 1 \"Cage1 (Keyframe)\"", 0), 0u) << rows[2];
  const std::vector<std::string> times = LinesStarting(run.out, {"Timeline: view "});
  ASSERT_EQ(times.size(), 2u);
  EXPECT_TRUE(Has(times[0], " time 0.500000 ")) << "the transport stayed at 0.5 s: " << times[0];

  EXPECT_TRUE(Has(run.out, "[TMN]   Captive #1  id=")) << run.out;
  EXPECT_FALSE(Has(run.out, "[TMN]     Proxy: id=")) << "the registry forgot the undone proxy\n" << run.out;
  EXPECT_TRUE(Has(run.out, "Name: \"Box1_proxy\"\nType: polysurface\n\n-- Track: Keyframe --\nEnabled: 1")) << run.out;
  EXPECT_TRUE(Has(run.out, "Keyframes: 121  QuaternionKeys: 0\n")) << run.out;
}

TEST_F(ProxyBakeHost, JLLS1AndJLJG1SwitchRecordingAndHistoryShowsIt) {
  const HostRun run = RunHostProgram(MacroArgs({"JLLS1", "History _Enter", "JLLS1", "History _Enter", "JLJG1",
                                                "History _Enter", "JLJG1", "History _Enter"}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> expected = {
      "[JLLS1] HistoryRecording: ON", "History: Record=Yes Update=Yes", "[JLLS1] HistoryRecording: OFF",
      "History: Record=No Update=Yes", "[JLJG1] HistoryRecording: ON", "History: Record=Yes Update=Yes",
      "[JLJG1] HistoryRecording: OFF", "History: Record=No Update=Yes",
  };
  EXPECT_EQ(LinesStarting(run.out, {"[JL", "History: "}), expected) << run.out;

  // Armed for the next command only, JLJG1 clears the arming and turns nothing on.
  const HostRun armed = RunHostProgram(MacroArgs({"RecordHistory", "JLJG1", "History _Enter"}));
  ASSERT_EQ(armed.exitCode, 0) << armed.out;
  EXPECT_TRUE(Has(armed.out, "[JLJG1] HistoryRecording: OFF\n")) << armed.out;
  EXPECT_TRUE(Has(armed.out, "History: Record=No Update=Yes\n")) << armed.out;
}

}  // namespace
}  // namespace vorlane::host::test
