/*
 * Turns one openNURBS mesh into the flat arrays of an Alembic poly-mesh sample. The full
 * conversion works on a private copy: it compacts the copy, makes missing texture coordinates and
 * normals, then walks the faces and appends counts, indices and per-corner values in one pass so
 * that they stay in step. When that fails, a plainer path takes positions and valid faces straight
 * from the source mesh. Data flows from mesh to buffers to sample, and the sample points into the
 * buffers, so they must stay unchanged until the schema has taken it.
 */
#include "export/AbcMeshConversion.h"

#include <cmath>

#include "rhinoSdk.h"

namespace {

constexpr double kZeroNormalLength = 1e-6;
constexpr double kUnitNormalTolerance = 0.001;

Imath::V3f SinglePrecision(const ON_3dPoint& p) {
  return Imath::V3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

Imath::V3f SinglePrecision(const ON_3dVector& v) {
  return Imath::V3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// The negated test also catches a NaN length, so a degenerate vector gives (0, 0, 1) instead of a
// division by zero. (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
Imath::V3f Unitized(Imath::V3f v) {
  const float length = v.length();
  if (!(length > 0.0f) || !std::isfinite(length)) return Imath::V3f(0, 0, 1);
  return v / length;
}

// Compact would change nothing: every face valid and every vertex used.
bool IsCompact(const ON_Mesh& mesh) {
  const int V = mesh.VertexCount();
  std::vector<bool> used(static_cast<size_t>(V), false);
  for (const ON_MeshFace& f : mesh.m_F) {
    if (!f.IsValid(V)) return false;
    for (int k : f.vi) used[static_cast<size_t>(k)] = true;
  }
  for (bool u : used)
    if (!u) return false;
  return true;
}

// One parameter pair per vertex is needed because the pairs are looked up by vertex index, and a
// domain without length has no scale to normalize by.
bool HasFittingSurfaceParameters(const ON_Mesh& mesh) {
  return !mesh.m_V.empty() && mesh.m_S.size() == mesh.m_V.size() && mesh.m_srf_domain[0].IsIncreasing() &&
         mesh.m_srf_domain[1].IsIncreasing();
}

}  // namespace

float NormalizedSurfaceParameter(const ON_Interval& domain, double value) {
  if (!domain.IsIncreasing()) return 0.0f;
  // With the domain [2, 6], 5 gives 0.75, 7 gives 1.25 and is clamped to 1, and 1 gives -0.25 and
  // becomes 0.
  const double p = domain.NormalizedParameterAt(value);
  if (!std::isfinite(p) || p < 0.0 || p == ON_UNSET_VALUE) return 0.0f;
  return static_cast<float>(p > 1.0 ? 1.0 : p);
}

bool EnsureTextureCoordinates(ON_Mesh& mesh) {
  const int vertexCount = mesh.VertexCount();
  if (vertexCount < 1) return false;
  if (mesh.HasTextureCoordinates()) return true;
  if (!HasFittingSurfaceParameters(mesh)) return false;
  return mesh.SetTextureCoordinatesEx(ON_TextureMapping::SurfaceParameterTextureMapping, nullptr, false, true) &&
         mesh.HasTextureCoordinates();
}

bool ConvertMeshToBuffers(const ON_Mesh& source, const AbcWriterOptions& options, AlembicMeshBuffers& out) {
  // Cleared, keeping its storage for the next mesh of the same size.
  out.positions.clear();
  out.faceIndices.clear();
  out.faceCounts.clear();
  out.normals.clear();
  out.uvs.clear();
  out.hasUVs = false;
  if (source.VertexCount() < 1 || source.FaceCount() < 1) {
    RhinoApp().Print(L"[ABC Export] Mesh has insufficient topology (verts=%d faces=%d).\n", source.VertexCount(),
                     source.FaceCount());
    return false;
  }
  // Compacting and making normals or texture coordinates change a mesh, so they are done on a
  // copy.
  ON_Mesh mesh(source);
  if (!IsCompact(mesh)) mesh.Compact();
  if (options.writeUVs && !mesh.HasTextureCoordinates()) EnsureTextureCoordinates(mesh);
  // Read after compacting, which can drop vertices and renumber the rest; counts taken from the
  // source would not fit the arrays below.
  const int V = mesh.VertexCount(), F = mesh.FaceCount();
  if (V < 1 || F < 1) {
    RhinoApp().Print(L"[ABC Export] Mesh became empty after processing (verts=%d faces=%d).\n", V, F);
    return false;
  }
  out.positions.reserve(static_cast<size_t>(V));
  out.faceIndices.reserve(4 * static_cast<size_t>(F));
  out.faceCounts.reserve(static_cast<size_t>(F));
  if (options.writeNormals) out.normals.reserve(4 * static_cast<size_t>(F));
  if (options.writeUVs) out.uvs.reserve(4 * static_cast<size_t>(F));

  bool useVertexNormals = false, useFaceNormals = false;
  if (options.writeNormals) {
    if (!mesh.HasVertexNormals()) mesh.ComputeVertexNormals();
    // Face normals serve only a mesh whose vertex normals could not be made.
    if (!mesh.HasVertexNormals() && !mesh.HasFaceNormals()) mesh.ComputeFaceNormals();
    useVertexNormals = mesh.HasVertexNormals();
    useFaceNormals = mesh.HasFaceNormals();
  }
  bool surfaceMode = false;
  if (options.writeUVs) {
    // Texture coordinates come first; surface parameters are normalized corner by corner below
    // when EnsureTextureCoordinates could not make coordinates from them.
    if (mesh.HasTextureCoordinates())
      out.hasUVs = true;
    else if (HasFittingSurfaceParameters(mesh))
      out.hasUVs = surfaceMode = true;
  }
  for (const ON_3dPoint& p : mesh.m_V) out.positions.push_back(SinglePrecision(p));

  for (int f = 0; f < F; ++f) {
    const ON_MeshFace& face = mesh.m_F[static_cast<size_t>(f)];
    // A skipped face adds nothing to any array, so counts, indices, normals and uvs still match. A
    // quad and a triangle together give counts {4, 3} and seven entries in each per-corner array
    // that is written.
    if (!face.IsValid(V)) continue;
    const int n = face.IsQuad() ? 4 : 3;
    out.faceCounts.push_back(n);
    for (int j = 0; j < n; ++j) out.faceIndices.push_back(face.vi[j]);
    Imath::V3f faceNormal(0, 0, 1);
    if (options.writeNormals && !useVertexNormals) {
      if (useFaceNormals) {
        faceNormal = Unitized(SinglePrecision(mesh.m_FN[static_cast<size_t>(f)]));
      } else {
        // % is Imath's cross product, so the normal follows the winding: corners (0,0,0), (1,0,0),
        // (0,1,0) give (0,0,1). A quad is judged by its first three corners. The positions were
        // all appended before this loop, in vertex order, so a face's indices address them
        // directly.
        const Imath::V3f& p0 = out.positions[static_cast<size_t>(face.vi[0])];
        faceNormal = Unitized((out.positions[static_cast<size_t>(face.vi[1])] - p0) %
                              (out.positions[static_cast<size_t>(face.vi[2])] - p0));
      }
    }
    // Normals and uvs are face-varying: a vertex shared by three faces is written three times,
    // once for each corner. A corner without a stored value still pushes a zero, or the corners
    // after it would read the wrong entries.
    for (int j = 0; j < n; ++j) {
      const int vi = face.vi[j];
      if (options.writeNormals) {
        if (useVertexNormals)
          out.normals.push_back(vi >= 0 && static_cast<size_t>(vi) < mesh.m_N.size()
                                    ? SinglePrecision(mesh.m_N[static_cast<size_t>(vi)])
                                    : Imath::V3f(0, 0, 0));
        else
          out.normals.push_back(faceNormal);
      }
      if (out.hasUVs) {
        Imath::V2f uv(0, 0);
        if (surfaceMode) {
          if (vi >= 0 && static_cast<size_t>(vi) < mesh.m_S.size()) {
            const ON_2dPoint& st = mesh.m_S[static_cast<size_t>(vi)];
            if (std::isfinite(st.x) && std::isfinite(st.y))
              uv = Imath::V2f(NormalizedSurfaceParameter(mesh.m_srf_domain[0], st.x),
                              NormalizedSurfaceParameter(mesh.m_srf_domain[1], st.y));
          }
        } else if (vi >= 0 && static_cast<size_t>(vi) < mesh.m_T.size()) {
          const ON_2dPoint& t = mesh.m_T[static_cast<size_t>(vi)];
          uv = Imath::V2f(static_cast<float>(t.x), static_cast<float>(t.y));
        }
        out.uvs.push_back(uv);
      }
    }
  }
  if (out.faceCounts.empty() || out.faceIndices.empty()) {
    RhinoApp().Print(L"[ABC Export] Mesh buffer validation failed (counts=%zu indices=%zu).\n", out.faceCounts.size(),
                     out.faceIndices.size());
    return false;
  }
  // This part just reports; the normals are written as they are and the conversion still succeeds.
  // A zero-length normal is counted in both totals, as its length is 1 away from unit length,
  // while 0.9995 passes the 0.001 tolerance.
  if (options.writeNormals && !out.normals.empty()) {
    int zeroCount = 0, unnormalizedCount = 0;
    float shortest = 3.4028235e38f, longest = 0.0f;
    for (const Imath::V3f& n : out.normals) {
      const float length = n.length();
      if (length < kZeroNormalLength) ++zeroCount;
      if (std::fabs(length - 1.0f) > kUnitNormalTolerance) ++unnormalizedCount;
      shortest = std::min(shortest, length);
      longest = std::max(longest, length);
    }
    if (zeroCount > 0) RhinoApp().Print(L"[ABC Export] Warning: %d zero-length normals found.\n", zeroCount);
    if (unnormalizedCount > 0)
      RhinoApp().Print(L"[ABC Export] Warning: %d unnormalized normals found (length range: %.4f-%.4f).\n",
                       unnormalizedCount, static_cast<double>(shortest), static_cast<double>(longest));
  }
  return true;
}

// Keeps every vertex, used or not, so the faces' own indices fit without renumbering.
void BuildRawMeshArrays(const ON_Mesh& mesh, std::vector<Imath::V3f>& positions, std::vector<std::int32_t>& faceCounts,
                        std::vector<std::int32_t>& faceIndices) {
  positions.clear();
  faceCounts.clear();
  faceIndices.clear();
  positions.reserve(mesh.m_V.size());
  for (const ON_3dPoint& p : mesh.m_V) positions.push_back(SinglePrecision(p));
  const int V = mesh.VertexCount();
  for (const ON_MeshFace& face : mesh.m_F) {
    if (!face.IsValid(V)) continue;
    const int n = face.IsQuad() ? 4 : 3;
    faceCounts.push_back(n);
    for (int j = 0; j < n; ++j) faceIndices.push_back(face.vi[j]);
  }
}

void FillPolyMeshSample(const AlembicMeshBuffers& buffers, const AbcWriterOptions& options,
                        Alembic::AbcGeom::OPolyMeshSchema::Sample& sample) {
  using namespace Alembic::AbcGeom;
  sample.setPositions(P3fArraySample(buffers.positions));
  sample.setFaceCounts(Int32ArraySample(buffers.faceCounts));
  sample.setFaceIndices(Int32ArraySample(buffers.faceIndices));
  // No index array is given, so the values must already be expanded to one per corner in the order
  // of the face indices, as ConvertMeshToBuffers leaves them.
  if (options.writeNormals && !buffers.normals.empty())
    sample.setNormals(ON3fGeomParam::Sample(N3fArraySample(buffers.normals), kFacevaryingScope));
  if (options.writeUVs && buffers.hasUVs && !buffers.uvs.empty())
    sample.setUVs(OV2fGeomParam::Sample(V2fArraySample(buffers.uvs), kFacevaryingScope));
}

bool FillRawMeshSample(const ON_Mesh& mesh, AlembicMeshBuffers& storage,
                       Alembic::AbcGeom::OPolyMeshSchema::Sample& sample) {
  using namespace Alembic::AbcGeom;
  BuildRawMeshArrays(mesh, storage.positions, storage.faceCounts, storage.faceIndices);
  // The constructor takes indices before counts; both have the same type, so swapping them would
  // still compile. Replacing the whole sample also drops any normals or uvs set on it earlier.
  sample = OPolyMeshSchema::Sample(P3fArraySample(storage.positions), Int32ArraySample(storage.faceIndices),
                                   Int32ArraySample(storage.faceCounts));
  return !storage.faceCounts.empty() && !storage.faceIndices.empty();
}

bool MeshSampleOrFallback(const ON_Mesh& mesh, const AbcWriterOptions& options, AlembicMeshBuffers& storage,
                          Alembic::AbcGeom::OPolyMeshSchema::Sample& sample) {
  if (!ConvertMeshToBuffers(mesh, options, storage)) return FillRawMeshSample(mesh, storage, sample);
  FillPolyMeshSample(storage, options, sample);
  return true;
}
