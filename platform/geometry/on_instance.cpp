/*
 * Keeps a placed block's transform and its box in step, and saves both with the definition's id in
 * one versioned chunk. Transform updates placement and box together, and the box queries answer
 * from the stored box without consulting the definition. Read fills a temporary and copies it over
 * once the chunk has closed without error.
 */
#include "on_instance.h"

#include "on_archive.h"

ON_OBJECT_IMPLEMENT(ON_InstanceRef, ON_Geometry, "b0f8a3d2-4c61-4e9a-9d1f-6a2c5e8b7f13");

namespace {
constexpr int kInstanceRefMajorVersion = 1;
constexpr int kInstanceRefMinorVersion = 0;
}  // namespace

bool ON_InstanceRef::IsValid() const {
  if (ON_UuidIsNil(m_instance_definition_uuid) || !m_xform.IsValid() || !m_bbox.IsValid()) return false;
  const double det = m_xform.Determinant();
  // A zero determinant means the placement flattens the block and cannot be inverted; an
  // overflowed one is refused as well.
  return det != 0.0 && ON_IsValid(det);
}

bool ON_InstanceRef::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(m_bbox, boxmin, boxmax, bGrowBox);
}

bool ON_InstanceRef::Transform(const ON_Xform& xform) {
  ON_BoundingBox box = m_bbox;
  // The box is tried on a copy first, so a failure leaves both members as they were.
  if (!box.Transform(xform)) return false;
  // The new transform stands on the left because it acts after the stored placement.
  m_xform = xform * m_xform;
  m_bbox = box;
  return ON_Geometry::Transform(xform);
}

bool ON_InstanceRef::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kInstanceRefMajorVersion, kInstanceRefMinorVersion))
    return false;
  bool ok = archive.WriteUuid(m_instance_definition_uuid) && archive.WriteXform(m_xform) &&
            archive.WriteBoundingBox(m_bbox);
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_InstanceRef::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  ON_InstanceRef read;
  bool ok = major == kInstanceRefMajorVersion && archive.ReadUuid(read.m_instance_definition_uuid) &&
            archive.ReadXform(read.m_xform) && archive.ReadBoundingBox(read.m_bbox);
  ok = ok && archive.ReadChunkWhole(minor, kInstanceRefMinorVersion);
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  m_instance_definition_uuid = read.m_instance_definition_uuid;
  m_xform = read.m_xform;
  m_bbox = read.m_bbox;
  return true;
}
