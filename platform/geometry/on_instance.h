#pragma once
// ON_InstanceRef: a placed copy of a block (instance) definition. The
// geometry is the definition's; the reference holds the definition's id, the
// placement transform and the box of the placed definition, which the
// document keeps up to date.
#include "on_object.h"
#include "on_xform.h"

class ON_InstanceRef : public ON_Geometry {
  ON_OBJECT_DECLARE(ON_InstanceRef);

 public:
  ON_InstanceRef() = default;
  ON_InstanceRef(const ON_InstanceRef&) = default;
  ON_InstanceRef& operator=(const ON_InstanceRef&) = default;
  ~ON_InstanceRef() override = default;

  // A definition id, an invertible finite transform and a valid box.
  bool IsValid() const override;
  ON::object_type ObjectType() const override { return ON::instance_reference; }
  ON_BoundingBox BoundingBox() const override { return m_bbox; }
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  // Composes the transform and carries the box's corners.
  bool Transform(const ON_Xform& xform) override;
  bool Write(ON_BinaryArchive& archive) const override;
  // Leaves the reference unchanged when the stored record is bad or of a newer major version.
  bool Read(ON_BinaryArchive& archive) override;

  ON_UUID m_instance_definition_uuid = ON_nil_uuid;
  ON_Xform m_xform = ON_Xform(1.0);
  ON_BoundingBox m_bbox;
};
