// The stored originals: only valid geometry of a real object is kept, a
// later capture replaces an earlier one, and clearing forgets the derived
// display meshes with the geometry.
#include <gtest/gtest.h>

#include <memory>

#include "animation/StoredOriginals.h"
#include "on_mesh.h"

namespace {

StoredGeometry StoredTriangle(double x) {
  auto mesh = std::make_shared<ON_Mesh>();
  mesh->SetVertex(0, ON_3dPoint(x, 0, 0));
  mesh->SetVertex(1, ON_3dPoint(x + 1, 0, 0));
  mesh->SetVertex(2, ON_3dPoint(x, 1, 0));
  mesh->SetTriangle(0, 0, 1, 2);
  StoredGeometry g;
  g.kind = StoredGeometry::Mesh;
  g.mesh = mesh;
  return g;
}

TEST(StoredOriginalsTest, KeepsValidGeometryOfRealObjectsOnly) {
  StoredOriginals originals;
  const ON_UUID id = ON_CreateUuid();
  originals.Set(ON_nil_uuid, StoredTriangle(0));
  originals.Set(id, StoredGeometry());  // a mesh kind without a mesh
  EXPECT_TRUE(originals.Geometry().empty());

  originals.Set(id, StoredTriangle(0));
  originals.Set(id, StoredTriangle(5));
  ASSERT_EQ(originals.Geometry().size(), 1u);
  EXPECT_EQ(originals.Geometry().at(id).mesh->m_V[0].x, 5.0);

  originals.DisplayMeshes()[id] = *StoredTriangle(1).mesh;
  originals.Clear();
  EXPECT_TRUE(originals.Geometry().empty());
  EXPECT_TRUE(originals.DisplayMeshes().empty());
}

}  // namespace
