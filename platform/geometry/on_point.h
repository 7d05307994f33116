/*
 * Defines the value types for positions, displacements, parameter ranges, segments and
 * axis-aligned boxes, with the short operations inline. Points and vectors are separate types:
 * subtracting two points gives a vector, adding a vector to a point gives a point, and the two
 * respond differently to a transform. Lines and boxes are pairs of points, and their methods are
 * built on the point and vector operators. Members are public and constructors do not check their
 * input, so callers ask IsValid where a type has it.
 */
#pragma once
// Points, vectors, intervals, lines and boxes.
#include "on_defines.h"

// Forward declarations suffice for references and for return types of functions that are only
// declared here; ON_3dPoint and ON_3dVector refer to each other, so one has to be named before it
// is defined.
class ON_Xform;
class ON_3dVector;

class ON_2dPoint {
 public:
  double x = 0, y = 0;
  ON_2dPoint() = default;
  constexpr ON_2dPoint(double x_, double y_) : x(x_), y(y_) {}
  static const ON_2dPoint Origin;
  static const ON_2dPoint UnsetPoint;
  // The index is not range-checked: 0 is x and any other value is y.
  double operator[](int i) const { return i == 0 ? x : y; }
  double& operator[](int i) { return i == 0 ? x : y; }
  bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y); }
  double DistanceTo(const ON_2dPoint& p) const;
  // Exact comparison with no tolerance; a NaN coordinate makes a point unequal even to itself.
  friend bool operator==(const ON_2dPoint& a, const ON_2dPoint& b) { return a.x == b.x && a.y == b.y; }
  friend bool operator!=(const ON_2dPoint& a, const ON_2dPoint& b) { return !(a == b); }
};

class ON_2dVector {
 public:
  double x = 0, y = 0;
  ON_2dVector() = default;
  constexpr ON_2dVector(double x_, double y_) : x(x_), y(y_) {}
  double Length() const;
  // Returns false and leaves the vector unchanged when its length is 0 or not finite.
  bool Unitize();
};

class ON_2iPoint {
 public:
  int x = 0, y = 0;
  ON_2iPoint() = default;
  constexpr ON_2iPoint(int x_, int y_) : x(x_), y(y_) {}
};

class ON_3dPoint {
 public:
  // Keep these three adjacent and in this order: the conversion to const double* hands out the
  // address of x as the start of the coordinates.
  double x = 0, y = 0, z = 0;
  ON_3dPoint() = default;
  constexpr ON_3dPoint(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  // Reads p[0] to p[2] without a null check, so p must point to at least three doubles.
  explicit ON_3dPoint(const double* p) : x(p[0]), y(p[1]), z(p[2]) {}
  // Explicit, so turning a displacement into a position has to be spelled out at the call.
  explicit ON_3dPoint(const ON_3dVector& v);
  static const ON_3dPoint Origin;
  static const ON_3dPoint UnsetPoint;

  // 0 is x, 1 is y and any other index is z.
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  // The pointer refers into this point, so it is good only while the point lives, and it shows
  // later changes.
  operator const double*() const { return &x; }
  bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z); }
  // Looks at x alone, which is enough to recognize UnsetPoint; IsValid tests each coordinate.
  bool IsUnsetPoint() const { return x == ON_UNSET_VALUE; }
  double DistanceTo(const ON_3dPoint& p) const;
  double DistanceToSquared(const ON_3dPoint& p) const;
  void Set(double x_, double y_, double z_) { x = x_; y = y_; z = z_; }
  // Includes translation and, for a projective matrix, the divide by w.
  void Transform(const ON_Xform& xform);
  bool IsZero() const { return x == 0 && y == 0 && z == 0; }

  // The operators that touch a vector's members are defined after ON_3dVector, where that type is
  // complete.
  ON_3dPoint& operator+=(const ON_3dVector& v);
  ON_3dPoint& operator-=(const ON_3dVector& v);
  ON_3dPoint& operator+=(const ON_3dPoint& p) { x += p.x; y += p.y; z += p.z; return *this; }
  ON_3dPoint& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  ON_3dPoint& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
  // The sum of two positions is a step toward averages and weighted sums, as in
  // ON_BoundingBox::Center.
  ON_3dPoint operator+(const ON_3dPoint& p) const { return {x + p.x, y + p.y, z + p.z}; }
  ON_3dPoint operator+(const ON_3dVector& v) const;
  ON_3dPoint operator-(const ON_3dVector& v) const;
  // The displacement from p to this point.
  ON_3dVector operator-(const ON_3dPoint& p) const;
  ON_3dPoint operator*(double s) const { return {x * s, y * s, z * s}; }
  ON_3dPoint operator/(double s) const { return {x / s, y / s, z / s}; }
  friend ON_3dPoint operator*(double s, const ON_3dPoint& p) { return p * s; }
  friend bool operator==(const ON_3dPoint& a, const ON_3dPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  friend bool operator!=(const ON_3dPoint& a, const ON_3dPoint& b) { return !(a == b); }
};

class ON_3dVector {
 public:
  double x = 0, y = 0, z = 0;
  ON_3dVector() = default;
  constexpr ON_3dVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit ON_3dVector(const double* v) : x(v[0]), y(v[1]), z(v[2]) {}
  explicit ON_3dVector(const ON_3dPoint& p) : x(p.x), y(p.y), z(p.z) {}
  static const ON_3dVector ZeroVector;
  static const ON_3dVector XAxis;
  static const ON_3dVector YAxis;
  static const ON_3dVector ZAxis;
  static const ON_3dVector UnsetVector;

  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z); }
  double Length() const;
  // Squares the components directly, so one beyond about 1e154 gives infinity where Length still
  // gives a finite value.
  double LengthSquared() const { return x * x + y * y + z * z; }
  // False, leaving the vector unchanged, when its length is 0 or not finite.
  bool Unitize();
  ON_3dVector UnitVector() const;  // the zero vector when Unitize fails
  bool IsZero() const { return x == 0 && y == 0 && z == 0; }
  // Compares each component, not the length: with a tolerance of 1, (1, 1, 1) is tiny although its
  // length is about 1.73.
  bool IsTiny(double tiny_tol = ON_ZERO_TOLERANCE) const;
  bool IsUnitVector() const;
  void Reverse() { x = -x; y = -y; z = -z; }
  // Sets this to a unit vector perpendicular to v; false when v is zero.
  bool PerpendicularTo(const ON_3dVector& v);
  // 1 parallel, -1 antiparallel, 0 otherwise, within angle tolerance (radians).
  int IsParallelTo(const ON_3dVector& v, double angle_tolerance = ON_PI / 180.0) const;
  // False when either vector is zero, as IsParallelTo gives 0, so a zero vector is neither
  // parallel nor perpendicular.
  bool IsPerpendicularTo(const ON_3dVector& v, double angle_tolerance = ON_PI / 180.0) const;
  void Transform(const ON_Xform& xform);  // ignores translation
  // False, with the vector unchanged, for a zero or invalid axis.
  bool Rotate(double angle_radians, const ON_3dVector& axis);
  void Set(double x_, double y_, double z_) { x = x_; y = y_; z = z_; }

  ON_3dVector operator-() const { return {-x, -y, -z}; }
  ON_3dVector operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  ON_3dVector operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  ON_3dVector operator*(double s) const { return {x * s, y * s, z * s}; }
  // Division by 0 is not caught and gives infinities or NaN; use Unitize to normalize a vector
  // that may be zero.
  ON_3dVector operator/(double s) const { return {x / s, y / s, z / s}; }
  // The operand type picks the meaning of *: a double scales, a vector gives the dot product, so d
  // * d is the squared length.
  double operator*(const ON_3dVector& v) const { return x * v.x + y * v.y + z * v.z; }  // dot
  ON_3dVector& operator+=(const ON_3dVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  ON_3dVector& operator-=(const ON_3dVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  ON_3dVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  ON_3dVector& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
  friend ON_3dVector operator*(double s, const ON_3dVector& v) { return v * s; }
  friend bool operator==(const ON_3dVector& a, const ON_3dVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  friend bool operator!=(const ON_3dVector& a, const ON_3dVector& b) { return !(a == b); }
};

inline ON_3dPoint::ON_3dPoint(const ON_3dVector& v) : x(v.x), y(v.y), z(v.z) {}
inline ON_3dPoint& ON_3dPoint::operator+=(const ON_3dVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
inline ON_3dPoint& ON_3dPoint::operator-=(const ON_3dVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
inline ON_3dPoint ON_3dPoint::operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
inline ON_3dPoint ON_3dPoint::operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
inline ON_3dVector ON_3dPoint::operator-(const ON_3dPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }

double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b);
// Right-handed: X cross Y is Z. Swapping the arguments flips the sign.
ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b);

// Homogeneous point (x, y, z, w); the Euclidean point is (x/w, y/w, z/w).
class ON_4dPoint {
 public:
  // w starts at 1, so a default point stands for the Euclidean origin.
  double x = 0, y = 0, z = 0, w = 1;
  ON_4dPoint() = default;
  constexpr ON_4dPoint(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Weighted form of a Euclidean point: (x*w, y*w, z*w, w).
  static ON_4dPoint FromEuclidean(const ON_3dPoint& p, double weight) { return {p.x * weight, p.y * weight, p.z * weight, weight}; }
  // Undoes FromEuclidean for a nonzero weight: (1, 2, 3) with weight 2 is stored as (2, 4, 6, 2)
  // and divides back to (1, 2, 3). With w = 0 nothing is divided.
  ON_3dPoint EuclideanPoint() const;
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  // Stays homogeneous: no divide takes place until EuclideanPoint.
  void Transform(const ON_Xform& xform);
  // Compares the stored values, so (2, 4, 6, 2) and (1, 2, 3, 1) differ although they are the same
  // Euclidean point.
  friend bool operator==(const ON_4dPoint& a, const ON_4dPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
};

// An ordered pair of ends that may run either way. The direction is kept: ParameterAt(0) is the
// first end even when it is the larger one.
class ON_Interval {
 public:
  double m_t[2] = {ON_UNSET_VALUE, ON_UNSET_VALUE};
  ON_Interval() = default;
  constexpr ON_Interval(double t0, double t1) : m_t{t0, t1} {}
  static const ON_Interval EmptyInterval;
  double operator[](int i) const { return m_t[i ? 1 : 0]; }
  double& operator[](int i) { return m_t[i ? 1 : 0]; }
  double Min() const { return m_t[0] <= m_t[1] ? m_t[0] : m_t[1]; }
  double Max() const { return m_t[0] <= m_t[1] ? m_t[1] : m_t[0]; }
  // Signed: the interval (5, 2) has length -3.
  double Length() const { return m_t[1] - m_t[0]; }
  double Mid() const { return 0.5 * (m_t[0] + m_t[1]); }
  bool IsValid() const { return ON_IsValid(m_t[0]) && ON_IsValid(m_t[1]); }
  // Strict, so an interval with equal ends is valid yet neither increasing nor decreasing.
  bool IsIncreasing() const { return IsValid() && m_t[0] < m_t[1]; }
  bool IsDecreasing() const { return IsValid() && m_t[0] > m_t[1]; }
  bool IsEmptyInterval() const { return m_t[0] == ON_UNSET_VALUE && m_t[1] == ON_UNSET_VALUE; }
  // Stores both values even when the result is false.
  bool Set(double t0, double t1) { m_t[0] = t0; m_t[1] = t1; return IsValid(); }
  // (1-s)*t0 + s*t1.
  double ParameterAt(double s) const;
  // Inverse of ParameterAt; ON_UNSET_VALUE for a zero-length interval.
  double NormalizedParameterAt(double t) const;
  // Accepts either direction. The open test leaves out both ends, so a zero-length interval then
  // includes nothing.
  bool Includes(double t, bool test_open_interval = false) const;
  void Swap() { double t = m_t[0]; m_t[0] = m_t[1]; m_t[1] = t; }
  // Swaps a decreasing interval; still false afterwards for an invalid or zero-length one.
  bool MakeIncreasing();
  friend bool operator==(const ON_Interval& a, const ON_Interval& b) { return a.m_t[0] == b.m_t[0] && a.m_t[1] == b.m_t[1]; }
  friend bool operator!=(const ON_Interval& a, const ON_Interval& b) { return !(a == b); }
};

// A directed segment. PointAt and the two-argument ClosestPointTo treat it as an infinite line,
// while the one-argument form and DistanceTo stop at the ends.
class ON_Line {
 public:
  ON_3dPoint from, to;
  ON_Line() = default;
  constexpr ON_Line(const ON_3dPoint& a, const ON_3dPoint& b) : from(a), to(b) {}
  ON_3dPoint& operator[](int i) { return i == 0 ? from : to; }
  const ON_3dPoint& operator[](int i) const { return i == 0 ? from : to; }
  double Length() const { return from.DistanceTo(to); }
  // Not normalized: its length is the segment's length, which makes t = 1 land on the far end.
  // Tangent is the unit form.
  ON_3dVector Direction() const { return to - from; }
  ON_3dVector Tangent() const;
  ON_3dPoint PointAt(double t) const;
  // Parameter of the closest point on the infinite line; false for a zero-length line.
  bool ClosestPointTo(const ON_3dPoint& p, double* t) const;
  ON_3dPoint ClosestPointTo(const ON_3dPoint& p) const;  // on the segment
  double DistanceTo(const ON_3dPoint& p) const;          // to the segment
  bool IsValid() const { return from.IsValid() && to.IsValid() && from != to; }
  bool Transform(const ON_Xform& xform);
};

class ON_BoundingBox {
 public:
  // Empty: min > max (the unset box).
  ON_3dPoint m_min = ON_3dPoint(1.0, 0.0, 0.0);
  // One inverted axis is enough for IsValid to fail, so only x is out of order.
  ON_3dPoint m_max = ON_3dPoint(-1.0, 0.0, 0.0);
  ON_BoundingBox() = default;
  // Stores the corners as given without sorting them; if they are swapped on some axis the box
  // counts as empty.
  constexpr ON_BoundingBox(const ON_3dPoint& mn, const ON_3dPoint& mx) : m_min(mn), m_max(mx) {}
  static const ON_BoundingBox EmptyBoundingBox;
  bool IsValid() const;
  bool IsEmpty() const { return !IsValid(); }
  void Destroy() { *this = ON_BoundingBox(); }
  const ON_3dPoint& Min() const { return m_min; }
  const ON_3dPoint& Max() const { return m_max; }
  // The default empty box gives (0, 0, 0) here, which looks like a real center, so test IsValid
  // first.
  ON_3dPoint Center() const { return (m_min + m_max) * 0.5; }
  ON_3dVector Diagonal() const { return m_max - m_min; }
  // Grows to include p (an empty box becomes the point).
  bool Set(const ON_3dPoint& p, bool grow);
  // An empty b changes nothing, and an empty box takes over b.
  void Union(const ON_BoundingBox& b);
  bool IsPointIn(const ON_3dPoint& p, bool strictly_in = false) const;
  // Corner i in 0..7: bit 0 picks x max, bit 1 y max, bit 2 z max.
  ON_3dPoint Corner(int i) const;
  // Clamps each coordinate, so a point inside comes back unchanged. The box must be valid for the
  // result to lie in it.
  ON_3dPoint ClosestPoint(const ON_3dPoint& p) const;
  // The box of the 8 transformed corners.
  bool Transform(const ON_Xform& xform);
};
