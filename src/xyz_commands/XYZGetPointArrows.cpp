/*
 * Draws the arrow that follows the cursor while a point is picked. SetArrow stores the base point
 * and style and arms the getter; from then on DynamicDraw hands the cursor point to
 * DrawXYZPickArrow, which sizes the head through XYZArrowHeadLength for the viewport being drawn.
 * Until SetArrow has run, just the base class drawing happens.
 */
#include "xyz_commands/XYZGetPointArrows.h"

#include <algorithm>
#include <cmath>

#include "xyz/XYZFrameStore.h"

namespace {
constexpr UINT kSolid = 0xFFFFFFFF;

bool UnitArrowAxis(ON_3dVector v, ON_3dVector& out) {
  if (!(v.Length() > kXYZZeroLength) || !v.Unitize()) return false;
  out = v;
  return true;
}
}  // namespace

// Projects P and a point one unit along camera X; their screen distance s is the pixels per world
// unit. With s = 6, h is 18 / 6 = 3, and for L = 5 the cap lowers it to 1.75. The 0.05 floor comes
// last, so it wins over the cap for L below about 0.14.
double XYZArrowHeadLength(const ON_Viewport& vp, const ON_3dPoint& P, double L) {
  double h = 0.0;
  ON_Xform w2s;
  if (vp.GetXform(ON::world_cs, ON::screen_cs, w2s)) {
    ON_3dVector cx = vp.CameraX();
    if (!cx.Unitize()) cx = ON_3dVector(1, 0, 0);
    const ON_3dPoint a = w2s * P, b = w2s * (P + cx);
    const double s = std::hypot(b.x - a.x, b.y - a.y);
    if (std::isfinite(s) && s > kXYZZeroLength) h = 18.0 / s;
  }
  if (!(h > kXYZZeroLength)) h = std::min(0.2 * L, 5.0);
  h = std::min(h, 0.35 * L);
  return std::max(h, 0.05);
}

void DrawXYZPickArrow(CRhinoDisplayPipeline& dp, const ON_3dPoint& B, const ON_3dPoint& P, const ON_Color& color,
                      int thickness, bool tail) {
  dp.DrawLine(B, P, color, thickness, kSolid);
  const ON_3dVector d = P - B;
  const double L = d.Length();
  ON_3dVector u;
  if (!(L > kXYZZeroLength) || !UnitArrowAxis(d, u)) return;
  const ON_Viewport& vp = dp.VP();
  const double h = XYZArrowHeadLength(vp, P, L);
  if (tail) {
    // For L = 16 the dashes are 1 long and cover 0 to 1, 2 to 3 and so on up to 14 to 15 behind B.
    const double dash = L / 16.0;
    for (int k = 0; k < 8; ++k)
      dp.DrawLine(B - u * (2 * k * dash), B - u * ((2 * k + 1) * dash), color, thickness, kSolid);
  }
  ON_3dVector toViewer = -vp.CameraZ();
  if (!UnitArrowAxis(toViewer, toViewer)) toViewer = ON_3dVector(0, 0, 1);
  ON_3dVector v;
  // An arrow along the view direction has no first cross product; camera X then gives the side
  // direction of the head.
  if (!UnitArrowAxis(ON_CrossProduct(toViewer, u), v) && !UnitArrowAxis(ON_CrossProduct(vp.CameraX(), u), v)) return;
  const ON_3dPoint Q = P - u * h;
  dp.DrawLine(P, Q + v * (0.55 * h), color, thickness, kSolid);
  dp.DrawLine(P, Q - v * (0.55 * h), color, thickness, kSolid);
}

CXYZArrowGetPoint::~CXYZArrowGetPoint() = default;

void CXYZArrowGetPoint::SetArrow(const ON_3dPoint& basePoint, const ON_Color& color, int thickness) {
  m_arrowBase = basePoint;
  m_color = color;
  m_thickness = thickness;
  m_armed = true;
  SetBasePoint(basePoint, true);
  EnableDrawLineFromPoint(false);
}

void CXYZArrowGetPoint::DynamicDraw(CRhinoDisplayPipeline& dp, const ON_3dPoint& point) {
  CRhinoGetPoint::DynamicDraw(dp, point);
  if (m_armed) DrawXYZPickArrow(dp, m_arrowBase, point, m_color, m_thickness, m_withTail);
}
