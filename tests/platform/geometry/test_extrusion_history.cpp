// Extrusions, the cylinder and arc tests, block references and history
// records: shapes of known extrusions, what the tests find on them, and
// what each record writes reading back equal.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "opennurbs.h"

namespace {

constexpr double kExact = 1e-12;

ON_NurbsCurve Circle(const ON_3dPoint& centre, double radius) {
  ON_Plane plane = ON_Plane::World_xy;
  plane.SetOrigin(centre);
  ON_NurbsCurve c;
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and cannot
  // be used in a function that returns one.
  EXPECT_TRUE(c.CreateCircle(plane, radius));
  return c;
}

ON_NurbsCurve Rectangle(double x, double y) {
  ON_NurbsCurve c;
  // The first corner is repeated at the end to close the curve, so five points make four sides.
  EXPECT_TRUE(c.CreatePolyline({{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0}, {0, 0, 0}}));
  return c;
}

// Writes the object to memory and reads it into a fresh one. Failures are recorded without
// stopping, so after a failed read the caller still gets a non-null object. If bytes is given, it
// receives a copy of the written record, which a test can then cut short.
template <class T>
std::unique_ptr<T> RoundTrip(const T& object, std::vector<unsigned char>* bytes = nullptr) {
  ON_Write3dmBufferArchive out(1024, 0, 70, 0);
  EXPECT_TRUE(object.Write(out));
  if (bytes) *bytes = out.Bytes();
  ON_Read3dmBufferArchive in(out.Bytes().size(), out.Bytes().data(), false, 70, 0);
  auto read = std::make_unique<T>();
  EXPECT_TRUE(read->Read(in));
  return read;
}

TEST(Extrusion, ACircleSweptUpIsACylinderAlongItsPath) {
  ON_Extrusion e;
  ASSERT_TRUE(e.Create(Circle({1, 2, 3}, 2.0), ON_3dVector(0, 0, 5)));
  EXPECT_TRUE(e.IsValid());
  EXPECT_EQ(e.ObjectType(), ON::extrusion_object);
  const ON_BoundingBox box = e.BoundingBox();
  // The profile lies at z = 3 and the path adds 5, so the box spans 3 to 8.
  EXPECT_NEAR(box.m_min.z, 3.0, kExact);
  EXPECT_NEAR(box.m_max.z, 8.0, kExact);
  // S(s, t) = C(s) + t * unit path over [0, 5].
  const ON_3dPoint p = e.PointAt(0.0, 2.5);
  // The circle starts at its centre plus the radius along x, so s = 0 gives (1 + 2, 2), and t =
  // 2.5 lifts it from z = 3 to 5.5.
  EXPECT_NEAR(p.x, 3.0, kExact);
  EXPECT_NEAR(p.y, 2.0, kExact);
  EXPECT_NEAR(p.z, 5.5, kExact);
  ON_3dPoint q;
  ON_3dVector du, dv;
  ASSERT_TRUE(e.Ev1Der(ON_PI / 2, 1.0, q, du, dv));
  // The second parameter measures length along the path, so its derivative is the unit path
  // direction and not the full path of length 5.
  EXPECT_NEAR(dv.z, 1.0, kExact);
  EXPECT_NEAR(du.z, 0.0, kExact);

  ON_Cylinder cylinder;
  ASSERT_TRUE(e.IsCylinder(&cylinder));
  EXPECT_NEAR(cylinder.circle.Radius(), 2.0, 1e-12);
  EXPECT_NEAR(cylinder.Axis().z, 1.0, 1e-12);
  // The cylinder's circle sits at the start of the sweep, and height[1] is measured from there.
  EXPECT_NEAR(cylinder.Center().DistanceTo(ON_3dPoint(1, 2, 3)), 0.0, 1e-12);
  EXPECT_NEAR(cylinder.height[1], 5.0, 1e-12);
  EXPECT_FALSE(e.IsPlanar());

  // The B-rep form has the one cylindrical face, and so does a turned copy.
  std::unique_ptr<ON_Brep> brep(e.BrepForm());
  ASSERT_TRUE(brep);
  ASSERT_EQ(brep->FaceCount(), 1);
  EXPECT_TRUE(brep->Face(0)->IsCylinder());
  ASSERT_TRUE(e.Transform(ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0))));
  ASSERT_TRUE(e.IsCylinder(&cylinder));
  // A quarter turn about x takes the z axis onto the y axis; either direction along it is
  // accepted.
  EXPECT_NEAR(std::fabs(cylinder.Axis().y), 1.0, 1e-12);
}

TEST(Extrusion, APolylineGivesOnePlanarFacePerSideAndNoCylinder) {
  ON_Extrusion e;
  ASSERT_TRUE(e.Create(Rectangle(10, 4), ON_3dVector(0, 0, 2)));
  EXPECT_FALSE(e.IsCylinder());
  std::unique_ptr<ON_Brep> brep(e.BrepForm());
  ASSERT_TRUE(brep);
  // The profile is one curve with corners, and the B-rep form splits the sweep there, one face per
  // side.
  ASSERT_EQ(brep->FaceCount(), 4);
  // Listed in the order the profile runs through its sides, which is also the order of the faces.
  // The check takes the absolute dot product, so a normal facing inwards passes too.
  const ON_3dVector normals[4] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    ON_Plane plane;
    ASSERT_TRUE(brep->Face(i)->IsPlanar(&plane)) << i;
    EXPECT_NEAR(std::fabs(ON_DotProduct(plane.zaxis, normals[i])), 1.0, 1e-12) << i;
  }
  // A single straight profile sweeps to a plane.
  ON_NurbsCurve line;
  ASSERT_TRUE(line.CreateLine(ON_Line({0, 0, 0}, {3, 0, 0})));
  ASSERT_TRUE(e.Create(line, ON_3dVector(0, 0, 1)));
  EXPECT_TRUE(e.IsPlanar());
}

TEST(Extrusion, RefusesAZeroPathAndReadsBackWhatItWrote) {
  ON_Extrusion e;
  // A zero path gives no direction to sweep in. The refused call leaves the object invalid, and
  // the same object can be created properly afterwards.
  EXPECT_FALSE(e.Create(Circle({0, 0, 0}, 1), ON_3dVector(0, 0, 0)));
  EXPECT_FALSE(e.IsValid());
  ASSERT_TRUE(e.Create(Circle({0, 0, 0}, 1), ON_3dVector(1, 1, 4)));
  std::vector<unsigned char> bytes;
  const auto read = RoundTrip(e, &bytes);
  EXPECT_TRUE(read->IsValid());
  // Compared without tolerance: the path and the control values have to come back exactly.
  EXPECT_EQ(read->m_path.from, e.m_path.from);
  EXPECT_EQ(read->m_path.to, e.m_path.to);
  EXPECT_EQ(read->m_profile.m_cv, e.m_profile.m_cv);
  // A record cut short leaves the target as it was.
  ON_Read3dmBufferArchive cut(bytes.size() - 9, bytes.data(), false, 70, 0);
  ON_Extrusion target;
  ASSERT_TRUE(target.Create(Circle({5, 5, 5}, 3), ON_3dVector(0, 0, 1)));
  EXPECT_FALSE(target.Read(cut));
  // The path starts at the profile's start point, not at its centre: centre x 5 plus radius 3
  // gives 8. Seeing that value still there shows that the failed read did not overwrite the
  // target.
  EXPECT_EQ(target.m_path.from, ON_3dPoint(8, 5, 5));
}

TEST(ArcTest, OnlyCirclesAndTheirArcsPass) {
  ON_Circle circle;
  ASSERT_TRUE(ON_CurveIsArc(Circle({4, -1, 2}, 3.5), &circle));
  EXPECT_NEAR(circle.Radius(), 3.5, 1e-12);
  EXPECT_NEAR(circle.Center().DistanceTo(ON_3dPoint(4, -1, 2)), 0.0, 1e-12);
  ON_NurbsCurve half = Circle({0, 0, 0}, 1);
  // The circle's parameter runs with the angle, so this interval keeps the upper half.
  ASSERT_TRUE(half.Trim(ON_Interval(0, ON_PI)));
  EXPECT_TRUE(ON_CurveIsArc(half));

  struct Row {
    const char* what;
    ON_NurbsCurve curve;
  };
  std::vector<Row> rows;
  ON_NurbsCurve ellipse = Circle({0, 0, 0}, 1);
  // Stretching x alone turns the unit circle into an ellipse with half axes 2 and 1.
  ellipse.Transform(ON_Xform::DiagonalTransformation(2, 1, 1));
  rows.push_back({"ellipse", ellipse});
  // A cubic through five points of a circle is close to it, not on it.
  std::vector<ON_3dPoint> onCircle;
  for (int i = 0; i <= 4; ++i) onCircle.emplace_back(std::cos(i * ON_PI / 4), std::sin(i * ON_PI / 4), 0);
  ON_NurbsCurve cubic;
  ASSERT_TRUE(cubic.CreateInterpolatedCubic(onCircle));
  rows.push_back({"cubic", cubic});
  // All four corners of this square lie on one circle, so testing only those points would wrongly
  // take it for an arc.
  rows.push_back({"rectangle", Rectangle(2, 2)});
  for (const Row& row : rows) EXPECT_FALSE(ON_CurveIsArc(row.curve)) << row.what;
}

TEST(CylinderTest, NurbsSurfacesAreCylindersOnlyWhenTheirRowsAreTranslatedCircles) {
  ON_Extrusion e;
  ASSERT_TRUE(e.Create(Circle({0, 0, 0}, 2), ON_3dVector(0, 0, 3)));
  ON_NurbsSurface s;
  ASSERT_TRUE(e.GetNurbsSurface(s));
  EXPECT_TRUE(s.IsCylinder());
  // Shrinking the top row makes a cone.
  ON_NurbsSurface cone = s;
  for (int i = 0; i < cone.CVCount(0); ++i) {
    ON_4dPoint cv;
    ASSERT_TRUE(cone.GetCV(i, 1, cv));
    // Row 1 is the far end of the sweep. Halving x and y while keeping z and w scales that circle
    // from radius 2 to 1 about the z axis without moving it along the axis.
    cone.SetCV(i, 1, ON_4dPoint(0.5 * cv.x, 0.5 * cv.y, cv.z, cv.w));
  }
  EXPECT_FALSE(cone.IsCylinder());
  // A sheared sweep: translated circles whose normal is not the sweep.
  ASSERT_TRUE(e.Create(Circle({0, 0, 0}, 2), ON_3dVector(1, 0, 3)));
  EXPECT_FALSE(e.IsCylinder());
  // A default surface has no control points, and the test must answer false for it.
  EXPECT_FALSE(ON_NurbsSurface().IsCylinder());
}

TEST(InstanceRef, ComposesTransformsCarriesItsBoxAndReadsBack) {
  ON_InstanceRef r;
  EXPECT_FALSE(r.IsValid());  // no definition
  r.m_instance_definition_uuid = ON_CreateUuid();
  r.m_bbox = ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
  r.m_xform = ON_Xform::TranslationTransformation(5, 0, 0);
  // The box is kept in placed coordinates, so whoever sets m_xform by hand must move the box as
  // well. Here it goes to x from 5 to 6.
  r.m_bbox.Transform(r.m_xform);
  ASSERT_TRUE(r.IsValid());
  ASSERT_TRUE(r.Transform(ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 2.0)));
  // The new transform applies after the one already held: the origin first moves to x = 5 and is
  // then doubled to 10. In the other order it would end at 5.
  EXPECT_EQ(r.m_xform * ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0));
  // The box follows the same step, its corner going from (6, 2, 3) to (12, 4, 6).
  EXPECT_EQ(r.BoundingBox().m_max, ON_3dPoint(12, 4, 6));
  const auto read = RoundTrip(r);
  EXPECT_EQ(read->m_instance_definition_uuid, r.m_instance_definition_uuid);
  EXPECT_EQ(read->m_xform, r.m_xform);
  EXPECT_EQ(read->m_bbox.m_min, r.m_bbox.m_min);
  r.m_xform = ON_Xform::DiagonalTransformation(1, 0, 1);
  EXPECT_FALSE(r.IsValid());  // a flattening placement
}

TEST(HistoryRecord, ValuesKeepTheirKindAndObjectReferencesAreAntecedents) {
  ON_HistoryRecord h;
  h.m_record_id = ON_CreateUuid();
  h.m_command_id = ON_CreateUuid();
  h.m_version = 7;
  const ON_UUID input = ON_CreateUuid();
  // Storing an object's id as a value also lists that object as an antecedent; the test never adds
  // it by hand.
  ASSERT_TRUE(h.SetUuidValue(0, input));
  ASSERT_TRUE(h.SetDoubleValue(1, 2.5));
  ASSERT_TRUE(h.SetPointValue(2, ON_3dPoint(1, 2, 3)));
  ASSERT_TRUE(h.SetBoolValue(3, true));
  // NaN and the nil id are refused and leave no entry behind, which is why the value count after
  // reading is 4 and not 6.
  EXPECT_FALSE(h.SetDoubleValue(4, std::nan("")));
  EXPECT_FALSE(h.SetUuidValue(5, ON_nil_uuid));
  EXPECT_TRUE(h.IsAntecedent(input));
  double d = 0;
  int i = 0;
  EXPECT_FALSE(h.GetIntValue(1, &i));  // a number is not an integer
  h.AddDescendant(ON_CreateUuid());

  const auto read = RoundTrip(h);
  EXPECT_EQ(read->m_record_id, h.m_record_id);
  EXPECT_EQ(read->m_version, 7);
  EXPECT_EQ(read->m_antecedents, h.m_antecedents);
  EXPECT_EQ(read->m_descendants, h.m_descendants);
  ASSERT_TRUE(read->GetDoubleValue(1, &d));
  EXPECT_EQ(d, 2.5);
  ON_3dPoint p;
  ASSERT_TRUE(read->GetPointValue(2, p));
  EXPECT_EQ(p, ON_3dPoint(1, 2, 3));
  bool b = false;
  ASSERT_TRUE(read->GetBoolValue(3, &b));
  EXPECT_TRUE(b);
  ON_UUID u;
  ASSERT_TRUE(read->GetUuidValue(0, &u));
  EXPECT_EQ(u, input);
  EXPECT_EQ(read->ValueCount(), 4);

  // A record listing one antecedent twice is not one the writer makes.
  ON_HistoryRecord twice = h;
  // Input is already listed through SetUuidValue, so pushing it straight into the member makes a
  // duplicate. Write does not object to it; the check sits in Read.
  twice.m_antecedents.push_back(input);
  ON_Write3dmBufferArchive out(256, 0, 70, 0);
  ASSERT_TRUE(twice.Write(out));
  ON_Read3dmBufferArchive in(out.Bytes().size(), out.Bytes().data(), false, 70, 0);
  ON_HistoryRecord target;
  EXPECT_FALSE(target.Read(in));
  // After the refused read the target still has a nil record id, so no part of the bad record's
  // identity reached it.
  EXPECT_TRUE(ON_UuidIsNil(target.m_record_id));
}

}  // namespace
