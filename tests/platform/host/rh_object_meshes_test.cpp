// Objects' render and analysis meshes and the document's render mesh parameters.
#include "host_test_support.h"

namespace {

using ObjectMeshesTest = hosttest::HostTest;

// A null entry counts as no faces, so the sum also works on an empty list; the tests check how
// many meshes there are through the return value of GetMeshes.
int MeshFaceCount(const ON_SimpleArray<const ON_Mesh*>& meshes) {
  int count = 0;
  for (int i = 0; i < meshes.Count(); ++i) count += meshes[i] ? meshes[i]->FaceCount() : 0;
  return count;
}

// The analysis mesh is made first and the render mesh second, so each query in between shows which
// type it picks up.
TEST_F(ObjectMeshesTest, SurfacesAreMeshedPerTypeAtTheParametersGrid) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 2, 3})));
  const CRhinoObject* object = doc->AddBrepObject(*box);
  ON_SimpleArray<const ON_Mesh*> meshes;
  EXPECT_EQ(0, object->GetMeshes(ON::render_mesh, meshes));  // none until made
  EXPECT_EQ(0, object->GetMeshes(ON::any_mesh, meshes));

  ASSERT_EQ(1, object->CreateMeshes(ON::analysis_mesh, ON_MeshParameters::DefaultAnalysisMesh, true));
  // The two queries above found nothing and left the list empty, so it can be used here without
  // emptying it first.
  ASSERT_EQ(1, object->GetMeshes(ON::analysis_mesh, meshes));
  // Six bilinear faces, grid x grid quads each.
  const int analysisGrid = ON_MeshParameters::DefaultAnalysisMesh.m_grid_count;
  EXPECT_EQ(6 * analysisGrid * analysisGrid, MeshFaceCount(meshes));
  // The list still holds the analysis mesh at this point, so the 0 is the number found by this
  // call and not the length of the list.
  EXPECT_EQ(0, object->GetMeshes(ON::render_mesh, meshes)) << "the types are kept apart";

  const ON_MeshParameters& renderParameters = doc->Properties().RenderMeshParameters();
  EXPECT_EQ(ON_MeshParameters::DefaultMesh, renderParameters);
  ASSERT_EQ(1, object->CreateMeshes(ON::render_mesh, renderParameters));
  // MeshFaceCount sums the whole list, so the analysis mesh from the earlier query must not stay
  // in it.
  meshes.Empty();
  ASSERT_EQ(1, object->GetMeshes(ON::any_mesh, meshes));  // render first
  const int renderGrid = renderParameters.m_grid_count;
  EXPECT_EQ(6 * renderGrid * renderGrid, MeshFaceCount(meshes));
  // The faces are flat and their grids reach the box's corners, which are whole numbers, so the
  // mesh's bounds can be compared exactly.
  const ON_BoundingBox bbox = meshes[0]->BoundingBox();
  EXPECT_EQ(ON_3dPoint(0, 0, 0), bbox.m_min);
  EXPECT_EQ(ON_3dPoint(1, 2, 3), bbox.m_max);

  // The document's parameters are what the next render mesh is made with.
  doc->Properties().SetRenderMeshParameters(ON_MeshParameters(2));
  // Making a type again replaces its earlier mesh: the count below is 6 * 2 * 2 = 24, with nothing
  // left over from the first render mesh.
  ASSERT_EQ(1, object->CreateMeshes(ON::render_mesh, doc->Properties().RenderMeshParameters()));
  meshes.Empty();
  object->GetMeshes(ON::render_mesh, meshes);
  EXPECT_EQ(6 * 2 * 2, MeshFaceCount(meshes));
  // Called without a type, it drops the analysis mesh together with the render mesh, so even
  // any_mesh finds nothing.
  object->DestroyMeshes();
  EXPECT_EQ(0, object->GetMeshes(ON::any_mesh, meshes = {}));
}

TEST_F(ObjectMeshesTest, AMeshObjectIsItsOwnMeshAndCurvesHaveNone) {
  ON_Mesh mesh;
  mesh.SetVertex(0, {0, 0, 0});
  mesh.SetVertex(1, {1, 0, 0});
  mesh.SetVertex(2, {0, 1, 0});
  mesh.SetTriangle(0, 0, 1, 2);
  const CRhinoObject* meshObject = doc->AddMeshObject(mesh);
  ON_SimpleArray<const ON_Mesh*> meshes;
  for (ON::mesh_type type : {ON::render_mesh, ON::analysis_mesh}) {
    meshes.Empty();
    EXPECT_EQ(1, meshObject->CreateMeshes(type, ON_MeshParameters::DefaultMesh));
    ASSERT_EQ(1, meshObject->GetMeshes(type, meshes));
    // This compares addresses: the list gets the object's own geometry for both types, not a mesh
    // built or copied from it.
    EXPECT_EQ(meshObject->Geometry(), meshes[0]);
  }

  ON_NurbsCurve line;
  ASSERT_TRUE(line.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0))));
  const CRhinoObject* curve = doc->AddCurveObject(line);
  ASSERT_NE(nullptr, curve);
  // A curve has no surface to mesh, which is reported as a count of 0.
  EXPECT_EQ(0, curve->CreateMeshes(ON::render_mesh, ON_MeshParameters::DefaultMesh));
  EXPECT_EQ(0, curve->GetMeshes(ON::render_mesh, meshes = {}));
}

TEST_F(ObjectMeshesTest, AnExtrusionIsMeshedThroughItsBrepForm) {
  ON_NurbsCurve profile;
  ASSERT_TRUE(profile.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0))));
  ON_Extrusion extrusion;
  ASSERT_TRUE(extrusion.Create(profile, ON_3dVector(0, 0, 1)));
  const CRhinoObject* object = doc->AddExtrusionObject(extrusion);
  ASSERT_NE(nullptr, object);
  ASSERT_EQ(1, object->CreateMeshes(ON::render_mesh, ON_MeshParameters(3)));
  ON_SimpleArray<const ON_Mesh*> meshes;
  ASSERT_EQ(1, object->GetMeshes(ON::render_mesh, meshes));
  // An open line swept along one vector gives a single wall and no caps, so one face at grid 3
  // makes 9 quads.
  EXPECT_EQ(3 * 3, MeshFaceCount(meshes));
  EXPECT_EQ(ON_3dPoint(2, 0, 1), meshes[0]->BoundingBox().m_max);
}

TEST_F(ObjectMeshesTest, AnObjectsOwnEnabledRenderSettingsWinUnlessIgnored) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 1, 1})));
  ON_3dmObjectAttributes attributes;
  ON_MeshParameters custom(3);
  attributes.SetCustomRenderMeshParameters(custom);
  const CRhinoObject* object = doc->AddBrepObject(*box, &attributes);
  ASSERT_NE(nullptr, object->Attributes().CustomRenderMeshParameters());
  ON_SimpleArray<const ON_Mesh*> meshes;
  // The call passes grid 1 and the object's own settings say 3, so the face count tells which were
  // used: 6 * 1 * 1 = 6 or 6 * 3 * 3 = 54.
  struct Row {
    const char* name;
    bool enabled, ignore;
    int grid;
  } rows[] = {{"switched off", false, false, 1}, {"switched on", true, false, 3}, {"ignored", true, true, 1}};
  for (const Row& row : rows) {
    // This changes only the local parameters; the object sees them once they are set on an
    // attribute copy and handed to ModifyObjectAttributes.
    custom.SetCustomSettingsEnabled(row.enabled);
    ON_3dmObjectAttributes changed = object->Attributes();
    changed.SetCustomRenderMeshParameters(custom);
    ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(object->Id()), changed));
    // The id stays the same through an attribute change, so the object is looked up again by it
    // and the earlier pointer is dropped.
    object = doc->LookupObject(object->Id());
    ASSERT_EQ(1, object->CreateMeshes(ON::render_mesh, ON_MeshParameters(1), row.ignore)) << row.name;
    meshes.Empty();
    object->GetMeshes(ON::render_mesh, meshes);
    EXPECT_EQ(6 * row.grid * row.grid, MeshFaceCount(meshes)) << row.name;
  }
  ON_3dmObjectAttributes copy = object->Attributes();
  copy.DeleteCustomRenderMeshParameters();
  EXPECT_EQ(nullptr, copy.CustomRenderMeshParameters());
  EXPECT_NE(nullptr, object->Attributes().CustomRenderMeshParameters()) << "a copy's change leaves the object alone";

  // Starting from a zero matrix shows that the call writes the identity even when it returns
  // false.
  ON_Xform dynamic = ON_Xform::ZeroTransformation;
  EXPECT_FALSE(object->GetDynamicTransform(dynamic)) << "nothing drags objects in this host";
  EXPECT_TRUE(dynamic.IsIdentity());
}

}  // namespace
