#pragma once
// Quaternion a + b i + c j + d k; a unit quaternion is a rotation.
#include "on_point.h"

class ON_Xform;
class ON_Plane;

class ON_Quaternion {
 public:
  double a = 0, b = 0, c = 0, d = 0;
  ON_Quaternion() = default;
  constexpr ON_Quaternion(double a_, double b_, double c_, double d_) : a(a_), b(b_), c(c_), d(d_) {}
  static const ON_Quaternion Zero;
  static const ON_Quaternion Identity;
  static const ON_Quaternion I, J, K;

  void Set(double a_, double b_, double c_, double d_) { a = a_; b = b_; c = c_; d = d_; }
  bool IsValid() const;
  double Length() const;
  double LengthSquared() const { return a * a + b * b + c * c + d * d; }
  // The length of the difference of the two (a quaternion and its negation lie 2 apart).
  double DistanceTo(const ON_Quaternion& q) const { return (*this - q).Length(); }
  // False, leaving it unchanged, when the length is 0 or not finite.
  bool Unitize();
  ON_Quaternion Conjugate() const { return {a, -b, -c, -d}; }
  ON_Quaternion Inverse() const;
  bool IsUnitQuaternion() const;
  bool IsZero() const { return a == 0 && b == 0 && c == 0 && d == 0; }
  ON_3dVector Vector() const { return {b, c, d}; }
  double Scalar() const { return a; }

  // Rotation of angle (radians) about axis (need not be unit).
  void SetRotation(double angle_radians, const ON_3dVector& axis);
  static ON_Quaternion Rotation(double angle_radians, const ON_3dVector& axis);
  // The rotation that maps plane0's axes onto plane1's axes.
  bool SetRotation(const ON_Plane& plane0, const ON_Plane& plane1);
  // Angle in [0, 2pi] and unit axis; false for a zero quaternion.
  bool GetRotation(double& angle_radians, ON_3dVector& axis) const;
  // The 3x3 rotation of a unit quaternion in the upper-left of xform.
  bool GetRotation(ON_Xform& xform) const;
  // The plane whose axes are the rotated world axes.
  bool GetRotation(ON_Plane& plane) const;
  // q v q*: the rotation of v by a unit quaternion (any other also scales by |q|^2).
  ON_3dVector Rotate(ON_3dVector v) const;

  ON_Quaternion operator*(const ON_Quaternion& q) const;  // Hamilton product
  ON_Quaternion operator*(double s) const { return {a * s, b * s, c * s, d * s}; }
  ON_Quaternion operator+(const ON_Quaternion& q) const { return {a + q.a, b + q.b, c + q.c, d + q.d}; }
  ON_Quaternion operator-(const ON_Quaternion& q) const { return {a - q.a, b - q.b, c - q.c, d - q.d}; }
  friend ON_Quaternion operator*(double s, const ON_Quaternion& q) { return q * s; }
  friend bool operator==(const ON_Quaternion& p, const ON_Quaternion& q) { return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d; }
  friend bool operator!=(const ON_Quaternion& p, const ON_Quaternion& q) { return !(p == q); }

  // The geometry library's spherical interpolation. It does not flip q1 to
  // q0's hemisphere, so it may take the long way round: the plug-in keeps
  // its own hemisphere-aligned slerp apart from this one. t = 0 and t = 1 return
  // q0 and q1 exactly; otherwise the result is a unit quaternion on the arc
  // between their directions (normalized lerp when they nearly coincide).
  static ON_Quaternion Slerp(ON_Quaternion q0, ON_Quaternion q1, double t);
  static double DotProduct(const ON_Quaternion& p, const ON_Quaternion& q);
};
