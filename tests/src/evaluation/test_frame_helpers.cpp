/*
 * Checks the helpers that compare, complete and move base-point frames, and the rule that tells a
 * proxy object from a look-alike. The plain tests build frames by hand and need no document; the
 * fixture tests act on objects in a document and read the outcome back from them. Base point and
 * geometry are stored apart, so the move test checks both after a single call. The proxy test
 * builds each set of attributes on the one before, so its steps depend on their order.
 */
#include <cmath>

#include "common/MadeObjectMark.h"
#include "common/ProxyLink.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/StandingInference.h"
#include "evaluation_test_support.h"

namespace {

// Point and plane origin are set alike, while hasFrame and hasExtents are left as they were. A
// test that wants axes or extents to count raises those flags itself.
XYZFrame PointFrame(const ON_3dPoint& p) {
  XYZFrame f;
  f.hasPoint = true;
  f.point = p;
  f.frame.origin = p;
  return f;
}

struct DivergeCase {
  const char* what;
  // Added to the origin to place the second frame; the first one stays at the origin.
  ON_3dVector pointShift;
  double distanceTolerance;
  bool diverges;
};

TEST(FrameHelpers, FramesDivergeOnlyBeyondTheTolerance) {
  // The limit itself still counts as equal. Tolerances of zero or below give way to 1e-7: with -3
  // a shift of 1e-7 passes, with 0 a shift of 2e-7 diverges.
  const DivergeCase cases[] = {
      {"exactly the tolerance", {0.5, 0, 0}, 0.5, false},
      {"just beyond", {0.5000001, 0, 0}, 0.5, true},
      {"a negative tolerance acts as 1e-7", {1e-7, 0, 0}, -3, false},
      {"and nothing more", {2e-7, 0, 0}, 0, true},
  };
  for (const DivergeCase& c : cases) {
    const XYZFrame a = PointFrame(ON_3dPoint(0, 0, 0));
    const XYZFrame b = PointFrame(ON_3dPoint(0, 0, 0) + c.pointShift);
    EXPECT_EQ(XYZFramesDiverge(a, b, c.distanceTolerance, 1e-6), c.diverges) << c.what;
  }
}

TEST(FrameHelpers, FramesThatDifferOnlyInPlaneOriginDoNotDiverge) {
  XYZFrame a = PointFrame(ON_3dPoint(0, 0, 0));
  a.hasFrame = true;
  XYZFrame b = a;
  b.frame.origin = ON_3dPoint(9, 9, 9);
  // Writing the origin directly leaves the plane's stored equation behind, so it is brought up to
  // date by hand.
  b.frame.UpdateEquation();
  EXPECT_FALSE(XYZFramesDiverge(a, b, 1e-6, 1e-6));
  // The y axis now leans about 0.1 radian towards z, far beyond the tolerance of 1e-6, while the
  // point is unchanged.
  b.frame = ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0.99, 0.1));
  EXPECT_TRUE(XYZFramesDiverge(a, b, 1e-6, 1e-6));
  XYZFrame c = a;
  // Extents present on one side only are a difference in themselves, whatever their size.
  c.hasExtents = true;
  c.extents = ON_3dVector(1, 1, 1);
  EXPECT_TRUE(XYZFramesDiverge(a, c, 1e-6, 1e-6));
}

TEST(FrameHelpers, CompleteXYZFrameFillsOnlyWhatIsMissing) {
  XYZFrame f = PointFrame(ON_3dPoint(4, 5, 6));
  XYZFrame other = PointFrame(ON_3dPoint(0, 0, 0));
  other.hasFrame = true;
  other.frame = ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
  other.hasExtents = true;
  other.extents = ON_3dVector(1, 2, 3);
  CompleteXYZFrame(f, other);
  EXPECT_TRUE(f.hasFrame);
  // The axes come from the other frame but the origin from f's own point, so completing a frame
  // does not relocate it.
  EXPECT_EQ(f.frame.origin, ON_3dPoint(4, 5, 6));
  EXPECT_EQ(f.frame.xaxis, ON_3dVector(0, 1, 0));
  EXPECT_EQ(f.extents, ON_3dVector(1, 2, 3));
  other.extents = ON_3dVector(7, 7, 7);
  CompleteXYZFrame(f, other);
  EXPECT_EQ(f.extents, ON_3dVector(1, 2, 3));
}

using TransformDocumentObjectTest = EvaluationTest;

TEST_F(TransformDocumentObjectTest, IdentityNilAndMissingObjects) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  const unsigned int sn = doc->LookupObject(id)->RuntimeSerialNumber();
  ON_Xform almost = ON_Xform::IdentityTransformation;
  // A shift this small is treated as identity: the call reports success without replacing the
  // object, which the unchanged serial number proves.
  almost.m_xform[0][3] = 1e-12;
  EXPECT_TRUE(TransformDocumentObject(*doc, id, almost));
  EXPECT_EQ(doc->LookupObject(id)->RuntimeSerialNumber(), sn);  // untouched
  EXPECT_FALSE(TransformDocumentObject(*doc, ON_nil_uuid, ON_Xform::TranslationTransformation(1, 0, 0)));
  doc->DeleteObject(CRhinoObjRef(id));
  EXPECT_FALSE(TransformDocumentObject(*doc, id, ON_Xform::TranslationTransformation(1, 0, 0)));
}

TEST_F(TransformDocumentObjectTest, TheBasePointFollowsTheMove) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, PointFrame(ON_3dPoint(0.5, 0.5, 0))));
  ON_Xform turn;
  turn.Rotation(ON_PI / 2, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
  // The right-hand factor acts first. The turn takes (0.5, 0.5, 0) to (-0.5, 0.5, 0), and the
  // shift of 10 then gives (9.5, 0.5, 0); the other order would end elsewhere.
  ASSERT_TRUE(TransformDocumentObject(*doc, id, ON_Xform::TranslationTransformation(10, 0, 0) * turn));
  XYZFrame after;
  ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(id), after));
  EXPECT_TRUE(PointNear(after.point, ON_3dPoint(9.5, 0.5, 0), kPlaceTolerance));
  EXPECT_TRUE(PointNear(Centre(id), ON_3dPoint(9.5, 0.5, 0.5), kPlaceTolerance));
}

TEST_F(TransformDocumentObjectTest, AlignTransformWithoutAFrameTranslatesToTheBoxCentre) {
  const ON_UUID id = AddBox(ON_3dPoint(2, 0, 0));
  ON_Xform x;
  ASSERT_TRUE(ComputeFrameAlignTransform(doc->LookupObject(id), ON_Plane(), ON_3dPoint(0, 0, 0), x));
  // The reference point is the origin, so its image is the box centre: corner (2, 0, 0) plus half
  // a unit on each axis.
  EXPECT_TRUE(PointNear(x * ON_3dPoint(0, 0, 0), ON_3dPoint(2.5, 0.5, 0.5), kPlaceTolerance));
  EXPECT_TRUE(x.IsTranslation(1e-12));
}

// A proxy links its source: one the plug-in made carries its own mark, one
// of an older document none; a user's copy carries the mark of the proxy it
// was copied from. The layer and the name tell nothing.
TEST_F(TransformDocumentObjectTest, ProxyObjectsByTheirLink) {
  const ON_UUID plain = AddBox(ON_3dPoint(0, 0, 0));
  EXPECT_FALSE(IsProxyObject(*doc, *doc->LookupObject(plain)));
  ON_Layer proxyLayer;
  proxyLayer.m_name = L"tmn_proxy";
  const int layer = doc->m_layer_table.AddLayer(proxyLayer);
  ASSERT_GE(layer, 0);
  ON_3dmObjectAttributes looksLikeOne;
  looksLikeOne.m_name = L"Wheel_PROXY";
  looksLikeOne.m_layer_index = layer;
  EXPECT_FALSE(IsProxyObject(*doc, *doc->AddPointObject(ON_3dPoint(0, 0, 0), &looksLikeOne)));

  // Name and layer stay as in the rejected object; the link is the only addition, so it alone must
  // turn the answer.
  ON_3dmObjectAttributes linked = looksLikeOne;
  linked.SetUserString(kProxySourceIdKey, ON_UuidToString(plain).Array());
  const ON_UUID older = doc->AddPointObject(ON_3dPoint(0, 0, 0), &linked)->Id();
  EXPECT_TRUE(IsProxyObject(*doc, *doc->LookupObject(older)));
  ON_3dmObjectAttributes made = doc->LookupObject(older)->Attributes();
  WriteMadeMark(made, older);
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(older), made));
  EXPECT_TRUE(IsProxyObject(*doc, *doc->LookupObject(older)));
  const CRhinoObject* copy = doc->AddPointObject(ON_3dPoint(0, 0, 10), &made);  // the mark names the proxy
  ASSERT_NE(ON_UuidCompare(copy->Id(), older), 0);
  EXPECT_FALSE(IsProxyObject(*doc, *copy));
}

}  // namespace
