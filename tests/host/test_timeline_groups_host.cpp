// The timeline's clicks in every kind of document a user keys: a plain keyed
// box, a group keyed as a whole, a member keyed apart from its group, an
// object bent by GD2 through its proxy, a keyed object the user hid, and a
// track switched off in the timeline. In each, as a user drives the panel
// (900 x 400): the ruler at 2.5 s, a click on the first row's key at 1 s,
// Ctrl+C and the key menu's Paste from a right click at 3 s; then a click on
// the second row at 0 s, and Ctrl+C and Paste there at 2 s. After each: the
// time, the timecode the panel shows, the playhead of the ruler and of every
// row, and which track the copied key went back into. All documents run in
// one host, one after the other (New).
//
// Then the rows and the document's stored row order after Ungroup, Undo and
// Redo of it, Delete, an Undo of XZ1, an export that leaves the order as it
// was, and a Group that nests a keyed group in another.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "timeline_host_layout.h"

namespace vorlane::host::test {
namespace timeline_groups {
namespace {

const std::string kPanel = "Vorlane1.1.6";
constexpr double kFps = 30.0;

// Where the 900 x 400 panel shows things; each is checked against the
// panel's own mapping (the opening layout) before the clicks are trusted.
constexpr int kRulerY = 70, kRow1Y = 102, kRow2Y = 128;

std::string Opened() { return "Vorlane\nPanelSize " + kPanel + " 900 400\n"; }

// Two boxes A (0,0,0)-(2,2,2) and B (4,0,0)-(6,2,2).
std::string TwoBoxes() { return "Box 0,0,0 2,2,2\nName A\nSelNone\nBox 4,0,0 6,2,2\nName B\nSelNone\n"; }
std::string Grouped() { return "SelName A\nSelName B\nGroup\nSelNone\n"; }
// A and B keyed as one group at 0 s and, moved 4 along x, at 1 s.
std::string GroupKeys() {
  return "SelName A\nSelName B\nK\nSelNone\nTMN_Seek 1\nSelName A\nSelName B\nMove 0,0,0 4,0,0\nK\nSelNone\n";
}
// A and B keyed each on its own at 0 s and 1 s (A moved 4 along x).
std::string OwnKeys() {
  return "SelName A\nK\nSelNone\nSelName B\nK\nTMN_Seek 1\nSelNone\nSelName A\nMove 0,0,0 4,0,0\nK\nSelNone\n"
         "SelName B\nMove 0,0,0 0,4,0\nK\nSelNone\n";
}

struct DocumentKind {
  std::string name;
  std::string scene;              // the panel opened, keys made, the time at 1 s
  std::vector<std::string> rows;  // the rows' names; their order may follow the ids
  bool row2Keys = true;           // the second row is a key strip (else a clip bar)
};

const std::vector<DocumentKind>& Kinds() {
  static const std::vector<DocumentKind> kinds = {
      {"plain keyed boxes", TwoBoxes() + Opened() + OwnKeys(), {"A (Keyframe)", "B (Keyframe)"}},
      // The macro of the report: a group keyed as a whole, one row.
      {"whole-group track", TwoBoxes() + Grouped() + Opened() + GroupKeys(), {"Group01 (Keyframe)"}},
      {"member keyed apart",
       TwoBoxes() + Grouped() + Opened() + GroupKeys() +
           "TMN_Seek 0.5\nSelName B\nMove 0,0,0 0,3,0\nK\nSelNone\nTMN_Seek 1\n",
       {"Group01 (Keyframe)", "B (Keyframe)"}},
      // GD2 hides Bar and shows its proxy; its row, made last, is the active one.
      {"proxy",
       TwoBoxes() +
           "Line 0,-20,0 10,-20,0\nName Path\nBox 0,-21,0 2,-20.5,0.5\nName Bar\nSelNone\n"
           "SelName Bar\nXYZSetBasePoint\nSelNone\n" +
           Opened() +
           "SelName A\nK\nTMN_Seek 1\nSelNone\nSelName A\nMove 0,0,0 4,0,0\nK\nSelNone\n"
           "GD2 @Path @Bar\nSelNone\nTMN_Seek 1\n",
       {"A (Keyframe)", "Bar (GD2)"},
       false},
      {"hidden object",
       TwoBoxes() + Opened() + OwnKeys() + "SelName B\nHide\nSelNone\n",
       {"A (Keyframe)", "B (Keyframe)"}},
      // B's track switched off from its row's menu: the row stays.
      {"hidden track",
       TwoBoxes() + Opened() + OwnKeys() + "Answer \"Hide track\"\nClick " + kPanel + " right:" + "100,128\nWait 50\n",
       {"A (Keyframe)", "B (Keyframe)"}},
  };
  return kinds;
}

std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// The gestures, each followed by the timecode and a layout (and a List where
// the pose is read).
std::string Gestures(const DocumentKind& kind) {
  const std::string shown = "PanelText " + kPanel + " 3085\nTMN_TimelineLayout\n";
  std::string m = "SelNone\nWait 50\nTMN_TimelineLayout\n";
  m += "Click " + kPanel + " " + At(625, kRulerY) + "\nWait 50\n" + shown;
  m += "Click " + kPanel + " " + At(374, kRow1Y) + "\n" + shown + "List\n";
  m += "Key " + kPanel + " ctrl:C\nAnswer Paste\nClick " + kPanel + " right:" + At(708, kRow1Y) + "\nWait 50\n" + shown;
  if (kind.rows.size() < 2) return m;
  m += "Click " + kPanel + " " + At(207, kRow2Y) + "\nWait 50\n" + shown + "List\n";
  if (!kind.row2Keys) return m;
  m += "Key " + kPanel + " ctrl:C\nAnswer Paste\nClick " + kPanel + " right:" + At(541, kRow2Y) + "\nWait 50\n" + shown;
  return m;
}

std::string PanelTextIn(const std::string& text) {
  const std::string tag = "PanelText 3085: \"";
  const size_t at = text.rfind(tag);
  if (at == std::string::npos) return "(none)";
  const size_t from = at + tag.size();
  return text.substr(from, text.find('"', from) - from);
}

// The low x of the named object's box in the last List of the text.
double MinXOf(const std::string& text, const std::string& name) {
  double x = NAN;
  for (const ListLine& line : ListLines(text)) {
    if (line.rest.rfind("\"" + name + "\"", 0) != 0) continue;
    const size_t box = line.rest.find("bbox=(");
    if (box != std::string::npos) std::sscanf(line.rest.c_str() + box, "bbox=(%lf", &x);
  }
  return x;
}

const LayoutRow* RowNamed(const TimelineLayout& l, const std::string& name) {
  for (const LayoutRow& row : l.rows)
    if (row.name == name) return &row;
  return nullptr;
}

// The time everywhere the panel shows it: its time, the frame of the
// timecode (the same text PanelText reads), the ruler's playhead and every
// visible row's.
void ExpectShownTime(const LayoutStep& step, double t, const std::string& what) {
  SCOPED_TRACE(what);
  const TimelineLayout& l = step.layout;
  const int frame = static_cast<int>(std::lround(t * kFps)) + 1;
  EXPECT_NEAR(l.time, t, 1e-6);
  EXPECT_EQ(PanelTextIn(step.textBefore), l.timecode);
  EXPECT_NE(l.timecode.find("/ Frame " + std::to_string(frame)), std::string::npos) << l.timecode;
  EXPECT_NEAR(l.rulerPlayhead, l.XOnRuler(t), 1);
  for (const LayoutRow& row : l.rows)
    if (!row.hidden) EXPECT_NEAR(row.playhead, l.XOnRow(row, t), 1) << row.name;
}

void ExpectKeys(const TimelineLayout& l, const std::string& row, const std::vector<double>& times,
                const std::string& what) {
  const LayoutRow* r = RowNamed(l, row);
  ASSERT_NE(r, nullptr) << what << ": no row " << row;
  const std::vector<double> actual = r->KeyTimes();
  ASSERT_EQ(actual.size(), times.size()) << what << " on " << row;
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(actual[i], times[i], 1e-6) << what << " on " << row;
}

class TimelineGroupsHost : public HostMacroTest {
 protected:
  HostRun RunScript(const std::string& macro) {
    WriteFileBytes(dir.File("run.macro"), macro);
    return RunHostProgram({"--script", dir.File("run.macro")}, dir.Path());
  }
};

TEST_F(TimelineGroupsHost, EveryClickSetsTheTimeItPickedAndPasteGoesWhereTheRightClickPutIt) {
  std::string macro;
  for (size_t k = 0; k < Kinds().size(); ++k) macro += (k ? "New\n" : "") + Kinds()[k].scene + Gestures(Kinds()[k]);
  const HostRun run = RunScript(macro);
  ASSERT_EQ(run.exitCode, 0) << run.out;

  // One part of the output per document.
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t next = run.out.find("Command: New\n", from);
    parts.push_back(run.out.substr(from, next == std::string::npos ? std::string::npos : next - from));
    if (next == std::string::npos) break;
    from = next + 1;
  }
  ASSERT_EQ(parts.size(), Kinds().size()) << run.out;

  for (size_t k = 0; k < Kinds().size(); ++k) {
    const DocumentKind& kind = Kinds()[k];
    SCOPED_TRACE(kind.name);
    const std::vector<LayoutStep> steps = SplitAtLayouts(parts[k]);
    const size_t gestures = kind.rows.size() < 2 ? 3 : kind.row2Keys ? 5 : 4;
    ASSERT_GE(steps.size(), 1 + gestures) << parts[k];

    // The points aimed at are where the panel shows what they are meant for:
    // the first row (at y 102) holds keys at 0 and 1 s, the second its own.
    const TimelineLayout& start = steps[0].layout;
    ASSERT_EQ(start.rows.size(), kind.rows.size()) << parts[k];
    for (const std::string& name : kind.rows) ASSERT_NE(RowNamed(start, name), nullptr) << name << "\n" << parts[k];
    const LayoutRow& row1 = start.rows[0];
    const std::string row1Name = row1.name;
    ASSERT_TRUE(row1.keys) << parts[k];
    EXPECT_NEAR(start.XOnRuler(2.5), 625, 1);
    EXPECT_LT(start.ruler.top, kRulerY);
    EXPECT_GT(start.ruler.bottom, kRulerY);
    EXPECT_EQ(row1.rect.MidY(), kRow1Y);
    const std::vector<double> row1Keys = row1.KeyTimes();
    ASSERT_GE(row1Keys.size(), 2u) << parts[k];
    EXPECT_EQ(row1Keys.front(), 0.0);
    EXPECT_EQ(row1Keys.back(), 1.0);
    EXPECT_NEAR(start.XOnRow(row1, 1.0), 374, 1);
    EXPECT_NEAR(start.XOnRow(row1, 3.0), 708, 1);
    const LayoutRow* row2 = start.rows.size() > 1 ? &start.rows[1] : nullptr;
    const std::string row2Name = row2 ? row2->name : "";
    const std::vector<double> row2Keys = row2 ? row2->KeyTimes() : std::vector<double>{};
    if (row2) {
      EXPECT_EQ(row2->keys, kind.row2Keys);
      EXPECT_EQ(row2->rect.MidY(), kRow2Y);
      EXPECT_NEAR(start.XOnRow(*row2, 0.0), 207, 1);
      EXPECT_NEAR(start.XOnRow(*row2, 2.0), 541, 1);
      if (kind.row2Keys) EXPECT_EQ(row2Keys.front(), 0.0);
    }

    if (kind.name == "hidden track") EXPECT_TRUE(Has(steps[0].textBefore, "-> Hide track")) << parts[k];
    ExpectShownTime(steps[1], 2.5, "the ruler at 2.5 s");

    ExpectShownTime(steps[2], 1.0, "a click on the key at 1 s");
    if (kind.name == "whole-group track") EXPECT_EQ(PanelTextIn(steps[2].textBefore), "00:01:000 / Frame 31");
    EXPECT_EQ(RowNamed(steps[2].layout, row1Name)->SelectedKeys(),
              (std::vector<int>{static_cast<int>(row1Keys.size()) - 1}));
    EXPECT_EQ(MinXOf(steps[3].textBefore, "A"), 4.0) << "A stands where its key at 1 s puts it";

    ExpectShownTime(steps[3], 3.0, "a right click at 3 s, Paste");
    std::vector<double> pastedAt3 = row1Keys;
    pastedAt3.push_back(3.0);
    ExpectKeys(steps[3].layout, row1Name, pastedAt3, "the copied key, pasted at 3 s");
    if (row2) ExpectKeys(steps[3].layout, row2Name, row2Keys, "the other row");
    if (!row2) continue;

    const LayoutRow* picked = RowNamed(steps[4].layout, row2Name);
    ASSERT_NE(picked, nullptr);
    EXPECT_TRUE(picked->active) << "a click makes its row the active one";
    if (!kind.row2Keys) {
      // A clip bar picks its row and leaves the time.
      ExpectShownTime(steps[4], 3.0, "a click on the clip bar");
      continue;
    }
    ExpectShownTime(steps[4], 0.0, "a click on the second row's key at 0 s");
    EXPECT_EQ(picked->SelectedKeys(), (std::vector<int>{0}));
    EXPECT_EQ(MinXOf(steps[5].textBefore, "A"), 0.0) << "A back at its key at 0 s";

    ExpectShownTime(steps[5], 2.0, "a right click at 2 s on the second row, Paste");
    std::vector<double> pastedAt2 = row2Keys;
    pastedAt2.push_back(2.0);
    ExpectKeys(steps[5].layout, row2Name, pastedAt2, "the second row's key, pasted at 2 s");
    ExpectKeys(steps[5].layout, row1Name, pastedAt3, "the first row");
  }
}

// The id of each named object in the last List of the text.
std::string IdOf(const std::string& text, const std::string& name) {
  std::string id;
  for (const ListLine& line : ListLines(text))
    if (line.rest.rfind("\"" + name + "\"", 0) == 0) id = line.id;
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

// The stored row order in the last DocText of the text, as its ids (lower case).
std::vector<std::string> StoredOrder(const std::string& text) {
  const std::string tag = "DocText: \"Tamsorin.TrackDisplayOrder\" \"";
  const size_t at = text.rfind(tag);
  std::vector<std::string> ids;
  if (at == std::string::npos || text.rfind("Command: DocText") > at) return ids;
  const size_t from = at + tag.size();
  std::stringstream list(text.substr(from, text.find('"', from) - from));
  for (std::string id; std::getline(list, id, ';');) {
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> RowNames(const TimelineLayout& l) {
  std::vector<std::string> names;
  for (const LayoutRow& row : l.rows) names.push_back(row.name);
  return names;
}

// Each step right after the command (no idle pass between): the stored order;
// after a Wait: the rows.
TEST_F(TimelineGroupsHost, RowsAndTheStoredOrderFollowUngroupUndoAndDeleteAndAnExportLeavesThem) {
  const std::string stored = "DocText\nWait 50\nTMN_TimelineLayout\n";
  const std::string macro =
      "Box 0,0,0 2,2,2\nName Crate\nSelNone\nBox 4,0,0 6,2,2\nName Lid\nSelNone\nSelName Crate\nSelName Lid\n"
      "Group\nSelNone\n" +
      Opened() +
      "SelName Crate\nSelName Lid\nK\nSelNone\nTMN_Seek 1\nSelName Crate\nSelName Lid\nMove 0,0,0 4,0,0\nK\n"
      "SelNone\nWait 50\nList\n" +
      stored +                                                                                    // 0: grouped
      "SelName Crate\nSelName Lid\nUngroup\nSelNone\n" + stored +                                 // 1: ungrouped
      "Undo\n" + stored +                                                                         // 2: undone
      "Redo\n" + stored +                                                                         // 3: redone
      "Answer m1.abc\nClick " + kPanel + " 3098\n" + stored +                                     // 4: exported
      "SelName Lid\nDelete\n" + stored +                                                          // 5: deleted
      "Box 0,5,0 1,6,1\nName Spinner\nList\nSelNone\nSelName Spinner\nXZ1\nSelNone\n" + stored +  // 6: turning
      "Undo\n" + stored +                                                                         // 7: undone
      "Answer m2.abc\nClick " + kPanel + " 3098\n" + stored +                                     // 8: exported
      // A new document: the keyed group nested into another group by Group.
      "New\nBox 0,0,0 2,2,2\nName Crate\nSelNone\nBox 4,0,0 6,2,2\nName Lid\nSelNone\nBox 0,5,0 1,6,1\n"
      "Name Extra\nSelNone\nSelName Crate\nSelName Lid\nGroup\nSelNone\n" +
      Opened() +
      "SelName Crate\nSelName Lid\nK\nSelNone\nTMN_Seek 1\nSelName Crate\nSelName Lid\nMove 0,0,0 4,0,0\nK\n"
      "SelNone\nWait 50\nList\n" +
      stored +                                                                 // 9: grouped
      "SelName Crate\nSelName Lid\nSelName Extra\nGroup\nSelNone\n" + stored;  // 10: nested
  const HostRun run = RunScript(macro);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<LayoutStep> steps = SplitAtLayouts(run.out);
  ASSERT_GE(steps.size(), 11u) << run.out;
  const std::string crate = IdOf(steps[0].textBefore, "Crate"), lid = IdOf(steps[0].textBefore, "Lid");
  ASSERT_FALSE(crate.empty() || lid.empty()) << run.out;
  const std::set<std::string> both = {crate, lid};

  // Grouped: one row for the group, one key stored (the member holding its track).
  EXPECT_EQ(RowNames(steps[0].layout), (std::vector<std::string>{"Group01 (Keyframe)"}));
  const std::vector<std::string> grouped = StoredOrder(steps[0].textBefore);
  ASSERT_EQ(grouped.size(), 1u) << run.out;
  ASSERT_TRUE(both.count(grouped[0])) << run.out;
  const std::string other = grouped[0] == crate ? lid : crate;
  const std::string holder = grouped[0] == crate ? "Crate (Keyframe)" : "Lid (Keyframe)";
  const std::string follower = grouped[0] == crate ? "Lid (Keyframe)" : "Crate (Keyframe)";

  struct Expected {
    std::string step;
    std::vector<std::string> order;
    std::vector<std::string> rows;
  };
  const std::vector<Expected> table = {
      {"Ungroup", {grouped[0], other}, {holder, follower}},
      {"Undo of Ungroup", {grouped[0]}, {"Group01 (Keyframe)"}},
      {"Redo of Ungroup", {grouped[0], other}, {holder, follower}},
      {"an export", {grouped[0], other}, {holder, follower}},
  };
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].step);
    // The order printed right after the command; the rows after the next idle pass.
    EXPECT_EQ(StoredOrder(steps[1 + i].textBefore), table[i].order);
    EXPECT_EQ(RowNames(steps[1 + i].layout), table[i].rows);
  }
  // Delete: the deleted object's row no longer shows its name (its track
  // stays for the Undo), at the next idle pass.
  for (const LayoutRow& row : steps[5].layout.rows) EXPECT_NE(row.name, "Lid (Keyframe)") << "after Delete";
  // XZ1 on a new object appends its key; its Undo takes the key back at once,
  // and the export after it stores nothing new.
  const std::string spinner = IdOf(steps[6].textBefore, "Spinner");
  const std::vector<std::string> beforeTurning = StoredOrder(steps[5].textBefore);
  std::vector<std::string> turning = beforeTurning;
  turning.push_back(spinner);
  EXPECT_EQ(StoredOrder(steps[6].textBefore), turning);
  EXPECT_EQ(StoredOrder(steps[7].textBefore), beforeTurning) << "after the Undo of XZ1";
  EXPECT_EQ(StoredOrder(steps[8].textBefore), beforeTurning) << "after the export";
  EXPECT_EQ(RowNames(steps[7].layout), RowNames(steps[5].layout));

  // Group nests the keyed group in another: each member keeps its motion as
  // a row of its own, and the stored order names both.
  const std::string crate2 = IdOf(steps[9].textBefore, "Crate"), lid2 = IdOf(steps[9].textBefore, "Lid");
  EXPECT_EQ(RowNames(steps[9].layout), (std::vector<std::string>{"Group01 (Keyframe)"}));
  const std::vector<std::string> nested = StoredOrder(steps[10].textBefore);
  EXPECT_EQ(std::set<std::string>(nested.begin(), nested.end()), (std::set<std::string>{crate2, lid2}));
  const std::vector<std::string> rows = RowNames(steps[10].layout);
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()),
            (std::set<std::string>{"Crate (Keyframe)", "Lid (Keyframe)"}));
}

}  // namespace
}  // namespace timeline_groups
}  // namespace vorlane::host::test
