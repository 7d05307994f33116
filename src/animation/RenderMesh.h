#pragma once
// A mesh that stands for an object's shape where the plug-in needs one (the
// path-deformation proxy, the exploded-view preview of heavy objects).
class CRhinoObject;
class ON_Mesh;

// The object's render mesh: a mesh object's own mesh, a surface's or
// polysurface's faces meshed with the default parameters. Replaces mesh's
// content; true when it has at least one vertex and one face.
bool BuildRenderMesh(const CRhinoObject* object, ON_Mesh& mesh);
