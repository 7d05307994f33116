#pragma once
// The pose records of the evaluation passes: the pose the last pass gave
// each object, found by hashing the object id (the pass looks several up
// per object, so no walk of an ordered tree). Its generation moves whenever
// a record is added or dropped, never when one is overwritten: what holds
// the address of a record (the playback pass's records) is rebuilt then.
// Walks see the records in no particular order; Sorted gives the id-byte
// order where the order matters.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "animation/UuidMaps.h"
#include "common/HotMemory.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_uuid.h"
#include "on_uuid_index.h"
#include "on_xform.h"

// The pose the last evaluation pass gave one object.
struct AppliedPose {
  ON_Xform transform = ON_Xform::IdentityTransformation;
  // The object whose track produced the pose: the object itself, or the group
  // controller when the object is a member driven through its group.
  ON_UUID driverId = ON_nil_uuid;
  // The object that received the pose (the object itself or its proxy).
  ON_UUID objectId = ON_nil_uuid;
  ON_3dPoint position = ON_3dPoint(0, 0, 0);
  ON_Quaternion rotation = ON_Quaternion(1, 0, 0, 0);
  ON_3dVector scale = ON_3dVector(1, 1, 1);
  ON_3dPoint pivot = ON_3dPoint(0, 0, 0);
  double time = -1.0;  // negative: never written
  std::uint64_t passId = 0;
  // The mechanism solver's moves of the object since the pass posed it,
  // folded into `transform` (`StandingRecord::MechanismMoved`): transform =
  // mechanismMove × the pass's own transform. Kept apart so a pass that gives
  // the same pose again is told from one that poses the object otherwise:
  // the solver's answer to a hand change is no pose of the animation's.
  ON_Xform mechanismMove = ON_Xform::IdentityTransformation;

  // The transform the pass gave, without the mechanism's moves.
  ON_Xform PassTransform() const {
    if (mechanismMove == ON_Xform::IdentityTransformation) return transform;
    ON_Xform back = mechanismMove;
    return back.Invert() ? back * transform : transform;
  }
};

class AppliedPoseMap {
  struct IdHash {
    std::size_t operator()(const ON_UUID& id) const { return static_cast<std::size_t>(ON_UuidHash64(id)); }
  };
  struct IdEqual {
    bool operator()(const ON_UUID& a, const ON_UUID& b) const { return ON_UuidBytesEqual(a, b); }
  };
  // Node-based: a record keeps its address until it is dropped. The nodes
  // are in hot memory: the pass reads and writes every record at every tick.
  using Map = std::unordered_map<ON_UUID, AppliedPose, IdHash, IdEqual,
                                 vorlane::HotAllocator<std::pair<const ON_UUID, AppliedPose>>>;

 public:
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;

  iterator find(const ON_UUID& id) { return m_map.find(id); }
  const_iterator find(const ON_UUID& id) const { return m_map.find(id); }
  std::size_t count(const ON_UUID& id) const { return m_map.count(id); }
  iterator begin() { return m_map.begin(); }
  iterator end() { return m_map.end(); }
  const_iterator begin() const { return m_map.begin(); }
  const_iterator end() const { return m_map.end(); }
  std::size_t size() const { return m_map.size(); }
  bool empty() const { return m_map.empty(); }

  // The object's record, made (default pose) when missing.
  AppliedPose& operator[](const ON_UUID& id) {
    const auto made = m_map.try_emplace(id);
    if (made.second) ++m_generation;
    return made.first->second;
  }
  std::size_t erase(const ON_UUID& id) {
    const std::size_t n = m_map.erase(id);
    if (n) ++m_generation;
    return n;
  }
  iterator erase(const_iterator it) {
    ++m_generation;
    return m_map.erase(it);
  }
  void clear() {
    if (!m_map.empty()) ++m_generation;
    m_map.clear();
  }

  // A copy in id-byte order.
  UuidMap<AppliedPose> Sorted() const { return UuidMap<AppliedPose>(m_map.begin(), m_map.end()); }
  std::uint64_t Generation() const { return m_generation; }

  // What a caller already found for one object (its record, or that it has
  // none): it holds while no record is added or dropped, so the deeper stages
  // of a pass reuse it instead of hashing the id again.
  struct Found {
    const AppliedPose* pose = nullptr;
    std::uint64_t generation = 0;
    bool known = false;
  };
  Found Remember(const AppliedPose* pose) const { return {pose, m_generation, true}; }
  // The object's record (null: none), from `found` while it still holds.
  const AppliedPose* Find(const ON_UUID& id, const Found& found) const {
    if (found.known && found.generation == m_generation) return found.pose;
    const auto it = m_map.find(id);
    return it == m_map.end() ? nullptr : &it->second;
  }
  // The object's record, made (default pose) when missing. `found` names a
  // node of this map, which only its holder writes through.
  AppliedPose& Record(const ON_UUID& id, const Found& found) {
    if (const AppliedPose* pose = Find(id, found)) return const_cast<AppliedPose&>(*pose);
    return (*this)[id];
  }

 private:
  Map m_map;
  std::uint64_t m_generation = 0;
};
