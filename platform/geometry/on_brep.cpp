/*
 * Builds, queries, meshes, transforms and stores a solid held as a plain list of surfaces, m_F.
 * Vertices, edges and bounding boxes are recomputed from that list on each call, so a change to a
 * face needs no table update. NewBox and Read fill a local list and move it into m_F only after
 * every step has succeeded. Meshing likewise collects its output locally before handing it to the
 * caller.
 */
#include "on_brep.h"

#include <algorithm>
#include <memory>

#include "on_archive.h"
#include "on_nurbssurface_each.h"
#include "on_xform.h"

ON_OBJECT_IMPLEMENT(ON_Brep, ON_Geometry, "71341f28-6a3c-4de4-95bc-84481a0e07bf");

namespace {

constexpr int kBrepMajorVersion = 1;
constexpr int kBrepMinorVersion = 0;

// A stored face is at least a chunk header (12 bytes), its two version ints
// and the surface's counts, so a face count above this share of the bytes left is a lie.
constexpr ON__UINT64 kMinStoredFaceBytes = 12u + 8u + 24u;

// Corners of each box face as P, Q, R, S of a quadrilateral with (Q-P) x (S-P) pointing out.
constexpr int kBoxFaceCorners[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

}  // namespace

bool ON_Brep::NewBox(const ON_3dPoint corners[8]) {
  if (!corners) return false;
  std::vector<ON_NurbsSurface> faces(6);
  for (int f = 0; f < 6; ++f) {
    const int* c = kBoxFaceCorners[f];
    if (!ON_NurbsSurfaceQuadrilateral(corners[c[0]], corners[c[1]], corners[c[2]], corners[c[3]], &faces[(size_t)f])) return false;
  }
  // Reached only when all six surfaces were made; any faces the brep had before are replaced.
  m_F = std::move(faces);
  return true;
}

ON_Brep* ON_Brep::CreateBox(const ON_BoundingBox& box) {
  if (!box.IsValid()) return nullptr;
  const ON_3dPoint& a = box.m_min;
  const ON_3dPoint& b = box.m_max;
  // Bottom ring first at the minimum z, then the same ring at the maximum z, which is the order
  // kBoxFaceCorners indexes.
  const ON_3dPoint corners[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                                 {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
  ON_Brep* brep = new ON_Brep();
  if (!brep->NewBox(corners)) {
    delete brep;
    return nullptr;
  }
  return brep;
}

const ON_NurbsSurface* ON_Brep::Face(int face_index) const {
  return (face_index >= 0 && face_index < FaceCount()) ? &m_F[(size_t)face_index] : nullptr;
}

// The pointer refers to an element of m_F, so AddFace, Destroy or anything else that resizes or
// replaces the list can leave it dangling.
ON_NurbsSurface* ON_Brep::Face(int face_index) {
  return (face_index >= 0 && face_index < FaceCount()) ? &m_F[(size_t)face_index] : nullptr;
}

// Compares each corner with all points kept so far and keeps the first of a coinciding group. A
// box offers 6 x 4 = 24 corners and ends with 8 points.
std::vector<ON_3dPoint> ON_Brep::VertexPoints() const {
  std::vector<ON_3dPoint> points;
  for (const ON_NurbsSurface& face : m_F) {
    const int n0 = face.CVCount(0), n1 = face.CVCount(1);
    if (n0 < 1 || n1 < 1) continue;
    const int corners[4][2] = {{0, 0}, {n0 - 1, 0}, {n0 - 1, n1 - 1}, {0, n1 - 1}};
    for (const auto& c : corners) {
      ON_3dPoint p;
      if (!face.GetCV(c[0], c[1], p)) continue;
      if (std::none_of(points.begin(), points.end(), [&](const ON_3dPoint& q) { return q.DistanceTo(p) <= ON_ZERO_TOLERANCE; }))
        points.push_back(p);
    }
  }
  return points;
}

// Walks each face's corners as a closed loop and keeps sides not seen before. A box has 24 sides,
// each shared by two faces, which leaves 12 edges.
std::vector<ON_BrepEdge> ON_BrepEdgeArray::All() const {
  std::vector<ON_BrepEdge> edges;
  auto same = [](const ON_3dPoint& a, const ON_3dPoint& b) { return a.DistanceTo(b) <= ON_ZERO_TOLERANCE; };
  for (const ON_NurbsSurface& face : m_brep.m_F) {
    const int n0 = face.CVCount(0), n1 = face.CVCount(1);
    if (n0 < 1 || n1 < 1) continue;
    const int cv[4][2] = {{0, 0}, {n0 - 1, 0}, {n0 - 1, n1 - 1}, {0, n1 - 1}};
    ON_3dPoint corner[4];
    bool read = true;
    for (int k = 0; k < 4; ++k) read = read && face.GetCV(cv[k][0], cv[k][1], corner[k]);
    // One unreadable corner drops all four sides of the face, whereas VertexPoints skips just that
    // corner.
    if (!read) continue;
    for (int k = 0; k < 4; ++k) {
      const ON_3dPoint& a = corner[k];
      // The modulo closes the loop: side 3 runs from corner 3 back to corner 0.
      const ON_3dPoint& b = corner[(k + 1) % 4];
      if (same(a, b)) continue;
      const bool known = std::any_of(edges.begin(), edges.end(), [&](const ON_BrepEdge& e) {
        return (same(e.m_start, a) && same(e.m_end, b)) || (same(e.m_start, b) && same(e.m_end, a));
      });
      if (known) continue;
      ON_BrepEdge edge;
      // Taken before the push, so the index equals the edge's position in the list. It stays
      // meaningful only while the faces are unchanged.
      edge.m_edge_index = static_cast<int>(edges.size());
      edge.m_start = a;
      edge.m_end = b;
      edges.push_back(edge);
    }
  }
  return edges;
}

// Rebuilds the whole list for a single edge; a loop over many edges is cheaper over one result of
// All().
ON_BrepEdge ON_BrepEdgeArray::operator[](int i) const {
  const std::vector<ON_BrepEdge> edges = All();
  return i >= 0 && i < static_cast<int>(edges.size()) ? edges[static_cast<size_t>(i)] : ON_BrepEdge();
}

int ON_Brep::AddFace(const ON_NurbsSurface& surface) {
  m_F.push_back(surface);
  return FaceCount() - 1;
}

// Samples each face on a grid of nu x nv parameters and joins neighbouring samples into quads.
// Vertices are not shared between faces, so a box with a grid count of 1 gives 24 vertices and 6
// quads. A brep without faces succeeds with an empty mesh.
bool ON_Brep::CreateRenderMesh(ON_Mesh& mesh, const ON_MeshParameters& mp) const {
  const int grid = std::max(1, mp.m_grid_count);
  ON_Mesh out;
  for (const ON_NurbsSurface& srf : m_F) {
    std::vector<double> params[2];
    for (int dir = 0; dir < 2; ++dir) {
      const int span_count = srf.SpanCount(dir);
      if (span_count < 1) return false;
      std::vector<double> spans((size_t)span_count + 1);
      if (!srf.GetSpanVector(dir, spans.data())) return false;
      for (int s = 0; s < span_count; ++s)
        for (int k = 0; k < grid; ++k) params[dir].push_back(spans[(size_t)s] + (spans[(size_t)s + 1] - spans[(size_t)s]) * k / grid);
      // The loops above stop short of each span's end, because the next span supplies it as its
      // start; the last end is added here. One span [0, 1] with grid 2 gives 0, 0.5, 1.
      params[dir].push_back(spans.back());
    }
    const ON_Interval du = srf.Domain(0), dv = srf.Domain(1);
    const int nu = (int)params[0].size(), nv = (int)params[1].size();
    // Vertices of earlier faces come first, so this face's quad indexes must be shifted by their
    // number.
    const int base = out.VertexCount();
    int hint[2] = {0, 0};
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        // At the far ends evaluate from below, so the last span is used.
        const int quadrant = (i == nu - 1) ? (j == nv - 1 ? 3 : 2) : (j == nv - 1 ? 4 : 1);
        ON_3dPoint p;
        ON_3dVector n;
        if (!srf.EvNormal(params[0][(size_t)i], params[1][(size_t)j], p, n, quadrant, hint)) {
          // A collapsed edge has no normal there; the point still is part of the mesh.
          if (!srf.EvPoint(params[0][(size_t)i], params[1][(size_t)j], p, quadrant, hint)) return false;
          n = ON_3dVector::ZeroVector;
        }
        out.m_V.push_back(p);
        out.m_N.push_back(n);
        out.m_T.emplace_back(du.NormalizedParameterAt(params[0][(size_t)i]), dv.NormalizedParameterAt(params[1][(size_t)j]));
      }
    for (int i = 0; i + 1 < nu; ++i)
      for (int j = 0; j + 1 < nv; ++j) {
        // Vertices were appended with j running fastest, so a step in i skips nv entries and a
        // step in j skips one. With nv = 3 and base = 0, cell (1, 0) uses 3, 6, 7, 4.
        const int v00 = base + i * nv + j, v10 = base + (i + 1) * nv + j;
        out.SetQuad(out.FaceCount(), v00, v10, v10 + 1, v00 + 1);
      }
  }
  mesh.m_V = std::move(out.m_V);
  mesh.m_F = std::move(out.m_F);
  mesh.m_N = std::move(out.m_N);
  mesh.m_T = std::move(out.m_T);
  // Face normals kept from the old content would not match the new quads.
  mesh.m_FN.clear();
  return true;
}

// An invalid surface returns null before the given brep is touched. Otherwise that brep loses its
// old faces and is returned; with a null argument the caller owns the new one.
ON_Brep* ON_NurbsSurface::BrepForm(ON_Brep* brep) const {
  if (!IsValid()) return nullptr;
  ON_Brep* out = brep ? brep : new ON_Brep();
  out->Destroy();
  out->AddFace(*this);
  return out;
}

int ON_Brep::CreateMesh(const ON_MeshParameters& mp, ON_SimpleArray<ON_Mesh*>& meshes) const {
  // The unique_ptrs free the finished meshes if a later face fails; ownership passes to the caller
  // only once all are made.
  std::vector<std::unique_ptr<ON_Mesh>> made;
  for (const ON_NurbsSurface& face : m_F) {
    ON_Brep single;
    single.AddFace(face);
    auto mesh = std::make_unique<ON_Mesh>();
    if (!single.CreateRenderMesh(*mesh, mp)) return 0;
    made.push_back(std::move(mesh));
  }
  for (std::unique_ptr<ON_Mesh>& mesh : made) meshes.Append(mesh.release());
  return static_cast<int>(made.size());
}

bool ON_Brep::IsValid() const {
  if (m_F.empty()) return false;
  for (const ON_NurbsSurface& f : m_F)
    if (!f.IsValid()) return false;
  return true;
}

ON_BoundingBox ON_Brep::BoundingBox() const {
  // The union of the faces' boxes, taken coordinate by coordinate: a face
  // box is valid or empty, and the union of valid boxes is valid.
  ON_BoundingBox box;
  bool any = false;
  for (const ON_NurbsSurface& f : m_F) {
    const ON_BoundingBox b = f.BoundingBox();
    // Skipped so that an empty box cannot distort the union; if no face has a valid box, the
    // default-constructed box is returned.
    if (!b.IsValid()) continue;
    if (!any) {
      box = b;
      any = true;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      if (b.m_min[i] < box.m_min[i]) box.m_min[i] = b.m_min[i];
      if (b.m_max[i] > box.m_max[i]) box.m_max[i] = b.m_max[i];
    }
  }
  return box;
}

bool ON_Brep::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(BoundingBox(), boxmin, boxmax, bGrowBox);
}

bool ON_Brep::Transform(const ON_Xform& xform) {
  const bool ok = on_surface_detail::TransformEach(m_F, xform);
  // The base class call stands first so that it runs even when a face failed to transform.
  return ON_Geometry::Transform(xform) && ok;
}

bool ON_Brep::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kBrepMajorVersion, kBrepMinorVersion)) return false;
  bool ok = archive.WriteInt((ON__INT32)m_F.size());
  for (size_t i = 0; ok && i < m_F.size(); ++i) ok = m_F[i].Write(archive);
  // Runs after a failed write too, so that the chunk opened above is always closed.
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_Brep::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  bool ok = (major == kBrepMajorVersion);
  ON__INT32 face_count = 0;
  // The sign is tested before the cast to unsigned, and the count is bounded before resize, so a
  // corrupt count cannot cause a huge allocation.
  ok = ok && archive.ReadInt(&face_count) && face_count >= 0 &&
       (ON__UINT64)face_count <= archive.BytesLeftInChunk() / kMinStoredFaceBytes;
  std::vector<ON_NurbsSurface> faces;
  if (ok) faces.resize((size_t)face_count);
  for (size_t i = 0; ok && i < faces.size(); ++i) ok = faces[i].Read(archive);
  ok = ok && archive.ReadChunkWhole(minor, kBrepMinorVersion);
  // The chunk is closed on failure as well, and m_F is replaced only after that has succeeded.
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  m_F = std::move(faces);
  return true;
}
