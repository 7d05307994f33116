// Hidden and locked objects through the plug-in's command families, its
// pass and its export, as a user meets them: each scene is played three
// times, once as is, once with an object hidden and once with it locked (at
// the step where a user would do it), and the poses List prints (and the
// archive exported) are the same in the three runs; a document saved with a
// hidden object opens in a later session as in the session that saved it. A mode keeps the user from picking an object; it changes nothing
// the animation does: the pass moves a hidden or locked object as any other,
// and a command given a visible group member acts on what it was given.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// The List lines without the mode List adds at their end.
std::vector<std::string> ModePoses(const std::string& out) {
  std::vector<std::string> poses;
  for (std::string rest : ListRests(out)) {
    for (const std::string mode : {" hidden", " locked"})
      if (rest.size() > mode.size() && rest.compare(rest.size() - mode.size(), mode.size(), mode) == 0)
        rest.erase(rest.size() - mode.size());
    poses.push_back(rest);
  }
  return poses;
}

// The same poses: the same lines but for their numbers, which differ by
// less than the solver's tolerance at most (every run draws new ids, so an
// iterative solver meets the bodies in another order).
void ExpectSamePoses(const std::vector<std::string>& got, const std::vector<std::string>& expected,
                     const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  const std::regex number(R"(-?\d+(\.\d+)?(e[-+]?\d+)?)");
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::regex_replace(got[i], number, "#"), std::regex_replace(expected[i], number, "#")) << what;
    std::sregex_iterator a(got[i].begin(), got[i].end(), number), b(expected[i].begin(), expected[i].end(), number);
    for (const std::sregex_iterator end; a != end && b != end; ++a, ++b)
      EXPECT_NEAR(std::stod(a->str()), std::stod(b->str()), 1e-4) << what << ": " << got[i] << " / " << expected[i];
  }
}

// What an archive dump says, without what differs between any two runs: the
// date written and the ids the objects got.
std::string ArchiveWithoutIds(const std::string& dump) {
  static const std::regex date("_ai_DateWritten=[^;\"]*"), id("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  return std::regex_replace(std::regex_replace(dump, date, "_ai_DateWritten=#"), id, "#");
}

// The export as a user starts it from the timeline (no selection: the animated objects).
std::vector<std::string> ExportTo(const std::string& archive) {
  return {"Vorlane", "PanelSize Vorlane1.1.6 900 400", "Answer " + archive, "Click Vorlane1.1.6 3098"};
}

struct ModeScene {
  const char* family;
  std::vector<std::string> before;  // up to where the user hides or locks the object
  std::string object;               // its name
  std::vector<std::string> after;   // then, with List at the times compared
  std::string archive{};            // the archive `after` exports, compared too (empty: none)
};

const std::vector<std::string> kGroupOfAB = {"Box 0,0,0 1,1,1", "Name A",       "SelNone", "Box 2,0,0 3,1,1",
                                           "Name B",          "SelNone",      "SelName A", "SelName B",
                                           "Group",           "SelNone"};

// The four-bar, its crank keyed a turn of 30 degrees over a second.
const std::vector<std::string> kKeyedFourBar =
    With(PinnedFourBar(), {"TMN_Seek 0", "SelName Crank", "K", "TMN_Seek 1", "Rotate 0,0,0 30", "Wait 50", "K", "SelNone",
                           "TMN_Seek 0"});

std::vector<ModeScene> ModeScenes(const std::string& file, const std::string& archive) {
  return {
      {"the pass: a keyed object, also after Save and Open",
       {"Box 0,0,0 1,1,1", "Name A", "K", "TMN_Seek 1", "SelNone", "SelName A", "Move 0,0,0 2,0,0", "K", "SelNone",
        "TMN_Seek 0"},
       "A",
       {"TMN_Seek 0.5", "List", "TMN_Seek 1", "List", "Save " + file, "Open " + file, "TMN_Seek 0.25", "List"}},
      {"the pass: a member of a group keyed whole",
       With(kGroupOfAB, {"SelName A", "SelName B", "K", "TMN_Seek 1", "SelNone", "SelName A", "SelName B",
                       "Move 0,0,0 0,2,0", "K", "SelNone", "TMN_Seek 0"}),
       "B",
       {"TMN_Seek 0.5", "List", "TMN_Seek 1", "List"}},
      {"the pass: the controller of a group keyed whole",
       With(kGroupOfAB, {"SelName A", "SelName B", "K", "TMN_Seek 1", "SelNone", "SelName A", "SelName B",
                       "Move 0,0,0 0,2,0", "K", "SelNone", "TMN_Seek 0"}),
       "A",
       {"TMN_Seek 0.5", "List", "TMN_Seek 1", "List"}},
      {"K on the visible member of a group: that member keyed alone",
       kGroupOfAB,
       "B",
       {"SelName A", "K", "TMN_Seek 1", "SelNone", "SelName A", "Move 0,0,0 0,2,0", "K", "SelNone", "TMN_Seek 0.5",
        "List"}},
      {"XZ1 on the visible member of a group: that member turns alone",
       kGroupOfAB,
       "B",
       {"SelName A", "XZ1", "SelNone", "TMN_Seek 0.25", "List"}},
      {"BZ1 on the visible member of a group: that member explodes alone",
       kGroupOfAB,
       "B",
       {"SelName A", "BZ1", "TMN_Seek 1", "SelNone", "SelName A", "Move 0,0,0 0,0,2", "BZ1", "SelNone", "TMN_Seek 0.5",
        "List"}},
      {"a constraint whose driver is hidden or locked",
       {"Box 0,0,0 1,1,1", "Name D", "SelNone", "Box 4,0,0 6,1,1", "Name F", "SelNone", "TMN_Follow @D @F _Enter",
        "SelNone", "SelName D", "K", "TMN_Seek 1", "SelNone", "SelName D", "Move 0,0,0 0,2,0", "K", "SelNone",
        "TMN_Seek 0"},
       "D",
       {"TMN_Seek 0.5", "List"}},
      {"a constraint whose follower is hidden or locked",
       {"Box 0,0,0 1,1,1", "Name D", "SelNone", "Box 4,0,0 6,1,1", "Name F", "SelNone", "TMN_Follow @D @F _Enter",
        "SelNone", "SelName D", "K", "TMN_Seek 1", "SelNone", "SelName D", "Move 0,0,0 0,2,0", "K", "SelNone",
        "TMN_Seek 0"},
       "F",
       {"TMN_Seek 0.5", "List"}},
      {"GD1 on the visible member of a group: that member follows the path alone",
       With({"Circle 0,0,0 5", "Name Rim"}, kGroupOfAB),
       "B",
       {"GD1 @Rim @A", "SelNone", "TMN_Seek 0.25", "List"}},
      {"GD1: a follower on its path",
       {"Circle 0,0,0 5", "Name Rim", "Sphere 5,0,0 0.5", "Name Ball", "GD1 @Rim @Ball", "SelNone", "TMN_Seek 0"},
       "Ball",
       {"TMN_Seek 0.25", "List", "TMN_Seek 0.5", "List"}},
      {"GD2: a mesh deformed along its path",
       {"Circle 0,0,0 5", "Name Rim", "Mesh Sphere 5,0,0 0.5 8", "Name Ball", "SelNone", "GD2 @Rim @Ball", "SelNone",
        "TMN_Seek 0"},
       "Ball",
       {"TMN_Seek 0.25", "List", "TMN_Seek 0.5", "List"}},
      {"JX: a body of a four-bar", kKeyedFourBar, "Coupler", {"TMN_Seek 1", "Wait 50", "List"}},
      {"TMN_MorphBake: a bound captive",
       {"Box 0,0,0 2,2,2", "SelLast", "Name Box1", "Cage", "SelNone", "SelLast", "Name Cage1", "SelNone", "TMN_Seek 0",
        "SelName Cage1", "K", "TMN_Seek 1", "PointsOn", "MoveGrip 7 2,2,4", "K", "SelNone", "KZQ1 @Cage1 _Enter",
        "TMN_Seek 0"},
       "Box1",
       {"SelName Cage1", "TMN_MorphBake", "SelNone", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List"}},
      {"TMN_BakeHistoryTransform: the keyed input of a history output",
       {"Circle 0,0,0 1", "Name Rim", "TMN_Seek 0", "K", "TMN_Seek 1", "Move 0,0,0 4,0,0", "K", "TMN_Seek 0", "SelNone",
        "SelName Rim", "RecordHistory", "ExtrudeCrv 2", "Name Tube", "SelNone"},
       "Rim",
       {"TMN_BakeHistoryTransform @Tube _Enter", "List", "TMN_Seek 1", "List"}},
      {"the export: an animated object, beside a static one",
       {"Box 0,0,0 1,1,1", "Name A", "K", "TMN_Seek 1", "SelNone", "SelName A", "Move 0,0,0 2,0,0", "K", "SelNone",
        "TMN_Seek 0", "Box 5,0,0 6,1,1", "Name S", "SelNone"},
       "A",
       With(ExportTo(archive), {"List"}),
       archive},
  };
}

TEST(ObjectModesHost, HiddenAndLockedObjectsPlayAsTheOthers) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  auto dumped = [](const std::string& archive) {
    const HostRun dump = RunProgramAt(BinPath("vorlane-abcdump"), {"--no-header", "--no-digests", archive});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    return ArchiveWithoutIds(dump.out);
  };
  for (const ModeScene& scene : ModeScenes(dir.File("modes.vdoc"), dir.File("modes.abc"))) {
    std::vector<std::string> asIs = scene.before;
    asIs.push_back("SelNone");
    asIs.insert(asIs.end(), scene.after.begin(), scene.after.end());
    const HostRun normal = RunHostProgram(MacroArgs(asIs), dir.Path());
    ASSERT_EQ(normal.exitCode, 0) << scene.family << "\n" << normal.out;
    const std::vector<std::string> expected = ModePoses(normal.out);
    ASSERT_FALSE(expected.empty()) << scene.family;
    const std::string expectedArchive = scene.archive.empty() ? std::string() : dumped(scene.archive);
    for (const std::string mode : {"Hide", "Lock"}) {
      std::vector<std::string> macros = scene.before;
      macros.push_back(mode + " @" + scene.object + " _Enter");
      macros.insert(macros.end(), scene.after.begin(), scene.after.end());
      const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
      EXPECT_EQ(run.exitCode, 0) << scene.family << ", " << mode << "\n" << run.out;
      ExpectSamePoses(ModePoses(run.out), expected, std::string(scene.family) + ", " + mode + "\n" + run.out);
      if (!scene.archive.empty()) EXPECT_EQ(dumped(scene.archive), expectedArchive) << scene.family << ", " << mode;
      const std::string marker = mode == "Hide" ? " hidden" : " locked";
      EXPECT_TRUE(Has(run.out, "\"" + scene.object + "\"")) << scene.family;
      EXPECT_TRUE(Has(run.out, marker + "\n")) << scene.family << ", " << mode << ": the object keeps its mode";
      // A hidden object's document opened in a later session (one more host
      // run for the whole test) stands and plays as in the session that saved it.
      if (mode == "Hide" && Has(JoinedLines(scene.after), "Open ")) {
        const LaterSessionLook look = LookInLaterSession(dir.Path(), macros, run.out);
        EXPECT_FALSE(look.first.empty()) << scene.family;
        EXPECT_EQ(look.later, look.first) << scene.family << ", in a later session\n" << look.laterOut;
      }
    }
  }
}

}  // namespace
}  // namespace vorlane::host::test
