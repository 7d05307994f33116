// libFuzzer target: collision shapes of arbitrary meshes. Byte 0 picks the
// margin (low 3 bits: 0, 0.01, 0.5, -1, NaN, +inf, 2, 1e-12) and whether the
// mesh also goes through a document object (bit 3); bytes 1 and 2 the
// reference point's x and y. Then vertex records of three 16-bit
// coordinates (1/256 units; -32768 is NaN, -32767 +infinity) up to a record
// starting 0xFF 0xFF, then faces of four 16-bit indices (out of range
// allowed). The promise: false with no shapes, or shapes that keep their
// kind's invariants (spheres with a finite positive radius; convex pieces
// with their points inside every plane by the margin and within the radius
// of the centre), the same on a second call.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "rhinoSdk.h"
#include "simulation/CollisionShapes.h"

namespace {

double Coordinate(const uint8_t* p) {
  const int16_t v = (int16_t)(uint16_t)(p[0] | p[1] << 8);
  if (v == -32768) return std::numeric_limits<double>::quiet_NaN();
  if (v == -32767) return std::numeric_limits<double>::infinity();
  return v / 256.0;
}

void CheckPromises(bool built, const std::vector<CollisionShape>& shapes, double margin) {
  if (!built) {
    if (!shapes.empty()) __builtin_trap();
    return;
  }
  if (shapes.empty()) __builtin_trap();
  const double m = std::isfinite(margin) && margin > 0 ? margin : 0.0;
  for (const CollisionShape& s : shapes) {
    if (!s.valid || !s.center.IsValid() || !std::isfinite(s.radius) || !(s.radius > 0)) __builtin_trap();
    if (s.kind == CollisionShapeKind::Sphere) {
      if (!s.points.empty() || !s.planes.empty()) __builtin_trap();
      continue;
    }
    if (s.kind != CollisionShapeKind::Convex || s.points.empty() || s.planes.size() < 10) __builtin_trap();
    const double slack = 1e-9 * (1.0 + s.radius + ON_3dVector(s.center.x, s.center.y, s.center.z).Length());
    for (const ON_3dPoint& p : s.points) {
      if (!p.IsValid() || p.DistanceTo(s.center) > s.radius + slack) __builtin_trap();
      for (const ShapePlane& plane : s.planes)
        if (!(plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.offset <= -m + slack))
          __builtin_trap();
    }
  }
}

bool Same(const std::vector<CollisionShape>& a, const std::vector<CollisionShape>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].center != b[i].center || a[i].radius != b[i].radius ||
        a[i].points != b[i].points || a[i].planes.size() != b[i].planes.size())
      return false;
    for (size_t k = 0; k < a[i].planes.size(); ++k)
      if (a[i].planes[k].normal != b[i].planes[k].normal || a[i].planes[k].offset != b[i].planes[k].offset) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const double margins[8] = {0, 0.01, 0.5, -1, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), 2, 1e-12};
  const double margin = margins[data[0] & 7];
  const bool throughDocument = data[0] & 8;
  const ON_3dPoint reference((int8_t)data[1] / 4.0, (int8_t)data[2] / 4.0, 0);
  ON_Mesh mesh;
  size_t at = 3;
  while (at + 6 <= size && !(data[at] == 0xFF && data[at + 1] == 0xFF)) {
    mesh.m_V.emplace_back(Coordinate(data + at), Coordinate(data + at + 2), Coordinate(data + at + 4));
    at += 6;
  }
  at += 2;
  while (at + 8 <= size) {
    ON_MeshFace f;
    for (int k = 0; k < 4; ++k) f.vi[k] = (int16_t)(uint16_t)(data[at + 2 * k] | data[at + 2 * k + 1] << 8);
    mesh.m_F.push_back(f);
    at += 8;
  }
  const ON_UUID id = ON_UuidFromString(L"F0220000-0000-0000-0000-000000000001");
  std::vector<CollisionShape> shapes, again;
  const bool built = BuildCollisionShapesFromMesh(mesh, id, reference, margin, shapes);
  CheckPromises(built, shapes, margin);
  if (BuildCollisionShapesFromMesh(mesh, id, reference, margin, again) != built || !Same(shapes, again)) __builtin_trap();

  if (throughDocument) {
    auto doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    if (const CRhinoObject* object = doc->AddMeshObject(mesh)) {
      CheckPromises(BuildCollisionShapes(object->Id(), reference, margin, shapes), shapes, margin);
    }
    RhinoApp().SetActiveDoc(nullptr);
  }
  return 0;
}
