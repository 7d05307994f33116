// The morph deform preview conduit: bound morph captives drawn deformed in
// place of themselves while the live deform preview is on, in the view's
// display mode, and the targets of a Curl edit drawn only as their curled
// preview mesh. Top view: world (x, y) lands on pixel (200 + 15x, 150 - 15y).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "deform/CurlStorage.h"
#include "deform_ui/CurlWidgetHandles.h"
#include "deform_ui/MorphDeformPreviewConduit.h"
#include "evaluation/CurlBindings.h"
#include "evaluation/EvaluationPass.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_view.h"
#include "support/evaluated_document_fixture.h"

namespace {

// Every pixel a frame strokes or fills.
struct PixelCanvas : CRhinoDisplayCanvas {
  std::vector<ON_2dPoint> stroked, filled;
  void Clear(const ON_Color&) override {}
  void StrokePolyline(const ON_2dPoint* p, int n, bool, const ON_Color&, double, unsigned int) override {
    stroked.insert(stroked.end(), p, p + n);
  }
  void FillPolygon(const ON_2dPoint* p, int n, const ON_Color&) override { filled.insert(filled.end(), p, p + n); }
  void DrawText(const wchar_t*, const ON_2dPoint&, const ON_Color&, int, bool) override {}
};

// Counts the draw-object channel runs that reach it (after the conduit under test).
struct ChannelProbe : CRhinoDisplayConduit {
  ChannelProbe() : CRhinoDisplayConduit(SC_DRAWOBJECT) {}
  int runs = 0;
  bool ExecConduit(CRhinoDisplayPipeline&, UINT, bool&) override {
    ++runs;
    return true;
  }
};

constexpr double kShift = 3.0;  // the cage is moved this far along x

class MorphPreviewConduitTest : public EvaluatedDocumentTest {
 protected:
  void SetUp() override {
    EvaluatedDocumentTest::SetUp();
    vorlane::host::ResetStandardViews();
    EnableMorphDeformPreview();
  }
  void TearDown() override {
    DisableMorphDeformPreview();
    EvaluatedDocumentTest::TearDown();
    vorlane::host::ResetStandardViews();
  }
  // A 2 x 2 x 2 cage at the origin holding the objects, then moved kShift along x.
  void CageAndMove(const std::vector<ON_UUID>& captives) {
    ON_MorphControl control;
    ASSERT_TRUE(control.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
    CRhinoObject* cage = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
    ASSERT_TRUE(doc->AddObject(cage));
    const ON_UUID cageId = cage->Id();
    ASSERT_TRUE(manager->BindMorphTargets(*doc, cageId, captives));
    ASSERT_NE(doc->TransformObject(CRhinoObjRef(cageId), ON_Xform::TranslationTransformation(kShift, 0, 0)), nullptr);
    // The cage itself stays out of the pictures.
    ON_3dmObjectAttributes a = doc->LookupObject(cageId)->Attributes();
    a.m_mode = ON::object_mode::hidden_object;
    ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(cageId), a));
  }
  static ON_Mesh Quad() {
    ON_Mesh mesh;
    for (const ON_3dPoint& p : {ON_3dPoint(0.5, 0.5, 1), ON_3dPoint(1.5, 0.5, 1), ON_3dPoint(1.5, 1.5, 1), ON_3dPoint(0.5, 1.5, 1)})
      mesh.SetVertex(mesh.VertexCount(), p);
    mesh.SetQuad(0, 0, 1, 2, 3);
    return mesh;
  }
  static std::unique_ptr<ON_Brep> Block() {
    return std::unique_ptr<ON_Brep>(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(1.5, 1.5, 1.5))));
  }
  PixelCanvas Draw(CRhinoViewport& vp) {
    PixelCanvas canvas;
    CRhinoDisplayPipeline(vp, doc.get(), &canvas).DrawFrame();
    return canvas;
  }
  CRhinoViewport& Top() { return vorlane::host::FindView(L"Top")->ActiveViewport(); }

};

// Pixel x of the moved captives starts at 200 + 15 * (0.5 + kShift).
constexpr double kMovedLeft = 200 + 15 * (0.5 + kShift) - 0.5;

bool AllMoved(const std::vector<ON_2dPoint>& pixels) {
  for (const ON_2dPoint& p : pixels)
    if (p.x < kMovedLeft) return false;
  return true;
}

TEST_F(MorphPreviewConduitTest, CaptivesAreDrawnDeformedInTheViewsDisplayMode) {
  enum Kind { kCurve, kSurface, kBrep, kMesh };
  const struct {
    const char* what;
    Kind kind;
  } objects[] = {{"curve", kCurve}, {"surface", kSurface}, {"brep", kBrep}, {"mesh", kMesh}};
  const struct {
    bool wires, shaded;
  } modes[] = {{true, false}, {true, true}, {false, true}, {false, false}};
  for (const auto& object : objects) {
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::string(object.what) + (mode.wires ? " wires" : "") + (mode.shaded ? " shaded" : ""));
      TearDown();  // each row starts from a fresh document and manager
      SetUp();
      ON_UUID id;
      const std::unique_ptr<ON_Brep> block = Block();
      switch (object.kind) {
        case kCurve: {
          ON_NurbsCurve line;
          line.CreateLine(ON_Line(ON_3dPoint(0.5, 0.5, 1), ON_3dPoint(1.5, 1.5, 1)));
          id = doc->AddCurveObject(line)->Id();
          break;
        }
        case kSurface: id = doc->AddSurfaceObject(*block->Face(4))->Id(); break;
        case kBrep: id = doc->AddBrepObject(*block)->Id(); break;
        case kMesh: id = doc->AddMeshObject(Quad())->Id(); break;
      }
      CageAndMove({id});
      CRhinoViewport& vp = Top();
      vp.SetDisplayModeDrawsWires(mode.wires);
      vp.SetDisplayModeShaded(mode.shaded);
      // Off: the captive is drawn where it is, by the pipeline.
      const PixelCanvas rest = Draw(vp);
      ASSERT_FALSE(rest.stroked.empty());
      EXPECT_FALSE(AllMoved(rest.stroked));
      EXPECT_TRUE(rest.filled.empty());

      manager->SetLiveDeformPreviewEnabled(true);
      const PixelCanvas shown = Draw(vp);
      // A view drawing neither wires nor surfaces gets both.
      const bool wires = mode.wires || !mode.shaded, shaded = mode.shaded || !mode.wires;
      const bool expectStrokes = object.kind == kCurve || wires, expectFills = object.kind != kCurve && shaded;
      EXPECT_EQ(!shown.stroked.empty(), expectStrokes);
      EXPECT_EQ(!shown.filled.empty(), expectFills);
      EXPECT_TRUE(AllMoved(shown.stroked)) << "only the deformed shape, not the object in its place";
      EXPECT_TRUE(AllMoved(shown.filled));
    }
  }
}

TEST_F(MorphPreviewConduitTest, AnObjectWithoutAPreviewIsDrawnAsUsual) {
  ON_NurbsCurve line;
  line.CreateLine(ON_Line(ON_3dPoint(0.5, 0.5, 1), ON_3dPoint(1.5, 1.5, 1)));
  doc->AddCurveObject(line);
  CageAndMove({doc->AddMeshObject(Quad())->Id()});
  manager->SetLiveDeformPreviewEnabled(true);
  const PixelCanvas shown = Draw(Top());
  // The free curve runs from pixel (207.5, 142.5) to (222.5, 127.5), in its place.
  size_t inPlace = 0;
  for (const ON_2dPoint& p : shown.stroked)
    if (p.x < kMovedLeft) ++inPlace;
  EXPECT_EQ(inPlace, 2u);
}

TEST_F(MorphPreviewConduitTest, ACurlEditTargetIsDrawnOnlyAsItsCurledMesh) {
  // A strip from x = 0 to 1.8 inside the cage, also stacked on a Curl controller.
  ON_Mesh strip;
  for (int i = 0; i <= 6; ++i) {
    strip.SetVertex(strip.VertexCount(), ON_3dPoint(0.3 * i, 0.5, 0.2));
    strip.SetVertex(strip.VertexCount(), ON_3dPoint(0.3 * i, 1.5, 0.2));
  }
  for (int i = 0; i < 6; ++i) strip.SetQuad(strip.FaceCount(), 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
  CurlParams p;
  p.DomainLength = 1.8;
  p.Length = 1.8;
  p.InnerRadius = 0.1;
  p.OuterRadius = 0.3;
  ON_3dmObjectAttributes marker;
  marker.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  marker.m_mode = ON::object_mode::hidden_object;
  const ON_UUID controller = doc->AddPointObject(ON_3dPoint(0, 0, 0), &marker)->Id();
  ASSERT_TRUE(WriteCurlParams(*doc, controller, p));
  ON_3dmObjectAttributes stacked;
  stacked.SetUserString(L"Tamsorin.Curl1.ControlStack", ON_UuidToString(controller).Array());
  const ON_UUID target = doc->AddMeshObject(strip, &stacked)->Id();
  CageAndMove({target});
  manager->SetLiveDeformPreviewEnabled(true);
  ChannelProbe probe;
  probe.Enable();

  BeginCurlEdit(*manager, *doc, controller);
  const ON_Mesh* curled = GetCurlEditPreviewMesh(*manager, *doc, target);
  ASSERT_NE(curled, nullptr);
  const PixelCanvas shown = Draw(Top());
  ASSERT_FALSE(shown.stroked.empty());
  ON_Xform toScreen;
  ASSERT_TRUE(Top().VP().GetXform(ON::world_cs, ON::screen_cs, toScreen));
  // Every stroke point is a vertex of the curled mesh (no cage-moved shape).
  for (const ON_2dPoint& px : shown.stroked) {
    double nearest = 1e300;
    for (const ON_3dPoint& v : curled->m_V) {
      const ON_3dPoint s = toScreen * v;
      nearest = std::min(nearest, std::hypot(s.x - px.x, s.y - px.y));
    }
    EXPECT_LT(nearest, 1e-6);
  }
  // The target is the only object drawn: with the edit its channel stopped at
  // the conduit, without it the probe after the conduit ran.
  const int runsWithEdit = probe.runs;
  manager->EndCurlEdit();
  probe.runs = 0;
  Draw(Top());
  EXPECT_EQ(runsWithEdit + 1, probe.runs);
}

}  // namespace
