/*
 * Draws a document into four standing views and passes synthetic mouse input to the enabled
 * callbacks. A pipeline copies the camera's transforms when it is built, so set the camera first;
 * DrawFrame then runs the conduits channel by channel around the document's objects. World
 * geometry goes to camera space, is tested against the near plane in perspective, and reaches the
 * canvas in pixels; with a null canvas the strokes are only counted. The views, the active view,
 * the enabled conduits and the mouse callbacks sit in process-wide tables. A mouse event first
 * draws its view if something changed since the last frame, then tells the callbacks.
 */
#include "rh_view.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <memory>

#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

// Views and viewports draw from this one counter, so a number names either a view or a viewport
// and never both. It starts at 1, which leaves 0 free to mean none.
unsigned int NextViewSerial() {
  static unsigned int next = 0;
  return ++next;
}

const ON_Color kBackground(200, 200, 200);
const ON_Color kSelected(255, 255, 0);

// Never destroyed: the views live as long as the process, as the host's main
// window keeps them, and nothing may reach a destroyed view during exit.
std::vector<CRhinoView*>& ViewTable() {
  static auto* views = new std::vector<CRhinoView*>();
  return *views;
}

// Handed out by reference for both reading and assigning. It stays null until StandardViews()
// first fills the view table, so readers must make that call before they look here.
CRhinoView*& ActiveViewSlot() {
  static CRhinoView* active = nullptr;
  return active;
}

// The standard camera of a named view, on a port of 400 x 300 pixels.
ON_Viewport StandardViewport(int index) {
  ON_Viewport vp;
  vp.SetScreenPort(0, 400, 300, 0);
  // The half width follows the port's 4:3 shape: 400 pixels over 26.67 units and 300 pixels over
  // 20 units both give 15 pixels a unit, so circles are not stretched.
  const double halfH = 10.0, halfW = halfH * 400.0 / 300.0;
  switch (index) {
    case 0:  // Top
      vp.SetCamera(ON_3dPoint(0, 0, 100), ON_3dVector(0, 0, -1), ON_3dVector(0, 1, 0));
      break;
    case 1:  // Front
      vp.SetCamera(ON_3dPoint(0, -100, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
      break;
    case 2:  // Right
      vp.SetCamera(ON_3dPoint(100, 0, 0), ON_3dVector(-1, 0, 0), ON_3dVector(0, 0, 1));
      break;
    default: {  // Perspective: from the front-right, above, towards the origin
      const ON_3dPoint eye(40, -60, 35);
      vp.SetCamera(eye, ON_3dPoint(0, 0, 0) - eye, ON_3dVector(0, 0, 1));
      vp.SetProjection(ON::perspective_view);
      // The frustum is given at the near plane, so the half sizes are scaled down by near over
      // distance. The eye is about 80.16 from the origin, the near half height is 10 / 80.16 =
      // 0.125, and at the origin's depth the view spans the same 20 units as the parallel views.
      const double distance = ON_3dVector(eye).Length(), n = 1.0;
      vp.SetFrustum(-halfW * n / distance, halfW * n / distance, -halfH * n / distance, halfH * n / distance, n, 1000);
      return vp;
    }
  }
  vp.SetFrustum(-halfW, halfW, -halfH, halfH, 0.1, 1000);
  return vp;
}

// The position in this list is the index that StandardViewport and StandardConstructionPlane
// switch on, so the three must be kept in the same order.
const wchar_t* const kStandardNames[] = {L"Top", L"Front", L"Right", L"Perspective"};

// The normals point at the cameras of the matching views: Front's axes x and z give the normal -y,
// where its camera stands, and world yz gives +x for Right. Top and Perspective share world xy.
ON_Plane StandardConstructionPlane(int index) {
  if (index == 1) return ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1));  // Front
  if (index == 2) return ON_Plane::World_yz;                                                         // Right
  return ON_Plane::World_xy;
}

// Never destroyed: conduits and mouse callbacks that are static objects of a
// plug-in disable themselves while the process exits, after this library's
// own statics would be gone.
std::vector<CRhinoDisplayConduit*>& ConduitTable() {
  static auto* conduits = new std::vector<CRhinoDisplayConduit*>();
  return *conduits;
}

std::vector<CRhinoMouseCallback*>& MouseTable() {
  static auto* callbacks = new std::vector<CRhinoMouseCallback*>();
  return *callbacks;
}

ON_3dPoint Lerp(const ON_3dPoint& a, const ON_3dPoint& b, double t) { return a + (b - a) * t; }

}  // namespace

// ---- views ----
bool CRhinoViewport::SetVP(const ON_Viewport& vp, bool) {
  // An invalid camera is refused and the old one stays in force. No counter is touched on success;
  // DrawnAsNow notices the new camera by comparing matrices.
  if (!vp.IsValid()) return false;
  m_vp = vp;
  return true;
}

CRhinoView::CRhinoView(const wchar_t* name, const ON_Viewport& vp) {
  m_sn = NextViewSerial();
  m_viewport.m_sn = NextViewSerial();
  m_viewport.m_name = name ? name : L"";
  m_viewport.m_vp = vp;
  // The back pointer lets StateFor read the view's redraw count, so the viewport must not outlive
  // its view.
  m_viewport.m_view = this;
}

namespace {
std::function<HWND(CRhinoView&, HWND)>& WindowMaker() {
  static auto* maker = new std::function<HWND(CRhinoView&, HWND)>();
  return *maker;
}
}  // namespace

HWND CRhinoView::GetSafeHwnd() {
  // The maker runs at each call and is given the handle from last time, so it can return that one
  // or a replacement; whatever it returns is stored. With no maker set, the stored handle comes
  // back as it is.
  if (WindowMaker()) m_hwnd = WindowMaker()(*this, m_hwnd);
  return m_hwnd;
}

// An empty function switches window making off again; handles the views already hold are kept.
void CRhinoView::SetWindowMaker(std::function<HWND(CRhinoView&, HWND)> maker) { WindowMaker() = std::move(maker); }

CRhinoView* CRhinoView::FromRuntimeSerialNumber(unsigned int sn) {
  if (sn == 0) return nullptr;
  // Accepts a view's number or its viewport's number, which the shared counter keeps apart. The
  // call also creates the views if nothing has asked for them yet.
  for (CRhinoView* v : vorlane::host::StandardViews())
    if (v->RuntimeSerialNumber() == sn || v->ActiveViewport().ViewportSerialNumber() == sn) return v;
  return nullptr;
}

CRhinoView* CRhinoApp::ActiveView() const {
  // Called for its side effect: the first call creates the views and makes Perspective active.
  // Without it the slot could still be null here.
  vorlane::host::StandardViews();
  return ActiveViewSlot();
}

void CRhinoApp::SetActiveView(CRhinoView* view) {
  // Null is ignored, so once a view is active there is always an active one.
  if (view) ActiveViewSlot() = view;
}

// ---- the pipeline ----
CRhinoDisplayPipeline::CRhinoDisplayPipeline(CRhinoViewport& viewport, CRhinoDoc* doc, CRhinoDisplayCanvas* canvas)
    : m_viewport(viewport), m_doc(doc), m_canvas(canvas) {
  // These are copies: a camera changed later is not seen by this pipeline. If either transform
  // cannot be had, m_ready stays false and the world-space drawing calls draw nothing.
  const ON_Viewport& vp = viewport.VP();
  m_ready = vp.GetXform(ON::world_cs, ON::camera_cs, m_worldToCamera) &&
            vp.GetXform(ON::camera_cs, ON::screen_cs, m_cameraToScreen);
  vp.GetFrustum(nullptr, nullptr, nullptr, nullptr, &m_near, nullptr);
  m_perspective = vp.IsPerspectiveProjection();
}

bool CRhinoDisplayPipeline::ToCamera(const ON_3dPoint& world, ON_3dPoint& camera) const {
  // A NaN or infinite coordinate fails here, before it can reach the clipping or the canvas.
  if (!m_ready || !std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z)) return false;
  // World to camera is rigid: no projective row to divide by.
  const ON_Xform& m = m_worldToCamera;
  camera.x = m[0][0] * world.x + m[0][1] * world.y + m[0][2] * world.z + m[0][3];
  camera.y = m[1][0] * world.x + m[1][1] * world.y + m[1][2] * world.z + m[1][3];
  camera.z = m[2][0] * world.x + m[2][1] * world.y + m[2][2] * world.z + m[2][3];
  return true;
}

ON_2dPoint CRhinoDisplayPipeline::CameraToScreen(const ON_3dPoint& camera) const {
  // Callers in perspective must pass points at or beyond the near plane, since w shrinks to zero
  // at the eye. Row 2 is skipped because it only gives depth. A parallel projection with w exactly
  // 1 avoids the division.
  const ON_Xform& m = m_cameraToScreen;
  const double x = m[0][0] * camera.x + m[0][1] * camera.y + m[0][2] * camera.z + m[0][3];
  const double y = m[1][0] * camera.x + m[1][1] * camera.y + m[1][2] * camera.z + m[1][3];
  const double w = m[3][0] * camera.x + m[3][1] * camera.y + m[3][2] * camera.z + m[3][3];
  return w == 1.0 ? ON_2dPoint(x, y) : ON_2dPoint(x / w, y / w);
}

bool CRhinoDisplayPipeline::WorldToScreen(const ON_3dPoint& world, ON_2dPoint& screen) const {
  ON_3dPoint c;
  if (!ToCamera(world, c)) return false;
  // The camera looks along its negative z axis, so visible points have z at or below -near: with
  // near 1, z = -5 passes and z = -0.5 does not. Parallel views have no such test.
  if (m_perspective && c.z > -m_near) return false;
  screen = CameraToScreen(c);
  return std::isfinite(screen.x) && std::isfinite(screen.y);
}

// Splits the camera-space path where it passes behind the near plane (perspective only).
void CRhinoDisplayPipeline::StrokeCameraPath(const ON_3dPoint* camera, size_t count, bool closed, const ON_Color& color,
                                             double thickness, UINT pattern) {
  if (count < 2) return;
  // A closed path has one segment more, from the last point back to the first; the modulo below
  // supplies that end point.
  const size_t segments = closed ? count : count - 1;
  const double limit = -m_near;
  // The visible stretch being collected. It is a member so its memory is reused from path to path;
  // it must be empty at the start, as a leftover point would be joined to the new path.
  std::vector<ON_2dPoint>& run = m_run;
  run.clear();
  auto flush = [&](bool asClosed) {
    // A run of fewer than two points has nothing to stroke and is dropped without being counted.
    if (run.size() >= 2) {
      ++m_strokes;
      if (m_canvas) m_canvas->StrokePolyline(run.data(), static_cast<int>(run.size()), asClosed, color, thickness, pattern);
    }
    run.clear();
  };
  bool allVisible = true;
  for (size_t i = 0; i < segments; ++i) {
    ON_3dPoint a = camera[i], b = camera[(i + 1) % count];
    if (m_perspective) {
      const bool ina = a.z <= limit, inb = b.z <= limit;
      // The segment is wholly behind the plane, so the run so far ends here and the next visible
      // segment starts a new one.
      if (!ina && !inb) {
        allVisible = false;
        flush(false);
        continue;
      }
      if (!ina || !inb) {
        allVisible = false;
        // Where the segment meets the plane. With limit -1, a.z = -3 and b.z = 1, t is 2 / 4 = 0.5
        // and the cut has z = -1. The divisor cannot be zero, because exactly one end is beyond
        // the limit.
        const double t = (limit - a.z) / (b.z - a.z);
        const ON_3dPoint cut = Lerp(a, b, t);
        if (!ina) {
          // The path comes back into view: the earlier run is closed off and a new one starts at
          // the cut.
          flush(false);
          a = cut;
        } else {
          // The path leaves view and ends at the cut. No flush is needed here: the next segment
          // starts hidden and flushes in either of its branches, and after the last segment the
          // final flush does it.
          b = cut;
        }
      }
    }
    // Only a new run needs its start point; otherwise a is the previous segment's b and already
    // stands at the end of the run.
    if (run.empty()) run.push_back(CameraToScreen(a));
    run.push_back(CameraToScreen(b));
    if (m_perspective && b.z > limit + 1e-12 * std::fabs(limit)) flush(false);
  }
  // An uncut ring has pushed its first point twice, so a square arrives here with 5 points and
  // goes out with 4. A ring that was cut must go out open, or the canvas would join its ends
  // across the hidden part.
  if (closed && allVisible && run.size() > 2) {
    run.pop_back();  // the canvas closes it
    flush(true);
  } else {
    flush(false);
  }
}

bool CRhinoDisplayPipeline::DrawPolyline(const ON_3dPoint* points, int count, const ON_Color& color, int thickness,
                                         UINT pattern) {
  if (!points || count < 2 || !m_ready) return false;
  // Up to 8 points are transformed on the stack, so DrawLine needs no allocation for its camera
  // points.
  ON_3dPoint local[8];
  std::vector<ON_3dPoint> heap;
  ON_3dPoint* camera = local;
  if (count > 8) {
    heap.resize(static_cast<size_t>(count));
    camera = heap.data();
  }
  // The points are all transformed before anything is stroked, so one unusable point cancels the
  // polyline with nothing drawn.
  for (int i = 0; i < count; ++i)
    if (!ToCamera(points[i], camera[i])) return false;
  StrokeCameraPath(camera, static_cast<size_t>(count), false, color, std::max(1, thickness), pattern);
  // True means the points were usable, not that something shows: a path wholly behind the near
  // plane also returns true.
  return true;
}

bool CRhinoDisplayPipeline::DrawLine(const ON_3dPoint& from, const ON_3dPoint& to, const ON_Color& color,
                                     int thickness, UINT pattern) {
  const ON_3dPoint pts[2] = {from, to};
  return DrawPolyline(pts, 2, color, thickness, pattern);
}

bool CRhinoDisplayPipeline::DrawArrow(const ON_Line& line, const ON_Color& color, double headPixels, int thickness) {
  if (!DrawLine(line.from, line.to, color, thickness)) return false;
  ON_2dPoint a, b;
  // The head needs both ends on screen to know its direction. The shaft may have been drawn cut at
  // the near plane, in which case it stands without a head.
  if (!WorldToScreen(line.from, a) || !WorldToScreen(line.to, b)) return true;
  const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  if (len <= 1e-9) return true;
  // The head is built in pixels, so its size does not change with depth, and it is never longer
  // than the shaft. For a shaft from (0,0) to (100,0) and headPixels 10, the corners are the tip,
  // (90,4) and (90,-4).
  const double ux = dx / len, uy = dy / len, h = std::min(headPixels, len);
  const ON_2dPoint head[3] = {b, ON_2dPoint(b.x - ux * h - uy * h * 0.4, b.y - uy * h + ux * h * 0.4),
                              ON_2dPoint(b.x - ux * h + uy * h * 0.4, b.y - uy * h - ux * h * 0.4)};
  ++m_strokes;
  if (m_canvas) m_canvas->FillPolygon(head, 3, color);
  return true;
}

bool CRhinoDisplayPipeline::DrawCircle(const ON_Circle& circle, const ON_Color& color, int thickness, UINT pattern) {
  if (!circle.IsValid() || !m_ready) return false;
  // World to camera is rigid: the circle stays a circle there, so its points
  // come from its camera-space centre and axes; the segment count follows its
  // size on screen (about 3 pixels a segment, 12 to 64 segments).
  ON_3dPoint c0;
  if (!ToCamera(circle.Center(), c0)) return false;
  // Transforming a vector leaves out the translation, so these are the radius vectors in camera
  // space, to be added to c0.
  const ON_3dVector ax = m_worldToCamera * (circle.plane.xaxis * circle.radius);
  const ON_3dVector ay = m_worldToCamera * (circle.plane.yaxis * circle.radius);
  // The finest division stays in force when the centre is behind the near plane, where the size on
  // screen cannot be measured though part of the circle may still show.
  int n = 64;
  if (!m_perspective || c0.z < -m_near) {
    // The radius is laid along camera x, parallel to the screen, so the circle's tilt does not
    // shorten it. A radius of 10 pixels gives 20.9, so 21 segments; 1 pixel is raised to 12 and 60
    // pixels are held at 64.
    const ON_2dPoint a = CameraToScreen(c0), b = CameraToScreen(c0 + ON_3dVector(circle.radius, 0, 0));
    const double pixels = std::hypot(b.x - a.x, b.y - a.y);
    if (std::isfinite(pixels)) n = std::clamp(static_cast<int>(std::ceil(2.0 * ON_PI * pixels / 3.0)), 12, 64);
  }
  std::vector<ON_3dPoint> camera(static_cast<size_t>(n));
  // One sine and cosine serve the whole circle: each step turns (c, s) by the same angle with the
  // addition formulas.
  const double step = 2.0 * ON_PI / n, cd = std::cos(step), sd = std::sin(step);
  double c = 1.0, s = 0.0;
  for (int i = 0; i < n; ++i) {
    camera[static_cast<size_t>(i)] = c0 + ax * c + ay * s;
    // Kept aside because the next line still needs the old c; assigning c first would distort the
    // circle.
    const double nc = c * cd - s * sd;
    s = s * cd + c * sd;
    c = nc;
  }
  StrokeCameraPath(camera.data(), camera.size(), true, color, std::max(1, thickness), pattern);
  return true;
}

void CRhinoDisplayPipeline::DrawPoint(const ON_3dPoint& point, int size, int style, const ON_Color& color) {
  ON_2dPoint c;
  if (!WorldToScreen(point, c)) return;
  // For most styles size is the distance from the centre to the edge, so a square of size 3 is 6
  // pixels wide. Sizes below 1 count as 1.
  const double r = std::max(1, size);
  // A point counts as one stroke whatever its style, even where the canvas is called twice.
  ++m_strokes;
  if (!m_canvas) return;
  std::vector<ON_2dPoint> disc;
  auto makeDisc = [&](double radius) {
    disc.clear();
    for (int i = 0; i < 24; ++i)
      disc.emplace_back(c.x + radius * std::cos(2 * ON_PI * i / 24), c.y + radius * std::sin(2 * ON_PI * i / 24));
  };
  switch (style) {
    case RPS_CIRCLE:
      makeDisc(r);
      m_canvas->StrokePolyline(disc.data(), 24, true, color, 1.0, 0xFFFFFFFF);
      break;
    case RPS_TRIANGLE: {
      // Screen y grows downwards, so the corner at c.y - r is the top one.
      const ON_2dPoint tri[3] = {ON_2dPoint(c.x, c.y - r), ON_2dPoint(c.x + r, c.y + r), ON_2dPoint(c.x - r, c.y + r)};
      m_canvas->FillPolygon(tri, 3, color);
      break;
    }
    case RPS_X: {
      const ON_2dPoint d1[2] = {ON_2dPoint(c.x - r, c.y - r), ON_2dPoint(c.x + r, c.y + r)};
      const ON_2dPoint d2[2] = {ON_2dPoint(c.x - r, c.y + r), ON_2dPoint(c.x + r, c.y - r)};
      m_canvas->StrokePolyline(d1, 2, false, color, 1.0, 0xFFFFFFFF);
      m_canvas->StrokePolyline(d2, 2, false, color, 1.0, 0xFFFFFFFF);
      break;
    }
    case RPS_ROUND:
      makeDisc(r);
      m_canvas->FillPolygon(disc.data(), 24, color);
      break;
    case RPS_ROUND_DOT:
      // This style takes size as the diameter: size 3 gives a radius of 1.5, never less than 1.
      makeDisc(std::max(1.0, size / 2.0));
      m_canvas->FillPolygon(disc.data(), 24, color);
      break;
    case RPS_ROUND_ACTIVE:
      // The black disc is one pixel larger and must be drawn first, so that it is left showing as
      // a rim around the coloured one.
      makeDisc(r + 1);
      m_canvas->FillPolygon(disc.data(), 24, ON_Color(0, 0, 0));
      makeDisc(r);
      m_canvas->FillPolygon(disc.data(), 24, color);
      break;
    // RPS_SQUARE has no case of its own and is drawn here, as is any style not listed above.
    default: {
      const ON_2dPoint sq[4] = {ON_2dPoint(c.x - r, c.y - r), ON_2dPoint(c.x + r, c.y - r), ON_2dPoint(c.x + r, c.y + r),
                                ON_2dPoint(c.x - r, c.y + r)};
      m_canvas->FillPolygon(sq, 4, color);
    }
  }
}

bool CRhinoDisplayPipeline::DrawPolygon(const ON_3dPoint* points, int count, const ON_Color& color, bool filled) {
  if (!points || count < 2 || !m_ready) return false;
  if (!filled) {
    // An outline goes through the near-plane split and may show in part, unlike a fill.
    std::vector<ON_3dPoint> camera(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      if (!ToCamera(points[i], camera[static_cast<size_t>(i)])) return false;
    StrokeCameraPath(camera.data(), camera.size(), true, color, 1.0, 0xFFFFFFFF);
    return true;
  }
  std::vector<ON_2dPoint> screen(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    if (!WorldToScreen(points[i], screen[static_cast<size_t>(i)])) return false;  // a fill is all or nothing
  ++m_strokes;
  if (m_canvas) m_canvas->FillPolygon(screen.data(), count, color);
  return true;
}

void CRhinoDisplayPipeline::DrawDot(const ON_3dPoint& point, const wchar_t* text, const ON_Color& dotColor,
                                    const ON_Color& textColor) {
  ON_2dPoint c;
  if (!text || !WorldToScreen(point, c)) return;
  // The box is sized from the character count, not from measured text: three characters give 4 +
  // 21 = 25 pixels.
  const double w = 4.0 + 7.0 * static_cast<double>(std::wcslen(text)), h = 16.0;
  const ON_2dPoint box[4] = {ON_2dPoint(c.x - w / 2, c.y - h / 2), ON_2dPoint(c.x + w / 2, c.y - h / 2),
                             ON_2dPoint(c.x + w / 2, c.y + h / 2), ON_2dPoint(c.x - w / 2, c.y + h / 2)};
  // The box and the text count separately, also when there is no canvas.
  m_strokes += 2;
  if (!m_canvas) return;
  m_canvas->FillPolygon(box, 4, dotColor);
  m_canvas->DrawText(text, c, textColor, 11, true);
}

void CRhinoDisplayPipeline::Draw2dText(const wchar_t* text, const ON_Color& color, const ON_3dPoint& point, bool middle,
                                       int height) {
  ON_2dPoint c;
  if (!text || !WorldToScreen(point, c)) return;
  ++m_strokes;
  if (m_canvas) m_canvas->DrawText(text, c, color, height, middle);
}

void CRhinoDisplayPipeline::Draw2dLine(const ON_2dPoint& from, const ON_2dPoint& to, const ON_Color& color,
                                       int thickness) {
  // The points are already in pixels, so this works without the camera transforms and nothing is
  // clipped.
  const ON_2dPoint pts[2] = {from, to};
  ++m_strokes;
  if (m_canvas) m_canvas->StrokePolyline(pts, 2, false, color, std::max(1, thickness), 0xFFFFFFFF);
}

bool CRhinoDisplayPipeline::DrawShadedMesh(const ON_Mesh& mesh, const ON_Color& color) {
  if (!m_ready) return false;
  struct Tri {
    double depth;
    ON_2dPoint p[3];
    double shade;
  };
  std::vector<Tri> tris;
  // Camera z points from the scene to the viewer. One direction serves the whole mesh, and it is
  // in world space like the face normals below.
  const ON_3dVector toViewer = VP().CameraZ();
  for (const ON_MeshFace& f : mesh.m_F) {
    const int corners = f.IsTriangle() ? 3 : 4;
    if (!f.IsValid(mesh.VertexCount())) continue;
    // Fans out from corner 0: a quad gives the triangles 0-1-2 and 0-2-3, a triangle just the
    // first.
    for (int k = 0; k < corners - 2; ++k) {
      const int idx[3] = {f.vi[0], f.vi[k + 1], f.vi[k + 2]};
      Tri t{};
      ON_3dPoint c[3];
      bool ok = true;
      for (int j = 0; j < 3; ++j) {
        // A triangle with a corner in front of the near plane's limit is left out whole; it is not
        // cut as lines are. Once ok is false the remaining corners are skipped.
        ok = ok && ToCamera(mesh.m_V[static_cast<size_t>(idx[j])], c[j]) && (!m_perspective || c[j].z <= -m_near);
        if (ok) t.p[j] = CameraToScreen(c[j]);
      }
      if (!ok) continue;
      t.depth = (c[0].z + c[1].z + c[2].z) / 3.0;
      ON_3dVector n = ON_CrossProduct(mesh.m_V[static_cast<size_t>(idx[1])] - mesh.m_V[static_cast<size_t>(idx[0])],
                                      mesh.m_V[static_cast<size_t>(idx[2])] - mesh.m_V[static_cast<size_t>(idx[0])]);
      // The absolute value lights both sides alike, so the face's winding does not matter.
      // Brightness runs from 0.35 edge-on to 1.0 facing the viewer; a normal at 60 degrees gives
      // 0.35 + 0.65 * 0.5 = 0.675. A triangle without area has no normal and gets 0.35.
      t.shade = n.Unitize() ? 0.35 + 0.65 * std::fabs(n * toViewer) : 0.35;
      tris.push_back(t);
    }
  }
  // There is no depth buffer, so nearer triangles must be painted over farther ones. Camera z is
  // more negative farther away, so ascending order puts -50 before -10.
  std::sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) { return a.depth < b.depth; });
  for (const Tri& t : tris) {
    ++m_strokes;
    if (m_canvas)
      m_canvas->FillPolygon(t.p, 3,
                            ON_Color(static_cast<int>(color.Red() * t.shade), static_cast<int>(color.Green() * t.shade),
                                     static_cast<int>(color.Blue() * t.shade)));
  }
  return true;
}

bool CRhinoDisplayPipeline::DrawCurve(const ON_Curve& curve, const ON_Color& color, int thickness) {
  const ON_Interval d = curve.Domain();
  const int spans = std::max(1, curve.SpanCount());
  // A degree 1 curve is exact with just its span ends. Others get 16 pieces a span, capped at
  // 2048, which is reached at 128 spans.
  const int n = curve.Degree() <= 1 ? spans : std::min(2048, 16 * spans);
  std::vector<ON_3dPoint> pts;
  pts.reserve(static_cast<size_t>(n) + 1);
  if (curve.Degree() <= 1) {
    // The span vector holds one value more than there are spans: both ends and the breaks between.
    std::vector<double> knots(static_cast<size_t>(spans) + 1);
    if (!curve.GetSpanVector(knots.data())) return false;
    for (double t : knots) pts.push_back(curve.PointAt(t));
  } else {
    // The samples are even in parameter, not in length, so they can lie closer together on some
    // parts of the curve.
    for (int i = 0; i <= n; ++i) pts.push_back(curve.PointAt(d[0] + (d[1] - d[0]) * i / n));
  }
  return DrawPolyline(pts.data(), static_cast<int>(pts.size()), color, thickness);
}

bool CRhinoDisplayPipeline::DrawWireframeMesh(const ON_Mesh& mesh, const ON_Color& color, int thickness) {
  for (const ON_MeshFace& f : mesh.m_F) {
    // Checked before the indices are used, so a face naming vertices that do not exist is passed
    // over.
    if (!f.IsValid(mesh.VertexCount())) continue;
    const int corners = f.IsTriangle() ? 3 : 4;
    // Each face strokes its own outline, so an edge shared by two faces is drawn and counted
    // twice.
    for (int k = 0; k < corners; ++k)
      DrawLine(mesh.m_V[static_cast<size_t>(f.vi[k])], mesh.m_V[static_cast<size_t>(f.vi[(k + 1) % corners])], color,
               thickness);
  }
  return true;
}

bool CRhinoDisplayPipeline::DrawIsoCurves(const ON_Surface& surface, const ON_Color& color, int thickness, int interior) {
  const ON_Interval u = surface.Domain(0), v = surface.Domain(1);
  const int n = 32;
  // Parameters 0 and 1 (the boundary) and `interior` evenly spaced between them.
  const int lines = std::max(0, interior) + 2;
  std::vector<ON_3dPoint> a(n + 1), b(n + 1);
  for (int k = 0; k < lines; ++k) {
    // There are at least two lines, so the divisor is never zero. With interior 1, s takes the
    // values 0, 0.5 and 1.
    const double s = static_cast<double>(k) / (lines - 1);
    for (int i = 0; i <= n; ++i) {
      const double t = static_cast<double>(i) / n;
      // a runs along v at a fixed u and b along u at a fixed v, so one pass yields a line in each
      // direction.
      a[static_cast<size_t>(i)] = surface.PointAt(u[0] + (u[1] - u[0]) * s, v[0] + (v[1] - v[0]) * t);
      b[static_cast<size_t>(i)] = surface.PointAt(u[0] + (u[1] - u[0]) * t, v[0] + (v[1] - v[0]) * s);
    }
    DrawPolyline(a.data(), n + 1, color, thickness);
    DrawPolyline(b.data(), n + 1, color, thickness);
  }
  return true;
}

bool CRhinoDisplayPipeline::DrawSurface(const ON_Surface& surface, const ON_Color& color, int thickness) {
  return DrawIsoCurves(surface, color, thickness, 1);
}

ON_Color CRhinoDisplayPipeline::ObjectWireColor() const {
  // m_object is set only while DrawFrame is at an object, so a conduit drawing in SC_DRAWOBJECT
  // gets the selection colour of that object. Elsewhere the colour is black.
  return m_object && m_object->IsSelected() ? kSelected : ON_Color(0, 0, 0);
}

bool CRhinoDisplayPipeline::DrawMesh(const ON_Mesh& mesh, bool wires, bool shaded, CRhinoCacheHandle*) {
  if (!m_ready) return false;
  // The shading goes first, as wires drawn before it would be painted over. The cache handle is
  // not used.
  if (shaded) DrawShadedMesh(mesh, ON_Color(kShadeColor));
  if (wires) DrawWireframeMesh(mesh, ObjectWireColor());
  return true;
}

bool CRhinoDisplayPipeline::DrawNurbsCurve(const ON_NurbsCurve& curve, const ON_Color& color, int thickness) {
  // An unset colour asks for the current object's wire colour; DrawBrep follows the same rule.
  return DrawCurve(curve, color == ON_Color::UnsetColor ? ObjectWireColor() : color, thickness);
}

bool CRhinoDisplayPipeline::DrawSurface(const ON_Surface& surface, int wireDensity) {
  return DrawIsoCurves(surface, ObjectWireColor(), 1, wireDensity);
}

bool CRhinoDisplayPipeline::DrawBrep(const ON_Brep& brep, const ON_Color& wireColor, int wireDensity) {
  const ON_Color color = wireColor == ON_Color::UnsetColor ? ObjectWireColor() : wireColor;
  for (int i = 0; i < brep.FaceCount(); ++i)
    if (const ON_NurbsSurface* s = brep.Face(i)) DrawIsoCurves(*s, color, 1, wireDensity);
  return true;
}

bool CRhinoDisplayPipeline::DrawGeometry(const ON_Geometry& geometry, const ON_Color& color, int thickness) {
  if (const ON_Point* p = ON_Point::Cast(&geometry)) {
    DrawPoint(p->point, 3, RPS_SQUARE, color);
    return true;
  }
  if (const ON_Curve* c = ON_Curve::Cast(&geometry)) return DrawCurve(*c, color, thickness);
  if (const ON_Mesh* m = ON_Mesh::Cast(&geometry)) return DrawWireframeMesh(*m, color, thickness);
  if (const ON_Brep* b = ON_Brep::Cast(&geometry)) {
    for (int i = 0; i < b->FaceCount(); ++i)
      if (const ON_NurbsSurface* s = b->Face(i)) DrawSurface(*s, color, thickness);
    return true;
  }
  if (const ON_Surface* s = ON_Surface::Cast(&geometry)) return DrawSurface(*s, color, thickness);
  // Anything else shows as its bounding box.
  const ON_BoundingBox box = geometry.BoundingBox();
  if (!box.IsValid()) return false;
  static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : edges) DrawLine(box.Corner(e[0]), box.Corner(e[1]), color, thickness);
  return true;
}

bool CRhinoDisplayPipeline::DrawObject(const CRhinoObject* object) {
  if (!object || !object->Geometry()) return false;
  return DrawGeometry(*object->Geometry(), object->IsSelected() ? kSelected : ON_Color(0, 0, 0), 1);
}

bool CRhinoDisplayPipeline::DrawObject(const CRhinoObject* object, const ON_Xform& xform, const ON_Color& color) {
  if (!object || !object->Geometry() || !xform.IsValid()) return false;
  // The transform is applied to a copy, because the geometry belongs to the object and must not
  // move. The copy is freed on every way out.
  std::unique_ptr<ON_Geometry> moved(object->Geometry()->DuplicateGeometry());
  if (!moved || !moved->Transform(xform)) return false;
  const ON_Color own = object->IsSelected() ? kSelected : ON_Color(0, 0, 0);
  return DrawGeometry(*moved, color == ON_Color::UnsetColor ? own : color, 1);
}

bool CRhinoDisplayPipeline::DrawBox(const ON_3dPoint corners[8], const ON_Color& color, int thickness) {
  if (!corners) return false;
  // Corners i and j (ON_BoundingBox::Corner numbering) share an edge when their indices differ in one bit.
  static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  bool drawn = false;
  // The operator |= does not short-circuit, so all 12 edges are tried, and the result is true if
  // at least one was accepted.
  for (const auto& e : kEdges) drawn |= DrawLine(corners[e[0]], corners[e[1]], color, thickness);
  return drawn;
}

namespace {
void RunChannel(CRhinoDisplayPipeline& dp, const std::vector<CRhinoDisplayConduit*>& conduits, CRhinoDoc* doc, UINT channel) {
  for (CRhinoDisplayConduit* c : conduits) {
    // A conduit is called only for channels in its mask and for the document it is bound to.
    if (!(c->ChannelMask() & channel) || !c->AppliesTo(doc)) continue;
    bool terminate = false;
    c->ExecConduit(dp, channel, terminate);
    // Ends this channel for the conduits that come later in the list; the next channel starts with
    // the full list again.
    if (terminate) break;
  }
}
}  // namespace

ON_BoundingBox CRhinoDisplayPipeline::CalcBoundingBox() {
  // Starts from fresh attributes, so a box from an earlier call cannot leak into this one.
  m_channelAttributes = CChannelAttributes();
  if (m_doc) {
    CRhinoObjectIterator it(*m_doc, CRhinoObjectIterator::normal_or_locked_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    it.EnableVisibleFilter(true);
    for (CRhinoObject* o = it.First(); o; o = it.Next())
      if (o->Geometry()) m_channelAttributes.m_BoundingBox.Union(o->Geometry()->BoundingBox());
  }
  // Runs after the objects are in, so conduits find the objects' box in the channel attributes and
  // can enlarge it. With no visible objects and no conduit adding to it, the box stays as the
  // reset left it.
  RunChannel(*this, CRhinoDisplayConduit::EnabledConduits(), m_doc, SC_CALCBOUNDINGBOX);
  return m_channelAttributes.m_BoundingBox;
}

bool CRhinoViewport::DrawnState::operator==(const DrawnState& o) const {
  return drawn == o.drawn && docSn == o.docSn && docRedraws == o.docRedraws && viewRedraws == o.viewRedraws &&
         worldToScreen == o.worldToScreen;
}

// Collects what decides whether a frame is still current. A change that shows in none of these
// values, such as a display mode, must come with a raised redraw count, or DrawViewIfChanged will
// skip the frame.
CRhinoViewport::DrawnState CRhinoViewport::StateFor(const CRhinoDoc* doc) const {
  DrawnState state;
  state.drawn = true;
  state.docSn = doc ? doc->RuntimeSerialNumber() : 0;
  state.docRedraws = doc ? doc->RedrawCount() : 0;
  state.viewRedraws = m_view ? m_view->RedrawCount() : 0;
  // The matrix covers camera, frustum and port in one value. On failure a fixed value is stored,
  // so that two failed states compare equal.
  if (!m_vp.GetXform(ON::world_cs, ON::screen_cs, state.worldToScreen)) state.worldToScreen = ON_Xform::Unset;
  return state;
}

bool CRhinoViewport::DrawnAsNow(const CRhinoDoc* doc) const { return m_drawn.drawn && m_drawn == StateFor(doc); }

void CRhinoDisplayPipeline::DrawFrame() {
  // Recorded before drawing: if a redraw count rises while the frame runs, the state no longer
  // matches and the next check draws again.
  m_viewport.m_drawn = m_viewport.StateFor(m_doc);
  m_strokes = 0;
  if (m_canvas) m_canvas->Clear(kBackground);
  // Copied once for the frame's drawing channels, so a conduit that enables another while drawing
  // does not disturb the loops; the newcomer joins in the next frame.
  const std::vector<CRhinoDisplayConduit*> conduits = CRhinoDisplayConduit::EnabledConduits();
  auto run = [&](UINT channel) { RunChannel(*this, conduits, m_doc, channel); };
  // Comes before the drawing channels because it also resets the channel attributes they share.
  CalcBoundingBox();
  run(SC_DRAWBACKGROUND);
  run(SC_PREDRAWOBJECTS);
  if (m_doc) {
    CRhinoObjectIterator it(*m_doc, CRhinoObjectIterator::normal_or_locked_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    it.EnableVisibleFilter(true);
    for (CRhinoObject* o = it.First(); o; o = it.Next()) {
      m_object = o;
      m_channelAttributes.m_pObject = o;
      // Set again for each object, because a conduit may clear it to keep the object from being
      // drawn, and that must not carry over to the next one.
      m_channelAttributes.m_bDrawObject = true;
      run(SC_DRAWOBJECT);
      if (m_channelAttributes.m_bDrawObject) DrawObject(o);
    }
    // Cleared so that the channels after the loop do not take the wire colour of the last object.
    m_object = nullptr;
    m_channelAttributes.m_pObject = nullptr;
  }
  run(SC_POSTDRAWOBJECTS);
  run(SC_DRAWFOREGROUND);
  run(SC_DRAWOVERLAY);
}

// ---- conduits ----
CRhinoDisplayConduit::CRhinoDisplayConduit(unsigned int channels) : m_channels(channels) {}

// Takes the conduit out of the table, which holds plain pointers and would otherwise keep a
// dangling one.
CRhinoDisplayConduit::~CRhinoDisplayConduit() { Disable(); }

bool CRhinoDisplayConduit::Enable(unsigned int doc_sn) {
  // Enabling again only moves the conduit to another document; it keeps its place and stays in the
  // table once. Conduits run in the order they were enabled.
  m_doc_sn = doc_sn;
  if (!m_enabled) {
    ConduitTable().push_back(this);
    m_enabled = true;
  }
  return true;
}

bool CRhinoDisplayConduit::Disable() {
  if (!m_enabled) return false;
  auto& t = ConduitTable();
  t.erase(std::remove(t.begin(), t.end(), this), t.end());
  m_enabled = false;
  return true;
}

// Returns a copy, so callers can go through it while conduits enable or disable themselves.
std::vector<CRhinoDisplayConduit*> CRhinoDisplayConduit::EnabledConduits() { return ConduitTable(); }

bool CRhinoDisplayConduit::AppliesTo(const CRhinoDoc* doc) const {
  // Number 0 applies everywhere, even without a document; any other number needs that very
  // document.
  return m_doc_sn == 0 || (doc && doc->RuntimeSerialNumber() == m_doc_sn);
}

// ---- mouse callbacks ----
CRhinoMouseCallback::~CRhinoMouseCallback() { Enable(false); }

bool CRhinoMouseCallback::Enable(bool bEnable) {
  auto& t = MouseTable();
  if (bEnable && !m_enabled) t.push_back(this);
  if (!bEnable && m_enabled) t.erase(std::remove(t.begin(), t.end(), this), t.end());
  // The result is the state before the call, not success, so a caller can put it back later.
  // Repeating the same call leaves the table as it is.
  const bool was = m_enabled;
  m_enabled = bEnable;
  return was;
}

namespace vorlane::host {

int EnabledMouseCallbackCount() { return static_cast<int>(MouseTable().size()); }

std::vector<CRhinoView*> StandardViews() {
  auto& views = ViewTable();
  if (views.empty()) {
    // Process-lifetime views, as the host's main window keeps them.
    for (int i = 0; i < 4; ++i) {
      views.push_back(new CRhinoView(kStandardNames[i], StandardViewport(i)));
      views.back()->ActiveViewport().SetConstructionPlane(StandardConstructionPlane(i));
    }
    // Perspective is the active view until SetActiveView picks another.
    ActiveViewSlot() = views[3];
  }
  // The vector is a copy but the pointers are the real views; callers must not delete them.
  return views;
}

CRhinoView* FindView(const wchar_t* name) {
  if (!name) return nullptr;
  for (CRhinoView* v : StandardViews()) {
    const ON_wString& n = v->ActiveViewport().Name();
    if (n.CompareNoCase(name) == 0) return v;
  }
  return nullptr;
}

void ResetStandardViews() {
  // The views are reset in place, so pointers and serial numbers held elsewhere stay good.
  const std::vector<CRhinoView*> views = StandardViews();
  for (int i = 0; i < 4; ++i) {
    CRhinoViewport& vp = views[static_cast<size_t>(i)]->ActiveViewport();
    vp.SetVP(StandardViewport(i));
    vp.SetConstructionPlane(StandardConstructionPlane(i));
    vp.SetDisplayModeShaded(false);
    vp.SetDisplayModeDrawsWires(true);
    vp.EnableFlatShade(false);
    vp.EnableSelectedShade(false);
  }
  ActiveViewSlot() = views[3];
}

bool ZoomExtents(CRhinoView& view, CRhinoDoc& doc) {
  // The visible objects' box as the conduits grow it (what they draw elsewhere).
  CRhinoDisplayPipeline pipeline(view.ActiveViewport(), &doc, nullptr);
  const ON_BoundingBox box = pipeline.CalcBoundingBox();
  // With nothing to frame, the camera is left as it was.
  if (!box.IsValid()) return false;
  return view.ActiveViewport().VP().ZoomBoundingBox(box, 30);
}

void DrawViewIfChanged(CRhinoView& view, CRhinoDoc* doc) {
  if (view.ActiveViewport().DrawnAsNow(doc)) return;
  CRhinoDisplayPipeline pipeline(view.ActiveViewport(), doc, nullptr);
  // Drawing without a canvas still runs the conduits and records the drawn state, so a second call
  // with nothing changed returns at once.
  pipeline.DrawFrame();
}

void SendViewMouse(CRhinoView& view, MouseEvent event, CRhinoMouseCallback::mouse_button button, const ON_2iPoint& p) {
  // Comes before the callbacks, so that conduits have run with the present camera and document
  // when the callbacks are told.
  DrawViewIfChanged(view, RhinoApp().ActiveDoc());
  const unsigned int sn = view.ActiveViewport().ViewportSerialNumber();
  // The flags tell which button is held; a move with no button sends 0. The up events below pass 0
  // as well, since the button is released by then.
  const UINT flags = button == CRhinoMouseCallback::left_button    ? 0x1u
                     : button == CRhinoMouseCallback::right_button ? 0x2u
                     : button == CRhinoMouseCallback::middle_button ? 0x10u
                                                                    : 0u;
  RhinoApp().SetActiveView(&view);
  // A callback may disable itself or others while being told: each is looked up again.
  auto each = [&](auto&& call) {
    // The copy keeps the loop valid when a callback changes the table. One enabled during a pass
    // is not called in that pass, but one enabled in the begin pass does get the end pass, which
    // takes a new copy.
    const std::vector<CRhinoMouseCallback*> snapshot = MouseTable();
    for (CRhinoMouseCallback* cb : snapshot) {
      const auto& live = MouseTable();
      if (std::find(live.begin(), live.end(), cb) != live.end()) call(*cb);
    }
  };
  switch (event) {
    case MouseEvent::down:
      each([&](CRhinoMouseCallback& cb) { cb.OnBeginMouseDown(sn, button, flags, p); });
      each([&](CRhinoMouseCallback& cb) { cb.OnEndMouseDown(sn, button, flags, p); });
      break;
    case MouseEvent::move:
      each([&](CRhinoMouseCallback& cb) { cb.OnBeginMouseMove(sn, flags, p); });
      each([&](CRhinoMouseCallback& cb) { cb.OnEndMouseMove(sn, flags, p); });
      break;
    case MouseEvent::up:
      each([&](CRhinoMouseCallback& cb) { cb.OnBeginMouseUp(sn, button, 0, p); });
      each([&](CRhinoMouseCallback& cb) { cb.OnEndMouseUp(sn, button, 0, p); });
      break;
    case MouseEvent::double_click:
      each([&](CRhinoMouseCallback& cb) { cb.OnMouseDblClk(sn, button, flags, p); });
      break;
  }
}

void SendViewClick(CRhinoView& view, CRhinoMouseCallback::mouse_button button, const ON_2iPoint& p, bool doubleClick) {
  // The pointer is moved to the spot first, so callbacks that track it know the position before
  // the press.
  SendViewMouse(view, MouseEvent::move, CRhinoMouseCallback::no_button, p);
  SendViewMouse(view, MouseEvent::down, button, p);
  SendViewMouse(view, MouseEvent::up, button, p);
  if (doubleClick) {
    // The second press arrives as a double click in place of another down, and has its own up.
    SendViewMouse(view, MouseEvent::double_click, button, p);
    SendViewMouse(view, MouseEvent::up, button, p);
  }
}

void SendViewDrag(CRhinoView& view, const ON_2iPoint& a, const ON_2iPoint& b) {
  SendViewMouse(view, MouseEvent::move, CRhinoMouseCallback::no_button, a);
  SendViewMouse(view, MouseEvent::down, CRhinoMouseCallback::left_button, a);
  const int dx = b.x - a.x, dy = b.y - a.y;
  // One move for about every 8 pixels, and at least one even when a equals b. From (0,0) to
  // (30,40) the length is 50, and 50 / 8 = 6.25 gives 7 moves.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(dx, dy) / 8.0)));
  // Multiplying before dividing keeps the integer steps even and makes the last move land exactly
  // on b. In the example the first move is at (4,5).
  for (int i = 1; i <= steps; ++i)
    SendViewMouse(view, MouseEvent::move, CRhinoMouseCallback::left_button,
                  ON_2iPoint(a.x + dx * i / steps, a.y + dy * i / steps));
  SendViewMouse(view, MouseEvent::up, CRhinoMouseCallback::left_button, b);
}

}  // namespace vorlane::host

CRhinoViewIterator::CRhinoViewIterator(unsigned int doc_sn) : m_doc_sn(doc_sn) {}

CRhinoView* CRhinoViewIterator::First() {
  m_next = 0;
  return Next();
}

CRhinoView* CRhinoViewIterator::Next() {
  // Looked up at each step, so an iteration bound to a document ends as soon as another one
  // becomes active. Number 0 goes through the views whichever document is active.
  const CRhinoDoc* active = RhinoApp().ActiveDoc();
  // The standard views show the active document only.
  if (m_doc_sn != 0 && (!active || active->RuntimeSerialNumber() != m_doc_sn)) return nullptr;
  const std::vector<CRhinoView*> views = vorlane::host::StandardViews();
  // Past the last view the index stays put, so further calls keep returning null until First()
  // starts over.
  return m_next < views.size() ? views[m_next++] : nullptr;
}
