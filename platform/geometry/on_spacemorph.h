#pragma once
// ON_SpaceMorph: a map of 3-D space that geometry follows through its Morph
// (control points, vertices and points are moved; structure is kept). And
// ON_CageMorph: the morph of a morph-control cage, mapping a point through
// the cage's rest box into the cage's parameter space and evaluating the
// deformed cage there.
#include "on_nurbscage.h"
#include "on_point.h"

class ON_SpaceMorph {
 public:
  ON_SpaceMorph() = default;
  virtual ~ON_SpaceMorph() = default;
  ON_SpaceMorph(const ON_SpaceMorph&) = default;
  ON_SpaceMorph& operator=(const ON_SpaceMorph&) = default;

  virtual ON_3dPoint MorphPoint(ON_3dPoint point) const = 0;
  // A homogeneous point keeps its weight: its Euclidean location is morphed.
  // A weight of 0 is returned unchanged.
  ON_4dPoint MorphPoint(ON_4dPoint point) const;
  // True when the morph leaves every point of the box where it is; a morph
  // that cannot tell answers false.
  virtual bool IsIdentity(const ON_BoundingBox& box) const;

  double Tolerance() const { return m_tolerance; }
  // Values that are not finite or not above 0 are ignored.
  void SetTolerance(double tolerance);
  bool QuickPreview() const { return m_quick_preview; }
  void SetQuickPreview(bool on) { m_quick_preview = on; }
  bool PreserveStructure() const { return m_preserve_structure; }
  void SetPreserveStructure(bool on) { m_preserve_structure = on; }

 private:
  double m_tolerance = 0.0;
  bool m_quick_preview = false;
  bool m_preserve_structure = false;
};

class ON_CageMorph : public ON_SpaceMorph {
 public:
  ON_CageMorph() = default;
  // Copies the control's cage and rest map; false (and an empty morph that
  // leaves points unchanged) when the control is not valid.
  bool Create(const ON_MorphControl& control);
  bool IsValid() const { return m_valid; }
  // Outside the rest box the end spans of the cage continue the map.
  ON_3dPoint MorphPoint(ON_3dPoint point) const override;
  using ON_SpaceMorph::MorphPoint;

 private:
  ON_NurbsCage m_cage;
  ON_Xform m_world_to_unit = ON_Xform::IdentityTransformation;
  bool m_valid = false;
};
