// What the user did and then took back (an Undo, a Redo) or let the next seek
// drop (a hand move nothing keys) leaves the state a fresh run of the steps
// before it gives: where the boxes stand at once, and at 0, 0.5 and 1 s,
// whichever box's id comes first. The expected state is read from that fresh
// run, made from the same saved boxes, so both runs list the same ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

struct FreshRunRow {
  std::string name;
  // The user's steps before the ones taken back, from the boxes named Crate and Lid.
  std::vector<std::string> before;
  // Each way of making and taking back the same steps.
  std::vector<std::pair<std::string, std::vector<std::string>>> takenBack;
  // The fresh run's steps after `before`, where the steps taken back came
  // before steps that stay.
  std::vector<std::string> freshAfter = {};
};

std::ostream& operator<<(std::ostream& out, const FreshRunRow& row) { return out << row.name; }

// How far a number two runs print may differ.
constexpr double kNumberTolerance = 1e-6;

// Where the boxes stand now, then at 0, 0.5 and 1 s.
const std::vector<std::string> kLook = {"SelNone",      "Wait 50", "List",       "TMN_Seek 0", "List",
                                        "TMN_Seek 0.5", "List",    "TMN_Seek 1", "List"};
const char* const kLookTimes[] = {"at once", "at 0 s", "at 0.5 s", "at 1 s"};

const std::vector<std::string> kBoth = {"SelNone", "SelName Crate", "SelName Lid"};

class FreshRunStatesHost : public HostMacroTest, public ::testing::WithParamInterface<FreshRunRow> {
 protected:
  // The two boxes, saved once for every row.
  static void SetUpTestSuite() {
    boxes = new TempDir;
    const HostRun made = RunHostProgram(
        MacroArgs({"Box 0,0,0 1,1,1", "Box 0,3,0 1,4,1", "List", "Save " + boxes->File("boxes.vdoc")}), boxes->Path());
    ASSERT_EQ(made.exitCode, 0) << made.out;
    ids = ListIdsInUuidOrder(made.out);
  }
  static void TearDownTestSuite() {
    delete boxes;
    boxes = nullptr;
  }
  HostRun RunOnBoxes(const std::vector<std::string>& macros) {
    return RunHostProgram(MacroArgs(macros, {"--open", boxes->File("boxes.vdoc")}), dir.Path());
  }
  static TempDir* boxes;
  static std::vector<std::string> ids;
};
TempDir* FreshRunStatesHost::boxes = nullptr;
std::vector<std::string> FreshRunStatesHost::ids;

TEST_P(FreshRunStatesHost, GivesTheStateOfAFreshRunOfTheStepsBefore) {
  const FreshRunRow& row = GetParam();
  ASSERT_EQ(ids.size(), 2u);
  for (const bool crateFirst : {true, false}) {
    SCOPED_TRACE(crateFirst ? "the id of Crate first" : "the id of Crate last");
    const std::vector<std::string> names = {"SelNone", "SelID " + ids[crateFirst ? 0 : 1], "Name Crate",
                                            "SelNone", "SelID " + ids[crateFirst ? 1 : 0], "Name Lid",
                                            "SelNone"};
    const HostRun fresh = RunOnBoxes(Joined({names, row.before, row.freshAfter, kLook}));
    ASSERT_EQ(fresh.exitCode, 0) << fresh.out;
    const std::vector<ListLine> expected = ListLines(fresh.out);
    ASSERT_EQ(expected.size(), 8u) << fresh.out;
    for (const auto& [how, steps] : row.takenBack) {
      SCOPED_TRACE(how);
      const HostRun run = RunOnBoxes(Joined({names, row.before, steps, kLook}));
      ASSERT_EQ(run.exitCode, 0) << run.out;
      const std::vector<ListLine> actual = ListLines(run.out);
      ASSERT_EQ(actual.size(), expected.size()) << run.out;
      for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(actual[i].id == expected[i].id &&
                    SameTextWithin(actual[i].rest, expected[i].rest, kNumberTolerance))
            << kLookTimes[i / 2] << ": " << actual[i].id << " " << actual[i].rest << "\nexpected\n"
            << expected[i].id << " " << expected[i].rest;
    }
  }
}

const std::vector<std::string> kGroupKeyedAtRest =
    Joined({{"Vorlane", "TMN_Seek 0"}, kBoth, {"Group"}, kBoth, {"K", "SelNone"}});

// Crate keyed at 0 and 1 s, then moved by hand at 0 s and not keyed.
const std::vector<std::string> kCrateKeyedMovedByHand = {
    "Vorlane",    "TMN_Seek 0",    "SelName Crate",    "K",      "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
    "TMN_Seek 0", "SelName Crate", "Move 0,0,0 0,2,0", "SelNone"};

// The keyed group moving +3 in x over the first second, saved and opened:
// the record knows no pose of either member.
const std::vector<std::string> kGroupMovingOpened =
    Joined({kGroupKeyedAtRest,
            {"TMN_Seek 1"},
            kBoth,
            {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0", "Save moving.vdoc", "Open moving.vdoc"}});

// An edit of another object's animation keeps the hand change of a member
// made in a document just opened where the hand left it, as it keeps one
// over a pose; the next seek drops it. By the rule, with no other run: the
// lid stands after the bake as the List right after the turn shows it, and
// at 0.5 s where the group's keys put it, its box at rest moved 1.5 in x.
TEST_F(FreshRunStatesHost, AnEditOfAnotherObjectKeepsAHandChangeMadeInADocumentJustOpened) {
  ASSERT_EQ(ids.size(), 2u);
  for (const bool crateFirst : {true, false}) {
    SCOPED_TRACE(crateFirst ? "the id of Crate first" : "the id of Crate last");
    const HostRun run = RunOnBoxes(
        Joined({{"SelNone", "SelID " + ids[crateFirst ? 0 : 1], "Name Crate", "SelNone",
                 "SelID " + ids[crateFirst ? 1 : 0], "Name Lid", "SelNone", "SelName Lid", "List"},
                kGroupMovingOpened,
                {"Box 5,0,4 6,1,5", "Name Drop", "SelNone", "SelName Lid", "Rotate 0,0,0 45", "SelNone", "SelName Lid",
                 "List", "SelNone", "SelName Drop", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone",
                 "SelName Lid", "List", "SelNone", "TMN_Seek 0.5", "SelName Lid", "List"}}));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<ON_BoundingBox> lid;
    for (const ListLine& line : ListLines(run.out)) {
      if (line.rest.find("\"Lid\"") == std::string::npos) continue;
      ON_BoundingBox box;
      ASSERT_TRUE(AbcListBox(line.rest, box)) << line.rest;
      lid.push_back(box);
    }
    ASSERT_EQ(lid.size(), 4u) << run.out;
    ON_BoundingBox keyed = lid[0];
    keyed.m_min.x += 1.5;
    keyed.m_max.x += 1.5;
    const std::pair<const ON_BoundingBox*, const char*> expected[] = {{&lid[1], "after the bake"},
                                                                      {&keyed, "at 0.5 s"}};
    for (size_t i = 0; i < 2; ++i)
      for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(std::abs(lid[i + 2].m_min[c] - expected[i].first->m_min[c]) < kNumberTolerance &&
                    std::abs(lid[i + 2].m_max[c] - expected[i].first->m_max[c]) < kNumberTolerance)
            << expected[i].second << ": axis " << c << " got " << lid[i + 2].m_min[c] << ".." << lid[i + 2].m_max[c]
            << ", expected " << expected[i].first->m_min[c] << ".." << expected[i].first->m_max[c];
  }
}

// Play and Stop leave the scene at rest (a GD1 rider off its path); a step
// made there and undone after a seek gives back the rest, not the pose at the
// record's time, as a fresh run of the steps before it stands; its Redo
// stands at rest too. Lines are compared by name: the path each run draws has
// an id of its own.
TEST_F(FreshRunStatesHost, AStepMadeAtRestUndoneAfterASeekGivesBackTheRest) {
  const std::vector<std::string> atRest = {"Vorlane",
                                           "SelNone",
                                           "SelID " + ids[0],
                                           "Name Crate",
                                           "SelNone",
                                           "Line 0,-20,0 10,-20,0",
                                           "Name Path",
                                           "SelNone",
                                           "GD1 @Path @Crate",
                                           "SelNone",
                                           "TMN_Transport Play",
                                           "Wait 50",
                                           "TMN_Transport Stop",
                                           "Wait 50"};
  const std::vector<std::string> move = {"SelID " + ids[1], "Move 0,0,0 0,0,2", "SelNone"};
  const std::vector<std::string> look = {"SelNone", "Wait 50", "List"};
  auto sorted = [](const HostRun& run) {
    std::vector<std::string> rests;
    for (const ListLine& line : ListLines(run.out)) rests.push_back(line.rest);
    std::sort(rests.begin(), rests.end());
    return rests;
  };
  const HostRun freshBefore = RunOnBoxes(Joined({atRest, look}));
  const HostRun freshAfter = RunOnBoxes(Joined({atRest, move, look}));
  const HostRun undone = RunOnBoxes(Joined({atRest, move, {"TMN_Seek 1", "Undo", "Wait 50"}, look}));
  const HostRun redone = RunOnBoxes(Joined({atRest, move, {"TMN_Seek 1", "Undo", "Wait 50", "Redo", "Wait 50"}, look}));
  for (const auto& [run, fresh, what] :
       {std::tuple{&undone, &freshBefore, "the move undone"}, std::tuple{&redone, &freshAfter, "the move redone"}}) {
    ASSERT_EQ(run->exitCode, 0) << run->out;
    ASSERT_EQ(fresh->exitCode, 0) << fresh->out;
    const std::vector<std::string> got = sorted(*run), want = sorted(*fresh);
    ASSERT_EQ(got.size(), want.size()) << what << "\n" << run->out;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(SameTextWithin(got[i], want[i], kNumberTolerance)) << what << ": " << got[i] << "\nexpected\n"
                                                                     << want[i];
  }
}

// A bake that reads the scene through its times stands it as it found it,
// and the constraint passes as it found them: a driver's hand turn that no
// idle step led yet still leads the next one, which carries the follower as
// it does when the idle step came before the bake; the Undo of a later step
// finds the follower so, and so does the Undo of a bake right after the turn,
// whose seek finds the follower where the bake gave it back, not where the
// bake's last pass left it. Each look is compared by name (the cage and its bake have ids
// of their own in each run) with a fresh run that waits for the idle step
// before the bake (and has no bake where it was undone).
TEST_F(FreshRunStatesHost, AReadingBeforeAnyIdleStepLeavesADriversTurnToCarryItsFollower) {
  const std::vector<std::string> scene = {
      "Vorlane", "SelNone", "SelID " + ids[0], "Name Crate", "SelNone", "SelID " + ids[1], "Name Lid", "SelNone",
      "TMN_Follow @Crate @Lid On", "SelNone", "Box 0,20,0 2,22,2", "Name Box1", "SelNone", "SelName Box1", "Cage",
      "SelNone", "SelLast", "Name Cage1", "SelNone", "TMN_Seek 0", "SelName Cage1", "K", "TMN_Seek 1", "PointsOn",
      "MoveGrip 7 2,22,4", "K", "SelNone", "KZQ1 @Cage1 _Enter", "SelNone", "TMN_Seek 0"};
  const std::vector<std::string> turn = {"SelName Crate", "Rotate 0,0,0 90", "SelNone"};
  const std::vector<std::string> bake = {"SelName Cage1", "TMN_MorphBake", "SelNone"};
  // Each look's lines by name, sorted.
  auto looks = [](const HostRun& run) {
    std::vector<std::vector<std::string>> lists;
    for (const Printed& p : SplitAtCommands(run.out)) {
      if (p.command != "List") continue;
      std::vector<std::string> rests;
      for (const ListLine& line : ListLines(JoinedLines(p.lines))) rests.push_back(line.rest);
      std::sort(rests.begin(), rests.end());
      lists.push_back(rests);
    }
    return lists;
  };
  const std::vector<std::string> baked = Joined({turn, {"Wait 50"}, bake});
  const std::vector<std::string> turned = Joined({turn, {"Wait 50"}});
  struct Way {
    const char* how;
    std::vector<std::string> steps, fresh;
  };
  const Way ways[] = {
      {"the bake at once", Joined({turn, bake}), baked},
      {"the bake at once, then the follower deleted and the deletion undone after seeks",
       Joined({turn, bake, {"SelName Lid", "Delete", "SelNone", "Wait 50", "TMN_Seek 1", "TMN_Seek 0.5", "Undo"}}),
       baked},
      {"the captive proxy bake at once, then undone",
       Joined({turn, {"BakeCaptiveProxy @Cage1 _Enter", "SelNone", "Undo"}}), turned}};
  std::vector<std::pair<std::vector<std::string>, std::vector<std::vector<std::string>>>> freshLooks;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    auto known =
        std::find_if(freshLooks.begin(), freshLooks.end(), [&](const auto& f) { return f.first == way.fresh; });
    if (known == freshLooks.end()) {
      const HostRun fresh = RunOnBoxes(Joined({scene, way.fresh, kLook}));
      ASSERT_EQ(fresh.exitCode, 0) << fresh.out;
      freshLooks.emplace_back(way.fresh, looks(fresh));
      known = std::prev(freshLooks.end());
      ASSERT_EQ(known->second.size(), std::size(kLookTimes)) << fresh.out;
    }
    const std::vector<std::vector<std::string>>& want = known->second;
    const HostRun run = RunOnBoxes(Joined({scene, way.steps, kLook}));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::vector<std::string>> got = looks(run);
    ASSERT_EQ(got.size(), want.size()) << run.out;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), want[i].size()) << kLookTimes[i] << "\n" << run.out;
      for (size_t k = 0; k < got[i].size(); ++k)
        EXPECT_TRUE(SameTextWithin(got[i][k], want[i][k], kNumberTolerance))
            << kLookTimes[i] << ": " << got[i][k] << "\nexpected\n"
            << want[i][k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , FreshRunStatesHost,
    ::testing::Values(
        // The hand move the second key took is an unkeyed change again: it
        // stands at once, and the next seek drops it from both members.
        FreshRunRow{"a group keyed, moved and keyed again",
                    Joined({kGroupKeyedAtRest, {"TMN_Seek 1"}, kBoth, {"Move 0,0,0 3,0,0"}}),
                    {{"the second key undone", Joined({kBoth, {"K", "SelNone", "Undo"}})},
                     {"the key, the move, the first key and the group undone, three of them redone",
                      Joined({kBoth, {"K", "SelNone", "Undo", "Undo", "Undo", "Undo", "Redo", "Redo", "Redo"}})}}},
        // The bake hands the group's keys on and gives its body a base point
        // of its own: the Redo stands the body on it, as the bake left it,
        // whichever member held the keys.
        FreshRunRow{
            "a keyed group, a member's gravity bake undone and redone",
            Joined({kGroupKeyedAtRest, {"TMN_Seek 1"}, kBoth, {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0"}}),
            {{"undone and redone at once",
              {"SelName Crate", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone", "Undo", "Redo"}}},
            {"SelName Crate", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone"}},
        // The bake takes the member's rest where the hand scaled it; a seek
        // after its Undo drops that scale, and the Redo still stands the body
        // at the rest the bake took, its base point with it.
        FreshRunRow{
            "a keyed group, a member scaled by hand and baked, undone, sought away and redone",
            Joined({kGroupKeyedAtRest,
                    {"TMN_Seek 1"},
                    kBoth,
                    {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0", "SelName Crate", "Scale 0,0,0 1.5", "SelNone"}}),
            {{"redone after a seek to 1 s",
              {"SelName Crate", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone", "Undo", "TMN_Seek 1",
               "Redo"}}},
            {"SelName Crate", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone"}},
        // The member that holds the group's keys hands them on as it goes;
        // the Undo of its deletion brings it back turned as the hand left it.
        FreshRunRow{
            "a keyed group, a member turned by hand, deleted and the deletion undone",
            Joined({kGroupKeyedAtRest,
                    {"TMN_Seek 1"},
                    kBoth,
                    {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0", "SelName Crate", "Rotate 0,0,0 90", "SelNone"}}),
            {{"the deletion undone", {"SelName Crate", "Delete", "SelNone", "Undo"}},
             {"the deletion undone after a seek to 2 s",
              {"SelName Crate", "Delete", "SelNone", "TMN_Seek 2", "Undo"}}}},
        // Play and Stop after a member's deletion leave the deleted member's
        // pose and the hand's change over it in the record: the Undo brings
        // it back as it went, and the next seek poses it from its rest and
        // drops the change, not from where it stood.
        FreshRunRow{"a keyed group, a member deleted at 2 s, played and stopped, the deletion undone",
                    Joined({kGroupKeyedAtRest, {"TMN_Seek 1"}, kBoth, {"Move 0,0,0 3,0,0", "K", "SelNone"}}),
                    {{"the deletion undone after Play and Stop",
                      {"TMN_Seek 2", "SelName Lid", "Delete", "SelNone", "TMN_Transport Play", "Wait 300",
                       "TMN_Transport Stop", "Wait 50", "Undo"}}},
                    {"TMN_Seek 2"}},
        FreshRunRow{"a keyed group, a member turned by hand at 2 s, deleted, played and stopped, the deletion undone",
                    Joined({kGroupKeyedAtRest,
                            {"TMN_Seek 1"},
                            kBoth,
                            {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 2", "SelName Lid", "Rotate 3,3,0 30",
                             "SelNone"}}),
                    {{"the deletion undone after Play and Stop",
                      {"SelName Lid", "Delete", "SelNone", "TMN_Transport Play", "Wait 300", "TMN_Transport Stop",
                       "Wait 50", "Undo"}}}},
        // A bind moves the time to 0 s first, which drops the hand's turn of
        // an exploded box; its Undo gives the turn back where it found it.
        FreshRunRow{"a box exploded by BZ1 and turned by hand at 0.75 s, then a bind undone at 1.5 s",
                    {"Vorlane", "SelName Crate", "BZ1", "SelNone", "TMN_Seek 0.75", "SelName Crate", "Rotate 0,0,0 90",
                     "SelNone"},
                    {{"the bind undone", {"TMN_Follow @Crate @Lid On", "SelNone", "TMN_Seek 1.5", "Undo"}}}},
        // Stop takes back the hand turn of the member whose keys carry the
        // group with its pose, and of that member alone: the other stands
        // at rest, as the turn never moved it.
        FreshRunRow{
            "a keyed group, a member turned by hand at the keys' rest, then stopped",
            Joined({kGroupKeyedAtRest, {"TMN_Seek 1"}, kBoth, {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0"}}),
            {{"the crate turned, stopped, sought to 0.5 s",
              {"SelName Crate", "Rotate 0.5,0.5,0.5 45", "SelNone", "TMN_Transport Stop", "TMN_Seek 0.5"}},
             {"the lid turned, stopped, sought to 0.5 s",
              {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "TMN_Transport Stop", "TMN_Seek 0.5"}}},
            {"TMN_Seek 0.5"}},
        // A key between frames, undone at another time: the turned box keeps its own rest.
        FreshRunRow{
            "a group with a turning member keyed between frames",
            {"SelName Crate", "K", "SelNone", "TMN_Seek 1", "SelName Crate", "Rotate 0.5,0.5,0 90", "SelNone",
             "SelName Crate", "K", "SelNone", "TMN_Seek 0.75", "SelName Crate", "SelName Lid", "Group", "SelNone"},
            {{"the group's key undone at 2.5 s", Joined({kBoth, {"K", "SelNone", "TMN_Seek 2.5", "Undo"}})}}},
        // A member keyed alone between frames: its key goes to the frame the
        // time falls in, and it stands at once where its keys put it at the
        // time, so the Undo of a later step after a seek away and back finds
        // it there too.
        FreshRunRow{"a group member keyed between frames, then the other box renamed",
                    Joined({kGroupKeyedAtRest,
                            {"TMN_Seek 1"},
                            kBoth,
                            {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0.75", "SelName Crate", "K", "SelNone"}}),
                    {{"the name undone after a seek away and back",
                      {"SelName Lid", "Name Top", "SelNone", "TMN_Seek 1", "TMN_Seek 0.75", "Undo"}}}},
        // The same for an exploded box keyed between frames.
        FreshRunRow{"an exploded box keyed between frames, then the other box renamed",
                    {"Vorlane", "SelName Crate", "BZ1", "TMN_Seek 1", "SelNone", "SelName Crate", "Move 0,0,0 3,0,0",
                     "BZ1", "SelNone", "TMN_Seek 0.75", "SelName Crate", "Move 0,0,0 0,1,0", "BZ1", "SelNone"},
                    {{"the name undone after a seek away and back",
                      {"SelName Lid", "Name Top", "SelNone", "TMN_Seek 1", "TMN_Seek 0.75", "Undo"}}}},
        // The offsets place each box's centre over the turn the group's
        // rotation clip gives it, and a seek takes that turn back with them.
        FreshRunRow{"a group turned by XZ1 and exploded by BZ1",
                    Joined({{"Vorlane", "TMN_Seek 0"}, kBoth, {"Group"}, kBoth, {"XZ1", "SelNone"}, kBoth,
                            {"BZ1", "SelNone"}}),
                    {{"sought to 0.125 s and back", {"TMN_Seek 0.125", "TMN_Seek 0"}}}},
        // The offsets place the box where the user's change is dropped from,
        // not where it stood before the drop.
        FreshRunRow{"an exploded box moved by hand",
                    {"Vorlane", "SelName Crate", "BZ1", "TMN_Seek 1", "SelNone", "SelName Crate", "Move 0,0,0 3,0,0",
                     "BZ1", "SelNone"},
                    {{"moved at 0.5 s, then sought to 1 s",
                      {"TMN_Seek 0.5", "SelName Crate", "Move 0,0,0 0,5,0", "SelNone", "TMN_Seek 1"}}}},
        // The member given the group's keys as its own keeps its rest: the
        // hand move stays the user's unkeyed change, which the seek drops.
        FreshRunRow{
            "a keyed group ungrouped while a member stands moved by hand",
            Joined({kGroupKeyedAtRest, {"TMN_Seek 1"}, kBoth, {"Move 0,0,0 2,0,0", "K", "SelNone", "TMN_Seek 0.5"}}),
            {{"the lid moved, the group ungrouped, then sought to 1 s",
              {"SelName Lid", "Move 0,0,0 0,0,5", "SelNone", "SelName Lid", "Ungroup", "SelNone", "TMN_Seek 1"}}},
            {"SelName Lid", "Ungroup", "SelNone", "TMN_Seek 1"}},
        // The same for a member given the group's turn.
        FreshRunRow{
            "a group turned by XZ1 ungrouped while a member stands moved by hand",
            Joined({{"Vorlane"}, kBoth, {"Group"}, kBoth, {"XZ1", "SelNone", "TMN_Seek 0.5"}}),
            {{"the lid moved, the group ungrouped, then sought to 1 s",
              {"SelName Lid", "Move 0,0,0 0,0,5", "SelNone", "SelName Lid", "Ungroup", "SelNone", "TMN_Seek 1"}}},
            {"SelName Lid", "Ungroup", "SelNone", "TMN_Seek 1"}},
        // A seek between steps is no step: the hand move made before the
        // step taken back stands again, as it stood until the seek dropped it.
        FreshRunRow{"a keyed box moved by hand, then the other box turned by hand",
                    kCrateKeyedMovedByHand,
                    {{"the turn undone after a seek to 1 s",
                      {"SelName Lid", "Rotate 0.5,3.5,0 45", "SelNone", "TMN_Seek 1", "Undo"}}}},
        // Whichever member holds the group's motion, the next seek drops the
        // hand change of either, as it would with a pose under it.
        FreshRunRow{
            "a keyed group just opened, a member changed by hand",
            kGroupMovingOpened,
            {{"the crate turned, then sought to 0.5 s",
              {"SelName Crate", "Rotate 0,0,0 45", "SelNone", "TMN_Seek 0.5"}},
             {"the lid moved, then sought to 0.5 s", {"SelName Lid", "Move 0,0,0 0,2,1", "SelNone", "TMN_Seek 0.5"}}},
            {"TMN_Seek 0.5"}},
        // The seek before the Undo dropped the hand turn made before the step
        // undone, in a document just opened: the Undo gives it back.
        FreshRunRow{
            "a keyed group just opened, a member turned by hand, then a box renamed",
            Joined({kGroupMovingOpened, {"SelName Lid", "Rotate 0,0,0 45", "SelNone"}}),
            {{"the name undone after a seek to 1 s", {"SelName Crate", "Name Top", "SelNone", "TMN_Seek 1", "Undo"}}}},
        // A member put in a group of its own leaves the keyed group: it keeps
        // the motion as its own, or hands the group's on to the other member,
        // whichever of them held it. Neither takes that motion as an answer
        // to the hand change it stands with, which the Undo of a later step
        // after a seek gives back.
        FreshRunRow{"a keyed group just opened, both members changed by hand, one grouped anew",
                    Joined({kGroupMovingOpened,
                            {"SelName Lid", "Rotate 0,0,0 45", "SelNone", "SelName Crate", "Move 0,0,0 0,0,2",
                             "SelNone", "SelName Crate", "Group", "SelNone"}}),
                    {{"a box renamed, undone after a seek to 1 s",
                      {"SelName Crate", "Name Top", "SelNone", "TMN_Seek 1", "Undo"}}}},
        FreshRunRow{"a keyed box moved by hand and the other box turned by hand",
                    Joined({kCrateKeyedMovedByHand, {"SelName Lid", "Rotate 0.5,3.5,0 45", "SelNone"}}),
                    {{"the turn undone after a seek to 1 s and redone after a seek to 0.5 s",
                      {"TMN_Seek 1", "Undo", "TMN_Seek 0.5", "Redo"}}}},
        // In a document just opened no pass has posed the keyed driver yet:
        // its follower follows its keys, not the hand, and the pass after
        // the Undo of another step leaves both where they stood.
        FreshRunRow{"a keyed driver scaled by hand in a document just opened",
                    {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
                     "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone", "Save followed.vdoc", "Open followed.vdoc"},
                    {{"scaled, then the follower keyed and the key undone",
                      {"SelName Crate", "Scale 0,0,0 1.5", "SelNone", "SelName Lid", "K", "SelNone", "Undo"}}},
                    {"SelName Crate", "Scale 0,0,0 1.5", "SelNone"}},
        // The follower's move rebinds it to where the animation puts the
        // driver, whether a pass posed the driver before its hand move or
        // not: a seek to the time the document opened at is no step.
        FreshRunRow{"a follower moved beside its keyed driver moved by hand in a document just opened",
                    {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
                     "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone", "Save followed.vdoc", "Open followed.vdoc"},
                    {{"both moved, then sought away and back",
                      {"SelName Crate", "Move 0,0,0 2,0,0", "SelNone", "Wait 50", "SelName Lid", "Move 0,0,0 0,0,1",
                       "SelNone", "Wait 50", "TMN_Seek 0.5", "TMN_Seek 0"}}},
                    {"TMN_Seek 0", "SelName Crate", "Move 0,0,0 2,0,0", "SelNone", "Wait 50", "SelName Lid",
                     "Move 0,0,0 0,0,1", "SelNone", "Wait 50", "TMN_Seek 0.5", "TMN_Seek 0"}},
        // A follower moved twice with no idle step between: the second move's
        // Undo gives back the bind the first one made.
        FreshRunRow{
            "a follower of a keyed driver moved twice at once",
            {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
             "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone"},
            {{"the second move undone",
              {"SelName Lid", "Move 0,0,0 0,2,1", "SelNone", "SelName Lid", "Move 0,0,0 0,2,1", "SelNone", "Undo"}}},
            {"SelName Lid", "Move 0,0,0 0,2,1", "SelNone"}},
        // An add made right after a follower's move, before any idle step,
        // keeps for its Undo the binds that move made: the Undo leaves the
        // follower where the move put it, whenever the idle step comes.
        FreshRunRow{"a follower of a keyed driver moved, then followed anew at once",
                    {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
                     "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone"},
                    {{"the new follow undone after an idle step",
                      {"SelName Lid", "Move 0,0,0 0,2,1", "SelNone", "TMN_Follow @Crate @Lid On", "SelNone", "Wait 50",
                       "Undo"}}},
                    {"SelName Lid", "Move 0,0,0 0,2,1", "SelNone"}},
        // A seek poses every follower where its records place it: a hand
        // turn of one that takes its driver's axes goes, whether or not an
        // idle step passed between them, and whether or not the driver moves.
        FreshRunRow{
            "a follower turned by hand, then sought away at once",
            {"TMN_Follow @Crate @Lid On", "SelNone"},
            {{"turned, then sought to 0.5 s", {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "TMN_Seek 0.5"}}},
            {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "Wait 50", "TMN_Seek 0.5"}},
        FreshRunRow{
            "a follower of a keyed driver turned by hand, then sought away at once",
            {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
             "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone"},
            {{"turned, then sought to 0.5 s", {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "TMN_Seek 0.5"}}},
            {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "Wait 50", "TMN_Seek 0.5"}},
        // A seek between steps is no step: a follower's hand turn its bind
        // does not keep stands again after the Undo of a later step, as it
        // stood until the seek dropped it.
        FreshRunRow{"a follower turned by hand, then its driver renamed",
                    {"TMN_Follow @Crate @Lid On", "SelNone", "SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone"},
                    {{"the name undone after a seek to 0.5 s",
                      {"SelName Crate", "Name Top", "SelNone", "TMN_Seek 0.5", "Undo"}}}},
        // A follower with a position track of its own (which moves only its
        // preview, so no pass poses it) turned by hand: the Undo of a later
        // step after a seek gives the turn back as it stood there, having
        // lived through a pass, and the next seek drops it as it would have.
        FreshRunRow{
            "a follower with a position track turned by hand, then its driver renamed",
            {"Vorlane", "TMN_Follow @Crate @Lid On", "SelNone", "SelName Lid", "YD1 0,0,0 3,0,0", "SelNone",
             "SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "TMN_Seek 0"},
            {{"the name undone after a seek to 1 s", {"SelName Crate", "Name Top", "SelNone", "TMN_Seek 1", "Undo"}}}},
        // A Save right after a follower's hand turn, before the idle step,
        // writes the binds the turn made, as a Save after the idle step does:
        // the document opened from it places the follower at every time.
        FreshRunRow{
            "a follower turned by hand, then saved and opened at once",
            {"TMN_Follow @Crate @Lid On", "SelNone"},
            {{"turned, then saved and opened",
              {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "Save turned.vdoc", "Open turned.vdoc"}}},
            {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "Wait 50", "Save turned.vdoc", "Open turned.vdoc"}},
        FreshRunRow{
            "a follower turned by hand",
            {"TMN_Follow @Crate @Lid On", "SelNone"},
            {{"the turn undone after a seek to 1 s and redone after a seek to 0.5 s",
              {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "TMN_Seek 1", "Undo", "TMN_Seek 0.5", "Redo"}}},
            {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone"}},
        FreshRunRow{
            "a follower of a keyed driver turned by hand, then scaled by hand",
            {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
             "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone", "SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone"},
            {{"the scale undone after a seek to 1 s",
              {"SelName Lid", "Scale 0,3,0 1.5", "SelNone", "TMN_Seek 1", "Undo"}}}},
        // The rebind the follower's scale asks for binds it where the scale
        // left it, beside its driver where it stood then, though no idle
        // step came before the driver's move: the move's Undo leaves the
        // follower where the scale left it.
        FreshRunRow{"a follower scaled by hand, then its driver moved at once",
                    {"TMN_Follow @Crate @Lid On", "SelNone"},
                    {{"the move undone after an idle step",
                      {"SelName Lid", "Scale 0,3,0 1.5", "SelNone", "SelName Crate", "Move 0,0,0 0,2,1", "SelNone",
                       "Wait 50", "Undo"}}},
                    {"SelName Lid", "Scale 0,3,0 1.5", "SelNone"}},
        // A follower in one group with its keyed driver follows the driver's
        // keys at every time, whether or not a hand change elsewhere made the
        // seek before place it afresh, and Stop stands it at rest with the
        // driver, wherever the play left it.
        FreshRunRow{"a follower grouped with its keyed driver",
                    Joined({{"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K",
                             "SelNone", "TMN_Seek 0", "TMN_Follow @Crate @Lid On"},
                            kBoth,
                            {"Group", "SelNone"}}),
                    {{"the driver moved by hand, undone after a seek to 1 s",
                      {"SelName Crate", "Move 0,0,0 0,0,1", "SelNone", "TMN_Seek 1", "Undo"}},
                     {"played, then stopped", {"TMN_Transport Play", "Wait 100", "TMN_Transport Stop"}}}},
        // K in a scene a Stop left at rest stands the keyed box at its keys'
        // pose of the time while the others stay at rest: the Undo of a later
        // edit, which stands the scene at rest again, leaves it there.
        FreshRunRow{"a keyed box moved by hand at rest after a Stop and keyed",
                    {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 0,2,0", "K", "SelNone",
                     "TMN_Seek 0", "TMN_Transport Stop", "SelName Crate", "Move 0,0,0 0,2,1", "SelNone",
                     "SelName Crate", "K", "SelNone"},
                    {{"the other box's YD1 undone", {"SelName Lid", "YD1 0,0,0 3,0,0", "SelNone", "Undo"}},
                     {"the other box moved by hand, undone after a seek to 0.5 s",
                      {"SelName Lid", "Move 0,0,0 1,0,0", "SelNone", "TMN_Seek 0.5", "Undo"}}}},
        // The Undo of a track on a follower puts the follower back at rest
        // under that track after the host's replay: no lead for the next
        // constraint pass, which places it by its driver again.
        FreshRunRow{"a follower of a keyed driver exploded by BZ1",
                    {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
                     "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone", "TMN_Seek 1.5"},
                    {{"stopped and sought to 2 s, then undone",
                      {"SelName Lid", "BZ1", "SelNone", "TMN_Transport Stop", "TMN_Seek 2", "Undo"}}},
                    {"TMN_Transport Stop", "TMN_Seek 2"}},
        // A Follow's seek to the time it stands at drops a follower's hand
        // turn as one to another time does: its Undo gives the turn back as
        // the user's, which the next idle step leaves where it stands.
        FreshRunRow{"a follower of a keyed driver turned by hand, then its driver keyed",
                    {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
                     "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone", "SelName Lid", "Rotate 0.5,3.5,0.5 45",
                     "SelNone", "SelName Crate", "K", "SelNone"},
                    {{"followed anew, undone after an idle step",
                      {"TMN_Follow @Crate @Lid On", "SelNone", "Wait 50", "Undo"}}}},
        // The rebind a follower's turn asks for is made before the next
        // command, as the idle step between them would make it: binds taken
        // once the driver went would keep those from before the turn, which
        // the Undo of the deletion leaves the follower by.
        FreshRunRow{"a follower of a keyed driver turned by hand at 1 s, then its driver deleted at once",
                    {"Vorlane", "TMN_Seek 0", "SelName Crate", "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone",
                     "TMN_Seek 0", "TMN_Follow @Crate @Lid On", "SelNone", "TMN_Seek 1"},
                    {{"the deletion undone after a seek",
                      {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone", "SelName Crate", "Delete", "SelNone",
                       "TMN_Seek 1.5", "Undo"}}},
                    {"SelName Lid", "Rotate 0.5,3.5,0.5 45", "SelNone"}}),
    [](const ::testing::TestParamInfo<FreshRunRow>& info) { return CaseName(info.param.name); });

}  // namespace
}  // namespace vorlane::host::test
