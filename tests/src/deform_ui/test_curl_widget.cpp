// The Curl widget: handles under the mouse, and a drag that writes the
// controller, previews its targets and curls them once when it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <memory>

#include "animation/AnimationManager.h"
#include "deform/Curl1SpaceMorph.h"
#include "deform/CurlFrame.h"
#include "deform/CurlStorage.h"
#include "deform_ui/CurlControllerIndex.h"
#include "deform_ui/CurlWidgetHandles.h"
#include "evaluation/CurlBindings.h"
#include "evaluation/EvaluationPass.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_view.h"
#include "support/evaluated_document_fixture.h"

namespace {

class CurlWidgetTest : public EvaluatedDocumentTest {
 protected:
  void SetUp() override {
    EvaluatedDocumentTest::SetUp();
    vorlane::host::ResetStandardViews();
    EnableCurlWidget();
  }
  void TearDown() override {
    DisableCurlWidget();
    EvaluatedDocumentTest::TearDown();
  }
  // A strip of quads along X from 0 to 10 in the XZ plane, curled by the controller.
  ON_UUID AddTarget(const ON_UUID& controller) {
    ON_Mesh mesh;
    for (int i = 0; i <= 10; ++i) {
      mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(i, 0, 0));
      mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(i, 0, 1));
    }
    for (int i = 0; i < 10; ++i) mesh.SetQuad(mesh.FaceCount(), 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
    strip = mesh.m_V;
    ON_3dmObjectAttributes a;
    a.SetUserString(L"Tamsorin.Curl1.ControlStack", ON_UuidToString(controller).Array());
    return doc->AddMeshObject(mesh, &a)->Id();
  }
  ON_UUID AddController(const CurlParams& p) {
    ON_3dmObjectAttributes a;
    a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
    const ON_UUID id = doc->AddPointObject(ON_3dPoint(0, 0, 0), &a)->Id();
    EXPECT_TRUE(WriteCurlParams(*doc, id, p));
    return id;
  }
  CurlParams Read(const ON_UUID& id) {
    CurlParams p;
    EXPECT_TRUE(ReadCurlParamsFromObject(doc->LookupObject(id), p));
    return p;
  }
  static CurlParams Wind() {
    CurlParams p;
    p.DomainLength = 10;
    p.Length = 4;
    p.InnerRadius = 3;
    p.OuterRadius = 5;
    return p;
  }
  CRhinoView& Top() { return *vorlane::host::FindView(L"Top"); }
  void DrawTop() {
    CRhinoDisplayPipeline dp(Top().ActiveViewport(), doc.get(), nullptr);
    dp.DrawFrame();
  }
  ON_2iPoint Pixel(const ON_3dPoint& world) {
    ON_Xform xf;
    EXPECT_TRUE(Top().ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, xf));
    const ON_3dPoint s = xf * world;
    return ON_2iPoint((int)std::lround(s.x), (int)std::lround(s.y));
  }
  void Mouse(vorlane::host::MouseEvent e, const ON_3dPoint& world,
             CRhinoMouseCallback::mouse_button b = CRhinoMouseCallback::left_button) {
    vorlane::host::SendViewMouse(Top(), e, b, Pixel(world));
  }
  std::vector<ON_3dPoint> Vertices(const ON_UUID& id) { return ON_Mesh::Cast(doc->LookupObject(id)->Geometry())->m_V; }
  std::vector<ON_3dPoint> Curled(const CurlParams& p) {
    const Tamsorin::Curl1::Curl1SpaceMorph morph(p);
    std::vector<ON_3dPoint> out;
    for (const ON_3dPoint& v : strip) out.push_back(morph.MorphPoint(v));
    return out;
  }

  std::vector<ON_3dPoint> strip;
};

TEST_F(CurlWidgetTest, HandlesAreBuiltForShownControllersAndHitInTheirOrder) {
  const ON_UUID shown = AddController(Wind());
  const ON_UUID target = AddTarget(shown);
  CurlParams elsewhere = Wind();
  elsewhere.Origin = ON_3dPoint(0, 40, 0);
  const ON_UUID hiddenOnly = AddController(elsewhere);
  const ON_UUID hiddenTarget = AddTarget(hiddenOnly);
  ON_3dmObjectAttributes a = doc->LookupObject(hiddenTarget)->Attributes();
  a.m_mode = ON::object_mode::hidden_object;
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(hiddenTarget), a, true));
  // A visible user's copy of the hidden target names its controller too; the
  // controller is bound to the target alone.
  ON_3dmObjectAttributes bound = doc->LookupObject(hiddenOnly)->Attributes();
  bound.SetUserString(L"Tamsorin.Curl1.Targets", ON_UuidToString(hiddenTarget).Array());
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(hiddenOnly), bound, true));
  ON_3dmObjectAttributes copy = a;
  copy.m_uuid = ON_nil_uuid;
  copy.m_mode = ON::object_mode::normal_object;
  ASSERT_NE(doc->AddMeshObject(*ON_Mesh::Cast(doc->LookupObject(hiddenTarget)->Geometry()), &copy), nullptr);
  (void)target;
  DrawTop();
  const std::vector<CurlWidgetHandle>& list = CurlWidgetHandleList();
  ASSERT_EQ(list.size(), 8u);  // the controller bound only to a hidden object shows none
  const int order[] = {kCurlAxisTipPositive, kCurlAxisTipNegative, kCurlOriginPoint, kCurlLengthPoint,
                       kCurlAxisLine,        kCurlInnerRing,       kCurlOuterRing,   kCurlTangentLine};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(list[i].ref.kind, order[i]);
    EXPECT_EQ(ON_UuidCompare(list[i].ref.controllerId, shown), 0);
  }
  // Looking down Z: the origin dot wins over the axis line and its tips at the frame origin.
  const struct {
    ON_3dPoint at;
    int kind;
  } picks[] = {{ON_3dPoint(0, 0, 0), kCurlAxisTipPositive},  // the tips lie on the pick line too and come first
               {ON_3dPoint(0, 3, 0), kCurlInnerRing},
               {ON_3dPoint(-5, 0, 0), kCurlOuterRing},
               {ON_3dPoint(4, 0, 0), kCurlLengthPoint},
               {ON_3dPoint(2, 0, 0), kCurlTangentLine},
               {ON_3dPoint(7, 7, 0), kCurlHandleNone}};
  for (const auto& p : picks) {
    ON_Line pick;
    const ON_2iPoint px = Pixel(p.at);
    ASSERT_TRUE(Top().ActiveViewport().VP().GetFrustumLine(px.x, px.y, pick));
    const CurlWidgetHandle* hit = HitTestCurlHandles(list, pick);
    EXPECT_EQ(hit ? hit->ref.kind : kCurlHandleNone, p.kind) << p.at.x << "," << p.at.y;
  }
  // Hovering makes the handle hot; moving off every handle clears it.
  Mouse(vorlane::host::MouseEvent::move, ON_3dPoint(0, 3, 0), CRhinoMouseCallback::no_button);
  EXPECT_EQ(CurlWidgetHotHandle().kind, kCurlInnerRing);
  Mouse(vorlane::host::MouseEvent::move, ON_3dPoint(7, 7, 0), CRhinoMouseCallback::no_button);
  EXPECT_FALSE(CurlWidgetHotHandle().IsValid());
}

TEST_F(CurlWidgetTest, ADragPreviewsTheTargetsAndCurlsThemOnceWhenItEnds) {
  const ON_UUID controller = AddController(Wind());
  const ON_UUID target = AddTarget(controller);
  DrawTop();
  using vorlane::host::MouseEvent;
  Mouse(MouseEvent::move, ON_3dPoint(0, -5, 0), CRhinoMouseCallback::no_button);
  Mouse(MouseEvent::down, ON_3dPoint(0, -5, 0));
  ASSERT_TRUE(manager->Curl().editActive);
  Mouse(MouseEvent::move, ON_3dPoint(0, -6, 0));
  // The parameters follow the mouse; the document's target is not edited during the drag.
  EXPECT_NEAR(Read(controller).OuterRadius, 6.0, 0.1);
  EXPECT_EQ(Vertices(target), strip);
  const ON_Mesh* preview = GetCurlEditPreviewMesh(*manager, *doc, target);
  ASSERT_NE(preview, nullptr);
  const std::vector<ON_3dPoint> expected = Curled(Read(controller));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_LT(preview->m_V[i].DistanceTo(expected[i]), 1e-5);  // single precision
  Mouse(MouseEvent::up, ON_3dPoint(0, -6, 0));
  EXPECT_FALSE(manager->Curl().editActive);
  // The target is curled by the final parameters, from its original.
  const std::vector<ON_3dPoint> now = Vertices(target), final = Curled(Read(controller));
  ASSERT_EQ(now.size(), final.size());
  for (size_t i = 0; i < now.size(); ++i) EXPECT_LT(now[i].DistanceTo(final[i]), 1e-9);
  EXPECT_NE(now, strip);
  // One drag is one undo step: the controller and its target go back together.
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(Read(controller).OuterRadius, 5.0);
  EXPECT_EQ(Vertices(target), strip);
}

TEST_F(CurlWidgetTest, DragRulesKeepTheRadiiAndLengthInRange) {
  CurlParams start = Wind();
  auto dragTo = [&](int kind, const ON_3dPoint& at, CurlParams p) {
    CurlWidgetHandle h;
    h.ref = {ON_UuidFromString(L"11111111-2222-3333-4444-555555555555"), kind};
    const ON_Line pick(at + ON_3dVector(0, 0, 100), at - ON_3dVector(0, 0, 100));
    EXPECT_TRUE(DragCurlParams(h, start, ON_Plane::World_xy, ON_3dVector(0, 0, 1), pick, p));
    return p;
  };
  // The inner ring pushes the outer one out, and never goes below 0.01.
  CurlParams p = dragTo(kCurlInnerRing, ON_3dPoint(6, 0, 0), start);
  EXPECT_DOUBLE_EQ(p.InnerRadius, 6.0);
  EXPECT_DOUBLE_EQ(p.OuterRadius, 6.0);
  EXPECT_DOUBLE_EQ(dragTo(kCurlInnerRing, ON_3dPoint(0, 0, 0), start).InnerRadius, 0.01);
  // The outer ring stops at the inner radius.
  EXPECT_DOUBLE_EQ(dragTo(kCurlOuterRing, ON_3dPoint(0.5, 0, 0), start).OuterRadius, 3.0);
  // The length stays within the domain; without one it has a floor of 0.01.
  EXPECT_DOUBLE_EQ(dragTo(kCurlLengthPoint, ON_3dPoint(25, 0, 0), start).Length, 10.0);
  CurlParams noDomain = start;
  noDomain.DomainLength = 0;
  start = noDomain;
  EXPECT_DOUBLE_EQ(dragTo(kCurlLengthPoint, ON_3dPoint(-3, 0, 0), noDomain).Length, 0.01);
  // Rolling: the start of the uncurled part follows the mouse.
  CurlParams rolling = Wind();
  rolling.Rolling = true;
  start = rolling;
  EXPECT_DOUBLE_EQ(dragTo(kCurlTangentLine, ON_3dPoint(7, 0, 0), rolling).Length, 3.0);
  // The origin moves in the construction plane.
  start = Wind();
  EXPECT_EQ(dragTo(kCurlOriginPoint, ON_3dPoint(2, 3, 0), start).Origin, ON_3dPoint(2, 3, 0));
  // Looking along the ring's plane (from the front): the plane facing the camera through the origin takes over.
  CurlWidgetHandle ring;
  ring.ref = {ON_UuidFromString(L"11111111-2222-3333-4444-555555555555"), kCurlInnerRing};
  CurlParams p2 = start;
  const ON_Line alongPlane(ON_3dPoint(4, -100, 0.5), ON_3dPoint(4, 100, 0.5));
  ASSERT_TRUE(DragCurlParams(ring, start, ON_Plane::World_xy, ON_3dVector(0, -1, 0), alongPlane, p2));
  EXPECT_DOUBLE_EQ(p2.InnerRadius, 4.0);
}

TEST_F(CurlWidgetTest, APressAndReleaseWithoutAMoveWritesNothingButEndsTheEdit) {
  const ON_UUID controller = AddController(Wind());
  const ON_UUID target = AddTarget(controller);
  DrawTop();
  doc->SetModifiedFlag(false);
  using vorlane::host::MouseEvent;
  Mouse(MouseEvent::move, ON_3dPoint(0, -5, 0), CRhinoMouseCallback::no_button);
  Mouse(MouseEvent::down, ON_3dPoint(0, -5, 0));
  EXPECT_TRUE(manager->Curl().editActive);
  Mouse(MouseEvent::up, ON_3dPoint(0, -5, 0));
  EXPECT_FALSE(manager->Curl().editActive);
  EXPECT_EQ(Read(controller).OuterRadius, 5.0);
  EXPECT_TRUE(doc->IsModified());
  const std::vector<ON_3dPoint> now = Vertices(target), curled = Curled(Wind());
  for (size_t i = 0; i < now.size(); ++i) EXPECT_LT(now[i].DistanceTo(curled[i]), 1e-9);  // re-applied
}

TEST_F(CurlWidgetTest, ADragEndsOnThePressDocumentWhenReleasedWithoutOneOrSwitchedOff) {
  const ON_UUID controller = AddController(Wind());
  const ON_UUID target = AddTarget(controller);
  using vorlane::host::MouseEvent;
  enum class End { releaseWithoutActiveDocument, widgetSwitchedOff };
  for (End end : {End::releaseWithoutActiveDocument, End::widgetSwitchedOff}) {
    SCOPED_TRACE(end == End::widgetSwitchedOff ? "switched off" : "released without a document");
    EnableCurlWidget();
    DrawTop();
    doc->SetModifiedFlag(false);
    Mouse(MouseEvent::move, ON_3dPoint(0, -5, 0), CRhinoMouseCallback::no_button);
    Mouse(MouseEvent::down, ON_3dPoint(0, -5, 0));
    Mouse(MouseEvent::move, ON_3dPoint(0, -7, 0));
    ASSERT_TRUE(doc->UndoRecordingIsActive());
    if (end == End::widgetSwitchedOff) {
      DisableCurlWidget();
    } else {
      RhinoApp().SetActiveDoc(nullptr);
      Mouse(MouseEvent::up, ON_3dPoint(0, -7, 0));
      RhinoApp().SetActiveDoc(doc.get());
    }
    // The edit ended there: record closed, targets curled, document modified.
    EXPECT_FALSE(doc->UndoRecordingIsActive());
    EXPECT_FALSE(manager->Curl().editActive);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NEAR(Read(controller).OuterRadius, 7.0, 0.1);
    const std::vector<ON_3dPoint> now = Vertices(target), final = Curled(Read(controller));
    for (size_t i = 0; i < now.size(); ++i) EXPECT_LT(now[i].DistanceTo(final[i]), 1e-9);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Read(controller).OuterRadius, 5.0);
    EXPECT_EQ(Vertices(target), strip);
  }
}

TEST_F(CurlWidgetTest, DragsFarOutOrNotFiniteNeverGiveATargetANonFinitePoint) {
  const ON_UUID controller = AddController(Wind());
  const ON_UUID target = AddTarget(controller);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    ON_3dPoint at;
  } rows[] = {{ON_3dPoint(nan, 0, 0)}, {ON_3dPoint(inf, 0, 0)}, {ON_3dPoint(-inf, inf, 0)}, {ON_3dPoint(1e300, 0, 0)},
              {ON_3dPoint(1e300, -1e300, 0)}, {ON_3dPoint(1e-300, 0, 0)}};
  for (int kind : {kCurlInnerRing, kCurlOuterRing, kCurlLengthPoint, kCurlTangentLine, kCurlOriginPoint}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::to_string(kind) + " at " + std::to_string(row.at.x) + "," + std::to_string(row.at.y));
      CurlWidgetHandle h;
      h.ref = {controller, kind};
      const CurlParams start = Read(controller);
      CurlParams p = start;
      const ON_Line pick(row.at + ON_3dVector(0, 0, 100), row.at - ON_3dVector(0, 0, 100));
      if (DragCurlParams(h, start, ON_Plane::World_xy, ON_3dVector(0, 0, 1), pick, p)) {
        EXPECT_TRUE(p.IsValid());
        ASSERT_TRUE(WriteCurlParams(*doc, controller, p));
        ApplyCurlController(*manager, *doc, controller);
      } else {
        EXPECT_EQ(p.Origin, start.Origin);  // left as it was
        EXPECT_EQ(p.OuterRadius, start.OuterRadius);
      }
      for (const ON_3dPoint& v : Vertices(target)) ASSERT_TRUE(v.IsValid()) << v.x << "," << v.y << "," << v.z;
      ASSERT_TRUE(WriteCurlParams(*doc, controller, Wind()));
    }
  }
}

TEST_F(CurlWidgetTest, TheControllerIndexIsRebuiltOnlyWhenStacksMarkersOrHiddenStatesChange) {
  const ON_UUID controller = AddController(Wind());
  const ON_UUID target = AddTarget(controller);
  CurlControllerIndex& index = TheCurlControllerIndex();
  DrawTop();
  const unsigned int built = index.BuildCount();
  // Drawing again, writing the parameters (the point moves) and renaming the target change nothing it holds.
  DrawTop();
  CurlParams p = Wind();
  p.OuterRadius = 6;
  ASSERT_TRUE(WriteCurlParams(*doc, controller, p));
  ON_3dmObjectAttributes a = doc->LookupObject(target)->Attributes();
  a.m_name = L"strip";
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(target), a));
  DrawTop();
  EXPECT_EQ(index.BuildCount(), built);
  EXPECT_EQ(CurlWidgetHandleList().size(), 8u);
  // Hiding the only object that stacks it hides the controller's handles; undo shows them again.
  a.m_mode = ON::object_mode::hidden_object;
  const unsigned int record = doc->BeginUndoRecordEx(L"hide");
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(target), a));
  doc->EndUndoRecord(record);
  DrawTop();
  EXPECT_EQ(index.BuildCount(), built + 1);
  EXPECT_TRUE(CurlWidgetHandleList().empty());
  ASSERT_TRUE(doc->Undo());
  DrawTop();
  EXPECT_EQ(CurlWidgetHandleList().size(), 8u);
  // A new controller shows at once; a deleted one goes.
  CurlParams elsewhere = Wind();
  elsewhere.Origin = ON_3dPoint(0, 20, 0);
  const ON_UUID second = AddController(elsewhere);
  DrawTop();
  EXPECT_EQ(CurlWidgetHandleList().size(), 16u);
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(second)));
  DrawTop();
  EXPECT_EQ(CurlWidgetHandleList().size(), 8u);
}

}  // namespace
