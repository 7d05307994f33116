#pragma once
// ON_Mesh: triangles and quads over double-precision vertices, with optional vertex normals,
// face normals, texture coordinates (tagged with the mapping that made them), surface
// parameters, further texture-coordinate sets and vertex colours.
#include <vector>
#include "on_color.h"
#include "on_object.h"
#include "on_uuid.h"
#include "on_xform.h"

// Which texture mapping made a set of texture coordinates: the mapping's id
// (nil: none), its type, a checksum of its parameters and the transform the
// mesh had when they were made.
class ON_MappingTag {
 public:
  ON_UUID m_mapping_id = ON_nil_uuid;
  int m_mapping_type = 0;
  ON__UINT32 m_mapping_crc = 0;
  ON_Xform m_mesh_xform = ON_Xform::IdentityTransformation;
  bool IsSet() const { return !ON_UuidIsNil(m_mapping_id); }
  friend bool operator==(const ON_MappingTag& a, const ON_MappingTag& b);
  friend bool operator!=(const ON_MappingTag& a, const ON_MappingTag& b) { return !(a == b); }
};

// A further set of texture coordinates (1 to 3 numbers per vertex) and the
// mapping that made it.
class ON_TextureCoordinates {
 public:
  ON_MappingTag m_tag;
  int m_dim = 2;
  std::vector<ON_3dPoint> m_T;  // one per vertex
};

// Four vertex indices; a triangle repeats its third index (vi[2] == vi[3]).
struct ON_MeshFace {
  int vi[4] = {0, 0, 0, 0};

  bool IsTriangle() const { return vi[2] == vi[3]; }
  bool IsQuad() const { return vi[2] != vi[3]; }
  // Indices in 0 .. vertex_count - 1 and the corners distinct (three for a
  // triangle, four for a quad).
  bool IsValid(int vertex_count) const;
  void Flip();  // reverses the orientation
  friend bool operator==(const ON_MeshFace& a, const ON_MeshFace& b) {
    return a.vi[0] == b.vi[0] && a.vi[1] == b.vi[1] && a.vi[2] == b.vi[2] && a.vi[3] == b.vi[3];
  }
};

// How texture coordinates are made from a mesh. Only the surface-parameter
// mapping exists here: each vertex's surface parameters, normalized to the
// mesh's surface domains.
class ON_TextureMapping {
 public:
  enum class TYPE : unsigned int { no_mapping = 0, srfp_mapping = 1 };
  TYPE m_type = TYPE::no_mapping;
  ON_UUID m_mapping_id = ON_nil_uuid;
  static const ON_TextureMapping SurfaceParameterTextureMapping;
};

// How finely a surface is meshed.
class ON_MeshParameters {
 public:
  constexpr ON_MeshParameters() = default;
  constexpr explicit ON_MeshParameters(int grid_count) : m_grid_count(grid_count) {}
  // What an object's render meshes are made with when its document says nothing.
  static const ON_MeshParameters DefaultMesh;
  // Finer: the meshes that measuring (collision, volume) works on.
  static const ON_MeshParameters DefaultAnalysisMesh;
  // The render preset "smooth and slower": finer than DefaultMesh.
  static const ON_MeshParameters QualityRenderMesh;
  bool operator==(const ON_MeshParameters&) const = default;

  // Whether an object's own (custom) parameters are switched on; documents' parameters ignore it.
  bool CustomSettingsEnabled() const { return m_bCustomSettingsEnabled; }
  void SetCustomSettingsEnabled(bool bEnabled) { m_bCustomSettingsEnabled = bEnabled; }

  // Quads along each direction of each knot span of a face (values below 1 count as 1).
  int m_grid_count = 1;
  bool m_bCustomSettingsEnabled = false;
};

class ON_Mesh : public ON_Geometry {
  ON_OBJECT_DECLARE(ON_Mesh);

 public:
  ON_Mesh() = default;
  ON_Mesh(const ON_Mesh&) = default;
  ON_Mesh& operator=(const ON_Mesh&) = default;
  ~ON_Mesh() override = default;

  void Destroy();

  int VertexCount() const { return (int)m_V.size(); }
  int FaceCount() const { return (int)m_F.size(); }
  int TriangleCount() const;
  int QuadCount() const;

  // Sets vertex i; i == VertexCount() appends. False for any other index.
  bool SetVertex(int vertex_index, const ON_3dPoint& vertex_location);
  // Sets face i; i == FaceCount() appends. Indices are not checked here (see IsValid).
  bool SetTriangle(int face_index, int a, int b, int c);
  bool SetQuad(int face_index, int a, int b, int c, int d);
  // Normal and texture coordinate of vertex i (the arrays grow to VertexCount() as needed).
  bool SetVertexNormal(int vertex_index, const ON_3dVector& normal);
  bool SetTextureCoord(int vertex_index, double s, double t);

  // Makes the texture coordinates with the mapping; the mesh transform,
  // laziness and seam check make no difference to the surface-parameter
  // mapping. False (nothing changed) when the mesh has no surface parameter
  // per vertex or its surface domains do not increase.
  bool SetTextureCoordinatesEx(const ON_TextureMapping& mapping, const ON_Xform* mesh_xform = nullptr, bool bLazy = true,
                               bool bSeamCheck = true);

  // Each vertex normal is the normalized sum of its faces' normals weighted by
  // face area. A quad counts as its two triangles (0,1,2) and (0,2,3).
  // Vertices no face uses get the zero vector. False when the mesh has no faces.
  bool ComputeVertexNormals();
  // Unit normals of the faces (zero for a degenerate face).
  bool ComputeFaceNormals();
  bool HasVertexNormals() const { return !m_V.empty() && m_N.size() == m_V.size(); }
  bool HasFaceNormals() const { return !m_F.empty() && m_FN.size() == m_F.size(); }
  bool HasTextureCoordinates() const { return !m_V.empty() && m_T.size() == m_V.size(); }
  bool HasSurfaceParameters() const { return !m_V.empty() && m_S.size() == m_V.size(); }
  bool HasVertexColors() const { return !m_V.empty() && m_C.size() == m_V.size(); }

  // Adds other's vertices and faces after this mesh's (its indices offset by
  // VertexCount()). Normals, texture coordinates, surface parameters and
  // vertex colours are kept when both meshes have them (or this one is
  // empty) and dropped otherwise; texture-coordinate sets likewise when both
  // have the same mappings (the texture coordinates' tag then stays this mesh's).
  bool Append(const ON_Mesh& other);
  // Removes faces that are not valid, then vertices no face uses, renumbering
  // the faces' indices. Vertex data and face normals follow their owners.
  bool Compact();
  // Reverses every face (and negates the normals).
  void Flip();

  // ---- ON_Object / ON_Geometry ----
  // At least one face; every face valid; every vertex finite; the optional
  // arrays (texture-coordinate sets included) empty or of their full size.
  bool IsValid() const override;
  ON::object_type ObjectType() const override { return ON::mesh_object; }
  ON_BoundingBox BoundingBox() const override;  // of all vertices
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  // Vertices by the full 4x4; normals by the inverse transpose of its linear
  // part, renormalized. Faces keep their vertex order.
  bool Morph(const ON_SpaceMorph& morph) override;
  bool Transform(const ON_Xform& xform) override;
  bool Write(ON_BinaryArchive& archive) const override;
  // Leaves the mesh unchanged when the stored record is bad or of a newer major version.
  bool Read(ON_BinaryArchive& archive) override;

  std::vector<ON_3dPoint> m_V;   // vertices
  std::vector<ON_MeshFace> m_F;  // faces
  std::vector<ON_3dVector> m_N;  // vertex normals: empty or one per vertex
  std::vector<ON_3dVector> m_FN; // face normals: empty or one per face
  std::vector<ON_2dPoint> m_T;   // texture coordinates: empty or one per vertex
  ON_MappingTag m_Ttag;          // the mapping that made m_T
  std::vector<ON_2dPoint> m_S;   // surface parameters: empty or one per vertex
  // The domains of the surface the parameters lie on (unset: not known).
  // Not stored with the mesh.
  ON_Interval m_srf_domain[2];
  std::vector<ON_TextureCoordinates> m_TC;  // further texture-coordinate sets
  std::vector<ON_Color> m_C;     // vertex colours: empty or one per vertex
};
