// Commands that write motion, as a user runs them through a proxy, twice, or
// undone and redone: where each object stands at the command's time and at
// other times, what shows and what hides, what the timeline and the
// inspector page hold, and the same after Save and Open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class ProxyRedoHost : public HostMacroTest {};

// Per printed timeline layout, its rows' names (name and kind) in name
// order, joined by " | ": the order of rows follows track ids, which differ
// from run to run.
std::vector<std::string> RowNames(const std::string& out) {
  std::vector<std::string> layouts;
  const std::string view = "Timeline: view ", head = "Timeline: row ";
  for (size_t at = out.find(view); at != std::string::npos;) {
    const size_t next = out.find(view, at + 1);
    std::vector<std::string> names;
    for (size_t row = out.find(head, at); row != std::string::npos && row < next; row = out.find(head, row + 1)) {
      const size_t open = out.find('"', row);
      const size_t close = out.find('"', open + 1);
      names.push_back(out.substr(open + 1, close - open - 1));
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " | ") + name;
    layouts.push_back(joined);
    at = next;
  }
  return layouts;
}

// A box A of 4 x 2 x 2 (a quarter turn shows in its box) and a line Path
// below it; the timeline open.
const std::vector<std::string> kBoxScene = {
    "Line 0,-5,0 10,-5,0", "Name Path", "Box 0,0,0 4,2,2", "Name A", "SelNone", "Vorlane", "Wait 50"};
// GD2 gives A its proxy A_proxy, which shows while A hides.
const std::vector<std::string> kProxyScene = With(kBoxScene, {"GD2 @Path @A", "SelNone"});

const std::string kRest = "polysurface bbox=(0,0,0)-(4,2,2)";
const std::string kQuarter = "polysurface bbox=(1,-1,0)-(3,3,2)";

// Keyed by the command at 0 s and moved 3 right at 1 s; at 0.5 s moved 5
// along y by hand and not keyed, the command run again and undone: the hand
// move stands as it did before the command (Redo keys it again); a seek
// takes it back, as it takes back any unkeyed move, and the document saved
// keeps the keys it had before the command.
std::vector<std::string> MovedByHandThenUndone(const std::string& command, const std::string& file) {
  return With(kBoxScene, {"SelName A",
                          command,
                          "TMN_Seek 1",
                          "SelNone",
                          "SelName A",
                          "Move 0,0,0 3,0,0",
                          command,
                          "SelNone",
                          "TMN_Seek 0.5",
                          "SelName A",
                          "Move 0,0,0 0,5,0",
                          "SelNone",
                          "SelName A",
                          command,
                          "SelNone",
                          "Undo",
                          "List",
                          "TMN_TimelineLayout",
                          "Redo",
                          "List",
                          "Undo",
                          "TMN_Seek 1",
                          "List",
                          "Save " + file,
                          "Open " + file,
                          "Wait 50",
                          "TMN_Seek 0.5",
                          "List"});
}

// Play from 0.5 s, Stop, a seek back to 0.5 s, then Undo and a look.
const std::vector<std::string> kPlayStopThenUndo = {"TMN_Transport Play", "Wait 100", "TMN_Transport Stop",
                                                    "TMN_Seek 0.5",       "Undo",     "Wait 50",
                                                    "TMN_TimelineLayout", "List"};

const std::vector<std::string> kMovedByHandThenUndone = {
    "\"A\" polysurface bbox=(1.5,5,0)-(5.5,7,2)", "\"A\" polysurface bbox=(1.5,5,0)-(5.5,7,2)",
    "\"A\" polysurface bbox=(3,0,0)-(7,2,2)", "\"A\" polysurface bbox=(1.5,0,0)-(5.5,2,2)"};

// ---- the table: one command on one path ----

struct SweepRow {
  const char* path;  // command x path
  std::vector<std::string> macros;
  const char* name;                // the object whose List lines are compared
  std::vector<std::string> lines;  // its List lines, in order
  std::vector<std::string> rows;   // per timeline layout printed, its rows (RowNames)
  std::vector<std::string> has;    // texts the output holds
};

const std::vector<SweepRow>& SweepRows() {
  static const std::vector<SweepRow> rows = {
      {"K on a proxy keys its hidden source at 1 s, none on the proxy; Undo, Redo, Save and Open",
       With(kProxyScene, {"TMN_Seek 1", "SelName A_proxy", "K", "SelNone", "TMN_Seek 1", "List", "TMN_TimelineLayout",
                          "Undo", "Wait 50", "TMN_TimelineLayout", "Redo", "Wait 50", "TMN_TimelineLayout",
                          "Save k.vdoc", "Open k.vdoc", "Wait 50", "TMN_Seek 0.5", "List", "TMN_TimelineLayout"}),
       "A",
       {"\"A\" " + kRest + " hidden", "\"A\" " + kRest + " hidden"},
       {"A (GD2) | A (Keyframe)", "A (GD2)", "A (GD2) | A (Keyframe)", "A (GD2) | A (Keyframe)"},
       {"K: Saved 1 transform keyframes (time: 1.000 s).\n"}},
      {"XZ1 on a proxy turns its source, shown through the proxy; Undo takes the clip back, Redo gives it again, "
       "and the seeks after it find the turn of their time",
       With(kProxyScene, {"TMN_Seek 0", "SelName A_proxy", "XZ1", "SelNone", "TMN_Seek 0.25", "List", "TMN_Seek 0",
                          "Undo", "Wait 50", "TMN_TimelineLayout", "Redo", "Wait 50", "TMN_TimelineLayout",
                          "TMN_Seek 0.5", "List", "TMN_Seek 0.25", "List"}),
       "A_proxy",
       {"\"A_proxy\" mesh bbox=(1,-1,0)-(3,3,2) layer=\"TMN_Proxy\"",
        "\"A_proxy\" mesh bbox=(0,0,0)-(4,2,2) layer=\"TMN_Proxy\"",
        "\"A_proxy\" mesh bbox=(1,-1,0)-(3,3,2) layer=\"TMN_Proxy\""},
       {"A (GD2)", "A (GD2) | A (Rotation)"},
       {"Using XYZ base point as pivot: (2.00, 1.00, 1.00)"}},
      {"the timeline's add-key button on a proxy keys its hidden source; Undo, Redo",
       With(kProxyScene,
            {"TMN_Seek 1", "SelName A_proxy", "Click Vorlane1.1.6 3078", "Wait 50", "SelNone", "TMN_TimelineLayout",
             "Undo", "Wait 50", "TMN_TimelineLayout", "Redo", "Wait 50", "TMN_TimelineLayout", "TMN_Seek 1", "List"}),
       "A",
       {"\"A\" " + kRest + " hidden"},
       {"A (GD2) | A (Keyframe)", "A (GD2)", "A (GD2) | A (Keyframe)"},
       {"K: Saved 1 transform keyframes (time: 1.000 s).\n"}},
      {"YD1 on a proxy keys its hidden source, none on the proxy",
       With(kProxyScene, {"TMN_Seek 1", "SelName A_proxy", "YD1 0,0,0 3,0,0", "SelNone", "TMN_Seek 1", "List",
                          "TMN_TimelineLayout", "Save y.vdoc", "Open y.vdoc", "Wait 50", "TMN_TimelineLayout"}),
       "A",
       {"\"A\" " + kRest + " hidden"},
       {"A (GD2) | A (Keyframe)", "A (GD2) | A (Keyframe)"},
       {"YD1: stored 1 position keyframe(s) at 1.000 seconds.\n"}},
      {"BZ1 on a proxy keys its hidden source",
       With(kProxyScene,
            {"TMN_Seek 1", "SelName A_proxy", "BZ1", "SelNone", "TMN_Seek 1", "List", "TMN_TimelineLayout"}),
       "A",
       {"\"A\" " + kRest + " hidden"},
       {"A (GD2) | A (Keyframe)"},
       {}},
      {"GD1 on a proxy puts its source on the path, shown through the proxy",
       With(kProxyScene, {"TMN_Seek 1", "GD1 @Path @A_proxy", "SelNone", "TMN_Seek 1", "List", "TMN_TimelineLayout"}),
       "A_proxy",
       {"\"A_proxy\" mesh bbox=(0.5,-6,-1)-(4.5,-4,1) layer=\"TMN_Proxy\""},
       {"A (GD2) | A (Track Chain)"},
       {}},
      {"K at 1 s, undone and redone: the key goes and comes back, the box stays where the user left it",
       With(kBoxScene, {"TMN_Seek 1", "SelName A", "K", "SelNone", "Undo", "Wait 50", "TMN_TimelineLayout", "Redo",
                        "Wait 50", "TMN_TimelineLayout", "TMN_Seek 0", "List", "Save k.vdoc", "Open k.vdoc", "Wait 50",
                        "TMN_TimelineLayout", "TMN_Seek 1", "List"}),
       "A",
       {"\"A\" " + kRest, "\"A\" " + kRest},
       {"", "A (Keyframe)", "A (Keyframe)"},
       {}},
      {"XZ1, undone and redone: no turn after Undo, a quarter at 0.25 s after Redo, and after Open",
       With(kBoxScene, {"SelName A",     "XZ1",  "SelNone",    "Undo",        "Wait 50",     "TMN_TimelineLayout",
                        "TMN_Seek 0.25", "List", "TMN_Seek 0", "Redo",        "Wait 50",     "TMN_TimelineLayout",
                        "TMN_Seek 0.25", "List", "TMN_Seek 0", "Save x.vdoc", "Open x.vdoc", "Wait 50",
                        "TMN_Seek 0.25", "List"}),
       "A",
       {"\"A\" " + kRest, "\"A\" " + kQuarter, "\"A\" " + kQuarter},
       {"", "A (Rotation)"},
       {}},
      {"YD1 at 1 s, undone and redone",
       With(kBoxScene, {"TMN_Seek 1", "SelName A", "YD1 0,0,0 3,0,0", "SelNone", "Undo", "Wait 50",
                        "TMN_TimelineLayout", "Redo", "Wait 50", "TMN_TimelineLayout", "TMN_Seek 1", "List"}),
       "A",
       {"\"A\" " + kRest},
       {"", "A (Keyframe)"},
       {}},
      {"BZ1 at 1 s, undone and redone",
       With(kBoxScene, {"TMN_Seek 1", "SelName A", "BZ1", "SelNone", "Undo", "Wait 50", "TMN_TimelineLayout", "Redo",
                        "Wait 50", "TMN_TimelineLayout", "TMN_Seek 1", "List"}),
       "A",
       {"\"A\" " + kRest},
       {"", "A (Keyframe)"},
       {}},
      {"GD1 at 1 s, undone: the box is back at rest at 1 s; redone: on the path again",
       With(kBoxScene,
            {"TMN_Seek 1", "GD1 @Path @A", "SelNone", "TMN_Seek 1", "List", "Undo", "Wait 50", "TMN_TimelineLayout",
             "TMN_Seek 1", "List", "Redo", "Wait 50", "TMN_TimelineLayout", "TMN_Seek 1", "List"}),
       "A",
       {"\"A\" polysurface bbox=(0.5,-6,-1)-(4.5,-4,1)", "\"A\" " + kRest,
        "\"A\" polysurface bbox=(0.5,-6,-1)-(4.5,-4,1)"},
       {"", "A (Track Chain)"},
       {}},
      {"BZ1 run again after an unkeyed hand move, undone: the hand move stands",
       MovedByHandThenUndone("BZ1", "b.vdoc"),
       "A",
       kMovedByHandThenUndone,
       {"A (Keyframe)"},
       {}},
      {"K run again after an unkeyed hand move, undone: the hand move stands",
       MovedByHandThenUndone("K", "k.vdoc"),
       "A",
       kMovedByHandThenUndone,
       {"A (Keyframe)"},
       {}},
      {"K on a proxy at 1 s, then Play, Stop and a seek to 0.5 s before each Undo: the first takes the key back "
       "(the proxy bent as the path bends it at 1 s, the time of the key), the second GD2 (the source shown at rest)",
       Joined({kProxyScene,
               {"TMN_Seek 1", "SelName A_proxy", "K", "SelNone", "TMN_Seek 0.5"},
               kPlayStopThenUndo,
               kPlayStopThenUndo}),
       "A",
       {"\"A\" " + kRest + " hidden", "\"A\" " + kRest},
       {"A (GD2)", ""},
       {"\"A_proxy\" mesh bbox=(0.5,-6,-1)-(4.5,-4,1) layer=\"TMN_Proxy\"\n"}},
      {"GD2, undone and redone: the proxy goes and comes back, its source hidden again",
       With(kBoxScene, {"GD2 @Path @A", "SelNone", "Undo", "Wait 50", "TMN_TimelineLayout", "TMN_Seek 1", "List",
                        "TMN_Seek 0", "Redo", "Wait 50", "TMN_TimelineLayout", "TMN_Seek 1", "List"}),
       "A",
       {"\"A\" " + kRest, "\"A\" " + kRest + " hidden"},
       {"", "A (GD2)"},
       {}},
  };
  return rows;
}

TEST_F(ProxyRedoHost, EachCommandOnEachPathLeavesTheObjectsWhereTheUserLeftThem) {
  for (const SweepRow& row : SweepRows()) {
    SCOPED_TRACE(row.path);
    const HostRun run = Run(row.macros);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(ListRestsNamed(run.out, row.name), row.lines) << run.out;
    EXPECT_EQ(RowNames(run.out), row.rows) << run.out;
    for (const std::string& text : row.has) EXPECT_TRUE(Has(run.out, text)) << text << "\n" << run.out;
    // The document opened in a later session shows what the session that
    // saved it shows from its Open on.
    const LaterSessionLook look = LookInLaterSession(dir.Path(), row.macros, run.out);
    EXPECT_EQ(look.later, look.first) << look.laterOut;
  }
}

// ---- a proxy's pose over seek orders, a Play trip, Save and Open ----

// A 4 x 2 x 2 box A with its base point at its corner (0,0,0), so a turn of
// 90, 180 or 270 degrees about it shows in the box, and a line Path.
const std::vector<std::string> kCornerScene = {"Line 0,-5,0 10,-5,0",
                                               "Name Path",
                                               "Box 0,0,0 4,2,2",
                                               "Name A",
                                               "SelNone",
                                               "SelName A",
                                               "XYZSetBasePoint",
                                               "SelNone",
                                               "SelName A",
                                               "XYZMoveFromBasePoint 0,0,0",
                                               "SelNone",
                                               "Vorlane",
                                               "Wait 50"};
const std::vector<std::string> kThroughProxy = {"GD2 @Path @A", "SelNone"};

// A box as List prints it, "(x0,y0,z0)-(x1,y1,z1)", moved by dx along x;
// the text as it was when it starts with no box.
std::string MovedAlongX(const std::string& box, double dx) {
  double b[6];
  int used = 0;
  if (std::sscanf(box.c_str(), "(%lf,%lf,%lf)-(%lf,%lf,%lf)%n", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &used) != 6)
    return box;
  char moved[160];
  std::snprintf(moved, sizeof moved, "(%g,%g,%g)-(%g,%g,%g)", b[0] + dx, b[1], b[2], b[3] + dx, b[4], b[5]);
  return moved + box.substr(static_cast<size_t>(used));
}

// The box of a List line moved by dx along x, in the same line.
std::string LineMovedAlongX(const std::string& line, double dx) {
  const size_t at = line.find("bbox=");
  return at == std::string::npos ? line : line.substr(0, at + 5) + MovedAlongX(line.substr(at + 5), dx);
}

struct SeekOrderRow {
  const char* path;                 // command on a GD2 source shown through its proxy
  std::vector<std::string> macros;  // the scene, the command, the proxy
  std::vector<std::string> boxes;   // A_proxy's box at 0.25, 0.5, 0.75 and 1 s
};

TEST_F(ProxyRedoHost, EachCommandOnAProxyPosesItAtATimeWhateverWasSoughtPlayedOrSavedBefore) {
  // GD2 run where another track poses the source makes the proxy from the
  // source at rest. The box of the plain object at each time (the proxy
  // shows the same):
  // XZ1 turns a quarter each 0.25 s about the corner; BZ1 keys an offset of 4
  // along X at 1 s; YD1's move is shown by its preview only; GD1 carries the
  // box along the path. Keys layer over the path deformation: the proxy bent
  // as the path bends it at each time (where GD1 carries the box, at 1 s
  // (2.5,-7,0)-(6.5,-5,2)), then placed by K's quarter turn about the corner
  // and move of 4 along X at 1 s, or by BZ1's offset; YD1's preview leaves
  // the bend as it is in the document.
  const std::vector<std::string> kAlongPath = {"(0.625,-7,0)-(4.625,-5,2)", "(1.25,-7,0)-(5.25,-5,2)",
                                               "(1.875,-7,0)-(5.875,-5,2)", "(2.5,-7,0)-(6.5,-5,2)"};
  const std::vector<std::string> kKeyedBend = {"(3.49084,-6.22798,0)-(7.95173,-2.84949,2)",
                                               "(6.41942,-4.06586,0)-(10.6621,0.176777,2)",
                                               "(8.33693,-0.94651,0)-(11.7154,3.51438,2)", "(9,2.5,0)-(11,6.5,2)"};
  const std::vector<SeekOrderRow> rows = {
      {"XZ1 on the proxy",
       Joined({kCornerScene, kThroughProxy, {"SelName A_proxy", "XZ1", "SelNone"}}),
       {"(-2,0,0)-(0,4,2)", "(-4,-2,0)-(0,0,2)", "(0,-4,0)-(2,0,2)", "(0,0,0)-(4,2,2)"}},
      {"K keys on the source, then GD2",
       Joined({kCornerScene,
               {"SelName A", "K", "SelNone", "TMN_Seek 1", "SelName A", "Rotate 0,0,0 90", "SelNone", "SelName A",
                "Move 0,0,0 4,0,0", "SelNone", "SelName A", "K", "SelNone", "TMN_Seek 0"},
               kThroughProxy}),
       kKeyedBend},
      {"XZ1 on the source, then GD2 at 0.25 s where the turn holds it",
       Joined({kCornerScene, {"SelName A", "XZ1", "SelNone", "TMN_Seek 0.25"}, kThroughProxy}),
       {"(-2,0,0)-(0,4,2)", "(-4,-2,0)-(0,0,2)", "(0,-4,0)-(2,0,2)", "(0,0,0)-(4,2,2)"}},
      {"K keys on the source, then GD2 at 0.5 s where the keys hold it",
       Joined({kCornerScene,
               {"SelName A", "K", "SelNone", "TMN_Seek 1", "SelName A", "Rotate 0,0,0 90", "SelNone", "SelName A",
                "Move 0,0,0 4,0,0", "SelNone", "SelName A", "K", "SelNone", "TMN_Seek 0.5"},
               kThroughProxy}),
       kKeyedBend},
      {"BZ1 keys on the source, then GD2",
       Joined({kCornerScene,
               {"SelName A", "BZ1", "SelNone", "TMN_Seek 1", "SelName A", "Move 0,0,0 4,0,0", "SelNone", "SelName A",
                "BZ1", "SelNone", "TMN_Seek 0"},
               kThroughProxy}),
       {MovedAlongX(kAlongPath[0], 1), MovedAlongX(kAlongPath[1], 2), MovedAlongX(kAlongPath[2], 3),
        MovedAlongX(kAlongPath[3], 4)}},
      {"YD1 keys on the source, then GD2",
       Joined({kCornerScene,
               {"TMN_Seek 1", "SelName A", "Move 0,0,0 4,0,0", "SelNone", "SelName A", "YD1", "SelNone", "TMN_Seek 0"},
               kThroughProxy}),
       kAlongPath},
      {"GD1 on the proxy", Joined({kCornerScene, kThroughProxy, {"GD1 @Path @A_proxy", "SelNone"}}), kAlongPath},
  };
  const char* times[] = {"0.25", "0.5", "0.75", "1"};
  // Each probe: a time index; kPlay: Play from the start, paused at 0.5 s
  // (15 frames of 30 per second); kStop: Stop; kReopen: a Save at 0.75 s and
  // an Open; kUndoRedo: at 0.5 s after a Stop, Undo and Redo of the user's
  // last command, then a seek to 0.5 s; kUndoNone: at 0.5 s after a Stop in
  // a document just opened, an Undo that finds nothing to undo. Play, Stop
  // and the seeks are no steps of the user's: the Undo passes over them.
  constexpr int kPlay = -1, kStop = -2, kReopen = -3, kUndoRedo = -4, kUndoNone = -5;
  const std::vector<int> probes = {0,       1,     2,     3,     2,         0, 3,
                                   1,       kPlay, kStop, 1,     kUndoRedo,  // then a Save
                                   kReopen, 0,     1,     kPlay, kStop,     1, kUndoNone};
  for (const SeekOrderRow& row : rows) {
    SCOPED_TRACE(row.path);
    std::vector<std::string> macros = row.macros;
    std::vector<std::string> proxy, source;
    const std::string rest = "(0,0,0)-(4,2,2)";
    for (const int probe : probes) {
      size_t at = static_cast<size_t>(probe);
      if (probe == kPlay) {
        macros = With(macros, {"TMN_Seek 0", "TMN_Transport Play", "Wait 520", "TMN_Transport Pause"});
        at = 1;
      } else if (probe == kStop) {
        macros.push_back("TMN_Transport Stop");
      } else if (probe == kReopen) {
        macros = With(macros, {"TMN_Seek 0.75", "Save seek.vdoc", "Open seek.vdoc", "Wait 50"});
        at = 2;
      } else if (probe == kUndoRedo) {
        macros = With(macros, {"Undo", "Wait 50", "Redo", "Wait 50", "TMN_Seek 0.5"});
        at = 1;
      } else if (probe == kUndoNone) {
        macros = With(macros, {"Undo", "Wait 50"});
        at = 1;
      } else {
        macros.push_back(std::string("TMN_Seek ") + times[probe]);
      }
      macros.push_back("List");
      // At rest after Stop the source shows and its proxy hides; the source
      // never moves while its proxy stands in.
      const bool atRest = probe == kStop;
      proxy.push_back("\"A_proxy\" mesh bbox=" + (atRest ? rest : row.boxes[at]) + " layer=\"TMN_Proxy\"" +
                      (atRest ? " hidden" : ""));
      source.push_back("\"A\" polysurface bbox=" + rest + (atRest ? "" : " hidden"));
    }
    const HostRun run = Run(macros);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(ListRestsNamed(run.out, "A_proxy"), proxy) << run.out;
    EXPECT_EQ(ListRestsNamed(run.out, "A"), source) << run.out;
    EXPECT_TRUE(Has(run.out, "[TMN] Transport: paused at 0.5000\n")) << run.out;
    EXPECT_EQ(Count(run.out, "Nothing to undo."), 1u) << run.out;
  }
}

TEST_F(ProxyRedoHost, OffsetKeysPlaceTheShapeThePathGivesTheProxy) {
  // Offset keys layer over the path deformation as K keys do: the proxy
  // standing in has the shape the path gives it at the time, then the keys
  // place it. The bend at each time is what a fresh run of the path alone
  // shows; a move track is shown by its preview alone (the document keeps
  // the bend), an exploded view moves the bent shape by its offset (none
  // with one key; 4 along X at 1 s, from rest at 0 s).
  struct Row {
    const char* path;
    std::vector<std::string> before, after;  // the keys, before and after GD2
    double offsetPerSecond;
  };
  const std::vector<Row> rows = {
      {"YD1 on the proxy", {}, {"TMN_Seek 1", "SelName A_proxy", "YD1 0,0,0 3,0,0", "SelNone"}, 0.0},
      {"BZ1 on the proxy bent at 0.5 s, one key", {}, {"TMN_Seek 0.5", "SelName A_proxy", "BZ1", "SelNone"}, 0.0},
      {"BZ1 keys on the source, then GD2",
       {"SelName A", "BZ1", "SelNone", "TMN_Seek 1", "SelName A", "Move 0,0,0 4,0,0", "SelNone", "SelName A", "BZ1",
        "SelNone", "TMN_Seek 0"},
       {},
       4.0},
  };
  const std::vector<std::string> probes = {"TMN_Seek 0", "List", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List"};
  const double times[] = {0, 0.5, 1};
  const HostRun bendRun = Run(Joined({kProxyScene, probes}));
  ASSERT_EQ(bendRun.exitCode, 0) << bendRun.out;
  const std::vector<std::string> bend = ListRestsNamed(bendRun.out, "A_proxy");
  ASSERT_EQ(bend.size(), 3u) << bendRun.out;
  // The path bends the proxy: were it still on its rest mesh, nothing here would tell.
  EXPECT_NE(bend[0], bend[2]) << bendRun.out;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const HostRun run = Run(Joined({kBoxScene, row.before, {"GD2 @Path @A", "SelNone"}, row.after, probes}));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> keyed = ListRestsNamed(run.out, "A_proxy");
    ASSERT_EQ(keyed.size(), 3u) << run.out;
    for (size_t i = 0; i < keyed.size(); ++i) {
      const std::string expected = LineMovedAlongX(bend[i], row.offsetPerSecond * times[i]);
      EXPECT_TRUE(SameTextWithin(keyed[i], expected, 1e-4))
          << times[i] << " s: " << keyed[i] << "\n  expected " << expected << "\n"
          << run.out;
    }
  }
}

// ---- a bake run twice ----

TEST_F(ProxyRedoHost, ASecondCaptiveBakeLeavesNoStaleProxyOnScreen) {
  const std::string hidden = "\"Box_proxy\" curve bbox=(0,-0.666667,0)-(3,1.66667,0) layer=\"TMN_Proxy\" hidden";
  const std::string shown = "\"Box_proxy\" curve bbox=(0,-0.666667,0)-(3,1.66667,0) layer=\"TMN_Proxy\"";
  const HostRun run = Run({"Curve 0,0,0 1,1,0 2,0,0 3,1,0 _Enter",
                           "Name Box",
                           "Cage",
                           "Name Cage1",
                           "SelNone",
                           "BakeCaptiveProxy @Cage1 _Enter",
                           "SelNone",
                           "BakeCaptiveProxy @Cage1 _Enter",
                           "SelNone",
                           "List",
                           "TMN_Seek 1",
                           "List",
                           "TMN_Seek 0",
                           "Undo",
                           "TMN_Seek 1",
                           "Redo",
                           "List",
                           "Save twice.vdoc",
                           "Open twice.vdoc",
                           "List",
                           "TMN_Seek 1",
                           "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "BakeCaptiveProxy: baked 1 proxy object(s)"), 2u) << run.out;
  const std::vector<ListLine> lines = ListLines(run.out);
  std::vector<std::vector<std::string>> proxies(1);
  std::string older, newer;
  for (const ListLine& line : lines) {
    if (line.rest.rfind("\"Box\" ", 0) == 0 && !proxies.back().empty()) proxies.emplace_back();
    if (line.rest.rfind("\"Box_proxy\" ", 0) == 0) proxies.back().push_back(line.rest);
    if (line.rest.rfind("\"Box_proxy\" ", 0) == 0 && older.empty()) older = line.id;
    if (line.rest.rfind("\"Box_proxy\" ", 0) == 0 && line.id != older) newer = line.id;
  }
  ASSERT_EQ(proxies.size(), 5u) << run.out;
  // Right after the second bake both proxies hide; at 1 s only the newer,
  // registered one shows (the cache is off: the source shows beside it).
  EXPECT_EQ(proxies[0], (std::vector<std::string>{hidden, hidden})) << run.out;
  EXPECT_EQ(proxies[1], (std::vector<std::string>{hidden, shown})) << run.out;
  // Undo at 1 s makes the older one the registered one again; Redo gives
  // the second bake back as it left the document, at its time: both hidden,
  // and so they are saved and opened; at 1 s only the newer one shows.
  EXPECT_EQ(proxies[2], (std::vector<std::string>{hidden, hidden})) << run.out;
  EXPECT_EQ(proxies[3], (std::vector<std::string>{hidden, hidden})) << run.out;
  EXPECT_EQ(proxies[4], (std::vector<std::string>{hidden, shown})) << run.out;
  // The one that shows is always the newer one.
  size_t shownAt = 0;
  for (const ListLine& line : lines)
    if (line.rest == shown) {
      EXPECT_EQ(line.id, newer) << run.out;
      ++shownAt;
    }
  EXPECT_EQ(shownAt, 2u) << run.out;
}

// ---- history proxy playback ----

TEST_F(ProxyRedoHost, HistoryProxyPlaybackHoldsHistoryUpdateOffAndGivesTheUsersSettingBack) {
  struct Case {
    const char* path;
    const char* before;  // the user's setting before playback
    const char* after;   // what History prints once playback is off again
  };
  for (const Case& c :
       {Case{"history update on", "Yes", "Update=Yes"}, Case{"history update off", "No", "Update=No"}}) {
    SCOPED_TRACE(c.path);
    const HostRun run =
        Run({"Circle 0,0,0 1", "Name Ring", "RecordHistory", "ExtrudeCrv 5", "Name Tube", "SelNone", "SelName Tube",
             "TMN_BakeHistoryPP", "SelNone", std::string("History Update ") + c.before + " _Enter",
             "TMN_ToggleHistoryProxyPlayback", "History _Enter", "TMN_Seek 1", "History _Enter",
             "TMN_ToggleHistoryProxyPlayback", "History _Enter"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "HistoryProxyPlayback: ON")) << run.out;
    const std::string head = "History: Record=No ";
    std::vector<std::string> states;
    for (size_t at = run.out.find(head); at != std::string::npos; at = run.out.find(head, at + 1))
      states.push_back(run.out.substr(at + head.size(), run.out.find('\n', at) - at - head.size()));
    EXPECT_EQ(states, (std::vector<std::string>{std::string("Update=") + c.before, "Update=No", "Update=No", c.after}))
        << run.out;
  }
}

// ---- the Curl page after Undo and Redo ----

TEST_F(ProxyRedoHost, TheCurlPageShowsItsControllerAgainAfterRedo) {
  for (const bool timeline : {true, false}) {
    SCOPED_TRACE(timeline ? "timeline open" : "timeline closed");
    std::vector<std::string> macros = {"Box 2,-1,-1 6,1,1", "Name Slab"};
    if (timeline) macros.push_back("Vorlane");
    const std::string page = "PanelText \"Animation Inspector\" 3500";
    macros = With(macros, {"Wait 100", "OpenPanel \"Animation Inspector\"", "SelName Slab",
                           "Curl1 _Enter _Enter _Enter", "SelNone", "Wait 200", page, "Undo", "Wait 300", page, "Redo",
                           "Wait 300", page, "Save curl.vdoc", "Open curl.vdoc", "Wait 300", page});
    const HostRun run = Run(macros);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::string> texts;
    const std::string head = "PanelText 3500: ";
    for (size_t at = run.out.find(head); at != std::string::npos; at = run.out.find(head, at + 1))
      texts.push_back(run.out.substr(at + head.size(), run.out.find('\n', at) - at - head.size()));
    EXPECT_EQ(texts, (std::vector<std::string>{"\"Curl\"", "\"\"", "\"Curl\"", "\"Curl\""})) << run.out;
  }
}

}  // namespace
}  // namespace vorlane::host::test
