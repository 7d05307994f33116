// Collision shapes: which approximation an object gets, the promises every
// shape keeps, sameness across calls, and the document paths (objects,
// block instances, missing objects).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "rh_app.h"
#include "rh_doc.h"
#include "rh_instance.h"
#include "simulation/CollisionShapes.h"
#include "support/shape_meshes.h"

namespace {

const ON_UUID kShapeObject = ON_UuidFromString(L"5A9E0000-0000-0000-0000-000000000042");

// Every valid shape keeps its kind's promises for margin m: a sphere has a
// finite positive radius and no points or planes; a convex piece has at least
// the hull planes and the six box planes, every point at least m inside
// every plane, and every point within radius of its centre.
void ExpectShapePromises(const std::vector<CollisionShape>& shapes, double m) {
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE("shape " + std::to_string(i));
    const CollisionShape& s = shapes[i];
    ASSERT_TRUE(s.valid);
    ASSERT_TRUE(s.center.IsValid());
    ASSERT_TRUE(std::isfinite(s.radius) && s.radius > 0);
    if (s.kind == CollisionShapeKind::Sphere) {
      EXPECT_TRUE(s.points.empty() && s.planes.empty());
      continue;
    }
    ASSERT_EQ(s.kind, CollisionShapeKind::Convex);
    ASSERT_FALSE(s.points.empty());
    ASSERT_GE(s.planes.size(), 10u);
    double worst = -1e300, farthest = 0;
    for (const ON_3dPoint& p : s.points) {
      for (const ShapePlane& plane : s.planes)
        worst = std::max(worst, ON_DotProduct(plane.normal, p - ON_3dPoint::Origin) + plane.offset);
      farthest = std::max(farthest, p.DistanceTo(s.center));
    }
    EXPECT_LE(worst, -m + 1e-9);
    EXPECT_LE(farthest, s.radius + 1e-9);
  }
}

bool SameShapes(const std::vector<CollisionShape>& a, const std::vector<CollisionShape>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].center != b[i].center || a[i].radius != b[i].radius ||
        a[i].points != b[i].points || a[i].planes.size() != b[i].planes.size() || a[i].valid != b[i].valid)
      return false;
    for (size_t k = 0; k < a[i].planes.size(); ++k)
      if (a[i].planes[k].normal != b[i].planes[k].normal || a[i].planes[k].offset != b[i].planes[k].offset) return false;
  }
  return true;
}

TEST(CollisionShapes, EachSolidGetsItsApproximation) {
  struct Case {
    const char* name;
    ON_Mesh mesh;
    ON_3dPoint reference;
    CollisionShapeKind kind;
    size_t minCount, maxCount;
  };
  const ON_3dPoint c(4, -3, 2);
  const Case cases[] = {
      {"box", shapemesh::Box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3), 1), ON_3dPoint(0.5, 1, 1.5),
       CollisionShapeKind::Convex, 1, 1},
      // Its radii about its thinnest axis spread like a torus's; its hole is shut.
      {"finely meshed box", shapemesh::Box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3), 10), ON_3dPoint(0.5, 1, 1.5),
       CollisionShapeKind::Convex, 1, 1},
      {"sphere about its centre", shapemesh::Sphere(c, 2, 40, 80), c, CollisionShapeKind::Sphere, 1, 1},
      // Half a radius off centre the radii spread too far for one sphere; the
      // sphere is convex, so one hull remains.
      {"sphere off centre", shapemesh::Sphere(c, 2, 40, 80), c + ON_3dVector(1, 0, 0), CollisionShapeKind::Convex, 1, 1},
      {"torus", shapemesh::Torus(c, 3, 0.8, 96, 32), c, CollisionShapeKind::Sphere, 24, 128},
      {"cup below 1,500 vertices", shapemesh::Cup(c, 2, 1.7, 11, 60), c, CollisionShapeKind::Convex, 2, 8},
      {"cup from 6,000 vertices", shapemesh::Cup(c, 2, 1.7, 40, 80), c, CollisionShapeKind::Convex, 2, 16},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    for (double margin : {0.0, 0.05}) {
      std::vector<CollisionShape> shapes;
      ASSERT_TRUE(BuildCollisionShapesFromMesh(row.mesh, kShapeObject, row.reference, margin, shapes));
      EXPECT_GE(shapes.size(), row.minCount);
      EXPECT_LE(shapes.size(), row.maxCount);
      for (const CollisionShape& s : shapes) EXPECT_EQ(s.kind, row.kind);
      ExpectShapePromises(shapes, margin);
      std::vector<CollisionShape> again;
      ASSERT_TRUE(BuildCollisionShapesFromMesh(row.mesh, kShapeObject, row.reference, margin, again));
      EXPECT_TRUE(SameShapes(shapes, again)) << "not the same shapes on a second call";
    }
  }
}

TEST(CollisionShapes, SphereRingAndBoxMeasureTheSolid) {
  const ON_3dPoint c(4, -3, 2);
  std::vector<CollisionShape> shapes;
  // A sphere: centred on the reference point, radius the sampled radius plus the margin.
  ASSERT_TRUE(BuildCollisionShapesFromMesh(shapemesh::Sphere(c, 2, 40, 80), kShapeObject, c, 0.1, shapes));
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].center, ON_3dPoint(0, 0, 0));
  EXPECT_NEAR(shapes[0].radius, 2.1, 1e-9);

  // A torus: equal spheres on its centre circle, evenly spaced.
  ASSERT_TRUE(BuildCollisionShapesFromMesh(shapemesh::Torus(c, 3, 0.8, 96, 32), kShapeObject, c, 0, shapes));
  const double step = ON_PI * 2 / (double)shapes.size();
  for (size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_NEAR(ON_3dVector(shapes[i].center.x, shapes[i].center.y, 0).Length(), 3.0, 0.05);
    EXPECT_NEAR(shapes[i].center.z, 0.0, 1e-6);
    EXPECT_EQ(shapes[i].radius, shapes[0].radius);
    EXPECT_NEAR(shapes[i].center.DistanceTo(shapes[(i + 1) % shapes.size()].center), 2 * 3.0 * std::sin(step / 2), 0.05);
  }
  EXPECT_NEAR(shapes[0].radius, 0.8, 0.05);

  // A box: the plane list ends with its six box planes, moved out by the margin.
  const double m = 0.25;
  ASSERT_TRUE(BuildCollisionShapesFromMesh(shapemesh::Box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3), 1), kShapeObject,
                                           ON_3dPoint(0, 0, 0), m, shapes));
  ASSERT_EQ(shapes.size(), 1u);
  const std::vector<ShapePlane>& planes = shapes[0].planes;
  ASSERT_GE(planes.size(), 10u);
  const ShapePlane expected[6] = {{{1, 0, 0}, -1 - m}, {{-1, 0, 0}, -m}, {{0, 1, 0}, -2 - m},
                                  {{0, -1, 0}, -m},    {{0, 0, 1}, -3 - m}, {{0, 0, -1}, -m}};
  for (int k = 0; k < 6; ++k) {
    const ShapePlane& got = planes[planes.size() - 6 + (size_t)k];
    EXPECT_EQ(got.normal, expected[k].normal) << k;
    EXPECT_NEAR(got.offset, expected[k].offset, 1e-12) << k;
  }
  EXPECT_EQ(shapes[0].center, ON_3dPoint(0.5, 1, 1.5));
  EXPECT_NEAR(shapes[0].radius, 0.5 * std::sqrt(14.0) + m, 1e-12);
}

TEST(CollisionShapes, TooFewOrBadVerticesBuildNothing) {
  ON_Mesh three;
  for (const ON_3dPoint& p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)}) three.SetVertex(three.VertexCount(), p);
  three.SetTriangle(0, 0, 1, 2);
  ON_Mesh oneBad = three;
  oneBad.SetVertex(3, ON_3dPoint(0, 0, std::nan("")));
  std::vector<CollisionShape> shapes(2);
  EXPECT_FALSE(BuildCollisionShapesFromMesh(three, kShapeObject, ON_3dPoint(0, 0, 0), 0, shapes));
  EXPECT_TRUE(shapes.empty());
  shapes.resize(1);
  EXPECT_FALSE(BuildCollisionShapesFromMesh(oneBad, kShapeObject, ON_3dPoint(0, 0, 0), 0, shapes));
  EXPECT_TRUE(shapes.empty());
  // A flat grid spans no volume: it has no hull and keeps its box's planes.
  ON_Mesh flat = shapemesh::WrappedGrid(4, 4, false, [](int i, int j) { return ON_3dPoint(i, j, 0); });
  ASSERT_TRUE(BuildCollisionShapesFromMesh(flat, kShapeObject, ON_3dPoint(0, 0, 0), 0, shapes));
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].planes.size(), 12u);
  ExpectShapePromises(shapes, 0);

  // A margin below 0 or not a number is margin 0.
  const ON_Mesh box = shapemesh::Box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), 4);
  std::vector<CollisionShape> zero, negative, nan;
  ASSERT_TRUE(BuildCollisionShapesFromMesh(box, kShapeObject, ON_3dPoint(0, 0, 0), 0, zero));
  ASSERT_TRUE(BuildCollisionShapesFromMesh(box, kShapeObject, ON_3dPoint(0, 0, 0), -1, negative));
  ASSERT_TRUE(BuildCollisionShapesFromMesh(box, kShapeObject, ON_3dPoint(0, 0, 0), std::nan(""), nan));
  EXPECT_TRUE(SameShapes(zero, negative));
  EXPECT_TRUE(SameShapes(zero, nan));
}

TEST(CollisionShapes, SmallPiecesFollowTheirRules) {
  EXPECT_EQ(SortedQuantile({}, 0.5), 0.0);
  EXPECT_EQ(SortedQuantile({1, 2, 3, 5}, 0.5), 2.5);
  EXPECT_EQ(SortedQuantile({1, 2, 3, 5}, 7), 5.0);
  EXPECT_EQ(SortedQuantile({1, 2, 3, 5}, std::nan("")), 0.0);
  EXPECT_FALSE(MakeSphereShape(ON_3dPoint(0, 0, 0), std::nan("")).valid);
  EXPECT_FALSE(MakeSphereShape(ON_3dPoint::UnsetPoint, 1).valid);
  EXPECT_EQ(MakeSphereShape(ON_3dPoint(0, 0, 0), -2).radius, 0.0);
  // Known answers of the published 32-bit FNV-1a.
  EXPECT_EQ(ObjectIdHash(ON_nil_uuid), 0x69691905u);
  // Data1 is hashed little-endian first: its low byte leads.
  ON_UUID one = ON_nil_uuid;
  one.Data1 = 1;
  EXPECT_EQ(ObjectIdHash(one), 0x350D96C4u);
  std::vector<ON_3dVector> directions = BuildSupportDirections(kShapeObject);
  ASSERT_EQ(directions.size(), (size_t)kSupportDirectionCount);
  for (const ON_3dVector& d : directions) EXPECT_NEAR(d.Length(), 1.0, 1e-12);
  EXPECT_EQ(directions[6], ON_3dVector(1, 1, 0).UnitVector());
  std::vector<ON_3dPoint> points;
  AddDistinctPoint(points, ON_3dPoint(0, 0, 0), 0.1);
  AddDistinctPoint(points, ON_3dPoint(0.05, 0, 0), 0.1);  // welded
  AddDistinctPoint(points, ON_3dPoint::UnsetPoint, 0.1);
  AddDistinctPoint(points, ON_3dPoint(0, 0, 0), 0);  // no tolerance welds nothing
  EXPECT_EQ(points.size(), 2u);
  EXPECT_FALSE(ClusterBounds(points, {-1, 7}).IsValid());
}

// ---- the document's objects ----

class ShapesDoc : public ::testing::Test {
 protected:
  void SetUp() override { RhinoApp().SetActiveDoc(doc.get()); }
  void TearDown() override { RhinoApp().SetActiveDoc(nullptr); }
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
};

TEST_F(ShapesDoc, ObjectsAndBlockInstancesAreMeshedWhereTheyStand) {
  const ON_Mesh box = shapemesh::Box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), 4);
  const CRhinoObject* mesh = doc->AddMeshObject(box);
  ASSERT_NE(mesh, nullptr);
  std::vector<CollisionShape> shapes, direct;
  ASSERT_TRUE(BuildCollisionShapes(mesh->Id(), ON_3dPoint(0.5, 0.5, 0.5), 0, shapes));
  ASSERT_TRUE(BuildCollisionShapesFromMesh(box, mesh->Id(), ON_3dPoint(0.5, 0.5, 0.5), 0, direct));
  EXPECT_TRUE(SameShapes(shapes, direct));

  // A polysurface is meshed by the host: one hull over its corners.
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1, 1))));
  const CRhinoObject* solid = doc->AddBrepObject(*brep);
  ASSERT_NE(solid, nullptr);
  ASSERT_TRUE(BuildCollisionShapes(solid->Id(), ON_3dPoint(1, 0.5, 0.5), 0, shapes));
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].center, ON_3dPoint(0, 0, 0));
  EXPECT_NEAR(shapes[0].radius, 0.5 * std::sqrt(6.0), 1e-12);

  // A block of the box and a nested block of a second box, placed at x = 10.
  CRhinoInstanceDefinitionTable& table = doc->InstanceDefinitionTable();
  const ON_Mesh small = shapemesh::Box(ON_3dPoint(0, 0, 0), ON_3dPoint(0.5, 0.5, 0.5), 2);
  const int inner = table.AddInstanceDefinition(L"Small", {&small});
  ON_InstanceRef nested;
  nested.m_instance_definition_uuid = table[inner].Id();
  nested.m_xform = ON_Xform::TranslationTransformation(0, 0, 3);
  nested.m_bbox = ON_BoundingBox(ON_3dPoint(0, 0, 3), ON_3dPoint(0.5, 0.5, 3.5));
  const int outer = table.AddInstanceDefinition(L"Crate", {&box, &nested});
  ASSERT_GE(outer, 0);
  const CRhinoObject* instance = doc->AddInstanceObject(outer, ON_Xform::TranslationTransformation(10, 0, 0));
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(BuildCollisionShapes(instance->Id(), ON_3dPoint(10, 0, 0), 0, shapes));
  ON_BoundingBox covered = ON_BoundingBox::EmptyBoundingBox;
  for (const CollisionShape& s : shapes)
    for (const ON_3dPoint& p : s.points) covered.Set(p, true);
  EXPECT_EQ(covered.m_min, ON_3dPoint(0, 0, 0));
  EXPECT_EQ(covered.m_max, ON_3dPoint(1, 1, 3.5));

  EXPECT_FALSE(BuildCollisionShapes(ON_CreateUuid(), ON_3dPoint(0, 0, 0), 0, shapes));
  EXPECT_TRUE(shapes.empty());
  const ON_UUID meshId = mesh->Id();
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(mesh)));
  EXPECT_FALSE(BuildCollisionShapes(meshId, ON_3dPoint(0, 0, 0), 0, shapes));
  RhinoApp().SetActiveDoc(nullptr);
  EXPECT_FALSE(BuildCollisionShapes(instance->Id(), ON_3dPoint(0, 0, 0), 0, shapes));
}

}  // namespace
