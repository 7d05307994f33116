#pragma once
// ON_Point: a single point as a piece of geometry.
#include "on_object.h"

class ON_Point : public ON_Geometry {
  ON_OBJECT_DECLARE(ON_Point);

 public:
  ON_Point() = default;
  explicit ON_Point(const ON_3dPoint& location) : point(location) {}
  ON_Point(double x, double y, double z) : point(x, y, z) {}

  operator ON_3dPoint&() { return point; }
  operator const ON_3dPoint&() const { return point; }

  bool IsValid() const override { return point.IsValid(); }
  ON::object_type ObjectType() const override { return ON::point_object; }
  ON_BoundingBox BoundingBox() const override;
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  // Applies the full 4x4 (with the perspective divide), then moves the user data.
  bool Morph(const ON_SpaceMorph& morph) override;
  bool Transform(const ON_Xform& xform) override;
  bool Write(ON_BinaryArchive& archive) const override;
  // Leaves the point unchanged when the stored record is bad or of a newer major version.
  bool Read(ON_BinaryArchive& archive) override;

  ON_3dPoint point;
};
