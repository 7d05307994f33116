// Scene building: Point, Line, Polyline, Curve, Circle, Box, Sphere, Mesh.
#include <algorithm>
#include <cmath>

#include "builtin_commands.h"
#include "command_util.h"

namespace vorlane::host {
namespace {

// Adds the object's id to the selection, alone (see builtin_commands.h).
CRhinoCommand::result Added(CRhinoDoc& doc, const CRhinoObject* object, const wchar_t* command) {
  // The document takes only what it can save and read back equal.
  if (!object) return CommandError(command, L"the result is not finite or not valid; nothing was added.");
  // The selection changes before the redraw, so that the redraw comes after both the new object
  // and its highlight are in place.
  SelectOnly(doc, {object->Id()});
  doc.Redraw();
  return CRhinoCommand::success;
}

// Reads points until _Enter (accepted once minimumCount points are in).
CRhinoCommand::result AskPointList(const wchar_t* command, int minimumCount, std::vector<ON_3dPoint>& points) {
  // Whatever the caller left in the vector is dropped, so the count below covers only points read
  // here.
  points.clear();
  for (;;) {
    // Worked out afresh before each prompt: with a minimum of 2 it is false for the first and
    // second point and true from the third prompt on.
    const bool enough = (int)points.size() >= minimumCount;
    ON_3dPoint p;
    const CRhinoCommand::result rc =
        AskPoint(points.empty() ? L"Start point" : (enough ? L"Next point. Press Enter when done" : L"Next point"), p, enough);
    // An empty answer ends the list only once there are enough points. Before that it falls to the
    // next line and is returned as it is, like a cancel, with the points read so far still in the
    // vector.
    if (rc == CRhinoCommand::nothing && enough) return CRhinoCommand::success;
    if (rc != CRhinoCommand::success) return rc;
    points.push_back(p);
  }
}

// The unit circle's 9 rational CVs (x, y, weight), from the x axis counter-clockwise.
void UnitCircleCv(int i, double& x, double& y, double& w) {
  // Even entries lie on the circle; odd ones are corners of the square around it and carry the
  // weight sqrt(1/2), which bends each quarter into a true arc. Entry 8 repeats entry 0 to close
  // the curve. The coordinates are not multiplied by the weight, and i must be 0 to 8, as nothing
  // checks it.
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
    // Every command here returns early in this way while it still only gathers input, so a
    // cancelled prompt leaves the document unchanged.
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
    // Tested ahead of CreateLine so that this case gets its own message. The comparison is exact:
    // points a tiny distance apart go on.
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
    // Two points are the least that make a segment, so Enter is accepted from the third prompt on.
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
    // Written as a negation so that NaN is refused too; radius <= 0 would be false for NaN and let
    // it through.
    if (!(radius > 0)) return CommandError(EnglishCommandName(), L"the radius must be above 0.");
    // A copy of the world plane is moved, keeping its axes, so the circle is parallel to world XY
    // at the height of its center, not necessarily at z = 0.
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
  // Taking the minimum and maximum per axis lets the corners come in either order: (5, 0, 2) and
  // (1, 3, 0) give the box from (1, 0, 0) to (5, 3, 2).
  box = ON_BoundingBox(ON_3dPoint(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)),
                       ON_3dPoint(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)));
  // The output box is written even when this returns false, so callers must test the result before
  // using it.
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
    // The unique_ptr owns the brep until the command returns, on the error paths as well; the
    // document is only handed a reference to it.
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(box));
    if (!brep) return CommandError(EnglishCommandName(), L"the box could not be made.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddBrepObject(*brep), EnglishCommandName());
  }
} theCommandBox;

// The rational sphere: a circle of 9 CVs around the axis swept along a half
// circle of 5 CVs from the south pole to the north pole. Domain u [0, 2pi], v [-pi/2, pi/2].
bool MakeSphereSurface(const ON_3dPoint& center, double radius, ON_NurbsSurface& srf) {
  // Dimension 3, rational, order 3 (degree 2) both ways, 9 by 5 CVs. openNURBS keeps order + CV
  // count - 2 knots per direction, which gives the 10 and 6 knots below.
  if (!srf.Create(3, true, 3, 3, 9, 5)) return false;
  const double h = ON_PI / 2;
  // Each knot is doubled, which for degree 2 makes the surface meet its CVs where the quarter arcs
  // join. There are four quarter spans in u and two in v.
  const double uKnots[10] = {0, 0, h, h, 2 * h, 2 * h, 3 * h, 3 * h, 4 * h, 4 * h};
  const double vKnots[6] = {-h, -h, 0, 0, h, h};
  for (int k = 0; k < 10; ++k) srf.SetKnot(0, k, uKnots[k]);
  for (int k = 0; k < 6; ++k) srf.SetKnot(1, k, vKnots[k]);
  // The half circle in (distance from the axis, height).
  static const double kR[5] = {0, 1, 1, 1, 0};
  // Read together with kR: pole, corner, equator, corner, pole. At both ends kR is 0, so all nine
  // CVs of that row fall on the pole.
  static const double kZ[5] = {-1, -1, 0, 1, 1};
  for (int i = 0; i < 9; ++i) {
    double cx = 0, cy = 0, wu = 1;
    UnitCircleCv(i, cx, cy, wu);
    for (int j = 0; j < 5; ++j) {
      const double wv = (j % 2) ? std::sqrt(0.5) : 1.0;
      // The weight is the product of the two arcs' weights: 1 when i and j are both even,
      // sqrt(1/2) when one is odd, 1/2 when both are.
      const double w = wu * wv;
      // With the center at the origin and radius 2, i = 1 and j = 1 give (2, 2, -2) with weight
      // 1/2. This is the plain location; the weight is passed separately.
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
    // The surface must be filled before it is added. The brep is new, so its first face has index
    // 0, and any other return value counts as a failure.
    if (!MakeSphereSurface(center, radius, srf) || brep.AddFace(srf) != 0)
      return CommandError(EnglishCommandName(), L"the sphere could not be made.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddBrepObject(brep), EnglishCommandName());
  }
} theCommandSphere;

// ---- Mesh: a box mesh from two opposite corners, or one quad when they lie
// in an axis plane; the options make dense welded test meshes ----

// Divisions the test meshes take along one direction.
constexpr int kMaxMeshDivisions = 1000;

// A flat grid of count x count quads between two corners in an axis plane.
bool MakeGridMesh(const ON_3dPoint& lo, const ON_3dPoint& hi, int flat, int count, ON_Mesh& mesh) {
  // The two other axes in cyclic order: flat 0 gives 1 and 2, flat 1 gives 2 and 0, flat 2 gives 0
  // and 1. With lo below hi on both, the quads then face along the positive flat axis.
  const int u = (flat + 1) % 3, v = (flat + 2) % 3;
  const int side = count + 1;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      ON_3dPoint p = lo;
      // The multiplication comes first and is done in double; i / count by itself would be integer
      // division and give 0 for every i below count. From 0 to 10 with count 4, i = 1 gives 2.5.
      p[u] = lo[u] + (hi[u] - lo[u]) * i / count;
      p[v] = lo[v] + (hi[v] - lo[v]) * j / count;
      // Appending row by row puts vertex (i, j) at j * side + i, which the face loop relies on;
      // the mesh must therefore come in empty.
      mesh.SetVertex(mesh.VertexCount(), p);
    }
  for (int j = 0; j < count; ++j)
    for (int i = 0; i < count; ++i) {
      // For count 2, side is 3, and the cell i = 1, j = 1 starts at 4 and gets the quad 4, 5, 8,
      // 7.
      const int a = j * side + i;
      mesh.SetQuad(mesh.FaceCount(), a, a + 1, a + side + 1, a + side);
    }
  return true;
}

// A closed sphere: count segments around z, count / 2 (at least 2) bands
// from pole to pole; one vertex per pole, triangles around the poles.
bool MakeSphereMesh(const ON_3dPoint& c, double radius, int count, ON_Mesh& mesh) {
  // The lower limits keep the solid closed for small counts: count 1 gives 3 segments and 2 bands,
  // count 8 gives 8 and 4.
  const int around = std::max(3, count), bands = std::max(2, count / 2);
  mesh.SetVertex(0, ON_3dPoint(c.x, c.y, c.z - radius));
  // Only the rings between the poles are made here. With 4 bands they lie at -45, 0 and 45 degrees
  // of latitude.
  for (int b = 1; b < bands; ++b) {
    const double phi = -ON_PI / 2 + ON_PI * b / bands;
    for (int a = 0; a < around; ++a) {
      const double theta = 2 * ON_PI * a / around;
      mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(c.x + radius * std::cos(phi) * std::cos(theta),
                                                    c.y + radius * std::cos(phi) * std::sin(theta), c.z + radius * std::sin(phi)));
    }
  }
  // Must be read after the rings are in and before the pole is added: with 8 segments and 4 bands
  // it is 1 + 3 * 8 = 25.
  const int top = mesh.VertexCount();
  mesh.SetVertex(top, ON_3dPoint(c.x, c.y, c.z + radius));
  // Rings count from 1, after the south pole at index 0. The remainder wraps the last segment onto
  // the first vertex, so the mesh closes without doubled vertices: for 8 segments, ring(2, 8) is
  // 9, the same as ring(2, 0).
  auto ring = [&](int b, int a) { return 1 + (b - 1) * around + (a % around); };
  // The ring is taken backwards here, and forwards at the top pole, so that both caps face
  // outwards.
  for (int a = 0; a < around; ++a) mesh.SetTriangle(mesh.FaceCount(), 0, ring(1, a + 1), ring(1, a));
  // With 2 bands this loop makes nothing, and the two fans of triangles share the single ring.
  for (int b = 1; b + 1 < bands; ++b)
    for (int a = 0; a < around; ++a) mesh.SetQuad(mesh.FaceCount(), ring(b, a), ring(b, a + 1), ring(b + 1, a + 1), ring(b + 1, a));
  for (int a = 0; a < around; ++a) mesh.SetTriangle(mesh.FaceCount(), top, ring(bands - 1, a), ring(bands - 1, a + 1));
  return true;
}

// A closed torus around z: count segments around the axis, count / 2 (at
// least 3) around the tube.
bool MakeTorusMesh(const ON_3dPoint& c, double major, double minor, int count, ON_Mesh& mesh) {
  // A tube needs at least 3 sides to enclose space, so count 1 gives 3 by 3, or 9 vertices.
  const int around = std::max(3, count), tube = std::max(3, count / 2);
  for (int a = 0; a < around; ++a) {
    const double theta = 2 * ON_PI * a / around;
    for (int t = 0; t < tube; ++t) {
      const double phi = 2 * ON_PI * t / tube;
      // Distance from the axis, running from major + minor on the outside to major - minor on the
      // inside. It stays positive because AskTorus demands major > minor.
      const double r = major + minor * std::cos(phi);
      mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(c.x + r * std::cos(theta), c.y + r * std::sin(theta), c.z + minor * std::sin(phi)));
    }
  }
  // Vertices were stored one tube section after another, so the section is the slower index. Both
  // directions wrap: with 8 segments and 4 tube sides, at(8, 4) is vertex 0.
  auto at = [&](int a, int t) { return (a % around) * tube + (t % tube); };
  for (int a = 0; a < around; ++a)
    for (int t = 0; t < tube; ++t) mesh.SetQuad(mesh.FaceCount(), at(a, t), at(a + 1, t), at(a + 1, t + 1), at(a, t + 1));
  return true;
}

// The first prompt takes either a corner or an option. Each path fills the same mesh, and
// RunCommand then computes normals, checks validity and adds it in one place.
class CCommandMesh : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x08); }
  const wchar_t* EnglishCommandName() override { return L"Mesh"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoGetPoint gp;
    gp.SetCommandPrompt(L"First corner of mesh");
    // The options must be added before GetPoint runs; the returned indices are kept to tell
    // afterwards which one was picked.
    const int gridOption = gp.AddCommandOption(RHCMDOPTNAME(L"Grid"));
    const int sphereOption = gp.AddCommandOption(RHCMDOPTNAME(L"Sphere"));
    const int torusOption = gp.AddCommandOption(RHCMDOPTNAME(L"Torus"));
    gp.GetPoint();
    ON_Mesh mesh;
    if (gp.Result() == CRhinoGet::option) {
      const int picked = gp.OptionIndex();
      const result rc = picked == gridOption     ? AskGrid(mesh)
                        : picked == sphereOption ? AskSphere(mesh)
                        : picked == torusOption  ? AskTorus(mesh)
                                                 : cancel;
      if (rc != success) return rc;
    } else if (gp.Result() == CRhinoGet::point) {
      const ON_3dPoint a = gp.Point();
      ON_3dPoint b;
      if (const result rc = AskPoint(L"Opposite corner of mesh", b); rc != success) return rc;
      if (const result rc = MakeCornerMesh(a, b, mesh); rc != success) return rc;
    } else {
      // Neither a point nor an option came in. If the getter still reports success, cancel is
      // returned instead, so that a run that added nothing does not pass for a successful one.
      return gp.CommandResult() == success ? cancel : gp.CommandResult();
    }
    // Face normals come first because the vertex normals are averaged from them.
    mesh.ComputeFaceNormals();
    mesh.ComputeVertexNormals();
    if (!mesh.IsValid()) return CommandError(EnglishCommandName(), L"the mesh could not be made.");
    CRhinoDoc& doc = *context.Document();
    return Added(doc, doc.AddMeshObject(mesh), EnglishCommandName());
  }

 private:
  result AskDivisions(int& count) {
    double number = 0;
    if (const result rc = AskNumber(L"Divisions", number); rc != success) return rc;
    // The range is tested before the cast, so the conversion to int cannot overflow, and the
    // negated form refuses NaN. 2.5 fails the floor test. At the upper limit a grid has 1001 *
    // 1001 = 1,002,001 vertices and 1,000,000 quads.
    if (!(number >= 1 && number <= kMaxMeshDivisions) || number != std::floor(number))
      return CommandError(EnglishCommandName(), L"the divisions must be a whole number from 1 to %d.", kMaxMeshDivisions);
    count = (int)number;
    return success;
  }

  result AskGrid(ON_Mesh& mesh) {
    ON_3dPoint a, b;
    int count = 0;
    if (const result rc = AskPoint(L"First corner of grid", a); rc != success) return rc;
    if (const result rc = AskPoint(L"Opposite corner of grid", b); rc != success) return rc;
    if (const result rc = AskDivisions(count); rc != success) return rc;
    // Counts the axes on which the corners agree exactly. (0, 0, 0) and (4, 3, 0) give 1 and pass;
    // (4, 0, 0) as the second corner gives 2, a mere line, and is refused.
    const int flatAxes = (a.x == b.x) + (a.y == b.y) + (a.z == b.z);
    if (flatAxes != 1) return CommandError(EnglishCommandName(), L"the grid's corners must differ in exactly two of x, y and z.");
    // Exactly one axis is flat by now, so z needs no test of its own.
    const int flat = a.x == b.x ? 0 : (a.y == b.y ? 1 : 2);
    MakeGridMesh(a, b, flat, count, mesh);
    return success;
  }

  result AskSphere(ON_Mesh& mesh) {
    ON_3dPoint center;
    double radius = 0;
    int count = 0;
    if (const result rc = AskPoint(L"Center of sphere", center); rc != success) return rc;
    if (const result rc = AskNumber(L"Radius", radius); rc != success) return rc;
    if (const result rc = AskDivisions(count); rc != success) return rc;
    // Checked only after the divisions are read, so a wrong radius is reported once all three
    // answers have been taken.
    if (!(radius > 0)) return CommandError(EnglishCommandName(), L"the radius must be above 0.");
    MakeSphereMesh(center, radius, count, mesh);
    return success;
  }

  result AskTorus(ON_Mesh& mesh) {
    ON_3dPoint center;
    double major = 0, minor = 0;
    int count = 0;
    if (const result rc = AskPoint(L"Center of torus", center); rc != success) return rc;
    if (const result rc = AskNumber(L"Major radius", major); rc != success) return rc;
    if (const result rc = AskNumber(L"Minor radius", minor); rc != success) return rc;
    if (const result rc = AskDivisions(count); rc != success) return rc;
    // Together the two tests also make major positive. Equal radii are refused, as the inside of
    // the tube would then shrink to a point on the axis.
    if (!(minor > 0 && major > minor)) return CommandError(EnglishCommandName(), L"the radii must be above 0 with the major one larger.");
    MakeTorusMesh(center, major, minor, count, mesh);
    return success;
  }

  result MakeCornerMesh(const ON_3dPoint& a, const ON_3dPoint& b, ON_Mesh& mesh) {
    // Sorting the corners makes the winding below independent of the order in which they were
    // picked.
    const ON_3dPoint lo(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
    const ON_3dPoint hi(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
    const int flatAxes = (lo.x == hi.x) + (lo.y == hi.y) + (lo.z == hi.z);
    if (flatAxes == 0) {
      // Corners 0..3 counter-clockwise around the bottom, 4..7 above them; faces wind outwards.
      for (int k = 0; k < 8; ++k) {
        // The low two bits of k choose the corner of the rectangle and k >= 4 the upper level: k =
        // 6 has low bits 2, so x, y and z are all high.
        const bool xHi = ((k & 3) == 1 || (k & 3) == 2), yHi = (k & 3) >= 2, zHi = k >= 4;
        mesh.SetVertex(k, ON_3dPoint(xHi ? hi.x : lo.x, yHi ? hi.y : lo.y, zHi ? hi.z : lo.z));
      }
      // Neighbouring faces run along their shared edge in opposite directions, which keeps the
      // winding consistent: the bottom goes from 1 to 0, the side {0, 1, 5, 4} from 0 to 1.
      // Reordering an entry can turn its face inwards.
      static const int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
      for (int f = 0; f < 6; ++f) mesh.SetQuad(f, kQuads[f][0], kQuads[f][1], kQuads[f][2], kQuads[f][3]);
      return success;
    }
    if (flatAxes == 1) {
      // One quad in the plane of the two directions the corners differ in.
      const int flat = lo.x == hi.x ? 0 : (lo.y == hi.y ? 1 : 2);
      // Same cyclic choice as in MakeGridMesh; with sorted corners the quad faces along the
      // positive flat axis.
      const int u = (flat + 1) % 3, v = (flat + 2) % 3;
      for (int k = 0; k < 4; ++k) {
        ON_3dPoint p = lo;
        // k runs through (lo, lo), (hi, lo), (hi, hi), (lo, hi) in u and v, going round the
        // rectangle without crossing it.
        p[u] = (k == 1 || k == 2) ? hi[u] : lo[u];
        p[v] = (k >= 2) ? hi[v] : lo[v];
        mesh.SetVertex(k, p);
      }
      mesh.SetQuad(0, 0, 1, 2, 3);
      return success;
    }
    // Reached with two or three equal coordinates, where the corners span only a line or a point.
    return CommandError(EnglishCommandName(), L"the corners must differ in at least two of x, y and z.");
  }
} theCommandMesh;

}  // namespace

// The number equals the count of command objects defined above and is kept by hand, so it must
// change when a command is added or removed.
int LinkSceneCommands() { return 8; }

}  // namespace vorlane::host
