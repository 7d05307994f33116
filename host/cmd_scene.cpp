// Scene building: Point, Line, Polyline, Curve, Circle, Box, Sphere, Mesh.
#include <cmath>

#include "builtin_commands.h"
#include "command_util.h"

namespace vorlane::host {
namespace {

// Adds the object's id to the selection, alone (see builtin_commands.h).
CRhinoCommand::result Added(CRhinoDoc& doc, const CRhinoObject* object, const wchar_t* command) {
  // The document takes only what it can save and read back equal.
  if (!object) return CommandError(command, L"the result is not finite or not valid; nothing was added.");
  SelectOnly(doc, {object->Id()});
  doc.Redraw();
  return CRhinoCommand::success;
}

// Reads points until _Enter (accepted once minimumCount points are in).
CRhinoCommand::result AskPointList(const wchar_t* command, int minimumCount, std::vector<ON_3dPoint>& points) {
  points.clear();
  for (;;) {
    const bool enough = (int)points.size() >= minimumCount;
    ON_3dPoint p;
    const CRhinoCommand::result rc =
        AskPoint(points.empty() ? L"Start point" : (enough ? L"Next point. Press Enter when done" : L"Next point"), p, enough);
    if (rc == CRhinoCommand::nothing && enough) return CRhinoCommand::success;
    if (rc != CRhinoCommand::success) return rc;
    points.push_back(p);
  }
}

// The unit circle's 9 rational CVs (x, y, weight), from the x axis counter-clockwise.
void UnitCircleCv(int i, double& x, double& y, double& w) {
  static const double kCx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1};
  static const double kCy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
  x = kCx[i];
  y = kCy[i];
  w = (i % 2) ? std::sqrt(0.5) : 1.0;
}

// ---- Point ----
class CCommandPoint : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x01); }
  const wchar_t* EnglishCommandName() override { return L"Point"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_3dPoint p;
    if (const result rc = AskPoint(L"Location of point object", p); rc != success) return rc;
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddPointObject(p), EnglishCommandName());
  }
} theCommandPoint;

// ---- Line ----
class CCommandLine : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x02); }
  const wchar_t* EnglishCommandName() override { return L"Line"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_3dPoint from, to;
    if (const result rc = AskPoint(L"Start of line", from); rc != success) return rc;
    if (const result rc = AskPoint(L"End of line", to); rc != success) return rc;
    if (from == to) return CommandError(EnglishCommandName(), L"the two points are the same.");
    ON_NurbsCurve curve;
    if (!curve.CreateLine(ON_Line(from, to))) return CommandError(EnglishCommandName(), L"the line could not be made.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddCurveObject(curve), EnglishCommandName());
  }
} theCommandLine;

// ---- Polyline ----
class CCommandPolyline : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x03); }
  const wchar_t* EnglishCommandName() override { return L"Polyline"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_3dPoint> points;
    if (const result rc = AskPointList(EnglishCommandName(), 2, points); rc != success) return rc;
    ON_NurbsCurve curve;
    if (!curve.CreatePolyline(points)) return CommandError(EnglishCommandName(), L"two neighbouring points are the same.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddCurveObject(curve), EnglishCommandName());
  }
} theCommandPolyline;

// ---- Curve: the interpolating cubic through the points ----
class CCommandCurve : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x04); }
  const wchar_t* EnglishCommandName() override { return L"Curve"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_3dPoint> points;
    if (const result rc = AskPointList(EnglishCommandName(), 2, points); rc != success) return rc;
    ON_NurbsCurve curve;
    if (!curve.CreateInterpolatedCubic(points))
      return CommandError(EnglishCommandName(), L"two neighbouring points are the same.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddCurveObject(curve), EnglishCommandName());
  }
} theCommandCurve;

// ---- Circle: in the world XY plane ----
class CCommandCircle : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x05); }
  const wchar_t* EnglishCommandName() override { return L"Circle"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_3dPoint center;
    double radius = 0;
    if (const result rc = AskPoint(L"Center of circle", center); rc != success) return rc;
    if (const result rc = AskNumber(L"Radius", radius); rc != success) return rc;
    if (!(radius > 0)) return CommandError(EnglishCommandName(), L"the radius must be above 0.");
    ON_Plane plane = ON_Plane::World_xy;
    plane.SetOrigin(center);
    ON_NurbsCurve curve;
    if (!curve.CreateCircle(plane, radius)) return CommandError(EnglishCommandName(), L"the circle could not be made.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddCurveObject(curve), EnglishCommandName());
  }
} theCommandCircle;

// The axis-aligned box of two opposite corners; false when it is flat in any direction.
bool BoxFromCorners(const ON_3dPoint& a, const ON_3dPoint& b, ON_BoundingBox& box) {
  box = ON_BoundingBox(ON_3dPoint(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)),
                       ON_3dPoint(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)));
  return box.m_min.x < box.m_max.x && box.m_min.y < box.m_max.y && box.m_min.z < box.m_max.z;
}

// ---- Box: a polysurface of six faces ----
class CCommandBox : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x06); }
  const wchar_t* EnglishCommandName() override { return L"Box"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_3dPoint a, b;
    if (const result rc = AskPoint(L"First corner of box", a); rc != success) return rc;
    if (const result rc = AskPoint(L"Opposite corner of box", b); rc != success) return rc;
    ON_BoundingBox box;
    if (!BoxFromCorners(a, b, box)) return CommandError(EnglishCommandName(), L"the corners must differ in x, y and z.");
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(box));
    if (!brep) return CommandError(EnglishCommandName(), L"the box could not be made.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddBrepObject(*brep), EnglishCommandName());
  }
} theCommandBox;

// The rational sphere: a circle of 9 CVs around the axis swept along a half
// circle of 5 CVs from the south pole to the north pole. Domain u [0, 2pi], v [-pi/2, pi/2].
bool MakeSphereSurface(const ON_3dPoint& center, double radius, ON_NurbsSurface& srf) {
  if (!srf.Create(3, true, 3, 3, 9, 5)) return false;
  const double h = ON_PI / 2;
  const double uKnots[10] = {0, 0, h, h, 2 * h, 2 * h, 3 * h, 3 * h, 4 * h, 4 * h};
  const double vKnots[6] = {-h, -h, 0, 0, h, h};
  for (int k = 0; k < 10; ++k) srf.SetKnot(0, k, uKnots[k]);
  for (int k = 0; k < 6; ++k) srf.SetKnot(1, k, vKnots[k]);
  // The half circle in (distance from the axis, height).
  static const double kR[5] = {0, 1, 1, 1, 0};
  static const double kZ[5] = {-1, -1, 0, 1, 1};
  for (int i = 0; i < 9; ++i) {
    double cx = 0, cy = 0, wu = 1;
    UnitCircleCv(i, cx, cy, wu);
    for (int j = 0; j < 5; ++j) {
      const double wv = (j % 2) ? std::sqrt(0.5) : 1.0;
      const double w = wu * wv;
      const ON_3dPoint p(center.x + radius * cx * kR[j], center.y + radius * cy * kR[j], center.z + radius * kZ[j]);
      if (!srf.SetCV(i, j, ON_4dPoint::FromEuclidean(p, w))) return false;
    }
  }
  return srf.IsValid();
}

// ---- Sphere: a polysurface with one rational NURBS face ----
class CCommandSphere : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x07); }
  const wchar_t* EnglishCommandName() override { return L"Sphere"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_3dPoint center;
    double radius = 0;
    if (const result rc = AskPoint(L"Center of sphere", center); rc != success) return rc;
    if (const result rc = AskNumber(L"Radius", radius); rc != success) return rc;
    if (!(radius > 0)) return CommandError(EnglishCommandName(), L"the radius must be above 0.");
    ON_NurbsSurface srf;
    ON_Brep brep;
    if (!MakeSphereSurface(center, radius, srf) || brep.AddFace(srf) != 0)
      return CommandError(EnglishCommandName(), L"the sphere could not be made.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddBrepObject(brep), EnglishCommandName());
  }
} theCommandSphere;

// ---- Mesh: a box mesh from two opposite corners, or one quad when they lie in an axis plane ----
class CCommandMesh : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x08); }
  const wchar_t* EnglishCommandName() override { return L"Mesh"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_3dPoint a, b;
    if (const result rc = AskPoint(L"First corner of mesh", a); rc != success) return rc;
    if (const result rc = AskPoint(L"Opposite corner of mesh", b); rc != success) return rc;
    const ON_3dPoint lo(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
    const ON_3dPoint hi(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
    const int flatAxes = (lo.x == hi.x) + (lo.y == hi.y) + (lo.z == hi.z);
    ON_Mesh mesh;
    if (flatAxes == 0) {
      // Corners 0..3 counter-clockwise around the bottom, 4..7 above them; faces wind outwards.
      for (int k = 0; k < 8; ++k) {
        const bool xHi = ((k & 3) == 1 || (k & 3) == 2), yHi = (k & 3) >= 2, zHi = k >= 4;
        mesh.SetVertex(k, ON_3dPoint(xHi ? hi.x : lo.x, yHi ? hi.y : lo.y, zHi ? hi.z : lo.z));
      }
      static const int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
      for (int f = 0; f < 6; ++f) mesh.SetQuad(f, kQuads[f][0], kQuads[f][1], kQuads[f][2], kQuads[f][3]);
    } else if (flatAxes == 1) {
      // One quad in the plane of the two directions the corners differ in.
      const int flat = lo.x == hi.x ? 0 : (lo.y == hi.y ? 1 : 2);
      const int u = (flat + 1) % 3, v = (flat + 2) % 3;
      for (int k = 0; k < 4; ++k) {
        ON_3dPoint p = lo;
        p[u] = (k == 1 || k == 2) ? hi[u] : lo[u];
        p[v] = (k >= 2) ? hi[v] : lo[v];
        mesh.SetVertex(k, p);
      }
      mesh.SetQuad(0, 0, 1, 2, 3);
    } else {
      return CommandError(EnglishCommandName(), L"the corners must differ in at least two of x, y and z.");
    }
    mesh.ComputeFaceNormals();
    mesh.ComputeVertexNormals();
    if (!mesh.IsValid()) return CommandError(EnglishCommandName(), L"the mesh could not be made.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddMeshObject(mesh), EnglishCommandName());
  }
} theCommandMesh;

}  // namespace

int LinkSceneCommands() { return 8; }

}  // namespace vorlane::host
