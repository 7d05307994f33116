// Grips on control points, the grip owner update, morph-control objects and captives.
#include "host_test_support.h"

#include <cmath>

// Counts its copies alive, as a plug-in's user data on a captive would be.
class CCaptiveCountUserData : public ON_UserData {
  ON_OBJECT_DECLARE(CCaptiveCountUserData);

 public:
  CCaptiveCountUserData() {
    m_userdata_uuid = ON_UuidFromString(L"0c7a5e21-6d4b-4f0e-8a3c-2b9d1e6f4a01");
    m_application_uuid = ON_UuidFromString(L"0c7a5e21-6d4b-4f0e-8a3c-2b9d1e6f4a02");
    m_userdata_copycount = 1;
    ++s_live;
  }
  CCaptiveCountUserData(const CCaptiveCountUserData& other) : ON_UserData(other) { ++s_live; }
  CCaptiveCountUserData& operator=(const CCaptiveCountUserData&) = default;
  ~CCaptiveCountUserData() override { --s_live; }
  static inline int s_live = 0;
};
ON_OBJECT_IMPLEMENT(CCaptiveCountUserData, ON_UserData, "0c7a5e21-6d4b-4f0e-8a3c-2b9d1e6f4a03")

namespace {

class GripsTest : public hosttest::HostTest {
 protected:
  // A rational quadratic arc (a quarter circle) with its middle weight 1/sqrt(2).
  const CRhinoObject* AddArc() {
    ON_NurbsCurve curve(3, true, 3, 3);
    for (int i = 0; i < 4; ++i) curve.m_knot[(size_t)i] = i < 2 ? 0.0 : 1.0;
    const double w = 1.0 / std::sqrt(2.0);
    curve.SetCV(0, ON_4dPoint(1, 0, 0, 1));
    curve.SetCV(1, ON_4dPoint(w, w, 0, w));
    curve.SetCV(2, ON_4dPoint(0, 1, 0, 1));
    return doc->AddCurveObject(curve);
  }
  const CRhinoObject* AddControl() {
    ON_MorphControl control;
    EXPECT_TRUE(control.CreateBoxCage({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2, 2, 2));
    CRhinoObject* object = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
    EXPECT_TRUE(doc->AddObject(object));
    return object;
  }
};

TEST_F(GripsTest, GripsStandOnTheControlPointsOfEachKind) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 1, 1})));
  const CRhinoObject* brep = doc->AddBrepObject(*box);
  std::vector<ON_3dPoint> points;
  ASSERT_TRUE(RhinoGetGripLocations(*brep->Geometry(), points));
  EXPECT_EQ(24u, points.size());  // six bilinear faces, four CVs each

  const CRhinoObject* control = AddControl();
  ASSERT_NE(nullptr, CRhinoMorphControl::Cast(control));
  ASSERT_TRUE(RhinoGetGripLocations(*control->Geometry(), points));
  ASSERT_EQ(8u, points.size());
  EXPECT_EQ(ON_3dPoint(1, 1, 1), points[7]);

  const CRhinoObject* point = doc->AddPointObject({1, 2, 3});
  EXPECT_FALSE(point->EnableGrips(true));
  EXPECT_FALSE(point->GripsOn());
}

TEST_F(GripsTest, MovedGripReplacesTheOwnerAndKeepsTheWeight) {
  const CRhinoObject* arc = AddArc();
  const ON_UUID id = arc->Id();
  ASSERT_TRUE(arc->EnableGrips(true));
  std::vector<CRhinoGripObject*> grips;
  ASSERT_EQ(3, arc->GetGrips(grips));
  EXPECT_NEAR(1.0, grips[1]->GripLocation().x, 1e-15);  // Euclidean, not homogeneous
  // Nothing moved: the owner stays.
  EXPECT_EQ(arc, RhinoUpdateGripOwner(arc, 0, nullptr));
  grips[1]->MoveGrip(ON_3dPoint(2, 2, 0));
  const CRhinoObject* replaced = RhinoUpdateGripOwner(arc, 0, nullptr);
  ASSERT_NE(nullptr, replaced);
  ASSERT_NE(arc, replaced);
  EXPECT_EQ(0, ON_UuidCompare(id, replaced->Id()));
  EXPECT_TRUE(replaced->GripsOn());
  ON_4dPoint h;
  ASSERT_TRUE(ON_NurbsCurve::Cast(replaced->Geometry())->GetCV(1, h));
  const double w = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(w, h.w, 1e-15);
  EXPECT_NEAR(2 * w, h.x, 1e-15);
  EXPECT_NEAR(2 * w, h.y, 1e-15);
}

TEST_F(GripsTest, CaptivesBelongToOneLiveControl) {
  const CRhinoObject* a = AddControl();
  const CRhinoObject* b = AddControl();
  const CRhinoObject* mesh = doc->AddPointObject({0.5, 0.5, 0.5});
  EXPECT_FALSE(RhinoCaptureObject(mesh, a));  // not a control
  EXPECT_FALSE(RhinoCaptureObject(a, a));
  ASSERT_TRUE(RhinoCaptureObject(a, mesh));
  EXPECT_EQ(a, RhinoControlObject(mesh));
  ASSERT_TRUE(RhinoCaptureObject(b, mesh));  // moves to b
  std::vector<const CRhinoObject*> captives;
  EXPECT_FALSE(RhinoGetCaptiveObjects(a, captives));
  ASSERT_TRUE(RhinoGetCaptiveObjects(b, captives));
  EXPECT_EQ(mesh, captives.front());
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(b->Id())));
  EXPECT_EQ(nullptr, RhinoControlObject(mesh));
  EXPECT_TRUE(RhinoReleaseObject(mesh));
  EXPECT_FALSE(RhinoReleaseObject(mesh));
}

// The captive's shape when captured is a copy that carries the user data of
// whoever attached it (a plug-in, whose code goes with its library): it is
// released with the captive and goes with the document, never later.
TEST_F(GripsTest, ACaptivesKeptShapeGoesWhenReleasedAndWithItsDocument) {
  ON_Point point(ON_3dPoint(0.5, 0.5, 0.5));
  ASSERT_TRUE(point.AttachUserData(new CCaptiveCountUserData()));
  CRhinoObject* captive = CRhinoObject::CreateForGeometry(point.Duplicate(), ON_3dmObjectAttributes());
  ASSERT_TRUE(doc->AddObject(captive));
  const int inDocument = CCaptiveCountUserData::s_live;
  const CRhinoObject* control = AddControl();
  ASSERT_TRUE(RhinoCaptureObject(control, captive));
  EXPECT_EQ(inDocument + 1, CCaptiveCountUserData::s_live);  // the kept shape's copy
  ASSERT_TRUE(RhinoReleaseObject(captive));
  EXPECT_EQ(inDocument, CCaptiveCountUserData::s_live);
  ASSERT_TRUE(RhinoCaptureObject(control, captive));
  RhinoApp().SetActiveDoc(nullptr);
  doc.reset();
  EXPECT_EQ(1, CCaptiveCountUserData::s_live);  // only the point above is left
}

using ReplaceOwnedTest = hosttest::HostTest;

TEST_F(ReplaceOwnedTest, TakesTheObjectOverKeepingTheId) {
  const CRhinoObject* old = doc->AddPointObject({1, 2, 3});
  const ON_UUID id = old->Id();
  ON_3dmObjectAttributes a;
  a.m_name = L"moved";
  CRhinoObject* replacement = CRhinoObject::CreateForGeometry(new ON_Point(4, 5, 6), a);
  ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(id), replacement));
  const CRhinoObject* now = doc->LookupObject(id);
  ASSERT_NE(nullptr, now);
  EXPECT_EQ(ON_3dPoint(4, 5, 6), ON_Point::Cast(now->Geometry())->point);
  EXPECT_EQ(ON_wString(L"moved"), now->Attributes().m_name);
  EXPECT_EQ(1, doc->ObjectCount());
  // An invalid geometry or a missing object leaves the document as it was (and frees the object).
  EXPECT_FALSE(doc->ReplaceObject(CRhinoObjRef(id), CRhinoObject::CreateForGeometry(new ON_Point(ON_3dPoint::UnsetPoint), a)));
  EXPECT_FALSE(doc->ReplaceObject(CRhinoObjRef(ON_CreateUuid()), CRhinoObject::CreateForGeometry(new ON_Point(0, 0, 0), a)));
  EXPECT_EQ(ON_3dPoint(4, 5, 6), ON_Point::Cast(doc->LookupObject(id)->Geometry())->point);
}

}  // namespace

namespace {

// A new cage shape deforms the captives afresh from their shape when
// captured, so a cage put back gives them back exactly.
TEST_F(GripsTest, ReplacedControlDeformsItsCaptivesFromTheirCapturedShape) {
  const CRhinoObject* control = AddControl();
  const ON_UUID controlId = control->Id();
  const ON_UUID pointId = doc->AddPointObject({1, 1, 1})->Id();
  const ON_UUID freeId = doc->AddPointObject({1, 1, 1})->Id();
  ASSERT_TRUE(RhinoCaptureObject(control, doc->LookupObject(pointId)));
  const ON_MorphControl rest = *CRhinoMorphControl::Cast(control)->Control();
  ON_MorphControl lifted = rest;
  ASSERT_TRUE(lifted.m_nurbs_cage.SetCV(1, 1, 1, {1, 1, 3}));
  auto pointOf = [&](const ON_UUID& id) { return ON_Point::Cast(doc->LookupObject(id)->Geometry())->point; };
  ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(controlId), lifted));
  EXPECT_EQ(ON_3dPoint(1, 1, 3), pointOf(pointId));
  EXPECT_EQ(ON_3dPoint(1, 1, 1), pointOf(freeId));
  ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(controlId), rest));
  EXPECT_EQ(ON_3dPoint(1, 1, 1), pointOf(pointId));
}

}  // namespace
