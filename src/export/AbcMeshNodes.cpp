/*
 * Writes poly-mesh samples under an object's transform node and keeps equal content from being
 * handled twice. MeshContentHash boils down what shapes the stored arrays to a text key; the
 * reference-mesh path of WriteMeshSample uses that key to share converted buffers, and
 * GetOrCreatePrototype takes a key from its caller to share whole mesh nodes. Both try the full
 * conversion and fall back to the raw arrays. SplitConnectedComponents stands apart from these: it
 * cuts a mesh into independent pieces that a caller can handle as meshes of their own.
 */
#include "export/AbcMeshNodes.h"

#include <cstdio>
#include <cstring>

#include "export/AbcNodeTree.h"

using namespace Alembic::AbcGeom;

namespace {

// 64-bit FNV-1a with the writer's own starting value.
class ContentHasher {
 public:
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) m_h = (m_h ^ p[i]) * 1099511628211ULL;
  }
  void Int(std::int32_t v) { Bytes(&v, 4); }
  // Hashes the value as the archive stores it: 0.1 and 0.1 + 1e-12 round to the same float and so
  // give the same key.
  void Float(double v) {
    const float f = static_cast<float>(v);
    Bytes(&f, 4);
  }
  // Full precision for surface parameters and domains, since the converter normalizes them as
  // doubles before rounding to float.
  void Double(double v) { Bytes(&v, 8); }
  std::uint64_t Value() const { return m_h; }

 private:
  std::uint64_t m_h = 1469598103934665603ULL;
};

void Count(MeshExportStats& stats, const ON_Mesh& mesh) {
  ++stats.meshes;
  stats.vertices += static_cast<std::uint64_t>(mesh.VertexCount());
  stats.faces += static_cast<std::uint64_t>(mesh.FaceCount());
}

}  // namespace

std::string MeshContentHash(const AbcWriterOptions& options, const ON_Mesh& mesh) {
  ContentHasher h;
  const int V = mesh.VertexCount(), F = mesh.FaceCount();
  // Counts, flags and modes go in ahead of the data they govern, so that arrays of different kinds
  // or lengths do not run together into the same byte sequence.
  h.Int(V);
  h.Int(F);
  const unsigned char flags[2] = {static_cast<unsigned char>(options.writeNormals),
                                  static_cast<unsigned char>(options.writeUVs)};
  h.Bytes(flags, 2);
  for (const ON_3dPoint& p : mesh.m_V) {
    h.Float(p.x);
    h.Float(p.y);
    h.Float(p.z);
  }
  for (const ON_MeshFace& f : mesh.m_F) h.Bytes(f.vi, sizeof f.vi);
  if (options.writeNormals) {
    // Vertex normals win over face normals, as in the converter. For mode 0 the converter derives
    // normals from positions and faces, which are in the hash already.
    const int mode = mesh.HasVertexNormals() ? 1 : mesh.HasFaceNormals() ? 2 : 0;
    h.Int(mode);
    for (const ON_3dVector& n : mode == 1 ? mesh.m_N : mode == 2 ? mesh.m_FN : std::vector<ON_3dVector>()) {
      h.Float(n.x);
      h.Float(n.y);
      h.Float(n.z);
    }
  }
  if (options.writeUVs) {
    const bool surface =
        mesh.HasSurfaceParameters() && mesh.m_srf_domain[0].IsIncreasing() && mesh.m_srf_domain[1].IsIncreasing();
    const int mode = mesh.HasTextureCoordinates() ? 1 : surface ? 2 : 0;
    h.Int(mode);
    if (mode == 1) {
      for (const ON_2dPoint& t : mesh.m_T) {
        h.Float(t.x);
        h.Float(t.y);
      }
    } else if (mode == 2) {
      for (const ON_Interval& d : mesh.m_srf_domain) {
        h.Double(d.m_t[0]);
        h.Double(d.m_t[1]);
      }
      for (const ON_2dPoint& s : mesh.m_S) {
        h.Double(s.x);
        h.Double(s.y);
      }
    }
  }
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(h.Value()));
  return text;
}

bool SplitConnectedComponents(const ON_Mesh& mesh, std::vector<ON_Mesh>& pieces) {
  pieces.clear();
  const int V = mesh.VertexCount(), F = mesh.FaceCount();
  if (V < 1 || F < 1) return false;
  auto corners = [](const ON_MeshFace& f) { return f.IsQuad() ? 4 : 3; };
  auto inRange = [V](int vi) { return vi >= 0 && vi < V; };
  // Lists the faces at each vertex, so that neighbours are found without comparing all pairs of
  // faces. Faces are joined by a shared vertex index; two separate vertices at the same place do
  // not connect them.
  std::vector<std::vector<int>> facesOfVertex(static_cast<size_t>(V));
  for (int f = 0; f < F; ++f) {
    const ON_MeshFace& face = mesh.m_F[static_cast<size_t>(f)];
    for (int j = 0; j < corners(face); ++j)
      if (inRange(face.vi[j])) facesOfVertex[static_cast<size_t>(face.vi[j])].push_back(f);
  }
  // An array shorter or longer than the vertex list cannot be indexed by vertex, so it is left out
  // of all pieces.
  const bool keepN = mesh.m_N.size() == mesh.m_V.size(), keepT = mesh.m_T.size() == mesh.m_V.size(),
             keepS = mesh.m_S.size() == mesh.m_V.size(), keepC = mesh.m_C.size() == mesh.m_V.size();
  std::vector<bool> visited(static_cast<size_t>(F), false);
  std::vector<int> newIndex(static_cast<size_t>(V), -1);
  std::vector<int> component, order;
  component.reserve(256);
  order.reserve(1024);
  for (int start = 0; start < F; ++start) {
    if (visited[static_cast<size_t>(start)]) continue;
    component.clear();
    visited[static_cast<size_t>(start)] = true;
    component.push_back(start);
    // The list is both queue and result: it grows while it is walked. With faces (0,1,2), (3,4,5),
    // (2,6,7), face 0 pulls in face 2 through vertex 2, and face 1 starts a second piece.
    for (size_t k = 0; k < component.size(); ++k) {
      const ON_MeshFace& face = mesh.m_F[static_cast<size_t>(component[k])];
      for (int j = 0; j < corners(face); ++j) {
        if (!inRange(face.vi[j])) continue;
        for (int g : facesOfVertex[static_cast<size_t>(face.vi[j])])
          if (!visited[static_cast<size_t>(g)]) {
            visited[static_cast<size_t>(g)] = true;
            component.push_back(g);
          }
      }
    }
    order.clear();
    for (int f : component) {
      const ON_MeshFace& face = mesh.m_F[static_cast<size_t>(f)];
      for (int j = 0; j < corners(face); ++j) {
        const int vi = face.vi[j];
        if (inRange(vi) && newIndex[static_cast<size_t>(vi)] < 0) {
          // New indices follow first use: in the piece of face (3,4,5), 3 becomes 0, 4 becomes 1
          // and 5 becomes 2.
          newIndex[static_cast<size_t>(vi)] = static_cast<int>(order.size());
          order.push_back(vi);
        }
      }
    }
    ON_Mesh piece;
    for (int vi : order) {
      piece.m_V.push_back(mesh.m_V[static_cast<size_t>(vi)]);
      if (keepN) piece.m_N.push_back(mesh.m_N[static_cast<size_t>(vi)]);
      if (keepT) piece.m_T.push_back(mesh.m_T[static_cast<size_t>(vi)]);
      if (keepS) piece.m_S.push_back(mesh.m_S[static_cast<size_t>(vi)]);
      if (keepC) piece.m_C.push_back(mesh.m_C[static_cast<size_t>(vi)]);
    }
    if (keepT) piece.m_Ttag = mesh.m_Ttag;
    if (keepS) {
      piece.m_srf_domain[0] = mesh.m_srf_domain[0];
      piece.m_srf_domain[1] = mesh.m_srf_domain[1];
    }
    for (int f : component) {
      ON_MeshFace face = mesh.m_F[static_cast<size_t>(f)];
      for (int& vi : face.vi)
        if (inRange(vi)) vi = newIndex[static_cast<size_t>(vi)];
      piece.m_F.push_back(face);
    }
    for (int vi : order) newIndex[static_cast<size_t>(vi)] = -1;
    piece.Compact();
    pieces.push_back(std::move(piece));
  }
  return !pieces.empty();
}

// The animation flag and the time sampling are kept as references and read when the mesh node is
// made, so the caller may settle them until the first sample. Everything passed by reference
// except the name must outlive the writer.
MeshNodeWriter::MeshNodeWriter(const std::string& nodeName, OXform& transformNode, const bool& vertexAnimated,
                               const std::uint32_t& timeSampling, MeshNodeCaches& caches,
                               const AbcWriterOptions& options, MeshExportStats& stats)
    : m_nodeName(nodeName),
      m_transformNode(transformNode),
      m_vertexAnimated(vertexAnimated),
      m_timeSampling(timeSampling),
      m_caches(caches),
      m_options(options),
      m_stats(stats) {}

bool MeshNodeWriter::WriteMeshSample(const ON_Mesh& mesh, bool isReferenceMesh) {
  if (mesh.VertexCount() < 1 || mesh.FaceCount() < 1) return false;
  if (!m_mesh.valid()) {
    m_mesh = OPolyMesh(m_transformNode, m_nodeName + "_mesh");
    if (m_vertexAnimated) m_mesh.getSchema().setTimeSampling(m_timeSampling);
  }
  const AlembicMeshBuffers* buffers = nullptr;
  std::shared_ptr<const AlembicMeshBuffers> shared;
  if (isReferenceMesh) {
    // Two steps: the address saves hashing the same mesh again, and the key lets different meshes
    // of equal content share one conversion. The address stands for the content, so a reference
    // mesh must neither change nor be freed while the caches are in use.
    auto key = m_caches.meshKeys.find(&mesh);
    if (key == m_caches.meshKeys.end()) key = m_caches.meshKeys.emplace(&mesh, MeshContentHash(m_options, mesh)).first;
    auto cached = m_caches.buffers.find(key->second);
    if (cached != m_caches.buffers.end()) {
      shared = cached->second;
    } else {
      auto converted = std::make_shared<AlembicMeshBuffers>();
      if (ConvertMeshToBuffers(mesh, m_options, *converted)) {
        shared = converted;
        m_caches.buffers.emplace(key->second, shared);
      }
    }
    buffers = shared.get();
  } else if (ConvertMeshToBuffers(mesh, m_options, m_frame)) {
    buffers = &m_frame;
  }
  OPolyMeshSchema& schema = m_mesh.getSchema();
  OPolyMeshSchema::Sample sample;
  // Declared beside the sample, which may point into it, so that it lives until schema.set below.
  AlembicMeshBuffers raw;
  if (buffers) {
    FillPolyMeshSample(*buffers, m_options, sample);
  } else if (!FillRawMeshSample(mesh, raw, sample)) {
    if (schema.getNumSamples() == 0) return false;
    // Repeating the last sample keeps samples aligned with their times: if the third of five
    // meshes gives no face, the fourth still lands on the fourth time.
    schema.setFromPrevious();
    Count(m_stats, mesh);
    return true;
  }
  schema.set(sample);
  Count(m_stats, mesh);
  return true;
}

OPolyMesh GetOrCreatePrototype(const std::string& key, const ON_Mesh& mesh, MeshNodeCaches& caches, OXform& sceneNode,
                               UniqueNameTable& names, const AbcWriterOptions& options) {
  auto found = caches.prototypes.find(key);
  if (found != caches.prototypes.end()) return found->second;
  if (!caches.prototypesCreated) {
    caches.prototypesNode = OXform(sceneNode, names.UniqueNodeName(L"__TMN_Prototypes", sceneNode));
    caches.prototypesCreated = true;
  }
  OPolyMesh prototype(caches.prototypesNode, "proto_" + key);
  AlembicMeshBuffers buffers;
  OPolyMeshSchema::Sample sample;
  MeshSampleOrFallback(mesh, options, buffers, sample);  // set even without a face
  prototype.getSchema().set(sample);
  // An OPolyMesh is a handle: the cached copy and the returned one refer to the same node.
  caches.prototypes.emplace(key, prototype);
  return prototype;
}
