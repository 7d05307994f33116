// End-to-end: the built vorlane-host run as a user runs it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <map>
#include <utility>

#include "host/host_pixels.h"
#include "host/host_test_util.h"

using namespace vorlane::host::test;

namespace {

// Arguments running the macros one -c each, without a plug-in.
std::vector<std::string> Macros(const std::vector<std::string>& macros, std::vector<std::string> args = {"--plugin", "none"}) {
  return MacroArgs(macros, std::move(args));
}

// The List lines printed after the n-th "Command: List" echo (0-based).
std::vector<ListLine> NthList(const std::string& out, int n) {
  size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = out.find("Command: List\n", at);
    if (at == std::string::npos) return {};
    at += 1;
  }
  const size_t end = out.find("Command: ", at + 13);
  return ListLines(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

std::vector<std::string> Rests(const std::vector<ListLine>& lines) {
  std::vector<std::string> r;
  for (const ListLine& l : lines) r.push_back(l.rest);
  return r;
}

}  // namespace

TEST(HostProgram, BuildsNamesMovesGroupsAndLists) {
  const HostRun run = RunHostProgram(Macros({"Point 1,2,3", "Name \"Corner point\"", "Line 0,0,0 3,4,0", "Box 0,0,0 1,2,3",
                                             "Name Crate", "List", "Move 0,0,0 10,0,0", "Circle 0,0,5 2", "SelAll", "Group",
                                             "SelNone", "Sphere 1,1,1 0.5", "Mesh 0,0,0 1,1,1", "Mesh 0,0,2 3,1,2",
                                             "Polyline 0,0,0 1,0,0 1,1,0 _Enter", "Point 1,0,0", "Rotate 0,0,0 90",
                                             "Scale 0,0,0 2", "List"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<ListLine> before = NthList(run.out, 0), after = NthList(run.out, 1);
  ASSERT_EQ(before.size(), 3u) << run.out;
  const std::vector<std::string> expected = {
      "\"Corner point\" point bbox=(1,2,3)-(1,2,3) at=(1,2,3) groups=\"Group01\"",
      "\"\" curve bbox=(0,0,0)-(3,4,0) groups=\"Group01\"",
      "\"Crate\" polysurface bbox=(10,0,0)-(11,2,3) groups=\"Group01\"",
      "\"\" curve bbox=(-2,-2,5)-(2,2,5) groups=\"Group01\"",
      "\"\" polysurface bbox=(0.5,0.5,0.5)-(1.5,1.5,1.5)",
      "\"\" mesh bbox=(0,0,0)-(1,1,1)",
      "\"\" mesh bbox=(0,0,2)-(3,1,2)",
      "\"\" curve bbox=(0,0,0)-(1,1,0)",
      // Rotated a quarter turn about Z (rounding noise printed as 0), then doubled.
      "\"\" point bbox=(0,2,0)-(0,2,0) at=(0,2,0)",
  };
  EXPECT_EQ(Rests(after), expected) << run.out;
  // Moving keeps an object's id; every object has its own.
  ASSERT_EQ(after.size(), expected.size());
  EXPECT_EQ(after[2].id, before[2].id);
  std::set<std::string> ids;
  for (const ListLine& l : after) ids.insert(l.id);
  EXPECT_EQ(ids.size(), after.size());
}

// Each bad line names its line number and the word; the rest still runs and
// the document is as it was.
TEST(HostProgram, BadLinesReportLineAndWordAndLeaveTheDocument) {
  TempDir dir;
  struct Row {
    std::string line;
    std::string message;
  };
  const Row rows[] = {
      {"Frobnicate 1 2", "Line 4: unknown command \"Frobnicate\"."},
      {"Circle 0,0,0 abc", "Line 4: \"abc\" is not a number."},
      {"Point 1,2,x", "Line 4: \"1,2,x\" is not a point."},
      {"Move 0,0,0", "Line 4: command Move needs more input at: Point to move to"},
      {"Box 0,0,0 1,1,0", "Box: the corners must differ in x, y and z."},
      {"Scale 0,0,0 0", "Scale: the scale factor must not be 0."},
      {"Wait -5", "Line 4: \"-5\" is not an integer >= 0."},
      {"Wait 86400001", "Wait: at most 86400000 ms (24 hours) per call."},
      {"Wait 2147483647", "Wait: at most 86400000 ms (24 hours) per call."},
      {"WaitForWork 86400001", "WaitForWork: at most 86400000 ms (24 hours) per call."},
      {"Circle 1e308,1e308,0 1e308", "Circle: the result is not finite or not valid; nothing was added."},
      {"SelAll Move -1e308,0,0 1e308,0,0", "Move: the transformation is not finite; nothing was changed."},
      {"SelID 0b7e6b3e-54f1-4a4e-9c55-2b4c4d3f0a11", "SelID: no object has the id 0b7e6b3e-54f1-4a4e-9c55-2b4c4d3f0a11."},
      {"Open " + dir.File("missing.vdoc"), "Open failed: " + dir.File("missing.vdoc") + " cannot be read (No such file or directory)."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string script = dir.File("bad.macro");
    WriteFileBytes(script, "Point 0,0,0\nName Origin\nList\n" + row.line + "\nList\n");
    const HostRun run = RunHostProgram({"--plugin", "none", "--script", script});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find(row.message + "\n"), std::string::npos) << run.out;
    const std::vector<ListLine> before = NthList(run.out, 0), after = NthList(run.out, 1);
    ASSERT_EQ(before.size(), 1u) << run.out;
    EXPECT_EQ(Rests(after), Rests(before)) << run.out;
    EXPECT_EQ(after[0].id, before[0].id);
  }
}

TEST(HostProgram, SaveOpenRoundTripKeepsIdsNamesLayersAndGroupsAndBytes) {
  TempDir dir;
  const std::string first = dir.File("scene.vdoc"), second = dir.File("again.vdoc");
  const HostRun build = RunHostProgram(Macros({"Point 1,2,3", "Name \"Corner point\"", "Layer Walls", "Box 0,0,0 1,2,3",
                                               "Name Crate", "Circle 0,0,5 2", "SelAll", "Group", "SelNone",
                                               "Sphere 1,1,1 0.5", "Layer \"Round things\"", "List", "Save " + first}));
  ASSERT_EQ(build.exitCode, 0) << build.out;
  const std::vector<ListLine> saved = NthList(build.out, 0);
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[0].rest, "\"Corner point\" point bbox=(1,2,3)-(1,2,3) at=(1,2,3) layer=\"Walls\" groups=\"Group01\"");
  EXPECT_EQ(saved[3].rest, "\"\" polysurface bbox=(0.5,0.5,0.5)-(1.5,1.5,1.5) layer=\"Round things\"");

  // Another process opens it: same ids and lines; saving it again gives the same bytes.
  const HostRun reopen = RunHostProgram({"--plugin", "none", "--open", first, "-c", "List", "--save", second});
  ASSERT_EQ(reopen.exitCode, 0) << reopen.out;
  const std::vector<ListLine> opened = NthList(reopen.out, 0);
  ASSERT_EQ(opened.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(opened[i].id, saved[i].id);
    EXPECT_EQ(opened[i].rest, saved[i].rest);
  }
  const std::string bytes = ReadFileBytes(first);
  EXPECT_EQ(bytes.compare(0, 16, "VORLANE-HOST-DOC"), 0);
  EXPECT_EQ(ReadFileBytes(second), bytes);

  // Ids found in the file select objects in a later run.
  const HostRun edit = RunHostProgram(
      Macros({"SelID " + saved[2].id, "Delete", "SelName \"corner POINT\"", "Move 0,0,0 0,0,1", "List"},
             {"--plugin", "none", "--open", first}));
  ASSERT_EQ(edit.exitCode, 0) << edit.out;
  const std::vector<ListLine> edited = NthList(edit.out, 0);
  ASSERT_EQ(edited.size(), 3u);
  EXPECT_EQ(edited[0].rest, "\"Corner point\" point bbox=(1,2,4)-(1,2,4) at=(1,2,4) layer=\"Walls\" groups=\"Group01\"");
  EXPECT_EQ(edited[1].id, saved[1].id);
  EXPECT_EQ(edited[2].id, saved[3].id);
  // No temporary files are left beside the saved ones.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

TEST(HostProgram, OpenOfADamagedFileKeepsTheDocumentAndFailsAtTheEnd) {
  TempDir dir;
  const std::string good = dir.File("good.vdoc"), bad = dir.File("bad.vdoc");
  ASSERT_EQ(RunHostProgram(Macros({"Point 1,1,1", "Save " + good})).exitCode, 0);
  const std::string bytes = ReadFileBytes(good);
  WriteFileBytes(bad, bytes.substr(0, bytes.size() - 5));

  const HostRun run = RunHostProgram(Macros({"Line 0,0,0 1,0,0", "List", "Open " + bad, "Point 2,2,2", "List"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Open failed: " + bad + " is not a valid document (truncated).\n"), std::string::npos) << run.out;
  EXPECT_EQ(Rests(NthList(run.out, 1)),
            (std::vector<std::string>{"\"\" curve bbox=(0,0,0)-(1,0,0)", "\"\" point bbox=(2,2,2)-(2,2,2) at=(2,2,2)"}));

  const HostRun atStart = RunHostProgram({"--plugin", "none", "--open", bad, "-c", "Point 3,3,3", "-c", "List"});
  EXPECT_EQ(atStart.exitCode, 1);
  EXPECT_EQ(Rests(NthList(atStart.out, 0)), (std::vector<std::string>{"\"\" point bbox=(3,3,3)-(3,3,3) at=(3,3,3)"}));
}

TEST(HostProgram, DamagedDocumentsInTheCorpusGiveTheirMessages) {
  const std::string base = std::string(VORLANE_TEST_DATA_DIR) + "/bad/";
  const std::pair<std::string, std::string> rows[] = {
      {"document_truncated.vdoc", "truncated"},
      {"document_changed_byte.vdoc", "damaged object table"},
      // The object table's count one below its records, its CRC renewed.
      {"document_object_count_below.vdoc", "damaged object table"},
      // The same at a newer minor version of the table, whose fields this
      // host could not tell from the record past the count.
      {"document_object_table_newer_count_below.vdoc", "object table version 1.1 holds more than this host reads"},
      {"document_strings_newer_count_below.vdoc", "document strings version 1.1 holds more than this host reads"},
      {"document_not_a_document.vdoc", "no document header"},
      {"document_newer_version.vdoc", "format version 2.0 is not one this host reads"},
  };
  for (const auto& [file, reason] : rows) {
    SCOPED_TRACE(file);
    const HostRun run = RunHostProgram({"--plugin", "none", "--open", base + file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Open failed: " + base + file + " is not a valid document (" + reason + ").\n");
  }
}

// A document written by this host's first format version stays readable.
TEST(HostProgram, ReadsTheFirstFormatVersion) {
  const HostRun run = RunHostProgram({"--plugin", "none", "--open", std::string(VORLANE_TEST_DATA_DIR) + "/host/document_v1.vdoc",
                                      "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Rests(NthList(run.out, 0)),
            (std::vector<std::string>{"\"Origin\" point bbox=(0,0,0)-(0,0,0) at=(0,0,0) groups=\"Group01\"",
                                      "\"Crate\" polysurface bbox=(1,1,1)-(2,3,4) layer=\"Boxes\" groups=\"Group01\"",
                                      "\"\" curve bbox=(-1,-1,0)-(1,1,0)"}));
}

// Format 1.2 adds the captives of morph controls: the file's cage holds its
// rod captive, so a moved cage grip bends the rod.
TEST(HostProgram, ReadsTheCaptivesOfFormatOneTwo) {
  const HostRun run = RunHostProgram({"--plugin", "none", "--open", std::string(VORLANE_TEST_DATA_DIR) + "/host/document_v1_2.vdoc",
                                      "-c", "List", "-c", "SelName Cage", "-c", "PointsOn", "-c", "MoveGrip 7 2,1,2",
                                      "-c", "SelNone", "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Rests(NthList(run.out, 0)), (std::vector<std::string>{"\"Rod\" curve bbox=(0,0,0)-(2,0,0)",
                                                                  "\"Cage\" morph control bbox=(0,-0.05,-0.05)-(2,0.05,0.05)"}));
  EXPECT_EQ(Rests(NthList(run.out, 1)), (std::vector<std::string>{"\"Rod\" curve bbox=(0,0,0)-(2,0.2375,0.4875)",
                                                                  "\"Cage\" morph control bbox=(0,-0.05,-0.05)-(2,1,2)"}));
}

TEST(HostProgram, UndoRedoCopyAndSelLast) {
  const HostRun run = RunHostProgram(Macros({"Point 0,0,0", "Copy 0,0,0 1,0,0", "Name Copied", "List", "Undo", "List",
                                             "Redo", "List", "Point 5,5,5", "Line 0,0,0 0,0,1", "SelNone", "SelLast",
                                             "Delete", "List"}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string origin = "\"\" point bbox=(0,0,0)-(0,0,0) at=(0,0,0)";
  const std::string copied = "\"Copied\" point bbox=(1,0,0)-(1,0,0) at=(1,0,0)";
  const std::string copy = "\"\" point bbox=(1,0,0)-(1,0,0) at=(1,0,0)";
  EXPECT_EQ(Rests(NthList(run.out, 0)), (std::vector<std::string>{origin, copied}));
  EXPECT_EQ(Rests(NthList(run.out, 1)), (std::vector<std::string>{origin, copy}));
  EXPECT_EQ(Rests(NthList(run.out, 2)), (std::vector<std::string>{origin, copied}));
  // SelLast picked the line only (the last command that added objects), so Delete removed just it.
  EXPECT_EQ(Rests(NthList(run.out, 3)),
            (std::vector<std::string>{origin, copied, "\"\" point bbox=(5,5,5)-(5,5,5) at=(5,5,5)"}));
}

// Copies of grouped objects form a group of their own, one for each group of
// the originals; Undo takes the copies away and leaves the originals' group.
TEST(HostProgram, CopyGivesTheCopiesOfAGroupTheirOwnGroup) {
  const HostRun run = RunHostProgram(Macros({"Point 0,0,0", "Point 1,0,0", "SelAll", "Group", "Point 5,0,0", "SelAll",
                                             "Copy 0,0,0 0,2,0", "List", "Undo", "List"}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> originals = {"\"\" point bbox=(0,0,0)-(0,0,0) at=(0,0,0) groups=\"Group01\"",
                                              "\"\" point bbox=(1,0,0)-(1,0,0) at=(1,0,0) groups=\"Group01\"",
                                              "\"\" point bbox=(5,0,0)-(5,0,0) at=(5,0,0)"};
  std::vector<std::string> copied = originals;
  copied.push_back("\"\" point bbox=(0,2,0)-(0,2,0) at=(0,2,0) groups=\"Group02\"");
  copied.push_back("\"\" point bbox=(1,2,0)-(1,2,0) at=(1,2,0) groups=\"Group02\"");
  copied.push_back("\"\" point bbox=(5,2,0)-(5,2,0) at=(5,2,0)");
  EXPECT_EQ(Rests(NthList(run.out, 0)), copied);
  EXPECT_EQ(Rests(NthList(run.out, 1)), originals);
}

// Hidden and locked objects are neither picked nor selected (SelAll,
// SelName, SelID skip or refuse them), so Move leaves them where they are;
// ShowSelected and UnlockSelected take them by @name or id, Show and Unlock
// take them all; Undo takes a mode back, and Save and Open keep the modes.
TEST(HostProgram, HideLockShowUnlock) {
  TempDir dir;
  const std::string file = dir.File("modes.vdoc");
  const HostRun run = RunHostProgram(
      Macros({"Point 0,0,0", "Name H", "SelNone", "Point 1,0,0", "Name L", "SelNone", "Point 2,0,0", "Name N", "SelNone",
              "Hide @H _Enter", "Lock @L _Enter", "SelAll", "Move 0,0,0 0,1,0", "List", "Save " + file, "SelNone",
              "SelName H", "SelName L", "ShowSelected @H", "UnlockSelected @L", "List", "Undo", "Undo", "List",
              "Open " + file, "List", "Show", "Unlock", "SelNone", "SelAll", "Move 0,0,0 0,0,1", "List"}));
  EXPECT_EQ(run.exitCode, 1) << run.out;  // the two SelName lines fail
  EXPECT_TRUE(Has(run.out, "SelName: every object named \"H\" is hidden or locked.")) << run.out;
  EXPECT_TRUE(Has(run.out, "SelName: every object named \"L\" is hidden or locked.")) << run.out;
  const std::vector<std::string> kept = {"\"H\" point bbox=(0,0,0)-(0,0,0) at=(0,0,0) hidden",
                                         "\"L\" point bbox=(1,0,0)-(1,0,0) at=(1,0,0) locked",
                                         "\"N\" point bbox=(2,1,0)-(2,1,0) at=(2,1,0)"};
  EXPECT_EQ(Rests(NthList(run.out, 0)), kept);
  EXPECT_EQ(Rests(NthList(run.out, 1)), (std::vector<std::string>{"\"H\" point bbox=(0,0,0)-(0,0,0) at=(0,0,0)",
                                                                  "\"L\" point bbox=(1,0,0)-(1,0,0) at=(1,0,0)",
                                                                  kept[2]}));
  EXPECT_EQ(Rests(NthList(run.out, 2)), kept);
  EXPECT_EQ(Rests(NthList(run.out, 3)), kept);
  EXPECT_EQ(Rests(NthList(run.out, 4)), (std::vector<std::string>{"\"H\" point bbox=(0,0,1)-(0,0,1) at=(0,0,1)",
                                                                  "\"L\" point bbox=(1,0,1)-(1,0,1) at=(1,0,1)",
                                                                  "\"N\" point bbox=(2,1,1)-(2,1,1) at=(2,1,1)"}));
}

// SelID refuses a hidden or a locked object, as a script's SelID does in
// the modelling host, and selects nothing of its line then.
TEST(HostProgram, SelIDRefusesHiddenAndLockedObjects) {
  TempDir dir;
  const std::string file = dir.File("ids.vdoc");
  const HostRun made = RunHostProgram(Macros({"Point 0,0,0", "Name P", "Point 1,0,0", "Name Q", "List", "Save " + file}));
  const std::vector<ListLine> lines = NthList(made.out, 0);
  ASSERT_EQ(lines.size(), 2u) << made.out;
  for (const std::string mode : {"Hide", "Lock"}) {
    const HostRun run = RunHostProgram(Macros({"Open " + file, mode + " @P _Enter", "SelNone",
                                               "SelID " + lines[1].id + " " + lines[0].id, "Delete", "List"}));
    EXPECT_TRUE(Has(run.out, "SelID: object " + lines[0].id + " cannot be selected.")) << mode << "\n" << run.out;
    // Nothing was selected, so Delete had nothing to delete and both points stay.
    EXPECT_EQ(NthList(run.out, 0).size(), 2u) << mode << "\n" << run.out;
  }
}

TEST(HostProgram, ScriptAndMacrosRunInCommandLineOrder) {
  TempDir dir;
  const std::string script = dir.File("a.macro");
  WriteFileBytes(script, "\xEF\xBB\xBFPoint 1,0,0\r\nName FromScript\r\n");
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Point 0,0,0", "--script", script, "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Rests(NthList(run.out, 0)), (std::vector<std::string>{"\"\" point bbox=(0,0,0)-(0,0,0) at=(0,0,0)",
                                                                   "\"FromScript\" point bbox=(1,0,0)-(1,0,0) at=(1,0,0)"}));

}

// One id seed makes the same ids again; another seed, or none, others. A seed that is no whole number is a
// usage error.
TEST(HostProgram, AnIdSeedMakesTheSameIdsAgain) {
  const std::vector<std::string> macros = {"Box 0,0,0 1,1,1", "Box 2,0,0 3,1,1", "SelAll", "Vorlane", "K", "List"};
  // Each run in a settings home of its own: a first load in a home makes
  // ids of its own for the settings it writes.
  auto ids = [&](std::vector<std::string> args) {
    TempDir home;
    const HostRun run = RunHostProgramsAtMost({MacroArgs(macros, std::move(args))}, {home.Path()}, 1)[0];
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> found = ListIdsInUuidOrder(run.out);
    EXPECT_EQ(found.size(), 2u) << run.out;
    return found;
  };
  const std::vector<std::string> first = ids({"--id-seed", "12"});
  EXPECT_EQ(ids({"--id-seed", "12"}), first);
  EXPECT_NE(ids({"--id-seed", "13"}), first);
  EXPECT_NE(ids({}), first);
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--id-seed", "-3"}, {"--id-seed", "1e3"}, {"--id-seed", "99999999999999999999"},
           {"--id-seed", "1", "--id-seed", "1"}, {"--id-seed"}}) {
    const HostRun run = RunHostProgram(MacroArgs({"List"}, bad));
    EXPECT_EQ(run.exitCode, 2) << bad.size();
    EXPECT_NE(run.err.find("--id-seed"), std::string::npos) << run.err;
  }
}

// A script that is missing or a folder is a mistake on the command line:
// nothing runs, and the host says so and exits 2.
TEST(HostProgram, ScriptThatIsNotAReadableFileIsAUsageError) {
  TempDir dir;
  const std::pair<std::string, std::string> rows[] = {
      {dir.File("none.macro"), "No such file or directory"},
      {dir.Path(), "Is a directory"},
  };
  for (const auto& [script, reason] : rows) {
    SCOPED_TRACE(script);
    const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Point 0,0,0", "--script", script, "--save", dir.File("x.vdoc")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(run.err.rfind("vorlane-host: script '" + script + "' cannot be read (" + reason + ")\nusage: ", 0), 0u)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.vdoc")));
  }
}

// Results that are not finite are refused with a message instead of
// becoming objects that a saved file could not hold; what is left saves and
// opens again equal, with finite boxes in List.
TEST(HostProgram, ResultsThatAreNotFiniteAreRefusedAndTheRestSavesAndOpensEqual) {
  TempDir dir;
  const std::string file = dir.File("extreme.vdoc");
  const HostRun run = RunHostProgram(Macros({"Circle 1e308,1e308,0 1e308", "Line 0,0,0 1,1,1", "Scale 0,0,0 1e200",
                                             "Scale 0,0,0 1e200", "Box 0,0,0 1,1,1", "Move 0,0,0 1e308,0,0",
                                             "Move 0,0,0 1e308,0,0", "Move -1e308,0,0 1e308,0,0", "Copy 0,0,0 1e308,0,0",
                                             "Point 1e300,-1e300,1e300", "Circle 0,0,0 1e300", "List", "Save " + file,
                                             "Open " + file, "List"}));
  EXPECT_EQ(run.exitCode, 1) << run.out;
  const std::vector<std::string> messages = {
      "Circle: the result is not finite or not valid; nothing was added.\n",
      "Scale: object ",
      "Move: object ",
      "Move: the transformation is not finite; nothing was changed.\n",
      "Copy: object ",
  };
  size_t at = 0;
  for (const std::string& message : messages) {
    at = run.out.find(message, at);
    ASSERT_NE(at, std::string::npos) << message << "\n" << run.out;
  }
  EXPECT_NE(run.out.find(" would not be finite or not valid; nothing was changed.\n"), std::string::npos) << run.out;
  const std::vector<ListLine> saved = NthList(run.out, 0), opened = NthList(run.out, 1);
  const std::vector<std::string> expected = {
      "\"\" curve bbox=(0,0,0)-(1e+200,1e+200,1e+200)",
      "\"\" polysurface bbox=(1e+308,0,0)-(1e+308,1,1)",
      "\"\" point bbox=(1e+300,-1e+300,1e+300)-(1e+300,-1e+300,1e+300) at=(1e+300,-1e+300,1e+300)",
      "\"\" curve bbox=(-1e+300,-1e+300,0)-(1e+300,1e+300,0)",
  };
  EXPECT_EQ(Rests(saved), expected) << run.out;
  EXPECT_EQ(Rests(opened), expected) << run.out;
  ASSERT_EQ(opened.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(opened[i].id, saved[i].id);
}

// A file name is bytes: one that is not UTF-8 is saved and opened under exactly those bytes.
TEST(HostProgram, FileNamesThatAreNotUtf8KeepTheirBytes) {
  TempDir dir;
  const std::string saved = dir.File("\xFF\xFEscene\xE9.vdoc"), again = dir.File("again\xC3(.vdoc");
  const HostRun run = RunHostProgram(Macros({"Point 1,2,3", "Save " + again}, {"--plugin", "none", "--save", saved}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(saved));
  EXPECT_TRUE(std::filesystem::is_regular_file(again));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
  const HostRun open = RunHostProgram({"--plugin", "none", "--open", saved, "-c", "Open " + again, "-c", "List"});
  EXPECT_EQ(open.exitCode, 0) << open.out;
  EXPECT_EQ(ListRests(open.out), std::vector<std::string>{"\"\" point bbox=(1,2,3)-(1,2,3) at=(1,2,3)"});
}

TEST(HostProgram, SaveFailureExitsOne) {
  TempDir dir;
  const std::string target = dir.File("no/such/folder/x.vdoc");
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Point 0,0,0", "--save", target});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Save failed: " + target + " cannot be written (No such file or directory).\n"), std::string::npos)
      << run.out;
}

TEST(HostProgram, UsageErrorsExitTwoWithTheUsageLine) {
  const std::vector<std::vector<std::string>> rows = {
      {"--bogus"}, {"-c"}, {"--script"}, {"--plugin"}, {"--open", "a", "--open", "b"}, {"--save", ""}, {"List"}};
  for (const auto& args : rows) {
    SCOPED_TRACE(args[0]);
    const HostRun run = RunHostProgram(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("\nusage: vorlane-host "), std::string::npos) << run.err;
  }
}

// What the host tells a user who asks for help or gives it a word it cannot
// take: each row's lines appear in the output, in order.
TEST(HostProgram, HelpAndRefusalsTellWhatWouldBeTaken) {
  TempDir dir;
  ScopedEnv settings("XDG_CONFIG_HOME", dir.Path());
  const std::string jpeg = dir.File("view.jpg");
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> lines;
  } rows[] = {
      {"help lists the built-in and the plug-in's commands",
       {"--help"},
       0,
       {"usage: vorlane-host ", "\nBuilt-in commands:\n", "\n  Box            CORNER CORNER           a box from two opposite corners\n",
        "\n  ZoomExtents    VIEW                    fits the view to the objects\n",
        "\nCommands of the plug-in Vorlane1.1.6:\n", "\n  K              records keyframes of the selection at the current time",
        "\n  TMN_Seek       sets the current time", "\n  Vorlane        opens the timeline panel\n"}},
      {"help without a plug-in", {"--plugin", "none", "-h"}, 0, {"\n  List ", "\nNo plug-in is loaded.\n"}},
      {"a command out of answers names its prompt",
       {"-c", "SelNone K"},
       1,
       {"Line 1: command K needs more input at: Select object(s) to record keyframes\n"}},
      {"a host command out of answers names its prompt",
       {"--plugin", "none", "-c", "Box 0,0,0"},
       1,
       {"Line 1: command Box needs more input at: Opposite corner of box\n"}},
      {"a word that is no option lists the options",
       {"-c", "TMN_Transport Plya"},
       1,
       {"Line 1: \"Plya\" is not an option; the options are Play, Pause, Resume, Stop, Seek, ActiveTrack, LiveDeformOn and LiveDeformOff.\n"}},
      {"OpenPanel of an unknown panel lists the panels",
       {"-c", "OpenPanel Timeline"},
       1,
       {"OpenPanel: no panel is \"Timeline\". There are:\n",
        "  panel \"Vorlane1.1.6\" A9D7F8B2-4C89-4B64-A123-456789ABCDEF\n", "  panel \"Tools\" "}},
      {"Snapshot of an unknown panel lists the panels, open ones marked, and the views",
       {"-c", "Vorlane", "-c", "Snapshot Timeline " + dir.File("t.png")},
       1,
       {"Snapshot: no view or open panel is \"Timeline\". There are:\n",
        "  panel \"Vorlane1.1.6\" A9D7F8B2-4C89-4B64-A123-456789ABCDEF (open)\n",
        "  views Top, Front, Right, Perspective; * is the main window\n"}},
      {"Snapshot writes PNG files only",
       {"--plugin", "none", "-c", "Snapshot Perspective " + jpeg},
       1,
       {"Snapshot: \"" + jpeg + "\" does not end in .png; Snapshot writes PNG pictures only.\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const HostRun run = RunHostProgram(row.args);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
    size_t at = 0;
    for (const std::string& line : row.lines) {
      const size_t found = run.out.find(line, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
      at = found + line.size();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(jpeg));
}

TEST(HostProgram, LibraryWithoutTheExportsIsRefused) {
  const std::string lib = BinPath("libplatform_geometry.so");
  const HostRun run = RunHostProgram({"--plugin", lib, "-c", "Point 0,0,0", "-c", "List"});
  EXPECT_EQ(run.exitCode, 2);
  // Nothing ran after the refusal.
  EXPECT_EQ(run.out, "Plug-in " + lib + " is not a Rhino plug-in (missing RhinoPlugInName).\n");
}

TEST(HostProgram, LibraryThatDoesNotOpenIsRefused) {
  TempDir dir;
  const std::string lib = dir.File("libnothing.so");
  WriteFileBytes(lib, "not an ELF file");
  const HostRun run = RunHostProgram({"--plugin", lib, "-c", "List"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out.find("Plug-in " + lib + " could not be loaded ("), 0u) << run.out;
  EXPECT_NE(run.out.find("libnothing.so"), run.out.find("could not be loaded")) << run.out;
}

TEST(HostProgram, PlugInsThatRefuseOrMisstateTheirIdDoNotLoad) {
  const std::string dir = VORLANE_TEST_PLUGIN_DIR;
  const struct {
    const char* library;
    std::string expected;
  } rows[] = {
      {"/libtest_plugin_refusing.so", "Plug-in TestPlugIn refused to load.\n"},
      {"/libtest_plugin_wrong_id.so",
       "Plug-in " + dir + "/libtest_plugin_wrong_id.so is not a Rhino plug-in (its plug-in object's id differs from RhinoPlugInId).\n"},
  };
  for (const auto& row : rows) {
    const HostRun run = RunHostProgram({"--plugin", dir + row.library, "-c", "Point 0,0,0", "-c", "List"});
    EXPECT_EQ(run.exitCode, 2) << row.library;
    // Nothing ran after the refusal.
    EXPECT_EQ(run.out, row.expected) << row.library;
  }
}

TEST(HostProgram, LoadsTheDefaultPlugIn) {
  const HostRun run = RunHostProgram({"-c", "List"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("Loaded plug-in Vorlane1.1.6 1.1.6\n"), 0u) << run.out;
}

// The README's first animation, copied from the README as a user would and
// run in a folder of its own.
TEST(HostProgram, TheReadmesFirstAnimationRunsAsWritten) {
  const std::string readme = ReadFileBytes(std::string(VORLANE_SOURCE_DIR) + "/README.md");
  const size_t section = readme.find("\n## Your first animation\n");
  ASSERT_NE(section, std::string::npos);
  const std::string fence = "```text\n";
  const size_t begin = readme.find(fence, section);
  ASSERT_NE(begin, std::string::npos);
  const size_t end = readme.find("\n```\n", begin);
  ASSERT_NE(end, std::string::npos);
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  WriteFileBytes(output.File("first.macro"), readme.substr(begin + fence.size(), end + 1 - begin - fence.size()));
  const HostRun run = RunHostProgram({"--script", output.File("first.macro")}, output.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // After the scrub to 2 s: the crate turned a quarter where it moved, the lid twice its size.
  const std::vector<ListLine> listed = NthList(run.out, 0);
  ASSERT_EQ(listed.size(), 2u) << run.out;
  EXPECT_EQ(listed[0].rest, "\"Crate\" polysurface bbox=(3,0,0)-(5,2,2)");
  EXPECT_EQ(listed[1].rest, "\"Lid\" polysurface bbox=(7.5,-0.5,-0.5)-(9.5,1.5,1.5)");
  EXPECT_NE(run.out.find("Snapshot: \"Vorlane1.1.6\" saved to first-animation-timeline.png"), std::string::npos) << run.out;
  for (const char* file : {"first-animation.vdoc", "first-animation-timeline.png", "first-animation-view.png"})
    EXPECT_TRUE(std::filesystem::exists(output.File(file))) << file;
}

// The README's table of panels is what the host lists, and OpenPanel opens
// each by its caption and by its id.
TEST(HostProgram, TheReadmesPanelsAreThePanelsOpenPanelTakes) {
  const std::string readme = ReadFileBytes(std::string(VORLANE_SOURCE_DIR) + "/README.md");
  const size_t table = readme.find("| caption | tab id | what it shows |\n|---|---|---|\n");
  ASSERT_NE(table, std::string::npos);
  std::vector<std::pair<std::string, std::string>> rows;  // caption, id
  for (size_t at = readme.find('\n', readme.find('\n', table) + 1) + 1; readme.compare(at, 2, "| ") == 0;) {
    const size_t eol = readme.find('\n', at);
    const std::string line = readme.substr(at, eol - at);
    const size_t a = line.find(" | "), b = line.find(" | ", a + 3);
    rows.emplace_back(line.substr(2, a - 2), line.substr(a + 3, b - a - 3));
    at = eol + 1;
  }
  ASSERT_FALSE(rows.empty());
  TempDir config;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  std::vector<std::string> args = {"-c", "OpenPanel ?"};
  for (const auto& [caption, id] : rows) args.insert(args.end(), {"-c", "OpenPanel \"" + caption + "\"", "-c", "OpenPanel " + id});
  const HostRun run = RunHostProgram(args);
  EXPECT_EQ(run.exitCode, 1) << run.out;  // the first OpenPanel only
  std::string listed;
  for (const auto& [caption, id] : rows) listed += "  panel \"" + caption + "\" " + id + "\n";
  EXPECT_NE(run.out.find("OpenPanel: no panel is \"?\". There are:\n" + listed + "Command: OpenPanel\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("OpenPanel:", run.out.find("There are:")), std::string::npos) << run.out;
}

// The demo the README points newcomers to keeps working.
TEST(HostProgram, DemoMacroRuns) {
  // As ./run demo runs it: with the plug-in, whose settings go to a folder of the test's own.
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  const HostRun run =
      RunHostProgram({"--script", std::string(VORLANE_SOURCE_DIR) + "/examples/demo.macro"}, output.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("[TMN] Languages="), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Name: \"Ball\"\nType: polysurface\nNo animation tracks found for the selected object."),
            std::string::npos)
      << run.out;
  const std::vector<ListLine> listed = NthList(run.out, 0);
  ASSERT_EQ(listed.size(), 7u) << run.out;
  EXPECT_EQ(listed[5].rest, "\"Crate\" polysurface bbox=(0,0,1)-(2,2,3) layer=\"Solids\" groups=\"Group02\"");
  EXPECT_EQ(listed[6].rest, "\"Ball\" polysurface bbox=(0,0,3)-(2,2,5) layer=\"Solids\" groups=\"Group02\"");
  EXPECT_NE(run.out.find("Stored base point for 2 object(s).\n"), std::string::npos) << run.out;
  // The four-bar beside the crate: one mechanism with one degree of freedom, reported after it played.
  EXPECT_NE(run.out.find("  C01 | N=4 E=4 P=4 S=0 F=1 loops=1 dof_est=1 risk=ok\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Snapshot: view \"Perspective\" saved to vorlane-demo-view.png (400 x 300).\n"),
            std::string::npos)
      << run.out;
  // The lid rides on the crate while playing and after the open: the centres
  // of their boxes agree, wherever the animation has put the crate.
  for (int list = 1; list <= 2; ++list) {
    double crate[6] = {}, lid[6] = {};
    int found = 0;
    for (const ListLine& line : NthList(run.out, list)) {
      if (std::sscanf(line.rest.c_str(), "\"Crate\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &crate[0], &crate[1],
                      &crate[2], &crate[3], &crate[4], &crate[5]) == 6)
        ++found;
      if (std::sscanf(line.rest.c_str(), "\"Lid\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &lid[0], &lid[1],
                      &lid[2], &lid[3], &lid[4], &lid[5]) == 6)
        ++found;
    }
    ASSERT_EQ(found, 2) << run.out;
    EXPECT_GT(crate[0], 0.5) << run.out;  // the crate has moved from where it was keyed at 0 s
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(crate[k] + crate[k + 3], lid[k] + lid[k + 3], 1e-4) << run.out;
  }
  // The path page's Count of 2 sends a copy of the ball round the rim.
  EXPECT_NE(run.out.find("\"Ball_gd1_1\" polysurface"), std::string::npos) << run.out;
  // Played, the flywheel's crank pin carries the rod's middle one unit from
  // the flywheel's centre, and the piston stays three units from it on y = 4.
  {
    double box[3][6] = {};
    int found = 0;
    for (const ListLine& line : NthList(run.out, 3)) {
      const char* const formats[3] = {"\"Flywheel\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)",
                                      "\"ConRod\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)",
                                      "\"Plunger\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)"};
      for (int k = 0; k < 3; ++k)
        if (std::sscanf(line.rest.c_str(), formats[k], &box[k][0], &box[k][1], &box[k][2], &box[k][3], &box[k][4],
                        &box[k][5]) == 6)
          ++found;
    }
    ASSERT_EQ(found, 3) << run.out;
    const auto centre = [&box](int k, int axis) { return (box[k][axis] + box[k][axis + 3]) / 2; };
    EXPECT_NEAR(std::hypot(centre(1, 0) - centre(0, 0), centre(1, 1) - centre(0, 1)), 1.0, 1e-4) << run.out;
    EXPECT_NEAR(std::hypot(centre(2, 0) - centre(1, 0), centre(2, 1) - centre(1, 1)), 3.0, 1e-4) << run.out;
    EXPECT_NEAR(centre(2, 1), 4.0, 1e-9) << run.out;
    EXPECT_LT(centre(2, 0), 34.0 - 0.1) << run.out;  // the piston has moved in
  }
  // The strip rolls up as it plays: flat from x -10 at 0 s, rolled past its
  // start at 1 s and further at 2 s, always reaching its straight end at 10.
  double rolledFrom[2] = {};
  for (int list = 4; list <= 5; ++list) {
    int found = 0;
    for (const ListLine& line : NthList(run.out, list)) {
      double box[6] = {};
      if (std::sscanf(line.rest.c_str(), "\"Strip\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &box[0], &box[1], &box[2],
                      &box[3], &box[4], &box[5]) != 6)
        continue;
      ++found;
      rolledFrom[list - 4] = box[0];
      EXPECT_NEAR(box[3], 10.0, 1e-9) << line.rest;
    }
    ASSERT_EQ(found, 1) << run.out;
  }
  EXPECT_GT(rolledFrom[0], -9.0) << run.out;
  EXPECT_GT(rolledFrom[1], rolledFrom[0] + 1.0) << run.out;
  // The arm at the rim's centre, played with the ball round the rim: the
  // shoulder stays, the bones keep their lengths and the hand has left where
  // it was bound for the ball's base point, which runs on the rim (radius 2.5).
  {
    std::map<std::string, std::array<double, 2>> centres;
    for (const ListLine& line : NthList(run.out, 6)) {
      char name[16] = {};
      double box[6] = {};
      if (std::sscanf(line.rest.c_str(), "\"%15[A-Za-z]\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", name, &box[0],
                      &box[1], &box[2], &box[3], &box[4], &box[5]) == 7)
        centres[name] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2};
    }
    ASSERT_EQ(centres.count("Hand"), 1u) << run.out;
    const auto apart = [](const std::array<double, 2>& a, const std::array<double, 2>& b) {
      return std::hypot(a[0] - b[0], a[1] - b[1]);
    };
    const std::array<double, 2> rimCentre = {2, 1.5};
    EXPECT_NEAR(apart(centres["Shoulder"], rimCentre), 0, 1e-9) << run.out;
    EXPECT_NEAR(apart(centres["Elbow"], centres["Shoulder"]), 1.5, 1e-4) << run.out;
    EXPECT_NEAR(apart(centres["Hand"], centres["Elbow"]), 1.5, 1e-4) << run.out;
    EXPECT_NEAR(apart(centres["Hand"], rimCentre), 2.5, 1e-3) << run.out;
    EXPECT_GT(apart(centres["Hand"], {4.4, 2.7}), 0.5) << run.out;
  }
  // The dense sphere relaxes from 3 s to 4 s: smaller on every axis, centred where it was.
  double blob[2][6] = {};
  for (int list = 7; list <= 8; ++list) {
    int found = 0;
    for (const ListLine& line : NthList(run.out, list))
      found += std::sscanf(line.rest.c_str(), "\"Blob\" mesh bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &blob[list - 7][0],
                           &blob[list - 7][1], &blob[list - 7][2], &blob[list - 7][3], &blob[list - 7][4],
                           &blob[list - 7][5]) == 6;
    ASSERT_EQ(found, 1) << run.out;
  }
  EXPECT_EQ(blob[0][3] - blob[0][0], 4.0) << run.out;
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_LT(blob[1][axis + 3] - blob[1][axis], 0.9 * (blob[0][axis + 3] - blob[0][axis])) << axis;
    EXPECT_NEAR(blob[1][axis + 3] + blob[1][axis], blob[0][axis + 3] + blob[0][axis], 1e-5) << axis;  // List prints 6 digits
  }
  // The jelly's cage baked: a hidden proxy where 1 s puts the box.
  EXPECT_NE(run.out.find("\"Jelly_proxy\" polysurface bbox=(0,20,0)-(2,22,4) layer=\"TMN_Proxy\" hidden\n"), std::string::npos)
      << run.out;
  // Played through its proxy frames, the history wall is hidden and one of its baked frames shows.
  {
    int wallHidden = 0, framesShown = 0;
    for (const ListLine& line : NthList(run.out, 12)) {
      if (line.rest.rfind("\"HistoryWall\" extrusion", 0) == 0 && line.rest.find(" hidden") != std::string::npos) ++wallHidden;
      if (line.rest.rfind("\"HistoryWall_Frame_", 0) == 0 && line.rest.find(" hidden") == std::string::npos) ++framesShown;
    }
    EXPECT_EQ(wallHidden, 1) << run.out;
    EXPECT_EQ(framesShown, 1) << run.out;
  }
  // Hidden, the lid still rides on the crate; stopped straight after Play
  // and saved at once, both stand at the start, the lid on the crate.
  for (int list = 15; list <= 16; ++list) {
    double crate[6] = {}, lid[6] = {};
    int found = 0;
    bool lidHidden = false;
    for (const ListLine& line : NthList(run.out, list)) {
      if (std::sscanf(line.rest.c_str(), "\"Crate\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &crate[0], &crate[1],
                      &crate[2], &crate[3], &crate[4], &crate[5]) == 6)
        ++found;
      if (std::sscanf(line.rest.c_str(), "\"Lid\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &lid[0], &lid[1],
                      &lid[2], &lid[3], &lid[4], &lid[5]) == 6) {
        ++found;
        lidHidden = line.rest.find(" hidden") != std::string::npos;
      }
    }
    ASSERT_EQ(found, 2) << run.out;
    EXPECT_EQ(lidHidden, list == 15) << run.out;
    if (list == 15) EXPECT_GT(crate[0], 0.5) << run.out;  // played away from its start
    if (list == 16) EXPECT_EQ(crate[0], 0.0) << run.out;  // back at its start after the Stop
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(crate[k] + crate[k + 3], lid[k] + lid[k + 3], 1e-4) << run.out;
  }
  // The crate's sound, found beside the macro whatever folder it runs in,
  // plays from the clip's first frame on a 48 kHz voice.
  EXPECT_NE(run.out.find("/examples/crate-knock.mp3\" embedded.\n"), std::string::npos) << run.out;
  const std::size_t log = run.out.find("Command: AudioLog\n");
  ASSERT_NE(log, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" voice 1 created (48000 Hz)\n", log), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" voice 1 buffer from frame 0, 48000 frames\n", log), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" voice 1 start at frame 0\n", log), std::string::npos) << run.out;
  // Everything it wrote is in the folder it ran in.
  for (const char* file : {"vorlane-demo.vdoc", "vorlane-demo-keys.vdoc", "vorlane-demo-motion.vdoc", "vorlane-demo-final.vdoc",
                           "vorlane-demo-view.png", "vorlane-demo-timeline.png", "vorlane-demo-final-view.png",
                           "vorlane-demo-speed-curve.png", "vorlane-demo-audio-strip.png", "vorlane-demo-rotation-page.png",
                           "vorlane-demo-strip-flat.png", "vorlane-demo-strip-rolled.png", "vorlane-demo-arm.png",
                           "vorlane-demo-guides.png", "vorlane-demo.abc", "vorlane-demo-ai-cards.png",
                           "vorlane-demo-tools.png", "vorlane-demo-stopped.vdoc"})
    EXPECT_TRUE(std::filesystem::exists(output.File(file))) << file;
  EXPECT_NE(run.out.find("[ABC Export] Export complete: " + output.File("vorlane-demo.abc") + "\n"), std::string::npos)
      << run.out;
  // It ends on the Tools panel's Animation Parameters page bound to the
  // ball's path clip: the GD1 page with its green Add object button (where
  // it stands depends on the dock's width the demo's panels leave).
  EXPECT_GT(CountColour(output.File("vorlane-demo-tools.png"), Rgb{50, 200, 50}), 1000);
  // Its documents hold no change of the user's over a pose, so they are
  // stored as before such changes were stored, and keep their bytes through
  // an Open and a Save.
  const std::vector<std::string> documents = {"vorlane-demo.vdoc", "vorlane-demo-keys.vdoc", "vorlane-demo-motion.vdoc",
                                              "vorlane-demo-final.vdoc", "vorlane-demo-stopped.vdoc"};
  std::vector<std::string> reopening;
  for (const std::string& document : documents)
    reopening.insert(reopening.end(), {"Open " + output.File(document), "Save " + output.File("again-" + document)});
  const HostRun again = RunHostProgram(MacroArgs(reopening), output.Path());
  ASSERT_EQ(again.exitCode, 0) << again.out;
  for (const std::string& document : documents)
    EXPECT_TRUE(ReadFileBytes(output.File("again-" + document)) == ReadFileBytes(output.File(document))) << document;
}

TEST(HostProgram, MeshOptionsMakeDenseTestMeshes) {
  struct Case {
    std::string macro, list;
  };
  const std::vector<Case> cases = {
      {"Mesh Grid 0,0,0 4,2,0 50", "\"\" mesh bbox=(0,0,0)-(4,2,0)"},
      {"Mesh Sphere 1,1,1 2 24", "\"\" mesh bbox=(-1,-1,-1)-(3,3,3)"},
      {"Mesh Torus 0,0,0 3 1 16", "\"\" mesh bbox=(-4,-4,-1)-(4,4,1)"},
  };
  for (const Case& c : cases) {
    const HostRun run = RunHostProgram(Macros({c.macro, "List"}));
    ASSERT_EQ(run.exitCode, 0) << c.macro << "\n" << run.out;
    EXPECT_EQ(Rests(NthList(run.out, 0)), std::vector<std::string>{c.list}) << c.macro << "\n" << run.out;
  }
  const HostRun bad = RunHostProgram(Macros({"Mesh Grid 0,0,0 4,2,0 1.5", "Mesh Torus 0,0,0 1 2 8", "Mesh Grid 0,0,0 4,2,1 3", "List"}));
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(Has(bad.out, "Mesh: the divisions must be a whole number from 1 to 1000.")) << bad.out;
  EXPECT_TRUE(Has(bad.out, "Mesh: the radii must be above 0 with the major one larger.")) << bad.out;
  EXPECT_TRUE(Has(bad.out, "Mesh: the grid's corners must differ in exactly two of x, y and z.")) << bad.out;
  EXPECT_TRUE(NthList(bad.out, 0).empty()) << bad.out;
}

// Under the sanitizers a run that drew panels and their text ends with
// nothing for the leak check, not even a leak the suppressions forgive:
// matching one against them starts the symbolizer, the largest part of a
// short sanitized run's time.
TEST(HostProgram, ARunThatDrawsTextLeavesNothingForTheLeakCheck) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANE_TEST_LEAK_CHECK 1
#endif
#endif
#ifndef VORLANE_TEST_LEAK_CHECK
  GTEST_SKIP() << "only the sanitizer build checks for leaks at exit";
#else
  const char* options = std::getenv("LSAN_OPTIONS");
  ScopedEnv printSuppressions("LSAN_OPTIONS", std::string(options ? options : "") + ":print_suppressions=1");
  TempDir dir;
  ScopedEnv settings("XDG_CONFIG_HOME", dir.Path());
  const HostRun run = RunHostProgram(MacroArgs({"Box 0,0,0 1,1,1", kOpenToolsPanel, kOpenInspectorPanel,
                                                "OpenPanel " + kTimelineTabId,
                                                "Snapshot " + kTimelineTabId + " " + dir.File("timeline.png")}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("Suppressions used"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err;
#endif
}
