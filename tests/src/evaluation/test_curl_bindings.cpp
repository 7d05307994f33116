// Curl controller bindings: targets curled from their stored original by
// their control stack, and the interactive edit's preview meshes.
#include "animation/AnimationKeyframe.h"
#include "deform/Curl1SpaceMorph.h"
#include "deform/CurlStorage.h"
#include "common/ProxyLink.h"
#include "evaluation/CurlBindings.h"
#include "evaluation_test_support.h"
#include "on_extrusion.h"
#include "on_mesh.h"
#include "on_subd.h"

namespace {

using Tamsorin::Curl1::Curl1SpaceMorph;

// The points of AddStrip can be computed, so a test compares the document's mesh with the same
// points sent through Curl1SpaceMorph directly. AddController only makes a controller; SetStack
// links a target to its controllers by an attribute string and drops the cached bindings.
class CurlBindingTest : public EvaluationTest {
 protected:
  // A strip of quads along X from 0 to 10 in the XZ plane.
  ON_UUID AddStrip(const wchar_t* name = nullptr) {
    ON_Mesh mesh;
    for (int i = 0; i <= 10; ++i) {
      mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(i, 0, 0));
      mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(i, 0, 1));
    }
    // Even indices lie at z = 0 and odd ones at z = 1, so face 0 is 0, 2, 3, 1: round the cell
    // without crossing itself.
    for (int i = 0; i < 10; ++i) mesh.SetQuad(mesh.FaceCount(), 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
    ON_3dmObjectAttributes a;
    if (name) a.m_name = name;
    return doc->AddMeshObject(mesh, &a)->Id();
  }
  ON_UUID AddController(const CurlParams& p) {
    ON_3dmObjectAttributes a;
    a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
    // Seventeen significant digits bring a double back unchanged from text, which the 1e-12
    // comparisons rely on.
    const auto triple = [](const ON_3dVector& v) { return ON_wString::FormatToString(L"%.17g %.17g %.17g", v.x, v.y, v.z); };
    a.SetUserString(L"Tamsorin.Curl1.Origin", triple(ON_3dVector(p.Origin)).Array());
    a.SetUserString(L"Tamsorin.Curl1.Axis", triple(p.Axis).Array());
    a.SetUserString(L"Tamsorin.Curl1.Tangent", triple(p.Tangent).Array());
    a.SetUserString(L"Tamsorin.Curl1.InnerRadius", ON_wString::FormatToString(L"%.17g", p.InnerRadius).Array());
    a.SetUserString(L"Tamsorin.Curl1.OuterRadius", ON_wString::FormatToString(L"%.17g", p.OuterRadius).Array());
    a.SetUserString(L"Tamsorin.Curl1.Length", ON_wString::FormatToString(L"%.17g", p.Length).Array());
    a.SetUserString(L"Tamsorin.Curl1.DomainLength", ON_wString::FormatToString(L"%.17g", p.DomainLength).Array());
    a.m_mode = ON::object_mode::hidden_object;
    return doc->AddPointObject(p.Origin, &a)->Id();
  }
  // The order of the ids in the string is the order in which the curls are applied.
  void SetStack(const ON_UUID& target, const std::vector<ON_UUID>& controllers) {
    ON_wString text;
    for (const ON_UUID& id : controllers) text += ON_UuidToString(id) + L";";
    ON_3dmObjectAttributes a = doc->LookupObject(target)->Attributes();
    a.SetUserString(L"Tamsorin.Curl1.ControlStack", text.Array());
    ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(target), a, true));
    // Bindings are kept between calls, so a stack rewritten through the attributes has to be
    // announced.
    manager->InvalidateCurlBindings();
  }
  // DomainLength is the strip's whole length. A Length of 10 equals it and is the fully unrolled
  // state; the smaller lengths used in these tests leave a curl.
  static CurlParams Params(double length, const ON_3dPoint& origin = ON_3dPoint(0, 0, 0)) {
    CurlParams p;
    p.Origin = origin;
    p.DomainLength = 10;
    p.Length = length;
    p.InnerRadius = 1;
    p.OuterRadius = 1.5;
    return p;
  }
  // Returns a copy, so a result kept from before survives a later replacement of the object's
  // geometry. The object must be a mesh.
  std::vector<ON_3dPoint> Vertices(const ON_UUID& id) { return ON_Mesh::Cast(doc->LookupObject(id)->Geometry())->m_V; }
  // Same points in the same order as AddStrip, since ExpectVertices pairs them by index: 4 is (2,
  // 0, 0) and 5 is (2, 0, 1).
  static std::vector<ON_3dPoint> Strip() {
    std::vector<ON_3dPoint> v;
    for (int i = 0; i <= 10; ++i) {
      v.emplace_back(i, 0, 0);
      v.emplace_back(i, 0, 1);
    }
    return v;
  }
  // Each controller morphs the points that the one before it produced, so the order of the stack
  // matters; an empty stack gives the points back.
  static std::vector<ON_3dPoint> Curled(std::vector<ON_3dPoint> v, const std::vector<CurlParams>& stack) {
    for (const CurlParams& p : stack) {
      const Curl1SpaceMorph m(p);
      for (ON_3dPoint& q : v) q = m.MorphPoint(q);
    }
    return v;
  }
  static void ExpectVertices(const std::vector<ON_3dPoint>& a, const std::vector<ON_3dPoint>& b, double tol = 1e-12) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(PointNear(a[i], b[i], tol));
  }
};

TEST_F(CurlBindingTest, ATargetIsCurledByItsLiveControllersAlone) {
  const ON_UUID target = AddStrip();
  const ON_UUID live = AddController(Params(4));
  // Given another length than the live controller and listed before it, so a curl that still used
  // it would show in the vertices.
  const ON_UUID gone = AddController(Params(2));
  SetStack(target, {gone, live});
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(gone), true, true));
  ASSERT_TRUE(manager->ApplyCurlToTarget(doc.get(), target));
  ExpectVertices(Vertices(target), Curled(Strip(), {Params(4)}));
  // The cached stack leaves out the deleted controller although the target's string still names
  // it, and the reverse map leads from the live one to the target.
  ASSERT_EQ(manager->Curl().targetStacks.at(target).size(), 1u);
  EXPECT_TRUE(manager->Curl().controllerTargets.at(live).count(target));
  // Applying again starts from the stored original: nothing accumulates.
  ASSERT_TRUE(manager->ApplyCurlToTarget(doc.get(), target));
  ExpectVertices(Vertices(target), Curled(Strip(), {Params(4)}));
}

TEST_F(CurlBindingTest, StackOrderDecidesTheResult) {
  const ON_UUID target = AddStrip();
  const CurlParams p1 = Params(4), p2 = Params(7, ON_3dPoint(2, 0, 0));
  const ON_UUID c1 = AddController(p1), c2 = AddController(p2);
  SetStack(target, {c1, c2});
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
  const std::vector<ON_3dPoint> forward = Vertices(target);
  ExpectVertices(forward, Curled(Strip(), {p1, p2}));
  // No restoring step comes between the two orders: the second curl has to start from the stored
  // original and not from the vertices in forward.
  SetStack(target, {c2, c1});
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
  ExpectVertices(Vertices(target), Curled(Strip(), {p2, p1}));
  // Index 4 is the strip's point (2, 0, 0). Without this difference the comparisons above could
  // not tell one order from the other.
  EXPECT_GT(Vertices(target)[4].DistanceTo(forward[4]), 1e-3);
}

TEST_F(CurlBindingTest, WithoutLiveControllersTheOriginalComesBackOrNothingIsTouched) {
  // The first strip is bent once and so has a stored original to return to; the second gets its
  // stack when the controller is already gone.
  const ON_UUID curled = AddStrip(), untouched = AddStrip();
  const ON_UUID c = AddController(Params(4));
  SetStack(curled, {c});
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, curled));
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(c), true, true));
  SetStack(untouched, {c});
  manager->InvalidateCurlBindings();
  // True here goes with geometry put back; the two false results below are for a target that was
  // never curled and for the nil id.
  EXPECT_TRUE(ApplyCurlToTarget(*manager, *doc, curled));
  ExpectVertices(Vertices(curled), Strip());
  EXPECT_FALSE(ApplyCurlToTarget(*manager, *doc, untouched));
  ExpectVertices(Vertices(untouched), Strip());
  EXPECT_FALSE(ApplyCurlToTarget(*manager, *doc, ON_nil_uuid));
}

TEST_F(CurlBindingTest, AnExtrusionCurlsAsItsBrepFormAndIsAnExtrusionAgainWhenNothingCurlsIt) {
  ON_NurbsCurve profile;
  profile.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0)));
  ON_Extrusion extrusion;
  ASSERT_TRUE(extrusion.Create(profile, ON_3dVector(0, 0, 1)));
  const ON_UUID target = doc->AddExtrusionObject(extrusion)->Id();
  const ON_UUID c = AddController(Params(4));
  SetStack(target, {c});
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
  const ON_Brep* curled = ON_Brep::Cast(doc->LookupObject(target)->Geometry());
  ASSERT_NE(curled, nullptr);
  // BrepForm hands over a new brep, which is owned here. Morphing it directly gives the expected
  // shape, compared by the corners of its box.
  std::unique_ptr<ON_Brep> expected(extrusion.BrepForm());
  ASSERT_TRUE(expected && expected->Morph(Curl1SpaceMorph(Params(4))));
  EXPECT_TRUE(curled->BoundingBox().m_min.DistanceTo(expected->BoundingBox().m_min) < 1e-9);
  EXPECT_TRUE(curled->BoundingBox().m_max.DistanceTo(expected->BoundingBox().m_max) < 1e-9);
  EXPECT_GT(extrusion.BoundingBox().m_max.DistanceTo(curled->BoundingBox().m_max), 1e-3);
  // Fully unrolled, then with the controller gone: the extrusion as it was.
  for (bool deleteController : {false, true}) {
    // The second turn first curls the target again by c, since the turn before it left an
    // extrusion and deleting the controller would otherwise have nothing to undo.
    if (deleteController) {
      SetStack(target, {c});
      ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
      ASSERT_NE(ON_Brep::Cast(doc->LookupObject(target)->Geometry()), nullptr);
      ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(c), true, true));
      manager->InvalidateCurlBindings();
    } else {
      const ON_UUID unrolled = AddController(Params(10));
      SetStack(target, {unrolled});
    }
    ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
    const ON_Extrusion* back = ON_Extrusion::Cast(doc->LookupObject(target)->Geometry());
    ASSERT_NE(back, nullptr) << deleteController;
    // Exact equality, because the original itself is expected back and not a morph that happens to
    // come close.
    EXPECT_EQ(back->BoundingBox().m_min, extrusion.BoundingBox().m_min);
    EXPECT_EQ(back->BoundingBox().m_max, extrusion.BoundingBox().m_max);
  }
  // A record read from a file keeps only the B-rep form: the extrusion in the
  // document, being uncurled, is the original.
  StoredGeometry fromFile;
  // By now the target is an extrusion whose stack names only the deleted controller. The record
  // put in place of its original knows just a brep, and applying must not turn the document's
  // object into that brep.
  fromFile.kind = StoredGeometry::Brep;
  fromFile.brep = std::shared_ptr<ON_Brep>(extrusion.BrepForm());
  manager->Originals().Set(target, fromFile);
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
  EXPECT_NE(ON_Extrusion::Cast(doc->LookupObject(target)->Geometry()), nullptr);
}

TEST_F(CurlBindingTest, StackEntriesThatCannotCurlAreSkipped) {
  const ON_UUID target = AddStrip();
  const ON_UUID live = AddController(Params(4));
  const ON_UUID deleted = AddController(Params(2));
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(deleted), true, true));
  const ON_UUID plain = AddStrip();  // not a controller
  // Controllers whose strings hold numbers no curl can use.
  std::vector<ON_UUID> broken;
  // Each controller gets one unusable number among otherwise good ones. The C library reads nan
  // and inf as doubles, so being readable as a number is not enough for a value to be usable.
  for (const auto& [key, value] : {std::pair{L"Tamsorin.Curl1.InnerRadius", L"nan"}, std::pair{L"Tamsorin.Curl1.OuterRadius", L"inf"},
                                   std::pair{L"Tamsorin.Curl1.Origin", L"nan 0 0"}}) {
    // A Length of 3 instead of 4 makes a broken controller that did take part visible in the
    // result.
    const ON_UUID id = AddController(Params(3));
    ON_3dmObjectAttributes a = doc->LookupObject(id)->Attributes();
    a.SetUserString(key, value);
    ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), a, true));
    broken.push_back(id);
  }
  std::vector<ON_UUID> stack = {target, deleted, plain, ON_nil_uuid};
  stack.insert(stack.end(), broken.begin(), broken.end());
  // The usable controller comes last, so the walk has to go on past the target itself, a deleted
  // id, a plain strip, a nil id and three broken controllers.
  stack.push_back(live);
  SetStack(target, stack);
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
  ExpectVertices(Vertices(target), Curled(Strip(), {Params(4)}));
  for (const ON_3dPoint& v : Vertices(target)) EXPECT_TRUE(v.IsValid());
}

TEST_F(CurlBindingTest, ProxiesAreNeverBound) {
  const ON_UUID source = AddStrip(L"strip");
  const ON_UUID proxy = AddStrip(L"strip_proxy");
  ON_3dmObjectAttributes linked = doc->LookupObject(proxy)->Attributes();
  // The proxy's stack string names c just as a real target's would; what sets it apart is this
  // source link and the name ending in _proxy.
  linked.SetUserString(kProxySourceIdKey, ON_UuidToString(source).Array());
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(proxy), linked));
  const ON_UUID c = AddController(Params(4));
  SetStack(proxy, {c});
  ApplyCurlController(*manager, *doc, c);
  EXPECT_FALSE(manager->Curl().targetStacks.count(proxy));
  ExpectVertices(Vertices(proxy), Strip());
}

TEST_F(CurlBindingTest, TheEditPreviewsCurledMeshesAndLeavesTheDocumentAlone) {
  const ON_UUID target = AddStrip(), other = AddStrip();
  const ON_UUID c1 = AddController(Params(4)), c2 = AddController(Params(6));
  SetStack(target, {c1});
  SetStack(other, {c2});
  BeginCurlEdit(*manager, *doc, c1);
  EXPECT_EQ(GetCurlEditPreviewMesh(*manager, *doc, other), nullptr);
  const ON_Mesh* preview = GetCurlEditPreviewMesh(*manager, *doc, target);
  ASSERT_NE(preview, nullptr);
  ExpectVertices(preview->m_V, Curled(Strip(), {Params(4)}), 1e-5);
  EXPECT_TRUE(preview->HasVertexNormals());
  ExpectVertices(Vertices(target), Strip());
  // Kept to show that a restart raises the counter, which is what makes earlier previews stale.
  const std::uint64_t generation = manager->Curl().editGeneration;
  // Another controller restarts the edit and drops the previews.
  UpdateCurlEdit(*manager, *doc, c2);
  EXPECT_EQ(ON_UuidCompare(manager->Curl().editController, c2), 0);
  EXPECT_GT(manager->Curl().editGeneration, generation);
  EXPECT_TRUE(manager->Curl().editPreviews.empty());
  EXPECT_EQ(GetCurlEditPreviewMesh(*manager, *doc, target), nullptr);
  ASSERT_NE(GetCurlEditPreviewMesh(*manager, *doc, other), nullptr);
  manager->EndCurlEdit();
  EXPECT_FALSE(manager->Curl().editActive);
  EXPECT_EQ(GetCurlEditPreviewMesh(*manager, *doc, other), nullptr);
  // The real deformation is written once, at the end.
  ApplyCurlController(*manager, *doc, c2);
  ExpectVertices(Vertices(other), Curled(Strip(), {Params(6)}));
}

TEST_F(CurlBindingTest, APreviewIsMadeOncePerEditGeneration) {
  const ON_UUID target = AddStrip();
  const ON_UUID c = AddController(Params(4));
  SetStack(target, {c});
  BeginCurlEdit(*manager, *doc, c);
  const ON_Mesh* first = GetCurlEditPreviewMesh(*manager, *doc, target);
  ASSERT_NE(first, nullptr);
  // Taken by value, since the mark set below may change the mesh that first points to.
  const ON_3dPoint made = first->m_V[5];
  // A mark on the cached preview survives the redraws of one generation...
  manager->Curl().editPreviews.at(target).preview.m_V[5] = ON_3dPoint(99, 99, 99);
  EXPECT_EQ(GetCurlEditPreviewMesh(*manager, *doc, target)->m_V[5], ON_3dPoint(99, 99, 99));
  // ...and the next generation remakes it.
  UpdateCurlEdit(*manager, *doc, c);
  // The parameters are the same, so a remade mesh gives the old point again and the mark of 99 is
  // gone.
  EXPECT_EQ(GetCurlEditPreviewMesh(*manager, *doc, target)->m_V[5], made);
}

TEST_F(CurlBindingTest, ASubDIsCurledByItsControlNetAndPreviewedOnIt) {
  // The strip as a SubD control net: the same points, ten quads.
  ON_SubD net;
  // Maps the strip's index to the id the net gave the vertex: ids[4] is the point (2, 0, 0),
  // looked up again at the end.
  std::vector<unsigned int> ids;
  for (const ON_3dPoint& p : Strip()) ids.push_back(net.AddVertex(p));
  // The index advances by two, so the quads start at 0, 2 and so on to 18, ten in all, with the
  // corner order of AddStrip. An id of 0 would mean that no face was made.
  for (size_t i = 0; i + 3 < ids.size(); i += 2) ASSERT_NE(0u, net.AddFace({ids[i], ids[i + 2], ids[i + 3], ids[i + 1]}));
  CRhinoObject* object = CRhinoObject::CreateForGeometry(new ON_SubD(net), ON_3dmObjectAttributes());
  ASSERT_TRUE(doc->AddObject(object));
  const ON_UUID target = object->Id();
  const ON_UUID c = AddController(Params(4));
  SetStack(target, {c});
  BeginCurlEdit(*manager, *doc, c);
  const ON_Mesh* preview = GetCurlEditPreviewMesh(*manager, *doc, target);
  ASSERT_NE(preview, nullptr);
  // The preview has one vertex per control point, in the same order, so it compares with the strip
  // directly.
  ExpectVertices(preview->m_V, Curled(Strip(), {Params(4)}), 1e-5);
  manager->EndCurlEdit();
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
  const ON_SubD* curled = ON_SubD::Cast(doc->LookupObject(target)->Geometry());
  ASSERT_NE(curled, nullptr);
  std::vector<ON_3dPoint> points;
  // VertexIds has to list the vertices in the order they were added, as the expected points are
  // paired by index.
  for (const unsigned int id : curled->VertexIds()) {
    ON_3dPoint p;
    ASSERT_TRUE(curled->GetVertexPoint(id, p));
    points.push_back(p);
  }
  ExpectVertices(points, Curled(Strip(), {Params(4)}));
  EXPECT_EQ(curled->FaceCount(), 10);
  // With the controller gone the original net comes back.
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(c), true, true));
  manager->InvalidateCurlBindings();
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
  ON_3dPoint first;
  ASSERT_TRUE(ON_SubD::Cast(doc->LookupObject(target)->Geometry())->GetVertexPoint(ids[4], first));
  EXPECT_EQ(first, ON_3dPoint(2, 0, 0));
}

TEST_F(CurlBindingTest, AKeyedControllerCurlsItsTargetsAtEveryEvaluatedTime) {
  // The shell's channel callbacks: a controller's parameters as its channel map.
  manager->SetChannelValueCallbacks(
      [](const CRhinoObject* o, AnimationManager::ChannelMap& m) {
        CurlParams p;
        return ReadCurlParamsFromObject(o, p) && CurlParamsToChannels(p, m);
      },
      [](CRhinoDoc* d, const ON_UUID& id, const AnimationManager::ChannelMap& m) {
        // An empty map leaves nothing to write and counts as success.
        if (m.empty()) return true;
        CurlParams p;
        return CurlParamsFromChannels(m, p) && WriteCurlParams(*d, id, p);
      });
  const ON_UUID target = AddStrip();
  const ON_UUID c = AddController(Params(4));
  SetStack(target, {c});
  AnimationTrack* track = manager->GetOrCreateTrack(c, TrackType::Curl);
  ASSERT_NE(track, nullptr);
  std::vector<AnimationKeyframe> keys;
  // Length 4 at t = 0 and 8 at t = 2 give 6 halfway, at t = 1. The other parameters are equal in
  // both keys.
  for (const auto& [t, length] : {std::pair{0.0, 4.0}, std::pair{2.0, 8.0}}) {
    AnimationKeyframe k(t, KeyframeType::Custom, ON_3dPoint::Origin);
    CurlChannelMap channels;
    ASSERT_TRUE(CurlParamsToChannels(Params(length), channels));
    k.SetChannelValues(channels);
    keys.push_back(k);
  }
  track->SetKeyframes(keys);
  manager->Seek(1.0);
  // The controller took the parameters of t = 1, and its target followed them.
  CurlParams now;
  ASSERT_TRUE(ReadCurlParamsFromObject(doc->LookupObject(c), now));
  EXPECT_DOUBLE_EQ(now.Length, 6.0);
  {
    SCOPED_TRACE("at t = 1");
    ExpectVertices(Vertices(target), Curled(Strip(), {Params(6)}), 1e-9);
  }
  manager->Seek(2.0);
  {
    SCOPED_TRACE("at t = 2");
    ExpectVertices(Vertices(target), Curled(Strip(), {Params(8)}), 1e-9);
  }
  // The reset gives the controller its rest parameters, and the target follows them.
  engine.ResetObjectsToRest(*manager, false);
  ASSERT_TRUE(ReadCurlParamsFromObject(doc->LookupObject(c), now));
  // 4 is the Length the controller was made with, and also that of the key at t = 0.
  EXPECT_DOUBLE_EQ(now.Length, 4.0);
  ExpectVertices(Vertices(target), Curled(Strip(), {Params(4)}), 1e-9);
  // Evaluated again after the reset: still curled from the original, not twice.
  manager->Seek(1.0);
  {
    SCOPED_TRACE("at t = 1 after the reset");
    ExpectVertices(Vertices(target), Curled(Strip(), {Params(6)}), 1e-9);
  }
  // An edit made outside the keys gives way to them at the next evaluation of the same time.
  ASSERT_TRUE(WriteCurlParams(*doc, c, Params(9)));
  // The time is already 1, so Seek has to evaluate even when the time does not change, or Length
  // would stay at 9.
  manager->Seek(1.0);
  ASSERT_TRUE(ReadCurlParamsFromObject(doc->LookupObject(c), now));
  EXPECT_DOUBLE_EQ(now.Length, 6.0);
  ExpectVertices(Vertices(target), Curled(Strip(), {Params(6)}), 1e-9);
}

TEST_F(CurlBindingTest, ACurledMeshKeepsItsTextureMapping) {
  const ON_UUID plain = AddStrip();
  ON_Mesh textured = *ON_Mesh::Cast(doc->LookupObject(plain)->Geometry());
  for (int i = 0; i < textured.VertexCount(); ++i) {
    // There are 22 vertices, so i / 21 runs from 0 to 1. Values differ from vertex to vertex here,
    // in m_S and in the added coordinate set, so a dropped or reordered entry would show.
    textured.SetTextureCoord(i, i / 21.0, 1.0);
    textured.m_S.emplace_back(0.5 * i, 2.0);
  }
  textured.m_Ttag.m_mapping_id = ON_UuidFromString(L"0a1b2c3d-4e5f-4061-8273-8495a6b7c8d9");
  textured.m_Ttag.m_mapping_crc = 77;
  ON_TextureCoordinates set;
  set.m_dim = 1;
  for (int i = 0; i < textured.VertexCount(); ++i) set.m_T.emplace_back(i, 0, 0);
  textured.m_TC.push_back(set);
  const ON_UUID target = doc->AddMeshObject(textured)->Id();
  const ON_UUID c = AddController(Params(4));
  SetStack(target, {c});
  ASSERT_TRUE(ApplyCurlToTarget(*manager, *doc, target));
  const ON_Mesh* curled = ON_Mesh::Cast(doc->LookupObject(target)->Geometry());
  ExpectVertices(curled->m_V, Curled(Strip(), {Params(4)}));
  // The curl moves the vertices; the four kinds of mapping data checked from here on have to equal
  // the source's exactly.
  EXPECT_EQ(curled->m_T, textured.m_T);
  EXPECT_TRUE(curled->m_Ttag == textured.m_Ttag);
  EXPECT_EQ(curled->m_S, textured.m_S);
  ASSERT_EQ(curled->m_TC.size(), 1u);
  EXPECT_EQ(curled->m_TC[0].m_T, set.m_T);
}

}  // namespace
