#include "constraints/LinkagePoseNodes.h"

#include <algorithm>
#include <cmath>

#include "constraints/ApplyInputs.h"
#include "constraints/ConstraintPoses.h"

namespace PoseNodes {

namespace {

using DepGraph::Diagnostic;
using DepGraph::Value;

const ON_3dVector kLinkageAxisX(1, 0, 0), kLinkageAxisY(0, 1, 0), kLinkageAxisZ(0, 0, 1);

// The message of a failing linkage node: its kind, then what went wrong.
bool LinkageNodeFail(Diagnostic& diag, const wchar_t* kind, const wchar_t* what) {
  diag.message.Format(L"%ls %ls", kind, what);
  return false;
}

bool EmitLinkagePose(std::vector<Value>& outputs, const ON_Xform& pose) {
  outputs[0] = Value::FromTransform(pose);
  return true;
}

// The side the shared pin leaves the line through its end pins: its offset
// from the line, else its own Z (else world Z), then the world axes, each
// crossed with the line's direction u.
bool SharedPinSide(const ON_3dVector& offset, const ON_Xform& pin, const ON_3dVector& u, ON_3dVector& w) {
  if (UnitOf(offset - (offset * u) * u, w)) return true;
  ON_3dVector z = kLinkageAxisZ;
  UnitOf(PoseAxisZ(pin), z);
  for (const ON_3dVector& axis : {z, kLinkageAxisX, kLinkageAxisY, kLinkageAxisZ})
    if (UnitOf(ON_CrossProduct(axis, u), w)) return true;
  return false;
}

}  // namespace

DepGraph::EvalFn SharedPinSolve(double firstPinDistance, double secondPinDistance, const wchar_t* kind) {
  return [r1 = firstPinDistance, r2 = secondPinDistance, kind](double, const std::vector<Value>& in,
                                                               std::vector<Value>& out, Diagnostic& diag) {
    if (in.size() != 3) return LinkageNodeFail(diag, kind, L"expects 3 inputs.");
    const ON_Xform &A = in[0].xform, &B = in[1].xform, &S = in[2].xform;
    if (!IsUsablePose(A) || !IsUsablePose(B) || !IsUsablePose(S))
      return LinkageNodeFail(diag, kind, L"got invalid pose.");
    const ON_3dPoint a = PoseOrigin(A);
    ON_3dVector u = PoseOrigin(B) - a;
    const double d = u.Length();
    // End pins at one place leave the shared pin where it stands.
    if (!(d > kConstraintZeroTolerance)) return EmitLinkagePose(out, S);
    u = u / d;
    const double along = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
    const double h2 = r1 * r1 - along * along;
    // Spheres that do not meet put the pin on the line (h = 0).
    const double h = h2 > 0 ? std::sqrt(h2) : 0.0;
    const ON_3dPoint c = a + along * u;
    const ON_3dPoint p = PoseOrigin(S);
    ON_3dVector w;
    if (!SharedPinSide(p - c, S, u, w)) return EmitLinkagePose(out, S);
    const ON_3dPoint q1 = c + h * w, q2 = c - h * w;
    const ON_3dPoint o = (q2 - p).Length() >= (q1 - p).Length() ? q1 : q2;
    // Pin distances beyond what a double squares keep the pin in place.
    if (!o.IsValid()) return EmitLinkagePose(out, S);
    ON_3dVector x = PoseAxisX(S), y = PoseAxisY(S), z = PoseAxisZ(S);
    GramSchmidtAxes(x, y, z);
    return EmitLinkagePose(out, FrameXform(o, x, y, z));
  };
}

DepGraph::EvalFn Link2PinPose(const Link2PinConstraint& record, const wchar_t* kind) {
  return [r = &record, kind](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.size() != 2) return LinkageNodeFail(diag, kind, L"expects 2 inputs.");
    const ON_Xform &S = in[0].xform, &E = in[1].xform;
    if (!IsUsablePose(S) || !IsUsablePose(E) || !IsUsablePose(r->rodLocalPose))
      return LinkageNodeFail(diag, kind, L"got invalid pose.");
    // The end pin's Z first; the axis stored at bind is only the third choice.
    ON_3dVector hint = kLinkageAxisZ;
    if (!UnitOf(PoseAxisZ(E), hint) && !UnitOf(PoseAxisZ(S), hint)) UnitOf(r->axis, hint);
    ON_Xform frame;
    if (!BuildPinFrame(PoseOrigin(S), PoseOrigin(E), hint, frame))
      return LinkageNodeFail(diag, kind, L"failed to build pin frame.");
    return EmitLinkagePose(out, frame * r->rodLocalPose);
  };
}

DepGraph::EvalFn AttachPoseRefresh(const AttachConstraint& record, const wchar_t* kind) {
  return [r = &record, kind](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.empty()) return LinkageNodeFail(diag, kind, L"expects 1 input.");
    if (!IsUsablePose(in[0].xform) || !IsUsablePose(r->localPose))
      return LinkageNodeFail(diag, kind, L"got invalid transforms.");
    return EmitLinkagePose(out, in[0].xform * r->localPose);
  };
}

}  // namespace PoseNodes

namespace KinematicConstraints {

namespace {

using DepGraph::Transform;

// Node-name prefixes and message kinds of one linkage iteration.
struct LinkageIterationNames {
  const wchar_t *solvePrefix, *rodPrefix, *attachPrefix;
  const wchar_t *solveKind, *rodKind, *attachKind;
};

#define VORLANE_NAMED_ITERATION(solve, rod, attach) \
  { solve L"_", rod L"_", attach L"_", solve, rod, attach }
#define VORLANE_NUMBERED_ITERATION(k)                                                                          \
  {                                                                                                            \
    L"SharedPinSolveIter" #k "_", L"Link2PinPoseIter" #k "_", L"AttachPoseIter" #k "_", L"SharedPinSolveIter", \
        L"Link2PinPoseIter", L"AttachPoseIter"                                                                 \
  }

// The numbered iterations count from 4, after the four named ones.
constexpr int kNamedLinkageIterations = 4;
constexpr int kMaxNumberedLinkageIterations = 8;
const LinkageIterationNames kLinkageIterations[kNamedLinkageIterations + kMaxNumberedLinkageIterations] = {
    VORLANE_NAMED_ITERATION(L"SharedPinSolve", L"Link2PinPose", L"AttachPoseRefresh"),
    VORLANE_NAMED_ITERATION(L"SharedPinSolveRefined", L"Link2PinPoseRefined", L"AttachPoseFinal"),
    VORLANE_NAMED_ITERATION(L"SharedPinSolveFinal2", L"Link2PinPoseFinal2", L"AttachPoseFinal2"),
    VORLANE_NAMED_ITERATION(L"SharedPinSolveFinal3", L"Link2PinPoseFinal3", L"AttachPoseFinal3"),
    VORLANE_NUMBERED_ITERATION(4),
    VORLANE_NUMBERED_ITERATION(5),
    VORLANE_NUMBERED_ITERATION(6),
    VORLANE_NUMBERED_ITERATION(7),
    VORLANE_NUMBERED_ITERATION(8),
    VORLANE_NUMBERED_ITERATION(9),
    VORLANE_NUMBERED_ITERATION(10),
    VORLANE_NUMBERED_ITERATION(11),
};

#undef VORLANE_NAMED_ITERATION
#undef VORLANE_NUMBERED_ITERATION

// A shared pin with the two rods whose lengths place it.
struct SharedPinPair {
  int sharedSlot, firstEndSlot, secondEndSlot;
  const ON_UUID* sharedId;
  double firstPinDistance, secondPinDistance;
};

// A record that gets a node in every iteration: the object it places, the
// one or two objects it reads, and the record itself.
template <class Record>
struct LinkageEntry {
  int slot;
  int inputSlots[2];
  const Record* record;
};

class LinkageStageBuilder {
 public:
  LinkageStageBuilder(DepGraph::Graph& graph, DepGraph::Diagnostic& diag, const PoseSlotIndex& slots,
                      std::vector<int>& current)
      : m_graph(graph), m_diag(diag), m_slots(slots), m_current(current) {}

  int SlotOf(const ON_UUID& id) const {
    if (IdsEqual(id, ON_nil_uuid)) return -1;
    const int* slot = m_slots.Find(id);
    return slot ? *slot : -1;
  }

  // The groups of the shared-pin solve, in the ids' byte order (slot order),
  // each with the pair that places its pin; returns how many groups there
  // are, pairs or not.
  int FindSharedPinPairs(const std::vector<Link2PinConstraint>& records, std::vector<SharedPinPair>& pairs) const {
    struct Member {
      int shared, end;
      const Link2PinConstraint* record;
    };
    std::vector<Member> members;
    for (const Link2PinConstraint& r : records) {
      // A pin distance that is not a finite length cannot place a pin.
      if (!r.enabled || !(r.pinDistance > kConstraintZeroTolerance) || !std::isfinite(r.pinDistance)) continue;
      const int shared = SlotOf(r.sharedPinId), end = SlotOf(r.endPinId);
      if (shared < 0 || end < 0 || shared == end) continue;
      members.push_back({shared, end, &r});
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.shared < b.shared; });
    int groupCount = 0;
    for (size_t begin = 0; begin < members.size();) {
      size_t end = begin;
      while (end < members.size() && members[end].shared == members[begin].shared) ++end;
      ++groupCount;
      const Member& first = members[begin];
      for (size_t i = begin + 1; i < end; ++i) {
        if (members[i].end == first.end) continue;
        pairs.push_back({first.shared, first.end, members[i].end, &first.record->sharedPinId, first.record->pinDistance,
                         members[i].record->pinDistance});
        break;
      }
      begin = end;
    }
    return groupCount;
  }

  // The rods: three objects with slots, pairwise different; the later
  // record of a rod wins.
  std::vector<LinkageEntry<Link2PinConstraint>> RodEntries(const std::vector<Link2PinConstraint>& records) const {
    std::vector<LinkageEntry<Link2PinConstraint>> entries;
    for (const Link2PinConstraint& r : records) {
      if (!r.enabled) continue;
      const int rod = SlotOf(r.rodId), shared = SlotOf(r.sharedPinId), end = SlotOf(r.endPinId);
      if (rod < 0 || shared < 0 || end < 0 || rod == shared || rod == end || shared == end) continue;
      entries.push_back({rod, {shared, end}, &r});
    }
    return KeepLastPerSlot(std::move(entries));
  }

  std::vector<LinkageEntry<AttachConstraint>> AttachEntries(const std::vector<AttachConstraint>& records) const {
    std::vector<LinkageEntry<AttachConstraint>> entries;
    for (const AttachConstraint& r : records) {
      if (!r.enabled) continue;
      const int follower = SlotOf(r.followerId), driver = SlotOf(r.driverId);
      if (follower < 0 || driver < 0 || follower == driver) continue;
      entries.push_back({follower, {driver, -1}, &r});
    }
    return KeepLastPerSlot(std::move(entries));
  }

  void AddSolves(const std::vector<SharedPinPair>& pairs, const wchar_t* prefix, const wchar_t* kind) {
    m_made.clear();
    for (const SharedPinPair& pair : pairs) {
      const int node = m_graph.AddNode(prefix, *pair.sharedId, Inputs(3), Inputs(1),
                                       PoseNodes::SharedPinSolve(pair.firstPinDistance, pair.secondPinDistance, kind));
      // Every solve of an iteration reads the poses as the iteration found them.
      Connect(m_current[pair.firstEndSlot], node, 0) && Connect(m_current[pair.secondEndSlot], node, 1) &&
          Connect(m_current[pair.sharedSlot], node, 2);
      m_made.push_back({pair.sharedSlot, node});
    }
    for (const auto& [slot, node] : m_made) m_current[slot] = node;
  }

  void AddRods(const std::vector<LinkageEntry<Link2PinConstraint>>& rods, const wchar_t* prefix, const wchar_t* kind) {
    AddPlacing(rods, 2, [&](const LinkageEntry<Link2PinConstraint>& e) {
      return m_graph.AddNode(prefix, e.record->rodId, Inputs(2), Inputs(1), PoseNodes::Link2PinPose(*e.record, kind));
    });
  }

  void AddAttaches(const std::vector<LinkageEntry<AttachConstraint>>& attaches, const wchar_t* prefix,
                   const wchar_t* kind) {
    AddPlacing(attaches, 1, [&](const LinkageEntry<AttachConstraint>& e) {
      return m_graph.AddNode(prefix, e.record->followerId, Inputs(1), Inputs(1),
                             PoseNodes::AttachPoseRefresh(*e.record, kind));
    });
  }

 private:
  static const std::vector<int>& Inputs(int count) {
    static const std::vector<int> kLinkageLists[] = {
        {}, {Transform}, {Transform, Transform}, {Transform, Transform, Transform}};
    return kLinkageLists[count];
  }

  template <class Record>
  std::vector<LinkageEntry<Record>> KeepLastPerSlot(std::vector<LinkageEntry<Record>> entries) const {
    if (entries.empty()) return entries;  // no table by slot for a document without linkages
    std::vector<int> last(m_current.size(), -1);
    for (size_t i = 0; i < entries.size(); ++i) last[entries[i].slot] = static_cast<int>(i);
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i)
      if (last[entries[i].slot] == static_cast<int>(i)) entries[kept++] = entries[i];
    entries.resize(kept);
    return entries;
  }

  bool Connect(int source, int node, int input) {
    return source >= 0 && m_graph.Connect(source, 0, node, input, m_diag);
  }

  // Makes every entry's node, re-points the objects they place, then wires
  // them: an entry reading an object placed in the same step reads its new node.
  template <class Entry, class Make>
  void AddPlacing(const std::vector<Entry>& entries, int inputCount, Make make) {
    m_made.clear();
    for (const Entry& e : entries) m_made.push_back({e.slot, make(e)});
    for (const auto& [slot, node] : m_made) m_current[slot] = node;
    for (size_t i = 0; i < entries.size(); ++i)
      for (int input = 0; input < inputCount; ++input)
        if (!Connect(m_current[entries[i].inputSlots[input]], m_made[i].second, input)) break;
  }

  DepGraph::Graph& m_graph;
  DepGraph::Diagnostic& m_diag;
  const PoseSlotIndex& m_slots;
  std::vector<int>& m_current;
  std::vector<std::pair<int, int>> m_made;  // slot, node of the step being built
};

}  // namespace

int AddLinkageStage(DepGraph::Graph& graph, DepGraph::Diagnostic& diag, const KinematicConstraintState& state,
                    const PoseSlotIndex& slots, std::vector<int>& currentPoseNodes) {
  LinkageStageBuilder builder(graph, diag, slots, currentPoseNodes);
  std::vector<SharedPinPair> pairs;
  const int groupCount = builder.FindSharedPinPairs(state.link2Pins, pairs);
  const auto rods = builder.RodEntries(state.link2Pins);
  const auto attaches = builder.AttachEntries(state.attaches);
  const int iterations = kNamedLinkageIterations + std::max(1, std::min(groupCount, kMaxNumberedLinkageIterations));
  if (pairs.empty() && rods.empty() && attaches.empty()) return iterations;
  const size_t perIteration = pairs.size() + rods.size() + attaches.size();
  graph.Reserve(graph.NodeCount() + static_cast<int>(iterations * perIteration + 4 * currentPoseNodes.size()),
                static_cast<int>(graph.Edges().size() + 3 * iterations * perIteration + 6 * currentPoseNodes.size()));
  for (int i = 0; i < iterations; ++i) {
    const LinkageIterationNames& names = kLinkageIterations[i];
    builder.AddSolves(pairs, names.solvePrefix, names.solveKind);
    builder.AddRods(rods, names.rodPrefix, names.rodKind);
    builder.AddAttaches(attaches, names.attachPrefix, names.attachKind);
  }
  return iterations;
}

}  // namespace KinematicConstraints
