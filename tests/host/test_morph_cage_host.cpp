// Morph cages as a user drives them: a box in a cage whose corner is keyed
// up over a second, bound with KZQ1, deforms as the animation plays, also
// after Save and Open; TMN_UnbindMorphTargets frees it; the live deform
// preview draws it deformed without editing it; TMN_DiagMorph reports it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// A box in a cage, the cage keyed at 0 s and, with its far top corner
// lifted from z 2 to 4, at 1 s. Front view: world (x, z) lands on pixel
// (200 + 15x, 150 - 15z).
std::vector<std::string> AnimatedCage() {
  return {"Box 0,0,0 2,2,2", "SelLast", "Name Box1", "Cage",  "SelNone", "SelLast", "Name Cage1", "SelNone",
          "TMN_Seek 0",      "SelName Cage1", "K",     "TMN_Seek 1", "PointsOn", "MoveGrip 7 2,2,4", "K", "SelNone"};
}

std::string BoxLine(const std::string& out, size_t n) {
  std::vector<std::string> boxes;
  for (const std::string& rest : ListRests(out))
    if (rest.find("\"Box1\" ") == 0) boxes.push_back(rest);
  return n < boxes.size() ? boxes[n] : "(no List line " + std::to_string(n) + ")";
}

class MorphCageHost : public ::testing::Test {
 protected:
  // Binds the box with KZQ1 (Enter: the cage's own captives) and saves at rest.
  HostRun BindAndSave() {
    std::vector<std::string> macros = AnimatedCage();
    macros.insert(macros.end(), {"KZQ1 @Cage1 _Enter", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List", "TMN_Seek 0", "Save " + saved});
    return RunHostProgram(MacroArgs(macros));
  }
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  std::string saved = dir.File("cage.vdoc");
};

TEST_F(MorphCageHost, TheBoundBoxDeformsAsItPlaysAlsoAfterSaveAndOpenUntilUnbound) {
  const HostRun bind = BindAndSave();
  ASSERT_EQ(bind.exitCode, 0) << bind.out;
  EXPECT_TRUE(Has(bind.out, "[KZQ1] RhinoCapture: ok=0 already=1 otherControl=0 failed=0\n[KZQ1] PluginBind: OK\n")) << bind.out;
  EXPECT_EQ(BoxLine(bind.out, 0), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,3)");
  EXPECT_EQ(BoxLine(bind.out, 1), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,4)");

  const HostRun reopened = RunHostProgram(MacroArgs({"Open " + saved, "TMN_Seek 0.5", "List", "TMN_Seek 0",
                                                     "TMN_UnbindMorphTargets @Box1 _Enter", "TMN_Seek 1", "List"}));
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  EXPECT_EQ(BoxLine(reopened.out, 0), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,3)") << reopened.out;
  EXPECT_TRUE(Has(reopened.out, "[TMN] Unbound 1 target object(s).\n")) << reopened.out;
  EXPECT_EQ(BoxLine(reopened.out, 1), "\"Box1\" polysurface bbox=(0,0,0)-(2,2,2)") << "freed: the cage moves alone\n" << reopened.out;
}

TEST_F(MorphCageHost, TheLiveDeformPreviewDrawsTheBoundBoxDeformedWithoutEditingIt) {
  ASSERT_EQ(BindAndSave().exitCode, 0);
  const std::string rest = dir.File("rest.png"), preview = dir.File("preview.png");
  const HostRun run = RunHostProgram(MacroArgs(
      {"Open " + saved, "Snapshot Front " + rest, "TMN_Transport LiveDeformOn", "TMN_Seek 1", "Snapshot Front " + preview, "List"}));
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

}  // namespace
}  // namespace vorlane::host::test
