#pragma once
// A mesh that stands for an object's shape where the plug-in needs one (the
// path-deformation proxy, the exploded-view preview of heavy objects, the
// export's reference and sample meshes).
class CRhinoObject;
class ON_Mesh;

// One mesh of the object in world coordinates: a block instance's pieces
// merged, else its render meshes (created with the document's render mesh
// settings when missing), else its own mesh geometry. Replaces mesh's
// content; true when it has at least one vertex and one face.
bool BuildRenderMesh(const CRhinoObject* object, ON_Mesh& mesh);
