// Input that lands nowhere is said in vorlane-host: a double click, a drag
// or a wheel turn on a page's bare background, and answers that no menu,
// message box or dialog took, each with the line a user reads; the same
// input where something takes it says nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class InputFeedbackHost : public HostMacroTest {};

// The Utility Tools panel: four 34-pixel buttons in a row from (6, 4); below
// them the page's background, which takes no click.
const std::string kOpenUtility = "OpenPanel \"Utility Tools\"";
const std::string kUtility = " \"Utility Tools\" ";
// The Tools panel's Visibility button, whose menu takes an answer.
const std::string kVisibilityMenu = "Click Tools 40015";

struct Row {
  const char* what;
  std::vector<std::string> macros;
  int exitCode;
  std::string said;  // a whole line, or empty: no line says "went nowhere" or "not used"
};

void Check(const Row& row, const HostRun& run) {
  SCOPED_TRACE(row.what);
  EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
  if (row.said.empty()) {
    EXPECT_FALSE(Has(run.out, "went nowhere")) << run.out;
    EXPECT_FALSE(Has(run.out, "not used")) << run.out;
  } else {
    EXPECT_EQ(Count(run.out, row.said), 1u) << run.out;
  }
}

TEST_F(InputFeedbackHost, ADoubleClickADragOrAWheelOnNoControlIsSaid) {
  const Row rows[] = {
      {"a double click on the page's background",
       {kOpenUtility, "Click" + kUtility + "double:200,300"},
       1,
       "Click: no visible control is at 200,300 of panel \"Utility Tools\"; the double click went nowhere.\n"},
      {"a drag from the page's background",
       {kOpenUtility, "Drag" + kUtility + "200,300 240,320"},
       1,
       "Drag: no visible control is at 200,300 of panel \"Utility Tools\"; the drag went nowhere.\n"},
      {"a middle-button drag from the page's background",
       {kOpenUtility, "Drag" + kUtility + "middle:200,300 240,320"},
       1,
       "Drag: no visible control is at 200,300 of panel \"Utility Tools\"; the drag went nowhere.\n"},
      {"a wheel turned over the page's background",
       {kOpenUtility, "Wheel" + kUtility + "200,300 -120"},
       1,
       "Wheel: no visible control is at 200,300 of panel \"Utility Tools\"; the wheel went nowhere.\n"},
      // A single click there is a person's way to leave a field: nothing to say.
      {"a single click on the page's background", {kOpenUtility, "Click" + kUtility + "200,300"}, 0, ""},
      // A button takes the press; released off it, it starts nothing.
      {"a drag from a button off it", {kOpenUtility, "Drag" + kUtility + "23,21 200,300"}, 0, ""},
  };
  for (const Row& row : rows) Check(row, Run(row.macros));
}

TEST_F(InputFeedbackHost, AnswersNoDialogTookAreSaidAndDropped) {
  // Saying them leaves the run's result as it was: a macro may queue an
  // answer for a window that a failure alone leaves open.
  const Row rows[] = {
      {"an answer at the end of the macros", {"Answer OK"}, 0, "Answer \"OK\" was not used: no command came after it.\n"},
      {"an answer for a command that asks nothing",
       {"Answer OK", "List"},
       0,
       "Answer \"OK\" was not used: no menu, message box or dialog asked for it during List.\n"},
      // Said when the next command starts, before it runs.
      {"two answers before a command that asks nothing, then another command",
       {"Answer Yes", "Answer \"Read - close\"", "SelNone", "List"},
       0,
       "Command: List\nAnswers \"Yes\", \"Read - close\" were not used: no menu, message box or dialog asked for "
       "them during SelNone.\n"},
      // The menu takes one; the other goes on to the next command, which asks nothing.
      {"a menu takes one answer of two",
       {"OpenPanel Tools", "Answer Constraints", "Answer Extra", kVisibilityMenu, "Wait 100", "List"},
       0,
       "Answer \"Extra\" was not used: no menu, message box or dialog asked for it during List.\n"},
      {"a menu takes the answer", {"OpenPanel Tools", "Answer Constraints", kVisibilityMenu, "Wait 100", "List"}, 0, ""},
      // Answers for the menus of two clicks in a row: the second click takes what the first left.
      {"two menus take an answer each",
       {"OpenPanel Tools", "Answer Constraints", "Answer Constraints", kVisibilityMenu, kVisibilityMenu, "List"},
       0,
       ""},
  };
  for (const Row& row : rows) Check(row, Run(row.macros));
}

// A dropped answer is not taken by a later menu: that menu is dismissed and
// shows its sections as they were.
TEST_F(InputFeedbackHost, ADroppedAnswerReachesNoLaterMenu) {
  const HostRun run =
      Run({"OpenPanel Tools", "Answer Constraints", "List", kVisibilityMenu, kVisibilityMenu, "Answer Constraints",
           kVisibilityMenu});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "Answer \"Constraints\" was not used: no menu, message box or dialog asked for it during "
                           "List.\n"),
            1u)
      << run.out;
  // Two menus dismissed, then the one the second answer was for.
  EXPECT_EQ(Count(run.out, "-> (dismissed)"), 2u) << run.out;
  EXPECT_EQ(Count(run.out, "-> Constraints"), 1u) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
