#pragma once
// ON_Circle and ON_Viewport: a camera, its frustum and the screen port it is
// shown in, with the transforms between world, camera, clip and screen
// coordinates.
//
// Camera coordinates: origin at the camera location, X to the right, Y up,
// Z pointing back from the view direction (a point in front has z < 0).
// Clip coordinates: the frustum maps to [-1, 1] in x and y (left/bottom to
// right/top) and z (near to far). Screen coordinates: pixels of the port,
// x from its left edge to the right, y from its top edge downwards.
#include "on_plane.h"

namespace ON {
enum view_projection : unsigned int { unknown_view = 0, parallel_view = 1, perspective_view = 2 };
enum coordinate_system : unsigned int { world_cs = 1, camera_cs = 2, clip_cs = 3, screen_cs = 4 };
}  // namespace ON

class ON_Circle {
 public:
  ON_Plane plane;
  double radius = 1.0;
  ON_Circle() = default;
  ON_Circle(const ON_Plane& p, double r) : plane(p), radius(r) {}
  ON_Circle(const ON_Plane& p, const ON_3dPoint& center, double r);
  ON_Circle(const ON_3dPoint& center, double r);  // in a plane parallel to world XY
  bool IsValid() const;
  const ON_3dPoint& Center() const { return plane.origin; }
  const ON_3dVector& Normal() const { return plane.zaxis; }
  double Radius() const { return radius; }
  // The point at angle t (radians) from the plane's X axis towards its Y axis.
  ON_3dPoint PointAt(double t) const;
};

class ON_Viewport {
 public:
  ON_Viewport();  // parallel, looking down world -Z from (0, 0, 100), frustum [-10, 10]^2, port 400 x 300

  bool IsValid() const;
  bool IsPerspectiveProjection() const { return m_projection == ON::perspective_view; }
  bool IsParallelProjection() const { return m_projection == ON::parallel_view; }
  // Keeps the camera and the frustum's extent at the target distance.
  bool SetProjection(ON::view_projection projection);
  ON::view_projection Projection() const { return m_projection; }

  // Each setter refuses (false, nothing changed) what is not finite or not
  // usable: a zero direction or up vector, or one parallel to the other.
  bool SetCameraLocation(const ON_3dPoint& location);
  bool SetCameraDirection(const ON_3dVector& direction);
  bool SetCameraUp(const ON_3dVector& up);
  // All three at once (no intermediate state where direction and up are parallel).
  bool SetCamera(const ON_3dPoint& location, const ON_3dVector& direction, const ON_3dVector& up);
  ON_3dPoint CameraLocation() const { return m_location; }
  ON_3dVector CameraDirection() const { return m_direction; }
  ON_3dVector CameraUp() const { return m_up; }
  // The unit camera frame: X right, Y up, Z = -direction.
  ON_3dVector CameraX() const;
  ON_3dVector CameraY() const;
  ON_3dVector CameraZ() const;

  // Frustum in camera coordinates at the near plane: 0 < near < far, left < right, bottom < top.
  bool SetFrustum(double left, double right, double bottom, double top, double near_dist, double far_dist);
  bool GetFrustum(double* left, double* right, double* bottom, double* top, double* near_dist = nullptr,
                  double* far_dist = nullptr) const;
  // Screen port in pixels (left < right, top < bottom for a downward y).
  bool SetScreenPort(int left, int right, int bottom, int top);
  bool GetScreenPort(int* left, int* right, int* bottom, int* top) const;
  int ScreenPortWidth() const { return m_port_right - m_port_left; }
  int ScreenPortHeight() const { return m_port_bottom - m_port_top; }

  // Transform from one coordinate system to another (see the top of this file).
  bool GetXform(ON::coordinate_system from, ON::coordinate_system to, ON_Xform& xform) const;
  // The line from the near to the far plane through screen point (x, y).
  bool GetFrustumLine(double screen_x, double screen_y, ON_Line& world_line) const;
  // Pixels per world unit at a world point, measured along the camera X axis.
  bool GetWorldToScreenScale(const ON_3dPoint& point, double* pixels_per_unit) const;
  // Keeps the camera direction and moves and sizes the frustum so that the
  // box fills the port with the given margin in pixels.
  bool ZoomBoundingBox(const ON_BoundingBox& box, int margin_pixels = 20);

 private:
  bool WorldToCamera(ON_Xform& xform) const;
  bool CameraToClip(ON_Xform& xform) const;
  bool ClipToScreen(ON_Xform& xform) const;

  ON::view_projection m_projection = ON::parallel_view;
  ON_3dPoint m_location{0, 0, 100};
  ON_3dVector m_direction{0, 0, -1};
  ON_3dVector m_up{0, 1, 0};
  double m_left = -10, m_right = 10, m_bottom = -10, m_top = 10, m_near = 0.1, m_far = 1000;
  int m_port_left = 0, m_port_right = 400, m_port_top = 0, m_port_bottom = 300;
};
