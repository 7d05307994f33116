/*
 * Keeps a control net as a list of points with ids and a list of faces that name their corners by
 * id. Ids grow from 1 and are not reused until Destroy, with 0 standing for failure, so the vertex
 * list stays sorted and VertexIndex can search it by halves. Vertices have to be added before the
 * faces that use them. GetControlNetMesh turns the net into a mesh by replacing ids with list
 * positions.
 */
#include "on_subd.h"

#include <algorithm>

#include "on_mesh.h"
#include "on_xform.h"

ON_OBJECT_IMPLEMENT(ON_SubD, ON_Geometry, "8C4B5D61-2F3E-4A7B-9C1D-5E6F7A8B9C0D");

unsigned int ON_SubD::AddVertex(const ON_3dPoint& point) {
  if (!point.IsValid()) return 0;
  Vertex v;
  // Appending in id order is what keeps the list sorted for VertexIndex.
  v.id = m_next_vertex_id++;
  v.point = point;
  m_vertices.push_back(v);
  return v.id;
}

unsigned int ON_SubD::AddFace(const std::vector<unsigned int>& vertex_ids) {
  if (vertex_ids.size() < 3) return 0;
  for (size_t i = 0; i < vertex_ids.size(); ++i) {
    if (VertexIndex(vertex_ids[i]) < 0) return 0;
    // A face may name each vertex only once. All checks come before the append, so a refused face
    // leaves the net unchanged.
    for (size_t j = 0; j < i; ++j)
      if (vertex_ids[j] == vertex_ids[i]) return 0;
  }
  m_faces.push_back(vertex_ids);
  // The number of faces after adding, so it is one more than the index FaceVertexIds takes.
  return (unsigned int)m_faces.size();
}

void ON_SubD::Destroy() {
  m_vertices.clear();
  m_faces.clear();
  // Numbering restarts, so an id kept from before may later name a different vertex.
  m_next_vertex_id = 1;
}

std::vector<unsigned int> ON_SubD::VertexIds() const {
  std::vector<unsigned int> ids;
  ids.reserve(m_vertices.size());
  for (const Vertex& v : m_vertices) ids.push_back(v.id);
  return ids;
}

int ON_SubD::VertexIndex(unsigned int vertex_id) const {
  if (vertex_id == 0) return -1;
  // Ids are handed out in increasing order, so the list is sorted by id.
  const auto it = std::lower_bound(m_vertices.begin(), m_vertices.end(), vertex_id,
                                   [](const Vertex& v, unsigned int id) { return v.id < id; });
  // lower_bound gives the first id not below the one sought, which may be a larger one, so
  // equality is still checked.
  if (it == m_vertices.end() || it->id != vertex_id) return -1;
  return (int)(it - m_vertices.begin());
}

bool ON_SubD::GetVertexPoint(unsigned int vertex_id, ON_3dPoint& point) const {
  const int i = VertexIndex(vertex_id);
  if (i < 0) return false;
  point = m_vertices[(size_t)i].point;
  return true;
}

bool ON_SubD::SetVertexPoint(unsigned int vertex_id, const ON_3dPoint& point) {
  const int i = VertexIndex(vertex_id);
  if (i < 0 || !point.IsValid()) return false;
  m_vertices[(size_t)i].point = point;
  return true;
}

const std::vector<unsigned int>& ON_SubD::FaceVertexIds(int face_index) const {
  // Static, so that the returned reference stays valid after the call.
  static const std::vector<unsigned int> empty;
  if (face_index < 0 || face_index >= (int)m_faces.size()) return empty;
  return m_faces[(size_t)face_index];
}

bool ON_SubD::IsValid() const {
  // Points without a face do not make a valid net.
  if (m_faces.empty()) return false;
  for (const Vertex& v : m_vertices)
    if (!v.point.IsValid()) return false;
  for (const auto& face : m_faces) {
    if (face.size() < 3) return false;
    for (unsigned int id : face)
      if (VertexIndex(id) < 0) return false;
  }
  return true;
}

ON_BoundingBox ON_SubD::BoundingBox() const {
  ON_BoundingBox box;
  for (const Vertex& v : m_vertices) box.Set(v.point, true);
  return box;
}

bool ON_SubD::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(BoundingBox(), boxmin, boxmax, bGrowBox);
}

bool ON_SubD::Transform(const ON_Xform& xform) {
  for (Vertex& v : m_vertices) v.point = xform * v.point;
  return ON_Geometry::Transform(xform);
}

ON_SubD& ON_SubDRef::CopySubD(const ON_SubD& source) {
  // Points this reference at a fresh copy; others that shared the former object keep it.
  m_subd = std::make_shared<ON_SubD>(source);
  return *m_subd;
}

const ON_SubD& ON_SubDRef::SubD() const {
  static const ON_SubD empty;
  return m_subd ? *m_subd : empty;
}

bool ON_SubD::GetControlNetMesh(ON_Mesh& mesh) const {
  mesh.Destroy();
  if (!IsValid()) return false;
  // Added in list order, so a vertex's mesh index equals its VertexIndex.
  for (const Vertex& v : m_vertices) mesh.SetVertex(mesh.VertexCount(), v.point);
  for (const std::vector<unsigned int>& face : m_faces) {
    std::vector<int> vi;
    for (unsigned int id : face) vi.push_back(VertexIndex(id));
    if (vi.size() == 4) {
      mesh.SetQuad(mesh.FaceCount(), vi[0], vi[1], vi[2], vi[3]);
    } else {
      // Other faces are split into a fan from the first corner: five corners give 0 1 2, 0 2 3 and
      // 0 3 4.
      for (size_t k = 1; k + 1 < vi.size(); ++k) mesh.SetTriangle(mesh.FaceCount(), vi[0], vi[k], vi[k + 1]);
    }
  }
  return mesh.IsValid();
}
