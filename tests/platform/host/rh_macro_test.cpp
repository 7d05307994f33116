// The macro engine: words, lines, command dispatch, refusals, nesting.
#include <stdexcept>
#include "host_test_support.h"

namespace {

// What the commands below saw, in the order they ran. It is global because the commands are
// objects at namespace scope that outlive each test and have no access to the fixture.
std::vector<std::wstring> g_macroLog;
std::wstring g_nestedMacro;

class PointCommand : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return ON_UuidFromString("4a2b1c6e-0001-4000-8000-000000000001"); }
  const wchar_t* EnglishCommandName() override { return L"MtPoint"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoGetPoint gp;
    // When no point was obtained, the getter's own result is passed on, so a refused or missing
    // word ends the command as cancelled. The document is not touched before this check.
    if (gp.GetPoint() != CRhinoGet::point) return gp.CommandResult();
    context.m_doc.AddPointObject(gp.Point());
    return success;
  }
} g_pointCommand;

class NumberCommand : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return ON_UuidFromString("4a2b1c6e-0001-4000-8000-000000000002"); }
  const wchar_t* EnglishCommandName() override { return L"MtNumber"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoGetNumber gn;
    // Both limits belong to the allowed range: 10 is accepted, while 12 and -1 are refused with a
    // message naming the limit that was broken.
    gn.SetLowerLimit(0);
    gn.SetUpperLimit(10);
    if (gn.GetNumber() != CRhinoGet::number) return gn.CommandResult();
    // The depth is logged with the number to tell a command typed in the outer macro (1) from one
    // run by another command's script (2).
    g_macroLog.push_back(ON_wString::FormatToString(L"number %g depth %d", gn.Number(), vorlane::host::CommandDepth()).str());
    return success;
  }
} g_macroNumberCommand;

class TextCommand : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return ON_UuidFromString("4a2b1c6e-0001-4000-8000-000000000003"); }
  const wchar_t* EnglishCommandName() override { return L"MtText"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoGetString gs;
    if (gs.GetString() != CRhinoGet::string) return gs.CommandResult();
    g_macroLog.push_back(gs.String());
    return success;
  }
} g_textCommand;

// Reads a number, runs g_nestedMacro, reads another number.
class NestCommand : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return ON_UuidFromString("4a2b1c6e-0001-4000-8000-000000000004"); }
  const wchar_t* EnglishCommandName() override { return L"MtNest"; }
  // Reads two numbers with a script run in between. The second read shows whether the outer
  // macro's remaining words survived the nested one.
  result RunCommand(const CRhinoCommandContext&) override {
    for (int i = 0; i < 2; ++i) {
      CRhinoGetNumber gn;
      if (gn.GetNumber() != CRhinoGet::number) return gn.CommandResult();
      g_macroLog.push_back(ON_wString::FormatToString(L"nest %g", gn.Number()).str());
      // The result of the script is not looked at, so a nested macro that is cancelled does not
      // stop this command from asking for its second number.
      if (i == 0) RhinoApp().RunScript(g_nestedMacro.c_str(), 0);
    }
    return success;
  }
} g_nestCommand;

// Logs whether it runs inside a script that RunScript started.
class ScriptRunnerCommand : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return ON_UuidFromString("4a2b1c6e-0001-4000-8000-000000000006"); }
  const wchar_t* EnglishCommandName() override { return L"MtScriptRunner"; }
  result RunCommand(const CRhinoCommandContext&) override {
    g_macroLog.push_back(RhinoApp().InScriptRunnerCommand() ? L"runner" : L"typed");
    return success;
  }
} g_scriptRunnerCommand;

class ThrowCommand : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return ON_UuidFromString("4a2b1c6e-0001-4000-8000-000000000005"); }
  const wchar_t* EnglishCommandName() override { return L"MtThrow"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    // Done before the throw, so that a test can see that the point stays in the document after the
    // command has failed.
    context.m_doc.AddPointObject(ON_3dPoint(0, 0, 0));
    throw std::runtime_error("boom");
  }
} g_throwCommand;

class MacroTest : public hosttest::HostTest {
 protected:
  // The log and the nested macro are globals and would otherwise carry over from the test before.
  void SetUp() override {
    HostTest::SetUp();
    g_macroLog.clear();
    g_nestedMacro.clear();
  }
  // The points in the order of the document's objects, which the tests compare with the order in
  // which the commands ran.
  std::vector<ON_3dPoint> Points() const {
    std::vector<ON_3dPoint> points;
    for (const CRhinoObject* o : doc->Objects()) points.push_back(hosttest::PointOf(o));
    return points;
  }
};

TEST_F(MacroTest, EachCommandTakesTheWordsThatFollowIt) {
  // The rows cover the spellings that must be accepted: prefixes _ and - in either order, names in
  // another case, a missing z read as 0, exponents such as 1.5e1 for 15, quoted points, stray
  // Enter words, and lines starting with a semicolon, which are skipped.
  const struct {
    const wchar_t* macro;
    std::vector<ON_3dPoint> points;
  } rows[] = {
      {L"MtPoint 1,2,3 MtPoint 4,5", {{1, 2, 3}, {4, 5, 0}}},
      {L"_-MtPoint 1,2,3\n-_mtpoint 7,8,9", {{1, 2, 3}, {7, 8, 9}}},
      {L"_Enter MtPoint 1.5e1,-2,+3 _Enter Enter", {{15, -2, 3}}},
      {L"; MtPoint 9,9,9\n   ; MtPoint 8,8,8\nMtPoint \"1,1,1\"", {{1, 1, 1}}},
      {L"\r\n\tMtPoint\r\n  0.5,.25,-0\r\n", {{0.5, 0.25, 0}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << ON_wString(row.macro).ToUtf8());
    // The rows share one document, so it is emptied before each to keep the points of one row out
    // of the next.
    doc->Clear();
    const auto summary = Run(row.macro);
    EXPECT_TRUE(summary.Ok());
    EXPECT_EQ(summary.worst, CRhinoCommand::success);
    EXPECT_EQ(Points(), row.points);
    EXPECT_EQ(TakeOut(), L"");
  }
}

TEST_F(MacroTest, QuotedWordsKeepTheirBlanks) {
  // Quotes may also open in the middle of a word: x"y z" is the single word "xy z", with the
  // quotes gone and the blank kept.
  EXPECT_TRUE(Run(L"MtText \"a b  c\" MtText x\"y z\" MtText \"\"").Ok());
  EXPECT_EQ(g_macroLog, (std::vector<std::wstring>{L"a b  c", L"xy z", L""}));
}

TEST_F(MacroTest, RefusedAndUnknownWordsCancelAndSkipTheRestOfTheLine) {
  // A refused or unknown word drops the rest of its own line, and the next line runs normally. In
  // the first row 6,6,6 is skipped and 7,7,7 is added. The last row differs: _Cancel ends only the
  // waiting command, without a message, and MtPoint 2,2 on the same line still runs.
  const struct {
    const wchar_t* macro;
    std::wstring message;
    std::vector<ON_3dPoint> points;
    bool cancelled, unknown;
  } rows[] = {
      {L"MtPoint 1,2,3\nBogus 5,5,5 MtPoint 6,6,6\nMtPoint 7,7,7", L"Line 2: unknown command \"Bogus\".\n",
       {{1, 2, 3}, {7, 7, 7}}, false, true},
      {L"MtPoint 1,x,3 MtPoint 5,5,5\nMtPoint 7,7,7", L"Line 1: \"1,x,3\" is not a point.\n", {{7, 7, 7}}, true, false},
      {L"MtPoint 1,2,3,4", L"Line 1: \"1,2,3,4\" is not a point.\n", {}, true, false},
      {L"MtPoint \"1, 2\"", L"Line 1: \"1, 2\" is not a point.\n", {}, true, false},
      {L"MtPoint _Enter", L"Line 1: \"_Enter\" is not a point.\n", {}, true, false},
      {L"MtPoint\n\n", L"Line 1: command MtPoint needs more input.\n", {}, true, false},
      {L"MtPoint 1,1\nMtPoint", L"Line 2: command MtPoint needs more input.\n", {{1, 1, 0}}, true, false},
      {L"MtPoint _Cancel MtPoint 2,2", L"", {{2, 2, 0}}, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << ON_wString(row.macro).ToUtf8());
    doc->Clear();
    const auto summary = Run(row.macro);
    EXPECT_EQ(TakeOut(), row.message);
    EXPECT_EQ(Points(), row.points);
    // Each command that adds a point leaves one undo record, so the count has to equal the number
    // of points. A cancelled command must not leave an empty record behind.
    EXPECT_EQ(doc->UndoRecordCount(), (int)row.points.size());  // refused commands changed nothing
    EXPECT_EQ(summary.anyCancelled, row.cancelled);
    EXPECT_EQ(summary.anyUnknown, row.unknown);
    EXPECT_FALSE(summary.Ok());
  }
}

TEST_F(MacroTest, NumberOutsideLimitsIsRefusedNamingTheLimit) {
  // Of the four commands written here three start: 12 is refused and takes MtNumber 3 on its line
  // with it, -1 is refused, and 10 is accepted. The summary keeps the worst result, so the success
  // at the end does not hide the earlier cancels.
  const auto summary = Run(L"MtNumber 12 MtNumber 3\nMtNumber -1\nMtNumber 10");
  EXPECT_EQ(TakeOut(), L"Line 1: \"12\" is not a number <= 10.\nLine 2: \"-1\" is not a number >= 0.\n");
  EXPECT_EQ(g_macroLog, (std::vector<std::wstring>{L"number 10 depth 1"}));
  EXPECT_EQ(summary.worst, CRhinoCommand::cancel);
  EXPECT_EQ(summary.commandCount, 3);
}

TEST_F(MacroTest, LineNumbersStartAtFirstLine) {
  vorlane::host::RunMacro(L"MtPoint 1,1\n; note\nNope", L"file.txt", 10, 0);
  EXPECT_EQ(TakeOut(), L"Line 12: unknown command \"Nope\".\n");
}

TEST_F(MacroTest, EchoNamesEachCommand) {
  // The last argument switches the echo on. The echo uses the name the command gives itself, so
  // _-mtpoint appears as MtPoint.
  vorlane::host::RunMacro(L"_-mtpoint 1,1 MtText a", L"", 1, 1);
  EXPECT_EQ(TakeOut(), L"Command: MtPoint\nCommand: MtText\n");
}

TEST_F(MacroTest, NestedScriptHasItsOwnWordsAndTheOuterCommandResumes) {
  g_nestedMacro = L"MtNumber 7";
  // MtNest takes 1, the nested MtNumber takes 7 at depth 2, MtNest goes on with 2 from the outer
  // line, and the last MtNumber runs at depth 1 again.
  EXPECT_TRUE(Run(L"MtNest 1 2 MtNumber 3").Ok());
  EXPECT_EQ(g_macroLog, (std::vector<std::wstring>{L"nest 1", L"number 7 depth 2", L"nest 2", L"number 3 depth 1"}));

  // The nested macro running out of words does not take the outer one's.
  g_macroLog.clear();
  g_nestedMacro = L"MtNumber";
  // The outer 2 stands on the next line, where a nested command short of input could wrongly pick
  // it up. Instead the nested command is cancelled with a message, and the outer run still counts
  // as Ok.
  EXPECT_TRUE(Run(L"MtNest 1\n2").Ok());
  EXPECT_EQ(g_macroLog, (std::vector<std::wstring>{L"nest 1", L"nest 2"}));
  EXPECT_EQ(TakeOut(), L"Line 1: command MtNumber needs more input.\n");
  // Both depths must return to zero even though the nested script ended early, or the next macro
  // would start as if it were nested.
  EXPECT_EQ(vorlane::host::ScriptDepth(), 0);
  EXPECT_EQ(vorlane::host::CommandDepth(), 0);
}

// The host's macros are the user's typing; a script a command runs is the script runner's.
TEST_F(MacroTest, OnlyScriptsThatRunScriptStartedAreTheScriptRunners) {
  g_nestedMacro = L"MtScriptRunner";
  // The same command runs three times: typed before MtNest, from the script that MtNest starts,
  // and typed again afterwards. The last one shows that the state is restored when the script
  // ends.
  EXPECT_TRUE(Run(L"MtScriptRunner MtNest 1 2 MtScriptRunner").Ok());
  EXPECT_EQ(g_macroLog, (std::vector<std::wstring>{L"typed", L"nest 1", L"runner", L"nest 2", L"typed"}));
  EXPECT_FALSE(RhinoApp().InScriptRunnerCommand());
}

TEST_F(MacroTest, ThrowingCommandFailsAndItsChangesStayUndoable) {
  const auto summary = Run(L"MtThrow MtPoint 1,1");
  EXPECT_EQ(TakeOut(), L"Command MtThrow failed: boom\n");
  EXPECT_TRUE(summary.anyFailed);
  EXPECT_EQ(summary.worst, CRhinoCommand::failure);
  // One point from MtThrow and one from MtPoint: the exception ends its own command, but unlike a
  // refused word it does not drop the rest of the line.
  EXPECT_EQ(doc->ObjectCount(), 2);
  EXPECT_EQ(vorlane::host::CommandDepth(), 0);
  // RunScript reports the failure through its result and lets no exception out, so a command that
  // runs a script has to check the result to notice it.
  EXPECT_FALSE(RhinoApp().RunScript(L"MtThrow", 0));
}

TEST_F(MacroTest, EachCommandIsOneUndoRecord) {
  ASSERT_TRUE(Run(L"MtPoint 1,1 MtPoint 2,2").Ok());
  EXPECT_EQ(doc->UndoRecordCount(), 2);
  // Takes back only the second point. If the whole macro were one record, both would be gone.
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(Points(), (std::vector<ON_3dPoint>{{1, 1, 0}}));
}

TEST_F(MacroTest, RunScriptInDocumentBySerialNumber) {
  CRhinoDoc other;
  // The serial number decides which document the script works on. The point goes into other, and
  // the fixture's document stays empty.
  EXPECT_TRUE(RhinoApp().RunScript(other.RuntimeSerialNumber(), L"MtPoint 3,3", 0));
  EXPECT_EQ(other.ObjectCount(), 1);
  EXPECT_EQ(doc->ObjectCount(), 0);
  // No document goes by the number 0, so the script is refused and does not fall back to some
  // other document.
  EXPECT_FALSE(RhinoApp().RunScript(0, L"MtPoint 3,3", 0));
}

TEST_F(MacroTest, BeginAndEndCommandEventsBracketTheCommand) {
  struct Watcher : CRhinoEventWatcher {
    std::vector<std::wstring> log;
    void OnBeginCommand(const CRhinoCommand& c, const CRhinoCommandContext&) override {
      // The const_cast is needed because EnglishCommandName is not a const method, while the event
      // hands over a const command.
      log.push_back(L"begin " + std::wstring(const_cast<CRhinoCommand&>(c).EnglishCommandName()));
    }
    void OnEndCommand(const CRhinoCommand& c, const CRhinoCommandContext&, CRhinoCommand::result r) override {
      log.push_back(ON_wString::FormatToString(L"end %ls %d", const_cast<CRhinoCommand&>(c).EnglishCommandName(), (int)r)
                        .str());
    }
    void OnAddObject(CRhinoDoc&, CRhinoObject&) override {
      // Logging the depth shows that the object is added while the command is still running,
      // between its begin and end events.
      log.push_back(ON_wString::FormatToString(L"add in %d", vorlane::host::CommandDepth()).str());
    }
  } w;
  w.Register();
  w.Enable(true);
  // The second command is refused for the word x. It still gets both events, with no add between
  // them and with result 1 in place of 0, so a watcher can rely on each begin having its end.
  Run(L"MtPoint 1,1 MtPoint x");
  EXPECT_EQ(w.log, (std::vector<std::wstring>{L"begin MtPoint", L"add in 1", L"end MtPoint 0", L"begin MtPoint",
                                              L"end MtPoint 1"}));
}

}  // namespace
