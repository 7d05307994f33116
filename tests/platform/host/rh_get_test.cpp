// Prompts fed by macro words: objects, numbers, options.
#include "host_test_support.h"

namespace {

using Lines = std::vector<std::wstring>;

// What the pick command is to ask for. A maximum of 0 sets no upper count, so picking goes on
// until Enter or an option; a minimum of 0 lets Enter end it with nothing picked.
struct PickSetup {
  unsigned int filter = 0;
  bool pre = true, group = false;
  int minimum = 1, maximum = 0;
};
// The command body reads this when it runs, so a test can change it after SetUp and between runs.
PickSetup g_pick;
Lines g_log;

hosttest::ScriptedCommand g_pickCommand(L"GtPick");
hosttest::ScriptedCommand g_numberCommand(L"GtNumber");
hosttest::ScriptedCommand g_optionCommand(L"GtOption");

std::wstring ResultName(CRhinoGet::result r) {
  switch (r) {
    case CRhinoGet::cancel: return L"cancel";
    case CRhinoGet::nothing: return L"nothing";
    case CRhinoGet::option: return L"option";
    case CRhinoGet::number: return L"number";
    case CRhinoGet::object: return L"object";
    default: return L"other";
  }
}

class GetTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    g_pick = PickSetup();
    g_log.clear();
    // The body captures nothing and talks to the tests through g_pick and g_log. Each run adds one
    // line: the result, "pre" if the selection was used, then the names in the order picked, as in
    // "object pre b".
    g_pickCommand.body = [](const CRhinoCommandContext& context) {
      CRhinoGetObject go;
      go.SetGeometryFilter(g_pick.filter);
      go.EnablePreSelect(g_pick.pre);
      go.EnableGroupSelect(g_pick.group);
      // Gives the option test a word to end picking with, and the refusal message for an unknown
      // word a name to list.
      go.AddCommandOption(RHCMDOPTNAME(L"Mode"));
      const CRhinoGet::result r = go.GetObjects(g_pick.minimum, g_pick.maximum);
      std::wstring line = ResultName(r) + (go.ObjectsWerePreselected() ? L" pre" : L"");
      for (int i = 0; i < go.ObjectCount(); ++i)
        line += L" " + context.m_doc.LookupObject(go.Object(i).ObjectUuid())->Attributes().m_name.str();
      g_log.push_back(line);
      return go.CommandResult();
    };
  }
  // The commands are globals that outlive the fixture, so all bodies are cleared, including those
  // that only some tests set.
  void TearDown() override {
    g_pickCommand.body = nullptr;
    g_numberCommand.body = nullptr;
    g_optionCommand.body = nullptr;
    HostTest::TearDown();
  }
  // The points all lie at the same place; tests tell objects apart by name or id, not by position.
  const CRhinoObject* AddNamed(const wchar_t* name, bool curve = false) {
    ON_3dmObjectAttributes a;
    a.m_name = name;
    if (!curve) return doc->AddPointObject(ON_3dPoint(1, 2, 3), &a);
    ON_NurbsCurve line;
    line.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    return doc->AddCurveObject(line, &a);
  }
  // The macro with {name} replaced by the id of the object named so.
  std::wstring WithIds(std::wstring macro) {
    // Deleted objects have to be covered too: the refusal rows need the id of one to show how it
    // is reported.
    for (const CRhinoObject* o : doc->Objects(true)) {
      const std::wstring key = L"{" + o->Attributes().m_name.str() + L"}";
      // Replaces each occurrence, so a macro may name one object twice. The search ends because an
      // id does not contain the key. A name that no object has stays in the text as it is.
      for (size_t at; (at = macro.find(key)) != std::wstring::npos;) macro.replace(at, key.size(), hosttest::IdText(o));
    }
    return macro;
  }
  // Names come in the order SelectedObjects gives them, which need not be the order of picking.
  std::wstring Selected() {
    std::wstring names;
    for (const CRhinoObject* o : doc->SelectedObjects()) names += (names.empty() ? L"" : L" ") + o->Attributes().m_name.str();
    return names;
  }
};

// ---- GetObjects ----

TEST_F(GetTest, PreselectedObjectsAreTakenWithoutReadingWords) {
  AddNamed(L"a");
  AddNamed(L"b")->Select();
  // No word follows the command, so the run can succeed only if the selection itself answers the
  // prompt.
  ASSERT_TRUE(Run(L"GtPick").Ok());
  EXPECT_EQ(g_log, (Lines{L"object pre b"}));
}

TEST_F(GetTest, IdsFromTheMacroArePickedAndSelected) {
  AddNamed(L"a");
  AddNamed(L"b");
  AddNamed(L"c")->Select();
  g_pick.pre = false;  // the selection is dropped before picking
  // The repeated {b} adds nothing. The log keeps the picking order, b then a, while the selection
  // reads a then b.
  ASSERT_TRUE(Run(WithIds(L"GtPick {b} {a} {b} _Enter")).Ok());
  EXPECT_EQ(g_log, (Lines{L"object b a"}));
  EXPECT_EQ(Selected(), L"a b");
}

TEST_F(GetTest, AnAtNamePicksTheFirstLiveObjectOfThatName) {
  AddNamed(L"a");
  // The deleted b comes first in the document and must be passed over; of the two live ones the
  // earlier is expected.
  doc->DeleteObject(AddNamed(L"b"));
  const CRhinoObject* live = AddNamed(L"b");
  AddNamed(L"b");
  g_pick.pre = false;
  // One pick fills the maximum, so the macro needs no Enter.
  g_pick.maximum = 1;
  ASSERT_TRUE(Run(L"GtPick @b").Ok());
  ASSERT_EQ(doc->SelectedObjects().size(), 1u);
  EXPECT_EQ(doc->SelectedObjects()[0]->Id(), live->Id());
  g_log.clear();
  EXPECT_EQ(Run(L"GtPick @nobody").worst, CRhinoCommand::cancel);
  EXPECT_EQ(TakeOut(), L"Line 1: \"@nobody\" is not the name of an object in the document.\n");
  EXPECT_EQ(g_log, (Lines{L"cancel"}));
}

TEST_F(GetTest, PickingEndsAtTheMaximumAndTheNextWordStartsACommand) {
  AddNamed(L"a");
  AddNamed(L"b");
  g_pick.maximum = 1;
  g_pick.pre = false;  // so the second pick drops the first one's selection
  // The first pick is complete after {a}, so the second GtPick is read as a command and not as
  // another answer.
  ASSERT_TRUE(Run(WithIds(L"GtPick {a} GtPick {b}")).Ok());
  EXPECT_EQ(g_log, (Lines{L"object a", L"object b"}));
  EXPECT_EQ(Selected(), L"b");
}

TEST_F(GetTest, RefusedPicksCancelWithAMessage) {
  AddNamed(L"p");
  AddNamed(L"c", true);
  const CRhinoObject* hidden = AddNamed(L"h");
  doc->HideObject(hidden);
  const CRhinoObject* gone = AddNamed(L"g");
  doc->DeleteObject(gone);
  const struct {
    unsigned int filter;
    int minimum;
    std::wstring macro, message;
  } rows[] = {
      {ON::curve_object, 1, L"GtPick {p} _Enter", L"Line 1: \"{p}\" is not a curve.\n"},
      {ON::curve_object | ON::mesh_object, 1, L"GtPick {c}\n{p}", L"Line 2: \"{p}\" is not a curve or a mesh.\n"},
      {0, 1, L"GtPick {h}", L"Line 1: \"{h}\" is not a selectable object.\n"},
      {0, 1, L"GtPick {g}", L"Line 1: \"{g}\" is not an object in the document.\n"},
      {0, 1, L"GtPick banana", L"Line 1: \"banana\" is not an object id or an option; the option is Mode.\n"},
      {0, 2, L"GtPick {p} _Enter", L"Line 1: \"_Enter\" came before 2 objects were picked.\n"},
      {0, 1, L"GtPick {p}", L"Line 1: command GtPick needs more input.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << ON_wString(row.macro).ToUtf8());
    g_pick.filter = row.filter;
    g_pick.minimum = row.minimum;
    g_log.clear();
    const auto summary = Run(WithIds(row.macro));
    EXPECT_EQ(TakeOut(), WithIds(row.message));
    EXPECT_EQ(g_log.size(), 1u);
    // Only the start is compared, because objects picked before the refusal may be listed after
    // the result.
    EXPECT_EQ(g_log[0].substr(0, 6), L"cancel");
    EXPECT_EQ(summary.worst, CRhinoCommand::cancel);
    // Preselection is on here, so an object left selected by one row, such as the {c} picked
    // before {p} is refused, could answer the next row's prompt.
    doc->UnselectAll();
  }
}

TEST_F(GetTest, UnacceptablePreselectionFallsBackToPicking) {
  AddNamed(L"p")->Select();
  AddNamed(L"c", true);
  // The selected point does not pass the curve filter, so the prompt reads words instead. The
  // point also loses its selection, as the last check shows.
  g_pick.filter = ON::curve_object;
  ASSERT_TRUE(Run(WithIds(L"GtPick {c} _Enter")).Ok());
  EXPECT_EQ(g_log, (Lines{L"object c"}));
  EXPECT_EQ(Selected(), L"c");
}

TEST_F(GetTest, GroupSelectPullsInTheOtherMembers) {
  const CRhinoObject* a = AddNamed(L"a");
  const CRhinoObject* b = AddNamed(L"b");
  AddNamed(L"c");
  doc->m_group_table.AddGroup(nullptr, {a->Id(), b->Id()});
  g_pick.group = true;
  ASSERT_TRUE(Run(WithIds(L"GtPick {b} _Enter")).Ok());
  // The picked object comes first and the member it pulls in follows; c is outside the group and
  // stays out.
  EXPECT_EQ(g_log, (Lines{L"object b a"}));
  g_pick.group = false;
  g_log.clear();
  // Otherwise a and b, still selected, would count as a preselection and the macro's words would
  // not be read.
  doc->UnselectAll();
  ASSERT_TRUE(Run(WithIds(L"GtPick {b} _Enter")).Ok());
  EXPECT_EQ(g_log, (Lines{L"object b"}));
}

TEST_F(GetTest, OptionWordEndsPickingWithTheOption) {
  AddNamed(L"a");
  g_pick.pre = false;
  // The option matches without regard to case and with a leading underscore. It ends picking at
  // once, and the object picked before it stays in the result.
  ASSERT_TRUE(Run(WithIds(L"GtPick {a} _mode")).Ok());
  EXPECT_EQ(g_log, (Lines{L"option a"}));
  g_log.clear();
  // With no minimum, Enter on an empty pick gives "nothing" and not a refusal.
  g_pick.minimum = 0;
  doc->UnselectAll();
  Run(L"GtPick _Enter");
  EXPECT_EQ(g_log, (Lines{L"nothing"}));
}

// ---- GetNumber ----

TEST_F(GetTest, NumberLimitsAndDefaults) {
  struct Setup {
    double lower = ON_UNSET_VALUE, upper = ON_UNSET_VALUE;
    bool strict = false, hasDefault = false, acceptNothing = false;
    double defaultValue = 0;
  };
  // Static, so that the lambda can read it without a capture; the loop below assigns it anew
  // before each run.
  static Setup setup;
  g_numberCommand.body = [](const CRhinoCommandContext&) {
    CRhinoGetNumber gn;
    // An unset bound is not passed on, so a row can leave either side open.
    if (setup.lower != ON_UNSET_VALUE) gn.SetLowerLimit(setup.lower, setup.strict);
    if (setup.upper != ON_UNSET_VALUE) gn.SetUpperLimit(setup.upper, setup.strict);
    if (setup.hasDefault) gn.SetDefaultNumber(setup.defaultValue);
    gn.AcceptNothing(setup.acceptNothing);
    const CRhinoGet::result r = gn.GetNumber();
    g_log.push_back(r == CRhinoGet::number ? ON_wString::FormatToString(L"%.17g", gn.Number()).str() : ResultName(r));
    return gn.CommandResult();
  };
  // Rows fill Setup in field order: lower, upper, strict, hasDefault, acceptNothing, defaultValue.
  // Limits include their ends unless strict, so 10 passes {0, 10} but fails {0, 10, true} with "<
  // 10". 1e400 is too large for a double and is refused, not turned into infinity. Enter counts
  // only with a default, which gives 4, or with acceptNothing; elsewhere it is a bad number.
  // _Cancel ends the prompt without a message.
  const struct {
    Setup setup;
    const wchar_t* words;
    std::wstring logged, message;
  } rows[] = {
      {{0, 10}, L"5", L"5", L""},
      {{0, 10}, L"10", L"10", L""},
      {{0, 10}, L"0", L"0", L""},
      {{0, 10}, L"10.5", L"cancel", L"Line 1: \"10.5\" is not a number <= 10.\n"},
      {{0, 10}, L"-0.25", L"cancel", L"Line 1: \"-0.25\" is not a number >= 0.\n"},
      {{0, 10, true}, L"0", L"cancel", L"Line 1: \"0\" is not a number > 0.\n"},
      {{0, 10, true}, L"10", L"cancel", L"Line 1: \"10\" is not a number < 10.\n"},
      {{}, L"1.5e3", L"1500", L""},
      {{}, L"-.5", L"-0.5", L""},
      {{}, L"1e400", L"cancel", L"Line 1: \"1e400\" is not a number.\n"},
      {{}, L"1,5", L"cancel", L"Line 1: \"1,5\" is not a number.\n"},
      {{}, L"nan", L"cancel", L"Line 1: \"nan\" is not a number.\n"},
      {{ON_UNSET_VALUE, ON_UNSET_VALUE, false, true, false, 4}, L"_Enter", L"4", L""},
      {{ON_UNSET_VALUE, ON_UNSET_VALUE, false, false, true}, L"Enter", L"nothing", L""},
      {{}, L"_Enter", L"cancel", L"Line 1: \"_Enter\" is not a number.\n"},
      {{}, L"_Cancel", L"cancel", L""},
      {{}, L"", L"cancel", L"Line 1: command GtNumber needs more input.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << ON_wString(row.words).ToUtf8());
    setup = row.setup;
    g_log.clear();
    Run(std::wstring(L"GtNumber ") + row.words);
    EXPECT_EQ(g_log, (Lines{row.logged}));
    EXPECT_EQ(TakeOut(), row.message);
  }
}

// ---- options ----

TEST_F(GetTest, OptionsTakeValuesWithNameEqualsValueOrTheNextWord) {
  g_optionCommand.body = [](const CRhinoCommandContext&) {
    // The prompt writes count and flag through the pointers given below, so they must live as long
    // as the loop that uses it.
    double count = 3;
    bool flag = false;
    CRhinoGetOption go;
    go.SetCommandPrompt(L"Option");
    go.AcceptNothing();
    const int iCount = go.AddCommandOptionNumber(RHCMDOPTNAME(L"Count"), &count, nullptr, true, 1, 10);
    const int iFlag = go.AddCommandOptionToggle(RHCMDOPTNAME(L"Flag"), RHCMDOPTVALUE(L"No"), RHCMDOPTVALUE(L"Yes"), flag, &flag);
    const int iMode = go.AddCommandOptionList(RHCMDOPTNAME(L"Mode"), {RHCMDOPTVALUE(L"Fast"), RHCMDOPTVALUE(L"Exact")}, 0);
    const int iGo = go.AddCommandOption(RHCMDOPTNAME(L"Go"));
    // Indices start at 1 and follow the order of adding. A mismatch leaves the log empty, so each
    // row would fail.
    if (iCount != 1 || iFlag != 2 || iMode != 3 || iGo != 4) return CRhinoCommand::failure;
    int mode = 0;
    // One option ends one GetOption call, so the same prompt is asked again until Enter. Values
    // set in earlier rounds are kept.
    for (;;) {
      const CRhinoGet::result r = go.GetOption();
      if (r == CRhinoGet::nothing) break;
      if (r != CRhinoGet::option) {
        g_log.push_back(L"cancel");
        return go.CommandResult();
      }
      // No variable is bound to the list, so its choice is read from the option record, and only
      // when that option is the one answered.
      if (go.Option()->m_option_index == iMode) mode = go.Option()->m_list_current_index;
      g_log.push_back(go.Option()->EnglishOptionName());
    }
    g_log.push_back(ON_wString::FormatToString(L"count %g flag %d mode %d", count, flag ? 1 : 0, mode).str());
    return CRhinoCommand::success;
  };
  const struct {
    const wchar_t* words;
    Lines logged;
    std::wstring message;
  } rows[] = {
      {L"Count=5 Flag=Yes Mode=exact _Go _Enter", {L"Count", L"Flag", L"Mode", L"Go", L"count 5 flag 1 mode 1"}, L""},
      {L"_count 7 flag FLAG flag _Enter", {L"Count", L"Flag", L"Flag", L"Flag", L"count 7 flag 1 mode 0"}, L""},
      {L"Flag=true Flag=off Mode Exact Enter", {L"Flag", L"Flag", L"Mode", L"count 3 flag 0 mode 1"}, L""},
      {L"Count=11", {L"cancel"}, L"Line 1: \"Count=11\" is not a number <= 10 for Count.\n"},
      {L"Count=0", {L"cancel"}, L"Line 1: \"Count=0\" is not a number >= 1 for Count.\n"},
      {L"Count=2.5", {L"cancel"}, L"Line 1: \"Count=2.5\" is not an integer for Count.\n"},
      {L"Count\nx", {L"cancel"}, L"Line 2: \"x\" is not a number for Count.\n"},
      {L"Mode=Slow", {L"cancel"}, L"Line 1: \"Mode=Slow\" is not Fast or Exact for Mode.\n"},
      {L"Flag=maybe", {L"cancel"}, L"Line 1: \"Flag=maybe\" is not No or Yes for Flag.\n"},
      {L"Go=1", {L"cancel"}, L"Line 1: \"Go=1\" is not an option (Go takes no value).\n"},
      {L"Other", {L"cancel"}, L"Line 1: \"Other\" is not an option; the options are Count, Flag, Mode and Go.\n"},
      {L"Count", {L"cancel"}, L"Line 1: command GtOption needs more input at: Option (Count=)\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << ON_wString(row.words).ToUtf8());
    g_log.clear();
    Run(std::wstring(L"GtOption ") + row.words);
    EXPECT_EQ(g_log, row.logged);
    EXPECT_EQ(TakeOut(), row.message);
  }
}

}  // namespace

namespace {

// ---- grips ----

TEST_F(GetTest, GripAnswersNameAGripOfAnObjectWhosePointsAreOn) {
  const CRhinoObject* curve = AddNamed(L"c", true);
  const CRhinoObject* other = AddNamed(L"d", true);
  // Only c has its points on; d stays off for the refusal rows.
  curve->EnableGrips(true);
  g_pick.filter = ON::grip_object;
  g_pick.pre = false;
  g_pick.maximum = 2;
  // Replaces the body from SetUp with one that also logs the grip: name:index@x, or "none" where
  // the reference has no grip.
  g_pickCommand.body = [](const CRhinoCommandContext& context) {
    CRhinoGetObject go;
    go.SetGeometryFilter(g_pick.filter);
    go.EnablePreSelect(g_pick.pre);
    const CRhinoGet::result r = go.GetObjects(g_pick.minimum, g_pick.maximum);
    std::wstring line = ResultName(r);
    for (int i = 0; i < go.ObjectCount(); ++i) {
      const CRhinoGripObject* grip = go.Object(i).GripObject();
      line += L" " + context.m_doc.LookupObject(go.Object(i).ObjectUuid())->Attributes().m_name.str() + L":" +
              (grip ? std::to_wstring(grip->m_grip_index) + L"@" + std::to_wstring((int)grip->GripLocation().x) : L"none");
    }
    g_log.push_back(line);
    return go.CommandResult();
  };
  // A grip is an object, by @name or id, then a colon and an index. The curve runs from x = 0 to x
  // = 1, so index 1 logs @1 and index 0 logs @0. Two picks fill the maximum, so no Enter is
  // needed.
  ASSERT_TRUE(Run(WithIds(L"GtPick @c:1 {c}:0")).Ok());
  EXPECT_EQ(g_log, (Lines{L"object c:1@1 c:0@0"}));

  // The line has two control points, so index 2 is out of range, while -1 and 0.5 are not indices
  // at all and get another message. An object without an index is refused too.
  struct Row {
    std::wstring macro, message;
  } rows[] = {{L"GtPick @d:0", L"Line 1: \"@d:0\" is not a grip of an object whose points are on.\n"},
              {L"GtPick @c:2", L"Line 1: \"@c:2\" is not a grip of an object whose points are on.\n"},
              {L"GtPick @c:-1", L"Line 1: \"@c:-1\" is not a grip index (0, 1, 2, ...).\n"},
              {L"GtPick @c:0.5", L"Line 1: \"@c:0.5\" is not a grip index (0, 1, 2, ...).\n"},
              {L"GtPick @nobody:0", L"Line 1: \"@nobody:0\" is not a grip of an object in the document.\n"},
              {L"GtPick @c", L"Line 1: \"@c\" is not a grip (ID:INDEX).\n"}};
  for (const Row& row : rows) {
    g_log.clear();
    // Empties the output first, so the check below sees this row's message alone.
    TakeOut();
    EXPECT_EQ(Run(row.macro).worst, CRhinoCommand::cancel) << row.macro;
    EXPECT_EQ(TakeOut(), row.message) << row.macro;
    EXPECT_EQ(g_log, (Lines{L"cancel"})) << row.macro;
  }
  // Naming a grip of d must not turn its points on.
  EXPECT_FALSE(other->GripsOn());
}

TEST_F(GetTest, AGripReferenceFollowsItsOwnerAndFailsWhenThePointsGoOff) {
  const CRhinoObject* curve = AddNamed(L"c", true);
  curve->EnableGrips(true);
  // The reference is to the curve itself plus a grip index, so Object still gives the curve.
  const CRhinoObjRef ref(curve, 1);
  ASSERT_TRUE(ref.IsGrip());
  ASSERT_NE(ref.GripObject(), nullptr);
  EXPECT_EQ(ref.GripObject()->GripLocation(), ON_3dPoint(1, 0, 0));
  EXPECT_EQ(ref.Object(), curve);
  EXPECT_EQ(CRhinoObjRef(curve, 2).GripObject(), nullptr);
  curve->EnableGrips(false);
  // The same reference gave a grip before: it is looked up on each call, so a caller has to test
  // for null again once the points may have gone off.
  EXPECT_EQ(ref.GripObject(), nullptr);
  EXPECT_EQ(CRhinoObjRef(curve).GripObject(), nullptr);
}

}  // namespace
