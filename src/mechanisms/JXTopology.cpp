/*
 * Derives everything the engine needs to know about the graph of bodies joined by usable pins.
 * RefreshTopology decides whether RebuildTopology must run; that turns each pin end's local point
 * into a slot key, counts the ends that share a body and key, and stores the resulting roles on
 * the pins. AutoOrientPins runs breadth-first searches from the grounded bodies, then inside each
 * floating component, and swaps the sides of pins whose side B comes first. The remaining
 * searches, the four-bar test and the collision check read the same pins and leave them unchanged,
 * while ordering and orientation resets write to the state.
 */
#include "mechanisms/JXTopology.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <utility>

#include "mechanisms/JXTrace.h"
#include "on_uuid_index.h"
#include "rhinoSdk.h"

namespace vorlane::mechanisms {

namespace {

// A (body, slot) pair; the orientation pass keys bodies alone with slot 0.
struct BodySlot {
  ON_UUID body;
  std::uint64_t slot;
};
struct BodySlotTraits {
  // With slot 0 the product is 0, so the hash is the body's own.
  static std::uint64_t Hash(const BodySlot& k) { return ON_UuidHash64(k.body) ^ (k.slot * 0x9E3779B97F4A7C15ULL); }
  static bool Equal(const BodySlot& a, const BodySlot& b) {
    return a.slot == b.slot && ON_UuidBytesEqual(a.body, b.body);
  }
  // No caller interns this key: only bodies of usable pins are interned, and those are never nil.
  static BodySlot Empty() { return {ON_nil_uuid, 0}; }
};

// Gives each distinct (body, slot) a dense index in first-seen order, so
// that counts and graph walks run over flat arrays: a document of many pins
// interns tens of thousands of keys per edit.
class DenseBodySlotIndex {
 public:
  explicit DenseBodySlotIndex(size_t expected) {
    keys_.reserve(expected);
    table_.Reserve(expected);
  }

  // The key's index, adding it as the next one when it is new.
  int Intern(const ON_UUID& body, std::uint64_t slot) {
    // The reference points into table_, so growing keys_ below cannot invalidate it. The first new
    // key makes keys_.size() 1, stores 1 and returns 0; asking again finds 1 and returns 0 without
    // adding.
    int& stored = table_[{body, slot}];  // the index + 1; 0 while new
    if (stored == 0) {
      keys_.push_back({body, slot});
      stored = static_cast<int>(keys_.size());
    }
    return stored - 1;
  }

  // The key's index, or -1.
  int Find(const ON_UUID& body, std::uint64_t slot) const {
    const int* stored = table_.Find({body, slot});
    return stored ? *stored - 1 : -1;
  }

  size_t size() const { return keys_.size(); }
  // The reference points into keys_, so it must not be held across an Intern that outgrows the
  // reserve. AutoOrientPins reads bodies only after its last Intern.
  const ON_UUID& Body(int index) const { return keys_[size_t(index)].body; }

 private:
  std::vector<BodySlot> keys_;
  ON_HashIndex<BodySlot, int, BodySlotTraits> table_;
};

JXPinSideRole RoleOfDegree(int degree) {
  return degree <= 1 ? JXPinSideRole::Normal : degree == 2 ? JXPinSideRole::Double : JXPinSideRole::Multi;
}

// Rounds half away from zero; the quotient is clamped so that a far point
// still gets a key instead of an out-of-range conversion.
long long SlotCell(double v, double t) {
  // 2^62 is exact as a double and fits in a long long, so llround stays in range at either limit.
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  // At t = 1, 2.5 gives cell 3 and -2.5 gives -3. Closeness alone does not ensure a shared cell:
  // 0.49 and 0.51 land in cells 0 and 1.
  const double q = std::max(-kLimit, std::min(kLimit, v / t));
  return std::llround(q);
}

// Returns the pin's side on the body and puts the body at the other end in partner. Without a
// match partner keeps its old value, so test the pointer before reading it.
const JXPinSide* EndOn(const JXPinConstraint& pin, const ON_UUID& body, ON_UUID& partner) {
  if (ON_UuidCompare(pin.bodyA, body) == 0) {
    partner = pin.bodyB;
    return &pin.sideA;
  }
  if (ON_UuidCompare(pin.bodyB, body) == 0) {
    partner = pin.bodyA;
    return &pin.sideB;
  }
  return nullptr;
}

}  // namespace

std::uint64_t PinSlotKey(const ON_3dPoint& p, double t) {
  if (!p.IsValid() || !std::isfinite(t) || t <= 0) return 0;
  std::uint64_t h = 1469598103934665603ULL;
  for (const double v : {p.x, p.y, p.z}) {
    // Each coordinate is mixed in by xor and then multiply, so the order of x, y and z matters and
    // swapped coordinates do not simply cancel out.
    h ^= static_cast<std::uint64_t>(SlotCell(v, t));
    h *= 1099511628211ULL;
  }
  // 0 is kept to mean "no slot", which callers test for, so a real hash of 0 becomes 1.
  return h == 0 ? 1 : h;
}

const wchar_t* PinSideRoleName(JXPinSideRole role) {
  switch (role) {
    case JXPinSideRole::Double: return L"double";
    case JXPinSideRole::Multi: return L"multi";
    default: return L"normal";
  }
}

// Two pins between the same bodies list each other's body twice. The searches tolerate that
// because they queue a body only when it is new or gets a shorter distance.
JXAdjacency PinAdjacency(const std::vector<JXPinConstraint>& pins) {
  JXAdjacency adjacency;
  for (const JXPinConstraint& pin : pins) {
    if (!pin.Usable()) continue;
    adjacency[pin.bodyA].push_back(pin.bodyB);
    adjacency[pin.bodyB].push_back(pin.bodyA);
  }
  return adjacency;
}

// Searches breadth-first from all roots at once, so each body gets its hops to the nearest one.
// Bodies that cannot be reached are absent from the map rather than marked with
// kJXUnreachableDepth. A root without pins still gets 0, unless there is no usable pin at all,
// when the map is empty.
JXHopMap PinHopDistances(const std::vector<JXPinConstraint>& pins, const IdSet& roots) {
  JXHopMap distance;
  const JXAdjacency adjacency = PinAdjacency(pins);
  if (adjacency.empty() || roots.empty()) return distance;
  std::deque<ON_UUID> queue;
  for (const ON_UUID& root : roots) {
    if (ON_UuidIsNil(root) || distance.count(root)) continue;
    distance[root] = 0;
    queue.push_back(root);
  }
  while (!queue.empty()) {
    const ON_UUID u = queue.front();
    queue.pop_front();
    const auto neighbours = adjacency.find(u);
    if (neighbours == adjacency.end()) continue;
    const int d = distance[u];
    for (const ON_UUID& v : neighbours->second) {
      const auto known = distance.find(v);
      if (known == distance.end() || d + 1 < known->second) {
        distance[v] = d + 1;
        queue.push_back(v);
      }
    }
  }
  return distance;
}

// Decides by counting alone: one enabled fixed object, no enabled slider, and four enabled pins
// whose eight ends fall two on each of four bodies. Pins AB, BC, CD and DA pass; AB, BC, CD and DE
// touch five bodies and fail.
bool IsGroundedFourBar(const JXConstraintState& state) {
  int fixedCount = 0;
  for (const JXFixedConstraint& f : state.fixed)
    if (f.enabled && ON_UuidIsNotNil(f.objectId)) ++fixedCount;
  if (fixedCount != 1) return false;
  for (const JXSliderConstraint& s : state.sliders)
    if (s.enabled) return false;
  int pinCount = 0;
  std::map<ON_UUID, int, ON_UuidByteLess> ends;
  for (const JXPinConstraint& pin : state.pins) {
    if (!pin.enabled) continue;
    // An enabled pin that is not usable rules the four-bar out, whereas a disabled one is merely
    // ignored.
    if (!pin.Usable()) return false;
    ++pinCount;
    ++ends[pin.bodyA];
    ++ends[pin.bodyB];
  }
  if (pinCount != 4 || ends.size() != 4) return false;
  return std::all_of(ends.begin(), ends.end(), [](const auto& e) { return e.second == 2; });
}

// Orders usable pins first, then by their two bodies, then by pin id. The bodies are compared as
// an unordered pair, so swapping a pin's sides does not change its place.
bool PinCanonicalLess(const JXPinConstraint& p, const JXPinConstraint& q) {
  const bool pu = p.Usable(), qu = q.Usable();
  if (pu != qu) return pu;
  if (pu) {
    const auto ordered = [](const JXPinConstraint& pin) {
      return ON_UuidCompare(pin.bodyA, pin.bodyB) <= 0 ? std::make_pair(pin.bodyA, pin.bodyB)
                                                       : std::make_pair(pin.bodyB, pin.bodyA);
    };
    const auto a = ordered(p), b = ordered(q);
    if (const int c = ON_UuidCompare(a.first, b.first)) return c < 0;
    if (const int c = ON_UuidCompare(a.second, b.second)) return c < 0;
  }
  // Reached by pins that join the same two bodies and by pairs of unusable pins.
  return ON_UuidCompare(p.id, q.id) < 0;
}

int AutoOrientPins(JXConstraintState& state, const ON_UUID& preferredRoot) {
  // The bodies of the usable pins as dense indices (first-seen order; no
  // result below depends on it: depths are shortest hops and every tie is
  // broken by id), with their neighbours in one flat array, so that an edit
  // stays cheap in a document of many pins.
  DenseBodySlotIndex index(2 * state.pins.size());
  // Stays {-1, -1} for a pin that is not usable; every later pass over ends tests first for that.
  std::vector<std::pair<int, int>> ends(state.pins.size(), {-1, -1});
  for (size_t k = 0; k < state.pins.size(); ++k) {
    const JXPinConstraint& pin = state.pins[k];
    if (!pin.Usable()) continue;
    const int a = index.Intern(pin.bodyA, 0);
    ends[k] = {a, index.Intern(pin.bodyB, 0)};
  }
  const size_t n = index.size();
  if (n == 0) return 0;
  const auto indexOf = [&](const ON_UUID& id) { return index.Find(id, 0); };
  const auto idOf = [&](int i) -> const ON_UUID& { return index.Body(i); };
  // Neighbours of body i: links[first[i] .. first[i + 1]), in pin order.
  std::vector<int> first(n + 1, 0), links;
  // Counts go one place to the right so that the running sum turns them into start offsets. For
  // pins 0-1 and 1-2, first goes from {0, 1, 2, 1} to {0, 1, 3, 4}, and links becomes {1, 0, 2,
  // 1}: body 1 owns places 1 and 2.
  for (const auto& e : ends)
    if (e.first >= 0) ++first[size_t(e.first) + 1], ++first[size_t(e.second) + 1];
  for (size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  links.resize(size_t(first[n]));
  {
    // Write positions, advanced as each body's range fills up; first itself must keep the starts
    // for neighbours().
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (const auto& e : ends) {
      if (e.first < 0) continue;
      links[size_t(fill[size_t(e.first)]++)] = e.second;
      links[size_t(fill[size_t(e.second)]++)] = e.first;
    }
  }
  // Lets a range-for walk part of links. It holds raw pointers, which stay valid because links is
  // not resized after this.
  struct Span {
    const int* from;
    const int* to;
    const int* begin() const { return from; }
    const int* end() const { return to; }
  };
  const auto neighbours = [&](int u) {
    return Span{links.data() + first[size_t(u)], links.data() + first[size_t(u) + 1]};
  };
  // Classes are 0 for bodies reached from the ground, 1 for bodies of a finished floating
  // component, and 2 while neither has claimed them.
  constexpr int kNoClass = 2;
  std::vector<int> klass(n, kNoClass), depth(n, kJXUnreachableDepth);
  // Grounded bodies: hops from the fixed objects (and the preferred root).
  IdSet roots;
  for (const JXFixedConstraint& f : state.fixed)
    if (f.enabled && ON_UuidIsNotNil(f.objectId)) roots.insert(f.objectId);
  // The preferred root counts as ground here even when nothing fixes it, so its whole component
  // gets class 0.
  if (ON_UuidIsNotNil(preferredRoot)) roots.insert(preferredRoot);
  std::deque<int> queue;
  for (const ON_UUID& root : roots) {
    const int r = indexOf(root);
    // A root that no usable pin touches has no index and cannot affect any pin.
    if (r < 0 || klass[size_t(r)] == 0) continue;
    klass[size_t(r)] = 0;
    depth[size_t(r)] = 0;
    queue.push_back(r);
  }
  while (!queue.empty()) {
    const int u = queue.front();
    queue.pop_front();
    // The class is tested first, so a body's first visit always gives it a depth; steps of one in
    // queue order make that depth the shortest.
    for (const int v : neighbours(u))
      if (klass[size_t(v)] != 0 || depth[size_t(u)] + 1 < depth[size_t(v)]) {
        klass[size_t(v)] = 0;
        depth[size_t(v)] = depth[size_t(u)] + 1;
        queue.push_back(v);
      }
  }
  // Floating components: each is oriented away from its own root.
  const int preferred = ON_UuidIsNotNil(preferredRoot) ? indexOf(preferredRoot) : -1;
  std::vector<char> visited(n, 0);
  std::vector<int> component, order, hops(n, -1);
  for (size_t start = 0; start < n; ++start) {
    if (klass[start] != kNoClass || visited[start]) continue;
    component.assign(1, int(start));
    visited[start] = 1;
    // component serves as its own queue and grows during the walk, hence the index instead of
    // iterators.
    for (size_t i = 0; i < component.size(); ++i)
      for (const int v : neighbours(component[i]))
        if (klass[size_t(v)] == kNoClass && !visited[size_t(v)]) visited[size_t(v)] = 1, component.push_back(v);
    int root = component.front();
    if (preferred >= 0 && std::find(component.begin(), component.end(), preferred) != component.end()) {
      root = preferred;
    } else {
      // Taking the smallest id makes the root independent of the order of the pins, so reordering
      // them does not turn a floating component around.
      for (const int id : component)
        if (ON_UuidCompare(idOf(id), idOf(root)) < 0) root = id;
    }
    // hops is shared by all components without a reset, since each body belongs to just one.
    hops[size_t(root)] = 0;
    order.assign(1, root);
    for (size_t head = 0; head < order.size(); ++head) {
      const int u = order[head];
      for (const int v : neighbours(u))
        if (klass[size_t(v)] == kNoClass && hops[size_t(v)] < 0)
          hops[size_t(v)] = hops[size_t(u)] + 1, order.push_back(v);
    }
    for (const int id : component) depth[size_t(id)] = hops[size_t(id)] < 0 ? kJXUnreachableDepth : hops[size_t(id)];
    // The class may change only now, because both walks above recognise the component's bodies by
    // kNoClass.
    for (const int id : component) klass[size_t(id)] = 1;
  }
  // x precedes y: lower class, then smaller depth, then (equal depth) smaller id.
  const auto precedes = [&](int x, int y) {
    // The two bodies of a usable pin differ, so the id settles every tie and exactly one of them
    // precedes the other.
    if (klass[size_t(x)] != klass[size_t(y)]) return klass[size_t(x)] < klass[size_t(y)];
    if (depth[size_t(x)] == depth[size_t(y)]) return ON_UuidCompare(idOf(x), idOf(y)) < 0;
    return depth[size_t(x)] < depth[size_t(y)];
  };
  int swapped = 0;
  for (size_t k = 0; k < state.pins.size(); ++k) {
    // Swaps only when side B strictly precedes side A: with A one hop from the ground and B fixed,
    // depth 0 beats 1 and the pin is swapped. Depths ignore which side is which, so a second run
    // on the same state swaps nothing.
    if (ends[k].first < 0 || !precedes(ends[k].second, ends[k].first)) continue;
    state.pins[k].SwapSides();
    ++swapped;
  }
  return swapped;
}

// Matches the marker as well as the bodies, and includes disabled pins.
void ResetPinOrientationForObject(JXConstraintState& state, const ON_UUID& objectId) {
  for (JXPinConstraint& pin : state.pins)
    if (ON_UuidCompare(pin.bodyA, objectId) == 0 || ON_UuidCompare(pin.bodyB, objectId) == 0 ||
        ON_UuidCompare(pin.marker, objectId) == 0)
      pin.ClearOrientation();
}

// The queue hands out bodies in order of hops, so the first target taken from it is a nearest one.
// The start is left out of the targets, or it would find itself at once; found is nil whenever the
// result is false.
bool FindFixedReachableByPins(const JXConstraintState& state, const ON_UUID& objectId, ON_UUID& found) {
  found = ON_nil_uuid;
  if (ON_UuidIsNil(objectId)) return false;
  IdSet targets;
  for (const JXFixedConstraint& f : state.fixed)
    if (f.enabled && ON_UuidIsNotNil(f.objectId) && ON_UuidCompare(f.objectId, objectId) != 0)
      targets.insert(f.objectId);
  if (targets.empty()) return false;
  const JXAdjacency adjacency = PinAdjacency(state.pins);
  IdSet visited{objectId};
  std::deque<ON_UUID> queue{objectId};
  while (!queue.empty()) {
    const ON_UUID u = queue.front();
    queue.pop_front();
    if (targets.count(u)) {
      found = u;
      return true;
    }
    const auto neighbours = adjacency.find(u);
    if (neighbours == adjacency.end()) continue;
    for (const ON_UUID& v : neighbours->second)
      if (visited.insert(v).second) queue.push_back(v);
  }
  return false;
}

bool PinSlotCollides(double tolerance, const JXConstraintState& state, const ON_UUID& markerId, CRhinoDoc& doc,
                     const ON_UUID& bodyId, const ON_3dPoint& localPoint, const ON_UUID& otherBodyId,
                     const ON_Xform& markerPose, const JXPinConstraint* excludedPin) {
  // Without a body or a valid point there is no slot to compare, which counts as no collision.
  if (ON_UuidIsNil(bodyId) || !localPoint.IsValid()) return false;
  const std::uint64_t slot = PinSlotKey(localPoint, tolerance);
  if (slot == 0) return false;
  const ON_3dPoint mo = PoseOrigin(markerPose);
  ON_3dVector mz(0, 0, 1);
  UnitOf(XformAxis(markerPose, 2), mz);
  // Twice the tolerance with a floor: 0.001 allows 0.002, while 1e-7 would give 2e-7 and is raised
  // to 1e-6.
  const double distanceLimit = std::max(1e-6, 2 * tolerance);
  for (const JXPinConstraint& q : state.pins) {
    // The excluded pin is recognised by its address, so it must point into state.pins; a copy
    // would not be skipped.
    if (!q.enabled || &q == excludedPin) continue;
    ON_UUID partner;
    const JXPinSide* end = EndOn(q, bodyId, partner);
    if (!end || ON_UuidIsNil(partner) || ON_UuidCompare(partner, otherBodyId) == 0) continue;
    if (PinSlotKey(end->localPoint, tolerance) != slot || ON_UuidCompare(q.marker, markerId) == 0) continue;
    ON_Xform pose;
    // A marker whose pose cannot be read cannot be shown to coincide, so it counts as a collision.
    if (!ReadJXPose(doc, q.marker, pose) || !IsUsablePose(pose)) return true;
    ON_3dVector z(0, 0, 1);
    UnitOf(XformAxis(pose, 2), z);
    // Markers at one place with parallel axes share the slot without colliding. The absolute value
    // accepts opposite axes, and 0.996 between unit axes allows about 5 degrees.
    if (PoseOrigin(pose).DistanceTo(mo) > distanceLimit || std::fabs(z * mz) < 0.996) return true;
  }
  return false;
}

void LogPinTopology(const JXConstraintState& state, const JXPinConstraint& pin) {
  if (!DiagOn(Diag::JXTrace)) return;
  // Counts pins per body, unlike the roles, which count the ends in one slot of a body.
  std::map<ON_UUID, int, ON_UuidByteLess> degree;
  for (const JXPinConstraint& p : state.pins)
    if (p.Usable()) ++degree[p.bodyA], ++degree[p.bodyB];
  const auto degreeOf = [&degree](const ON_UUID& id) {
    const auto found = degree.find(id);
    return found == degree.end() ? 0 : found->second;
  };
  const int degA = degreeOf(pin.bodyA), degB = degreeOf(pin.bodyB);
  // Degrees 3 and 3 give hub-hub-double, 4 and 3 give hub-hub-multi, and 2 and 5 give normal-edge.
  const wchar_t* edge =
      degA >= 3 && degB >= 3 ? (degA >= 4 || degB >= 4 ? L"hub-hub-multi" : L"hub-hub-double") : L"normal-edge";
  RhinoApp().Print(L"[JXTopo] pin=%ls A=%ls B=%ls edge=%ls degA=%d degB=%d a_slot=%llu b_slot=%llu\n",
                   static_cast<const wchar_t*>(FormatUuid(pin.id)), PinSideRoleName(pin.roleA),
                   PinSideRoleName(pin.roleB), edge, degA, degB, static_cast<unsigned long long>(pin.slotA),
                   static_cast<unsigned long long>(pin.slotB));
}

}  // namespace vorlane::mechanisms

// ---- the state's topology members ----

using namespace vorlane::mechanisms;

// A pin from a body to itself is refused too, so the graph has no loops of one body and
// orientation has two distinct ids to compare.
bool JXPinConstraint::Usable() const {
  return enabled && ON_UuidIsNotNil(bodyA) && ON_UuidIsNotNil(bodyB) && ON_UuidCompare(bodyA, bodyB) != 0;
}

// Matches either order of the bodies and ignores whether the pin is enabled.
bool JXPinConstraint::Joins(const ON_UUID& a, const ON_UUID& b) const {
  return (ON_UuidCompare(bodyA, a) == 0 && ON_UuidCompare(bodyB, b) == 0) ||
         (ON_UuidCompare(bodyA, b) == 0 && ON_UuidCompare(bodyB, a) == 0);
}

// Slots and roles move with their bodies, so the topology stays correct without a rebuild. A field
// added per side must be swapped here as well.
void JXPinConstraint::SwapSides() {
  std::swap(bodyA, bodyB);
  std::swap(sideA, sideB);
  std::swap(slotA, slotB);
  std::swap(roleA, roleB);
  ClearOrientation();
}

// Takes a twentieth of the document tolerance, kept within 1e-7 and 0.001: 0.01 gives 0.0005, and
// 0.1 gives 0.005, cut to 0.001. A NaN fails the inner comparison, which then yields 1e-9 and so
// ends at 1e-7.
double TopologyTolerance(double absoluteTolerance) {
  return std::max(1e-7, std::min(0.001, 0.05 * std::max(1e-9, absoluteTolerance)));
}

// Needs two passes, since a role is known only after all ends are counted. Three pins at one point
// of a body each get Multi on that side, whatever their other sides get.
void JXConstraintState::RebuildTopology(double t) {
  topologyTolerance = t;
  // Ends counted per (body, slot): each end's key interned once, the counts
  // read back by index.
  DenseBodySlotIndex keys(2 * pins.size());
  std::vector<std::pair<int, int>> at(pins.size(), {-1, -1});
  for (size_t k = 0; k < pins.size(); ++k) {
    JXPinConstraint& pin = pins[k];
    // Clears old results first, so a pin that is no longer usable does not keep its former slot or
    // role.
    pin.slotA = pin.slotB = 0;
    pin.roleA = pin.roleB = JXPinSideRole::Normal;
    if (!pin.Usable()) continue;
    pin.slotA = PinSlotKey(pin.sideA.localPoint, t);
    pin.slotB = PinSlotKey(pin.sideB.localPoint, t);
    // An end without a valid point has slot 0 and is not interned, so unrelated bad ends are not
    // counted together and keep the Normal role.
    if (pin.slotA) at[k].first = keys.Intern(pin.bodyA, pin.slotA);
    if (pin.slotB) at[k].second = keys.Intern(pin.bodyB, pin.slotB);
  }
  std::vector<int> degree(keys.size(), 0);
  for (const auto& e : at) {
    if (e.first >= 0) ++degree[size_t(e.first)];
    if (e.second >= 0) ++degree[size_t(e.second)];
  }
  for (size_t k = 0; k < pins.size(); ++k) {
    if (at[k].first >= 0) pins[k].roleA = RoleOfDegree(degree[size_t(at[k].first)]);
    if (at[k].second >= 0) pins[k].roleB = RoleOfDegree(degree[size_t(at[k].second)]);
  }
  topologyDirty = false;
}

void JXConstraintState::RefreshTopology(double absoluteTolerance) {
  const double t = TopologyTolerance(absoluteTolerance);
  // A stored NaN needs its own test, because comparing its difference would be false and skip the
  // rebuild. Changes to the pins are noticed only through topologyDirty, so an edit must set it.
  if (topologyDirty || !std::isfinite(topologyTolerance) || std::fabs(topologyTolerance - t) > 1e-12)
    RebuildTopology(t);
}

void JXConstraintState::CanonicalizeFourBarPins() {
  if (!IsGroundedFourBar(*this)) return;
  // Moves pins within the vector, so a pointer or index to a pin taken earlier may now denote
  // another one.
  std::stable_sort(pins.begin(), pins.end(), PinCanonicalLess);
  for (JXPinConstraint& pin : pins)
    if (pin.enabled) pin.ClearOrientation();
}
