#pragma once
// ON_Brep: a deliberately small boundary representation: a list of faces, each
// an untrimmed NURBS surface whose normal points out of the solid. Edges are
// derived from the faces' boundaries on each call; there is no trim topology.
#include <vector>
#include "on_array.h"
#include "on_mesh.h"
#include "on_nurbssurface.h"

class ON_Brep;

// One edge: a side of a face's boundary, known by its two end points.
class ON_BrepEdge {
 public:
  ON_3dPoint PointAtStart() const { return m_start; }
  ON_3dPoint PointAtEnd() const { return m_end; }
  int m_edge_index = -1;
  ON_3dPoint m_start = ON_3dPoint::UnsetPoint;
  ON_3dPoint m_end = ON_3dPoint::UnsetPoint;
};

// The brep's edge table, read through the brep's m_E: the four sides of
// every face between its corner control points, in face order, sides of
// zero length left out, and sides with the same two ends (either way round)
// counted once, so that two faces sharing a side share the edge. Derived
// from the faces on every call; nothing is stored.
class ON_BrepEdgeArray {
 public:
  explicit ON_BrepEdgeArray(const ON_Brep& brep) : m_brep(brep) {}
  ON_BrepEdgeArray(const ON_BrepEdgeArray&) = delete;
  ON_BrepEdgeArray& operator=(const ON_BrepEdgeArray&) = delete;
  int Count() const { return static_cast<int>(All().size()); }
  // The edge i; an edge with unset points when i is out of range.
  ON_BrepEdge operator[](int i) const;
  std::vector<ON_BrepEdge> All() const;

 private:
  const ON_Brep& m_brep;
};

class ON_Brep : public ON_Geometry {
  ON_OBJECT_DECLARE(ON_Brep);

 public:
  ON_Brep() : m_E(*this) {}
  ON_Brep(const ON_Brep& other) : ON_Geometry(other), m_F(other.m_F), m_E(*this) {}
  ON_Brep& operator=(const ON_Brep& other) {
    ON_Geometry::operator=(other);
    m_F = other.m_F;
    return *this;
  }
  ~ON_Brep() override = default;

  void Destroy() { m_F.clear(); }

  // The box with six bilinear faces. corners 0..3 go counter-clockwise
  // (seen from above) around the bottom, 4..7 lie above 0..3; the normals then
  // point outwards. False, leaving the brep unchanged, when a corner is not valid.
  bool NewBox(const ON_3dPoint corners[8]);
  // A new box the caller owns, with bottom corners counter-clockwise from the
  // box's minimum; null for an invalid box.
  static ON_Brep* CreateBox(const ON_BoundingBox& box);

  int FaceCount() const { return (int)m_F.size(); }
  // The vertex table: the distinct corners of the faces (points within
  // ON_ZERO_TOLERANCE are one vertex), in face order, each face's corners in
  // the order (0,0), (1,0), (1,1), (0,1) of its CV grid. Derived from the
  // faces on each call; nothing of it is stored.
  std::vector<ON_3dPoint> VertexPoints() const;
  int VertexCount() const { return (int)VertexPoints().size(); }
  // The surface of face i; null when i is out of range.
  const ON_NurbsSurface* Face(int face_index) const;
  ON_NurbsSurface* Face(int face_index);
  // Appends a copy of surface as a new face; returns its index.
  int AddFace(const ON_NurbsSurface& surface);

  // A mesh of every face: per face a grid of quads (mp.m_grid_count along each
  // knot span in each direction) with its own vertices, surface normals and
  // texture coordinates normalized to [0, 1] over the face's domain. Replaces
  // mesh's content; false when a face does not evaluate.
  bool CreateRenderMesh(ON_Mesh& mesh, const ON_MeshParameters& mp) const;
  // One new mesh per face (the caller owns them), made as CreateRenderMesh
  // makes a face's part, appended to meshes; the count appended (0, nothing
  // appended, when a face does not evaluate).
  int CreateMesh(const ON_MeshParameters& mp, ON_SimpleArray<ON_Mesh*>& meshes) const;

  // Calls a deformation asks for before and after morphing a B-rep. With
  // faces only (no edges, trims or tolerances to keep) there is nothing to
  // drop or rebuild: each succeeds, RebuildEdges for an existing face.
  bool Compact() { return true; }
  bool MakeDeformable() { return true; }
  bool RebuildEdges(int face_index, double edge_tolerance, bool bRebuildSharedEdges, bool bRebuildVertices) const {
    (void)edge_tolerance, (void)bRebuildSharedEdges, (void)bRebuildVertices;
    return face_index >= 0 && face_index < FaceCount();
  }
  void SetTolerancesBoxesAndFlags(bool bLazy = false, bool bSetVertexTolerances = true, bool bSetEdgeTolerances = true,
                                  bool bSetTrimTolerances = true, bool bSetTrimIsoFlags = true,
                                  bool bSetTrimTypeFlags = true, bool bSetLoopTypeFlags = true,
                                  bool bSetTrimBoxes = true) {
    (void)bLazy, (void)bSetVertexTolerances, (void)bSetEdgeTolerances, (void)bSetTrimTolerances, (void)bSetTrimIsoFlags,
        (void)bSetTrimTypeFlags, (void)bSetLoopTypeFlags, (void)bSetTrimBoxes;
  }

  // ---- ON_Object / ON_Geometry ----
  // At least one face, and every face valid.
  bool IsValid() const override;
  ON::object_type ObjectType() const override { return ON::brep_object; }
  ON_BoundingBox BoundingBox() const override;
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  bool Morph(const ON_SpaceMorph& morph) override;
  bool Transform(const ON_Xform& xform) override;
  bool Write(ON_BinaryArchive& archive) const override;
  // Leaves the brep unchanged when the stored record is bad or of a newer major version.
  bool Read(ON_BinaryArchive& archive) override;

  std::vector<ON_NurbsSurface> m_F;
  const ON_BrepEdgeArray m_E;
};
