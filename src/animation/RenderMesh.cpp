/*
 * Reduces an object to one mesh by trying its sources in turn. A block instance is exploded and
 * each piece goes back through BuildRenderMesh; an instance whose pieces yield nothing goes on to
 * the steps for other objects. Those read the render meshes, create them if there are none, and
 * fall back on the object's own geometry.
 */
#include "animation/RenderMesh.h"

#include <vector>

#include "common/TransformMath.h"
#include "rhinoSdk.h"
#include "rh_instance.h"

namespace {

bool HasVerticesAndFaces(const ON_Mesh& mesh) { return mesh.VertexCount() > 0 && mesh.FaceCount() > 0; }

// A block instance's pieces, each meshed and placed where the instance puts it.
bool BuildInstanceMesh(const CRhinoInstanceObject& instance, ON_Mesh& mesh) {
  std::vector<CRhinoInstanceObjectPiece> pieces;
  instance.Explode(pieces, true);
  ON_Mesh combined;
  int appended = 0;
  for (const CRhinoInstanceObjectPiece& piece : pieces) {
    if (!piece.m_object) continue;
    ON_Mesh pieceMesh;
    // A piece without a mesh is skipped and not counted; the instance fails only when no piece
    // yields one.
    if (!BuildRenderMesh(piece.m_object.get(), pieceMesh)) continue;
    if (piece.m_xform.IsValid() && !piece.m_xform.IsIdentity(kIdentityXformTolerance))
      pieceMesh.Transform(piece.m_xform);
    combined.Append(pieceMesh);
    ++appended;
  }
  combined.Compact();
  if (appended == 0 || !HasVerticesAndFaces(combined)) return false;
  mesh = std::move(combined);
  return true;
}

}  // namespace

bool BuildRenderMesh(const CRhinoObject* object, ON_Mesh& mesh) {
  mesh.Destroy();
  if (!object) return false;
  if (object->ObjectType() == ON::instance_reference)
    if (const CRhinoInstanceObject* instance = CRhinoInstanceObject::Cast(object);
        instance && BuildInstanceMesh(*instance, mesh))
      return true;
  const CRhinoDoc* doc = object->Document();
  const ON_MeshParameters& parameters = doc ? doc->Properties().RenderMeshParameters() : ON_MeshParameters::DefaultMesh;
  ON_SimpleArray<const ON_Mesh*> meshes;
  object->GetMeshes(ON::render_mesh, meshes);
  if (meshes.Count() == 0) {
    // The first attempt respects the object's custom mesh settings; the second, with true, ignores
    // them and uses the document's alone.
    object->CreateMeshes(ON::render_mesh, parameters, false);
    object->GetMeshes(ON::render_mesh, meshes);
  }
  if (meshes.Count() == 0) {
    object->CreateMeshes(ON::render_mesh, parameters, true);
    object->GetMeshes(ON::render_mesh, meshes);
  }
  if (meshes.Count() == 0) {
    const ON_Mesh* own = ON_Mesh::Cast(object->Geometry());
    if (!own) return false;
    mesh = *own;
  } else if (meshes.Count() == 1) {
    // A null entry leaves the mesh as emptied at the start, so the final test returns false.
    if (meshes[0]) mesh = *meshes[0];
  } else {
    for (int i = 0; i < meshes.Count(); ++i)
      if (meshes[i]) mesh.Append(*meshes[i]);
  }
  mesh.Compact();
  return HasVerticesAndFaces(mesh);
}
