// What a user reads in vorlane-host: messages that say what happened and
// where to go next, words of a macro that a command did not use, SelID with a
// list, and --help with a meaning for every command.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "timeline_host_layout.h"

namespace vorlane::host::test {
namespace {

class UserMessagesHost : public HostMacroTest {
 protected:
  ScopedEnv temp{"TMPDIR", dir.Path()};
};

std::string Enters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " _Enter";
  return s;
}

// Each row: what a user ran, what the command line must say, and what it
// must no longer say.
TEST_F(UserMessagesHost, MessagesSayWhatHappenedAndWhereToGoNext) {
  const std::string noise = dir.File("notes.wav");
  std::ofstream(noise) << "these are words, not sound";
  const struct {
    const char* what;
    std::vector<std::string> macros;
    std::string said;
    std::string notSaid;
  } rows[] = {
      {"BZ1 at the baseline records it",
       {"Box 0,0,0 2,2,2", "SelLast", "BZ1"},
       "BZ1: baseline recorded for 1 object(s) at 0.000 seconds. Move the objects to their exploded position at a "
       "later time and run BZ1 again.\n",
       "all recorded offsets are ~0"},
      {"BZ1 beside a K track names the way to delete it",
       {"Box 0,0,0 1,1,1", "K", "TMN_Seek 1", "SelAll Rotate 0.5,0.5,0.5 90", "K", "SelAll BZ1"},
       "BZ1: A K track already exists. It cannot be used together with a BZ1 track. Delete the K track first: "
       "right-click its row on the timeline and choose \"Delete track\".\n",
       "Delete the K track first.\n"},
      {"a text file named .wav says what the system says of it",
       {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,0 1,1,1", "K", "TMN_Seek 4",
        "SelAll Move 0,0,0 10,0,0", "K", "Vorlane", "Wait 300", "QX1", "OpenPanel " + kInspectorTabId,
        "PanelSize " + kInspectorTabId + " 560 700", "Wait 100", "Answer \"" + noise + "\"",
        "Click " + kInspectorTabId + " 3487", "Wait 100"},
       "[TMN] Audio decode failed: MFCreateSourceReaderFromURL failed: The file is not a media file, or its format is "
       "not supported.",
       "HRESULT 0x"},
  };
  for (const auto& row : rows) {
    const HostRun run = Run(row.macros);
    EXPECT_TRUE(Has(run.out, row.said)) << row.what << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, row.notSaid)) << row.what << "\n" << run.out;
  }
}

// The row of a gravity drop names what its clip says.
TEST_F(UserMessagesHost, AGravityDropsRowIsNamedLikeItsClip) {
  const HostRun run = Run({"Box 0,0,1 1,1,2", "Name Brick", "SelName Brick", "TMNGravitySim" + Enters(5), "Vorlane",
                           "TMN_TimelineLayout"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  TimelineLayout layout;
  for (const LayoutStep& step : SplitAtLayouts(run.out))
    if (!step.layout.rows.empty()) layout = step.layout;
  ASSERT_EQ(layout.rows.size(), 1u) << run.out;
  EXPECT_EQ(layout.rows[0].name, "Brick (Gravity Collision)") << run.out;
}

// After a command that leaves its objects selected, the next command takes
// the selection, and a name its line gives is not used, or reaches a prompt
// meant for another answer: the line says why, instead of running the word as
// a command.
TEST_F(UserMessagesHost, AWordACommandDidNotUseIsNamedWithTheReason) {
  const std::vector<std::string> twoBoxes = {"Box 0,0,0 1,1,1", "Name A", "Box 5,0,0 6,1,1", "Name B", "SelName B"};
  std::vector<std::string> look = twoBoxes, follow = twoBoxes;
  look.insert(look.end(), {"TMN_Look @A @B", "SelNone", "Point 1,2,3 4,5,6"});
  follow.push_back("TMN_Follow @A @B");
  const HostRun run = Run(look);
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_TRUE(Has(run.out, "Line 1: \"@B\" was not used: TMN_Look took the selected object; SelNone first picks by "
                           "name.\n"))
      << run.out;
  const HostRun refused = Run(follow);
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_TRUE(Has(refused.out, "Line 1: \"@B\" is not an option; the options are On and Off. TMN_Follow took the "
                               "selected object; SelNone first picks by name.\n"))
      << refused.out;
  EXPECT_FALSE(Has(run.out, "unknown command")) << run.out;
  // A command that needs no more words says so of each left over.
  EXPECT_TRUE(Has(run.out, "Line 1: \"4,5,6\" was not used: Point needed no more words.\n")) << run.out;
  // A command name after a command's answers still runs, as chained macros do.
  const HostRun chained = Run({"Box 0,0,0 1,1,1 SelAll List"});
  EXPECT_EQ(chained.exitCode, 0) << chained.out;
  EXPECT_EQ(ListLines(chained.out).size(), 1u) << chained.out;
  EXPECT_FALSE(Has(chained.out, "was not used")) << chained.out;
}

// SelID takes every id on its line; one wrong id selects nothing.
TEST_F(UserMessagesHost, SelIdSelectsEveryIdOnItsLine) {
  const HostRun made = Run({"Point 0,0,0", "Point 1,0,0", "Point 2,0,0", "Save three.vdoc"});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const HostRun listed = Run({"Open three.vdoc", "List"});
  const std::vector<ListLine> points = ListLines(listed.out);
  ASSERT_EQ(points.size(), 3u) << listed.out;
  const std::string first = points[0].id, third = points[2].id;

  const HostRun run = Run({"Open three.vdoc", "SelID " + first + " " + third, "Delete", "List"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::vector<ListLine> left = ListLines(run.out);
  ASSERT_EQ(left.size(), 1u) << run.out;
  EXPECT_EQ(left[0].id, points[1].id);

  const HostRun wrong =
      Run({"Open three.vdoc", "SelID " + first + " 00000000-0000-0000-0000-0000000000ab _Enter", "Delete", "List"});
  EXPECT_EQ(wrong.exitCode, 1) << wrong.out;
  EXPECT_TRUE(Has(wrong.out, "SelID: no object has the id 00000000-0000-0000-0000-0000000000ab.")) << wrong.out;
  EXPECT_EQ(ListLines(wrong.out).size(), 3u) << wrong.out;  // nothing was selected, so Delete took no object
}

// --help gives every command, built-in and of the plug-in, a meaning.
TEST_F(UserMessagesHost, HelpGivesEveryCommandAMeaning) {
  const HostRun run = RunHostProgram({"--help"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream in(run.out);
  std::string line;
  bool inCommands = false, inPlugIn = false;
  int plugInCount = 0;
  while (std::getline(in, line)) {
    if (line.rfind("Built-in commands:", 0) == 0 || line.rfind("Commands of the plug-in", 0) == 0) {
      inCommands = true;
      inPlugIn = line.rfind("Commands of the plug-in", 0) == 0;
      continue;
    }
    if (!inCommands || line.empty()) continue;
    ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
    std::istringstream words(line);
    std::string name, meaning;
    words >> name;
    std::getline(words, meaning);
    const std::size_t start = meaning.find_first_not_of(' ');
    meaning = start == std::string::npos ? "" : meaning.substr(start);
    EXPECT_FALSE(meaning.empty()) << "no meaning: " << name;
    EXPECT_NE(meaning, name) << line;
    if (inPlugIn) ++plugInCount;
  }
  EXPECT_GT(plugInCount, 80) << run.out;
  EXPECT_TRUE(Has(run.out, "  BZ1            records exploded-view keys")) << run.out;
  EXPECT_TRUE(Has(run.out, "  XZYAI          infers each picked object's frame from its geometry")) << run.out;
  EXPECT_TRUE(Has(run.out, "  Units          NAME ")) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
