#pragma once
// 4x4 transform acting on column vectors: p' = M * [x y z 1]^T.
#include "on_point.h"

class ON_Plane;

class ON_Xform {
 public:
  double m_xform[4][4];  // [row][column]

  constexpr ON_Xform() : m_xform{} {}  // zero matrix, as the geometry library does; use IdentityTransformation
  // diag(d, d, d, 1).
  explicit ON_Xform(double diagonal);
  explicit ON_Xform(const double m[4][4]);
  static const ON_Xform IdentityTransformation;
  static const ON_Xform ZeroTransformation;
  static const ON_Xform Unset;  // every entry ON_UNSET_VALUE

  double* operator[](int i) { return m_xform[i]; }
  const double* operator[](int i) const { return m_xform[i]; }
  bool IsValid() const;
  bool IsIdentity(double zero_tolerance = 0.0) const;
  bool IsZero() const;
  bool IsTranslation(double zero_tolerance = 0.0) const;
  // min_pivot: the smallest pivot magnitude of the elimination.
  double Determinant(double* min_pivot = nullptr) const;
  // False, leaving the matrix unchanged, when it is singular (a pivot of the
  // row-scaled matrix within rounding of 0). pivot: the smallest such pivot, 0 on failure.
  bool Invert(double* pivot = nullptr);
  ON_Xform Inverse(double* pivot = nullptr) const;
  void Transpose();

  ON_Xform operator*(const ON_Xform& rhs) const;
  ON_3dPoint operator*(const ON_3dPoint& p) const;   // with perspective divide
  ON_3dVector operator*(const ON_3dVector& v) const; // linear part only
  ON_4dPoint operator*(const ON_4dPoint& p) const;
  friend bool operator==(const ON_Xform& a, const ON_Xform& b);
  friend bool operator!=(const ON_Xform& a, const ON_Xform& b) { return !(a == b); }

  static ON_Xform TranslationTransformation(const ON_3dVector& delta);
  static ON_Xform TranslationTransformation(double dx, double dy, double dz);
  static ON_Xform DiagonalTransformation(double d);
  static ON_Xform DiagonalTransformation(double dx, double dy, double dz);
  static ON_Xform ScaleTransformation(const ON_3dPoint& fixed_point, double scale_factor);
  static ON_Xform ScaleTransformation(const ON_3dPoint& fixed_point, double sx, double sy, double sz);
  // Right-handed rotation of angle (radians) about the axis through center.
  static ON_Xform RotationTransformation(double angle_radians, const ON_3dVector& axis, const ON_3dPoint& center);
  static ON_Xform RotationTransformation(double sin_angle, double cos_angle, const ON_3dVector& axis, const ON_3dPoint& center);

  void Rotation(double angle_radians, ON_3dVector axis, ON_3dPoint center);
  // The smallest turn about center that takes the start direction onto the
  // end direction; the identity when either has no length or they already
  // point the same way. Opposite directions give a half turn about an axis
  // perpendicular to start.
  bool Rotation(ON_3dVector start_dir, ON_3dVector end_dir, ON_3dPoint rotation_center);
  // Maps plane0 onto plane1 (origin to origin, axes to axes).
  void Rotation(const ON_Plane& plane0, const ON_Plane& plane1);
  // Change of coordinates between frames: maps the plane1 coordinates (a1, b1, c1)
  // of a point to its plane0 coordinates (a0, b0, c0), where
  //   plane0.origin + a0*X0 + b0*Y0 + c0*Z0 == plane1.origin + a1*X1 + b1*Y1 + c1*Z1.
  // So ChangeBasis(plane, World_xy) takes world coordinates into plane coordinates
  // and ChangeBasis(World_xy, plane) takes plane coordinates into world ones.
  // False, leaving the matrix unchanged, when either plane is not valid.
  bool ChangeBasis(const ON_Plane& plane0, const ON_Plane& plane1);
  void PlanarProjection(const ON_Plane& plane);
  void Mirror(ON_3dPoint point_on_plane, ON_3dVector normal);
};
