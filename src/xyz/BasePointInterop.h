#pragma once
// The one door through which the plug-in reads, defaults, transforms and
// writes an object's XYZFrame. Attribute strings win over the user data; a
// partial frame read from the strings is completed from the user data;
// writes keep both forms in step and leave the document untouched when the
// frame is unchanged. A per-thread batch cache lets a sweep read and write
// frames in memory only. Objects are borrowed for one call, never kept.
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "rhinoSdk.h"
#include "common/XYZFrame.h"

// A sweep looks ids up once per object and sample: a hash of the 16 id bytes
// (ids are random, so mixing their two halves spreads them) and a byte compare.
struct XYZUuidHash {
  size_t operator()(const ON_UUID& id) const {
    std::uint64_t half[2];
    std::memcpy(half, &id, sizeof half);
    return (size_t)((half[0] ^ (half[1] * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull >> 7);
  }
};
struct XYZUuidEqual {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return std::memcmp(&a, &b, sizeof(ON_UUID)) == 0; }
};
// Owned by the sweep that installs it; unordered (nothing walks it in order).
using XYZFrameBatchCache = std::unordered_map<ON_UUID, XYZFrame, XYZUuidHash, XYZUuidEqual>;

namespace BasePointInterop {

// ---- reads: `out` should start as a default record; false leaves it as passed ----
bool GetFrame(const CRhinoObject* object, XYZFrame& out);
bool GetFrameFromAttributes(const CRhinoObject* object, XYZFrame& out);
bool GetFrameFromUserData(const CRhinoObject* object, XYZFrame& out);

// A frame at the centre of the object's box (or of its top group's box when
// useTopGroupBox), world axes, no extents; the world origin without a box;
// an ungrouped block instance takes its insertion point. Always true.
bool MakeDefaultFrame(CRhinoDoc& doc, const CRhinoObject* object, XYZFrame& out, bool useTopGroupBox);

// The extent the XYZ tools give each axis of a new base point: 15 % of the
// box diagonal, 0 for a box without size or whose diagonal is not finite.
double DefaultAxisExtent(const ON_BoundingBox& box);
// Those extents from the object's box; false, frame unchanged, for a box without size.
bool GiveDefaultExtents(const CRhinoObject* object, XYZFrame& frame);

// Carries a frame through a transform (projective parts followed exactly);
// false, frame unchanged, without a point or when the point would not be
// finite. Extents that would not be finite are dropped (hasExtents false).
bool TransformFrame(const ON_Xform& xform, XYZFrame& frame);

// Both stored forms (user data only where it is already attached), or the
// strings only. False without a point, for a frame that is not storable
// (IsStorableFrame: nothing is written), for a missing object, or when the
// attributes cannot be committed. During a batch only the cache changes.
bool WriteFrame(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame);
bool WriteFrameAttributes(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame);

// A shape put in place of an object's geometry that is to keep the object's
// base-point record (a copy of geometry holds the record as it stood when
// copied): `to` takes a copy of the one `from` carries, and loses its own
// where `from` carries none. False when the copy could not be attached.
bool KeepBasePointRecord(const ON_Object* from, ON_Object& to);

// ---- batch cache: returns the previous cache as the token for EndBatchCache ----
XYZFrameBatchCache* BeginBatchCache(XYZFrameBatchCache* cache);
void EndBatchCache(XYZFrameBatchCache* previous);
bool IsBatchCacheActive();

// Reads are memoized per object instance and dropped by document events;
// code that changes an object's geometry in place (no event) says so here.
void ForgetCachedFrame(const CRhinoObject* object);
// Asks, without waiting, for what the next reads of the object's frame will
// read of those memoized reads (a walk over many objects asks ahead).
void PrefetchCachedFrame(const CRhinoObject* object);

// Around a change that makes a new version of an object with its attributes
// copied unchanged (a transform): the new version's strings read as the old
// one's did, so the read of the old version carries over to the new one,
// unless anything but the replacement's own event dropped cached reads
// meanwhile (a watcher that changed the strings wins).
class AttributesKeptScope {
 public:
  explicit AttributesKeptScope(const CRhinoObject* before);
  ~AttributesKeptScope();
  AttributesKeptScope(const AttributesKeptScope&) = delete;
  AttributesKeptScope& operator=(const AttributesKeptScope&) = delete;
  void Carry(const CRhinoObject* after) const;
  // While a scope on this thread holds the version with serial number `sn`,
  // what its strings read: the replacement's own event takes it from here
  // instead of reading the new version's copy of the same strings.
  static bool KeptStrings(unsigned int sn, XYZFrame& parsed, bool& ok);

 private:
  XYZFrame m_parsed;
  unsigned long long m_drops = 0;
  unsigned int m_sn = 0;
  bool m_ok = false, m_read = false;
  const AttributesKeptScope* m_previous = nullptr;
};

// Installs a cache for one scope and restores the previous one on every way out.
class BatchCacheScope {
 public:
  explicit BatchCacheScope(XYZFrameBatchCache& cache) : m_previous(BeginBatchCache(&cache)) {}
  ~BatchCacheScope() { EndBatchCache(m_previous); }
  BatchCacheScope(const BatchCacheScope&) = delete;
  BatchCacheScope& operator=(const BatchCacheScope&) = delete;

 private:
  XYZFrameBatchCache* m_previous;
};

}  // namespace BasePointInterop

// Stores the frame in user data already attached to the object's geometry,
// through a replaced copy of the geometry (so the change has an undo step).
// Never attaches new user data.
bool UpdateFrameUserData(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame);
bool GetObjectBoundingBox(const CRhinoObject* object, ON_BoundingBox& box);
bool GetTopGroupBoundingBox(CRhinoDoc& doc, const CRhinoObject* object, ON_BoundingBox& box);
bool GetInstanceReferenceOrigin(const CRhinoObject* object, ON_3dPoint& point);
// A proxy the plug-in made (common/ProxyLink.h IsLinkedProxy), whatever its
// layer or name: a user's copy of one is the user's object.
bool IsProxyObject(CRhinoDoc& doc, const CRhinoObject* object);
