/*
 * Draws the frame widgets of objects with a stored base point and records, for each viewport,
 * where their handles can be picked. A draw starts in ExecConduit, which empties the viewport's
 * hit list; Pass::Run then walks the objects, reads and sizes each frame, draws it and adds a hit
 * for each handle. Everything shares g_state, which holds the hit lists, the hovered handle, the
 * visibility switches and the open quick menu. The order within a hit list matters, because
 * handles overlap.
 */
#include "xyz_ui/XYZBasePointDisplay.h"
#include "common/TransformMath.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "xyz/XYZFrameStore.h"

namespace {

// Limit for the cosine between two unit vectors: above 0.95, an angle of about 18 degrees or less,
// they count as parallel and cannot span a plane reliably.
constexpr double kParallel = 0.95;
const ON_Color kXZ1Color(0, 122, 204);

// One state for all viewports. The hit lists are kept per viewport serial number, but the hovered
// handle and the open menu are shared, so a change made in one view shows in the others.
XYZDisplayState g_state;

// Takes v by value, so the same variable may be passed as input and output. On failure out keeps
// its old value, which the fallback chains rely on; the negated comparison also rejects a length
// that is not a number.
bool UnitDisplayAxis(ON_3dVector v, ON_3dVector& out) {
  if (!(v.Length() > kXYZZeroLength) || !v.Unitize()) return false;
  out = v;
  return true;
}

int ClampColorChannel(int v) { return std::clamp(v, 0, 255); }

// Adds n to each channel and clamps: (0, 122, 204) with n = 80 becomes (80, 202, 255).
ON_Color BrightenColor(const ON_Color& c, int n) {
  return ON_Color(ClampColorChannel(c.Red() + n), ClampColorChannel(c.Green() + n), ClampColorChannel(c.Blue() + n));
}

ON_Color HoverColor(const ON_Color& c, bool hovered) { return hovered ? BrightenColor(c, 80) : c; }

// Builds a plane at c whose normal lies along the view axis. The x direction is the first
// candidate that has a length and is not nearly parallel to that normal, so the plane stays usable
// when preferredX points along the view.
ON_Plane MakeCameraFacingPlane(const ON_Viewport& vp, const ON_3dPoint& c, const ON_3dVector& preferredX) {
  ON_3dVector n;
  if (!UnitDisplayAxis(-vp.CameraZ(), n)) n = ON_3dVector(0, 0, 1);
  ON_3dVector x;
  const ON_3dVector candidates[] = {vp.CameraX(), preferredX, ON_CrossProduct(n, ON_3dVector(1, 0, 0)),
                                    ON_CrossProduct(n, ON_3dVector(0, 1, 0))};
  bool found = false;
  for (const ON_3dVector& cand : candidates) {
    if (UnitDisplayAxis(cand, x) && std::fabs(x * n) <= kParallel) {
      found = true;
      break;
    }
  }
  if (!found) x = ON_3dVector(1, 0, 0);
  ON_3dVector y;
  if (!UnitDisplayAxis(ON_CrossProduct(n, x), y) && !UnitDisplayAxis(ON_CrossProduct(n, ON_3dVector(0, 1, 0)), y) &&
      !UnitDisplayAxis(ON_CrossProduct(n, ON_3dVector(1, 0, 0)), y))
    y = ON_3dVector(0, 1, 0);
  // The chosen x may lean up to the kParallel limit towards n. Rebuilding it from y and n makes
  // the three axes perpendicular.
  x = ON_CrossProduct(y, n);
  x.Unitize();
  y.Unitize();
  ON_Plane plane;
  plane.origin = c;
  plane.xaxis = x;
  plane.yaxis = y;
  plane.zaxis = ON_CrossProduct(x, y).UnitVector();
  plane.UpdateEquation();
  return plane;
}

// Reads a vector user string; false when missing or not three numbers.
bool ReadVectorUserString(const ON_3dmObjectAttributes& attributes, const wchar_t* key, ON_3dVector& v) {
  ON_wString text;
  double a, b, c;
  // v is written on success alone, so a caller can pass its default value and try a second key
  // with the same variable.
  if (!attributes.GetUserString(key, text) || !ParseTriple(text, a, b, c)) return false;
  if (!ON_3dVector(a, b, c).IsValid()) return false;
  v = ON_3dVector(a, b, c);
  return true;
}

// Returns 0 for missing geometry or an invalid box; callers take 0 as "no size known" and use
// their own default.
double BoxDiagonal(const ON_Geometry* geometry) {
  if (!geometry) return 0.0;
  const ON_BoundingBox box = geometry->BoundingBox();
  return box.IsValid() ? box.Diagonal().Length() : 0.0;
}

// One draw pass's context.
class Pass {
 public:
  // Takes what holds for the whole pass once: a copy of the hovered handle, the world-to-screen
  // transform and the camera's X axis. If the transform cannot be had, m_hasXform is false and
  // sizes stay in world units without a pixel cap.
  Pass(CRhinoDisplayPipeline& dp, unsigned int viewportSerial)
      : m_dp(dp), m_vp(dp.VP()), m_serial(viewportSerial), m_hover(g_state.hoveredHandle) {
    m_hasXform = m_vp.GetXform(ON::world_cs, ON::screen_cs, m_w2s);
    if (!UnitDisplayAxis(m_vp.CameraX(), m_cameraX)) m_cameraX = ON_3dVector(1, 0, 0);
  }

  void Run(CRhinoDoc& doc);

 private:
  // What the drawing methods need for one object: its origin p and axes X, Y, Z, the axis length
  // L, the arrow head size w, the handle radius r, all in world units, and the line width W.
  struct ObjectPass {
    const CRhinoObject* object;
    ON_UUID id;
    bool selected;
    bool xz1;
    ON_3dPoint p;
    ON_3dVector X, Y, Z;
    double L, w, r;
    int W;
  };

  // The hover must match both object and kind, since each widget has handles of the same kinds.
  bool IsHandleHovered(const ObjectPass& o, int kind) const {
    return m_hover.IsSet() && ON_UuidCompare(m_hover.objectId, o.id) == 0 && m_hover.kind == kind;
  }
  void AddHit(const XYZHandleHit& hit) { AddXYZHandleHit(m_serial, hit); }

  // Splits the segment into 16 parts and draws the even ones, giving 8 dashes; for a length of 16
  // the last runs from 14 to 15.
  void DrawDashedSegment(const ON_3dPoint& a, const ON_3dPoint& b, const ON_Color& color, int width) {
    const double len = (b - a).Length();
    if (!(len > kXYZZeroLength)) return;
    const double d = len / 16.0;
    const ON_3dVector u = (b - a) / len;
    for (int k = 0; k < 8; ++k) m_dp.DrawLine(a + u * (2 * k * d), a + u * ((2 * k + 1) * d), color, width);
  }

  // Draws the 12 edges of a box. c is the middle of the front square with half side h, spanned by
  // s and t; the back square lies depth away against u.
  void DrawHandleBox(const ON_3dPoint& c, const ON_3dVector& u, const ON_3dVector& s, const ON_3dVector& t, double h,
                     double depth, const ON_Color& color, int width) {
    const ON_3dPoint front[4] = {c + s * h + t * h, c - s * h + t * h, c - s * h - t * h, c + s * h - t * h};
    ON_3dPoint back[4];
    for (int i = 0; i < 4; ++i) back[i] = front[i] - u * depth;
    for (int i = 0; i < 4; ++i) {
      m_dp.DrawLine(front[i], front[(i + 1) % 4], color, width);
      m_dp.DrawLine(back[i], back[(i + 1) % 4], color, width);
      m_dp.DrawLine(front[i], back[i], color, width);
    }
  }

  void DrawArcPolyline(const ON_Plane& plane, double radius, double a0, double a1, const ON_Color& color, int width) {
    // One segment per 3.75 degrees, but at least 48: a quarter circle would need 24 and gets 48, a
    // full circle gets 96.
    int n = std::max(48, static_cast<int>(std::ceil(std::fabs(a1 - a0) / (ON_PI / 48.0))));
    n = std::max(n, 2);
    ON_3dPoint prev = plane.PointAt(radius * std::cos(a0), radius * std::sin(a0));
    for (int k = 1; k <= n; ++k) {
      const double a = a0 + k * (a1 - a0) / n;
      const ON_3dPoint next = plane.PointAt(radius * std::cos(a), radius * std::sin(a));
      m_dp.DrawLine(prev, next, color, width);
      prev = next;
    }
  }

  void DrawRingSector(const ON_Plane& plane, double inner, double outer, double a0, double a1, const ON_Color& color,
                      int width) {
    DrawArcPolyline(plane, outer, a0, a1, color, width);
    DrawArcPolyline(plane, inner, a0, a1, color, width);
    // Joins the inner and outer arc at both end angles, which closes the sector's outline.
    for (double a : {a0, a1})
      m_dp.DrawLine(plane.PointAt(outer * std::cos(a), outer * std::sin(a)),
                    plane.PointAt(inner * std::cos(a), inner * std::sin(a)), color, width);
  }

  // Fills the disc with concentric circles about one pixel apart, from the rim inwards. With
  // radius 2 and 10 pixels per unit the step is 0.1 and 20 circles are drawn. Without a usable
  // scale the step is a twelfth of the radius; the limit of 40 circles bounds the cost of a large
  // disc.
  void DrawFilledDisc(const ON_Plane& plane, const ON_3dPoint& c, double radius, const ON_Color& color) {
    if (!(radius > kXYZZeroLength)) return;
    double step = radius / 12.0;
    if (m_hasXform) {
      const double ppu = PixelsPerUnitAt(m_w2s, c, m_cameraX);
      if (ppu > kXYZZeroLength && 1.0 / ppu > kXYZZeroLength) step = 1.0 / ppu;
    }
    const int count = std::clamp(static_cast<int>(std::ceil(radius / step)), 1, 40);
    ON_Plane discPlane = plane;
    discPlane.SetOrigin(c);
    for (int k = 0; k < count; ++k) {
      const double rk = radius - k * step;
      if (!(rk > kXYZZeroLength)) break;
      m_dp.DrawCircle(ON_Circle(discPlane, rk), color, 2);
    }
  }

  // Draws the axis from p along a, with a head of four lines. b just suggests a sideways
  // direction: if it has no length or is nearly parallel to a, one is made from a world axis. For
  // w = 2 the head starts 1.5 behind the tip and spreads 0.9 to each side.
  void DrawAxisArrow(const ON_3dPoint& p, ON_3dVector a, const ON_3dVector& b, double L, double w,
                     const ON_Color& lineColor, const ON_Color& boxColor, int width, bool selected) {
    if (!UnitDisplayAxis(a, a)) return;
    ON_3dVector s;
    if (!UnitDisplayAxis(b, s) || std::fabs(s * a) > kParallel) {
      if (!UnitDisplayAxis(ON_CrossProduct(a, ON_3dVector(0, 0, 1)), s) &&
          !UnitDisplayAxis(ON_CrossProduct(a, ON_3dVector(0, 1, 0)), s) &&
          !UnitDisplayAxis(ON_CrossProduct(a, ON_3dVector(1, 0, 0)), s))
        return;
    }
    ON_3dVector t;
    if (!UnitDisplayAxis(ON_CrossProduct(a, s), t)) return;
    const ON_3dPoint tip = p + a * L;
    m_dp.DrawLine(p, tip, lineColor, width);
    const double g = 0.75 * w, h = 0.45 * w;
    const ON_3dPoint back = tip - a * g;
    m_dp.DrawLine(tip, back + s * h, lineColor, width);
    m_dp.DrawLine(tip, back - s * h, lineColor, width);
    m_dp.DrawLine(tip, back + t * h, lineColor, width);
    m_dp.DrawLine(tip, back - t * h, lineColor, width);
    if (!selected) return;
    // The opposite side shows the scale handle: a dashed line of the same length with a box at its
    // end.
    DrawDashedSegment(p, p - a * L, boxColor, width);
    DrawHandleBox(p - a * L, -a, s, t, 0.35 * w, 0.6 * w, boxColor, width);
  }

  // Draws one axis and, for a selected object, adds its move, scale and rotate hits. The colours
  // and widths depend on the hovered handle, so drawing and picking use the same three kinds.
  // Unselected objects get no axis hits.
  void DrawAxisWithHandles(const ObjectPass& o, int i, const ON_3dVector& a, const ON_3dVector& b,
                           const ON_Color& color, int moveKind, int scaleKind, int rotateKind) {
    const bool moveHovered = IsHandleHovered(o, moveKind);
    const ON_Color lineColor = HoverColor(color, moveHovered);
    const ON_Color boxColor = HoverColor(BrightenColor(color, 60), IsHandleHovered(o, scaleKind));
    const int width = moveHovered ? o.W + 1 : o.W;
    DrawAxisArrow(o.p, a, b, o.L, o.w, lineColor, boxColor, width, o.selected);
    if (!o.selected) return;
    ON_3dVector au;
    if (UnitDisplayAxis(a, au)) {
      // The arrow side moves and the dashed side scales. Both pick segments reach w beyond the
      // axis length: with L = 10 and w = 2 they are 12 long, so the end of the arrow can be picked
      // too.
      for (int sign : {+1, -1}) {
        XYZHandleHit hit;
        hit.objectId = o.id;
        hit.kind = sign > 0 ? moveKind : scaleKind;
        hit.axisIndex = i;
        hit.hasSegment = true;
        hit.segment = ON_Line(o.p, o.p + au * (sign * (o.L + o.w)));
        hit.point = hit.segment.to;
        hit.pickRadius = hit.segmentTolerance = 0.9 * o.r;
        hit.referenceLength = o.L;
        AddHit(hit);
      }
    }
    ON_3dVector bu, nu;
    // The ring plane is perpendicular to a: its x axis is b, its y axis a x b and its z axis a,
    // which is right-handed because a and b come from a frame with perpendicular axes.
    if (UnitDisplayAxis(a, au) && UnitDisplayAxis(b, bu) && UnitDisplayAxis(ON_CrossProduct(a, b), nu)) {
      ON_Plane ring;
      ring.origin = o.p;
      ring.xaxis = bu;
      ring.yaxis = nu;
      ring.zaxis = au;
      ring.UpdateEquation();
      // Keeps the ring from shrinking into the handles. With L = 10 and r = 0.5 the radius is 2.5
      // and the tolerance set below is 0.375 + 0.45 = 0.825.
      const double R = std::max(0.25 * o.L, 3.0 * o.r);
      // Each axis shows a quarter of its ring, turned on by 90 degrees per index: for i = 1 it
      // runs from 90 to 180 degrees, measured from b.
      const double start = i * ON_PI / 2.0, end = start + ON_PI / 2.0;
      const bool hovered = IsHandleHovered(o, rotateKind);
      DrawArcPolyline(ring, R, start, end, HoverColor(BrightenColor(color, 100), hovered), hovered ? o.W + 2 : o.W + 1);
      XYZHandleHit hit;
      hit.objectId = o.id;
      hit.kind = rotateKind;
      hit.axisIndex = i;
      hit.hasRing = true;
      hit.ringPlane = ring;
      hit.ringRadius = R;
      hit.ringStart = start;
      hit.ringEnd = end;
      hit.ringTolerance = 0.15 * R + 0.9 * o.r;
      hit.segment = ON_Line(o.p, o.p + au * o.L);
      hit.referenceLength = o.L;
      AddHit(hit);
    }
  }

  // Draws four quarter sectors around the base point in a plane across the view axis and adds a
  // ring hit for each, with the same angles as the drawing.
  void DrawQuickMenu(const ObjectPass& o) {
    ON_3dVector n;
    if (!UnitDisplayAxis(-m_vp.CameraZ(), n) && !UnitDisplayAxis(o.Z, n)) n = ON_3dVector(0, 0, 1);
    ON_3dVector x;
    bool found = false;
    // The object's own axes come first, so the menu turns with the frame as long as one of them is
    // not nearly along the view.
    for (const ON_3dVector& cand :
         {o.X, o.Y, o.Z, ON_CrossProduct(n, ON_3dVector(1, 0, 0)), ON_CrossProduct(n, ON_3dVector(0, 1, 0))}) {
      if (UnitDisplayAxis(cand, x) && std::fabs(x * n) <= kParallel) {
        found = true;
        break;
      }
    }
    if (!found) x = o.X;
    ON_3dVector y;
    if (!UnitDisplayAxis(ON_CrossProduct(n, x), y) && !UnitDisplayAxis(ON_CrossProduct(n, o.Z), y) &&
        !UnitDisplayAxis(ON_CrossProduct(n, ON_3dVector(1, 0, 0)), y))
      y = ON_3dVector(0, 1, 0);
    x = ON_CrossProduct(y, n);
    x.Unitize();
    ON_Plane plane;
    plane.origin = o.p;
    plane.xaxis = x;
    plane.yaxis = y;
    plane.zaxis = ON_CrossProduct(x, y).UnitVector();
    plane.UpdateEquation();
    // With r = 0.5 and w = 2, Ro is max(1.75, 1.5) = 1.75 and Ri about 0.96.
    const double Ro = std::max(3.5 * o.r, 0.75 * o.w), Ri = 0.55 * Ro;
    struct Sector {
      double a0, a1;
      int kind;
      ON_Color color;
    } sectors[] = {{0, ON_PI / 2, AlignZQuick, ON_Color(255, 200, 0)},
                   {ON_PI / 2, ON_PI, ThreePoint, ON_Color(120, 190, 255)},
                   {ON_PI, 3 * ON_PI / 2, MoveQuick, ON_Color(140, 230, 140)},
                   {3 * ON_PI / 2, 2 * ON_PI, ResetBasePoint, ON_Color(255, 140, 140)}};
    for (const Sector& s : sectors) {
      const bool hovered = IsHandleHovered(o, s.kind);
      DrawRingSector(plane, Ri, Ro, s.a0, s.a1, HoverColor(s.color, hovered), hovered ? o.W + 2 : o.W);
      XYZHandleHit hit;
      hit.objectId = o.id;
      hit.kind = s.kind;
      hit.hasRing = true;
      hit.ringPlane = plane;
      hit.ringRadius = (Ri + Ro) / 2;
      hit.ringStart = s.a0;
      hit.ringEnd = s.a1;
      // Slightly more than half the band's width, measured from its middle radius. For Ro = 2 and
      // Ri = 1.1 the band reaches 0.45 to each side of 1.55 and the tolerance is 0.54.
      hit.ringTolerance = 0.6 * (Ro - Ri);
      AddHit(hit);
    }
  }

  // Tries both stored forms and takes the first that reads. Block instances and extrusions read
  // the strings first, other kinds the user data. The class name check also finds extrusion
  // geometry under an object that reports another type. The geometry must not be null, which Run
  // has checked.
  bool ReadFrame(const CRhinoObject* object, ON_Plane& plane, ON_3dVector& extents) const {
    const ON_Geometry* g = object->Geometry();
    const ON::object_type type = object->ObjectType();
    const bool attributesFirst = type == ON::instance_reference || type == ON::extrusion_object ||
                                 std::string(g->ClassId()->ClassName()) == "ON_Extrusion";
    if (attributesFirst)
      return ReadDisplayFrameFromAttributes(object->Attributes(), g, plane, extents) ||
             CXYZBasePointUserData::GetPlaneAndExtents(g, plane, extents);
    return CXYZBasePointUserData::GetPlaneAndExtents(g, plane, extents) ||
           ReadDisplayFrameFromAttributes(object->Attributes(), g, plane, extents);
  }

  CRhinoDisplayPipeline& m_dp;
  const ON_Viewport& m_vp;
  unsigned int m_serial;
  XYZHandleRef m_hover;
  ON_Xform m_w2s;
  bool m_hasXform = false;
  ON_3dVector m_cameraX;
};

// Makes one pass over the normal and locked objects. For each it decides whether to draw, reads
// the frame, derives the sizes, draws the axes and then the extra handles that suit its selection
// state. It can also close the quick menu when its object is no longer eligible.
void Pass::Run(CRhinoDoc& doc) {
  std::vector<int> drawnGroups;
  bool menuDrawn = false;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects, CRhinoObjectIterator::active_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    ObjectPass o{};
    o.object = object;
    o.id = object->Attributes().m_uuid;
    o.selected = object->IsSelected() != 0;
    const bool menuOnThis = g_state.menuExpanded && ON_UuidCompare(g_state.menuObjectId, o.id) == 0;
    // Selected objects with hidden axes get neither drawing nor hits, so a menu open on one is
    // closed as well.
    if (o.selected && !g_state.selectedAxesVisible) {
      if (menuOnThis) CloseXYZQuickMenu();
      continue;
    }
    const int g = object->Attributes().TopGroup();
    // A group shows a single widget, that of its first member drawn.
    if (g >= 0 && std::find(drawnGroups.begin(), drawnGroups.end(), g) != drawnGroups.end()) continue;
    const ON_Geometry* geometry = object->Geometry();
    if (!geometry) continue;
    ON_Plane plane;
    ON_3dVector e;
    if (!ReadFrame(object, plane, e)) continue;
    o.p = plane.origin;
    o.X = plane.xaxis;
    o.Y = plane.yaxis;
    o.Z = plane.zaxis;
    o.xz1 = IsUserStringFlagSet(object->Attributes(), L"Tamsorin.XZ1Widget");

    // The largest extent sets the size; without one it is 15 % of the box diagonal, and 1 when
    // that is zero too.
    double d = std::max({e.x, e.y, e.z});
    if (!(d > kXYZZeroLength)) d = 0.15 * BoxDiagonal(geometry);
    if (!(d > kXYZZeroLength)) d = 1.0;
    const double s = o.xz1 ? 0.5 : (o.selected ? 1.0 : 0.5);
    // Upper limit of the axis length in pixels. Extents of 10 on an unselected object give L = 5;
    // at 50 pixels per unit that is 250 pixels, above 90, so L becomes 1.8, w 0.36 and r 0.1.
    const double P = o.xz1 ? 80.0 : (o.selected ? 140.0 : 90.0);
    o.L = d * s;
    // This can shorten the axis but not lengthen it, so small objects keep their world size.
    if (m_hasXform) o.L = CapLengthToPixels(o.L, PixelsPerUnitAt(m_w2s, o.p, m_cameraX), P);
    o.w = std::min(std::max(0.2 * o.L, 0.25 * s), 0.5 * o.L);
    o.r = std::max(0.05 * o.L, 0.1);
    o.W = 2;

    const ON_Color zColor = o.xz1 ? kXZ1Color : ON_Color(0, 128, 255);
    // Remembers where this object's hits begin. An index is kept because adding hits may
    // reallocate the list and invalidate an iterator.
    const size_t firstHit = GetXYZHandleHits(m_serial).size();
    // The second axis of each call is the next one in the cycle X, Y, Z, which keeps the ring
    // planes right-handed.
    DrawAxisWithHandles(o, 0, o.X, o.Y, ON_Color(255, 0, 0), MoveX, ScaleX, RotateX);
    DrawAxisWithHandles(o, 1, o.Y, o.Z, ON_Color(0, 200, 0), MoveY, ScaleY, RotateY);
    DrawAxisWithHandles(o, 2, o.Z, o.X, zColor, MoveZ, ScaleZ, RotateZ);

    // A plain point without a hit; just the disc in the other branch can be picked.
    if (o.selected || !g_state.unselectedMoveQuickVisible) {
      const ON_Color baseColor = o.xz1 ? kXZ1Color : ON_Color(255, 64, 64);
      m_dp.DrawPoint(o.p, o.xz1 ? 3 : (o.selected ? 4 : 2), 7, baseColor);
    } else {
      const double q = std::max(2 * o.r, 0.6 * o.w);
      const bool hovered = IsHandleHovered(o, MoveQuick);
      DrawFilledDisc(MakeCameraFacingPlane(m_vp, o.p, o.X), o.p, q,
                     hovered ? ON_Color(0, 0, 0) : ON_Color(255, 165, 0));
      XYZHandleHit hit;
      hit.objectId = o.id;
      hit.kind = MoveQuick;
      hit.point = o.p;
      // The radius grows while the handle is hovered, from 2.5 q to 3 q, so a small cursor
      // movement at the edge does not drop the hover at once.
      hit.pickRadius = q * (hovered ? 3.0 : 2.5);
      AddHit(hit);
    }
    // Noted after drawing, so a member without geometry or a readable frame does not use up the
    // group's one widget.
    if (g >= 0) drawnGroups.push_back(g);

    if (o.selected) {
      // The open menu takes the place of the toggle that opens it.
      if (menuOnThis) {
        menuDrawn = true;
        DrawQuickMenu(o);
      } else {
        const ON_3dPoint c = o.p + o.Z * (o.L + 0.5 * o.w);
        const bool hovered = IsHandleHovered(o, MenuToggle);
        const ON_Color color = HoverColor(ON_Color(210, 210, 210), hovered);
        ON_Plane circlePlane = plane;
        circlePlane.SetOrigin(c);
        m_dp.DrawCircle(ON_Circle(circlePlane, o.r), color, hovered ? o.W + 2 : o.W);
        m_dp.DrawPoint(c, hovered ? 7 : 6, 102, color);
        XYZHandleHit hit;
        hit.objectId = o.id;
        hit.kind = MenuToggle;
        hit.point = c;
        hit.pickRadius = o.r;
        // The toggle sits on the Z move arrow (at L + 0.5 w of its L + w):
        // tested before the object's axis handles, or no click could reach it.
        std::vector<XYZHandleHit>& list = GetXYZDisplayState().handleHits[m_serial];
        // Goes ahead of this object's own hits but behind those of objects drawn earlier.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(firstHit), hit);
      }
    } else {
      // The menu belongs to selected objects, so it closes once its object is deselected.
      if (menuOnThis) CloseXYZQuickMenu();
      if (g_state.unselectedZQuickVisible) {
        ON_3dVector Zu;
        if (!UnitDisplayAxis(o.Z, Zu)) Zu = ON_3dVector(0, 0, 1);
        // Lies just past the arrow's tip at 0.8 w; for L = 10 and w = 2 that is 11.6 from the base
        // point.
        const ON_3dPoint c = o.p + Zu * (o.L + 0.8 * o.w);
        const double qz = std::max(1.6 * o.r, 0.45 * o.w);
        const ON_Plane facing = MakeCameraFacingPlane(m_vp, c, o.X);
        const bool hovered = IsHandleHovered(o, AlignZQuick);
        if (hovered)
          DrawFilledDisc(facing, c, qz, ON_Color(0, 0, 0));
        else
          m_dp.DrawCircle(ON_Circle(facing, qz), zColor, o.W + 1);
        XYZHandleHit hit;
        hit.objectId = o.id;
        hit.kind = AlignZQuick;
        hit.point = c;
        hit.pickRadius = qz * (hovered ? 3.0 : 2.5);
        AddHit(hit);
      }
    }
  }
  // Covers a menu whose object did not get that far in this pass, for example because it was
  // deleted, hidden or lost its frame.
  if (g_state.menuExpanded && !menuDrawn) CloseXYZQuickMenu();
}

}  // namespace

// Returns the live state, not a copy; changes take effect at the next draw.
XYZDisplayState& GetXYZDisplayState() { return g_state; }

// Resets flag and id together, so a menu opened later cannot meet the id of an earlier object.
void CloseXYZQuickMenu() {
  g_state.menuExpanded = false;
  g_state.menuObjectId = ON_nil_uuid;
}

// Also creates the list when the viewport is new, so later additions in the pass find it.
void ClearXYZHandleHits(unsigned int viewportSerial) { g_state.handleHits[viewportSerial].clear(); }

void AddXYZHandleHit(unsigned int viewportSerial, const XYZHandleHit& hit) {
  g_state.handleHits[viewportSerial].push_back(hit);
}

// Uses find so that asking about an unknown viewport adds no entry. The reference shows the live
// list, which the next draw of that viewport empties and refills, so a caller that keeps hits for
// longer must copy them.
const std::vector<XYZHandleHit>& GetXYZHandleHits(unsigned int viewportSerial) {
  static const std::vector<XYZHandleHit> none;
  const auto it = g_state.handleHits.find(viewportSerial);
  return it == g_state.handleHits.end() ? none : it->second;
}

void SetHoveredXYZHandle(const XYZHandleRef& ref) { g_state.hoveredHandle = ref; }
XYZHandleRef GetHoveredXYZHandle() { return g_state.hoveredHandle; }

// A missing key is false, and so is "0", with or without spaces around it. Other text counts as
// set, even "false".
bool IsUserStringFlagSet(const ON_3dmObjectAttributes& attributes, const wchar_t* key) {
  if (!key || !*key) return false;
  ON_wString value;
  if (!attributes.GetUserString(key, value)) return false;
  value.TrimLeftAndRight();
  return value != L"0";
}

// Builds the frame from strings alone. The base point is required, and without it plane and
// extents stay untouched; axes and extents have defaults.
bool ReadDisplayFrameFromAttributes(const ON_3dmObjectAttributes& attributes, const ON_Geometry* geometry,
                                    ON_Plane& plane, ON_3dVector& extents) {
  ON_wString text;
  double px, py, pz;
  if (!attributes.GetUserString(L"XYZ.BasePoint", text) || text.IsEmpty() || !ParseTriple(text, px, py, pz) ||
      !ON_3dPoint(px, py, pz).IsValid())
    return false;
  ON_3dVector axes[3] = {ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)};
  const wchar_t* keys[3][2] = {
      {L"XYZ.AxisX", L"XYZ.FrameX"}, {L"XYZ.AxisY", L"XYZ.FrameY"}, {L"XYZ.AxisZ", L"XYZ.FrameZ"}};
  // Each axis is read on its own: first the "Axis" key, then the "Frame" key, else the world axis
  // stays. The mix need not be perpendicular, which is why the axes are orthonormalized before the
  // plane is made.
  for (int i = 0; i < 3; ++i)
    if (!ReadVectorUserString(attributes, keys[i][0], axes[i])) ReadVectorUserString(attributes, keys[i][1], axes[i]);
  OrthonormalizeAxes(axes[0], axes[1], axes[2]);
  plane = PlaneFromAxes(ON_3dPoint(px, py, pz), axes[0], axes[1], axes[2]);
  double a, b, c;
  if (attributes.GetUserString(L"XYZ.Extents", text) && ParseTriple(text, a, b, c) && ON_3dVector(a, b, c).IsValid()) {
    // Extents are sizes, so signs are dropped: -2, 3, 1 becomes 2, 3, 1.
    extents = ON_3dVector(std::fabs(a), std::fabs(b), std::fabs(c));
  } else {
    const double diagonal = BoxDiagonal(geometry);
    // A box diagonal of 20 gives extents of 3 on each axis; with no usable box they are zero and
    // Run chooses the size.
    extents = 0.15 * diagonal > kXYZZeroLength ? ON_3dVector(0.15 * diagonal, 0.15 * diagonal, 0.15 * diagonal)
                                               : ON_3dVector(0, 0, 0);
  }
  return true;
}

// Projects p and the point one unit along v and returns their distance on screen. In a perspective
// view the result depends on how far away p is. A zero v or a projection that is not finite gives
// 0, which callers take as "scale unknown".
double PixelsPerUnitAt(const ON_Xform& worldToScreen, const ON_3dPoint& p, const ON_3dVector& v) {
  ON_3dVector u = v;
  if (!u.Unitize()) u = ON_3dVector(0, 0, 0);
  const ON_3dPoint q0 = worldToScreen * p, q1 = worldToScreen * (p + u);
  const double d = std::hypot(q1.x - q0.x, q1.y - q0.y);
  return d > kXYZZeroLength && std::isfinite(d) ? d : 0.0;
}

// With len = 10, 20 pixels per unit and a cap of 140, the length would cover 200 pixels and is cut
// to 7. If one of the values is zero, such as an unknown scale, len comes back unchanged.
double CapLengthToPixels(double len, double pixelsPerUnit, double cap) {
  if (len > kXYZZeroLength && pixelsPerUnit > kXYZZeroLength && cap > kXYZZeroLength && len * pixelsPerUnit > cap)
    return cap / pixelsPerUnit;
  return len;
}

// Subscribes to the stage after the objects are drawn, so the widgets are added to a scene that
// already holds them.
CXYZBasePointConduit::CXYZBasePointConduit() : CRhinoDisplayConduit(SC_POSTDRAWOBJECTS) {
  SetGeometryFilter(0xFFFFFFFF);
}

CXYZBasePointConduit::~CXYZBasePointConduit() = default;

// Returns true on each path so that the pipeline goes on drawing, whether or not there were
// widgets to add.
bool CXYZBasePointConduit::ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool&) {
  if (channel != SC_POSTDRAWOBJECTS) return true;
  const unsigned int serial = dp.GetRhinoVP().ViewportSerialNumber();
  // Comes before the checks for document and visibility: when the axes are hidden, no hit from an
  // earlier draw may remain pickable.
  ClearXYZHandleHits(serial);
  CRhinoDoc* doc = dp.GetRhinoDoc();
  if (!doc) return true;
  if (!g_state.axesVisible) {
    // A menu left open would otherwise reappear as soon as the axes are shown again.
    CloseXYZQuickMenu();
    return true;
  }
  Pass(dp, serial).Run(*doc);
  return true;
}
