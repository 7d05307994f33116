#pragma once
// ON_NurbsCage: a trivariate NURBS volume (the control lattice of a cage
// deformation), and ON_MorphControl: the cage of a morph-control object.
// Only the control lattice is kept here: creation, validity, control points,
// transforms and copies. Knot vectors follow the curve convention (order +
// cv_count - 2 knots per direction); rational points are stored homogeneous.
#include <vector>
#include "on_nurbscurve.h"
#include "on_object.h"
#include "on_xform.h"

class ON_CageMorph;

class ON_NurbsCage : public ON_Geometry {
  ON_OBJECT_DECLARE(ON_NurbsCage);

 public:
  ON_NurbsCage() = default;
  ON_NurbsCage(const ON_NurbsCage&) = default;
  ON_NurbsCage& operator=(const ON_NurbsCage&) = default;
  ~ON_NurbsCage() override = default;

  // Zeroed control points (weights 1 when rational) and zeroed knots; dimension 3
  // only; orders 2 .. ON_NURBS_MAX_ORDER; cv_count[i] >= order[i].
  bool Create(int dim, bool is_rat, int order0, int order1, int order2, int cv_count0, int cv_count1, int cv_count2);
  // Clamped uniform knots and the control points of the box's lattice: a
  // parallelepiped with the given corner and edge vectors.
  bool CreateBox(const ON_3dPoint& corner, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z, int cv_count0, int cv_count1,
                 int cv_count2);
  void Destroy();

  int Order(int dir) const { return (dir >= 0 && dir < 3) ? m_order[dir] : 0; }
  int CVCount(int dir) const { return (dir >= 0 && dir < 3) ? m_cv_count[dir] : 0; }
  int CVCount() const { return m_cv_count[0] * m_cv_count[1] * m_cv_count[2]; }
  int KnotCount(int dir) const;
  bool IsRational() const { return m_is_rat; }
  bool GetCV(int i, int j, int k, ON_3dPoint& point) const;
  bool GetCV(int i, int j, int k, ON_4dPoint& point) const;  // w = 1 when not rational
  bool SetCV(int i, int j, int k, const ON_3dPoint& point);  // a rational cage gets weight 1 here
  double Knot(int dir, int i) const;                          // ON_UNSET_VALUE out of range
  bool SetKnot(int dir, int i, double knot_value);

  // Valid knot vectors in every direction, consistent counts, finite values, positive weights.
  bool IsValid() const override;
  ON::object_type ObjectType() const override { return ON::cage_object; }
  ON_BoundingBox BoundingBox() const override;  // of the control points
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  bool Transform(const ON_Xform& xform) override;
  // What Write stores, Read gives back equal; Read refuses a cage that is not
  // valid (the empty cage aside) and leaves this one unchanged then.
  bool Write(ON_BinaryArchive& archive) const override;
  bool Read(ON_BinaryArchive& archive) override;

  int m_dim = 0;
  bool m_is_rat = false;
  int m_order[3] = {0, 0, 0};
  int m_cv_count[3] = {0, 0, 0};
  std::vector<double> m_knot[3];
  std::vector<double> m_cv;  // (i * n1 + j) * n2 + k, CVSize() doubles each

 private:
  int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }
  int CVIndex(int i, int j, int k) const;
};

class ON_MorphControl : public ON_Geometry {
  ON_OBJECT_DECLARE(ON_MorphControl);

 public:
  ON_MorphControl() = default;
  ON_MorphControl(const ON_MorphControl&) = default;
  ON_MorphControl& operator=(const ON_MorphControl&) = default;
  ~ON_MorphControl() override = default;

  // The cage is valid.
  bool IsValid() const override { return m_nurbs_cage.IsValid(); }
  ON::object_type ObjectType() const override { return ON::morph_control_object; }
  // The cage and its rest map; Read refuses a non-finite rest map.
  bool Write(ON_BinaryArchive& archive) const override;
  bool Read(ON_BinaryArchive& archive) override;
  ON_BoundingBox BoundingBox() const override { return m_nurbs_cage.BoundingBox(); }
  bool Transform(const ON_Xform& xform) override;

  // A box cage of order 2 (trilinear) with the given control-point counts
  // (at least 2 each) whose rest map takes the box onto the unit cube, so
  // that its morph is the identity until control points move. False, the
  // control unchanged, for a degenerate box.
  bool CreateBoxCage(const ON_3dPoint& corner, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z, int cv_count0, int cv_count1,
                     int cv_count2);
  // The morph of the cage; false when the control is not valid.
  bool GetCageMorph(ON_CageMorph& morph) const;
  // CRC-32 of the cage (orders, counts, knots, control points) and the rest
  // map, continuing current_remainder: equal shapes give equal values.
  ON__UINT32 DataCRC(ON__UINT32 current_remainder) const;

  // The deforming cage; the world-to-cage map of its rest position.
  ON_NurbsCage m_nurbs_cage;
  ON_Xform m_nurbs_cage0 = ON_Xform::IdentityTransformation;
};
