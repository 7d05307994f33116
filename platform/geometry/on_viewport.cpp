/*
 * Keeps a camera, a frustum and a pixel port, and derives from them the matrices between world,
 * camera, clip and screen coordinates. The setters check their input before storing it, and the
 * matrices are rebuilt from the stored state at each request, so there is no cache to refresh.
 * GetXform chains the three single-step matrices and inverts the chain to go backwards;
 * GetFrustumLine and GetWorldToScreenScale rest on it. ZoomBoundingBox works the other way, from a
 * box and the port to a new frustum and camera location.
 */
#include "on_viewport.h"

#include <algorithm>
#include <cmath>

#include "on_xform.h"

namespace {
bool Finite(const ON_3dVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const ON_3dPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
}  // namespace

// ---- ON_Circle ----
ON_Circle::ON_Circle(const ON_Plane& p, const ON_3dPoint& center, double r) : plane(p), radius(r) {
  // The circle keeps p's axes; p's own origin is replaced by center.
  plane.SetOrigin(center);
}

ON_Circle::ON_Circle(const ON_3dPoint& center, double r) : radius(r) { plane.SetOrigin(center); }

bool ON_Circle::IsValid() const { return plane.IsValid() && std::isfinite(radius) && radius > 0.0; }

ON_3dPoint ON_Circle::PointAt(double t) const {
  return plane.origin + plane.xaxis * (radius * std::cos(t)) + plane.yaxis * (radius * std::sin(t));
}

// ---- ON_Viewport ----
ON_Viewport::ON_Viewport() {
  // Width 80/3 over height 20 is 4:3, the shape of the default 400 x 300 port, so a world unit
  // covers as many pixels across as down.
  m_left = -40.0 / 3.0;
  m_right = 40.0 / 3.0;
}

bool ON_Viewport::IsValid() const {
  // The cross product has zero length when up is zero or parallel to the direction, and then no
  // camera X axis exists. NaN in a frustum value makes its comparison false, so it counts as
  // invalid.
  return Finite(m_location) && m_direction.Length() > 0 && ON_CrossProduct(m_direction, m_up).Length() > 0 &&
         m_left < m_right && m_bottom < m_top && 0 < m_near && m_near < m_far && m_port_left < m_port_right &&
         m_port_top < m_port_bottom;
}

bool ON_Viewport::SetProjection(ON::view_projection projection) {
  if (projection != ON::parallel_view && projection != ON::perspective_view) return false;
  // Without this return, a repeated call would scale the frustum again.
  if (projection == m_projection) return true;
  // The extent seen at the frustum's middle distance stays the same.
  const double target = 0.5 * (m_near + m_far);
  // The two factors are reciprocals, so switching there and back restores the extents up to
  // rounding. With near 1 and far 9 the target is 5: a perspective half-width of 2 becomes 10 in
  // parallel, and 2 again on return.
  const double k = projection == ON::parallel_view ? target / m_near : m_near / target;
  m_left *= k;
  m_right *= k;
  m_bottom *= k;
  m_top *= k;
  m_projection = projection;
  return true;
}

bool ON_Viewport::SetCameraLocation(const ON_3dPoint& location) {
  if (!Finite(location)) return false;
  m_location = location;
  return true;
}

bool ON_Viewport::SetCameraDirection(const ON_3dVector& direction) {
  if (!Finite(direction) || direction.Length() <= ON_ZERO_TOLERANCE) return false;
  // Both vectors are unit length here, so the tolerance bounds the sine of their angle, whatever
  // the input lengths.
  if (ON_CrossProduct(direction.UnitVector(), m_up.UnitVector()).Length() <= ON_ZERO_TOLERANCE) return false;
  m_direction = direction.UnitVector();
  return true;
}

bool ON_Viewport::SetCameraUp(const ON_3dVector& up) {
  if (!Finite(up) || up.Length() <= ON_ZERO_TOLERANCE) return false;
  if (ON_CrossProduct(m_direction, up.UnitVector()).Length() <= ON_ZERO_TOLERANCE) return false;
  m_up = up.UnitVector();
  return true;
}

bool ON_Viewport::SetCamera(const ON_3dPoint& location, const ON_3dVector& direction, const ON_3dVector& up) {
  if (!Finite(location) || !Finite(direction) || !Finite(up)) return false;
  if (direction.Length() <= ON_ZERO_TOLERANCE || up.Length() <= ON_ZERO_TOLERANCE) return false;
  // The new vectors are tested against each other, not against the stored ones, and before the
  // first assignment, so a refusal cannot leave a half-changed camera.
  if (ON_CrossProduct(direction.UnitVector(), up.UnitVector()).Length() <= ON_ZERO_TOLERANCE) return false;
  m_location = location;
  m_direction = direction.UnitVector();
  m_up = up.UnitVector();
  return true;
}

ON_3dVector ON_Viewport::CameraZ() const { return (-m_direction).UnitVector(); }

ON_3dVector ON_Viewport::CameraX() const { return ON_CrossProduct(m_up, CameraZ()).UnitVector(); }

// Rebuilt from Z and X because m_up need not be perpendicular to the direction; a tilted up vector
// still gives an orthogonal frame.
ON_3dVector ON_Viewport::CameraY() const { return ON_CrossProduct(CameraZ(), CameraX()).UnitVector(); }

bool ON_Viewport::SetFrustum(double left, double right, double bottom, double top, double near_dist, double far_dist) {
  // The ordering test below would let an infinite far distance through, hence this separate check.
  for (double v : {left, right, bottom, top, near_dist, far_dist})
    if (!std::isfinite(v)) return false;
  if (!(left < right && bottom < top && 0 < near_dist && near_dist < far_dist)) return false;
  m_left = left;
  m_right = right;
  m_bottom = bottom;
  m_top = top;
  m_near = near_dist;
  m_far = far_dist;
  return true;
}

bool ON_Viewport::GetFrustum(double* left, double* right, double* bottom, double* top, double* near_dist,
                             double* far_dist) const {
  // A null pointer skips that value.
  if (left) *left = m_left;
  if (right) *right = m_right;
  if (bottom) *bottom = m_bottom;
  if (top) *top = m_top;
  if (near_dist) *near_dist = m_near;
  if (far_dist) *far_dist = m_far;
  return true;
}

bool ON_Viewport::SetScreenPort(int left, int right, int bottom, int top) {
  if (!(left < right && top < bottom)) return false;
  m_port_left = left;
  m_port_right = right;
  m_port_bottom = bottom;
  m_port_top = top;
  return true;
}

bool ON_Viewport::GetScreenPort(int* left, int* right, int* bottom, int* top) const {
  if (left) *left = m_port_left;
  if (right) *right = m_port_right;
  if (bottom) *bottom = m_port_bottom;
  if (top) *top = m_port_top;
  return true;
}

bool ON_Viewport::WorldToCamera(ON_Xform& xform) const {
  if (!IsValid()) return false;
  const ON_3dVector X = CameraX(), Y = CameraY(), Z = CameraZ();
  const ON_3dVector o(m_location);
  // The rows are the camera axes, and the last column moves the camera location to the origin.
  // With the default camera at z = 100, the world origin gets camera z = -100.
  const double m[4][4] = {{X.x, X.y, X.z, -(X * o)},
                          {Y.x, Y.y, Y.z, -(Y * o)},
                          {Z.x, Z.y, Z.z, -(Z * o)},
                          {0, 0, 0, 1}};
  xform = ON_Xform(m);
  return true;
}

bool ON_Viewport::CameraToClip(ON_Xform& xform) const {
  if (!IsValid()) return false;
  const double l = m_left, r = m_right, b = m_bottom, t = m_top, n = m_near, f = m_far;
  if (m_projection == ON::perspective_view) {
    // The last row sets w = -z, so the later divide by w shrinks things with distance. At z = -n
    // the third row gives -n over w = n, which is -1; at z = -f it gives f over f, which is 1.
    const double m[4][4] = {{2 * n / (r - l), 0, (r + l) / (r - l), 0},
                            {0, 2 * n / (t - b), (t + b) / (t - b), 0},
                            {0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)},
                            {0, 0, -1, 0}};
    xform = ON_Xform(m);
  } else {
    // w stays 1, so size does not depend on depth, and z maps linearly to [-1, 1].
    const double m[4][4] = {{2 / (r - l), 0, 0, -(r + l) / (r - l)},
                            {0, 2 / (t - b), 0, -(t + b) / (t - b)},
                            {0, 0, -2 / (f - n), -(f + n) / (f - n)},
                            {0, 0, 0, 1}};
    xform = ON_Xform(m);
  }
  return true;
}

bool ON_Viewport::ClipToScreen(ON_Xform& xform) const {
  if (!IsValid()) return false;
  const double w = m_port_right - m_port_left, h = m_port_bottom - m_port_top;
  // The negative y scale turns upward clip y into downward pixels: y = 1 lands on the port's top
  // edge. Depth goes from [-1, 1] to [0, 1].
  const double m[4][4] = {{w / 2, 0, 0, m_port_left + w / 2},
                          {0, -h / 2, 0, m_port_top + h / 2},
                          {0, 0, 0.5, 0.5},
                          {0, 0, 0, 1}};
  xform = ON_Xform(m);
  return true;
}

bool ON_Viewport::GetXform(ON::coordinate_system from, ON::coordinate_system to, ON_Xform& xform) const {
  // Numbers the systems along the chain, so that steps[i] leads from rank i to rank i + 1; an
  // unknown value gives -1.
  auto rank = [](ON::coordinate_system cs) {
    switch (cs) {
      case ON::world_cs: return 0;
      case ON::camera_cs: return 1;
      case ON::clip_cs: return 2;
      case ON::screen_cs: return 3;
    }
    return -1;
  };
  const int a = rank(from), b = rank(to);
  if (a < 0 || b < 0 || !IsValid()) return false;
  ON_Xform steps[3];
  if (!WorldToCamera(steps[0]) || !CameraToClip(steps[1]) || !ClipToScreen(steps[2])) return false;
  ON_Xform m = ON_Xform::IdentityTransformation;
  // Points are column vectors, so each later step multiplies on the left. Screen to camera (3 to
  // 1) builds steps[2] * steps[1] and inverts it below; equal ranks leave the identity.
  for (int i = std::min(a, b); i < std::max(a, b); ++i) m = steps[i] * m;
  if (a > b && !m.Invert()) return false;
  xform = m;
  return true;
}

bool ON_Viewport::GetFrustumLine(double screen_x, double screen_y, ON_Line& world_line) const {
  if (!IsValid() || !std::isfinite(screen_x) || !std::isfinite(screen_y)) return false;
  const double w = m_port_right - m_port_left, h = m_port_bottom - m_port_top;
  // For the default port, (100, 75) gives u = 0.25 and v = 0.75, hence x = -6.67 and y = 5 on the
  // default frustum. Points outside the port are extrapolated, not refused.
  const double u = (screen_x - m_port_left) / w, v = 1.0 - (screen_y - m_port_top) / h;  // 0..1, v upwards
  const double x = m_left + u * (m_right - m_left), y = m_bottom + v * (m_top - m_bottom);
  ON_3dPoint nearPoint(x, y, -m_near), farPoint(x, y, -m_far);
  // Perspective rays spread from the eye, so x and y grow by far / near; in parallel view they
  // stay the same.
  if (m_projection == ON::perspective_view) farPoint = ON_3dPoint(x * m_far / m_near, y * m_far / m_near, -m_far);
  ON_Xform cameraToWorld;
  if (!GetXform(ON::camera_cs, ON::world_cs, cameraToWorld)) return false;
  world_line = ON_Line(cameraToWorld * nearPoint, cameraToWorld * farPoint);
  return true;
}

bool ON_Viewport::GetWorldToScreenScale(const ON_3dPoint& point, double* pixels_per_unit) const {
  ON_Xform w2s;
  if (!pixels_per_unit || !Finite(point) || !GetXform(ON::world_cs, ON::screen_cs, w2s)) return false;
  // A step along camera X keeps the depth, so both points share one scale. The default viewport
  // gives 400 / (80/3) = 15 pixels per unit.
  const ON_3dPoint a = w2s * point, b = w2s * (point + CameraX());
  const double s = std::hypot(b.x - a.x, b.y - a.y);
  if (!std::isfinite(s)) return false;
  *pixels_per_unit = s;
  return true;
}

bool ON_Viewport::ZoomBoundingBox(const ON_BoundingBox& box, int margin_pixels) {
  if (!box.IsValid() || !IsValid()) return false;
  const ON_3dVector X = CameraX(), Y = CameraY(), Z = CameraZ();
  const ON_3dPoint c = box.Center();
  double rx = 0, ry = 0, rz = 0;
  // Half-extents are taken along the camera axes, since the box is aligned to other axes in a
  // turned view.
  for (int i = 0; i < 8; ++i) {
    const ON_3dVector d = box.Corner(i) - c;
    rx = std::max(rx, std::fabs(d * X));
    ry = std::max(ry, std::fabs(d * Y));
    rz = std::max(rz, std::fabs(d * Z));
  }
  // The floor keeps the sizes and distances below positive for a box shrunk to a point.
  const double radius = std::max({rx, ry, rz, 1e-3});
  const double w = ScreenPortWidth(), h = ScreenPortHeight();
  // The fraction of the shorter side left inside the margins: 20 pixels on 400 x 300 leaves 260 /
  // 300. The inner floor of one pixel keeps it positive when the margins use up the whole side.
  const double usable = std::max(1.0, std::min(w, h) - 2.0 * margin_pixels) / std::min(w, h);
  // The width need is converted to a height through the port's aspect, and the larger need wins.
  // On 400 x 300, rx = 4 and ry = 2 give max(3, 2) / 0.867 = 3.46.
  double halfH = std::max(rx * h / w, ry) / usable;
  // Happens when the box has no extent across the view, such as a segment along the view
  // direction.
  if (halfH <= 0) halfH = radius;
  const double halfW = halfH * w / h;
  const double distance = 4.0 * radius + rz + 1.0;
  const ON_3dPoint location = c + Z * distance;
  if (m_projection == ON::perspective_view) {
    // Half-height at the box centre's distance gives the near-plane frustum by similar triangles.
    const double n = std::max(distance - rz - radius, distance * 0.01);
    // With rx = 4, ry = 2 and rz = 3 the distance is 20 and n is 13, so k = 0.65 and the
    // half-height 3.46 becomes 2.25 at the near plane.
    const double k = n / distance;
    if (!SetFrustum(-halfW * k, halfW * k, -halfH * k, halfH * k, n, distance + rz + 10 * radius)) return false;
  } else {
    if (!SetFrustum(-halfW, halfW, -halfH, halfH, 0.01 * distance, distance + rz + 10 * radius)) return false;
  }
  // Moved only after SetFrustum has accepted the values, so a refusal leaves the camera where it
  // was.
  m_location = location;
  return true;
}
