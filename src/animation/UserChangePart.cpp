#include "animation/UserChangePart.h"

#include <cmath>

#include "common/TransformMath.h"
#include "on_archive.h"

namespace {

constexpr int kPartMajor = 1;
constexpr int kPartMinor = 0;
// The version that also says the scene stands at rest.
constexpr int kAtRestMinor = 1;
// Tells this part from the other anonymous parts of version 1.0.
constexpr ON_UUID kPartId = {0x5d2f0c71, 0x8a4e, 0x4b6f, {0x9e, 0x13, 0x27, 0xc4, 0x0b, 0x6a, 0xd1, 0x58}};
// id, 16 + 3 + 1 doubles, an int.
constexpr ON__UINT64 kRecordBytes = 16 + 20 * 8 + 4;

// The pivot of an object that had neither base point nor box.
bool IsUnset(const ON_3dPoint& p) { return p.x == ON_UNSET_VALUE && p.y == ON_UNSET_VALUE && p.z == ON_UNSET_VALUE; }

}  // namespace

bool WriteUserChangePart(ON_BinaryArchive& archive, const UuidMap<UserChange>& changes, bool standsAtRest) {
  if (changes.empty() && !standsAtRest) return true;
  const int minor = standsAtRest ? kAtRestMinor : kPartMinor;
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kPartMajor, minor)) return false;
  bool ok = archive.WriteUuid(kPartId) && archive.WriteInt(static_cast<ON__INT32>(changes.size()));
  for (const auto& [id, change] : changes) {
    ok = ok && archive.WriteUuid(id);
    ok = ok && archive.WriteXform(change.xform) && archive.WritePoint(change.pivot) &&
         archive.WriteDouble(change.time) && archive.WriteInt(static_cast<ON__INT32>(change.transforms));
  }
  if (standsAtRest) ok = ok && archive.WriteBool(true);
  return archive.EndWrite3dmChunk() && ok;
}

bool ReadUserChangePart(ON_BinaryArchive& archive, UuidMap<UserChange>& changes, bool* standsAtRest) {
  changes.clear();
  if (standsAtRest) *standsAtRest = false;
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  ON_UUID partId = ON_nil_uuid;
  ON__INT32 count = 0;
  // 1.0 holds one change at least; 1.1, the scene at rest, may hold none,
  // and its flag after them.
  const bool atRestForm = minor == kAtRestMinor;
  const ON__UINT64 flagBytes = atRestForm ? 1 : 0;
  bool ok = major == kPartMajor && (minor == kPartMinor || atRestForm) && archive.ReadUuid(partId) &&
            ON_UuidBytesEqual(partId, kPartId) && archive.ReadInt(&count) &&
            (count > 0 || (atRestForm && count == 0)) &&
            static_cast<ON__UINT64>(count) * kRecordBytes + flagBytes == archive.BytesLeftInChunk();
  for (ON__INT32 i = 0; ok && i < count; ++i) {
    ON_UUID id = ON_nil_uuid;
    UserChange change;
    ON__INT32 transforms = 0;
    ok = archive.ReadUuid(id);
    ok = ok && archive.ReadXform(change.xform) && archive.ReadPoint(change.pivot) && archive.ReadDouble(&change.time) &&
         archive.ReadInt(&transforms);
    change.transforms = transforms;
    // Written back in the ids' byte order, one record an id. The change
    // is the product of the host's transforms of an object, which the record
    // keeps only while it can take the object back (StandingRecord.h), noted
    // at a time on the time line from a point the object had.
    ok = ok && ON_UuidIsNotNil(id) && transforms > 0 && IsReversibleTransform(change.xform) &&
         (change.pivot.IsValid() || IsUnset(change.pivot)) && std::isfinite(change.time) && change.time >= 0.0 &&
         (changes.empty() || ON_UuidByteLess()(changes.rbegin()->first, id));
    if (ok) changes.emplace(id, change);
  }
  // Only true is written: anything else would not write back as read.
  bool atRest = false;
  if (ok && atRestForm) ok = archive.ReadBool(&atRest) && atRest;
  ok = ok && archive.BytesLeftInChunk() == 0;
  ok = archive.EndRead3dmChunk() && ok;
  if (!ok) changes.clear();
  if (ok && standsAtRest) *standsAtRest = atRest;
  return ok;
}
