// Undo and Redo give back exactly the state after the steps they leave done,
// whatever changed an object's attributes after a step made its version: a
// user's change of a moved object (group, name, layer, mode) undone after a
// K, whose own Undo puts the hand move back without a record, and the move
// undone and redone. Each row is a chain of steps (one undo record each);
// after Undo three times and Redo once, and after one more Redo, the List
// equals the List of a fresh document that took only those steps, Save
// works, and Open lists the same.
#include <string>
#include <vector>

#include "host/host_test_util.h"

namespace vorlane::host::test {
namespace {

// The List lines without ids, of each List of the output, in order.
std::vector<std::vector<std::string>> Listings(const std::string& out) {
  std::vector<std::vector<std::string>> listings;
  const std::string marker = "Command: List\n";
  for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
    const size_t begin = at + marker.size();
    const size_t end = out.find("Command: ", begin);
    listings.push_back(ListRests(out.substr(begin, end == std::string::npos ? std::string::npos : end - begin)));
  }
  return listings;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct ChainRow {
  const char* name;
  // Each step one undo record; the last is K, whose Undo puts the Crate's
  // hand move back with recording off.
  std::vector<std::vector<std::string>> steps;
};

const std::vector<std::string> kCrate = {"Box 0,0,0 1,1,1"};
const std::vector<std::string> kNameCrate = {"Name Crate"};
const std::vector<std::string> kLid = {"Box 0,3,0 1,4,1"};
const std::vector<std::string> kNameLid = {"Name Lid"};
const std::vector<std::string> kMoveCrate = {"SelNone", "SelName Crate", "Move 0,0,0 0,0,1"};
const std::vector<std::string> kGroupBoth = {"SelNone", "SelName Crate", "SelName Lid", "Group"};
const std::vector<std::string> kKeyCrate = {"SelNone", "SelName Crate", "K"};
const std::vector<std::string> kKeyLid = {"SelNone", "SelName Lid", "K"};
std::vector<std::string> OnCrate(const std::string& command) { return {"SelNone", "SelName Crate", command}; }

class UndoVersionsHost : public HostMacroTest {};

TEST_F(UndoVersionsHost, UndoAndRedoAfterAChangeOfAMovedObjectGiveBackTheSteps) {
  const ChainRow rows[] = {
      {"grouped, the Crate keyed", {kCrate, kNameCrate, kLid, kNameLid, kMoveCrate, kGroupBoth, kKeyCrate}},
      {"grouped, the Lid keyed", {kCrate, kNameCrate, kLid, kNameLid, kMoveCrate, kGroupBoth, kKeyLid}},
      {"ungrouped", {kCrate, kNameCrate, kLid, kNameLid, kGroupBoth, kMoveCrate, OnCrate("Ungroup"), kKeyLid}},
      {"renamed", {kCrate, kNameCrate, kLid, kNameLid, kMoveCrate, OnCrate("Name Box"), kKeyLid}},
      {"moved to a new layer", {kCrate, kNameCrate, kLid, kNameLid, kMoveCrate, OnCrate("Layer Props"), kKeyCrate}},
      {"hidden", {kCrate, kNameCrate, kLid, kNameLid, kMoveCrate, OnCrate("Hide"), kKeyLid}},
      {"locked", {kCrate, kNameCrate, kLid, kNameLid, kMoveCrate, OnCrate("Lock"), kKeyLid}},
      {"deleted", {kCrate, kNameCrate, kLid, kNameLid, kMoveCrate, OnCrate("Delete"), kKeyLid}},
  };
  for (const ChainRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.File(std::to_string(&row - rows));
    const std::string once = file + "-once.vdoc", twice = file + "-twice.vdoc";
    std::vector<std::string> macros;
    for (const auto& step : row.steps) macros.insert(macros.end(), step.begin(), step.end());
    macros.insert(macros.end(), {"SelNone", "Undo", "Undo", "Undo", "Redo", "List", "Save " + once, "Redo", "List",
                                 "Save " + twice, "Open " + once, "List", "Open " + twice, "List"});
    // The same steps taken without Undo: all but the last three, and one more.
    const size_t done = row.steps.size() - 2;
    for (const size_t count : {done, done + 1}) {
      macros.push_back("New");
      for (size_t i = 0; i < count; ++i) macros.insert(macros.end(), row.steps[i].begin(), row.steps[i].end());
      macros.push_back("List");
    }
    const HostRun run = Run(macros);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(Has(run.out, "Save failed")) << run.out;
    const std::vector<std::vector<std::string>> listings = Listings(run.out);
    ASSERT_EQ(listings.size(), 6u) << run.out;
    const std::vector<std::string>& undone = listings[0];
    const std::vector<std::string>& redone = listings[1];
    EXPECT_EQ(Lines(undone), Lines(listings[4])) << "Undo three times and Redo once";
    EXPECT_EQ(Lines(redone), Lines(listings[5])) << "and Redo once more";
    EXPECT_EQ(Lines(listings[2]), Lines(undone)) << "saved after the first Redo and opened";
    EXPECT_EQ(Lines(listings[3]), Lines(redone)) << "saved after the second Redo and opened";
  }
}

}  // namespace
}  // namespace vorlane::host::test
