// A transform the document accepts is exactly one whose result is storable,
// also where the document settles that from the coordinates' magnitudes
// before moving anything: near the largest number, with rational and
// non-rational geometry, affine and perspective maps, and entries that are
// not numbers.
#include "host_test_support.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Compares geometry through its archived form, so equality covers whatever WriteObject stores and
// not just the coordinates. A failed write is recorded as a test failure, but the bytes are still
// returned.
std::vector<unsigned char> Bytes(const ON_Geometry& g) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  EXPECT_TRUE(archive.WriteObject(g));
  return archive.Bytes();
}

std::unique_ptr<ON_Geometry> Box(double at) {
  return std::unique_ptr<ON_Geometry>(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(-at, 0, 1), ON_3dPoint(at, 2, 3))));
}

std::unique_ptr<ON_Geometry> Segment(double at) {
  auto curve = std::make_unique<ON_NurbsCurve>();
  curve->CreateLine(ON_Line(ON_3dPoint(0, 1, 2), ON_3dPoint(at, -at, 1)));
  return curve;
}

// MakeRational comes before SetWeight because a non-rational curve has no weight to change.
std::unique_ptr<ON_Geometry> RationalSegment(double at) {
  std::unique_ptr<ON_Geometry> g = Segment(at);
  auto* curve = static_cast<ON_NurbsCurve*>(g.get());
  curve->MakeRational();
  curve->SetWeight(1, 0.5);
  return g;
}

// The face belongs to the box, which is destroyed on return, so the caller gets a duplicate.
std::unique_ptr<ON_Geometry> Patch(double at) {
  std::unique_ptr<ON_Geometry> box = Box(at);
  return std::unique_ptr<ON_Geometry>(static_cast<ON_Brep*>(box.get())->m_F[0].DuplicateGeometry());
}

std::unique_ptr<ON_Geometry> Dot(double at) { return std::make_unique<ON_Point>(ON_3dPoint(at, -1, 2)); }

std::unique_ptr<ON_Geometry> Triangle(double at) {
  auto mesh = std::make_unique<ON_Mesh>();
  mesh->SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh->SetVertex(1, ON_3dPoint(at, 0, 0));
  mesh->SetVertex(2, ON_3dPoint(0, 1, 0));
  mesh->SetTriangle(0, 0, 1, 2);
  return mesh;
}

ON_Xform Scale(double s) { return ON_Xform::DiagonalTransformation(s, s, s); }

// Entry [3][0] makes a point's homogeneous weight 1 + w*x. With w = 0.25 and at = 2, x runs from
// -2 to 2 at most, so the weight stays between 0.5 and 1.5 and never reaches zero.
ON_Xform Perspective(double w) {
  ON_Xform x = ON_Xform::IdentityTransformation;
  x.m_xform[3][0] = w;
  return x;
}

ON_Xform WithEntry(int row, int column, double value) {
  ON_Xform x = ON_Xform::IdentityTransformation;
  x.m_xform[row][column] = value;
  return x;
}

using DocTransformLimitsTest = hosttest::HostTest;

TEST_F(DocTransformLimitsTest, AcceptsExactlyTheStorableResults) {
  using Make = std::unique_ptr<ON_Geometry> (*)(double);
  const Make makers[] = {Box, Segment, RationalSegment, Patch, Dot, Triangle};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double at;
    ON_Xform xform;
  };
  // Scaling 1e100 by 1e207 gives 1e307, still a finite double, while 1e209 would give 1e309 and
  // overflows. Adding -1 or 1 to 1.7976931348623157e308 rounds back to that same number, so the
  // result is finite but the box's two x sides coincide.
  const Case cases[] = {
      {3.0, ON_Xform::RotationTransformation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(1, 0, 0))},
      {1e100, Scale(1e200)},                                      // up to 1e300: settled from the bound
      {1e100, Scale(1e207)},                                      // far above the bound, still finite
      {1e100, Scale(1e209)},                                      // past the largest number
      {1e300, ON_Xform::TranslationTransformation(1e308, 0, 0)},  // a sum past it
      {1e300, ON_Xform::TranslationTransformation(-1e308, 1e308, 0)},
      {1.0, ON_Xform::TranslationTransformation(1.7976931348623157e308, 0, 0)},
      {2.0, WithEntry(0, 1, nan)},
      {2.0, WithEntry(2, 3, std::numeric_limits<double>::infinity())},
      {2.0, Perspective(0.25)},
      {2.0, Perspective(nan)},
      {1e150, Scale(0.0)},
  };
  for (Make make : makers)
    for (size_t c = 0; c < std::size(cases); ++c) {
      const std::unique_ptr<ON_Geometry> original = make(cases[c].at);
      // A start that was already invalid would make a refusal say nothing about the transform.
      ASSERT_TRUE(original->IsValid()) << "case " << c;
      CRhinoObject* o = CRhinoObject::CreateForGeometry(original->DuplicateGeometry(), ON_3dmObjectAttributes());
      ASSERT_TRUE(doc->AddObject(o));
      const ON_UUID id = o->Id();
      // Id and serial number are saved by value because an accepted transform replaces the object:
      // the id finds the current version, the serial tells versions apart.
      const unsigned int serial = o->RuntimeSerialNumber();

      std::unique_ptr<ON_Geometry> expected(original->DuplicateGeometry());
      // The reference verdict needs both checks, since Transform may succeed and still leave
      // geometry that IsValid rejects.
      const bool storable = expected->Transform(cases[c].xform) && expected->IsValid();
      CRhinoObject* moved = doc->TransformObject(CRhinoObjRef(id), cases[c].xform);
      const CRhinoObject* now = doc->LookupObject(id);
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(moved != nullptr, storable) << "class " << original->ClassId()->ClassName() << ", case " << c;
      if (storable) {
        EXPECT_EQ(Bytes(*now->Geometry()), Bytes(*expected)) << "case " << c;
        EXPECT_NE(now->RuntimeSerialNumber(), serial);
      } else {
        // An unchanged serial number shows the old version is still in place, and equal bytes show
        // a refused transform left it untouched.
        EXPECT_EQ(now->RuntimeSerialNumber(), serial) << "case " << c;
        EXPECT_EQ(Bytes(*now->Geometry()), Bytes(*original)) << "case " << c;
      }
      // The document is not cleared between cases, so replaced versions are released here and
      // later cases may run on reused storage.
      vorlane::host::RunIdlePass();
    }
}

}  // namespace
