// Draws the constraints' guide lines and the Fixed brackets into every view.
#include "constraints_ui/ConstraintsConduit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "common/PluginSettings.h"
#include "constraints/ConstraintDrawLines.h"
#include "constraints/KinematicConstraints.h"
#include "mechanisms/JXConstraints.h"
#include "on_brep.h"
#include "on_extrusion.h"
#include "xyz/BasePointInterop.h"

namespace vorlane::constraints::ui {

namespace {

// Draws constraint guides in two passes of the display pipeline. The foreground pass gathers lines
// from both constraint systems into one list and draws them in the configured style; the overlay
// pass draws corner brackets around objects held by Fixed constraints. Brackets follow the
// object's own frame, taken from its base point or, failing that, from the dominant directions of
// its edges. Nothing is cached between frames: lines, frames and boxes are worked out afresh on
// each draw, and both passes take their widths from the same settings.
constexpr UINT kDashed = 0xF0F0F0F0;
// All 32 bits set leave no gap, whereas F0F0F0F0 alternates four bits on and four off.
constexpr UINT kSolid = 0xFFFFFFFF;
constexpr double kTinyLength = 1.0 / 4294967296.0;  // 2^-32

// The conduit's own copy of a line; jxStyle lines are drawn arrowed whatever the style.
struct ConstraintDrawLine {
  ON_3dPoint from = ON_3dPoint::UnsetPoint;
  ON_3dPoint to = ON_3dPoint::UnsetPoint;
  ON_Color colour = ON_Color::UnsetColor;
  // With forward set, the arrow tip sits at from and the tail at to; cleared, they change places.
  bool forward = true;
  bool jxStyle = false;
};

int ConduitRoundHalfAway(double x) { return static_cast<int>(std::lround(x)); }

// Gives the length even when it fails, but leaves u untouched if the vector is too short or not
// finite, so callers must test the result before they use u.
bool ConduitUnitDirection(const ON_3dVector& d, ON_3dVector& u, double& length) {
  length = d.Length();
  if (!std::isfinite(length) || length <= kTinyLength) return false;
  u = d;
  return u.Unitize();
}

ON_3dVector ConduitUnitOr(ON_3dVector v, const ON_3dVector& fallback) { return v.Unitize() ? v : fallback; }

// Builds a right-handed unit frame in which z wins: x is the hint less its part along z, and y is
// z cross x. With z (0,0,1) and x hint (1,0,1), the part along z is removed and x becomes (1,0,0),
// y (0,1,0).
bool OrthonormalFrameFromHints(const ON_3dVector& zHint, const ON_3dVector& xHint, ON_3dVector& x, ON_3dVector& y,
                               ON_3dVector& z) {
  z = ConduitUnitOr(zHint, ON_3dVector::ZAxis);
  x = xHint - (xHint * z) * z;
  // The hint was parallel to z or zero, so nothing was left of it. A world axis well away from z
  // takes over: X, or Y once z lies within about 26 degrees of X, so that the cross product does
  // not vanish.
  if (!x.Unitize()) {
    const ON_3dVector r = std::fabs(z * ON_3dVector::XAxis) >= 0.9 ? ON_3dVector::YAxis : ON_3dVector::XAxis;
    x = ConduitUnitOr(ON_CrossProduct(r, z), ON_3dVector::XAxis);
  }
  y = ON_CrossProduct(z, x);
  if (!y.Unitize()) return false;
  x = ON_CrossProduct(y, z);
  return x.Unitize();
}

// Unit, and pointing into the half space of positive x (then y, then z) so
// that a direction and its reverse meet in one cluster.
bool CanonicalDirection(ON_3dVector& v) {
  if (!v.Unitize()) return false;
  const double e = 1e-12;
  // The tolerance treats tiny components as zero, so (-1e-15, 1, 0) is not flipped by rounding
  // noise, while (-1,0,0) becomes (1,0,0).
  if (v.x < -e || (std::fabs(v.x) <= e && (v.y < -e || (std::fabs(v.y) <= e && v.z < -e)))) v = -v;
  return true;
}

struct DirectionCluster {
  ON_3dVector direction;
  // Total length of the edges merged into the cluster, so long edges count for more than many
  // short ones.
  double weight = 0;
};

void AddDirectionSample(std::vector<DirectionCluster>& clusters, ON_3dVector direction, double weight) {
  if (!std::isfinite(weight) || weight <= kTinyLength || !CanonicalDirection(direction)) return;
  for (DirectionCluster& c : clusters) {
    // 0.996 is the cosine of about 5 degrees. The first cluster within that angle takes the
    // sample, even if a later one is closer.
    if (std::fabs(c.direction * direction) < 0.996) continue;
    // A mean weighted by length: a 10 unit edge joining a cluster of weight 30 has a quarter of
    // the say in the new direction.
    ON_3dVector merged = c.direction * c.weight + direction * weight;
    if (CanonicalDirection(merged) && merged.IsValid()) c.direction = merged;
    c.weight += weight;
    return;
  }
  clusters.push_back({direction, weight});
}

void CollectEdgeDirections(const ON_Brep& brep, std::vector<DirectionCluster>& clusters) {
  for (const ON_BrepEdge& edge : brep.m_E.All()) {
    // The straight line between the ends stands for the edge. A closed edge such as a full circle
    // has coinciding ends and drops out through the length test.
    const ON_3dPoint a = edge.PointAtStart(), b = edge.PointAtEnd();
    if (!a.IsValid() || !b.IsValid()) continue;
    const double length = a.DistanceTo(b);
    if (!std::isfinite(length) || length <= kTinyLength) continue;
    AddDirectionSample(clusters, b - a, length);
  }
}

// Tries the base point's own axes, then axes from edges, then world axes. The origin is the base
// point, or the box centre without one. False means that there was neither a base point nor edge
// axes; the outputs then still hold world axes, which the bracket drawing relies on.
bool GetObjectFrame(const CRhinoObject& object, ON_3dPoint& o, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) {
  o = ON_3dPoint(0, 0, 0);
  x = ON_3dVector::XAxis;
  y = ON_3dVector::YAxis;
  z = ON_3dVector::ZAxis;
  XYZFrame frame;
  if (BasePointInterop::GetFrame(&object, frame) && frame.hasPoint && frame.point.IsValid()) {
    o = frame.point;
    if (frame.hasFrame && frame.frame.IsValid() &&
        OrthonormalFrameFromHints(frame.frame.zaxis, frame.frame.xaxis, x, y, z))
      return true;
    // Separate variables, so that a failed search does not touch the axes already held in x, y and
    // z.
    ON_3dVector ex, ey, ez;
    if (FrameAxesFromEdges(object, ex, ey, ez)) {
      x = ex;
      y = ey;
      z = ez;
    }
    return true;
  }
  const ON_BoundingBox box = object.BoundingBox();
  if (box.IsValid()) o = box.Center();
  ON_3dVector ex, ey, ez;
  if (!FrameAxesFromEdges(object, ex, ey, ez)) return false;
  x = ex;
  y = ey;
  z = ez;
  return true;
}

ON_Xform XformFromFrame(const ON_3dPoint& o, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  ON_Xform f = ON_Xform::IdentityTransformation;
  const ON_3dVector axes[3] = {x, y, z};
  // The axes are the columns and the origin the last column, so the matrix takes frame coordinates
  // to world: (1,0,0) goes to o + x. The bottom row stays that of the identity.
  for (int c = 0; c < 3; ++c) {
    f.m_xform[0][c] = axes[c].x;
    f.m_xform[1][c] = axes[c].y;
    f.m_xform[2][c] = axes[c].z;
  }
  f.m_xform[0][3] = o.x;
  f.m_xform[1][3] = o.y;
  f.m_xform[2][3] = o.z;
  return f;
}

// Measures the object in the coordinates that xform leads to. The tight box of the geometry is
// preferred; the fallback transforms the corners of the world box, which gives a box that may be
// larger than needed.
bool GetTransformedBoundingBox(const CRhinoObject& object, const ON_Xform& xform, ON_BoundingBox& box) {
  box = ON_BoundingBox();
  if (const ON_Geometry* geometry = object.Geometry(); geometry && geometry->GetTightBoundingBox(box, false, &xform))
    return true;
  box = ON_BoundingBox();
  ON_BoundingBox own = object.BoundingBox();
  if (!own.IsValid() && object.Geometry()) object.Geometry()->GetTightBoundingBox(own);
  if (!own.IsValid()) return false;
  // All eight corners are needed, since after a rotation any of them can be an extreme: a unit
  // square turned by 45 degrees is about 1.41 wide.
  for (int i = 0; i < 8; ++i) {
    const ON_3dPoint corner = own.Corner(i);
    if (corner.IsValid()) box.Set(xform * corner, true);
  }
  return box.IsValid();
}

void DrawLineInStyle(CRhinoDisplayPipeline& dp, const ConstraintDrawLine& line, int style,
                     const GuideLineWidths& widths) {
  const ON_3dPoint& e = line.forward ? line.from : line.to;
  const ON_3dPoint& s = line.forward ? line.to : line.from;
  if (line.jxStyle) {
    DrawGuideArrowedLine(dp, s, e, line.colour, widths.w);
    return;
  }
  switch (style) {
    case 1: dp.DrawLine(line.from, line.to, line.colour, widths.w, kSolid); break;
    case 2:
      dp.DrawLine(line.from, line.to, line.colour, widths.w, kDashed);
      // The tip end gets the larger dot: width 3 gives sizes 6 and 3, width 1 the minimums 4 and
      // 2.
      dp.DrawPoint(e, std::max(4, 2 * widths.w), RPS_ROUND_DOT, line.colour);
      dp.DrawPoint(s, std::max(2, widths.w), RPS_ROUND_DOT, line.colour);
      break;
    case 3:
      dp.DrawLine(line.from, line.to, line.colour, widths.w, kDashed);
      DrawGuideArrowHead(dp, s, e, line.colour, widths.w);
      break;
    case 4: {
      // The wide part covers 45 percent of the line from the tip end, the thin part the rest.
      const ON_3dPoint m = e + 0.45 * (s - e);
      dp.DrawLine(e, m, line.colour, widths.wide, kDashed);
      dp.DrawLine(m, s, line.colour, widths.w, kDashed);
      break;
    }
    case 5:
      // The black line has to come first: the narrower coloured dashes go over it, leaving black
      // in the gaps and along the sides.
      dp.DrawLine(line.from, line.to, ON_Color(0, 0, 0), widths.wide, kSolid);
      dp.DrawLine(line.from, line.to, line.colour, widths.w, kDashed);
      break;
    // Style 0 ends up here, as does a value without a case of its own.
    default: dp.DrawLine(line.from, line.to, line.colour, widths.w, kDashed);
  }
}

void DrawLines(CRhinoDisplayPipeline& dp, CRhinoDoc& doc, bool hasKinematic, bool hasJX, int style,
               const GuideLineWidths& widths) {
  std::vector<ConstraintDrawLine> lines;
  if (hasKinematic) {
    std::vector<ConstraintLine> kinematic;
    KinematicConstraints::BuildDrawLines(doc, kinematic);
    lines.reserve(lines.size() + kinematic.size());
    for (const ConstraintLine& k : kinematic) lines.push_back({k.from, k.to, k.colour, k.forward, false});
  }
  if (hasJX) {
    std::vector<JXConstraintLine> jx;
    JXConstraints::BuildConduitLines(doc, jx);
    lines.reserve(lines.size() + jx.size());
    for (const JXConstraintLine& j : jx) lines.push_back({j.from, j.to, j.colour, j.forward, j.style == 1});
  }
  // Lines with an unset endpoint are dropped here, whichever system supplied them.
  for (const ConstraintDrawLine& line : lines)
    if (line.from.IsValid() && line.to.IsValid()) DrawLineInStyle(dp, line, style, widths);
}

struct BracketArm {
  ON_3dVector axis;
  double length = 0;
  double facing = 0;
};

void DrawFixedBrackets(CRhinoDisplayPipeline& dp, CRhinoDoc& doc, const GuideLineWidths& widths) {
  std::vector<JXConstraintInfo> infos;
  JXConstraints::ListConstraints(doc, infos);
  std::set<ON_UUID, ON_UuidByteLess> handled;
  const int width = std::max(1, widths.w);
  for (const JXConstraintInfo& info : infos) {
    if (!info.enabled || info.type != JXConstraintType::Fixed || ON_UuidIsNil(info.a)) continue;
    // One set of brackets per object, however many enabled Fixed constraints name it as a.
    if (!handled.insert(info.a).second) continue;
    const CRhinoObject* object = doc.LookupObject(info.a);
    if (!object || object->IsDeleted() || object->IsHidden()) continue;
    const bool selected = object->IsSelected();
    const ON_Color colour = selected ? ON_Color(245, 45, 45) : ON_Color(220, 80, 80);

    ON_3dPoint o;
    ON_3dVector x, y, z;
    // The result is not needed, because the outputs are usable even when it is false.
    GetObjectFrame(*object, o, x, y, z);
    const ON_Xform f = XformFromFrame(o, x, y, z);
    ON_Xform inverse = f;
    if (!inverse.Invert()) continue;
    ON_BoundingBox box;
    // The inverse takes the object into its own frame, so the box is aligned with the object's
    // axes and not the world's.
    if (!GetTransformedBoundingBox(*object, inverse, box)) continue;

    const double ex = std::fabs(box.m_max.x - box.m_min.x), ey = std::fabs(box.m_max.y - box.m_min.y),
                 ez = std::fabs(box.m_max.z - box.m_min.z);
    const double diagonal = box.m_min.DistanceTo(box.m_max);
    const ON_3dPoint centre = f * box.Center();
    double upp = 0, scale = 0;
    if (centre.IsValid() && dp.VP().GetWorldToScreenScale(centre, &scale) && scale > 1e-6) upp = 1.0 / scale;
    // scale is pixels per world unit, so arms keep a constant size on screen: at 4 pixels per
    // unit, 10 pixels are 2.5 units, and 16 for a selected object are 4. Without a usable scale, 3
    // percent of the diagonal is taken.
    double t = upp > 0 ? (selected ? 16 : 10) * upp : 0.03 * (std::isfinite(diagonal) ? diagonal : 10.0);
    if (!std::isfinite(t) || t <= 1e-12) t = 0.25;
    auto arm = [t](double e) {
      // At most 35 percent of the side, so the arms from its two ends never meet: t = 2.5 on a
      // side of 4 gives 1.4. A side of no extent uses t itself.
      return std::isfinite(e) && e > 1e-9 ? std::max(1e-6, std::min(t, 0.35 * e)) : std::max(1e-6, t);
    };

    const ON_3dVector view = ConduitUnitOr(-dp.VP().CameraZ(), ON_3dVector::ZAxis);
    const ON_3dVector ux = ConduitUnitOr(x, ON_3dVector::XAxis), uy = ConduitUnitOr(y, ON_3dVector::YAxis),
                      uz = ConduitUnitOr(z, ON_3dVector::ZAxis);
    BracketArm arms[3] = {
        {ux, arm(ex), std::fabs(view * ux)}, {uy, arm(ey), std::fabs(view * uy)}, {uz, arm(ez), std::fabs(view * uz)}};
    // Three of these compare-and-swap steps sort the arms by facing, smallest first. With 0.1, 0.9
    // and 0.3 the order becomes 0.1, 0.3, 0.9. The last axis points most nearly along the view and
    // would look foreshortened, so only the first two are drawn.
    auto order = [&arms](int i, int j) {
      if (arms[j].facing < arms[i].facing) std::swap(arms[i], arms[j]);
    };
    order(0, 1);
    order(1, 2);
    order(0, 1);

    const double cx[2] = {box.m_min.x, box.m_max.x}, cy[2] = {box.m_min.y, box.m_max.y},
                 cz[2] = {box.m_min.z, box.m_max.z};
    for (int k = 0; k < 8; ++k) {
      // The bits of k choose min or max for x, y and z: k = 5 is max x, min y, max z.
      const ON_3dPoint p(cx[k & 1], cy[(k >> 1) & 1], cz[(k >> 2) & 1]);
      if (!p.IsValid()) continue;
      // Arms point into the box from each corner.
      const double sx = std::fabs(p.x - box.m_max.x) >= std::fabs(p.x - box.m_min.x) ? 1 : -1;
      const double sy = std::fabs(p.y - box.m_max.y) >= std::fabs(p.y - box.m_min.y) ? 1 : -1;
      const double sz = std::fabs(p.z - box.m_max.z) >= std::fabs(p.z - box.m_min.z) ? 1 : -1;
      const ON_3dPoint m = f * p;
      const double tolerance = ON_PI / 180.0;
      for (int a = 0; a < 2; ++a) {
        const ON_3dVector& axis = arms[a].axis;
        // Sorting has moved the axes, so the matching sign is found by direction, within one
        // degree.
        const double sign = axis.IsParallelTo(ux, tolerance) ? sx : axis.IsParallelTo(uy, tolerance) ? sy : sz;
        dp.DrawLine(m, m + axis * (sign * arms[a].length), colour, width, kSolid);
      }
    }
  }
}

}  // namespace

GuideLineWidths GuideLineWidthsForLevel(double level) {
  // Must precede the clamp, which would let a NaN through.
  if (std::isnan(level)) level = 1;
  level = std::clamp(level, 1.0, 10.0);
  GuideLineWidths widths;
  widths.w = std::max(1, ConduitRoundHalfAway(level));
  // Level 2.5 gives w = 3 and wide = 8, as halves round away from zero.
  widths.wide = std::max(widths.w + 1, ConduitRoundHalfAway(3 * level));
  return widths;
}

// A value outside the known range becomes style 0, the plain dashed line.
int GuideLineStyleForSetting(int style) { return style >= 0 && style <= kLineStyleHidden ? style : 0; }

void DrawGuideArrowHead(CRhinoDisplayPipeline& dp, const ON_3dPoint& tail, const ON_3dPoint& tip,
                        const ON_Color& colour, int width) {
  ON_3dVector u;
  double l = 0;
  if (!ConduitUnitDirection(tip - tail, u, l)) return;
  // Head length is 8 percent of the span, held between 1 and 10 world units: a span of 50 gives 4,
  // with each stroke ending 2.4 to the side.
  const double h = std::min(std::max(0.08 * l, 1.0), 10.0);
  const double b = 0.6 * h;
  // The reference must not be nearly parallel to the line, or the cross product that gives the
  // side vector would vanish.
  const ON_3dVector reference = std::fabs(u * ON_3dVector::ZAxis) >= 0.9 ? ON_3dVector::XAxis : ON_3dVector::ZAxis;
  ON_3dVector side = ON_CrossProduct(u, reference);
  if (!side.Unitize()) return;
  const ON_3dPoint base = tip - h * u;
  dp.DrawLine(tip, base + b * side, colour, width, kSolid);
  dp.DrawLine(tip, base - b * side, colour, width, kSolid);
}

void DrawGuideArrowedLine(CRhinoDisplayPipeline& dp, const ON_3dPoint& start, const ON_3dPoint& end,
                          const ON_Color& colour, int width) {
  ON_3dVector u;
  double l = 0;
  if (!ConduitUnitDirection(end - start, u, l)) return;
  dp.DrawLine(start, end, colour, width, kSolid);
  // One head for each full 8 units, from 2 to 6. A length of 40 gives 5 heads and, with 6 gaps, a
  // spacing of about 6.67, so no head sits on an endpoint.
  const int n = std::max(2, std::min(6, static_cast<int>(std::floor(l / 8))));
  const double g = l / (n + 1);
  const double h = std::max(1.5, std::min(6.0, 0.45 * g));
  for (int i = 1; i <= n; ++i) {
    const ON_3dPoint p = start + (i * g) * u;
    DrawGuideArrowHead(dp, p - h * u, p, colour, width);
  }
}

// Takes the direction with the greatest total edge length as x. The next heaviest that is more
// than about 26 degrees off it fixes z through the cross product. A 10 by 4 by 2 box has weights
// 40, 16 and 8, so x runs along the 10 side and z along the 2 side. Geometry other than a B-rep or
// an extrusion gives false.
bool FrameAxesFromEdges(const CRhinoObject& object, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) {
  const ON_Geometry* geometry = object.Geometry();
  if (!geometry) return false;
  std::unique_ptr<ON_Brep> owned;  // an extrusion's B-rep form lives only for this call
  const ON_Brep* brep = ON_Brep::Cast(geometry);
  if (!brep) {
    const ON_Extrusion* extrusion = ON_Extrusion::Cast(geometry);
    if (!extrusion) return false;
    owned.reset(extrusion->BrepForm());
    if (!owned || !owned->IsValid()) return false;
    brep = owned.get();
  }
  std::vector<DirectionCluster> clusters;
  CollectEdgeDirections(*brep, clusters);
  if (clusters.size() < 2) return false;
  // A stable sort keeps equal weights in edge order, so a cube gets the same frame on each redraw.
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const DirectionCluster& a, const DirectionCluster& b) { return a.weight > b.weight; });
  const ON_3dVector p = clusters[0].direction;
  for (size_t i = 1; i < clusters.size(); ++i)
    if (std::fabs(p * clusters[i].direction) < 0.9)
      return OrthonormalFrameFromHints(ON_CrossProduct(p, clusters[i].direction), p, x, y, z);
  return false;
}

// Subscribes to just the two channels drawn in and switches itself on, so constructing the static
// instance below is enough.
CTMNConstraintsConduit::CTMNConstraintsConduit() : CRhinoDisplayConduit(SC_DRAWFOREGROUND | SC_DRAWOVERLAY) {
  Enable();
}

// Returns true on each path, even when nothing is drawn, so that the pipeline carries on.
bool CTMNConstraintsConduit::ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool&) {
  if (channel != SC_DRAWFOREGROUND && channel != SC_DRAWOVERLAY) return true;
  CRhinoDoc* doc = dp.GetRhinoDoc();
  if (!doc) return true;
  const bool hasKinematic = KinematicConstraints::HasAnyConstraint(*doc);
  const bool hasJX = JXConstraints::HasAnyConstraint(*doc);
  if (!hasKinematic && !hasJX) return true;
  const PluginSettings& settings = PluginSettings::Instance();
  const int style = GuideLineStyleForSetting(settings.GetLineStyle());
  // Hides the brackets as well as the lines, because both are drawn further down.
  if (style == kLineStyleHidden) return true;
  const GuideLineWidths widths = GuideLineWidthsForLevel(settings.GetLineWidthLevel());
  // Called once per channel, so each kind is drawn in one pass only. The overlay pass comes after
  // the scene, which keeps brackets visible on top of the object they mark.
  if (channel == SC_DRAWFOREGROUND)
    DrawLines(dp, *doc, hasKinematic, hasJX, style, widths);
  else if (hasJX)
    DrawFixedBrackets(dp, *doc, widths);
  return true;
}

namespace {
CTMNConstraintsConduit theConstraintsConduit;
}  // namespace

}  // namespace vorlane::constraints::ui
