/*
 * Gives a single point the behavior of a geometry object: its box has zero size, and its record is
 * one versioned chunk holding the coordinates. A chunk that was begun is ended even when its body
 * fails, and a failed end makes the whole call fail.
 */
#include "on_pointgeometry.h"

#include "on_archive.h"
#include "on_xform.h"

ON_OBJECT_IMPLEMENT(ON_Point, ON_Geometry, "497e6c43-ac12-4c5a-af6c-e9b725d7ac20");

namespace {
constexpr int kPointMajorVersion = 1;
constexpr int kPointMinorVersion = 0;
}  // namespace

ON_BoundingBox ON_Point::BoundingBox() const {
  if (!point.IsValid()) return ON_BoundingBox();
  return ON_BoundingBox(point, point);
}

bool ON_Point::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(BoundingBox(), boxmin, boxmax, bGrowBox);
}

bool ON_Point::Transform(const ON_Xform& xform) {
  point.Transform(xform);
  return ON_Geometry::Transform(xform);
}

bool ON_Point::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kPointMajorVersion, kPointMinorVersion)) return false;
  bool ok = archive.WritePoint(point);
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_Point::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  // Reading into a local keeps the member as it was until each step, the chunk end included, has
  // succeeded.
  ON_3dPoint p;
  bool ok = (major == kPointMajorVersion) && archive.ReadPoint(p);
  ok = ok && archive.ReadChunkWhole(minor, kPointMinorVersion);
  if (!archive.EndRead3dmChunk()) ok = false;
  if (ok) point = p;
  return ok;
}
