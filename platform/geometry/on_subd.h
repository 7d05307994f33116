#pragma once
// ON_SubD: a subdivision surface given by its control net: vertices with
// stable ids (1, 2, ...) and faces listing vertex ids counter-clockwise.
// Only the control net is kept; the limit surface is not evaluated here.
// ON_SubDRef: a shared reference through which SubDs are copied.
#include <memory>
#include <vector>
#include "on_object.h"

class ON_Mesh;

class ON_SubD : public ON_Geometry {
  ON_OBJECT_DECLARE(ON_SubD);

 public:
  ON_SubD() = default;
  ON_SubD(const ON_SubD&) = default;
  ON_SubD& operator=(const ON_SubD&) = default;
  ~ON_SubD() override = default;

  ON::object_type ObjectType() const override { return ON::subd_object; }

  // Adds a control-net vertex; returns its id (never 0), or 0 for an invalid point.
  unsigned int AddVertex(const ON_3dPoint& point);
  // Adds a face of at least 3 distinct existing vertex ids; returns its id, or 0.
  unsigned int AddFace(const std::vector<unsigned int>& vertex_ids);
  void Destroy();

  int VertexCount() const { return (int)m_vertices.size(); }
  int FaceCount() const { return (int)m_faces.size(); }
  // Vertex ids in the order they were added.
  std::vector<unsigned int> VertexIds() const;
  bool GetVertexPoint(unsigned int vertex_id, ON_3dPoint& point) const;
  bool SetVertexPoint(unsigned int vertex_id, const ON_3dPoint& point);
  const std::vector<unsigned int>& FaceVertexIds(int face_index) const;
  // The control net as a mesh: one mesh vertex per control vertex (in
  // VertexIds order), triangles and quads as they are, larger faces fanned
  // from their first vertex. Replaces mesh's content; false for a SubD
  // that is not valid.
  bool GetControlNetMesh(ON_Mesh& mesh) const;

  // At least one face, every vertex point valid, every face referring to
  // existing distinct vertices.
  bool IsValid() const override;
  ON_BoundingBox BoundingBox() const override;
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  bool Morph(const ON_SpaceMorph& morph) override;
  bool Transform(const ON_Xform& xform) override;

 private:
  struct Vertex {
    unsigned int id = 0;
    ON_3dPoint point;
  };
  int VertexIndex(unsigned int vertex_id) const;
  std::vector<Vertex> m_vertices;
  std::vector<std::vector<unsigned int>> m_faces;
  unsigned int m_next_vertex_id = 1;
};

class ON_SubDRef {
 public:
  ON_SubDRef() = default;
  // Makes this reference hold a new copy of source and returns it.
  ON_SubD& CopySubD(const ON_SubD& source);
  // The referenced SubD (an empty one when none is held).
  const ON_SubD& SubD() const;
  void Clear() { m_subd.reset(); }

 private:
  std::shared_ptr<ON_SubD> m_subd;
};
