// Undo and Redo give back exactly one step. A chain of steps is made as a
// user makes it, the document's state taken between the steps; then every
// step is undone and redone one at a time, pressed at other times than the
// steps were made at. After Undo x j the state is the one after N - j steps,
// after Redo x j the one after j: the objects at 0, 0.5 and 1 s and where
// they stand now, the timeline's rows, keys and clips, whether Save works,
// and the time, which is the time the step was made at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "undo_chains.h"
#include "on_uuid.h"

namespace vorlane::host::test {
namespace {
namespace undo_steps {

// One step: the commands that make one undo record, made at `time` (a seek
// before it; none when the step goes on where the one before left off).
// `handMove`: the step is a move by hand that nothing keys yet, so the
// state after it is taken without seeking (a seek would take the move back).
struct Step {
  std::string name;
  std::optional<double> time;
  std::vector<std::string> macros;
  bool handMove = false;
};

struct Chain {
  std::string name;
  std::vector<std::string> scene;  // ends with the timeline open
  std::vector<Step> steps;
  // Where Undo and Redo are pressed (after a look, which ends at 1 s).
  std::optional<double> pressAt;
  // Each press comes after a Play from there, a Stop and a seek back: none
  // of them is a step, so the press gives back the same step.
  bool playedFirst = false;
};

std::vector<std::string> Select(std::initializer_list<const char*> names) {
  std::vector<std::string> macros = {"SelNone"};
  for (const char* name : names) macros.push_back(std::string("SelName ") + name);
  return macros;
}

std::vector<std::string> Then(std::vector<std::string> macros, std::initializer_list<const char*> more) {
  macros.insert(macros.end(), more.begin(), more.end());
  macros.push_back("SelNone");
  return macros;
}

std::string Seconds(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", t);
  return text;
}

// ---- what a state is made of, read from the output ----


// What one look at the document printed.
struct State {
  double time = -1;
  std::vector<std::string> rows;  // the timeline's rows, keys and clips, as far as they do not depend on the time
  std::string now;                // List where the user stands
  bool saved = false;
  std::vector<std::string> at;    // List at 0, 0.5 and 1 s (empty: not looked at)
};

// How far a number printed by two runs may differ.
constexpr double kNumberTolerance = 1e-6;

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// A layout line without the playhead and the selection, which follow the
// time and the user's clicks.
std::string RowText(std::string line) {
  for (const std::string cut : {" active", " hidden"}) {
    const size_t at = line.find(cut);
    if (at != std::string::npos && at + cut.size() == line.size()) line.erase(at);
  }
  const size_t playhead = line.find(" playhead ");
  if (playhead != std::string::npos) {
    size_t end = line.find(' ', playhead + 10);
    line.erase(playhead, end == std::string::npos ? std::string::npos : end - playhead);
  }
  return line;
}

// A row of steps and the steps a fresh run of it keeps.
struct KeptRow {
  std::string name;
  std::vector<std::string> steps, kept;
};

class UndoStepsHost : public HostMacroTest {
 protected:
  // Runs the steps, and apart the steps kept, each from the document with
  // `before` first, and expects both to List the same at once and at 0,
  // 0.5 and 1 s.
  void ExpectAsAFreshRunOfTheKept(const std::string& file, const std::vector<std::string>& before,
                                  const std::vector<std::string>& steps, const std::vector<std::string>& kept) {
    const std::vector<std::string> look = {"SelNone",      "Wait 50", "List",       "TMN_Seek 0", "List",
                                           "TMN_Seek 0.5", "List",    "TMN_Seek 1", "List"};
    const HostRun fresh = RunHostProgram(MacroArgs(Joined({before, kept, look}), {"--open", file}), dir.Path());
    const HostRun taken = RunHostProgram(MacroArgs(Joined({before, steps, look}), {"--open", file}), dir.Path());
    ASSERT_EQ(fresh.exitCode, 0) << fresh.out;
    ASSERT_EQ(taken.exitCode, 0) << taken.out;
    const std::vector<std::vector<std::string>> expected = ListBlocks(fresh.out), actual = ListBlocks(taken.out);
    ASSERT_EQ(expected.size(), 4u) << fresh.out;
    ASSERT_EQ(actual.size(), 4u) << taken.out;
    const char* const when[] = {"at once", "at 0 s", "at 0.5 s", "at 1 s"};
    for (size_t k = 0; k < 4; ++k)
      EXPECT_TRUE(SameTextWithin(JoinLines(actual[k]), JoinLines(expected[k]), kNumberTolerance))
          << when[k] << ":\n"
          << JoinLines(actual[k]) << "expected\n"
          << JoinLines(expected[k]);
  }
  // Each row's steps against a fresh run of the steps it keeps, as above.
  void ExpectEachAsAFreshRunOfTheKept(const std::string& file, const std::vector<std::string>& before,
                                      const std::vector<KeptRow>& rows) {
    for (const KeptRow& row : rows) {
      SCOPED_TRACE(row.name);
      ExpectAsAFreshRunOfTheKept(file, before, row.steps, row.kept);
    }
  }

  // The generated chains' scene parts named `whats`, made and saved as
  // `name`, then each row on that document as above.
  void ExpectEachOnThePartsAsAFreshRunOfTheKept(const std::string& name, const std::vector<std::string>& whats,
                                                const std::vector<KeptRow>& rows);

  // The look at the document: the timeline, List, Save and, unless a hand
  // move waits for its key, List at three times, ending at 1 s.
  static std::vector<std::string> Look(bool atTimes) {
    std::vector<std::string> m = {"SelNone", "Wait 50", "TMN_TimelineLayout", "List", "Save look.vdoc"};
    if (atTimes) m.insert(m.end(), {"TMN_Seek 0", "List", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List"});
    return m;
  }

  // Reads the looks of the output in order.
  static std::vector<State> Looks(const std::string& out) {
    std::vector<State> looks;
    const std::vector<Printed> commands = SplitAtCommands(out);
    for (size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].command != "TMN_TimelineLayout") continue;
      State s;
      for (const std::string& line : commands[i].lines) {
        if (line.rfind("Timeline: view ", 0) == 0) {
          const size_t t = line.find(" time ");
          if (t != std::string::npos) s.time = std::atof(line.c_str() + t + 6);
        } else if (line.rfind("Timeline: row ", 0) == 0 || line.rfind("Timeline: key ", 0) == 0 ||
                   line.rfind("Timeline: clip ", 0) == 0) {
          s.rows.push_back(RowText(line));
        }
      }
      size_t k = i + 1;
      if (k < commands.size() && commands[k].command == "List") s.now = JoinLines(commands[k++].lines);
      if (k < commands.size() && commands[k].command == "Save") {
        s.saved = true;
        for (const std::string& line : commands[k].lines)
          if (line.find("failed") != std::string::npos) s.saved = false;
        ++k;
      }
      while (k + 1 < commands.size() && commands[k].command == "TMN_Seek" && commands[k + 1].command == "List") {
        s.at.push_back(JoinLines(commands[k + 1].lines));
        k += 2;
      }
      looks.push_back(s);
    }
    return looks;
  }

  static void ExpectSame(const State& actual, const State& expected, double time, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.time, time, 1e-6) << "the time";
    EXPECT_TRUE(actual.saved) << "Save failed";
    EXPECT_EQ(JoinLines(actual.rows), JoinLines(expected.rows)) << "the timeline";
    EXPECT_TRUE(SameTextWithin(actual.now, expected.now, kNumberTolerance)) << "where the objects stand now:\n"
                                                    << actual.now << "expected\n"
                                                    << expected.now;
    ASSERT_EQ(actual.at.size(), expected.at.size());
    const char* times[] = {"0 s", "0.5 s", "1 s"};
    for (size_t i = 0; i < actual.at.size(); ++i)
      EXPECT_TRUE(SameTextWithin(actual.at[i], expected.at[i], kNumberTolerance)) << "at " << times[i] << ":\n"
                                                          << actual.at[i] << "expected\n"
                                                          << expected.at[i];
  }

  // Makes the chain, then undoes every step and redoes every step, in one run.
  void Check(const Chain& chain, const std::vector<std::string>& args = {}) {
    SCOPED_TRACE(chain.name);
    const std::vector<Step>& steps = chain.steps;
    const size_t n = steps.size();
    std::vector<std::string> macros = chain.scene;
    // After each step k (0: the scene): where it left off, then the look
    // from the time the next step is made at (the state the next step's Undo gives back).
    auto lookAfter = [&](size_t k) {
      const bool hand = k > 0 && steps[k - 1].handMove;
      macros.insert(macros.end(), {"SelNone", "Wait 50", "TMN_TimelineLayout", "List"});
      if (k < n && steps[k].time) macros.push_back("TMN_Seek " + Seconds(*steps[k].time));
      const std::vector<std::string> look = Look(!hand);
      macros.insert(macros.end(), look.begin(), look.end());
      if (k < n && steps[k].time && !hand) macros.push_back("TMN_Seek " + Seconds(*steps[k].time));
    };
    lookAfter(0);
    for (size_t k = 0; k < n; ++k) {
      macros.insert(macros.end(), steps[k].macros.begin(), steps[k].macros.end());
      lookAfter(k + 1);
    }
    auto press = [&](const char* command, bool seeks) {
      if (chain.pressAt && seeks && chain.playedFirst)
        macros.insert(macros.end(),
                      {"TMN_Seek " + Seconds(*chain.pressAt), "TMN_Transport Play", "Wait 100", "TMN_Transport Stop"});
      if (chain.pressAt && seeks) macros.push_back("TMN_Seek " + Seconds(*chain.pressAt));
      macros.push_back(command);
    };
    bool seeks = !steps[n - 1].handMove;
    for (size_t j = 1; j <= n; ++j) {
      press("Undo", seeks);
      seeks = !(n - j > 0 && steps[n - j - 1].handMove);
      const std::vector<std::string> look = Look(seeks);
      macros.insert(macros.end(), look.begin(), look.end());
    }
    for (size_t j = 1; j <= n; ++j) {
      press("Redo", seeks);
      seeks = !steps[j - 1].handMove;
      const std::vector<std::string> look = Look(seeks);
      macros.insert(macros.end(), look.begin(), look.end());
    }
    const HostRun run = RunHostProgram(MacroArgs(macros, args), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<State> looks = Looks(run.out);
    // Per step k: where it left off (left[k]) and the look before the next
    // step (made[k]); then the looks after each Undo and each Redo.
    ASSERT_EQ(looks.size(), 2 * (n + 1) + 2 * n) << run.out;
    std::vector<State> left, made;
    for (size_t k = 0; k <= n; ++k) {
      left.push_back(looks[2 * k]);
      made.push_back(looks[2 * k + 1]);
    }
    for (size_t j = 1; j <= n; ++j) {
      // The Undo of step N - j + 1 gives back the state before it, at the time it was made at.
      const size_t k = n - j + 1;
      State expected = made[k - 1];
      if (expected.at.empty() || looks[2 * (n + 1) + j - 1].at.empty()) expected.at.clear();
      ExpectSame(looks[2 * (n + 1) + j - 1], expected, made[k - 1].time,
                 "Undo x " + std::to_string(j) + " (of \"" + steps[k - 1].name + "\")");
    }
    for (size_t j = 1; j <= n; ++j) {
      // The Redo of step j gives back the state after it, at the time it left off at.
      State expected = left[j];
      expected.at = made[j].at;
      expected.saved = true;
      const State& redone = looks[2 * (n + 1) + n + j - 1];
      if (redone.at.empty()) expected.at.clear();
      ExpectSame(redone, expected, left[j].time, "Redo x " + std::to_string(j) + " (of \"" + steps[j - 1].name + "\")");
    }
  }

  // Two objects made by `objects`, named `a` and `b` in both id orders: the
  // chain `make` builds from the scene that names them (the timeline open)
  // runs in each, the document with the objects opened first.
  void CheckInBothIdOrders(const std::vector<std::string>& objects, const std::string& a, const std::string& b,
                           const std::function<Chain(std::vector<std::string>)>& make);

  // The document `make` builds, saved once with the id of the object named
  // `a` before the id of `b` in the order the plug-in's id maps keep, and
  // once after it: where a command makes one of them (GD2 its proxy), no
  // name can give the order, so the scene is made again until both came.
  std::vector<std::string> FilesInBothIdOrders(const std::vector<std::string>& make, const std::string& a,
                                               const std::string& b);
};

const std::vector<std::string> kTimeline = {"Vorlane", "PanelSize Vorlane1.1.6 900 400", "SelNone"};

void UndoStepsHost::ExpectEachOnThePartsAsAFreshRunOfTheKept(const std::string& name,
                                                           const std::vector<std::string>& whats,
                                                           const std::vector<KeptRow>& rows) {
  std::vector<size_t> parts;
  for (size_t p = 0; p < undo_chains::Scene().size(); ++p)
    if (std::find(whats.begin(), whats.end(), undo_chains::Scene()[p].what) != whats.end()) parts.push_back(p);
  ASSERT_EQ(parts.size(), whats.size());
  const std::string file = dir.File(name);
  const HostRun made = Run(Joined({undo_chains::SceneMacros(parts), {"Save " + file}}));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ExpectEachAsAFreshRunOfTheKept(file, kTimeline, rows);
}


void UndoStepsHost::CheckInBothIdOrders(const std::vector<std::string>& objects, const std::string& a,
                                        const std::string& b,
                                        const std::function<Chain(std::vector<std::string>)>& make) {
  const std::string file = dir.File("objects.vdoc");
  const HostRun made = Run(Joined({objects, {"List", "Save " + file}}));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  std::vector<std::string> ids = ListIdsInUuidOrder(made.out);
  ASSERT_EQ(ids.size(), 2u);
  for (const bool aFirst : {true, false}) {
    std::vector<std::string> named = ids;
    if (!aFirst) std::swap(named[0], named[1]);
    Chain chain = make(Joined(
        {{"SelNone", "SelID " + named[0], "Name " + a, "SelNone", "SelID " + named[1], "Name " + b, "SelNone"},
         kTimeline}));
    chain.name += (chain.name.empty() ? "" : ", ") + std::string("the id of ") + a + (aFirst ? " first" : " last");
    Check(chain, {"--open", file});
  }
}

std::vector<std::string> UndoStepsHost::FilesInBothIdOrders(const std::vector<std::string>& make,
                                                              const std::string& a, const std::string& b) {
  std::vector<std::string> files(2);
  for (int attempt = 0; attempt < 64 && (files[0].empty() || files[1].empty()); ++attempt) {
    const std::string file = dir.File("order" + std::to_string(attempt) + ".vdoc");
    const HostRun made = Run(Joined({make, {"List", "Save " + file}}));
    EXPECT_EQ(made.exitCode, 0) << made.out;
    std::string idA, idB;
    for (const ListLine& line : ListLines(made.out)) {
      if (line.rest.rfind("\"" + a + "\" ", 0) == 0) idA = line.id;
      if (line.rest.rfind("\"" + b + "\" ", 0) == 0) idB = line.id;
    }
    if (idA.empty() || idB.empty()) {
      ADD_FAILURE() << a << " or " << b << " missing:\n" << made.out;
      break;
    }
    const bool aFirst = ON_UuidByteLess()(ON_UuidFromString(idA.c_str()), ON_UuidFromString(idB.c_str()));
    std::string& slot = files[aFirst ? 0 : 1];
    if (slot.empty()) slot = file;
  }
  EXPECT_FALSE(files[0].empty() || files[1].empty()) << "the ids never came in both orders";
  std::erase(files, std::string());
  return files;
}

// Curl1 and YJ1 on curves, with a box scaled after them, in a timeline
// that was open and idle before they ran: each command's row shows as its
// Redo shows it, and the Curl controller stands where its parameters put it
// (an Undo of a later step, once a seek has posed the scene, leaves it there
// at every time, as before the step).
TEST_F(UndoStepsHost, CurveCommandsAreUndoneAndRedoneOneStepAtATime) {
  Check({"Curl1 of a strip, YJ1 of a polyline, then a box scaled",
         test::Joined({{"Box 20,10,0 21,11,1", "Name Lone", "Polyline 60,42,0 60,40,0 64,40,0 _Enter", "SelLast",
                        "Name Poly", "SelNone",
                        "Polyline 0,80,0 1,80,0 2,80,0 3,80,0 4,80,0 5,80,0 6,80,0 7,80,0 8,80,0 9,80,0 10,80,0 _Enter",
                        "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast", "Name Strip", "SelNone"},
                       kTimeline, {"Wait 50"}}),
         {{"Curl1 of the strip", 0.0, Then(Select({"Strip"}), {"Curl1 _Enter _Enter _Enter"})},
          {"YJ1 of the polyline", 0.5, {"SelNone", "YJ1 @Poly @Poly:1 @Poly:0 @Poly:2 1", "SelNone"}},
          {"the box scaled", 0.0, Then(Select({"Lone"}), {"Scale 20,10,0 1.5"})}},
         0.75});
}

// A bake run again, undone: no fall is doubled, and the body is at rest once
// every bake is undone. Run again with a weaker gravity, so that it changes
// something (the same bake again would leave no record).
TEST_F(UndoStepsHost, ABakeRunAgainIsUndoneAndRedoneOneStepAtATime) {
  const std::vector<std::string> gravity = Then(Select({"Drop"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"});
  Check({"gravity, relax, gravity again",
         test::Joined({{"Box 0,0,4 1,1,5", "Name Drop", "Mesh Sphere 0,14,2 2 16", "Name Blob"}, kTimeline}),
         {{"gravity", 0.0, gravity},
          {"relax", 0.0, Then(Select({"Blob"}), {"TMNRelaxMesh _Enter _Enter _Enter _Enter"})},
          {"gravity again, weaker", 0.0, Then(Select({"Drop"}), {"TMNGravitySim _Enter _Enter 5 _Enter _Enter"})}},
         std::nullopt});
}

// Rigid bakes run again where their first bake posed the body (each starts
// from its track's rest, once with a hand move made there), and a rigid push
// on a body a path carries (baked where it stands), undone and redone at
// another time: every Undo gives the body back on the bake before it, every
// Redo on the bake run again.
TEST_F(UndoStepsHost, RigidBakesRunAgainWhereTheyPosedTheirBodiesAreUndoneAndRedoneOneStepAtATime) {
  const std::vector<std::string> gravity = Then(Select({"Drop"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"});
  const std::vector<std::string> push = {"SelNone", "TMNRigidPushBake @D @A _Enter _Enter _Enter _Enter", "SelNone"};
  Check({"gravity and push run again at posed times, push of a path rider",
         test::Joined({{"Box 0,0,4 1,1,5", "Name Drop", "Line 0,-5,0 10,-5,0", "Name Path", "Box 0,12,0 4,14,2",
                        "Name B", "Box -3,-6,0 -1,-4,1", "Name Pusher", "Box 0,20,0 2,22,2", "Name D",
                        "Box 3,20,0 4,21,1", "Name A", "SelNone"},
                       kTimeline}),
         {{"gravity of Drop", 0.0, gravity},
          {"gravity of Drop again at 0.75 s", 0.75, gravity},
          {"Drop moved at 1.5 s", 1.5, Then(Select({"Drop"}), {"Move 0,0,0 3,0,0"}), true},
          {"gravity of Drop again at 1.5 s", std::nullopt, gravity},
          {"K of D at rest", 0.0, Then(Select({"D"}), {"K"})},
          {"D moved at 2 s", 2.0, Then(Select({"D"}), {"Move 0,0,0 8,0,0"}), true},
          {"K of D at 2 s", std::nullopt, Then(Select({"D"}), {"K"})},
          {"rigid push of A", 0.0, push},
          {"rigid push of A again at 0.5 s", 0.5, push},
          {"GD1 of B", 0.0, {"SelNone", "GD1 @Path @B", "SelNone"}},
          {"rigid push of B at 0.5 s", 0.5, {"SelNone", "TMNRigidPushBake @Pusher @B _Enter _Enter _Enter _Enter", "SelNone"}}},
         0.25});
}

// Steps of the motion commands and of the structure, with hand moves keyed
// later and steps made at other times than the Undo is pressed at.
TEST_F(UndoStepsHost, MotionCommandsAndStructureChangesAreUndoneAndRedoneOneStepAtATime) {
  // A cleared explosion leaves its object where it stands; the Undo of a key
  // on another object does not move it.
  Check({"BZ1, cleared at 0.5 s, then K on another box",
         test::Joined({{"Box 30,0,0 31,1,1", "Name Part", "Box 0,0,0 1,1,1", "Name Crate"}, kTimeline}),
         {{"BZ1 at rest", 0.0, Then(Select({"Part"}), {"BZ1"})},
          {"Part moved up at 1 s", 1.0, Then(Select({"Part"}), {"Move 0,0,0 0,0,2"}), true},
          {"BZ1 at 1 s", std::nullopt, Then(Select({"Part"}), {"BZ1"})},
          {"BZ1Clear at 0.5 s", 0.5, Then(Select({"Part"}), {"BZ1Clear"})},
          {"K on Crate", 0.5, Then(Select({"Crate"}), {"K"})}},
         0.25});
  // Play and Stop between the presses make no step: each press gives back
  // one step of the user's, with a follower of a keyed box and a proxy
  // standing in for its source.
  Check(
      {"K, a hand move, K at 1 s, GD2 and K on its proxy, pressed after Play, Stop and a seek",
       test::Joined({{"Line 0,-5,0 10,-5,0", "Name Path", "Box 0,8,0 1,9,1", "Name A", "Box 4,8,0 5,9,1",
                      "Name Follower", "Box 0,0,0 4,2,2", "Name S", "SelNone", "TMN_Follow @A @Follower On", "SelNone"},
                     kTimeline}),
       {{"K of A at rest", 0.0, Then(Select({"A"}), {"K"})},
        {"A moved at 1 s", 1.0, Then(Select({"A"}), {"Move 0,0,0 2,0,0"}), true},
        {"K of A at 1 s", std::nullopt, Then(Select({"A"}), {"K"})},
        {"GD2 of S along the path", 0.0, {"SelNone", "GD2 @Path @S", "SelNone"}},
        {"K on S's proxy at 1 s", 1.0, Then(Select({"S_proxy"}), {"K"})}},
       0.5,
       true});
  // The time comes back with the step: keyed at 1 s, undone and redone at
  // another time; a follow made at 2 s binds at 0 s, and its Undo gives back
  // 2 s, its Redo 0 s.
  Check({"K, a hand move and K at 1 s, a follow at 2 s",
         test::Joined({{"Box 0,0,0 1,1,1", "Name A", "Box 0,3,0 1,4,1", "Name B"}, kTimeline}),
         {{"K at rest", 0.0, Then(Select({"A"}), {"K"})},
          {"A moved at 1 s", 1.0, Then(Select({"A"}), {"Move 0,0,0 2,0,0"}), true},
          {"K at 1 s", std::nullopt, Then(Select({"A"}), {"K"})},
          {"B follows A at 2 s", 2.0, {"SelNone", "TMN_Follow @A @B On", "SelNone"}}},
         3.0});
}

// Every family of motion command, structure changes, a hand turn, scale
// and move keyed later, with a follower bound to a keyed box and a pinned
// four-bar in a scene saved and opened again (Open starts the undo history).
TEST_F(UndoStepsHost, ALongChainOfCommandsIsUndoneAndRedoneOneStepAtATime) {
  const std::vector<std::string> scene =
      test::Joined({PinnedFourBar(),
                    {"SelNone", "Line 0,-5,0 10,-5,0", "Name Path", "Box 0,8,0 1,9,1", "Name A", "Box 4,8,0 5,9,1",
                     "Name B", "Box 8,8,0 9,9,1", "Name Follower", "Mesh 0,12,0 4,14,2", "Name M", "Box 12,8,0 13,9,1", "Name E", "SelNone",
                     "TMN_Follow @A @Follower On", "SelNone", "Save scene.vdoc", "Open scene.vdoc"},
                    kTimeline});
  Check({"K, XZ1, YD1, BZ1, GD1, GD2, structure and a follower",
         scene,
         {{"K of A at rest", 0.0, Then(Select({"A"}), {"K"})},
          {"A turned at 1 s", 1.0, Then(Select({"A"}), {"Rotate 0.5,8.5,0 90"}), true},
          {"K of A at 1 s", std::nullopt, Then(Select({"A"}), {"K"})},
          {"XZ1 of B", 0.5, Then(Select({"B"}), {"XZ1"})},
          {"B moved at 1 s", 1.0, Then(Select({"B"}), {"Move 0,0,0 0,2,0"}), true},
          {"YD1 of B at 1 s", std::nullopt, Then(Select({"B"}), {"YD1"})},
          {"GD2 of M along the path", 0.0, {"SelNone", "GD2 @Path @M", "SelNone"}},
          {"A named Crate", 0.5, Then(Select({"A"}), {"Name Crate"})},
          {"B hidden", 0.5, Then(Select({"B"}), {"Hide"})},
          {"a copy of the crate", 0.25, Then(Select({"Crate"}), {"Copy 0,0,0 0,0,5"})},
          {"the crate scaled at 0.5 s", 0.5, Then(Select({"Crate"}), {"Scale 0.5,8.5,0 2"}), true},
          {"K of the crate's scale", std::nullopt, Then(Select({"Crate"}), {"K"})},
          {"BZ1 of E at rest", 0.0, Then(Select({"E"}), {"BZ1"})},
          {"E moved up at 1 s", 1.0, Then(Select({"E"}), {"Move 0,0,0 0,0,2"}), true},
          {"BZ1 of E at 1 s", std::nullopt, Then(Select({"E"}), {"BZ1"})},
          {"the follower locked", 0.5, Then(Select({"Follower"}), {"Lock"})}},
         0.75});
}

// A group turned by XZ1 and a gravity bake on one member, made at rest and
// made while the turn has moved it, undone and redone at 3 s: the baked
// member comes back on its own fall and the other on the group's turn,
// whichever member held the turn.
TEST_F(UndoStepsHost, AGravityBakeOnAGroupTurnedByXZ1IsUndoneAndRedoneWhateverTheIds) {
  const char* gravity = "TMNGravitySim _Enter _Enter _Enter _Enter _Enter";
  for (const double bakedAt : {0.0, 0.25}) {
    CheckInBothIdOrders({"Box 0,0,1 2,2,3", "Box 4,0,1 6,2,3"}, "A", "B", [&](std::vector<std::string> scene) {
      return Chain{"gravity of A at " + Seconds(bakedAt) + " s",
                   std::move(scene),
                   {{"Group", 0.0, Then(Select({"A", "B"}), {"Group"})},
                    {"XZ1 of the group", 0.0, Then(Select({"A", "B"}), {"XZ1"})},
                    {"gravity of A", bakedAt, Then(Select({"A"}), {gravity})}},
                   3.0};
    });
  }
}

// A four-bar whose crank is keyed, its rocker baked by gravity at 0.75 s,
// exploded by BZ1 and baked again: every step is taken back to where a fresh
// run stands it, whichever of the two bars has the lower id. The solve of a
// time held neither bar (both off their ground pins between keys) and took
// them in id order, so the one that sorted first led and the other gave way:
// the crank stood 26 degrees off its keys in one order and not the other.
TEST_F(UndoStepsHost, GravityBakesOfAFourBarsRockerAreUndoneWhateverTheIds) {
  const char* gravity = "TMNGravitySim _Enter _Enter _Enter _Enter _Enter";
  const char* bar = "Box -0.1,-0.1,-0.1 0.1,1.1,0.1";
  CheckInBothIdOrders({bar, bar}, "Crank", "Rocker", [&](std::vector<std::string> scene) {
    return Chain{"gravity of the rocker",
                 Joined({std::move(scene),
                         Then(Select({"Rocker"}), {"Move 0,0,0 4,0,0", "Scale 4,0,0 2", "SelNone"}),
                         {"Box -0.2,-0.6,-0.1 4.2,-0.4,0.1", "Name Ground", "Box -0.1,0.9,-0.1 4.1,2.1,0.1",
                          "Name Coupler", "Box -0.05,-0.05,-0.05 0.05,0.05,0.05", "Name M1",
                          "Box -0.05,0.95,-0.05 0.05,1.05,0.05", "Name M2", "Box 3.95,1.95,-0.05 4.05,2.05,0.05",
                          "Name M3", "Box 3.95,-0.05,-0.05 4.05,0.05,0.05", "Name M4", "SelAll", "XYZSetBasePoint",
                          "SelNone", "JXGD1 @Ground", "JXCX1 @Ground @Crank @M1", "JXCX1 @Crank @Coupler @M2",
                          "JXCX1 @Coupler @Rocker @M3", "JXCX1 @Rocker @Ground @M4", "SelNone", "TMN_Seek 0",
                          "SelName Crank", "K", "TMN_Seek 1", "Rotate 0,0,0 90", "K", "SelNone", "TMN_Seek 0",
                          "Save fourbar.vdoc", "Open fourbar.vdoc"},
                         kTimeline}),
                 {{"gravity of the rocker at 0.75 s", 0.75, Then(Select({"Rocker"}), {gravity})},
                  {"BZ1 of the rocker", 0.75, Then(Select({"Rocker"}), {"BZ1"})},
                  {"gravity of the rocker again", 0.75, Then(Select({"Rocker"}), {gravity})}},
                 0.75};
  });
}

// A rigid push by a keyed box and a chain hung from a crate, baked at other
// times than the Undo and Redo are pressed at.
TEST_F(UndoStepsHost, RigidPushAndChainBakesAreUndoneAndRedoneOneStepAtATime) {
  Check({"K, rigid push, chain",
         test::Joined({{"Box 0,0,2 2,2,4", "Name Crate", "Box 1.9,0.9,1.6 2.1,1.1,1.8", "Name L1",
                        "Box 1.9,0.9,1.1 2.1,1.1,1.3", "Name L2", "Box 0,20,0 2,22,2", "Name D", "Box 3,20,0 4,21,1",
                        "Name A", "SelNone"},
                       kTimeline}),
         {{"K of D at rest", 0.0, Then(Select({"D"}), {"K"})},
          {"D moved at 2 s", 2.0, Then(Select({"D"}), {"Move 0,0,0 8,0,0"}), true},
          {"K of D at 2 s", std::nullopt, Then(Select({"D"}), {"K"})},
          {"rigid push of A at 0.5 s", 0.5, {"SelNone", "TMNRigidPushBake @D @A _Enter _Enter _Enter _Enter", "SelNone"}},
          {"chain at 0.2 s",
           0.2,
           {"SelNone", "TMNChainSim @Crate 2,1,2 @L1 @L2 _Enter _Enter _Enter _Enter _Enter _Enter", "SelNone"}}},
         0.75});
  // The live push is part of the move that made it: the Undo of the move
  // takes the pushed body back with the driver, the Redo pushes it again.
  Check({"live push setup, the driver moved at 0.75 s, K",
         test::Joined({{"Box 0,0,0 2,2,2", "Name Driver", "Box 3,0,0 4,1,1", "Name Body", "SelNone"}, kTimeline}),
         {{"push setup", 0.0, {"SelNone", "TMNRigidPushSetup @Driver @Body _Enter", "SelNone"}},
          {"the driver moved into the body at 0.75 s", 0.75, Then(Select({"Driver"}), {"Move 0,0,0 2.5,0,0"}), true},
          {"K of the driver", std::nullopt, Then(Select({"Driver"}), {"K"})}},
         0.25});
}

// The generated chains' bake bodies, pusher, history extrusion and unrelated
// follower, in a document saved and opened again, and bakes among steps
// taken back leave the scene as a fresh run of the steps kept (a run of its
// own, from the same file): a push bake run again on a body BZ1 keyed where the first push
// posed it, undone, puts the body back at the first push's rest with its
// base point, so the Undo of BZ1 after it gives back the body on that push.
// The hoop following a box moved by hand is placed by the pass of a K of
// another box, whose scripted commands end inside the K's record: the tube
// follows the hoop without a record, so the K's Undo leaves it on the hoop.
// A history bake, into a copy or into frames, undone and redone at another
// time leaves the tube as the bake left it, not at the last time it sampled,
// and a check of the bake is no step of its own: one Undo takes the bake back.
TEST_F(UndoStepsHost, StepsBesideBakedBodiesTakenBackLeaveTheSceneAsAFreshRunOfTheStepsKept) {
  const std::vector<std::string> push = {"SelNone", "TMNRigidPushBake @Pusher @Body _Enter _Enter _Enter _Enter",
                                         "SelNone"};
  const std::vector<std::string> hoopFollowsMovedDrop =
      Joined({{"SelNone", "TMN_Follow @Drop @Hoop On", "SelNone"}, Then(Select({"Drop"}), {"Move 0,0,0 0,2,1"})});
  // K of a group gives the body the group's base point, and its Undo gives
  // the body its own back: the reset after that step reads no pose from it.
  const std::vector<std::string> followerGrouped =
      Joined({Then(Select({"Tail", "Drop"}), {"Group"}), Then(Select({"Drop"}), {"Move 0,0,0 0,2,1"}),
              {"Save floor.vdoc", "Open floor.vdoc"}});
  const std::vector<std::string> hoopFollowsPusher = {"SelNone", "TMN_Follow @Pusher @Hoop On", "SelNone"};
  const std::vector<std::string> tubeBaked =
      Joined({hoopFollowsPusher, {"TMN_BakeHistoryTransform @Tube _Enter", "SelNone"}});
  const std::vector<std::string> tubeBakedAtHalf =
      Joined({hoopFollowsPusher, {"TMN_Seek 0.5", "TMN_BakeHistoryTransform @Tube _Enter", "SelNone"}});
  const std::vector<std::string> tubeBakedToFrames =
      Joined({hoopFollowsPusher, {"TMN_BakeHistoryPP @Tube _Enter", "SelNone"}});
  const std::vector<std::string> redoneLater = {"Undo", "Wait 50", "TMN_Seek 1.5", "Redo", "Wait 50"};
  const std::vector<KeptRow> rows = {
      {"the hoop follows the keyed pusher, the tube's history baked, undone, redone at another time",
       Joined({tubeBaked, redoneLater}), tubeBaked},
      {"the hoop follows the keyed pusher, the tube's history baked at 0.5 s, undone, redone at another time",
       Joined({tubeBakedAtHalf, redoneLater}), tubeBakedAtHalf},
      {"the hoop follows the keyed pusher, the tube's history baked into frames, undone, redone at another time",
       Joined({tubeBakedToFrames, redoneLater}), tubeBakedToFrames},
      {"the hoop follows the keyed pusher, the tube's history baked and the bake checked, one Undo",
       Joined({tubeBaked, {"TMN_ValidateHistoryBake _Enter", "Wait 50", "Undo", "Wait 50"}}), hoopFollowsPusher},
      {"the hoop follows a box moved by hand, K of another box, the time moved, Undo",
       Joined({hoopFollowsMovedDrop, Then(Select({"Low"}), {"K"}), {"TMN_Seek 0.5", "TMN_Seek 0", "Undo", "Wait 50"}}),
       hoopFollowsMovedDrop},
      {"push, the time moved, BZ1 of the body, push again, both undone at other times",
       Joined({push, {"TMN_Seek 1.5"}, Then(Select({"Body"}), {"BZ1"}), push,
               {"TMN_Seek 0.25", "Undo", "Wait 50", "TMN_Seek 0.5", "Undo", "Wait 50"}}),
       Joined({push, {"TMN_Seek 1.5"}})},
      {"a body grouped with a follower and moved, saved and opened, K of the group undone at another time",
       Joined({followerGrouped, Then(Select({"Drop", "Tail"}), {"K"}), {"TMN_Seek 0.5", "Undo", "Wait 50"}}),
       followerGrouped},
  };
  ExpectEachOnThePartsAsAFreshRunOfTheKept("bodies.vdoc",
                                           {"history extrusion", "bake bodies", "pusher", "unrelated follower"}, rows);
}

// GD1 along a circle, BZ1 on a group, Play and Stop between the steps and
// an Ungroup inside the chain, undone and redone at another time; a rider
// turned by hand and keyed.
TEST_F(UndoStepsHost, GD1AndAGroupExplodedByBZ1AreUndoneAndRedoneOneStepAtATime) {
  Check({"GD1, BZ1 on a group, Play and Stop, Ungroup",
         test::Joined({{"Circle 20,0,0 3", "Name Rim", "Sphere 20,3,0 0.5", "Name Ball", "Box 0,0,0 1,1,1", "Name A",
                        "Box 4,0,0 5,1,1", "Name B", "SelNone"},
                       kTimeline}),
         {{"GD1 of the ball", 0.0, {"SelNone", "GD1 @Rim @Ball", "SelNone"}},
          {"Group", 0.0, Then(Select({"A", "B"}), {"Group"})},
          {"BZ1 of the group at rest", 0.0, Then(Select({"A", "B"}), {"BZ1"})},
          {"played, stopped, the group moved up at 1 s",
           1.0,
           With({"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "TMN_Seek 1"},
                Then(Select({"A", "B"}), {"Move 0,0,0 0,0,2"})),
           true},
          {"BZ1 at 1 s", std::nullopt, Then(Select({"A", "B"}), {"BZ1"})},
          {"Ungroup at 0.5 s", 0.5, Then(Select({"A"}), {"Ungroup"})}},
         0.25});
  // The first K of a rider takes its rest where the path and the hand put it:
  // its Redo gives the rider back turned, not at the rest the path holds.
  Check({"K of a rider GD1 carries, turned by hand",
         test::Joined({{"Circle 50,0,0 5", "Name Rim", "Box 54.5,-0.5,-0.5 55.5,0.5,0.5", "Name Rider", "SelNone"},
                       kTimeline}),
         {{"GD1 of the rider", 0.0, {"SelNone", "GD1 @Rim @Rider", "SelNone"}},
          {"the rider turned at 0 s", 0.0, Then(Select({"Rider"}), {"Rotate 55,0,0 45"}), true},
          {"K of the rider", std::nullopt, Then(Select({"Rider"}), {"K"})}},
         0.5});
}

// Bakes on a mesh GD2 bends in place, made while the path bent it and
// undone and redone at another time: the Redo gives back the mesh where the
// bake left it, not the unbent mesh under the bake's motion.
TEST_F(UndoStepsHost, BakesOnAMeshBentByGD2AreUndoneAndRedoneOneStepAtATime) {
  Check({"gravity of a GD2-bent mesh",
         test::Joined({{"Line 0,-5,0 10,-5,0", "Name Path", "Mesh 0,12,0 4,14,2", "Name M", "SelNone"}, kTimeline}),
         {{"GD2 of M along the path", 0.0, {"SelNone", "GD2 @Path @M", "SelNone"}},
          {"gravity of M at 0.5 s", 0.5, Then(Select({"M"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"})}},
         0.75});
  // The relax bakes the shape of a mesh the gravity lifted: the lift stays
  // the gravity's, and its Redo gives the mesh back lifted.
  Check({"relax after a gravity bake of a GD2-bent mesh",
         test::Joined({{"Line 0,-5,0 10,-5,0", "Name Path", "Mesh 0,12,0 4,14,2", "Name M", "SelNone"}, kTimeline}),
         {{"GD2 of M along the path", 0.0, {"SelNone", "GD2 @Path @M", "SelNone"}},
          {"gravity of M at 0.5 s", 0.5, Then(Select({"M"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"})},
          {"relax of M at 0.25 s", 0.25, Then(Select({"M"}), {"TMNRelaxMesh _Enter _Enter _Enter _Enter"})}},
         0.75});
  Check({"rigid push of a GD2-bent mesh",
         test::Joined({{"Line 0,-5,0 10,-5,0", "Name Path", "Mesh 3,-6,0 5,-4,1", "Name M", "Box -3,-6,0 -1,-4,1",
                        "Name D", "SelNone"},
                       kTimeline}),
         {{"K of D at rest", 0.0, Then(Select({"D"}), {"K"})},
          {"D moved at 2 s", 2.0, Then(Select({"D"}), {"Move 0,0,0 8,0,0"}), true},
          {"K of D at 2 s", std::nullopt, Then(Select({"D"}), {"K"})},
          {"GD2 of M along the path", 0.0, {"SelNone", "GD2 @Path @M", "SelNone"}},
          {"rigid push of M at 0.5 s", 0.5, {"SelNone", "TMNRigidPushBake @D @M _Enter _Enter _Enter _Enter", "SelNone"}}},
         0.75});
  Check({"chain with a link GD2 bent round a circle",
         test::Joined({{"Box 0,0,2 2,2,4", "Name Crate", "Circle 2,1,1.7 1", "Name Path", "Mesh 1,0.9,1.6 3,1.1,1.8",
                        "Name L1", "Box 1.9,0.9,1.1 2.1,1.1,1.3", "Name L2", "SelNone"},
                       kTimeline}),
         {{"GD2 of L1 round the circle", 0.0, {"SelNone", "GD2 @Path @L1", "SelNone"}},
          {"chain at 0.2 s",
           0.2,
           {"SelNone", "TMNChainSim @Crate 2,1,2 @L1 @L2 _Enter _Enter _Enter _Enter _Enter _Enter", "SelNone"}}},
         0.75});
}

// A gravity bake on a body GD1 carries along a path, made where the path has
// carried it: the bake starts by lifting the body onto the ground, and its
// Undo gives back the body on its path, without the lift.
TEST_F(UndoStepsHost, AGravityBakeOnABodyGD1CarriesIsUndoneAndRedoneOneStepAtATime) {
  Check({"gravity of a body GD1 carries",
         test::Joined({{"Line 0,-5,0 10,-5,0", "Name Path", "Box 0,12,0 4,14,2", "Name B", "SelNone"}, kTimeline}),
         {{"GD1 of B", 0.0, {"SelNone", "GD1 @Path @B", "SelNone"}},
          {"gravity of B at 0.5 s", 0.5, Then(Select({"B"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"})}},
         0.75});
}

// Gravity bakes of bodies other tracks have turned where the bake finds
// them (GD1 round a circle, XZ1 about the body's own centre, where the pose
// carries the pivot onto itself): each bake keeps the turn it found, its
// Undo gives back the body on its track at every time and the Undo of that
// track its rest; each Redo gives back the step as it was made.
TEST_F(UndoStepsHost, GravityBakesOfTurnedBodiesAreUndoneAndRedoneOneStepAtATime) {
  const char* gravity = "TMNGravitySim _Enter _Enter _Enter _Enter _Enter";
  Check({"gravity of a body GD1 turns round a circle and of one XZ1 turns",
         test::Joined({{"Circle 50,0,0 5", "Name Rim", "Box 54.5,-0.5,-0.5 55.5,0.5,0.5", "Name Rider",
                        "Box 0,0,2 2,1,3", "Name Turner", "SelNone"},
                       kTimeline}),
         {{"GD1 of the rider", 0.0, {"SelNone", "GD1 @Rim @Rider", "SelNone"}},
          {"gravity of the rider at 0.5 s", 0.5, Then(Select({"Rider"}), {gravity})},
          {"XZ1 of the turner", 0.0, Then(Select({"Turner"}), {"XZ1"})},
          {"gravity of the turner at 0.125 s", 0.125, Then(Select({"Turner"}), {gravity})}},
         0.5});
}

// GD2 made away from the start on a box, an extrusion and a block instance,
// and a captive proxy bake of a wire in a cage, each at a time of its own,
// all undone: each source shows again at every time, after Play and Stop,
// and after Save and Open, as in a fresh run of the scene alone.
TEST_F(UndoStepsHost, ProxiesMadeAwayFromTheStartUndoneLeaveTheirSourcesShown) {
  const std::vector<std::string> scene =
      test::Joined({{"Box 0,-40.5,-0.5 3,-39.5,0.5", "Name Bar", "Circle 0,-30,0 0.5", "Name Ring", "SelName Ring",
                     "ExtrudeCrv 2", "Name Tube", "SelNone", "Box 0,-20.5,-0.5 3,-19.5,0.5", "SelLast",
                     "Block 0,-20,0 Blk", "Name BlkA", "SelNone", "Line 0,-40,0 10,-40,0", "Name Path2", "SelNone",
                     "Curve 0,0,0 1,1,0 2,0,0 3,1,0 _Enter", "Name Wire", "Cage", "Name Cage1", "SelNone"},
                    kTimeline});
  const std::vector<std::string> look = {"TMN_Seek 0",         "List",    "TMN_Seek 0.5",       "List",
                                         "TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50",
                                         "List",               "Save look.vdoc", "Open look.vdoc", "Wait 50",
                                         "List"};
  const HostRun undone = Run(test::Joined(
      {scene,
       {"TMN_Seek 1", "GD2 @Path2 @Bar", "SelNone", "TMN_Seek 0.5", "GD2 @Path2 @Tube", "SelNone", "TMN_Seek 0.25",
        "GD2 @Path2 @BlkA", "SelNone", "TMN_Seek 0.75", "BakeCaptiveProxy @Cage1 _Enter", "SelNone", "Undo",
        "Wait 50", "Undo", "Wait 50", "Undo", "Wait 50", "Undo", "Wait 50"},
       look}));
  const HostRun fresh = Run(test::Joined({scene, look}));
  ASSERT_EQ(undone.exitCode, 0) << undone.out;
  ASSERT_EQ(fresh.exitCode, 0) << fresh.out;
  EXPECT_EQ(Count(undone.out, "[GD2] GD2 track created"), 3u) << undone.out;
  EXPECT_TRUE(Has(undone.out, "BakeCaptiveProxy: baked 1 proxy object(s)")) << undone.out;
  EXPECT_EQ(ListRests(undone.out), ListRests(fresh.out)) << undone.out;
}

// A box GD2 bends through its proxy along a path, in a document saved and
// opened again, and steps made before any pass has posed it or after a Stop
// put the scene at rest, taken back (the time moved in between): the proxy
// stands in for its source again at every time, and the scene stands at rest
// or posed as where the step was made, as in a fresh run of the steps kept
// (a run of its own, from the same file). A proxy deleted gives its source
// back in the Delete's own step, so a later step's Undo shows nothing anew;
// a proxy the user hid in the document just opened stays hidden when the
// time moves, bent at the time as when it shows (keyed too: the keys place
// the hidden proxy as a shown one), and so after an Undo that
// puts the scene at rest before it poses it again; a proxy hidden, or a
// source shown, by the user stays so through Play and Stop, and a proxy or
// a source locked stays locked.
TEST_F(UndoStepsHost, StepsBesideAProxyTakenBackLeaveTheSceneAsAFreshRunOfTheStepsKept) {
  const std::vector<std::string> played = {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50"};
  const std::vector<std::string> riderTurnedAndExploded = {"SelName Rider", "Rotate 55,30,0 45", "SelNone",
                                                          "SelName Rider", "BZ1",               "SelNone"};
  const std::vector<std::string> riderTurnedAndMoved = {"TMN_Seek 0.5", "SelName Rider", "Rotate 55,30,0 30",
                                                       "SelNone",      "SelName Rider", "YD1",
                                                       "SelNone"};
  const std::vector<std::string> riderTurnedAndBaked = {
      "SelName Rider", "Rotate 54.5,29.5,-0.5 90", "SelNone", "SelName Rider",
      "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone"};
  const std::vector<KeptRow> rows = {
      {"the proxy deleted, the time moved, Undo", {"SelName Bar_proxy", "Delete", "SelNone", "TMN_Seek 2", "Undo"}, {}},
      {"the proxy deleted, K of another box, the time moved, Undo",
       {"SelName Bar_proxy", "Delete", "SelNone", "SelName Other", "K", "SelNone", "TMN_Seek 2", "Undo"},
       {"SelName Bar_proxy", "Delete", "SelNone"}},
      // The Delete's Undo brings the proxy back bent as the Delete found it;
      // the Undo before it, at rest, puts it back at its rest shape.
      {"Play and Stop, the rider turned, the proxy deleted at 1.5 s, BZ1 of the rider, each undone",
       Joined({played,
               {"SelName Rider", "Rotate 55,30,0 45", "SelNone", "TMN_Seek 1.5", "SelName Bar_proxy", "Delete",
                "SelNone", "SelName Rider", "BZ1", "SelNone", "Undo", "Wait 50", "TMN_Seek 1", "Undo", "Wait 50",
                "Undo", "Wait 50"}}),
       played},
      {"the proxy deleted, Undo, Redo",
       {"SelName Bar_proxy", "Delete", "SelNone", "Undo", "Wait 50", "Redo"},
       {"SelName Bar_proxy", "Delete", "SelNone"}},
      {"Play, Stop, Save and Open", Joined({played, {"Save floor.vdoc", "Open floor.vdoc"}}), played},
      {"the proxy hidden, the time moved and back",
       {"SelName Bar_proxy", "Hide", "SelNone", "TMN_Seek 0.5", "TMN_Seek 0"},
       {"SelName Bar_proxy", "Hide", "SelNone"}},
      {"the proxy hidden, K of another box, Undo",
       {"SelName Bar_proxy", "Hide", "SelNone", "SelName Other", "K", "SelNone", "Undo"},
       {"SelName Bar_proxy", "Hide", "SelNone"}},
      {"the proxy hidden, another box hidden, Play and Stop, Undo",
       Joined({{"SelName Bar_proxy", "Hide", "SelNone", "SelName Other", "Hide", "SelNone"}, played, {"Undo"}}),
       {"SelName Bar_proxy", "Hide", "SelNone"}},
      // Hidden as the document just opened holds it standing in, the keyed
      // proxy stays hidden and stands at the time as it would shown.
      {"K on the proxy, the proxy hidden, BZ1 of another box, the time moved, Undo",
       {"SelName Bar_proxy", "K", "SelNone", "SelName Bar_proxy", "Hide", "SelNone", "SelName Other", "BZ1", "SelNone",
        "TMN_Seek 0.75", "Undo"},
       {"SelName Bar_proxy", "K", "SelNone", "SelName Bar_proxy", "Hide", "SelNone"}},
      // Hidden by the user, the proxy under its source's move keys still
      // stands in: the bake's Undo puts it back at rest, and the pass bends
      // it again at the time.
      {"YD1 on the proxy, the proxy hidden, gravity bake of another box, Undo",
       {"SelName Bar_proxy", "YD1 0,0,0 3,0,0", "SelNone", "SelName Bar_proxy", "Hide", "SelNone", "SelName Other",
        "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone", "Undo"},
       {"SelName Bar_proxy", "YD1 0,0,0 3,0,0", "SelNone", "SelName Bar_proxy", "Hide", "SelNone"}},
      // The switch hides the proxy at the Stop and shows it at the seek:
      // the user's lock stays on it through both.
      {"the proxy locked, Play and Stop, the time moved and back",
       Joined({{"SelName Bar_proxy", "Lock", "SelNone"}, played, {"TMN_Seek 0.5", "TMN_Seek 0"}}),
       {"SelName Bar_proxy", "Lock", "SelNone"}},
      {"Show, another box locked, Play and Stop, Undo",
       Joined({{"Show", "SelNone", "SelName Other", "Lock", "SelNone"}, played, {"TMN_Seek 1", "Undo"}}),
       {"Show", "SelNone"}},
      {"Play, Stop, K of another box, Undo", Joined({played, Then(Select({"Other"}), {"K"}), {"Undo"}}), played},
      // The Follow binds the hidden source where it stands, not where the
      // bent proxy's shape has its centre: a pass at rest leaves it there.
      {"a Follow on the proxy, Play and Stop, another Follow, the time moved, Undo",
       Joined({{"TMN_Follow @Other @Bar_proxy On", "SelNone"}, played,
               {"TMN_Follow @Path2 @Rim On", "SelNone", "TMN_Seek 0.5", "Undo"}}),
       Joined({{"TMN_Follow @Other @Bar_proxy On", "SelNone"}, played})},
      // The Follow binds the proxy where the hand moved it; the file holds
      // it placed there, and the source's frame stays at rest.
      {"the proxy moved, a Follow on it, the time moved, Save and Open",
       {"SelName Bar_proxy", "Move 0,0,0 0,2,1", "SelNone", "TMN_Follow @Other @Bar_proxy On", "SelNone", "TMN_Seek 0",
        "TMN_Seek 0.5", "TMN_Seek 1", "Save followed.vdoc", "Open followed.vdoc"},
       {"SelName Bar_proxy", "Move 0,0,0 0,2,1", "SelNone", "TMN_Follow @Other @Bar_proxy On", "SelNone", "TMN_Seek 0",
        "TMN_Seek 0.5", "TMN_Seek 1"}},
      {"Play and Stop, the source locked, the time moved, Play and Stop",
       Joined({played, Then(Select({"Bar"}), {"Lock"}), {"TMN_Seek 0.5"}, played}),
       Joined({played, Then(Select({"Bar"}), {"Lock"})})},
      {"Play, Stop, K of another box, Undo, Redo",
       Joined({played, Then(Select({"Other"}), {"K"}), {"Undo", "Wait 50", "Redo"}}),
       Joined({played, Then(Select({"Other"}), {"K"})})},
      {"Play, Stop, BZ1 of another box, the time moved, Undo",
       Joined({played, Then(Select({"Other"}), {"BZ1"}), {"TMN_Seek 0.5", "Undo"}}), played},
      {"Play, Stop, another box renamed, the time moved, Undo",
       Joined({played, Then(Select({"Other"}), {"Name Renamed"}), {"TMN_Seek 0.5", "Undo"}}), played},
      {"YD1 on the proxy, the time moved, BZ1 of another box, Undo",
       {"SelName Bar_proxy", "YD1 0,0,0 3,0,0", "SelNone", "TMN_Seek 0", "SelName Other", "BZ1", "SelNone", "Undo"},
       {"SelName Bar_proxy", "YD1 0,0,0 3,0,0", "SelNone", "TMN_Seek 0"}},
      // The rider's offsets place its centre over the turn its path gives it.
      {"BZ1 of the rider, the time moved, Undo", {"SelName Rider", "BZ1", "SelNone", "TMN_Seek 1", "Undo"}, {}},
      // The key's rest keeps the hand's turn, and its base point turned with
      // it: Play starts the rider from that rest, not from a pose read there.
      {"the rider turned, BZ1 of it, Play and Stop, the time moved back",
       Joined({riderTurnedAndExploded, played, {"TMN_Seek 0"}}), riderTurnedAndExploded},
      // Its Redo puts the rider at that rest again, where no pose is read.
      {"the rider turned, BZ1 of it, Undo twice, Redo twice",
       Joined({riderTurnedAndExploded, {"Undo", "Wait 50", "Undo", "Wait 50", "Redo", "Wait 50", "Redo"}}),
       riderTurnedAndExploded},
      {"the rider turned at 0.5 s, YD1 of it, Play and Stop, the time moved back",
       Joined({riderTurnedAndMoved, played, {"TMN_Seek 0.5"}}), riderTurnedAndMoved},
      {"BZ1 of the rider, the time moved and back",
       {"SelName Rider", "BZ1", "SelNone", "TMN_Seek 0.5", "TMN_Seek 0"},
       {"SelName Rider", "BZ1", "SelNone"}},
      // BZ1 keys the move of the rider's centre; the scale stays in its rest.
      {"the rider scaled by hand, BZ1 of it, the time moved and back",
       {"SelName Rider", "Scale 54.5,29.5,-0.5 1.5", "SelNone", "SelName Rider", "BZ1", "SelNone", "TMN_Seek 0.5",
        "TMN_Seek 0"},
       {"SelName Rider", "Scale 54.5,29.5,-0.5 1.5", "SelNone", "SelName Rider", "BZ1", "SelNone"}},
      {"Play, Stop, gravity bake of the rider, Undo",
       Joined({played, Then(Select({"Rider"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"}), {"Undo"}}),
       played},
      // The rider's base point is its path's frame: the group's key, the
      // rider riding on, leaves it where it was, and the pass that finds no
      // pose of the rider after a Stop reads from it where it stands.
      {"the rider grouped with another box, Play, Stop, K of the group",
       Joined({Then(Select({"Rider", "Other"}), {"Group"}), played, Then(Select({"Other"}), {"K"}), {"TMN_Seek 0"}}),
       Joined({Then(Select({"Rider", "Other"}), {"Group"}), Then(Select({"Other"}), {"K"}), {"TMN_Seek 0"}})},
      // The bake takes the rider's rest where the hand turned it.
      {"the rider turned, its gravity bake, Undo, the time moved, Redo",
       Joined({riderTurnedAndBaked, {"Undo", "Wait 50", "TMN_Seek 0", "Redo"}}), riderTurnedAndBaked},
  };
  const std::string file = dir.File("scene.vdoc");
  // A GD1 rider beside them: an Undo then puts tracks back and poses the scene again.
  const HostRun made = Run({"Box 0,-40.5,-0.5 3,-39.5,0.5", "Name Bar", "Line 0,-40,0 10,-40,0", "Name Path2",
                            "Box 5,5,0 6,6,1", "Name Other", "Circle 50,30,0 5", "Name Rim",
                            "Box 54.5,29.5,-0.5 55.5,30.5,0.5", "Name Rider", "SelNone", "GD1 @Rim @Rider", "SelNone",
                            "GD2 @Path2 @Bar", "SelNone", "TMN_Seek 0", "Save " + file});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ExpectEachAsAFreshRunOfTheKept(file, kTimeline, rows);
}

// A gravity bake of a GD2 proxy sunk halfway into the ground, whichever of
// the source's and the proxy's ids comes first: the bend is the proxy's
// shape and the bake lifts it onto the ground, so a seek gives back the lift
// at the time, not the bend alone, keyed or not.
TEST_F(UndoStepsHost, AGravityBakeOfAProxyStandsAtTheTimeWhateverTheIds) {
  const std::vector<std::string> baked = {"SelName Bar_proxy", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter",
                                          "SelNone"};
  const std::vector<std::string> keyedAndBaked =
      Joined({{"SelName Bar_proxy", "K", "TMN_Seek 1", "SelNone", "SelName Bar_proxy", "Move 0,0,0 0,3,0", "K",
               "SelNone", "TMN_Seek 0"},
              baked});
  const std::vector<std::string> bakedAndExploded = Joined({baked, {"SelName Bar_proxy", "BZ1", "SelNone"}});
  const std::vector<std::string> bakedAndMoved = Joined({baked, {"SelName Bar_proxy", "YD1 0,0,0 3,0,0", "SelNone"}});
  const std::vector<KeptRow> rows = {
      {"gravity of the proxy, the time moved and back", Joined({baked, {"TMN_Seek 0.5", "TMN_Seek 0"}}), baked},
      // The bake outranks the keys of the proxy's source, as on any object,
      // and so the offsets of exploded-view and move keys made after it.
      {"K of the proxy, gravity of it, the time moved and back",
       Joined({keyedAndBaked, {"TMN_Seek 0.5", "TMN_Seek 0"}}), keyedAndBaked},
      {"gravity of the proxy, BZ1 of it, the time moved and back",
       Joined({bakedAndExploded, {"TMN_Seek 1", "TMN_Seek 0"}}), bakedAndExploded},
      {"gravity of the proxy, YD1 of it, the time moved and back", Joined({bakedAndMoved, {"TMN_Seek 1", "TMN_Seek 0"}}),
       bakedAndMoved},
  };
  const std::vector<std::string> scene = {"Box 0,-40.5,-0.5 3,-39.5,0.5", "Name Bar", "Line 0,-40,0 10,-40,0",
                                          "Name Path2", "SelNone", "GD2 @Path2 @Bar", "SelNone", "TMN_Seek 0"};
  for (const std::string& file : FilesInBothIdOrders(scene, "Bar", "Bar_proxy")) {
    SCOPED_TRACE(file);
    ExpectEachAsAFreshRunOfTheKept(file, kTimeline, rows);
  }
}

// A box in a cage whose far top corner rises over the first second, bound
// with KZQ1, and another box away from them.
const std::vector<std::string> kKeyedCage = {
    "Box 0,20,0 2,22,2", "Name Box1", "SelNone",    "SelName Box1",       "Cage",    "SelNone",    "SelLast",
    "Name Cage1",        "SelNone",   "TMN_Seek 0", "SelName Cage1",      "K",       "TMN_Seek 1", "PointsOn",
    "MoveGrip 7 2,22,4", "K",         "SelNone",    "KZQ1 @Cage1 _Enter", "SelNone", "TMN_Seek 0", "Box 10,13,0 11,14,1",
    "Name Other",        "SelNone"};

// A keyed cage with its captive, in a document saved and opened again, and
// steps beside it taken back or made again once a Play and a Stop or seeks
// have come between leave the scene as a fresh run of the steps kept (a run
// of its own, from the same file): the cage moved by hand and baked with
// gravity where the hand left it, whose rest the bake takes there, so a Stop
// puts it at that rest (the rest of the track that plays, not that of the
// keys it outranks); and the captive moved by hand in a scene a Stop left at
// rest, which the next pass shapes again as the cage stands, after its Redo
// as after the move itself; and the cage keyed between frames, whose key
// goes to a frame, so K shapes it (and its captive) at the time as the pass
// does, where the Undo of a later step finds it again; and a box BZ1 keys,
// captured where the cage stands deformed (the offsets then move it over
// its new shape): the capture's Undo gives back the box as it stood before
// with the pose it stood at, so the Undo of BZ1 takes back no move it never
// made; and the cage baked with gravity where its keys deform it, whose rest
// the bake takes as that cage, which its Redo at another time gives back too;
// and the cage turned by hand at a time its keys leave it at rest, then
// rebound with another box: the turn is a change over the pose the pass gave
// the cage by its shape, so the rebind leaves it and its Undo gives it back;
// and another box captured, scaled and keyed by K, then the cage's own
// captive moved by hand: the pass that shapes the moved captive again keeps
// the keyed captive at its keys' shape, not the shape it was captured with;
// and another box K keys, captured where its keys move it: the capture takes
// it at rest, and its Undo gives it back posed as it stood, not at that rest;
// and the captive keyed by BZ1, then turned by hand: the seek drops the turn,
// which the cage's new shape of the captive already holds no more; and the
// captive K keyed where the cage deforms it, then baked with gravity, whose
// rest the bake takes there: a Stop leaves it at that shape, which the
// cage's rest, written back, does not take from it, and the next seek
// finds it there. A box captured far off, by the cage a gravity bake left
// standing deformed at rest, or keyed first and captured where the keys
// deform the cage: the Redo gives it back the shape the capture left it in;
// the Redo of a later capture of a third box leaves the first as captured.
// A box captured far off by the cage a gravity bake left standing deformed,
// then the cage's own captive moved by hand: the pass that shapes the moved
// captive again leaves the far box as captured, and the move's Undo leaves
// both as before it.
// And another box captured after a Play and a Stop, then, after the Undo of
// a K (which reads the tracks back, the cage's captives with them), turned by
// hand at rest: the turn's Redo after a seek gives it back, and the next
// seek shapes the box as the cage stands, as it does after the turn itself.
TEST_F(UndoStepsHost, StepsBesideAKeyedCageTakenBackLeaveTheSceneAsAFreshRunOfTheStepsKept) {
  const std::vector<std::string> baked =
      Joined({Then(Select({"Cage1"}), {"Move 0,0,0 0,2,1"}),
              Then(Select({"Cage1"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"})});
  const std::vector<std::string> playedAway = {"TMN_Seek 1.5", "TMN_Transport Play", "Wait 100",
                                               "TMN_Transport Stop"};
  const std::vector<std::string> captiveMovedAtRest =
      Joined({{"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50"},
              Then(Select({"Box1"}), {"Move 0,0,0 0,2,1"})});
  const std::vector<std::string> keyedBetweenFrames = Joined({{"TMN_Seek 0.25"}, Then(Select({"Cage1"}), {"K"})});
  const std::vector<std::string> bakedDeformed =
      Joined({{"TMN_Seek 1"}, Then(Select({"Cage1"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"})});
  const std::vector<std::string> turnedAtRest = Then(Select({"Cage1"}), {"Rotate 1,21,1 45"});
  const std::vector<std::string> capturedScaledKeyed =
      Joined({{"SelNone", "KZQ1 @Cage1 @Other _Enter"}, Then(Select({"Other"}), {"Scale 10,13,0 1.5"}),
              Then(Select({"Other"}), {"K"})});
  const std::vector<std::string> keyedOther = Joined({{"TMN_Seek 0"}, Then(Select({"Other"}), {"K"}), {"TMN_Seek 1"},
                                                      Then(Select({"Other"}), {"Move 0,0,0 3,0,0", "K"})});
  const std::vector<std::string> captured = {"SelNone", "KZQ1 @Cage1 @Other _Enter", "SelNone"};
  const std::vector<std::string> third = {"Box 30,13,0 31,14,1", "Name Third", "SelNone"};
  const std::vector<std::string> capturedThird = {"KZQ1 @Cage1 @Third _Enter", "SelNone"};
  const std::vector<std::string> keyedAndCaptured =
      Joined({{"TMN_Seek 0.25"}, Then(Select({"Other"}), {"K"}), captured});
  const std::vector<std::string> captiveOffset = Then(Select({"Box1"}), {"BZ1"});
  const std::vector<std::string> captiveKeyedBaked =
      Joined({{"TMN_Seek 1.5"}, Then(Select({"Box1"}), {"K"}),
              Then(Select({"Box1"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"})});
  const std::vector<std::string> capturedAfterAStop =
      Joined({{"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50"}, captured});
  const std::vector<std::string> otherTurned = Then(Select({"Other"}), {"Rotate 10.5,13.5,0.5 45"});
  const std::vector<KeptRow> rows = {
      {"the cage baked with gravity where its keys deform it, another box captured, the captive moved, a seek, Undo",
       Joined({bakedDeformed, captured, Then(Select({"Box1"}), {"Move 0,0,0 0,2,1"}), {"TMN_Seek 0", "Undo", "Wait 50"}}),
       Joined({bakedDeformed, captured})},
      {"another box captured after a Stop, a K undone, the box turned, Undo and Redo after a seek, the time moved",
       Joined({capturedAfterAStop, Then(Select({"Box1"}), {"K"}), {"Undo", "Wait 50"}, otherTurned,
               {"TMN_Seek 0.25", "Undo", "Wait 50", "Redo", "Wait 50", "TMN_Seek 0"}}),
       Joined({capturedAfterAStop, otherTurned, {"TMN_Seek 0"}})},
      {"the cage baked with gravity where its keys deform it, another box captured, Undo, Redo",
       Joined({bakedDeformed, captured, {"Undo", "Wait 50", "Redo", "Wait 50"}}), Joined({bakedDeformed, captured})},
      {"the cage baked with gravity where its keys deform it, another box captured, a third captured, Undo, Redo",
       Joined({third, bakedDeformed, captured, capturedThird, {"Undo", "Wait 50", "Redo", "Wait 50"}}),
       Joined({third, bakedDeformed, captured, capturedThird})},
      {"another box keyed, captured where the cage deforms it, both undone, both redone",
       Joined({keyedAndCaptured, {"Undo", "Wait 50", "Undo", "Wait 50", "Redo", "Wait 50", "Redo", "Wait 50"}}),
       keyedAndCaptured},
      {"the captive keyed where the cage deforms it, baked with gravity, Play and Stop, the time moved back",
       Joined({captiveKeyedBaked, playedAway, {"TMN_Seek 1.5"}}), captiveKeyedBaked},
      {"the captive keyed by BZ1, turned by hand, the time moved",
       Joined({captiveOffset, Then(Select({"Box1"}), {"Rotate 1,21,1 30"}), {"TMN_Seek 0.5"}}),
       Joined({captiveOffset, {"TMN_Seek 0.5"}})},
      {"another box captured, scaled and keyed, the captive moved, a seek, Undo",
       Joined({capturedScaledKeyed, Then(Select({"Box1"}), {"Move 0,0,0 0,2,1"}), {"TMN_Seek 0", "Undo", "Wait 50"}}),
       capturedScaledKeyed},
      {"the cage baked with gravity where its keys deform it, Undo, the time moved, Redo",
       Joined({bakedDeformed, {"Undo", "Wait 50", "TMN_Seek 0.5", "Redo", "Wait 50"}}), bakedDeformed},
      {"the cage moved and baked, Play and Stop", Joined({baked, playedAway}), baked},
      {"the cage moved and baked, another box moved, Play and Stop, Undo",
       Joined({baked, Then(Select({"Other"}), {"Move 0,0,0 0,2,1"}), playedAway, {"TMN_Seek 1.5", "Undo", "Wait 50"}}),
       baked},
      {"the captive moved at rest, the time moved, Undo, Redo",
       Joined({captiveMovedAtRest, {"TMN_Seek 0", "TMN_Seek 1", "Undo", "Wait 50", "TMN_Seek 1.5", "Redo", "Wait 50"}}),
       captiveMovedAtRest},
      {"the cage keyed between frames, its deformation baked, the time moved, Undo",
       Joined({keyedBetweenFrames, Then(Select({"Cage1"}), {"TMN_MorphBake"}), {"TMN_Seek 1", "Undo", "Wait 50"}}),
       keyedBetweenFrames},
      {"another box keyed by BZ1, captured where the cage stands deformed, both undone at another time",
       Joined({Then(Select({"Other"}), {"BZ1"}),
               {"TMN_Seek 2", "SelNone", "KZQ1 @Cage1 @Other _Enter", "SelNone", "TMN_Seek 0.25", "Undo", "Wait 50",
                "Undo", "Wait 50"}}),
       {}},
      {"the cage turned at rest, rebound with another box, Undo",
       Joined({turnedAtRest, {"SelNone", "KZQ1 @Cage1 @Other _Enter", "SelNone", "Undo", "Wait 50"}}), turnedAtRest},
      {"another box keyed by K, captured where its keys move it, undone at another time",
       Joined({keyedOther, {"TMN_Seek 1.5", "SelNone", "KZQ1 @Cage1 @Other _Enter", "SelNone", "TMN_Seek 0.25",
                            "Undo", "Wait 50"}}),
       Joined({keyedOther, {"TMN_Seek 1.5"}})},
  };
  const std::string file = dir.File("cage.vdoc");
  const HostRun made = Run(Joined({kKeyedCage, {"Save " + file}}));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ExpectEachAsAFreshRunOfTheKept(file, kTimeline, rows);
  // The cage holding a second box: one captive K keyed where the cage
  // deforms it, the other moved by hand in a scene a Stop left at rest. The
  // pass that shapes the moved one again writes the cage, which leaves the
  // keyed one at its keys' shape.
  const std::vector<std::string> keyedAndPlayed =
      Joined({{"TMN_Seek 2"}, Then(Select({"Box1"}), {"K"}),
              {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50"}});
  const std::vector<KeptRow> twoCaptives = {
      {"one captive keyed, Play and Stop, the other moved, the time moved to 0 s",
       Joined({keyedAndPlayed, Then(Select({"Box2"}), {"Move 0,0,0 0,2,1"}), {"TMN_Seek 0"}}),
       Joined({keyedAndPlayed, {"TMN_Seek 0"}})},
  };
  const std::string two = dir.File("two.vdoc");
  const HostRun madeTwo = Run(
      {"Box 0,20,0 2,22,2", "Name Box1", "Box 0,20,2.5 2,22,3", "Name Box2", "SelNone", "SelName Box1",
       "SelName Box2", "Cage", "SelNone", "SelLast", "Name Cage1", "SelNone", "TMN_Seek 0", "SelName Cage1", "K",
       "TMN_Seek 1", "PointsOn", "MoveGrip 7 2,22,4", "K", "SelNone", "KZQ1 @Cage1 _Enter", "SelNone", "TMN_Seek 0",
       "Save " + two});
  ASSERT_EQ(madeTwo.exitCode, 0) << madeTwo.out;
  ExpectEachAsAFreshRunOfTheKept(two, kTimeline, twoCaptives);
  // A far box captured and baked with gravity, whose id the pass meets after
  // the cage's: the cage's shape stage reshapes it from its shape when
  // captured before its own track poses it, and it stands at its fall over
  // the cage's shape all the same, so the bake's Undo puts it back at rest.
  // The ids are random: in about one scene in seventeen every box sorts
  // before the cage, so the scene is made again until one sorts after it.
  const std::string far = dir.File("far.vdoc");
  std::vector<std::string> boxes = kKeyedCage;
  for (int k = 0; k < 16; ++k) boxes.push_back("Box 40,0,4 41,1,5");
  std::string afterId;
  for (int attempt = 0; attempt < 16 && afterId.empty(); ++attempt) {
    const HostRun madeFar = Run(Joined({boxes, {"SelNone", "List", "Save " + far}}));
    ASSERT_EQ(madeFar.exitCode, 0) << madeFar.out;
    const std::vector<ListLine> listed = ListLines(madeFar.out);
    const auto cage = std::find_if(listed.begin(), listed.end(),
                                   [](const ListLine& l) { return l.rest.find("\"Cage1\"") != std::string::npos; });
    ASSERT_NE(cage, listed.end()) << madeFar.out;
    const auto after = std::find_if(listed.begin(), listed.end(), [&](const ListLine& l) {
      return l.rest.find("\"\"") != std::string::npos &&
             ON_UuidByteLess()(ON_UuidFromString(cage->id.c_str()), ON_UuidFromString(l.id.c_str()));
    });
    if (after != listed.end()) afterId = after->id;
  }
  ASSERT_FALSE(afterId.empty()) << "no box's id ever sorted after the cage's";
  const HostRun named = Run({"Open " + far, "SelNone", "SelID " + afterId, "Name Drop", "SelNone", "Save " + far});
  ASSERT_EQ(named.exitCode, 0) << named.out;
  const std::vector<std::string> capturedFar = {"SelNone", "KZQ1 @Cage1 @Drop _Enter", "SelNone"};
  const std::vector<KeptRow> farRows = {
      {"a far box captured, baked with gravity, the time moved, Undo",
       Joined({capturedFar, Then(Select({"Drop"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"}),
               {"TMN_Seek 0.5", "TMN_Seek 0", "Undo", "Wait 50"}}),
       capturedFar},
  };
  ExpectEachAsAFreshRunOfTheKept(far, kTimeline, farRows);
}

// A box GD2 bends through its proxy beside a keyed cage, in a document saved
// and opened again: the Undo of the captive's proxy bake takes the bake's
// proxy out of the switch's pairs, and the switch works every pair out
// again; a GD2 proxy the user hid, or a source the user showed, before the
// bake stays so, as in a fresh run of the steps kept, and a captive the
// user locked, which its proxy hid, is locked still. And the captive
// keyed, then given a proxy by a captive proxy bake where the cage deforms
// it: the captive, hidden, keeps its keys' shape (the bake gives its cage
// back as found, which the host follows with every captive it holds), as
// after a Play and a Stop and the Undo of a step after the bake. And the
// captive's proxy baked after a Stop, the cage turned there, both undone and
// redone after seeks: the Redo of the turn shows the captive as the turn
// left it (its version, hidden by a seek's switch since, comes back hidden).
// A tube extruded with history beside them, its history baked into frames,
// which hide or show it only while they play.
TEST_F(UndoStepsHost, TheUndoOfACaptiveProxyBakeLeavesTheUsersHideOrShowOfAnotherProxy) {
  const std::vector<std::string> baked = {"BakeCaptiveProxy @Cage1 _Enter", "SelNone", "Undo", "Wait 50"};
  const std::vector<std::string> captiveKeyedAndProxied =
      Joined({Then(Select({"Box1"}), {"K"}), {"TMN_Seek 2", "SelNone", "BakeCaptiveProxy @Cage1 _Enter", "SelNone"}});
  const std::vector<std::string> bakedAfterAStopAndTurned =
      Joined({{"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50", "SelNone",
               "BakeCaptiveProxy @Cage1 _Enter", "SelNone"},
              Then(Select({"Cage1"}), {"Rotate 1,21,1 45"})});
  const std::vector<KeptRow> rows = {
      {"the captive's proxy baked after a Stop, the cage turned, both undone and redone after seeks",
       Joined({bakedAfterAStopAndTurned,
               {"SelNone", "TMN_Seek 0.25", "Undo", "Wait 50", "TMN_Seek 0.25", "Undo", "Wait 50", "TMN_Seek 0.25",
                "Redo", "Wait 50", "TMN_Seek 1", "Redo", "Wait 50"}}),
       bakedAfterAStopAndTurned},
      {"the proxy hidden, the captive's proxy baked, Undo",
       Joined({{"SelName Bar_proxy", "Hide", "SelNone"}, baked}),
       {"SelName Bar_proxy", "Hide", "SelNone"}},
      {"Show, the captive's proxy baked, Undo", Joined({{"Show", "SelNone"}, baked}), {"Show", "SelNone"}},
      {"the captive locked, its proxy baked, Undo", Joined({Then(Select({"Box1"}), {"Lock"}), baked}),
       Then(Select({"Box1"}), {"Lock"})},
      // Its baked frames stand in for the tube while they play, no more: the
      // tube the user hid stays hidden when the time moves.
      {"the tube's history baked into frames, the tube hidden, the time moved and back",
       {"TMN_BakeHistoryPP @Tube _Enter", "SelNone", "SelName Tube", "Hide", "SelNone", "TMN_Seek 0.5", "TMN_Seek 0"},
       {"TMN_BakeHistoryPP @Tube _Enter", "SelNone", "SelName Tube", "Hide", "SelNone"}},
      {"the captive keyed, its proxy baked at 2 s, the path renamed, Play and Stop, Undo",
       Joined({captiveKeyedAndProxied, Then(Select({"Path2"}), {"Name Renamed"}),
               {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50", "Undo", "Wait 50"}}),
       captiveKeyedAndProxied},
  };
  const std::string file = dir.File("scene.vdoc");
  const HostRun made =
      Run({"Box 0,-40.5,-0.5 3,-39.5,0.5", "Name Bar", "Line 0,-40,0 10,-40,0", "Name Path2", "SelNone",
           "GD2 @Path2 @Bar", "SelNone", "Box 0,20,0 2,22,2", "Name Box1", "SelNone", "SelName Box1", "Cage",
           "SelNone", "SelLast", "Name Cage1", "SelNone", "TMN_Seek 0", "SelName Cage1", "K", "TMN_Seek 1",
           "PointsOn", "MoveGrip 7 2,22,4", "K", "SelNone", "KZQ1 @Cage1 _Enter", "SelNone", "Circle 0,40,0 1",
           "Name Hoop", "SelNone", "SelName Hoop", "RecordHistory", "ExtrudeCrv 2", "Name Tube", "SelNone",
           "TMN_Seek 0", "Save " + file});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ExpectEachAsAFreshRunOfTheKept(file, kTimeline, rows);
}

// The keyed cage and its captive, each moved by hand (the captive after the
// cage, which carried it), then a step beside them and a seek that drops
// both changes: the step's Undo gives back the changes it found, the cage's
// before its captive's (the host deforms the captives afresh whenever it
// puts their cage back), as a fresh run of the moves alone leaves them,
// and an edit of another object's animation after the two moves keeps both
// where the hand left them; and the captive baked with gravity, then moved
// by hand: the seek drops the move, also when the pass writes the cage
// (which shapes the captive anew, the move gone) before it meets the
// captive's own track; whichever of the two ids comes first in the plug-in's
// maps (the host cannot choose ids: the scene is made again until each
// order has come).
TEST_F(UndoStepsHost, AStepAfterHandChangesOfACageAndItsCaptiveTakenBackLeavesBothChanges) {
  const std::vector<std::string> bothMoved = Joined(
      {Then(Select({"Cage1"}), {"Move 0,0,0 0,2,1"}), Then(Select({"Box1"}), {"Move 0,0,0 0,2,1"})});
  const std::vector<std::string> captiveBaked =
      Then(Select({"Box1"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"});
  const std::vector<KeptRow> rows = {
      {"the captive baked with gravity, moved, the time moved",
       Joined({captiveBaked, Then(Select({"Box1"}), {"Move 0,0,0 0,2,1"}), {"TMN_Seek 2"}}),
       Joined({captiveBaked, {"TMN_Seek 2"}})},
      {"both moved, another box renamed, the time moved, Undo",
       Joined({bothMoved, Then(Select({"Other"}), {"Name Renamed"}), {"TMN_Seek 1.5", "Undo", "Wait 50"}}), bothMoved},
      {"both moved, K of another box, the time moved, Undo",
       Joined({bothMoved, Then(Select({"Other"}), {"K"}), {"TMN_Seek 1.5", "Undo", "Wait 50"}}), bothMoved},
  };
  // The captive's id first, the cage's first.
  const std::vector<std::string> scenes = FilesInBothIdOrders(kKeyedCage, "Box1", "Cage1");
  ASSERT_EQ(scenes.size(), 2u);
  for (const int order : {0, 1}) {
    SCOPED_TRACE(order == 0 ? "the captive's id first" : "the cage's id first");
    ExpectEachAsAFreshRunOfTheKept(scenes[order], kTimeline, rows);
    // An edit of another object's animation (a gravity bake of a box above
    // the ground) keeps both changes where the hand left them, by the rule.
    const HostRun edited = RunHostProgram(
        MacroArgs(Joined({{"Box 40,0,4 41,1,5", "Name Drop", "TMN_Seek 0.5"}, bothMoved, {"List"},
                          Then(Select({"Drop"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"}), {"List"}}),
                  {"--open", scenes[order]}),
        dir.Path());
    ASSERT_EQ(edited.exitCode, 0) << edited.out;
    const std::vector<std::vector<std::string>> lists = ListBlocks(edited.out);
    ASSERT_EQ(lists.size(), 2u) << edited.out;
    for (const char* name : {"\"Box1\"", "\"Cage1\""})
      for (size_t k = 0; k < lists[0].size(); ++k)
        if (lists[0][k].find(name) != std::string::npos)
          EXPECT_EQ(lists[1].at(k), lists[0][k]) << "after the gravity bake of another box";
  }
}

// A GD2 proxy grouped with the coupler of a four-bar whose crank is keyed:
// the bend places the proxy, so the solve's moves of the coupler do not
// carry it, and the group's Undo after a seek leaves it bent at the time as
// a fresh run of the steps kept (none) stands it.
TEST_F(UndoStepsHost, AProxyGroupedWithAMechanismBodyStaysOnItsBendThroughTheGroupsUndo) {
  const std::string file = dir.File("linked.vdoc");
  const HostRun made = Run(Joined({PinnedFourBar(),
                                   {"SelNone", "TMN_Seek 0", "SelName Crank", "K", "TMN_Seek 1", "SelNone",
                                    "SelName Crank", "Rotate 0,0,0 90", "K", "SelNone", "TMN_Seek 0",
                                    "Box 0,-40.5,-0.5 3,-39.5,0.5", "Name Bar", "Line 0,-40,0 10,-40,0",
                                    "Name Path2", "SelNone", "GD2 @Path2 @Bar", "SelNone", "TMN_Seek 0",
                                    "Save " + file}}));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ExpectAsAFreshRunOfTheKept(
      file, {}, {"SelName Coupler", "SelName Bar_proxy", "Group", "SelNone", "TMN_Seek 0.5", "TMN_Seek 1", "Undo"}, {});
}

// The pinned four-bar with its crank keyed a quarter turn over the first
// second and a box beside it, in a document saved and opened again (one
// set of ids for both runs: the mechanism's answer to a lifted coupler
// hangs on them), and steps beside it taken back after seeks leave it as a
// fresh run of the steps kept: the marker of a pin that lost its rocker,
// which no solve places any more, stays where it stood when the rocker went.
TEST_F(UndoStepsHost, StepsBesideAFourBarTakenBackLeaveTheSceneAsAFreshRunOfTheStepsKept) {
  const std::vector<std::string> rockerGone = {"SelName Coupler", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter",
                                               "SelNone", "SelName Rocker", "Delete", "SelNone"};
  const std::vector<std::string> neighboursGone = {"TMN_Seek 0.5", "SelName Coupler", "SelName Ground", "Delete",
                                                   "SelNone"};
  const std::vector<std::string> crankMoved = Then(Select({"Crank"}), {"Move 0,0,0 0,2,1"});
  const std::vector<std::string> rockerMoved = Then(Select({"Rocker"}), {"Move 0,0,0 0,2,1"});
  const std::vector<std::string> crankBaked =
      Then(Select({"Crank"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"});
  const std::vector<std::string> couplerBaked =
      Then(Select({"Coupler"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"});
  const std::vector<std::string> crateBaked =
      Then(Select({"Crate"}), {"TMNGravitySim _Enter _Enter _Enter _Enter _Enter"});
  const std::vector<std::string> crankMovedAtHalf = Joined({{"TMN_Seek 0.5"}, crankMoved});
  const std::vector<std::string> couplerGrouped = Then(Select({"Coupler", "Crate"}), {"Group"});
  const std::vector<std::string> crankTurned = Then(Select({"Crank"}), {"Rotate 0,0.5,0 45"});
  const std::vector<std::string> crankTurnedThenFillet =
      Joined({{"Polyline 60,42,0 60,40,0 64,40,0 _Enter", "SelLast", "Name Poly"}, crankTurned,
              {"YJ1 @Poly @Poly:1 @Poly:0 @Poly:2 1", "SelNone"}});
  const std::vector<std::string> rockerKeyedByYD1 = Then(Select({"Rocker"}), {"YD1 0,0,0 3,0,0"});
  const std::vector<std::string> couplerTurnedAndScaled =
      Joined({Then(Select({"Coupler"}), {"K"}), Then(Select({"Coupler"}), {"Rotate 1.53,2.07,0 45"}),
              Then(Select({"Coupler"}), {"Scale 0,0.9,0 1.5"}), {"SelNone", "Wait 50"}});
  const std::vector<std::string> crankKeyedOffAFrame = Joined({{"TMN_Seek 0.75"}, Then(Select({"Crank"}), {"K"})});
  const std::vector<std::string> crankKeyedOffAFrameBesideATurnedRocker =
      Joined({Then(Select({"Rocker"}), {"XZ1"}), {"TMN_Seek 0.25"}, Then(Select({"Crank"}), {"K"})});
  const std::vector<std::string> rockerKeyedCouplerBakedRockerMoved =
      Joined({Then(Select({"Rocker"}), {"K"}), couplerBaked, rockerMoved});
  const std::vector<std::string> crateMovedTwice =
      Joined({Then(Select({"Crate"}), {"K"}), Then(Select({"Crate"}), {"Move 0,0,0 0,2,0"}),
              Then(Select({"Crate"}), {"Move 0,0,0 0,0,3"}), {"SelNone"}});
  const std::vector<KeptRow> rows = {
      {"the coupler baked, the rocker deleted, a turn elsewhere undone after a seek",
       Joined({rockerGone, {"SelName Crate", "Rotate 0,10,0 90", "SelNone", "TMN_Seek 0.25", "Undo"}}), rockerGone},
      // So does the rocker once both its neighbours went at 0.5 s, while the
      // keyed crank still asks for a solve at every time.
      {"the coupler and the ground deleted at 0.5 s, a turn elsewhere undone after a seek",
       Joined({neighboursGone, {"SelName Crate", "Rotate 0,10,0 90", "SelNone", "TMN_Seek 0.25", "Undo"}}),
       neighboursGone},
      // The keyed crank moved off its pins by hand, which the mechanism puts
      // back on them, then saved and opened: the Open changes nothing, and
      // the next seek puts the crank on its key as it does without it.
      {"the crank moved by hand, saved and opened", Joined({crankMoved, {"Save floor.vdoc", "Open floor.vdoc"}}),
       crankMoved},
      // So at 0.25 s, where the mechanism brings the crank its keys turn
      // about its centre back onto its pin at every pass, the Open's too.
      {"the crank moved by hand at 0.25 s, saved and opened",
       Joined({{"TMN_Seek 0.25"}, crankMoved, {"Save floor.vdoc", "Open floor.vdoc"}}),
       Joined({{"TMN_Seek 0.25"}, crankMoved})},
      // A box bound at 0 s to follow the rocker, then a seek: the Undo of
      // the bind, which seeks back to 0 s, leaves the box where it stood
      // before it, as the follower stands at every time where the rocker
      // the mechanism placed at that time takes it.
      {"a box made to follow the rocker, undone after a seek",
       {"TMN_Follow @Rocker @Crate On", "SelNone", "Wait 50", "TMN_Seek 0.75", "Undo"},
       {}},
      // The rocker moved off its pins, which the keyed crank's mechanism
      // takes back, and grouped by the next command with no idle step
      // between: the Group's Undo after a seek leaves the rocker on its pins
      // at every time, as after the move alone.
      {"the rocker moved off its pins and grouped at once, the group undone after a seek",
       Joined({rockerMoved, {"SelNone", "SelName Rocker", "SelName Crate", "Group", "SelNone", "Wait 50", "TMN_Seek 1.5", "Undo"}}),
       rockerMoved},
      // The keyed crank moved by hand at 0.5 s, which the mechanism answers,
      // and the coupler grouped: the Group's Undo after seeks, and its Redo,
      // stand the coupler and the rocker at that answer again before the
      // Group's step puts back the coupler's base point as it stood there.
      {"the crank moved by hand at 0.5 s, the coupler grouped, the group undone after seeks",
       Joined({crankMovedAtHalf, couplerGrouped, {"TMN_Seek 0", "TMN_Seek 1", "Undo"}}), crankMovedAtHalf},
      {"the crank moved by hand at 0.5 s, the coupler grouped, the group undone and redone after a seek",
       Joined({crankMovedAtHalf, couplerGrouped, {"Undo", "TMN_Seek 1", "Redo"}}),
       Joined({crankMovedAtHalf, couplerGrouped})},
      // The keyed crank turned off its pin by hand, and a keyed fillet made
      // elsewhere, which poses the scene again and leaves the crank's turn
      // for the next solve to answer: that solve, made with the rocker
      // picked for YD1, is led by the crank the user turned, not by the
      // rocker the pick names, so the Undo of YD1 gives the turn back.
      {"the crank turned, a fillet keyed, the rocker picked for YD1, the YD1 undone after a seek",
       Joined({crankTurnedThenFillet, rockerKeyedByYD1, {"TMN_Seek 1", "Undo"}}),
       crankTurnedThenFillet},
      // The keyed crank turned off its pin by hand at 0 s, which the
      // mechanism answers, and the rocker given a YD1 track where that
      // answer put it: both undone, the turn redone, and the YD1 redone
      // after a seek, which stands the rocker at that answer again before
      // its track takes its rest where it stands.
      {"the crank turned, the rocker given YD1 keys, both undone and redone, the last Redo after a seek",
       Joined({crankTurned, rockerKeyedByYD1, {"Undo", "Undo", "Redo", "TMN_Seek 0.5", "Redo"}}),
       Joined({crankTurned, rockerKeyedByYD1})},
      // The keyed crank moved by hand at 1 s, which the mechanism answers
      // by turning it back onto its pin: the move's Undo takes the answer
      // back with it, and after its Redo a seek away and back stands the
      // crank on its key again, as after the move alone.
      {"the crank moved by hand at 1 s, undone and redone, then a seek away and back",
       Joined({{"TMN_Seek 1"}, crankMoved, {"Undo", "Redo", "TMN_Seek 0.5", "TMN_Seek 1"}}),
       Joined({{"TMN_Seek 1"}, crankMoved, {"TMN_Seek 0.5", "TMN_Seek 1"}})},
      // The crank moved by hand at 0.25 s and baked, the bake undone at 2 s
      // and a seek back to 0.25 s, which answers the move: the move's Undo
      // gives the crank the pose the move found, and the answered move
      // does not come back with it, so the crank stands on its keys.
      {"the crank moved by hand at 0.25 s and baked, both undone around seeks",
       Joined({{"TMN_Seek 0.25"}, crankMoved, crankBaked,
               {"SelNone", "Wait 50", "TMN_Seek 2", "Undo", "Wait 50", "TMN_Seek 0.25", "Undo"}}),
       {"TMN_Seek 0.25"}},
      // The keyed coupler turned, then scaled, by hand, each answered by
      // the mechanism; the scale undone after a seek and redone elsewhere:
      // the Redo stands the coupler with the whole change the scale left
      // (the turn the Undo gave back and the scale), so the next seek takes
      // both back, as after the steps alone.
      {"the keyed coupler turned and scaled, the scale undone at 1 s and redone at 0.25 s",
       Joined({couplerTurnedAndScaled, {"TMN_Seek 1", "Undo", "Wait 50", "TMN_Seek 0.25", "Redo", "Wait 50"}}),
       couplerTurnedAndScaled},
      // So for a box keyed once and moved twice over its pose: a seek
      // between the second move's Undo and its Redo answers the first move,
      // and the Redo gives back both, not the second alone.
      {"a keyed box moved twice, the second move undone, a seek, Redo",
       Joined({crateMovedTwice, {"Undo", "Wait 50", "TMN_Seek 1", "Redo", "Wait 50"}}), crateMovedTwice},
      // The keyed rocker moved off its pins beside a baked coupler and the
      // keyed crank, which the mechanism answers by tilting the rocker back
      // towards them: the move's Redo elsewhere gives the hand change back
      // and answers it as the move did, the rocker giving way to the bodies
      // the animation holds, not held where the hand put it.
      {"the keyed rocker moved beside a baked coupler, the move undone and redone after a seek",
       Joined({rockerKeyedCouplerBakedRockerMoved, {"Undo", "TMN_Seek 0.75", "Redo"}}),
       rockerKeyedCouplerBakedRockerMoved},
      // A gravity bake takes the crank's rest where the hand and the
      // mechanism's answer left it: the bake's Redo after a seek gives the
      // change back over the pose with the answer in it, so the bake's rest
      // and its base point are taken from where the crank stood.
      {"the crank moved by hand at 1 s and baked, the bake undone and redone after a seek",
       Joined({{"TMN_Seek 1"}, crankMoved, crankBaked, {"Undo", "TMN_Seek 0.5", "TMN_Seek 1", "Redo"}}),
       Joined({{"TMN_Seek 1"}, crankMoved, crankBaked})},
      // The keyed crank moved by hand at 1.5 s, which the mechanism answers
      // by turning it about its ground pin, then a bake elsewhere: the seek
      // that shows the bake poses the crank on its key again, and it stands
      // with the change over the pose it held, the answer in it, as before
      // the bake.
      {"the crank moved by hand at 1.5 s, a box baked",
       Joined({{"TMN_Seek 1.5"}, crankMoved, crateBaked}), Joined({{"TMN_Seek 1.5"}, crateBaked, crankMoved})},
      // So for a bake of the coupler, which its track then holds where the
      // bake put it: the answer to the crank's change given back holds the
      // coupler there, as where the crank was keyed as it stood.
      {"the crank moved by hand at 1.5 s, the coupler baked",
       Joined({{"TMN_Seek 1.5"}, crankMoved, couplerBaked}),
       Joined({{"TMN_Seek 1.5"}, crankMoved, Then(Select({"Crank"}), {"K"}), couplerBaked})},
      // So for a bake of the coupler, whose track then holds it: the
      // mechanism answers the change given back from the arrangement at
      // rest, as the bake's Redo answers it, and the coupler stays on its
      // track.
      {"the crank moved by hand at 1.5 s, the coupler baked, the bake undone and redone",
       Joined({{"TMN_Seek 1.5"}, crankMoved, couplerBaked, {"Undo", "Redo"}}),
       Joined({{"TMN_Seek 1.5"}, crankMoved, couplerBaked})},
      // The coupler baked at 1.5 s, which lifts it off the crank and tilts
      // the rocker up to it, undone and redone at 1 s, then saved and opened:
      // the Open starts the markers where the tilt put them, the Redo at rest,
      // and the rocker stands at every time where it stood before the Save.
      {"the coupler baked at 1.5 s, undone and redone at 1 s, saved and opened",
       Joined({{"TMN_Seek 1.5"}, couplerBaked, {"TMN_Seek 1", "Undo", "Redo", "Save floor.vdoc", "Open floor.vdoc"}}),
       Joined({{"TMN_Seek 1.5"}, couplerBaked, {"TMN_Seek 1"}})},
      // The coupler turned by its rotation clip, which no arrangement of the
      // others can follow, and the rocker keyed at 0.5 s: the Undo of the key
      // leaves the rocker where the clip's turn left it in a fresh run, at
      // rest at 0 s, with no fit of the open loop dragging it off.
      {"the coupler turned by XZ1, the rocker keyed at 0.5 s, undone after a seek",
       Joined({Then(Select({"Coupler"}), {"XZ1"}), {"TMN_Seek 0.5"}, Then(Select({"Rocker"}), {"K"}), {"TMN_Seek 0", "TMN_Seek 1", "Undo"}}),
       Joined({Then(Select({"Coupler"}), {"XZ1"}), {"TMN_Seek 0.5"}})},
      // Past its last key, the keyed crank moved off its pins, which the
      // mechanism answers by turning it back onto them, then keyed: the key
      // holds that turn, so the Undo of a later step, which poses the scene
      // at 2 s again, leaves the crank where it stood.
      {"the crank moved by hand at 2 s and keyed, a turn elsewhere undone after a seek",
       Joined({{"TMN_Seek 2"}, crankMoved, Then(Select({"Crank"}), {"K"}),
               {"SelName Crate", "Rotate 0,10,0 90", "SelNone", "TMN_Seek 0.25", "Undo"}}),
       Joined({{"TMN_Seek 2"}, crankMoved, Then(Select({"Crank"}), {"K"})})},
      // The change of the crank's by hand that the K took, given back by the
      // key's Undo after a seek, stands as the mechanism answered it: the
      // seek to 2 s solved the coupler and the rocker for the crank's key
      // without the change.
      {"the crank moved by hand at 2 s and keyed, the key undone after a seek",
       Joined({{"TMN_Seek 2"}, crankMoved, Then(Select({"Crank"}), {"K"}), {"TMN_Seek 0", "TMN_Seek 2", "Undo"}}),
       Joined({{"TMN_Seek 2"}, crankMoved})},
      // A key made between frames goes to the frame the time falls in, and
      // the crank stands at once where its keys put it at the time, the
      // loop closed around it as a seek closes it: its Redo, which poses the
      // time again, stands it there too.
      {"the crank keyed at 0.75 s, the key undone and redone", Joined({crankKeyedOffAFrame, {"Undo", "Redo"}}),
       crankKeyedOffAFrame},
      // The rocker's clip turn the last solve answered is no pose of the
      // time the crank's new key shows: the loop closes around the rocker
      // as its clip puts it, as the next seek's does, and an Undo of a later
      // step, which poses the time again, leaves the loop as the K did.
      {"XZ1 of the rocker, the crank keyed at 0.25 s, the rocker hidden, the Hide undone at 0.75 s",
       Joined({crankKeyedOffAFrameBesideATurnedRocker, Then(Select({"Rocker"}), {"Hide"}), {"TMN_Seek 0.75", "Undo"}}),
       crankKeyedOffAFrameBesideATurnedRocker},
  };
  const std::string file = dir.File("four-bar.vdoc");
  const HostRun made = Run(Joined({PinnedFourBar(),
                                   {"SelNone", "TMN_Seek 0", "SelName Crank", "K", "TMN_Seek 1", "SelNone",
                                    "SelName Crank", "Rotate 0,0,0 90", "K", "SelNone", "TMN_Seek 0",
                                    "Box 0,10,0 1,11,1", "Name Crate", "SelNone", "Save " + file}}));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ExpectEachAsAFreshRunOfTheKept(file, kTimeline, rows);
}

// A stored four-bar, its crank keyed, beside a follower elsewhere, and steps
// on it taken back leave the scene as a fresh run of the steps kept. The
// file's ids are ones under which the solve an Undo asked for took a body
// the Undo brought back for the user's move of it.
TEST_F(UndoStepsHost, StepsOnAStoredFourBarTakenBackLeaveTheSceneAsAFreshRunOfTheStepsKept) {
  const std::string file = std::string(VORLANE_TEST_DATA_DIR) + "/host/fourbar_beside_a_follower.vdoc";
  const std::vector<std::string> rockerKeyed = Then(Select({"Rocker"}), {"K"});
  const std::vector<KeptRow> rows = {
      // The rocker keyed at rest beside the keyed crank, and the coupler
      // deleted at 1 s: the Undo of the Delete after seeks brings the
      // coupler back where a seek to 1 s stands it. Taken for the user's
      // move of it, the loop closed around where it went instead.
      {"the rocker keyed, the coupler deleted at 1 s, the Delete undone after seeks",
       Joined({rockerKeyed, {"TMN_Seek 1"}, Then(Select({"Coupler"}), {"Delete"}),
               {"TMN_Seek 0", "TMN_Seek 0.5", "TMN_Seek 1", "Undo"}}),
       Joined({rockerKeyed, {"TMN_Seek 1"}})},
  };
  ExpectEachAsAFreshRunOfTheKept(file, kTimeline, rows);
}

// The generated chains' two followers (one of a keyed driver, one of a
// leader nothing keys), their lone boxes, the GD2 proxy (a leader posed by
// its path's bend) and the keyed cage, in a document saved and opened
// again, and steps beside them taken back leave the scene as a fresh run of
// the steps kept: K of a lone box writes its first base point under the
// passes' suspension, which holds off no change of theirs, so the next idle
// step leaves a follower turned by hand as the hand left it, and the Undo of a
// later step after a seek gives the turn back as it stood.
TEST_F(UndoStepsHost, StepsBesideFollowersTakenBackLeaveTheSceneAsAFreshRunOfTheStepsKept) {
  const std::vector<std::string> turnedThenSpareKeyed =
      Joined({Then(Select({"Tail"}), {"Rotate 20.5,13.5,0.5 45"}), Then(Select({"Spare"}), {"K"})});
  const std::vector<std::string> turnedThenBound =
      Joined({Then(Select({"Follower"}), {"Rotate 10.5,13.5,0.5 45"}), Then(Select({"Spare"}), {"K"}),
              {"SelNone", "TMN_Follow @Spare @Lone On", "SelNone"}});
  const std::vector<std::string> proxyMovedThenEdited =
      Joined({{"SelNone", "TMN_Follow @Bar_proxy @Lone On", "SelNone"},
              Then(Select({"Bar_proxy"}), {"Move 0,0,0 0,2,1"}), Then(Select({"Spare"}), {"XZ1"})});
  const std::vector<std::string> followedCaptured = {"SelNone", "TMN_Follow @Driver @Lone On", "SelNone",
                                                     "KZQ1 @Cage1 @Lone _Enter", "SelNone"};
  const std::vector<std::string> turnedThenCageBaked =
      Joined({Then(Select({"Tail"}), {"Rotate 20.5,13.5,0.5 45"}), {"Wait 50", "BakeCaptiveProxy @Cage1 _Enter"}});
  const std::vector<std::string> proxyScaledThenSought =
      Joined({Then(Select({"Leader"}), {"Rotate 20.5,10.5,0.5 45"}),
              Then(Select({"Bar_proxy"}), {"Scale 0,-40.5,-0.5 1.5"}), {"TMN_Seek 0"}});
  const std::vector<std::string> leaderScaledThenFollowerMoved =
      Joined({Then(Select({"Leader"}), {"Scale 20,10,0 1.5"}), Then(Select({"Follower"}), {"Move 0,0,0 0,2,1"})});
  const std::vector<std::string> driverKeyedOffAFrameUnderItsClip =
      Joined({Then(Select({"Driver"}), {"XZ1"}), {"TMN_Seek 0.75"}, Then(Select({"Driver"}), {"K"})});
  const std::vector<std::string> followerTurnedAndLed =
      Joined({Then(Select({"Follower"}), {"Rotate 10.5,13.5,0.5 45"}), {"Wait 50"}});
  const std::vector<std::string> proxyMovedThenBound =
      Joined({Then(Select({"Bar_proxy"}), {"Move 0,0,0 0,2,1"}),
              {"SelNone", "TMN_Follow @Leader @Bar_proxy On", "SelNone", "TMN_Seek 0", "TMN_Seek 0.5", "TMN_Seek 1"}});
  const std::vector<std::string> turnedDriverMovedThenEdited =
      Joined({Then(Select({"Tail"}), {"Rotate 20.5,13.5,0.5 45"}), Then(Select({"Driver"}), {"Move 0,0,0 0,2,1"}),
              {"GD1 @Path @Spare", "SelNone"}});
  const std::vector<std::string> keyedDriverBoundToItsFollower = {"TMN_Seek 0.5", "SelNone",
                                                                  "TMN_Follow @Follower @Driver On", "SelNone"};
  const std::vector<KeptRow> rows = {
      // The turn an idle pass led stands over the follower's placement; the
      // Undo gives its driver back and the pass places the followers from
      // their drivers again, which keeps the turn as the user's.
      {"a follower of a keyed driver turned, an idle step, the driver deleted, undone after a seek",
       Joined({followerTurnedAndLed, Then(Select({"Driver"}), {"Delete"}), {"TMN_Seek 1.5", "Undo", "Wait 50"}}),
       followerTurnedAndLed},
      // The leader's followers follow it in its own command: the move of
      // another record's follower right after it, which rebinds every record,
      // finds them where an idle step between the two would have left them.
      {"the leader scaled, a lone box turned and the turn undone, the follower of a keyed driver moved",
       Joined({Then(Select({"Leader"}), {"Scale 20,10,0 1.5"}), Then(Select({"Spare"}), {"Rotate 33.5,0.5,0.5 45"}),
               {"Undo", "Wait 50"}, Then(Select({"Follower"}), {"Move 0,0,0 0,2,1"})}),
       leaderScaledThenFollowerMoved},
      {"the unrelated follower turned, K of a lone box, another renamed, undone after a seek",
       Joined({turnedThenSpareKeyed, Then(Select({"Lone"}), {"Name Top"}), {"TMN_Seek 1.5", "Undo"}}),
       turnedThenSpareKeyed},
      // The bind's seek to 0 s places the follower its driver's keys carry,
      // turned away from the hand's turn: the Redo puts back that version
      // of it, then the frame the pass wrote for it, and the follower
      // follows its driver unturned at every time after it.
      {"a follower of a keyed driver turned, K of a lone box, a bind of two lone boxes, undone and redone at other times",
       Joined({turnedThenBound,
               {"Wait 50", "TMN_Seek 0.75", "Undo", "Wait 50", "Undo", "Wait 50", "TMN_Seek 1", "Undo", "Wait 50",
                "Redo", "Wait 50", "TMN_Seek 0.25", "Redo", "Wait 50", "TMN_Seek 1", "Redo", "Wait 50"}}),
       turnedThenBound},
      // The proxy's path bends it anew at every pass, its frame with it: the
      // edit gives the hand move back once, frame and all, so the follower
      // follows it once; a seek drops the move and the follower goes back.
      {"a lone box bound to the GD2 proxy, the proxy moved, XZ1 of another box, the follower locked, Play, Stop, "
       "Undo",
       Joined({proxyMovedThenEdited,
               Then(Select({"Lone"}), {"Lock"}),
               {"TMN_Seek 0", "TMN_Transport Play", "Wait 100", "TMN_Transport Stop", "TMN_Seek 0", "Undo"}}),
       proxyMovedThenEdited},
      // The bake stands the scene back as it found it, the follower's turn
      // over its placement with it: its Redo gives back the same.
      {"the unrelated follower turned, the cage's captives baked, undone and redone",
       Joined({turnedThenCageBaked, {"Wait 50", "Undo", "Wait 50", "Redo"}}),
       turnedThenCageBaked},
      // The seek's bend dropped the hand's scale of the proxy: the bind that
      // follows places the proxy on the turned tail at once, in its own step
      // (which its Undo takes back), as it does any other follower, rather
      // than take the scale for a lead and leave the turn to the next seek.
      {"the leader turned, the GD2 proxy scaled, the time moved, the proxy bound to the tail, the time moved, Undo",
       Joined({proxyScaledThenSought, {"SelNone", "TMN_Follow @Tail @Bar_proxy On", "SelNone", "TMN_Seek 0", "Undo"}}),
       proxyScaledThenSought},
      // Keyed between frames under its rotation clip, the driver stands at
      // once where its keys put it after the clip's turn, as the pass and
      // so the key's Redo stand it, and its follower with it.
      {"XZ1 of a keyed driver, the driver keyed at 0.75 s, the key undone and redone",
       Joined({driverKeyedOffAFrameUnderItsClip, {"Undo", "Wait 50", "TMN_Seek 0.25", "Redo"}}),
       driverKeyedOffAFrameUnderItsClip},
      // The cage shapes its captive afresh from the shape it was captured
      // with, which holds none of the placements the follow gave it since:
      // each seek places the box from that shape, not from where the seek
      // before left it.
      // The edit's pose gives both hand changes back where the passes had
      // led them: the next pass finds neither news, and the follower keeps
      // its turn over its placement.
      {"the unrelated follower turned, the keyed driver moved, GD1 of a lone box, the driver renamed, undone",
       Joined({turnedDriverMovedThenEdited, Then(Select({"Driver"}), {"Name Top"}), {"Undo"}}),
       turnedDriverMovedThenEdited},
      // The driver's keys hold it: its record of the follower moves it
      // nowhere and closes no loop, and the follower follows it at every
      // time, whatever time the bind or its Redo posed the scene at first.
      {"the keyed driver bound to its own follower at 0.5 s, undone and redone at another time",
       Joined({keyedDriverBoundToItsFollower, {"Wait 50", "Undo", "Wait 50", "TMN_Seek 1", "Redo", "Wait 50"}}),
       keyedDriverBoundToItsFollower},
      {"a lone box bound to a keyed driver and captured by the keyed cage, the time moved back and forth",
       Joined({followedCaptured, {"TMN_Seek 0", "TMN_Seek 1", "TMN_Seek 0", "TMN_Seek 1", "TMN_Seek 0"}}),
       followedCaptured},
      // The Follow binds the proxy where the hand moved it, and the file
      // holds it placed there; its source's frame stays at rest.
      {"the GD2 proxy moved, bound to the leader, the time moved, Save and Open",
       Joined({proxyMovedThenBound, {"Save followed.vdoc", "Open followed.vdoc"}}),
       proxyMovedThenBound},
  };
  ExpectEachOnThePartsAsAFreshRunOfTheKept(
      "followers.vdoc", {"follower of a keyed driver", "unrelated follower", "lone boxes", "GD2 box and proxy", "cage"},
      rows);
}

// A group keyed as a group, a member deleted and the other ungrouped at
// 0.5 s: each Undo gives the members back on the group's motion, whichever
// member's id comes first.
TEST_F(UndoStepsHost, AKeyedGroupsDeleteAndUngroupAreUndoneWhateverTheIds) {
  CheckInBothIdOrders({"Box 0,0,0 1,1,1", "Box 0,3,0 1,4,1"}, "Crate", "Lid", [](std::vector<std::string> scene) {
    return Chain{"",
                 std::move(scene),
                 {{"Group", 0.0, Then(Select({"Crate", "Lid"}), {"Group"})},
                  {"K of the group", 0.0, Then(Select({"Crate", "Lid"}), {"K"})},
                  {"the group moved at 1 s", 1.0, Then(Select({"Crate", "Lid"}), {"Move 0,0,0 3,0,0"}), true},
                  {"K at 1 s", std::nullopt, Then(Select({"Crate", "Lid"}), {"K"})},
                  {"Delete the Lid at 0.5 s", 0.5, Then(Select({"Lid"}), {"Delete"})},
                  {"Ungroup the Crate", 0.5, Then(Select({"Crate"}), {"Ungroup"})}},
                 std::nullopt};
  });
}

// A group keyed as a group, in a document saved and opened again, with two
// lone boxes beside it, and steps beside it taken back leave the scene as a
// fresh run of the steps kept (a run of its own, from the same file). A
// member grouped with a lone box is posed by its own track from then on, not
// by its group's controller as the Open's pass posed it: an edit of another
// box's animation after a hand move of the member keeps the move whether or
// not an Undo has posed the scene again since the grouping. A lone box's
// explosion cleared where it leaves the box, its Redo, then a key: the box
// stands there with its base point, the key's pivot, as in the fresh run.
// A member moved by hand, then deleted, and a key of another box, both
// undone: the member comes back with its move over its pose, which the next
// seek drops as it drops it in the fresh run.
TEST_F(UndoStepsHost, StepsBesideAKeyedGroupTakenBackLeaveTheSceneAsAFreshRunOfTheStepsKept) {
  const std::vector<std::string> grouped = Then(Select({"Lid", "Other"}), {"Group"});
  const std::vector<std::string> movedThenTurned =
      Joined({Then(Select({"Lid"}), {"Move 0,0,0 0,2,1"}), Then(Select({"Third"}), {"XZ1"})});
  // A hand move of a member in a scene a Stop left at rest is no rest of
  // its own: the next Play drops it as the next seek does, and its Redo
  // after another Play gives the scene of the fresh run.
  const std::vector<std::string> playStop = {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50"};
  const std::vector<std::string> movedAtRest = Joined({playStop,
                                                       Then(Select({"Lid"}), {"Move 0,0,0 0,2,1"}),
                                                       {"SelNone"},
                                                       playStop,
                                                       Then(Select({"Third"}), {"Move 0,0,0 0,0,5"}),
                                                       {"SelNone"}});
  const std::vector<std::string> clearedWithBasePoint =
      Joined({Then(Select({"Third"}), {"XYZSetBasePoint"}), Then(Select({"Third"}), {"BZ1"}), {"TMN_Seek 1"},
              Then(Select({"Third"}), {"Move 0,0,0 2,0,0"}), Then(Select({"Third"}), {"BZ1"}), {"TMN_Seek 0.5"},
              Then(Select({"Third"}), {"BZ1Clear"})});
  const std::vector<std::string> keyedAndTurned =
      Joined({{"TMN_Seek 0"}, Then(Select({"Third"}), {"K"}), {"TMN_Seek 1"},
              Then(Select({"Third"}), {"Rotate 9.5,0.5,0.5 45", "K"})});
  const std::vector<std::string> movedThenDeleted =
      Joined({Then(Select({"Lid"}), {"Move 0,0,0 0,2,1"}), Then(Select({"Lid"}), {"Delete"})});
  // The member that holds the group's keys turned by hand, then turned by
  // XZ1 alone: it takes the keys along as its own, which pose it from their
  // rest as any keyed box's, so the hand's turn goes at once, from the clip's
  // pivot too (the group's base point at rest, as with no turn before), and
  // a Play from another time and a Stop find it where the command left it.
  const std::vector<std::string> holderTurnedThenClipped =
      Joined({Then(Select({"Crate"}), {"Rotate 0.5,0.5,0.5 45"}), Then(Select({"Crate"}), {"XZ1"})});
  const std::vector<std::string> playedAway = {"TMN_Seek 1.5", "TMN_Transport Play", "Wait 100",
                                               "TMN_Transport Stop", "Wait 50"};
  const std::vector<KeptRow> rows = {
      {"a member moved by hand and deleted, another box keyed, both undone",
       Joined({movedThenDeleted, Then(Select({"Third"}), {"K"}), {"SelNone", "Undo", "Undo"}}),
       Then(Select({"Lid"}), {"Move 0,0,0 0,2,1"})},
      {"a box's explosion cleared, undone and redone, the box keyed and turned",
       Joined({clearedWithBasePoint, {"Undo", "Wait 50", "Redo", "Wait 50"}, keyedAndTurned}),
       Joined({clearedWithBasePoint, keyedAndTurned})},
      {"a member grouped with a box, K of another box undone, the member moved, XZ1 of another box",
       Joined({grouped, Then(Select({"Third"}), {"K"}), {"Undo"}, movedThenTurned}),
       Joined({grouped, movedThenTurned})},
      {"a member moved at rest after a Stop, Play and Stop, another box moved, undone and redone after a Play",
       Joined(
           {movedAtRest, {"Undo", "Undo", "Redo", "TMN_Seek 1.5"}, playStop, {"TMN_Seek 1.5", "Redo", "TMN_Seek 0"}}),
       Joined({movedAtRest, {"TMN_Seek 0"}})},
      {"the member holding the keys turned, XZ1 of it alone", holderTurnedThenClipped,
       Then(Select({"Crate"}), {"XZ1"})},
      {"the member holding the keys turned, XZ1 of it alone, Play from 1.5 s and Stop",
       Joined({holderTurnedThenClipped, playedAway, {"TMN_Seek 0"}}),
       Joined({holderTurnedThenClipped, {"TMN_Seek 0"}})},
      {"the member holding the keys turned, XZ1 of it alone, undone and redone, Play and Stop",
       Joined({holderTurnedThenClipped, {"Undo", "Wait 50", "Redo", "Wait 50"}, playedAway, {"TMN_Seek 0"}}),
       Joined({holderTurnedThenClipped, {"TMN_Seek 0"}})},
  };
  const std::string file = dir.File("group.vdoc");
  const HostRun made =
      Run(Joined({{"Box 0,0,0 1,1,1", "Name Crate", "Box 0,3,0 1,4,1", "Name Lid", "Box 5,0,0 6,1,1", "Name Other",
                   "Box 8,0,0 9,1,1", "Name Third", "TMN_Seek 0"},
                  Then(Select({"Crate", "Lid"}), {"Group"}),
                  Then(Select({"Crate", "Lid"}), {"K"}),
                  {"TMN_Seek 1"},
                  Then(Select({"Crate", "Lid"}), {"Move 0,0,0 3,0,0", "K"}),
                  {"TMN_Seek 0", "Save " + file}}));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ExpectEachAsAFreshRunOfTheKept(file, kTimeline, rows);
}

// A box and a wire in a keyed cage bound with KZQ1, and a tube extruded with
// history from a keyed rim: its history baked, the cage's deformation baked
// into mesh copies and into a captive proxy, each at another time than the
// one before and than the Undo and Redo are pressed at. The copies come back
// on their tracks, the proxies hidden, and no Undo ends the redo history.
const std::vector<std::string> kCageAndTube = {
    "Box 0,0,0 2,2,2", "SelLast", "Name Box1", "Line 0.5,0.5,0.5 1.5,1.5,1.5", "Name Wire", "SelName Box1", "Cage",
    "SelNone", "SelLast", "Name Cage1", "SelNone", "TMN_Seek 0", "SelName Cage1", "K", "TMN_Seek 1", "PointsOn",
    "MoveGrip 7 2,2,4", "K", "SelNone", "KZQ1 @Cage1 _Enter", "TMN_Seek 0", "SelNone", "Circle 10,0,0 1", "Name Rim",
    "SelNone", "SelName Rim", "K", "TMN_Seek 1", "SelNone", "SelName Rim", "Move 0,0,0 4,0,0", "K", "TMN_Seek 0",
    "SelNone", "SelName Rim", "RecordHistory", "ExtrudeCrv 2", "Name Tube", "SelNone"};

TEST_F(UndoStepsHost, HistoryMorphAndProxyBakesAreUndoneAndRedoneOneStepAtATime) {
  Check({"history bake, morph bake, captive proxy bake",
         test::Joined({kCageAndTube, kTimeline}),
         {{"history bake at 0.25 s", 0.25, {"SelNone", "TMN_BakeHistoryTransform @Tube _Enter", "SelNone"}},
          {"morph bake at 0.5 s", 0.5, Then(Select({"Cage1"}), {"TMN_MorphBake"})},
          {"captive proxy bake at 0.75 s", 0.75, {"SelNone", "BakeCaptiveProxy @Cage1 _Enter", "SelNone"}}},
         0.4});
}

// Boxes captured by a keyed cage with KZQ1 while the cage stands deformed
// (one beside it, one far off, where the cage's deformation carries it a long
// way, one its own keys move), undone and redone at another time: each Undo
// frees the box in its own shape, as it stood before, each Redo gives it back
// to the cage as the capture left it (the keyed one at its keys' shape, not
// the cage's deformation of the rest the capture took it at).
TEST_F(UndoStepsHost, CapturesMadeWhileTheCageIsDeformedAreUndoneAndRedoneOneStepAtATime) {
  Check({"KZQ1 of a box beside the cage at 0.5 s, of one far off at 0.25 s and of a keyed one at 1.5 s",
         test::Joined({{"Box 0,0,0 2,2,2", "Name Box1", "SelName Box1", "Cage", "SelNone", "SelLast", "Name Cage1",
                        "SelNone", "TMN_Seek 0", "SelName Cage1", "K", "TMN_Seek 1", "PointsOn", "MoveGrip 7 2,2,4",
                        "K", "SelNone", "KZQ1 @Cage1 _Enter", "TMN_Seek 0", "SelNone", "Box 3,0,0 4,1,1",
                        "Name Near", "Box 40,0,4 41,1,5", "Name Far", "Box 0,13,0 1,14,1", "Name Keyed", "SelNone",
                        "SelName Keyed", "K", "TMN_Seek 1", "SelNone", "SelName Keyed", "Move 0,0,0 3,0,0", "K",
                        "SelNone", "TMN_Seek 0"},
                       kTimeline}),
         {{"KZQ1 of the near box at 0.5 s", 0.5, {"SelNone", "KZQ1 @Cage1 @Near _Enter", "SelNone"}},
          {"KZQ1 of the far box at 0.25 s", 0.25, {"SelNone", "KZQ1 @Cage1 @Far _Enter", "SelNone"}},
          {"KZQ1 of the keyed box at 1.5 s", 1.5, {"SelNone", "KZQ1 @Cage1 @Keyed _Enter", "SelNone"}}},
         0.75});
}

// Each bake and check that poses the scene for its own reading, and the
// cage's rebind, run on a scene a Stop left at rest: each leaves every object
// that stood before it at rest, as it found it (a GD1 rider's rest is not
// its pose at the start), apart from what it made; so its record holds no
// pose of the time for an Undo to give back.
TEST_F(UndoStepsHost, ReadingsOfTheAnimationLeaveASceneFoundAtRestAtRest) {
  const std::vector<std::string> stop = {
      "TMN_Seek 0.5", "TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50", "SelNone", "List"};
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"BakeCaptiveProxy", {"BakeCaptiveProxy @Cage1 _Enter"}},
      {"TMN_MorphBake", {"SelName Cage1", "TMN_MorphBake"}},
      {"TMN_BakeHistoryPP", {"TMN_BakeHistoryPP @Tube _Enter"}},
      {"TMN_BakeHistoryTransform", {"TMN_BakeHistoryTransform @Tube _Enter"}},
      {"TMN_RefreshHistoryTransform", {"TMN_RefreshHistoryTransform _Enter"}},
      {"TMN_ValidateHistoryBake", {"TMN_ValidateHistoryBake _Enter"}},
      {"KZQ1", {"KZQ1 @Cage1 _Enter"}}};
  std::vector<std::string> macros = test::Joined(
      {kCageAndTube,
       {"Circle 40,1.5,0 2.5", "Name Path", "Box 48,8,0 49,9,1", "Name Ball", "SelNone", "GD1 @Path @Ball", "SelNone"},
       kTimeline});
  for (const auto& [name, command] : commands)
    macros = test::Joined({macros, stop, command, {"SelNone", "Wait 50", "List"}});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "BakeCaptiveProxy: baked 2 proxy object(s)"));
  EXPECT_TRUE(Has(run.out, "[TMN] BakeHistoryTransform: baked 1 object(s)"));
  const std::vector<std::vector<std::string>> blocks = ListBlocks(run.out);
  ASSERT_EQ(blocks.size(), 2 * commands.size()) << run.out;
  // A line without the mode the command gives what it made hides (the
  // history bake hides its source).
  auto shape = [](std::string line) {
    const std::string hidden = " hidden";
    if (line.size() > hidden.size() && line.compare(line.size() - hidden.size(), hidden.size(), hidden) == 0)
      line.erase(line.size() - hidden.size());
    return line;
  };
  for (size_t k = 0; k < commands.size(); ++k) {
    SCOPED_TRACE(commands[k].first);
    const std::vector<std::string>& found = blocks[2 * k];
    const std::vector<std::string>& left = blocks[2 * k + 1];
    ASSERT_GE(found.size(), 3u);
    for (const std::string& line : found) {
      const std::string named = line.substr(0, line.find("\" ", 1) + 2);
      const auto after =
          std::find_if(left.begin(), left.end(), [&](const std::string& l) { return l.rfind(named, 0) == 0; });
      ASSERT_NE(after, left.end()) << named;
      EXPECT_TRUE(SameTextWithin(shape(*after), shape(line), kNumberTolerance)) << *after << "\nexpected\n" << line;
    }
  }
}

}  // namespace undo_steps
}  // namespace
}  // namespace vorlane::host::test
