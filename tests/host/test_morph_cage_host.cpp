// Morph cages as a user drives them: a box in a cage whose corner is keyed
// up over a second, bound with KZQ1, deforms as the animation plays, also
// after Save and Open; TMN_UnbindMorphTargets frees it; the live deform
// preview draws it deformed without editing it; TMN_DiagMorph reports it.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_pixels.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// A box in a cage, the cage keyed at 0 s and, with its far top corner
// lifted from z 2 to 4, at 1 s. Front view: world (x, z) lands on pixel
// (200 + 15x, 150 - 15z).
std::vector<std::string> AnimatedCage() {
  return {"Box 0,0,0 2,2,2", "SelLast",          "Name Box1",  "Cage",          "SelNone", "SelLast",
          "Name Cage1",      "SelNone",          "TMN_Seek 0", "SelName Cage1", "K",       "TMN_Seek 1",
          "PointsOn",        "MoveGrip 7 2,2,4", "K",          "SelNone"};
}

std::string BoxLine(const std::string& out, size_t n, const std::string& quotedName = "\"Box1\" ") {
  std::vector<std::string> boxes;
  for (const std::string& rest : ListRests(out))
    if (rest.find(quotedName) == 0) boxes.push_back(rest);
  return n < boxes.size() ? boxes[n] : "(no List line " + std::to_string(n) + ")";
}

// The lines from TMN_DiagMorph's header to its end, the build stamp left out.
std::vector<std::string> DiagLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out.substr(std::min(out.size(), out.find("[TMN] === Morph Control Diagnostics"))));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Line ", 0) == 0 || line.rfind("[TMN] Build: ", 0) == 0) continue;
    lines.push_back(line);
    if (line == "[TMN] === End Diagnostics ===") break;
  }
  return lines;
}

// The first 8 characters of the id of the List line that starts with the name.
std::string ShortId(const std::string& out, const std::string& quotedName) {
  for (const ListLine& line : ListLines(out))
    if (line.rest.rfind(quotedName + " ", 0) == 0) return line.id.substr(0, 8);
  return "(no " + quotedName + ")";
}

class MorphCageHost : public HostMacroTest {
 protected:
  // Binds the box with KZQ1 (Enter: the cage's own captives) and saves at
  // rest; `older` is the same document as a host that kept captives in
  // memory only wrote it, whose box is bound by the plug-in alone once opened.
  HostRun BindAndSave() {
    std::vector<std::string> macros = AnimatedCage();
    macros.insert(macros.end(),
                  {"KZQ1 @Cage1 _Enter", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List", "TMN_Seek 0", "Save " + saved});
    const HostRun run = RunHostProgram(MacroArgs(macros));
    std::string bytes = ReadFileBytes(saved);
    EXPECT_TRUE(DropCaptivesChunk(bytes));
    WriteFileBytes(older, bytes);
    return run;
  }
  std::string saved = dir.File("cage.vdoc"), older = dir.File("older.vdoc");
};

TEST_F(MorphCageHost, TheBoundBoxDeformsAsItPlaysAlsoAfterSaveAndOpenUntilUnbound) {
  const HostRun bind = BindAndSave();
  ASSERT_EQ(bind.exitCode, 0) << bind.out;
  EXPECT_TRUE(Has(bind.out, "[KZQ1] RhinoCapture: ok=0 already=1 otherControl=0 failed=0\n[KZQ1] PluginBind: OK\n"))
      << bind.out;
  EXPECT_EQ(BoxLine(bind.out, 0), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,3)");
  EXPECT_EQ(BoxLine(bind.out, 1), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,4)");

  const std::vector<std::string> unbind = {"TMN_Seek 0.5", "List", "TMN_Seek 0", "TMN_UnbindMorphTargets @Box1 _Enter",
                                           "TMN_Seek 1",   "List"};
  const HostRun reopened = RunHostProgram(MacroArgs(With({"Open " + older}, unbind)));
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  EXPECT_EQ(BoxLine(reopened.out, 0), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,3)") << reopened.out;
  EXPECT_TRUE(Has(reopened.out, "[TMN] Unbound 1 target object(s).\n")) << reopened.out;
  EXPECT_EQ(BoxLine(reopened.out, 1), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,2)") << "freed: the cage moves alone\n"
                                                                                   << reopened.out;

  // Saved with its captives, the box stays the cage's captive in the host:
  // the command removes only the plug-in's binding, so the cage still bends it.
  const HostRun captive = RunHostProgram(MacroArgs(With({"Open " + saved}, unbind)));
  ASSERT_EQ(captive.exitCode, 0) << captive.out;
  EXPECT_EQ(BoxLine(captive.out, 0), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,3)") << captive.out;
  EXPECT_EQ(BoxLine(captive.out, 1), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,4)") << captive.out;
}

// A hand change of a bound box at a posed time is the user's, over the shape
// the cage gives it: an export, and a Save and an Open, leave it as the hand
// left it, and a seek away and back drops it, the cage shaping the box again.
// So does a seek to the time it stands at, also at 0 s, where the cage stands
// at rest as it stood and the host has no new cage to shape its captive by.
// One box in its cage per gesture, 10 apart in y, in one run.
TEST_F(MorphCageHost, AHandChangeOfABoundBoxLastsUntilTheNextPose) {
  const std::vector<std::string> gestures = {"Move 0,0,0 0,5,0", "Rotate 0,Y,0 90", "Scale 0,Y,0 2"};
  std::vector<std::string> macros, gesture;
  std::vector<std::string> boxes;
  for (size_t i = 0; i < gestures.size(); ++i) {
    const std::string y = std::to_string(10 * i), y2 = std::to_string(10 * i + 2), tag = std::to_string(i);
    macros = Joined({macros,
                     {"Box 0," + y + ",0 2," + y2 + ",2", "SelLast", "Name Box" + tag, "Cage", "SelNone", "SelLast",
                      "Name Cage" + tag, "SelNone", "TMN_Seek 0", "SelName Cage" + tag, "K", "TMN_Seek 1", "PointsOn",
                      "MoveGrip 7 2," + y2 + ",4", "PointsOff", "K", "SelNone", "KZQ1 @Cage" + tag + " _Enter"}});
    std::string g = gestures[i];
    if (const size_t at = g.find('Y'); at != std::string::npos) g.replace(at, 1, y);
    gesture = Joined({gesture, {"SelNone", "SelName Box" + tag, g}});
    boxes.push_back("\"Box" + tag + "\" ");
  }
  gesture.insert(gesture.end(), {"SelNone", "List"});
  const std::string abc = dir.File("hand.abc"), file = dir.File("hand.vdoc");
  const std::vector<std::string> seekAwayAndBack = {"TMN_Seek 0.6", "TMN_Seek 0.5", "List"};
  macros = Joined({macros,
                   {"TMN_Seek 0.5", "List"},
                   gesture,
                   AbcExportClick(abc),
                   {"Wait 50", "List"},
                   seekAwayAndBack,
                   gesture,
                   {"Save " + file, "Open " + file, "Wait 50", "List"},
                   seekAwayAndBack,
                   {"TMN_Seek 0", "List"},
                   gesture,
                   {"TMN_Seek 0", "List"},
                   gesture,
                   {"Save " + file, "Open " + file, "Wait 50", "List", "TMN_Seek 0", "List"}});
  const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + abc + "\n")) << run.out;
  // The Lists: at 0.5 s before, the hand's, exported, seek, the hand's again,
  // opened, seek; then at 0 s (the cage at rest) before, the hand's, a seek to
  // the same time, the hand's again, opened, a seek to the same time.
  const char* when[] = {"at 0.5 s",
                        "as the hand left it",
                        "exported",
                        "sought away and back",
                        "as the hand left it again",
                        "saved and opened",
                        "sought away and back",
                        "at 0 s",
                        "as the hand left it at 0 s",
                        "sought to 0 s",
                        "as the hand left it at 0 s again",
                        "saved and opened at 0 s",
                        "sought to 0 s again"};
  // The List each one equals: the cage's shape or the hand's at 0.5 s, the
  // cage's at 0 s; -1: the hand's at 0 s, unlike the cage's.
  const int expected[] = {0, 1, 1, 0, 1, 1, 0, 7, -1, 7, -1, 10, 7};
  for (size_t b = 0; b < boxes.size(); ++b) {
    const std::string shaped = BoxLine(run.out, 0, boxes[b]), hand = BoxLine(run.out, 1, boxes[b]);
    EXPECT_NE(shaped, hand) << gestures[b] << ": the hand changed nothing";
    for (size_t l = 2; l < std::size(when); ++l) {
      if (expected[l] < 0)
        EXPECT_NE(BoxLine(run.out, l, boxes[b]), BoxLine(run.out, 7, boxes[b])) << gestures[b] << ", " << when[l];
      else
        EXPECT_EQ(BoxLine(run.out, l, boxes[b]), BoxLine(run.out, (size_t)expected[l], boxes[b]))
            << gestures[b] << ", " << when[l];
    }
  }
  const LaterSessionLook look = LookInLaterSession(dir.Path(), macros, run.out);
  EXPECT_EQ(look.later, look.first) << "in a later session\n" << look.laterOut;
}

// An exploded-view track on a bound box places its centre over the shape its
// cage gives it; Stop takes back that move alone, so the box stands at its
// rest (as made) after a Stop wherever the time stood before it.
TEST_F(MorphCageHost, AnExplodedBoundBoxStopsAtItsRestFromEveryTime) {
  std::vector<std::string> macros = Joined({AnimatedCage(),
                                            {"KZQ1 @Cage1 _Enter", "SelNone", "TMN_Seek 0.5", "SelName Box1", "BZ1",
                                             "SelNone", "TMN_Transport Stop", "Wait 50", "List"}});
  const char* const times[] = {"0", "1", "0.25"};
  for (const char* t : times)
    macros = Joined({macros, {std::string("TMN_Seek ") + t, "TMN_Transport Stop", "Wait 50", "List"}});
  const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_TRUE(Has(run.out, "BZ1: processed 1 object(s)")) << run.out;
  const std::string rest = "\"Box1\" polysurface bbox=(0,0,0)-(2,2,2)";
  EXPECT_EQ(BoxLine(run.out, 0), rest) << "stopped after the key\n" << run.out;
  for (size_t i = 0; i < std::size(times); ++i)
    EXPECT_EQ(BoxLine(run.out, i + 1), rest) << "stopped after a seek to " << times[i] << " s";
}

// A keyed cage leads a box that follows it from where the cage stands: K
// keys the cage's shape alone, its corner rising, so the cage and its box
// stand at their keyed shapes at each time, and the follower, whose driver's
// frame never moves, stays where it was bound, after the Follow, at each
// seek, and after a later step's Undo.
TEST_F(MorphCageHost, AKeyedCageLeadsItsFollowerFromWhereItStands) {
  const std::vector<std::string> list = {"SelNone", "List"};
  const std::vector<std::string> macros = Joined(
      {AnimatedCage(),
       {"Box 10,0,0 11,1,1", "Name Fol", "Box 20,0,0 21,1,1", "Name Other", "TMN_Seek 0.5", "List", "TMN_Seek 0",
        "List", "SelNone", "TMN_Follow @Cage1 @Fol On"},
       list,
       {"TMN_Seek 0"},
       list,
       {"TMN_Seek 0.5"},
       list,
       {"TMN_Seek 0"},
       list,
       {"SelName Other", "K", "SelNone", "Undo", "Wait 50"},
       list});
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_TRUE(Has(run.out, "Follow added: A follows B")) << run.out;
  // The Lists: the two references (0.5 s, 0 s), then each look and its time's reference.
  const char* when[] = {"after the Follow", "sought to 0 s", "sought to 0.5 s", "sought back to 0 s",
                        "after a later step's Undo"};
  const size_t reference[] = {1, 1, 0, 1, 1};
  for (const char* name : {"\"Cage1\" ", "\"Box1\" ", "\"Fol\" "})
    for (size_t l = 0; l < std::size(when); ++l)
      EXPECT_EQ(BoxLine(run.out, l + 2, name), BoxLine(run.out, reference[l], name)) << name << when[l];
}

TEST_F(MorphCageHost, TheLiveDeformPreviewDrawsTheBoundBoxDeformedWithoutEditingIt) {
  ASSERT_EQ(BindAndSave().exitCode, 0);
  const std::string rest = dir.File("rest.png"), preview = dir.File("preview.png");
  const HostRun run = RunHostProgram(MacroArgs({"Open " + older, "Snapshot Front " + rest, "TMN_Transport LiveDeformOn",
                                                "TMN_Seek 1", "Snapshot Front " + preview, "List"}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(BoxLine(run.out, 0), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,2)") << run.out;
  // Inside the lifted half of the cage (z 2.3 to 3.7), away from its edges:
  // empty at rest, crossed by the deformed box's edges in the preview.
  const Rgb black{0, 0, 0};
  EXPECT_FALSE(ColourInSquare(rest, 215, 105, 10, black));
  EXPECT_TRUE(ColourInSquare(preview, 215, 105, 10, black));
}

TEST_F(MorphCageHost, KZQ1RefusesTargetsOfAnotherCageAndUnbindCountsEveryPick) {
  struct Row {
    std::vector<std::string> macros;
    int exitCode;
    std::string printed;
  } rows[] = {
      {{"Box 5,0,0 6,1,1", "SelLast", "Name Other", "Cage", "SelNone", "KZQ1 @Cage1 @Other _Enter"},
       1,
       "[KZQ1] No objects to rebind (some targets may already be captured by other controllers).\n"},
      {{"KZQ1 @Cage1 _Enter", "Point 9,9,9", "SelLast", "Name P", "Line 0,5,0 1,5,0", "SelLast", "Name L", "SelNone",
        "TMN_UnbindMorphTargets @Box1 @P @L _Enter"},
       0,
       "[TMN] Unbound 3 target object(s).\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> macros = AnimatedCage();
    macros.insert(macros.end(), row.macros.begin(), row.macros.end());
    const HostRun run = RunHostProgram(MacroArgs(macros));
    EXPECT_EQ(run.exitCode, row.exitCode) << run.out;
    EXPECT_TRUE(Has(run.out, row.printed)) << run.out;
  }
}

TEST_F(MorphCageHost, TMNDiagMorphReportsHeldAndBoundCaptives) {
  std::vector<std::string> macros = AnimatedCage();
  macros.insert(macros.end(), {"KZQ1 @Cage1 _Enter", "TMN_Seek 0.5", "List", "TMN_DiagMorph _Enter"});
  const HostRun held = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(held.exitCode, 0) << held.out;
  const std::string cage = ShortId(held.out, "\"Cage1\""), box = ShortId(held.out, "\"Box1\"");
  // The cage's centre (1, 1, 1.5) moves by 3/16 when its corner is half way up.
  const std::vector<std::string> expected = {
      "[TMN] === Morph Control Diagnostics ===",
      "[TMN] Playing=0  Time=0.500000  Duration=4.000000",
      "[TMN] LiveDeformPreview: Enabled=0",
      "[TMN] ProxyCache: Enabled=0 Active=0",
      "",
      "[TMN] Control #1  id=" + cage + "  name=\"Cage1\"  grips=1  hidden=0",
      "[TMN]  Captives: 1",
      "[TMN]  BoundTargets: 1",
      "[TMN]   Bound #1  id=" + box + "  type=Brep  hidden=0  layer=\"Default\"(vis=1)",
      "[TMN]     PreviewMesh: (none)",
      "[TMN]     PreviewBrep: (none)",
      "[TMN]  CageMorph: OK  test\u0394=0.187500000",
      "[TMN]   Captive #1  id=" + box + "  type=Brep  hidden=0  layer=\"Default\"(vis=1)",
      "[TMN]     Morph(duplicate): 1",
      "",
      "[TMN] === End Diagnostics ===",
  };
  EXPECT_EQ(DiagLines(held.out), expected) << held.out;

  // Reopened from a file of a host that did not save captives, the box is
  // bound only by the plug-in; with the live deform preview on its previews
  // exist. Escape at the prompt scans the document too.
  ASSERT_EQ(BindAndSave().exitCode, 0);
  const HostRun bound =
      RunHostProgram(MacroArgs({"Open " + older, "TMN_Transport LiveDeformOn", "TMN_Seek 1", "List", "TMN_DiagMorph"}));
  const std::vector<std::string> lines = DiagLines(bound.out);
  ASSERT_EQ(lines.size(), 14u) << bound.out;
  EXPECT_EQ(lines[2], "[TMN] LiveDeformPreview: Enabled=1");
  EXPECT_EQ(lines[5],
            "[TMN] Control #1  id=" + ShortId(bound.out, "\"Cage1\"") + "  name=\"Cage1\"  grips=0  hidden=0");
  EXPECT_EQ(lines[6], "[TMN]  Captives: 0");
  EXPECT_EQ(lines[7], "[TMN]  BoundTargets: 1");
  EXPECT_TRUE(std::regex_match(lines[9], std::regex(R"(\[TMN\]     PreviewMesh: v=[1-9]\d* f=[1-9]\d*)"))) << lines[9];
  EXPECT_EQ(lines[10], "[TMN]     PreviewBrep: OK");
  EXPECT_EQ(lines[11], "[TMN]  CageMorph: OK  test\u0394=0.500000000");
}

// The host keeps each captive's shape when captured, a copy that carries the
// plug-in's base-point user data: it must go with its document, before the
// plug-in's library is unloaded, or the host crashes on its way out.
TEST_F(MorphCageHost, ACagedObjectWithABasePointFollowsItsCageAndTheHostExitsCleanly) {
  const HostRun run = RunHostProgram(
      MacroArgs({"Box 0,20,0 2,22,2", "Name Jelly", "SelName Jelly", "XYZSetBasePoint", "SelNone", "SelName Jelly",
                 "Cage", "SelNone", "SelLast", "PointsOn", "MoveGrip 7 2,22,4", "List"}));
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "Stored base point for 1 object(s).")) << run.out;
  EXPECT_EQ(BoxLine(run.out, 0, "\"Jelly\" "), "\"Jelly\" polysurface bbox=(0,20,0)-(2,22,4)") << run.out;
}

TEST_F(MorphCageHost, TMNDiagMorphWithoutControlsSaysSo) {
  const HostRun run =
      RunHostProgram(MacroArgs({"Box 0,0,0 1,1,1", "SelLast", "Name B", "SelNone", "TMN_DiagMorph @B _Enter"}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(DiagLines(run.out).back(), "[TMN] No morph controls found.") << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
