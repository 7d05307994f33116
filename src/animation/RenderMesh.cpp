#include "animation/RenderMesh.h"

#include "rhinoSdk.h"

bool BuildRenderMesh(const CRhinoObject* object, ON_Mesh& mesh) {
  mesh.Destroy();
  if (!object || !object->Geometry()) return false;
  const ON_Geometry* geometry = object->Geometry();
  const ON_MeshParameters parameters;
  if (const auto* source = dynamic_cast<const ON_Mesh*>(geometry)) {
    mesh = *source;
  } else if (const auto* brep = dynamic_cast<const ON_Brep*>(geometry)) {
    if (!brep->CreateRenderMesh(mesh, parameters)) mesh.Destroy();
  } else if (const auto* surface = dynamic_cast<const ON_NurbsSurface*>(geometry)) {
    ON_Brep single;
    single.AddFace(*surface);
    if (!single.CreateRenderMesh(mesh, parameters)) mesh.Destroy();
  } else {
    return false;
  }
  mesh.Compact();
  return mesh.VertexCount() > 0 && mesh.FaceCount() > 0;
}
