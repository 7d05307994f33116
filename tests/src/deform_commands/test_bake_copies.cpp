// The animated copies of the bakes: their names, the layers they go on, the
// copy with its source id, the mesh that replaces a copy's geometry, the
// size budget a bake checks first, and the live-preview switch it holds.
#include <gtest/gtest.h>

#include <memory>

#include "animation/AnimationManager.h"
#include "deform_commands/BakeCopies.h"
#include "rhinoSdk.h"

namespace {

class BakeCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override { RhinoApp().SetActiveDoc(&doc); }
  void TearDown() override { RhinoApp().SetActiveDoc(nullptr); }
  // Adds a 1 x 2 x 3 box with a name and one user string of its own, so a test can tell whether a
  // copy carried the source's attributes along.
  const CRhinoObject* AddBox(const wchar_t* name) {
    std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 2, 3})));
    ON_3dmObjectAttributes attributes;
    attributes.m_name = name;
    attributes.SetUserString(L"Note", L"kept");
    return doc.AddBrepObject(*box, &attributes);
  }
  // A flat unit square at height z. The height shows up in the bounding box and identifies the
  // mesh after a replacement.
  static ON_Mesh Quad(double z) {
    ON_Mesh mesh;
    mesh.SetVertex(0, {0, 0, z});
    mesh.SetVertex(1, {1, 0, z});
    mesh.SetVertex(2, {1, 1, z});
    mesh.SetVertex(3, {0, 1, z});
    mesh.SetQuad(0, 0, 1, 2, 3);
    return mesh;
  }

  AnimationManager manager;
  CRhinoDoc doc;
};

TEST_F(BakeCopiesTest, TheCopyIsNamedAfterItsSource) {
  EXPECT_EQ(BakedCopyName(*AddBox(L"Tube"), L"HistoryBake"), L"Tube_baked");
  // An unnamed source is named after its kind of object. The bake's own name, passed as the second
  // argument, does not appear in the result.
  EXPECT_EQ(BakedCopyName(*AddBox(L""), L"MorphBake"), L"polysurface_baked");
}

TEST_F(BakeCopiesTest, ACopyKeepsTheSourcesShapeAndAttributesUnderANewIdOnTheBakeLayer) {
  const CRhinoObject* source = AddBox(L"Crate");
  // The id is kept by value so that the source can be looked up again after the copy has been
  // added to the document.
  const ON_UUID sourceId = source->Id();
  const int layer = EnsureHistoryBakeLayer(doc);
  ASSERT_GE(layer, 0);
  const CRhinoObject* copy = DuplicateForBake(doc, *source, layer, kHistoryBakeSourceIdKey, L"HistoryBake");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Id(), sourceId);
  EXPECT_TRUE(CRhinoBrepObject::Cast(copy));
  EXPECT_EQ(copy->Attributes().m_layer_index, layer);
  EXPECT_EQ(copy->Attributes().m_name, L"Crate_baked");
  ON_wString text;
  ASSERT_TRUE(copy->Attributes().GetUserString(kHistoryBakeSourceIdKey, text));
  // The link back to the source is its id as text, stored under the key that the caller passed in.
  EXPECT_EQ(ON_UuidFromString(text.Array()), sourceId);
  ASSERT_TRUE(copy->Attributes().GetUserString(L"Note", text));
  EXPECT_EQ(text, L"kept");
  EXPECT_TRUE(copy->BoundingBox().m_max.DistanceTo(doc.LookupObject(sourceId)->BoundingBox().m_max) < 1e-12);
  EXPECT_EQ(doc.LookupObject(sourceId)->Attributes().m_layer_index, 0) << "the source stays where it was";

  // A point has no copy form here.
  const CRhinoObject* point = doc.AddPointObject({1, 1, 1});
  // An unsupported kind returns null, so callers have to test the result before they use it.
  EXPECT_EQ(DuplicateForBake(doc, *point, layer, kHistoryBakeSourceIdKey, L"HistoryBake"), nullptr);
}

TEST_F(BakeCopiesTest, BakeLayersAreFoundAgainAndAnExistingOneKeepsItsVisibility) {
  const int morph = EnsureMorphBakeLayer(doc);
  const int history = EnsureHistoryBakeLayer(doc);
  ASSERT_GE(morph, 0);
  ASSERT_GE(history, 0);
  EXPECT_NE(morph, history);
  EXPECT_EQ(doc.m_layer_table[morph].m_color, ON_Color(200, 180, 200));
  EXPECT_EQ(doc.m_layer_table[history].m_color, ON_Color(200, 200, 120));
  ON_Layer hidden = doc.m_layer_table[morph];
  // Stands for a user who hid the layer. The second call must find that layer by itself, return
  // the same index, and not switch it on again.
  hidden.m_visible = false;
  ASSERT_TRUE(doc.m_layer_table.ModifyLayer(hidden, morph));
  EXPECT_EQ(EnsureMorphBakeLayer(doc), morph);
  EXPECT_FALSE(doc.m_layer_table[morph].m_visible);
}

TEST_F(BakeCopiesTest, ABrepCopyBecomesTheSampledMeshUnderTheSameIdAndNameAlsoWhenLocked) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 2, 3})));
  ON_3dmObjectAttributes locked;
  locked.m_name = L"Box";
  // The copy takes over the source's attributes, so the replacement below has to work on an object
  // that is locked.
  locked.SetMode(ON::object_mode::locked_object);
  const CRhinoObject* copy =
      DuplicateForBake(doc, *doc.AddBrepObject(*box, &locked), EnsureMorphBakeLayer(doc), kMorphBakeSourceIdKey, L"MorphBake");
  ASSERT_NE(copy, nullptr);
  const ON_UUID id = copy->Id();
  ASSERT_TRUE(ReplaceObjectMesh(doc, id, Quad(5)));
  const CRhinoObject* now = doc.LookupObject(id);
  ASSERT_EQ(now->ObjectType(), ON::mesh_object);
  EXPECT_EQ(now->Attributes().m_name, L"Box_baked");
  // The box started at z = 0, so a lowest z of 5 can come only from the new mesh.
  EXPECT_DOUBLE_EQ(now->BoundingBox().m_min.z, 5.0);
}

TEST_F(BakeCopiesTest, BakesBeyondTheSampleOrOffsetLimitAreRefused) {
  // Two limits apply, and both are inclusive. Samples times sources may reach 100,000. Samples
  // times vertices may reach 67,108,864, which is 1024 x 65536; one more vertex adds 1024 and is
  // refused.
  struct Row {
    std::int64_t samples, sources, vertices;
    bool refused;
  } rows[] = {
      {122, 10, 50000, false},
      {100000, 1, 0, false},
      {100001, 1, 0, true},
      {122, 820, 0, true},  // 100,040 samples in all
      {1024, 1, 65536, false},
      {1024, 1, 65537, true},
  };
  // An empty text means that the bake may go ahead; otherwise the text is the message for the
  // user.
  for (const Row& row : rows)
    EXPECT_EQ(!BakeBudgetRefusal(row.samples, row.sources, row.vertices).IsEmpty(), row.refused)
        << row.samples << " x " << row.sources << ", " << row.vertices << " vertices";
  EXPECT_EQ(BakeBudgetRefusal(100001, 1, 0),
            L"[TMN] Bake refused: 100001 samples exceed the limit of 100000; shorten the range or lower the frame rate.\n");
}

TEST_F(BakeCopiesTest, TheLivePreviewScopeSwitchesPreviewOnlyWhenItWasOff) {
  ASSERT_FALSE(manager.IsLiveDeformPreviewEnabled());
  {
    // The inner block ends the scope's life, and its destructor has to switch the preview off
    // again.
    LiveDeformPreviewBakeScope scope(&manager, &doc);
    EXPECT_TRUE(manager.IsLiveDeformPreviewEnabled());
  }
  EXPECT_FALSE(manager.IsLiveDeformPreviewEnabled());
  // With the preview already on, the scope must leave it on at its end, or a bake would undo the
  // user's own setting.
  manager.SetLiveDeformPreviewEnabled(true);
  { LiveDeformPreviewBakeScope scope(&manager, &doc); }
  EXPECT_TRUE(manager.IsLiveDeformPreviewEnabled());
}

}  // namespace
