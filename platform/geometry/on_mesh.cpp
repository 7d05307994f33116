/*
 * Holds a triangle and quad mesh as parallel arrays: vertices and faces, plus optional normals,
 * texture coordinates, surface parameters and colours that must match the vertex or face count.
 * Editing methods keep those arrays in step or drop the ones they cannot keep, and IsValid checks
 * the sizes. Faces refer to vertices by index, so code that follows an index tests its range
 * first. Write and Read share one chunk layout that grows with the minor version, and Read
 * replaces the mesh only after the whole chunk has been accepted.
 */
#include "on_mesh.h"

#include <algorithm>
#include <cmath>

#include "on_archive.h"
#include "on_xform.h"

namespace {

// Read accepts this major version alone, while the minor tells it which trailing blocks to look
// for.
constexpr int kMeshMajorVersion = 1;
// Minor 1 adds the texture coordinates' mapping tag, the surface parameters
// and the texture-coordinate sets after the texture coordinates; minor 2 the
// vertex colours after those sets.
constexpr int kMeshMinorVersion = 2;

// Twice the area times the unit normal of triangle (a, b, c), inline: the
// normals of a large mesh are remade at every step of an interactive edit.
inline void AddAreaNormal(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, ON_3dVector& n) {
  // The cross product of (b - a) and (c - a), added to n. For a = (0,0,0), b = (2,0,0), c =
  // (0,3,0) it adds 2 * 3 = 6 to n.z, twice the area of 3.
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  n.x += uy * vz - uz * vy;
  n.y += uz * vx - ux * vz;
  n.z += ux * vy - uy * vx;
}

// Area-weighted normal of a face (a quad as its triangles (0,1,2) and (0,2,3)).
inline ON_3dVector FaceAreaNormal(const std::vector<ON_3dPoint>& V, const ON_MeshFace& f) {
  // The indices are used unchecked, so callers must run FaceIndicesInRange first.
  ON_3dVector n(0, 0, 0);
  const ON_3dPoint& a = V[(size_t)f.vi[0]];
  const ON_3dPoint& c = V[(size_t)f.vi[2]];
  AddAreaNormal(a, V[(size_t)f.vi[1]], c, n);
  // Both triangles run the same way round, so their contributions add up: a unit square gives 1 +
  // 1 = 2, twice its area.
  if (f.IsQuad()) AddAreaNormal(a, c, V[(size_t)f.vi[3]], n);
  return n;
}

// A triangle's fourth index repeats its third, so testing all four suits both kinds of face.
bool FaceIndicesInRange(const ON_MeshFace& f, int vertex_count) {
  for (int k = 0; k < 4; ++k)
    if (f.vi[k] < 0 || f.vi[k] >= vertex_count) return false;
  return true;
}

bool WriteTag(ON_BinaryArchive& archive, const ON_MappingTag& tag) {
  return archive.WriteUuid(tag.m_mapping_id) && archive.WriteInt((ON__INT32)tag.m_mapping_type) &&
         archive.WriteInt((ON__UINT32)tag.m_mapping_crc) && archive.WriteDouble(16, &tag.m_mesh_xform.m_xform[0][0]);
}

// Reads in the order WriteTag writes. A failure can leave the tag partly filled, so the caller
// must discard it.
bool ReadTag(ON_BinaryArchive& archive, ON_MappingTag& tag) {
  ON__INT32 type = 0;
  ON__UINT32 crc = 0;
  if (!archive.ReadUuid(tag.m_mapping_id) || !archive.ReadInt(&type) || !archive.ReadInt(&crc) ||
      !archive.ReadDouble(16, &tag.m_mesh_xform.m_xform[0][0]))
    return false;
  tag.m_mapping_type = type;
  tag.m_mapping_crc = crc;
  return true;
}

// Flattens the vectors to x, y, z runs so that they go out in one call; an empty list writes
// nothing and succeeds.
bool WriteVectors(ON_BinaryArchive& archive, const std::vector<ON_3dVector>& v) {
  std::vector<double> d;
  d.reserve(v.size() * 3);
  for (const ON_3dVector& x : v) d.insert(d.end(), {x.x, x.y, x.z});
  return d.empty() || archive.WriteDouble(d.size(), d.data());
}

// Allocates count * 3 doubles at once, so the caller must already have checked the count against
// the bytes left in the chunk.
bool ReadTriples(ON_BinaryArchive& archive, size_t count, std::vector<double>& d) {
  d.assign(count * 3, 0.0);
  return d.empty() || archive.ReadDouble(d.size(), d.data());
}

}  // namespace

// ---- ON_MeshFace ----

bool ON_MeshFace::IsValid(int vertex_count) const {
  if (!FaceIndicesInRange(*this, vertex_count)) return false;
  // Three distinct corners are required of both kinds of face.
  if (vi[0] == vi[1] || vi[1] == vi[2] || vi[0] == vi[2]) return false;
  // The fourth corner is not compared with the third, because equality there is what marks a
  // triangle: (0,1,2,2) passes, while (0,1,2,0) is refused.
  if (IsQuad() && (vi[3] == vi[0] || vi[3] == vi[1])) return false;
  return true;
}

void ON_MeshFace::Flip() {
  if (IsTriangle()) {
    // The repeated last index has to follow the swap: (0,1,2,2) becomes (2,1,0,2) and then
    // (2,1,0,0), still a triangle.
    std::swap(vi[0], vi[2]);
    vi[3] = vi[2];
  } else {
    // (0,1,2,3) becomes (0,3,2,1). Corners 0 and 2 stay in place, so FaceAreaNormal splits the
    // quad along the same diagonal as before.
    std::swap(vi[1], vi[3]);
  }
}

// ---- ON_Mesh ----

ON_OBJECT_IMPLEMENT(ON_Mesh, ON_Geometry, "bbd0e627-4fcf-4fdf-adc7-21a14b61c1b6");

const ON_MeshParameters ON_MeshParameters::DefaultMesh(4);
const ON_MeshParameters ON_MeshParameters::DefaultAnalysisMesh(8);
const ON_MeshParameters ON_MeshParameters::QualityRenderMesh(8);

void ON_Mesh::Destroy() {
  m_V.clear();
  m_F.clear();
  m_N.clear();
  m_FN.clear();
  m_T.clear();
  // The tag describes the texture coordinates just cleared, so it is reset with them.
  m_Ttag = ON_MappingTag();
  m_S.clear();
  m_TC.clear();
  m_C.clear();
}

int ON_Mesh::TriangleCount() const {
  return (int)std::count_if(m_F.begin(), m_F.end(), [](const ON_MeshFace& f) { return f.IsTriangle(); });
}

// A face that is not a triangle counts as a quad, so the two counts add up to FaceCount.
int ON_Mesh::QuadCount() const { return FaceCount() - TriangleCount(); }

bool ON_Mesh::SetVertex(int vertex_index, const ON_3dPoint& vertex_location) {
  // An index equal to the count appends: with 4 vertices, 4 adds one and 5 is refused. Appending
  // does not extend the normals or other per-vertex arrays, so ones already filled must be brought
  // up to size before IsValid accepts the mesh again.
  if (vertex_index < 0 || vertex_index > VertexCount()) return false;
  if (vertex_index == VertexCount())
    m_V.push_back(vertex_location);
  else
    m_V[(size_t)vertex_index] = vertex_location;
  return true;
}

// Repeating the last corner is how a triangle is stored in a four-index face.
bool ON_Mesh::SetTriangle(int face_index, int a, int b, int c) { return SetQuad(face_index, a, b, c, c); }

bool ON_Mesh::SetQuad(int face_index, int a, int b, int c, int d) {
  // As with SetVertex, the next free index appends. The vertex indices are not checked, so faces
  // may be set before their vertices; IsValid and the normal computations test them later.
  if (face_index < 0 || face_index > FaceCount()) return false;
  ON_MeshFace f;
  f.vi[0] = a;
  f.vi[1] = b;
  f.vi[2] = c;
  f.vi[3] = d;
  if (face_index == FaceCount())
    m_F.push_back(f);
  else
    m_F[(size_t)face_index] = f;
  return true;
}

bool ON_Mesh::SetVertexNormal(int vertex_index, const ON_3dVector& normal) {
  if (vertex_index < 0 || vertex_index >= VertexCount()) return false;
  // The first normal set brings the array up to the vertex count, with zero vectors for the
  // vertices not yet given one.
  if (m_N.size() < m_V.size()) m_N.resize(m_V.size(), ON_3dVector::ZeroVector);
  m_N[(size_t)vertex_index] = normal;
  return true;
}

bool ON_Mesh::SetTextureCoord(int vertex_index, double s, double t) {
  if (vertex_index < 0 || vertex_index >= VertexCount()) return false;
  // Grows like the normals do, with (0,0) for vertices that have no coordinate yet.
  if (m_T.size() < m_V.size()) m_T.resize(m_V.size(), ON_2dPoint(0, 0));
  m_T[(size_t)vertex_index] = ON_2dPoint(s, t);
  return true;
}

bool ON_Mesh::ComputeVertexNormals() {
  if (m_F.empty()) return false;
  const int vertex_count = VertexCount();
  // The sums are built in a local array, so a bad face index returns false with the old normals
  // intact.
  std::vector<ON_3dVector> normals(m_V.size(), ON_3dVector::ZeroVector);
  for (const ON_MeshFace& f : m_F) {
    if (!FaceIndicesInRange(f, vertex_count)) return false;
    // The vector is left unnormalised so that its length weights the sum: a face of area 3 pulls
    // three times as hard as one of area 1.
    const ON_3dVector n = FaceAreaNormal(m_V, f);
    // Visiting a triangle's fourth index would add its normal to the third corner twice.
    const int corner_count = f.IsQuad() ? 4 : 3;
    for (int k = 0; k < corner_count; ++k) normals[(size_t)f.vi[k]] += n;
  }
  // A vertex used by no face, or whose face normals cancel out, has no direction. It gets a zero
  // vector, so the array still has one entry per vertex.
  for (ON_3dVector& n : normals)
    if (!n.Unitize()) n = ON_3dVector::ZeroVector;
  m_N = std::move(normals);
  return true;
}

bool ON_Mesh::ComputeFaceNormals() {
  if (m_F.empty()) return false;
  const int vertex_count = VertexCount();
  std::vector<ON_3dVector> normals;
  normals.reserve(m_F.size());
  for (const ON_MeshFace& f : m_F) {
    if (!FaceIndicesInRange(f, vertex_count)) return false;
    ON_3dVector n = FaceAreaNormal(m_V, f);
    // A face without area still gets an entry, because m_FN[i] must belong to m_F[i].
    if (!n.Unitize()) n = ON_3dVector::ZeroVector;
    normals.push_back(n);
  }
  m_FN = std::move(normals);
  return true;
}

bool ON_Mesh::Append(const ON_Mesh& other) {
  // Appending a mesh to itself would insert from arrays that are growing at the same time, so it
  // works from a copy.
  if (&other == this) {
    const ON_Mesh copy(other);
    return Append(copy);
  }
  // Without this return, an empty mesh, having no normals or colours, would cause this mesh's own
  // to be cleared below.
  if (other.m_V.empty() && other.m_F.empty()) return true;
  const bool was_empty = m_V.empty() && m_F.empty();
  // An optional array survives if both meshes have it, or if this one was empty. Adding 3 vertices
  // without normals to 4 with them would leave 4 normals for 7 vertices, so the array is dropped
  // instead.
  const bool keep_N = other.HasVertexNormals() && (was_empty || HasVertexNormals());
  const bool keep_T = other.HasTextureCoordinates() && (was_empty || HasTextureCoordinates());
  const bool keep_FN = other.HasFaceNormals() && (was_empty || HasFaceNormals());
  const bool keep_S = other.HasSurfaceParameters() && (was_empty || HasSurfaceParameters());
  const bool keep_C = other.HasVertexColors() && (was_empty || HasVertexColors());
  // Sets are paired by position and must agree in number, tag and dimension, with one coordinate
  // per vertex on both sides. One mismatch drops every set. The test compares against m_V.size(),
  // so it must run before the vertices are appended.
  bool keep_TC = was_empty || (m_TC.size() == other.m_TC.size());
  for (size_t k = 0; keep_TC && !was_empty && k < m_TC.size(); ++k)
    keep_TC = m_TC[k].m_tag == other.m_TC[k].m_tag && m_TC[k].m_dim == other.m_TC[k].m_dim &&
              m_TC[k].m_T.size() == m_V.size() && other.m_TC[k].m_T.size() == other.m_V.size();
  if (was_empty) m_Ttag = other.m_Ttag;
  // Taken before the insert: with 4 vertices already here, the incoming face (0,1,2,2) becomes
  // (4,5,6,6).
  const int offset = VertexCount();
  m_V.insert(m_V.end(), other.m_V.begin(), other.m_V.end());
  // Each face is taken by value, so shifting its indices leaves the other mesh unchanged.
  for (ON_MeshFace f : other.m_F) {
    for (int& i : f.vi) i += offset;
    m_F.push_back(f);
  }
  if (keep_N)
    m_N.insert(m_N.end(), other.m_N.begin(), other.m_N.end());
  else
    m_N.clear();
  if (keep_T)
    m_T.insert(m_T.end(), other.m_T.begin(), other.m_T.end());
  else
    m_T.clear();
  if (keep_FN)
    m_FN.insert(m_FN.end(), other.m_FN.begin(), other.m_FN.end());
  else
    m_FN.clear();
  if (keep_S)
    m_S.insert(m_S.end(), other.m_S.begin(), other.m_S.end());
  else
    m_S.clear();
  if (keep_C)
    m_C.insert(m_C.end(), other.m_C.begin(), other.m_C.end());
  else
    m_C.clear();
  // An empty mesh takes whole sets with their tags; otherwise the tags and dimensions already
  // match and just the coordinates are joined.
  if (!keep_TC)
    m_TC.clear();
  else if (was_empty)
    m_TC = other.m_TC;
  else
    for (size_t k = 0; k < m_TC.size(); ++k) m_TC[k].m_T.insert(m_TC[k].m_T.end(), other.m_TC[k].m_T.begin(), other.m_TC[k].m_T.end());
  return true;
}

// A lambda called on the spot lets a const object be filled field by field.
const ON_TextureMapping ON_TextureMapping::SurfaceParameterTextureMapping = [] {
  ON_TextureMapping mapping;
  mapping.m_type = ON_TextureMapping::TYPE::srfp_mapping;
  mapping.m_mapping_id = {0xb988a6c2, 0x61a6, 0x45a7, {0xaa, 0xb8, 0x37, 0x9a, 0xf8, 0xc1, 0x02, 0xe4}};
  return mapping;
}();

// Only the surface-parameter mapping is handled; any other type returns false. The three unnamed
// arguments have no effect.
bool ON_Mesh::SetTextureCoordinatesEx(const ON_TextureMapping& mapping, const ON_Xform*, bool, bool) {
  if (mapping.m_type != ON_TextureMapping::TYPE::srfp_mapping || !HasSurfaceParameters() ||
      !m_srf_domain[0].IsIncreasing() || !m_srf_domain[1].IsIncreasing())
    return false;
  m_T.resize(m_V.size());
  // Each parameter becomes its fraction of the surface domain: in a domain from 2 to 6, the
  // parameter 3 gives 0.25.
  for (size_t i = 0; i < m_S.size(); ++i)
    m_T[i] = ON_2dPoint(m_srf_domain[0].NormalizedParameterAt(m_S[i].x), m_srf_domain[1].NormalizedParameterAt(m_S[i].y));
  // Starting from a fresh tag keeps the checksum and transform of an earlier mapping from staying
  // behind.
  m_Ttag = ON_MappingTag();
  m_Ttag.m_mapping_id = mapping.m_mapping_id;
  m_Ttag.m_mapping_type = static_cast<int>(mapping.m_type);
  return true;
}

// Drops invalid faces, then the vertices no remaining face uses, and renumbers what is left in its
// old order. With 5 vertices and the one face (0,2,4,4), vertices 0, 2 and 4 become 0, 1 and 2,
// and the face becomes (0,1,2,2).
bool ON_Mesh::Compact() {
  const int vertex_count = VertexCount();
  const bool has_N = HasVertexNormals(), has_T = HasTextureCoordinates(), has_FN = HasFaceNormals(),
             has_S = HasSurfaceParameters(), has_C = HasVertexColors();
  std::vector<ON_MeshFace> faces;
  std::vector<ON_3dVector> face_normals;
  // Holds -1 for an unused vertex and 0 for a used one; the vertex loop below then replaces each 0
  // with the new index.
  std::vector<int> remap(m_V.size(), -1);
  for (size_t i = 0; i < m_F.size(); ++i) {
    const ON_MeshFace& f = m_F[i];
    // This also proves the indices in range, which the writes to remap rely on.
    if (!f.IsValid(vertex_count)) continue;
    faces.push_back(f);
    // Copied together with its face, so normals and faces keep matching by position.
    if (has_FN) face_normals.push_back(m_FN[i]);
    for (int k : f.vi) remap[(size_t)k] = 0;
  }
  std::vector<ON_3dPoint> V;
  std::vector<ON_3dVector> N;
  std::vector<ON_2dPoint> T, S;
  std::vector<ON_Color> C;
  // A texture-coordinate set that is not one per vertex cannot follow them: it goes.
  std::vector<ON_TextureCoordinates> TC;
  for (const ON_TextureCoordinates& set : m_TC)
    if (set.m_T.size() == m_V.size() && !m_V.empty()) {
      TC.push_back(set);
      // The copy was made for the tag and dimension; the coordinates are refilled once it is known
      // which vertices stay.
      TC.back().m_T.clear();
    }
  for (size_t i = 0; i < m_V.size(); ++i) {
    if (remap[i] < 0) continue;
    // The new index is the size of V before the vertex is pushed.
    remap[i] = (int)V.size();
    V.push_back(m_V[i]);
    if (has_N) N.push_back(m_N[i]);
    if (has_T) T.push_back(m_T[i]);
    if (has_S) S.push_back(m_S[i]);
    if (has_C) C.push_back(m_C[i]);
  }
  // kept counts the sets that pass the same test as the loop that filled TC. The two conditions
  // must stay identical, or coordinates would land in the wrong set.
  for (size_t k = 0, kept = 0; k < m_TC.size(); ++k) {
    if (m_TC[k].m_T.size() != m_V.size() || m_V.empty()) continue;
    for (size_t i = 0; i < m_V.size(); ++i)
      if (remap[i] >= 0) TC[kept].m_T.push_back(m_TC[k].m_T[i]);
    ++kept;
  }
  // Every index here was marked by its own face, so none of them maps to -1.
  for (ON_MeshFace& f : faces)
    for (int& k : f.vi) k = remap[(size_t)k];
  // The members are replaced last because the loops above still read the old arrays and sizes. An
  // optional array that was absent ends up empty.
  m_V = std::move(V);
  m_F = std::move(faces);
  m_N = std::move(N);
  m_T = std::move(T);
  m_S = std::move(S);
  m_C = std::move(C);
  m_TC = std::move(TC);
  m_FN = std::move(face_normals);
  return true;
}

// Winding and stored normals are reversed together, so they continue to agree with each other.
void ON_Mesh::Flip() {
  for (ON_MeshFace& f : m_F) f.Flip();
  for (ON_3dVector& n : m_N) n.Reverse();
  for (ON_3dVector& n : m_FN) n.Reverse();
}

bool ON_Mesh::IsValid() const {
  // A mesh without faces or without vertices is not valid, although the other methods accept one
  // while it is being built.
  if (m_F.empty() || m_V.empty()) return false;
  const int vertex_count = VertexCount();
  for (const ON_MeshFace& f : m_F)
    if (!f.IsValid(vertex_count)) return false;
  for (const ON_3dPoint& p : m_V)
    if (!p.IsValid()) return false;
  // An optional array is either empty or complete; a partial one would be indexed past its end by
  // code that walks the vertices.
  if (!m_N.empty() && m_N.size() != m_V.size()) return false;
  if (!m_T.empty() && m_T.size() != m_V.size()) return false;
  if (!m_FN.empty() && m_FN.size() != m_F.size()) return false;
  if (!m_S.empty() && m_S.size() != m_V.size()) return false;
  if (!m_C.empty() && m_C.size() != m_V.size()) return false;
  for (const ON_TextureCoordinates& set : m_TC)
    if (!set.m_T.empty() && set.m_T.size() != m_V.size()) return false;
  return true;
}

namespace {

// ON_IsValid inline: the box of a dense mesh is one pass over its vertices.
inline bool ValidCoordinate(double v) { return std::isfinite(v) && v != ON_UNSET_VALUE && v != ON_UNSET_POSITIVE_VALUE; }

}  // namespace

ON_BoundingBox ON_Mesh::BoundingBox() const {
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (const ON_3dPoint& p : m_V) {
    // Skips vertices with a non-finite or unset coordinate, since one of them would spoil the box
    // for the rest.
    if (!ValidCoordinate(p.x) || !ValidCoordinate(p.y) || !ValidCoordinate(p.z)) continue;
    // The first usable vertex sets both corners. Starting from the zeros would pull the origin in:
    // a mesh between x = 5 and x = 7 would report 0 to 7.
    if (!any) {
      lo[0] = hi[0] = p.x;
      lo[1] = hi[1] = p.y;
      lo[2] = hi[2] = p.z;
      any = true;
      continue;
    }
    lo[0] = std::min(lo[0], p.x);
    hi[0] = std::max(hi[0], p.x);
    lo[1] = std::min(lo[1], p.y);
    hi[1] = std::max(hi[1], p.y);
    lo[2] = std::min(lo[2], p.z);
    hi[2] = std::max(hi[2], p.z);
  }
  // With no usable vertex the result is a default-constructed box, not a point at the origin.
  return any ? ON_BoundingBox(ON_3dPoint(lo[0], lo[1], lo[2]), ON_3dPoint(hi[0], hi[1], hi[2])) : ON_BoundingBox();
}

bool ON_Mesh::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(BoundingBox(), boxmin, boxmax, bGrowBox);
}

bool ON_Mesh::Transform(const ON_Xform& xform) {
  for (ON_3dPoint& p : m_V) p.Transform(xform);
  if (!m_N.empty() || !m_FN.empty()) {
    // Cofactor matrix of the linear part: the inverse transpose times the
    // determinant. Its sign is taken out so a mirror maps normals as the
    // inverse transpose does; a singular map still gets the flattened normals.
    const double(*m)[4] = xform.m_xform;
    // Normals need this matrix to stay perpendicular under uneven scaling. Doubling x gives the
    // diagonal (1,2,2), so the normal (1,1,0) turns toward (1,2,0), which is perpendicular to the
    // stretched edge (2,-1,0).
    double cof[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Taking the next two rows and columns cyclically builds the alternating signs into the
        // products, so no separate sign factor is needed.
        const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        cof[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
      }
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    // Mirroring x gives the cofactors (1,-1,-1) and the determinant -1. With the sign applied they
    // become (-1,1,1), so the normal (1,0,0) maps to (-1,0,0).
    const double sign = det < 0.0 ? -1.0 : 1.0;
    auto map = [&](ON_3dVector& n) {
      ON_3dVector out(sign * (cof[0][0] * n.x + cof[0][1] * n.y + cof[0][2] * n.z),
                      sign * (cof[1][0] * n.x + cof[1][1] * n.y + cof[1][2] * n.z),
                      sign * (cof[2][0] * n.x + cof[2][1] * n.y + cof[2][2] * n.z));
      // The cofactors carry the scale of the map, so each normal is brought back to unit length;
      // one that collapses becomes zero.
      n = out.Unitize() ? out : ON_3dVector::ZeroVector;
    };
    for (ON_3dVector& n : m_N) map(n);
    for (ON_3dVector& n : m_FN) map(n);
  }
  return ON_Geometry::Transform(xform);
}

bool ON_Mesh::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kMeshMajorVersion, kMeshMinorVersion)) return false;
  // The counts and these flags come first so that Read can work out the size of the main arrays
  // before allocating them.
  const bool has_N = HasVertexNormals(), has_T = HasTextureCoordinates(), has_FN = HasFaceNormals();
  bool ok = archive.WriteInt((ON__INT32)m_V.size()) && archive.WriteInt((ON__INT32)m_F.size()) && archive.WriteBool(has_N) &&
            archive.WriteBool(has_T) && archive.WriteBool(has_FN);
  if (ok) {
    std::vector<double> d;
    d.reserve(m_V.size() * 3);
    for (const ON_3dPoint& p : m_V) d.insert(d.end(), {p.x, p.y, p.z});
    ok = d.empty() || archive.WriteDouble(d.size(), d.data());
  }
  for (size_t i = 0; ok && i < m_F.size(); ++i)
    for (int k = 0; ok && k < 4; ++k) ok = archive.WriteInt((ON__INT32)m_F[i].vi[k]);
  // Vertex normals, face normals and texture coordinates must go out in this order, the one Read
  // expects.
  if (ok && has_N) ok = WriteVectors(archive, m_N);
  if (ok && has_FN) ok = WriteVectors(archive, m_FN);
  if (ok && has_T) {
    std::vector<double> d;
    d.reserve(m_T.size() * 2);
    for (const ON_2dPoint& t : m_T) d.insert(d.end(), {t.x, t.y});
    ok = archive.WriteDouble(d.size(), d.data());
  }
  const bool has_S = HasSurfaceParameters();
  // The tag is written even without texture coordinates, because Read expects it in any chunk of
  // minor version 1 or later.
  if (ok) ok = WriteTag(archive, m_Ttag) && archive.WriteBool(has_S);
  if (ok && has_S) {
    std::vector<double> d;
    d.reserve(m_S.size() * 2);
    for (const ON_2dPoint& t : m_S) d.insert(d.end(), {t.x, t.y});
    ok = archive.WriteDouble(d.size(), d.data());
  }
  if (ok) ok = archive.WriteInt((ON__INT32)m_TC.size());
  for (size_t k = 0; ok && k < m_TC.size(); ++k) {
    const ON_TextureCoordinates& set = m_TC[k];
    // Each set stores its own count, since it may be empty while the mesh has vertices.
    ok = WriteTag(archive, set.m_tag) && archive.WriteInt((ON__INT32)set.m_dim) && archive.WriteInt((ON__INT32)set.m_T.size());
    std::vector<double> d;
    d.reserve(set.m_T.size() * 3);
    for (const ON_3dPoint& t : set.m_T) d.insert(d.end(), {t.x, t.y, t.z});
    if (ok && !d.empty()) ok = archive.WriteDouble(d.size(), d.data());
  }
  const bool has_C = HasVertexColors();
  if (ok) ok = archive.WriteBool(has_C);
  for (size_t i = 0; ok && has_C && i < m_C.size(); ++i) ok = archive.WriteColor(m_C[i]);
  // Closes the chunk even when a write above failed; a failure to close also fails the whole
  // write.
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_Mesh::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  bool ok = (major == kMeshMajorVersion);
  ON__INT32 vertex_count = 0, face_count = 0;
  bool has_N = false, has_T = false, has_FN = false;
  ok = ok && archive.ReadInt(&vertex_count) && archive.ReadInt(&face_count) && archive.ReadBool(&has_N) &&
       archive.ReadBool(&has_T) && archive.ReadBool(&has_FN);
  ok = ok && vertex_count >= 0 && face_count >= 0;
  if (ok) {
    // Everything the counts promise must be present before anything is allocated.
    const ON__UINT64 vertex_bytes = 24u + (has_N ? 24u : 0u) + (has_T ? 16u : 0u);
    const ON__UINT64 face_bytes = 16u + (has_FN ? 24u : 0u);
    const ON__UINT64 needed = (ON__UINT64)vertex_count * vertex_bytes + (ON__UINT64)face_count * face_bytes;
    ok = needed <= archive.BytesLeftInChunk();
  }
  // Everything is read into this temporary, so a failure at any point leaves the current mesh as
  // it was.
  ON_Mesh mesh;
  std::vector<double> d;
  if (ok && (ok = ReadTriples(archive, (size_t)vertex_count, d))) {
    mesh.m_V.resize((size_t)vertex_count);
    for (size_t i = 0; i < mesh.m_V.size(); ++i) mesh.m_V[i].Set(d[3 * i], d[3 * i + 1], d[3 * i + 2]);
  }
  if (ok) mesh.m_F.resize((size_t)face_count);
  for (size_t i = 0; ok && i < mesh.m_F.size(); ++i) {
    for (int k = 0; ok && k < 4; ++k) ok = archive.ReadInt(&mesh.m_F[i].vi[k]);
    // Only the range is checked here: a face with repeated corners still loads, and IsValid or
    // Compact deals with it later.
    ok = ok && FaceIndicesInRange(mesh.m_F[i], vertex_count);
  }
  if (ok && has_N && (ok = ReadTriples(archive, (size_t)vertex_count, d))) {
    mesh.m_N.resize((size_t)vertex_count);
    for (size_t i = 0; i < mesh.m_N.size(); ++i) mesh.m_N[i].Set(d[3 * i], d[3 * i + 1], d[3 * i + 2]);
  }
  if (ok && has_FN && (ok = ReadTriples(archive, (size_t)face_count, d))) {
    mesh.m_FN.resize((size_t)face_count);
    for (size_t i = 0; i < mesh.m_FN.size(); ++i) mesh.m_FN[i].Set(d[3 * i], d[3 * i + 1], d[3 * i + 2]);
  }
  if (ok && has_T) {
    d.assign((size_t)vertex_count * 2, 0.0);
    ok = d.empty() || archive.ReadDouble(d.size(), d.data());
    if (ok) {
      mesh.m_T.resize((size_t)vertex_count);
      for (size_t i = 0; i < mesh.m_T.size(); ++i) mesh.m_T[i] = ON_2dPoint(d[2 * i], d[2 * i + 1]);
    }
  }
  // Chunks of minor version 0 end before this block, so the tag, parameters and sets keep their
  // defaults.
  if (ok && minor >= 1) {
    bool has_S = false;
    ok = ReadTag(archive, mesh.m_Ttag) && archive.ReadBool(&has_S);
    if (ok && has_S) {
      // The size check at the start could not include these 16 bytes per vertex, because their
      // flag is stored later in the chunk.
      ok = (ON__UINT64)vertex_count * 16u <= archive.BytesLeftInChunk();
      d.assign((size_t)vertex_count * 2, 0.0);
      ok = ok && (d.empty() || archive.ReadDouble(d.size(), d.data()));
      if (ok) {
        mesh.m_S.resize((size_t)vertex_count);
        for (size_t i = 0; i < mesh.m_S.size(); ++i) mesh.m_S[i] = ON_2dPoint(d[2 * i], d[2 * i + 1]);
      }
    }
    ON__INT32 sets = 0;
    ok = ok && archive.ReadInt(&sets) && sets >= 0;
    // Each set takes at least its tag (164 bytes) and two counts.
    ok = ok && (ON__UINT64)sets * 172u <= archive.BytesLeftInChunk();
    for (ON__INT32 k = 0; ok && k < sets; ++k) {
      ON_TextureCoordinates set;
      ON__INT32 dim = 0, count = 0;
      // Three doubles per coordinate make 24 bytes. The count is tested before the buffer is sized
      // from it, so a damaged count cannot cause a huge allocation.
      ok = ReadTag(archive, set.m_tag) && archive.ReadInt(&dim) && archive.ReadInt(&count) && count >= 0 &&
           (ON__UINT64)count * 24u <= archive.BytesLeftInChunk();
      if (!ok) break;
      set.m_dim = dim;
      d.assign((size_t)count * 3, 0.0);
      ok = d.empty() || archive.ReadDouble(d.size(), d.data());
      if (!ok) break;
      set.m_T.resize((size_t)count);
      for (size_t i = 0; i < set.m_T.size(); ++i) set.m_T[i] = ON_3dPoint(d[3 * i], d[3 * i + 1], d[3 * i + 2]);
      mesh.m_TC.push_back(std::move(set));
    }
  }
  if (ok && minor >= 2) {
    bool has_C = false;
    // Colours are counted at 4 bytes per vertex, and the check comes before the array is resized.
    ok = archive.ReadBool(&has_C) && (!has_C || (ON__UINT64)vertex_count * 4u <= archive.BytesLeftInChunk());
    if (ok && has_C) mesh.m_C.resize((size_t)vertex_count);
    for (size_t i = 0; ok && i < mesh.m_C.size(); ++i) ok = archive.ReadColor(mesh.m_C[i]);
  }
  ok = ok && archive.ReadChunkWhole(minor, kMeshMinorVersion);
  // Called whatever happened above, to pair with the begin call; a failure here also rejects the
  // mesh.
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  // Reached only when the whole chunk was accepted, so the arrays change together and their sizes
  // still match.
  m_Ttag = mesh.m_Ttag;
  m_S = std::move(mesh.m_S);
  m_TC = std::move(mesh.m_TC);
  m_C = std::move(mesh.m_C);
  m_V = std::move(mesh.m_V);
  m_F = std::move(mesh.m_F);
  m_N = std::move(mesh.m_N);
  m_FN = std::move(mesh.m_FN);
  m_T = std::move(mesh.m_T);
  return true;
}

// Compares the matrix entry by entry without a tolerance, so the smallest difference makes two
// tags unequal, and Append then drops the texture-coordinate sets. A tag with a NaN entry does not
// even equal itself.
bool operator==(const ON_MappingTag& a, const ON_MappingTag& b) {
  if (ON_UuidCompare(a.m_mapping_id, b.m_mapping_id) != 0 || a.m_mapping_type != b.m_mapping_type ||
      a.m_mapping_crc != b.m_mapping_crc)
    return false;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (a.m_mesh_xform.m_xform[r][c] != b.m_mesh_xform.m_xform[r][c]) return false;
  return true;
}
