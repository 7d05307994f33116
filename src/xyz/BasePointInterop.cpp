#include "xyz/BasePointInterop.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <cstdint>
#include <vector>

#include "common/Prefetch.h"
#include "common/ProxyLink.h"
#include "on_uuid_index.h"

#include "xyz/XYZFrameStore.h"

namespace {

thread_local XYZFrameBatchCache* t_batchCache = nullptr;

// Parsed frames per object instance (runtime serial number): the playback
// pass, the constraint Apply and the guide-line conduit read every bound
// object's frame several times per tick, and parsing fifteen numbers out of
// five user strings was most of their cost. An instance's strings change only
// through ModifyObjectAttributes (its event drops the entry); new geometry
// comes as a new instance (a new serial). The entry also remembers the
// geometry it read user data from, so geometry swapped under an instance is
// read again. Derived only: nothing here is written anywhere.
struct ParsedFrames {
  const ON_Geometry* geometry = nullptr;
  bool stringsRead = false, stringsOk = false;
  bool dataRead = false, dataOk = false;
  XYZFrame strings, data;
};

// Serial numbers run in long sequences: mixed, so that neighbours spread
// over the table instead of making one run that every erase walks.
struct FrameReadSerialTraits {
  static std::uint64_t Hash(unsigned int key) {
    const std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
  }
  static bool Equal(unsigned int a, unsigned int b) { return a == b; }
  static unsigned int Empty() { return 0; }
};

class FrameReadCache {
 public:
  // Bounded: entries of instances that are gone are never looked up again,
  // so a full table is simply dropped.
  static constexpr size_t kMaxEntries = size_t(1) << 18;

  static FrameReadCache& Instance() {
    // Goes with the library, and its watcher with it: the host unloads the
    // library (after a refused load too), and a watcher left registered would
    // call into code that is gone. Made at load, before anything that reads
    // frames, it goes after them.
    static FrameReadCache cache;
    return cache;
  }

  template <typename Fill>
  bool Read(const CRhinoObject* object, bool wantStrings, XYZFrame& out, Fill fill) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ParsedFrames& entry = EntryFor(object);
    bool& read = wantStrings ? entry.stringsRead : entry.dataRead;
    bool& ok = wantStrings ? entry.stringsOk : entry.dataOk;
    XYZFrame& frame = wantStrings ? entry.strings : entry.data;
    if (!read) {
      frame = XYZFrame();
      ok = fill(frame);
      read = true;
    }
    out = frame;
    return ok;
  }

  // Asks, without waiting, for the object's entry, which the next reads of
  // the object take; nothing is made or changed.
  void Prefetch(const CRhinoObject* object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint32_t* found = m_index.Find(object->RuntimeSerialNumber());
    if (!found) return;
    vorlane::PrefetchLines(&m_entries[*found], sizeof(ParsedFrames));
  }

  void Forget(unsigned int sn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_dropCount;
    Drop(sn);
  }
  // One event, one drop: a replacement forgets both versions. Where the old
  // version had been read, the new one is read now instead of at the next
  // pass: both versions were just touched by the copy that made the new one,
  // while at scene scale the next pass finds the new version long evicted.
  // The entry answers exactly what a read of the new version would: only the
  // forms the old version had read are read, from the new version itself.
  void Replaced(const CRhinoObject& before, const CRhinoObject& after);
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_dropCount;
    DropAll();
  }

  // How many times entries were dropped: a write that saw exactly its own
  // drops knows that nothing else changed the strings meanwhile.
  unsigned long long DropCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropCount;
  }
  // Stores what a read of the object's strings would give, unless the drop
  // count is not the expected one (someone else changed something).
  void PrimeStrings(const CRhinoObject* object, const XYZFrame& parsed, unsigned long long expectedDrops,
                    bool ok = true) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dropCount != expectedDrops) return;
    ParsedFrames& entry = EntryFor(object);
    entry.stringsRead = true;
    entry.stringsOk = ok;
    entry.strings = parsed;
  }

 private:
  class Watcher : public CRhinoEventWatcher {
   public:
    explicit Watcher(FrameReadCache& cache) : m_cache(cache) {}
    void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject& o, const CRhinoObjectAttributes&) override {
      m_cache.Forget(o.RuntimeSerialNumber());
    }
    // Undo may change the attributes of an instance that is not in the
    // document at that moment, without an event; it returns through these.
    void OnReplaceObject(CRhinoDoc&, CRhinoObject& before, CRhinoObject& after) override {
      m_cache.Replaced(before, after);
    }
    void OnUnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { m_cache.Forget(o.RuntimeSerialNumber()); }
    void OnCloseDocument(CRhinoDoc&) override { m_cache.Clear(); }

   private:
    FrameReadCache& m_cache;
  };

  FrameReadCache() : m_watcher(*this) {
    m_watcher.Register();
    m_watcher.Enable(true);
  }

  // The object's entry, made empty when missing; an entry that read user
  // data from other geometry reads it again.
  ParsedFrames& EntryFor(const CRhinoObject* object) {
    const unsigned int sn = object->RuntimeSerialNumber();
    const std::uint32_t* found = m_index.Find(sn);
    if (!found) {
      if (m_index.Count() >= kMaxEntries) DropAll();
      std::uint32_t at;
      if (!m_free.empty()) {
        at = m_free.back();
        m_free.pop_back();
        m_entries[at] = ParsedFrames();
      } else {
        at = static_cast<std::uint32_t>(m_entries.size());
        m_entries.emplace_back();
      }
      m_index[sn] = at;
      ParsedFrames& entry = m_entries[at];
      entry.geometry = object->Geometry();
      return entry;
    }
    ParsedFrames& entry = m_entries[*found];
    if (entry.geometry != object->Geometry()) {
      entry.geometry = object->Geometry();
      entry.dataRead = false;
    }
    return entry;
  }
  void Drop(unsigned int sn) {
    const std::uint32_t* found = m_index.Find(sn);
    if (!found) return;
    m_free.push_back(*found);
    m_index.Erase(sn);
  }
  void DropAll() {
    m_index.ClearKeepingRoom();
    m_entries.clear();
    m_free.clear();
  }

  std::mutex m_mutex;
  unsigned long long m_dropCount = 0;
  // Entries side by side, reused through the free list; the index maps a
  // serial number to its entry's place.
  ON_HashIndex<unsigned int, std::uint32_t, FrameReadSerialTraits> m_index;
  std::vector<ParsedFrames> m_entries;
  std::vector<std::uint32_t> m_free;
  Watcher m_watcher;
};

bool ReadUserDataUncached(const CRhinoObject* object, XYZFrame& out);

void FrameReadCache::Replaced(const CRhinoObject& before, const CRhinoObject& after) {
  const unsigned int beforeSn = before.RuntimeSerialNumber(), afterSn = after.RuntimeSerialNumber();
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_dropCount;
  const std::uint32_t* found = m_index.Find(beforeSn);
  if (!found) {
    Drop(afterSn);
    return;
  }
  // The old version's room goes to the new one (whose own entry, if a
  // reader kept one while it was not in the document, is stale).
  const std::uint32_t at = *found;
  m_index.Erase(beforeSn);
  if (std::uint32_t* stale = m_index.Find(afterSn)) {
    m_free.push_back(*stale);
    *stale = at;
  } else {
    m_index[afterSn] = at;
  }
  ParsedFrames& entry = m_entries[at];
  entry.geometry = after.Geometry();
  if (entry.stringsRead &&
      !BasePointInterop::AttributesKeptScope::KeptStrings(beforeSn, entry.strings, entry.stringsOk)) {
    entry.strings = XYZFrame();
    entry.stringsOk = ReadFrameUserStrings(after.Attributes(), entry.strings);
  }
  if (entry.dataRead) {
    entry.data = XYZFrame();
    entry.dataOk = ReadUserDataUncached(&after, entry.data);
  }
}

// Registered before any plug-in watcher, so that a watcher reading a frame in
// its own handler of an attribute change already reads the new strings.
[[maybe_unused]] const bool g_frameReadCacheWatching = (FrameReadCache::Instance(), true);

// The strings' frame applied over `out` as ReadFrameUserStrings would: point
// and axes always, extents only when stored.
bool ReadStringsCached(const CRhinoObject* object, XYZFrame& out) {
  // Attributes without strings hold no frame: answered without the cache,
  // whose entries, at scene scale, are further away than the attributes.
  if (object->Attributes().UserStringCount() == 0) return false;
  XYZFrame parsed;
  if (!FrameReadCache::Instance().Read(object, true, parsed,
                                       [&](XYZFrame& f) { return ReadFrameUserStrings(object->Attributes(), f); }))
    return false;
  out.hasPoint = parsed.hasPoint;
  out.point = parsed.point;
  out.hasFrame = parsed.hasFrame;
  out.frame = parsed.frame;
  if (parsed.hasExtents) {
    out.hasExtents = true;
    out.extents = parsed.extents;
  }
  return true;
}

// The cached record when a cache is installed and holds the object.
bool LookupBatch(const CRhinoObject* object, XYZFrame& out, bool& hit) {
  hit = false;
  if (!t_batchCache || !object) return false;
  const ON_UUID& id = object->Attributes().m_uuid;
  if (ON_UuidIsNil(id)) return false;
  const auto it = t_batchCache->find(id);
  if (it == t_batchCache->end()) return false;
  hit = true;
  out = it->second;
  return out.hasPoint;
}

bool ReadUserDataUncached(const CRhinoObject* object, XYZFrame& out) {
  const ON_Geometry* geometry = object->Geometry();
  if (!geometry) return false;
  if (const CXYZBasePointUserData* data = CXYZBasePointUserData::Get(geometry))
    return ReadFrameFromUserData(*data, out);
  // Data attached to a copy only (a geometry class that defers its user
  // data). A copy carries only what the original holds, so geometry without
  // user data has none to find, and the pass reads every animated object's
  // frame at every tick: no copy then.
  if (geometry->UserDataCount() == 0) return false;
  std::unique_ptr<ON_Geometry> copy(geometry->DuplicateGeometry());
  if (!copy) return false;
  const CXYZBasePointUserData* data = CXYZBasePointUserData::Get(copy.get());
  return data && ReadFrameFromUserData(*data, out);
}

// The user data's frame applied over `out` as ReadFrameFromUserData would:
// the point always, axes and extents only when stored.
bool ReadUserDataOf(const CRhinoObject* object, XYZFrame& out) {
  // Geometry without user data holds no frame (as in ReadUserDataUncached).
  const ON_Geometry* geometry = object->Geometry();
  if (!geometry || geometry->UserDataCount() == 0) return false;
  XYZFrame parsed;
  if (!FrameReadCache::Instance().Read(object, false, parsed,
                                       [&](XYZFrame& f) { return ReadUserDataUncached(object, f); }))
    return false;
  out.hasPoint = parsed.hasPoint;
  out.point = parsed.point;
  if (parsed.hasFrame) {
    out.hasFrame = true;
    out.frame = parsed.frame;
  }
  if (parsed.hasExtents) {
    out.hasExtents = true;
    out.extents = parsed.extents;
  }
  return true;
}

bool IsStringsOnlyObject(const CRhinoObject* object) {
  const ON::object_type type = object->ObjectType();
  return type == ON::instance_reference || type == ON::extrusion_object;
}

bool WriteFrameImpl(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame, bool userData) {
  // A frame whose stored forms would lose its point or extents at the next
  // read is refused here, before either form is touched.
  if (!IsStorableFrame(frame)) return false;
  if (t_batchCache) {
    if (ON_UuidIsNil(objectId)) return false;
    (*t_batchCache)[objectId] = frame;
    return true;
  }
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return false;
  // A pass reads back every frame it writes: what the read would parse is
  // known now, so the new strings go into the read cache as written, unless
  // anything but this write's own attribute event dropped entries meanwhile.
  FrameReadCache& cache = FrameReadCache::Instance();
  unsigned long long expectedDrops = cache.DropCount();
  {
    ON_3dmObjectAttributes attributes = object->Attributes();
    if (UpdateFrameUserStrings(attributes, frame)) {
      if (!doc.ModifyObjectAttributes(CRhinoObjRef(objectId), attributes, false)) return false;
      ++expectedDrops;
      // The watchers of the change may have replaced or deleted the object.
      object = doc.LookupObject(objectId);
    }
  }
  // Only geometry that already carries the base-point record has one to
  // update (and only its replacement makes a new object to look up).
  if (userData && object && !object->IsDeleted() && !IsStringsOnlyObject(object) && object->Geometry() &&
      CXYZBasePointUserData::Get(object->Geometry())) {
    UpdateFrameUserData(doc, objectId, frame);
    object = doc.LookupObject(objectId);
  }
  XYZFrame readBack;
  if (object && !object->IsDeleted() && FrameReadBackFromWrite(frame, readBack))
    cache.PrimeStrings(object, readBack, expectedDrops);
  return true;
}

}  // namespace

namespace BasePointInterop {

bool GetFrame(const CRhinoObject* object, XYZFrame& out) {
  if (!object) return false;
  bool hit = false;
  const bool cached = LookupBatch(object, out, hit);
  if (hit) return cached;
  XYZFrame read = out;
  if (ReadStringsCached(object, read)) {
    const bool planeMissing = !read.hasFrame || !read.frame.IsValid();
    const bool extentsMissing = !read.hasExtents || !read.extents.IsValid();
    if (planeMissing || extentsMissing) {
      XYZFrame stored;
      if (ReadUserDataOf(object, stored)) {
        if (planeMissing && stored.hasFrame && stored.frame.IsValid()) {
          read.hasFrame = true;
          read.frame = stored.frame;
          read.frame.origin = read.point;
          read.frame.UpdateEquation();
        }
        if (extentsMissing && stored.hasExtents && stored.extents.IsValid()) {
          read.hasExtents = true;
          read.extents = stored.extents;
        }
      }
    }
    out = read;
    return true;
  }
  return ReadUserDataOf(object, out);
}

bool GetFrameFromAttributes(const CRhinoObject* object, XYZFrame& out) {
  if (!object) return false;
  bool hit = false;
  const bool cached = LookupBatch(object, out, hit);
  if (hit) return cached;
  return ReadStringsCached(object, out);
}

bool GetFrameFromUserData(const CRhinoObject* object, XYZFrame& out) {
  if (!object) return false;
  bool hit = false;
  const bool cached = LookupBatch(object, out, hit);
  if (hit) return cached;
  return ReadUserDataOf(object, out);
}

bool MakeDefaultFrame(CRhinoDoc& doc, const CRhinoObject* object, XYZFrame& out, bool useTopGroupBox) {
  ON_BoundingBox box;
  bool hasBox = false;
  if (object) {
    if (useTopGroupBox) hasBox = GetTopGroupBoundingBox(doc, object, box);
    if (!hasBox) hasBox = GetObjectBoundingBox(object, box);
  }
  ON_3dPoint point = hasBox ? box.Center() : ON_3dPoint(0, 0, 0);
  if (!point.IsValid()) point = ON_3dPoint(0, 0, 0);
  ON_3dPoint insertion;
  if (object && object->ObjectType() == ON::instance_reference && object->Attributes().TopGroup() < 0 &&
      GetInstanceReferenceOrigin(object, insertion))
    point = insertion;
  out.hasPoint = true;
  out.point = point;
  out.hasFrame = true;
  out.frame = ON_Plane();
  out.frame.origin = point;
  out.frame.xaxis = ON_3dVector::XAxis;
  out.frame.yaxis = ON_3dVector::YAxis;
  out.frame.zaxis = ON_3dVector::ZAxis;
  out.frame.UpdateEquation();
  out.hasExtents = false;
  return true;
}

double DefaultAxisExtent(const ON_BoundingBox& box) {
  const double diagonal = box.IsValid() ? (box.m_max - box.m_min).Length() : 0.0;
  // A diagonal past every number gives no extent: it would not be stored.
  return std::isfinite(diagonal) && diagonal > kXYZZeroLength ? 0.15 * diagonal : 0.0;
}

bool GiveDefaultExtents(const CRhinoObject* object, XYZFrame& frame) {
  ON_BoundingBox box;
  if (!GetObjectBoundingBox(object, box)) return false;
  const double extent = DefaultAxisExtent(box);
  if (!(extent > kXYZZeroLength)) return false;
  frame.hasExtents = true;
  frame.extents = ON_3dVector(extent, extent, extent);
  return true;
}

bool TransformFrame(const ON_Xform& xform, XYZFrame& frame) {
  if (!frame.hasPoint) return false;
  ON_3dVector axes[3] = {ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis};
  if (frame.hasFrame) {
    axes[0] = frame.frame.xaxis;
    axes[1] = frame.frame.yaxis;
    axes[2] = frame.frame.zaxis;
  }
  const ON_3dPoint p = frame.point;
  const ON_3dPoint q = xform * p;
  if (!q.IsValid()) return false;
  ON_3dVector mapped[3];
  for (int i = 0; i < 3; ++i) mapped[i] = (xform * (p + axes[i])) - q;
  OrthonormalizeAxes(mapped[0], mapped[1], mapped[2]);
  double e[3] = {frame.extents.x, frame.extents.y, frame.extents.z};
  if (frame.hasExtents) {
    for (int i = 0; i < 3; ++i) e[i] = e[i] <= kXYZZeroLength ? 0.0 : ((xform * (p + e[i] * axes[i])) - q).Length();
  }
  frame.point = q;
  frame.hasFrame = true;
  frame.frame.origin = q;
  frame.frame.xaxis = mapped[0];
  frame.frame.yaxis = mapped[1];
  frame.frame.zaxis = mapped[2];
  frame.frame.UpdateEquation();
  if (frame.hasExtents) {
    // Extents the transform carries past finite numbers mean nothing and
    // would not be stored: the frame goes on without them.
    frame.extents = ON_3dVector(e[0], e[1], e[2]);
    if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2])) {
      frame.hasExtents = false;
      frame.extents = ON_3dVector(0, 0, 0);
    }
  }
  return true;
}

bool WriteFrame(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame) {
  return WriteFrameImpl(doc, objectId, frame, true);
}

bool WriteFrameAttributes(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame) {
  return WriteFrameImpl(doc, objectId, frame, false);
}

bool KeepBasePointRecord(const ON_Object* from, ON_Object& to) {
  const CXYZBasePointUserData* kept = CXYZBasePointUserData::Get(from);
  CXYZBasePointUserData::Remove(&to);
  if (!kept) return true;
  auto* copy = new CXYZBasePointUserData(*kept);
  if (to.AttachUserData(copy)) return true;
  delete copy;
  return false;
}

XYZFrameBatchCache* BeginBatchCache(XYZFrameBatchCache* cache) {
  XYZFrameBatchCache* previous = t_batchCache;
  t_batchCache = cache;
  return previous;
}

void EndBatchCache(XYZFrameBatchCache* previous) { t_batchCache = previous; }

bool IsBatchCacheActive() { return t_batchCache != nullptr; }

void ForgetCachedFrame(const CRhinoObject* object) {
  if (object) FrameReadCache::Instance().Forget(object->RuntimeSerialNumber());
}

void PrefetchCachedFrame(const CRhinoObject* object) {
  if (object) FrameReadCache::Instance().Prefetch(object);
}

namespace {
thread_local const AttributesKeptScope* t_keptScope = nullptr;
}  // namespace

AttributesKeptScope::AttributesKeptScope(const CRhinoObject* before) {
  if (!before) return;
  FrameReadCache& cache = FrameReadCache::Instance();
  m_drops = cache.DropCount();
  m_ok = cache.Read(before, true, m_parsed, [&](XYZFrame& f) { return ReadFrameUserStrings(before->Attributes(), f); });
  m_read = true;
  m_sn = before->RuntimeSerialNumber();
  m_previous = t_keptScope;
  t_keptScope = this;
}

AttributesKeptScope::~AttributesKeptScope() {
  if (m_read) t_keptScope = m_previous;
}

bool AttributesKeptScope::KeptStrings(unsigned int sn, XYZFrame& parsed, bool& ok) {
  for (const AttributesKeptScope* scope = t_keptScope; scope; scope = scope->m_previous) {
    if (scope->m_sn != sn) continue;
    parsed = scope->m_parsed;
    ok = scope->m_ok;
    return true;
  }
  return false;
}

void AttributesKeptScope::Carry(const CRhinoObject* after) const {
  // The replacement's own event is the one drop expected.
  if (m_read && after) FrameReadCache::Instance().PrimeStrings(after, m_parsed, m_drops + 1, m_ok);
}

}  // namespace BasePointInterop

bool UpdateFrameUserData(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame) {
  if (ON_UuidIsNil(objectId) || !frame.hasPoint) return false;
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted() || !object->Geometry()) return false;
  const CXYZBasePointUserData* attached = CXYZBasePointUserData::Get(object->Geometry());
  if (!attached) return false;
  // Unchanged stored data needs no replacement (and no undo step); the test
  // runs on a copy of the record, so an unchanged frame never copies the
  // geometry (megabytes for a large mesh).
  {
    CXYZBasePointUserData probe(*attached);
    XYZFrame before;
    const bool hadFrame = ReadFrameFromUserData(probe, before);
    if (!StoreFrameInUserData(probe, frame)) return false;
    XYZFrame after;
    if (hadFrame && ReadFrameFromUserData(probe, after) && after.point == before.point &&
        after.frame.xaxis == before.frame.xaxis && after.frame.yaxis == before.frame.yaxis &&
        after.hasExtents == before.hasExtents && after.extents == before.extents && after.hasFrame == before.hasFrame)
      return true;
  }
  std::unique_ptr<ON_Geometry> copy(object->Geometry()->DuplicateGeometry());
  CXYZBasePointUserData* data = copy ? CXYZBasePointUserData::Get(copy.get()) : nullptr;
  if (!data || !StoreFrameInUserData(*data, frame)) return false;
  return doc.ReplaceObject(CRhinoObjRef(objectId), *copy);
}

bool GetObjectBoundingBox(const CRhinoObject* object, ON_BoundingBox& box) {
  if (!object) return false;
  if (object->ObjectType() == ON::instance_reference) {
    box = object->BoundingBox();
    if (box.IsValid()) return true;
  }
  if (const ON_Geometry* geometry = object->Geometry()) {
    box = geometry->BoundingBox();
    if (box.IsValid()) return true;
  }
  box = object->BoundingBox();
  return box.IsValid();
}

bool GetTopGroupBoundingBox(CRhinoDoc& doc, const CRhinoObject* object, ON_BoundingBox& box) {
  if (!object) return false;
  const int group = object->Attributes().TopGroup();
  if (group < 0 || group >= doc.GroupTable().GroupCount() || doc.GroupTable()[group].IsDeleted()) return false;
  std::vector<const CRhinoObject*> members;
  doc.GroupTable().GroupMembers(group, members);
  ON_BoundingBox united;
  bool any = false;
  for (const CRhinoObject* member : members) {
    if (!member || member->IsDeleted() || IsProxyObject(doc, member) || member->Attributes().TopGroup() != group)
      continue;
    ON_BoundingBox memberBox;
    if (!GetObjectBoundingBox(member, memberBox)) continue;
    if (any) {
      united.Union(memberBox);
    } else {
      united = memberBox;
      any = true;
    }
  }
  if (!any || !united.IsValid()) return false;
  box = united;
  return true;
}

bool GetInstanceReferenceOrigin(const CRhinoObject* object, ON_3dPoint& point) {
  point = ON_3dPoint::UnsetPoint;
  if (!object || object->ObjectType() != ON::instance_reference) return false;
  const ON_InstanceRef* reference = ON_InstanceRef::Cast(object->Geometry());
  if (!reference) return false;
  const ON_3dPoint origin = reference->m_xform * ON_3dPoint(0, 0, 0);
  if (!origin.IsValid()) return false;
  point = origin;
  return true;
}

bool IsProxyObject(CRhinoDoc&, const CRhinoObject* object) {
  return object && IsLinkedProxy(object->Attributes(), object->Id());
}
