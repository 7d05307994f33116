// JXDIAG1: the document's JX constraints as a graph (objects as nodes,
// pins and sliders as edges), its components with an estimate of their
// degrees of freedom and their risks, duplicated pins and reused markers,
// and how far each constraint is from holding.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "common/Localization.h"
#include "mechanisms/JXConstraints.h"
#include "mechanisms_commands/JXCommandSteps.h"

using namespace vorlane::mechanisms;

namespace {

// 180 divided by pi. Residual angles arrive in radians, while the report and its half-degree limit
// use degrees: 0.01 rad prints as about 0.573 deg.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Ordering for the id-keyed sets and maps below. It also fixes the order in which nodes are
// walked, so the same set of constraints gives the same component numbers on every run.
struct DiagIdLess {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return ON_UuidCompare(a, b) < 0; }
};
// Compares the first id and falls back to the second on a tie. (A,B) and (B,A) are different keys
// here, so whoever fills the map has to put the two ends in a fixed order first.
struct DiagPairLess {
  bool operator()(const std::pair<ON_UUID, ON_UUID>& a, const std::pair<ON_UUID, ON_UUID>& b) const {
    if (const int c = ON_UuidCompare(a.first, b.first)) return c < 0;
    return ON_UuidCompare(a.second, b.second) < 0;
  }
};

const wchar_t* TypeName(JXConstraintType type) {
  switch (type) {
    case JXConstraintType::Fixed: return L"Fixed(JXGD1)";
    case JXConstraintType::Pin: return L"Pin(JXCX1)";
    case JXConstraintType::Slider: return L"Slider(JXHK1)";
  }
  // Reached by a value outside the three kinds. The graph counts such an enabled record as
  // invalid, but its residual row can still be listed under this name.
  return L"Unknown";
}

ON_wString IdText(const ON_UUID& id) { return ON_UuidIsNil(id) ? ON_wString(L"(nil)") : ON_UuidToString(id); }

// Figures of one connected component: n objects, e edges split into p pins and s sliders, and f
// fixed objects. f counts objects rather than records, so an object fixed twice adds one. loops,
// dof and risk are derived once the counts are complete.
struct ComponentStats {
  int n = 0, e = 0, f = 0, p = 0, s = 0, loops = 0, dof = 0;
  ON_wString risk;
};

// Joins every label that applies with commas, or gives "ok". Two objects joined by two pins with
// one of them fixed have one loop and dof 6 - 4 - 3 = -1, which yields
// "loop-overconstrained,overconstrained". A dof of 1, or of 0 without a loop, adds no label.
ON_wString RiskOf(const ComponentStats& c) {
  ON_wString risk;
  const auto add = [&risk](const wchar_t* label) {
    if (!risk.IsEmpty()) risk += L",";
    risk += label;
  };
  if (c.f > 1) add(L"multi-fixed");
  if (c.loops > 0 && c.dof <= 0) add(L"loop-overconstrained");
  if (c.dof < 0) add(L"overconstrained");
  if (c.dof > 1) add(L"underconstrained");
  return risk.IsEmpty() ? ON_wString(L"ok") : risk;
}

class CCommandJXDIAG1 : public CRhinoCommand {
 public:
  ~CCommandJXDIAG1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"91EE661D-7B13-4B37-A1FA-4C5E0D15D8FA"); }
  const wchar_t* EnglishCommandName() override { return L"JXDIAG1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    std::vector<JXConstraintInfo> list;
    std::vector<JXConstraintDiagnostic> rows;
    JXConstraints::ListConstraints(*doc, list);
    JXConstraints::GetDiagnostics(*doc, rows);
    // Stops only when both lists are empty, so rows from either source are enough to get a report.
    if (list.empty() && rows.empty()) {
      RhinoApp().Print(L"[JXDIAG1] No JX constraints in current document.\n");
      return nothing;
    }
    // The floor keeps a zero or tiny document tolerance from marking plain rounding noise as over
    // tolerance.
    const double tol = std::max(1e-6, doc->AbsoluteTolerance());
    Residuals(*doc, rows, tol);
    return success;
  }

 private:
  // Prints the whole report, not just the residuals: it builds the graph from a freshly read list,
  // derives the component figures, prints them with their hints, and then summarises and ranks the
  // diagnostic rows it was given.
  void Residuals(CRhinoDoc& doc, const std::vector<JXConstraintDiagnostic>& rows, double tol) const {
    std::vector<JXConstraintInfo> list;
    JXConstraints::ListConstraints(doc, list);
    // Counts and the graph.
    int total = 0, enabled = 0, fixed = 0, pins = 0, sliders = 0, invalid = 0;
    std::set<ON_UUID, DiagIdLess> nodes, fixedNodes;
    struct Edge {
      JXConstraintType type;
      ON_UUID a, b;
    };
    std::vector<Edge> edges;
    std::map<ON_UUID, std::vector<ON_UUID>, DiagIdLess> adjacency;
    std::map<std::pair<ON_UUID, ON_UUID>, int, DiagPairLess> pairs;
    std::map<ON_UUID, int, DiagIdLess> markers;
    // Disabled records count in the total and nowhere else in the graph section. An invalid record
    // still counts as enabled, and under its kind if that is known, so the printed numbers overlap
    // and are not meant to add up.
    for (const JXConstraintInfo& c : list) {
      ++total;
      if (!c.enabled) continue;
      ++enabled;
      // Stores one edge for counting and two adjacency entries, because the search has to cross a
      // constraint from either end. Parallel constraints between the same objects stay separate
      // edges and therefore show up as loops.
      const auto link = [&](const ON_UUID& a, const ON_UUID& b) {
        nodes.insert(a);
        nodes.insert(b);
        edges.push_back({c.type, a, b});
        adjacency[a].push_back(b);
        adjacency[b].push_back(a);
      };
      if (c.type == JXConstraintType::Fixed) {
        ++fixed;
        // Fixing is a property of a node and makes no edge, so a fixed object without pins or
        // sliders forms a component of its own.
        if (ON_UuidIsNil(c.a)) {
          ++invalid;
        } else {
          nodes.insert(c.a);
          fixedNodes.insert(c.a);
        }
      } else if (c.type == JXConstraintType::Pin || c.type == JXConstraintType::Slider) {
        ++(c.type == JXConstraintType::Pin ? pins : sliders);
        // A missing end or an object linked to itself must stay out of the graph: a nil node would
        // join unrelated objects into one component, and a self-edge would count as a loop.
        if (ON_UuidIsNil(c.a) || ON_UuidIsNil(c.b) || ON_UuidCompare(c.a, c.b) == 0) {
          ++invalid;
          continue;
        }
        link(c.a, c.b);
        if (c.type == JXConstraintType::Pin) {
          // Puts the smaller id first, so a pin A-B and a pin B-A land on the same key and are
          // reported as a duplicate.
          const bool aFirst = ON_UuidCompare(c.a, c.b) < 0;
          ++pairs[{aFirst ? c.a : c.b, aFirst ? c.b : c.a}];
          // Pins without a marker are left out; otherwise they would all be grouped as one reused
          // nil marker.
          if (ON_UuidIsNotNil(c.marker)) ++markers[c.marker];
        }
      } else {
        ++invalid;
      }
    }
    // Components by breadth-first search from each unvisited node.
    std::map<ON_UUID, int, DiagIdLess> component;
    std::vector<std::vector<ON_UUID>> members;
    // Nodes come in id order, so each start is the lowest id of its component and becomes that
    // component's first member.
    for (const ON_UUID& start : nodes) {
      if (component.count(start)) continue;
      const int index = static_cast<int>(members.size());
      members.emplace_back();
      std::deque<ON_UUID> queue{start};
      component[start] = index;
      while (!queue.empty()) {
        const ON_UUID u = queue.front();
        queue.pop_front();
        members[size_t(index)].push_back(u);
        // An object is marked when it is queued, not when it is taken out, so loops and parallel
        // edges cannot queue it twice. An object that is only fixed gets an empty neighbour list
        // here.
        for (const ON_UUID& v : adjacency[u])
          if (component.emplace(v, index).second) queue.push_back(v);
      }
    }
    std::vector<ComponentStats> stats(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      stats[i].n = static_cast<int>(members[i].size());
      for (const ON_UUID& id : members[i]) stats[i].f += fixedNodes.count(id) ? 1 : 0;
    }
    for (const Edge& e : edges) {
      // Both ends of an edge lie in the same component, so looking up one end is enough.
      ComponentStats& c = stats[size_t(component[e.a])];
      ++c.e;
      ++(e.type == JXConstraintType::Pin ? c.p : c.s);
    }
    for (ComponentStats& c : stats) {
      // A connected graph of n nodes needs n - 1 edges, and each further edge closes a loop: 4
      // objects with 4 pins give 4 - 4 + 1 = 1.
      c.loops = std::max(0, c.e - c.n + 1);
      // Planar estimate: three freedoms per object, less two per pin or slider and three per fixed
      // object. A four-bar linkage with one fixed bar gives 12 - 8 - 0 - 3 = 1, a mechanism with a
      // single drive.
      c.dof = 3 * c.n - 2 * c.p - 2 * c.s - 3 * c.f;
      c.risk = RiskOf(c);
    }
    // Number of keys used more than once, not the number of surplus pins: one pair pinned three
    // times counts as one group.
    const auto count = [](const auto& map) {
      return static_cast<int>(std::count_if(map.begin(), map.end(), [](const auto& e) { return e.second > 1; }));
    };
    const int pairGroups = count(pairs), markerGroups = count(markers);

    RhinoApp().Print(L"[JXDIAG1] constraints: total=%d, enabled=%d (fixed=%d pin=%d slider=%d), invalid=%d\n", total,
                     enabled, fixed, pins, sliders, invalid);
    RhinoApp().Print(L"[JXDIAG1] graph: nodes=%d, edges=%d, components=%d, fixed_nodes=%d\n",
                     static_cast<int>(nodes.size()), static_cast<int>(edges.size()), static_cast<int>(members.size()),
                     static_cast<int>(fixedNodes.size()));
    // Tests fixed records, so two records on the same object also bring up this note, although the
    // component then has F=1.
    if (fixed > 1) {
      RhinoApp().Print(L"%ls", TrFormat("cmd.jxdiag1.note.fixed_fmt",
                                        L"[JXDIAG1] note: fixed=%d (A mechanism typically only needs 1 JXGD1 fixed; "
                                        L"multiple fixed often split it into independent mechanisms.)\n",
                                        fixed)
                                   .Array());
      RhinoApp().Print(L"[JXDIAG1] fixed list:\n");
      int number = 0;
      for (const JXConstraintInfo& c : list)
        if (c.enabled && c.type == JXConstraintType::Fixed)
          RhinoApp().Print(L"  #%02d id=%ls | A=%ls\n", ++number, IdText(c.id).Array(),
                           FormatObjectLabel(doc, c.a).Array());
    }
    if (members.size() > 1) {
      RhinoApp().Print(L"%ls", TrFormat("cmd.jxdiag1.note.components_fmt",
                                        L"[JXDIAG1] note: components=%d (The constraint graph is split into multiple "
                                        L"disconnected components; animation/dragging can drive only one component, "
                                        L"others won't follow.)\n",
                                        static_cast<int>(members.size()))
                                   .Array());
      PrintText("cmd.jxdiag1.hint.rebuild_constraints",
                L"[JXDIAG1] hint: Run JXClear1 first (and save the 3dm), then rebuild constraints only for the current "
                L"mechanism; finally ensure components=1 and fixed=1.\n");
      RhinoApp().Print(L"[JXDIAG1] component samples:\n");
      for (size_t i = 0; i < members.size(); ++i)
        RhinoApp().Print(L"  C%02d sample=%ls\n", int(i + 1),
                         FormatObjectLabel(doc, members[i].empty() ? ON_nil_uuid : members[i][0]).Array());
    }
    if (!members.empty()) {
      RhinoApp().Print(L"[JXDIAG1] components:\n");
      for (size_t i = 0; i < stats.size(); ++i) {
        const ComponentStats& c = stats[i];
        RhinoApp().Print(L"  C%02d | N=%d E=%d P=%d S=%d F=%d loops=%d dof_est=%d risk=%ls\n", int(i + 1), c.n, c.e,
                         c.p, c.s, c.f, c.loops, c.dof, c.risk.Array());
      }
    }
    RhinoApp().Print(L"[JXDIAG1] pin duplicates: pair_groups=%d, marker_groups=%d\n", pairGroups, markerGroups);
    if (pairGroups > 0) {
      RhinoApp().Print(L"[JXDIAG1] duplicate pin pairs:\n");
      int number = 0;
      for (const auto& [pair, n] : pairs)
        if (n > 1)
          RhinoApp().Print(L"  #%02d pair=(%ls <-> %ls), count=%d\n", ++number,
                           FormatObjectLabel(doc, pair.first).Array(), FormatObjectLabel(doc, pair.second).Array(), n);
    }
    if (markerGroups > 0) {
      RhinoApp().Print(L"[JXDIAG1] reused pin markers:\n");
      int number = 0;
      for (const auto& [marker, n] : markers)
        if (n > 1)
          RhinoApp().Print(L"  #%02d marker=%ls, count=%d\n", ++number, FormatObjectLabel(doc, marker).Array(), n);
    }
    // Residuals of the enabled records, by kind.
    double maxPos[3] = {0, 0, 0}, maxAng[3] = {0, 0, 0};
    // Slot 0 is printed as fixed, 1 as pin and 2 as slider, so the numeric values of
    // JXConstraintType have to keep that order.
    int over[3] = {0, 0, 0}, residualCount = 0;
    for (const JXConstraintDiagnostic& r : rows) {
      if (!r.enabled) continue;
      // Counted before the kind is checked, so the figure covers enabled rows of an unknown kind
      // too.
      ++residualCount;
      const int k = static_cast<int>(r.type);
      if (k < 0 || k > 2) continue;
      const double degrees = r.angleError * kDegreesPerRadian;
      // Comparisons with NaN are false, so a NaN residual changes neither the maxima nor the
      // over-tolerance count. It can still appear in the list below.
      if (r.positionError > maxPos[k]) maxPos[k] = r.positionError;
      if (degrees > maxAng[k]) maxAng[k] = degrees;
      if (r.positionError > tol || degrees > 0.5) ++over[k];
    }
    RhinoApp().Print(L"[JXDIAG1] residual: enabled=%d, tol=%.6g\n", residualCount, tol);
    RhinoApp().Print(L"[JXDIAG1] residual fixed : max_pos=%.6g, max_ang=%.4f deg, over_tol=%d\n", maxPos[0], maxAng[0],
                     over[0]);
    RhinoApp().Print(L"[JXDIAG1] residual pin   : max_gap=%.6g, max_ang=%.4f deg, over_tol=%d\n", maxPos[1], maxAng[1],
                     over[1]);
    RhinoApp().Print(L"[JXDIAG1] residual slider: max_off=%.6g, max_ang=%.4f deg, over_tol=%d\n", maxPos[2], maxAng[2],
                     over[2]);
    // The worst first; a NaN residual sorts last so it never hides a real one.
    std::vector<JXConstraintDiagnostic> worst = rows;
    // Gives NaN a definite place below every number. Comparing raw NaN values would break the
    // strict ordering that the sort requires.
    const auto key = [](double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; };
    std::stable_sort(worst.begin(), worst.end(), [&](const JXConstraintDiagnostic& x, const JXConstraintDiagnostic& y) {
      const bool xn = std::isnan(x.positionError) || std::isnan(x.angleError);
      const bool yn = std::isnan(y.positionError) || std::isnan(y.angleError);
      // When just one of the rows has a NaN, x goes first if y is that row. Otherwise position
      // decides, then angle, and full ties keep their incoming order.
      if (xn != yn) return yn;
      if (key(x.positionError) != key(y.positionError)) return key(x.positionError) > key(y.positionError);
      return key(x.angleError) > key(y.angleError);
    });
    // Disabled rows are ranked as well, which is why each printed line ends with its enabled flag.
    const int n = std::min(20, static_cast<int>(worst.size()));
    RhinoApp().Print(L"[JXDIAG1] top %d residual constraints:\n", n);
    for (int i = 0; i < n; ++i) {
      const JXConstraintDiagnostic& r = worst[size_t(i)];
      RhinoApp().Print(L"  #%02d [%ls] id=%ls | p=%.6g | s=%.4f deg | A=%ls | B=%ls | C=%ls | enabled=%d\n", i + 1,
                       TypeName(r.type), IdText(r.id).Array(), r.positionError, r.angleError * kDegreesPerRadian,
                       FormatObjectLabel(doc, r.a).Array(), FormatObjectLabel(doc, r.b).Array(),
                       FormatObjectLabel(doc, r.marker).Array(), r.enabled ? 1 : 0);
    }
  }
};

// Constructing the command object registers it with Rhino, so the command needs exactly one static
// instance.
CCommandJXDIAG1 theJXDIAG1Command;

}  // namespace
