// Morph-control bindings (the host's captives and the binding strings), the
// deformation of bound captives from their stored originals, the live deform
// preview's reuse of its results, and the idle steps after morph edits.
#include <gtest/gtest.h>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationTrack.h"
#include "animation/MorphBindings.h"
#include "animation/MorphState.h"
#include "common/ProxyLink.h"
#include "animation/DeformToolService.h"
#include "rhinoSdk.h"
#include "track_test_support.h"
#include "win_clock.h"

namespace {

// Shared fixture: each test gets an empty document made active, its own manager and a captured
// command line. The geometry helpers are sized to fit one another, so a lift of the cage corner by
// dz shows up as exactly dz on vertex 0 of a bound triangle.
class MorphBindingTest : public ::testing::Test {
 protected:
  // The idle queues are reached through free functions and outlive a single test, so they are
  // emptied on both sides of it; a request left by one test would otherwise be served in the next.
  void SetUp() override {
    ClearIdleQueues();
    RhinoApp().SetActiveDoc(&doc);
  }
  // Runs before the fixture's members are destroyed, so the active document pointer is reset while
  // doc still exists.
  void TearDown() override {
    RhinoApp().SetActiveDoc(nullptr);
    ClearIdleQueues();
  }
  // A 2 x 2 x 2 box cage over [0, 2]^3.
  ON_UUID AddControl(int cvCount = 2) {
    ON_MorphControl control;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void and
    // this one returns the id.
    EXPECT_TRUE(control.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, cvCount, cvCount, cvCount));
    CRhinoObject* object = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
    EXPECT_TRUE(doc.AddObject(object));
    return object->Id();
  }
  // Moves the cage's far corner up by dz, as the user's grip edit would.
  void LiftCorner(const ON_UUID& controlId, double dz) {
    // Edits a copy and replaces the object under the same id, so bindings to that id stay valid.
    // Lifts add up because the current point is read first: two lifts of 1.0 take the corner from
    // z = 2 to z = 4.
    ON_MorphControl moved = *CRhinoMorphControl::Cast(doc.LookupObject(controlId))->Control();
    ON_3dPoint p;
    moved.m_nurbs_cage.GetCV(1, 1, 1, p);
    moved.m_nurbs_cage.SetCV(1, 1, 1, p + ON_3dVector(0, 0, dz));
    // A failed ASSERT here leaves only this helper; the calling test carries on with an unmoved
    // cage.
    ASSERT_TRUE(doc.ReplaceObject(CRhinoObjRef(controlId), moved));
  }
  // Each vertex sits on a corner of the default cage. Vertex 0 at (2, 2, 2) coincides with the
  // control point LiftCorner moves and takes the full dz, while the other two lie on corners that
  // stay put.
  ON_UUID AddTriangle() {
    ON_Mesh mesh;
    mesh.SetVertex(0, {2, 2, 2});
    mesh.SetVertex(1, {0, 2, 2});
    mesh.SetVertex(2, {2, 0, 2});
    mesh.SetTriangle(0, 0, 1, 2);
    return doc.AddMeshObject(mesh)->Id();
  }
  // Returns a copy, so the value stays usable after the object is replaced. Mesh vertices are
  // stored in single precision; the whole-number coordinates used here survive that exactly, which
  // is why tests may compare with EXPECT_EQ.
  ON_3dPoint Vertex0(const ON_UUID& id) { return ON_Mesh::Cast(doc.LookupObject(id)->Geometry())->m_V[0]; }
  // Writes the string straight into the attributes instead of going through a bind call, so tests
  // can plant text that names the wrong object or no object.
  void SetBinding(const ON_UUID& id, const wchar_t* text) {
    ON_3dmObjectAttributes a = doc.LookupObject(id)->Attributes();
    a.SetUserString(kMorphBindingKey, text);
    ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(id), a));
  }

  // Members are destroyed in reverse order: doc goes first, while the manager and the output
  // capture are still alive.
  CommandLineCapture output;
  ManagerScope manager;
  CRhinoDoc doc;
};

// The two sources disagree on purpose: the host holds the captive for a, the string names b. The
// host decides, and b must not count the captive either.
TEST_F(MorphBindingTest, HostCaptureWinsOverAStringNamingAnotherControl) {
  const ON_UUID a = AddControl(), b = AddControl();
  const ON_UUID captive = AddTriangle();
  ASSERT_TRUE(RhinoCaptureObject(doc.LookupObject(a), doc.LookupObject(captive)));
  SetBinding(captive, ON_UuidToString(b).Array());
  ON_UUID control;
  ASSERT_TRUE(manager->GetMorphControlOfCaptive(captive, control));
  EXPECT_EQ(0, ON_UuidCompare(a, control));
  EXPECT_FALSE(manager->HasMorphCaptives(b));
}

// Host captives and strings are not added together: while a holds one host captive, the string on
// the second triangle is ignored, so the count is 1 and not 2.
TEST_F(MorphBindingTest, StringToAControlWithHostCaptivesCountsOnlyOnceItHasNone) {
  const ON_UUID a = AddControl();
  const ON_UUID held = AddTriangle(), bound = AddTriangle();
  ASSERT_TRUE(RhinoCaptureObject(doc.LookupObject(a), doc.LookupObject(held)));
  SetBinding(bound, ON_UuidToString(a).Array());
  MorphState morph;  // the component alone, told when to read the document again
  morph.Ensure(doc);
  EXPECT_EQ(1u, morph.CaptivesOf(a).size());
  ASSERT_TRUE(RhinoReleaseObject(doc.LookupObject(held)));
  morph.Ensure(doc);
  EXPECT_EQ(1u, morph.CaptivesOf(a).size());  // not dirty: still the last reading
  morph.MarkDirty();
  morph.Ensure(doc);
  const std::vector<ON_UUID> captives = morph.CaptivesOf(a);
  ASSERT_EQ(1u, captives.size());
  // The count is 1 both before and after the release, so only the id shows that the reading has
  // switched from the host captive to the one bound by string.
  EXPECT_EQ(0, ON_UuidCompare(bound, captives[0]));
}

TEST_F(MorphBindingTest, BadBindingStringsAreReportedOnceAndKept) {
  const ON_UUID notAControl = AddTriangle();
  const ON_UUID captive = AddTriangle();
  // Three ways for a string to be bad: text that is no id, a well-formed id that belongs to no
  // object, and the id of an existing object that is a mesh.
  struct Row {
    std::wstring text;
  } rows[] = {{L"not-a-guid"}, {std::wstring(ON_UuidToString(ON_CreateUuid()).Array())}, {std::wstring(ON_UuidToString(notAControl).Array())}};
  for (const Row& row : rows) {
    SetBinding(captive, row.text.c_str());
    // Drops whatever was printed so far, so the next Take holds the output of this rebuild alone.
    output.Take();
    manager->RebuildMorphBindings(doc);
    const std::wstring printed = output.Take();
    EXPECT_NE(std::wstring::npos, printed.find(L"is not a morph control of this document; the binding is kept but not used")) << row.text;
    EXPECT_NE(std::wstring::npos, printed.find(row.text)) << printed;
    // A second rebuild with the same string stays silent, yet the next row is reported again
    // although the captive is the same: new text on a known object counts as a new problem.
    manager->RebuildMorphBindings(doc);
    EXPECT_EQ(L"", output.Take()) << row.text;
    ON_wString kept;
    ASSERT_TRUE(doc.LookupObject(captive)->Attributes().GetUserString(kMorphBindingKey, kept));
    EXPECT_EQ(row.text, std::wstring(kept.Array()));
    ON_UUID control;
    EXPECT_FALSE(manager->GetMorphControlOfCaptive(captive, control));
  }
}

TEST_F(MorphBindingTest, BindMovesATargetAndUnbindHonoursTheControl) {
  const ON_UUID a = AddControl(), b = AddControl();
  const ON_UUID t = AddTriangle();
  // Ensure is not called in this test: Bind and Unbind must leave CaptivesOf and ControlOf current
  // by themselves.
  MorphState morph;
  EXPECT_FALSE(morph.Bind(doc, a, {a}));  // its own id is skipped
  ASSERT_TRUE(morph.Bind(doc, a, {t}));
  ASSERT_TRUE(morph.Bind(doc, b, {t}));
  EXPECT_TRUE(morph.CaptivesOf(a).empty());
  ON_UUID control;
  ASSERT_TRUE(morph.ControlOf(t, control));
  EXPECT_EQ(0, ON_UuidCompare(b, control));
  morph.Unbind(doc, a, {t});  // bound to b: left alone
  EXPECT_FALSE(morph.CaptivesOf(b).empty());
  // A nil control id matches whichever control the target is bound to, here b.
  morph.Unbind(doc, ON_nil_uuid, {t});
  EXPECT_TRUE(morph.CaptivesOf(b).empty());
  ON_wString text;
  // Unbinding also removes the string from the object's attributes; if it stayed, the next reading
  // of the document would bring the binding back.
  EXPECT_FALSE(doc.LookupObject(t)->Attributes().GetUserString(kMorphBindingKey, text));
}

// Follows vertex 0 through z = 2 (original), 3 after one lift, 4 after two, still 4 under manual
// evaluation, and back to 2 on restore.
TEST_F(MorphBindingTest, ApplyDeformsFromTheStoredOriginalOncePerPass) {
  const ON_UUID control = AddControl();
  const ON_UUID t = AddTriangle();
  ASSERT_TRUE(manager->BindMorphTargets(doc, control, {t}));
  LiftCorner(control, 1.0);
  manager->ApplyMorphControl(doc, doc.LookupObject(control), 1);
  EXPECT_EQ(ON_3dPoint(2, 2, 3), Vertex0(t));
  // Applied again: still from the original, not from the deformed mesh.
  manager->ApplyMorphControl(doc, doc.LookupObject(control), 1);
  EXPECT_EQ(ON_3dPoint(2, 2, 3), Vertex0(t));
  ASSERT_EQ(1u, manager->Originals().Geometry().count(t));
  // In a pass, the second call with an unchanged control does nothing.
  manager->Pass().BeginApplyPass();
  manager->Pass().NextPass();
  manager->ApplyMorphControl(doc, doc.LookupObject(control), 1);
  // Replacing an object gives it a new runtime serial number, so an equal number proves the mesh
  // was not written again. Comparing vertices would not, since a repeated deform from the original
  // gives the same points.
  const unsigned int sn = doc.LookupObject(t)->RuntimeSerialNumber();
  manager->ApplyMorphControl(doc, doc.LookupObject(control), 1);
  EXPECT_EQ(sn, doc.LookupObject(t)->RuntimeSerialNumber());
  // The skip depends on the control's shape as well as the pass: a cage changed within the same
  // pass is applied again.
  LiftCorner(control, 1.0);
  manager->ApplyMorphControl(doc, doc.LookupObject(control), 1);
  EXPECT_EQ(ON_3dPoint(2, 2, 4), Vertex0(t));
  manager->Pass().EndApplyPass();
  // A manual morph evaluation changes nothing; the restore puts the original back.
  manager->BeginManualMorphEvaluation();
  // The cage corner is now at z = 5, but the captive must stay at 4 until the evaluation ends.
  LiftCorner(control, 1.0);
  manager->ApplyMorphControl(doc, doc.LookupObject(control), 1);
  EXPECT_EQ(ON_3dPoint(2, 2, 4), Vertex0(t));
  manager->EndManualMorphEvaluation();
  manager->RestoreAllStoredGeometry(doc);
  EXPECT_EQ(ON_3dPoint(2, 2, 2), Vertex0(t));
}

// Binding accepts both targets; they are passed over later, when the control is applied. One is
// marked as a proxy by its name and source id, the other has a track.
TEST_F(MorphBindingTest, CaptivesOnProxiesOrWithOwnTracksAreLeftAlone) {
  const ON_UUID control = AddControl();
  const ON_UUID proxy = AddTriangle(), animated = AddTriangle();
  ON_3dmObjectAttributes named = doc.LookupObject(proxy)->Attributes();
  named.m_name = L"Wheel_PROXY";
  named.SetUserString(kProxySourceIdKey, ON_UuidToString(animated).Array());
  ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(proxy), named));
  ASSERT_TRUE(manager->BindMorphTargets(doc, control, {proxy, animated}));
  // No key is added: having a track is enough to keep the cage off the object.
  manager->GetOrCreateTrack(animated, TrackType::Keyframe);
  LiftCorner(control, 1.0);
  manager->ApplyMorphControl(doc, doc.LookupObject(control), 1);
  EXPECT_EQ(ON_3dPoint(2, 2, 2), Vertex0(proxy));
  EXPECT_EQ(ON_3dPoint(2, 2, 2), Vertex0(animated));
}

// With the proxy cache on, a captive's shown proxy takes the cage's shape in
// its place, unless the proxy's own track gives it shapes (a captive proxy
// bake's cache): the pass applies that track, and the cage must not write
// over it whichever of the two the pass meets last.
TEST_F(MorphBindingTest, ACaptivesProxyWithShapesOfItsOwnIsLeftToThem) {
  const ON_UUID control = AddControl();
  const ON_UUID plain = AddTriangle(), baked = AddTriangle();
  const ON_UUID plainProxy = AddTriangle(), bakedProxy = AddTriangle();
  ASSERT_TRUE(manager->BindMorphTargets(doc, control, {plain, baked}));
  // Each proxy is linked in two places, by the source id in its attributes and by registration
  // with the manager.
  for (const auto& [source, proxy] : {std::pair{plain, plainProxy}, std::pair{baked, bakedProxy}}) {
    ON_3dmObjectAttributes linked = doc.LookupObject(proxy)->Attributes();
    linked.SetUserString(kProxySourceIdKey, ON_UuidToString(source).Array());
    ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(proxy), linked));
    manager->RegisterProxy(source, proxy);
  }
  AnimationTrack* track = manager->GetOrCreateTrack(bakedProxy, TrackType::Keyframe);
  ASSERT_NE(track, nullptr);
  // One offset per triangle vertex, rising from z = 0 at time 0 to z = 1 at time 1. These offsets
  // make HasDeformation true and are the only difference between the two proxies.
  for (const double t : {0.0, 1.0}) {
    AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint::Origin);
    key.SetVertexOffsets(std::vector<ON_3dVector>(3, ON_3dVector(0, 0, t)));
    ASSERT_TRUE(track->AddKeyframe(key));
  }
  ASSERT_TRUE(track->HasDeformation());
  manager->SetProxyCacheEnabled(true);
  manager->SetBZ1PreviewMode(0);
  manager->Seek(0.5);
  manager->UpdateProxyVisibility(doc);  // in the document preview away from the start, the proxies stand in
  ASSERT_TRUE(manager->IsProxyCacheActive());
  ASSERT_FALSE(doc.LookupObject(plainProxy)->IsHidden());
  // Guards the last check: a hidden proxy might be skipped for being hidden, and the test would
  // then pass without showing that its own shapes protect it.
  ASSERT_FALSE(doc.LookupObject(bakedProxy)->IsHidden());
  // Read before the cage moves, so the test compares against whatever shape the proxy has at this
  // point and assumes nothing about how its track is applied.
  const ON_3dPoint shaped = Vertex0(bakedProxy);
  LiftCorner(control, 1.0);
  manager->ApplyMorphControl(doc, doc.LookupObject(control), 1);
  EXPECT_EQ(ON_3dPoint(2, 2, 3), Vertex0(plainProxy));
  EXPECT_EQ(shaped, Vertex0(bakedProxy));
}

TEST_F(MorphBindingTest, LivePreviewIsReusedUntilTimeOrShapeChanges) {
  const ON_UUID control = AddControl();
  const ON_UUID t = AddTriangle();
  ASSERT_TRUE(manager->BindMorphTargets(doc, control, {t}));
  EXPECT_EQ(nullptr, manager->GetLiveDeformPreviewMesh(doc, t));  // preview off
  manager->SetLiveDeformPreviewEnabled(true);
  EXPECT_TRUE(manager->IsLiveDeformPreviewActiveFor(doc, control));
  LiftCorner(control, 1.0);
  // The manager keeps this mesh and hands out the same pointer again, so the caller must not
  // delete it. The test uses the pointer only up to the redraw loop, before anything forces a
  // rebuild.
  const ON_Mesh* first = manager->GetLiveDeformPreviewMesh(doc, t);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(ON_3dPoint(2, 2, 3), first->m_V[0]);
  EXPECT_EQ(ON_3dPoint(2, 2, 2), Vertex0(t));  // the document is not edited
  // Baseline for the checks below: pointers show the same mesh is returned, the counter shows no
  // work was done behind it.
  const unsigned int builds = manager->Morph().Previews().previewBuildCount;
  for (int redraw = 0; redraw < 5; ++redraw) EXPECT_EQ(first, manager->GetLiveDeformPreviewMesh(doc, t));
  // The time tolerance lies between the two seeks: a shift of 0.5e-6 from the built time reuses
  // the preview, 2e-6 rebuilds it once.
  manager->Seek(0.5e-6);
  manager->GetLiveDeformPreviewMesh(doc, t);
  EXPECT_EQ(builds, manager->Morph().Previews().previewBuildCount);
  manager->Seek(2e-6);
  manager->GetLiveDeformPreviewMesh(doc, t);
  EXPECT_EQ(builds + 1, manager->Morph().Previews().previewBuildCount);
  // Time stays at 2e-6 here, so the second rebuild can only come from the changed cage.
  LiftCorner(control, 1.0);
  EXPECT_EQ(ON_3dPoint(2, 2, 4), manager->GetLiveDeformPreviewMesh(doc, t)->m_V[0]);
  EXPECT_EQ(builds + 2, manager->Morph().Previews().previewBuildCount);
  // A mesh captive has no curve preview.
  EXPECT_EQ(nullptr, manager->GetLiveDeformPreviewCurve(doc, t));
  EXPECT_EQ(nullptr, manager->GetLiveDeformPreviewMesh(doc, AddTriangle()));  // unbound
}

TEST(GripCollinearity, Cases) {
  // A single point is no line, but two points are one even when they coincide. With tolerance
  // 1e-3, the point 1e-4 off the X axis still passes, while the square's corners are far outside
  // it.
  struct Row {
    std::vector<ON_3dPoint> points;
    bool collinear;
  } rows[] = {
      {{{0, 0, 0}}, false},
      {{{0, 0, 0}, {0, 0, 0}}, true},
      {{{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {-2, 0, 1e-4}}, true},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].collinear, AreGripLocationsCollinear(rows[i].points, 1e-3)) << "row " << i;
}

TEST_F(MorphBindingTest, AutoSelectTurnsGripsOnOnlyForALineLikeControl) {
  // A cage flattened onto a line: every point on the X axis.
  ON_MorphControl line;
  ASSERT_TRUE(line.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
  // Gives x = 2i + j + k with y = z = 0, so the points run from x = 0 to x = 4. Some coincide, for
  // instance (0, 1, 0) and (0, 0, 1) at x = 1, which must not spoil the result.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) line.m_nurbs_cage.SetCV(i, j, k, ON_3dPoint(2.0 * i + j + k, 0, 0));
  CRhinoObject* lineObject = CRhinoObject::CreateForGeometry(new ON_MorphControl(line), ON_3dmObjectAttributes());
  ASSERT_TRUE(doc.AddObject(lineObject));
  const ON_UUID box = AddControl();
  const ON_UUID t = AddTriangle();
  ASSERT_TRUE(RhinoCaptureObject(doc.LookupObject(lineObject->Id()), doc.LookupObject(t)));
  // The box gets a captive as well, so the two controls differ in shape and not in whether they
  // hold something.
  const ON_UUID u = AddTriangle();
  ASSERT_TRUE(RhinoCaptureObject(doc.LookupObject(box), doc.LookupObject(u)));
  struct HostMorphControls : DeformToolService {
    bool IsMorphControl(const CRhinoObject& o) override { return CRhinoMorphControl::Cast(&o) != nullptr; }
  } deformTools;
  // Declared after the stub, so it goes out of scope first and the registration does not outlast
  // the object it refers to.
  ScopedService<DeformToolService> registered(deformTools);
  struct Row {
    ON_UUID id;
    bool gripsOn;
  } rows[] = {{lineObject->Id(), true}, {box, false}};
  for (const Row& row : rows) {
    // Leaves the row's own control as the only selected object; the previous row's would otherwise
    // still be selected.
    doc.UnselectAll();
    const CRhinoObject* o = doc.LookupObject(row.id);
    o->Select(true);
    QueueMorphControlSelection(doc, *o);
    AutoSelectMorphGrips();
    EXPECT_EQ(row.gripsOn, doc.LookupObject(row.id)->GripsOn());
    AutoSelectMorphGrips();  // the request is used up
    // Also shows that a repeated call does not toggle: grips turned on for the line stay on.
    EXPECT_EQ(row.gripsOn, doc.LookupObject(row.id)->GripsOn());
  }
}

// The cage is lifted before either half of the test, so the vertex still at z = 2 after the first
// refresh shows that the deform was withheld, not that there was nothing to do.
TEST_F(MorphBindingTest, RefreshAfterTransformWaitsForQuietThenDeformsBoundCaptives) {
  const ON_UUID control = AddControl();
  const ON_UUID t = AddTriangle();
  ASSERT_TRUE(manager->BindMorphTargets(doc, control, {t}));
  LiftCorner(control, 1.0);
  // Without an animated track the set is cleared and nothing is deformed.
  RecentlyTransformedMorphControls().insert(control);
  RefreshMorphCaptivesAfterTransform();
  EXPECT_TRUE(RecentlyTransformedMorphControls().empty());
  EXPECT_EQ(ON_3dPoint(2, 2, 2), Vertex0(t));

  // The track goes on the control itself, not on the captive, which would be left alone if it had
  // one.
  manager->GetOrCreateTrack(control, TrackType::QuaternionKey);
  // Inserted again because the first refresh emptied the set.
  RecentlyTransformedMorphControls().insert(control);
  StampLastTransformTick();
  vorlane::win::HostClock::Skip(100);
  RefreshMorphCaptivesAfterTransform();
  EXPECT_FALSE(RecentlyTransformedMorphControls().empty());  // still within 250 ms
  // The clock is moved instead of sleeping. After the stamp, 100 ms is inside the 250 ms wait and
  // the control stays queued; 100 + 200 = 300 ms is past it, so this refresh deforms the captive
  // and empties the set.
  vorlane::win::HostClock::Skip(200);
  RefreshMorphCaptivesAfterTransform();
  EXPECT_TRUE(RecentlyTransformedMorphControls().empty());
  EXPECT_EQ(ON_3dPoint(2, 2, 3), Vertex0(t));
}

}  // namespace
